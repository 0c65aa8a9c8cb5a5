#pragma once

#include <QString>
#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <utility>

namespace ormelune {

// What a long work tells whoever follows it while it runs, and how it hears
// that nobody wants it any more. Used from the work's thread only. A screen's
// job hands one to its work (ScreenJob); a service that runs long takes one
// and tells real counts: "Photos : 120 / 800", not a share of the whole.
// The default one tells no one and is never cancelled.
class JobProgress
{
public:
    JobProgress() = default;
    JobProgress(std::function<void(int, int)> range, std::function<void(int, const QString &)> value,
                std::shared_ptr<std::atomic_bool> cancelled = {})
        : m_range(std::move(range)), m_value(std::move(value)), m_cancelled(std::move(cancelled))
    {
    }
    void setRange(int minimum, int maximum) const
    {
        if (m_range)
            m_range(minimum, maximum);
    }
    void setValue(int value, const QString &text = QString()) const
    {
        if (m_value)
            m_value(value, text);
    }
    // True once the page cancelled the job or closed: the work stops at its
    // next safe point and returns what it has.
    bool cancelled() const { return m_cancelled && m_cancelled->load(); }
    // Nobody listens: a work may skip building what it would tell.
    bool heard() const { return m_range || m_value; }

    // One that tells no one, for the callers that follow nothing.
    static JobProgress &none()
    {
        static JobProgress silent;
        return silent;
    }

private:
    std::function<void(int, int)> m_range;
    std::function<void(int, const QString &)> m_value;
    std::shared_ptr<std::atomic_bool> m_cancelled;
};

// A stage of a long work counted in things done: its range is 0 to `total`
// and each value says "<label> : <done> / <total>". Only a value that moves
// the count by a thousandth of the total is told (the first and the last
// always): a stage of a hundred thousand rows neither builds a hundred
// thousand texts nor floods whoever listens.
class CountedStage
{
public:
    CountedStage(const JobProgress &progress, QString label, qint64 total)
        : m_progress(progress), m_label(std::move(label)), m_total(std::max<qint64>(0, total))
    {
        tellRange();
        tell(0);
    }
    // The total grows when more turns up than announced.
    void advanceTo(qint64 done)
    {
        if (done > m_total) {
            m_total = done;
            tellRange();
        }
        m_done = done;
        if (stepOf(done) == m_sentStep && done != m_total)
            return;
        tell(done);
    }
    void advance(qint64 by = 1) { advanceTo(m_done + by); }
    void finish() { advanceTo(m_total); }
    // The stage goes on under another name (the table being merged).
    void relabel(const QString &label) { m_label = label; }
    qint64 done() const { return m_done; }
    qint64 total() const { return m_total; }

private:
    // A new range is told its value again, its end included.
    void tellRange()
    {
        m_progress.setRange(0, int(std::min<qint64>(m_total, INT_MAX)));
        m_toldEnd = false;
        m_sentStep = -1;
    }
    qint64 stepOf(qint64 done) const { return m_total > 0 ? done * 1000 / m_total : 1000; }
    void tell(qint64 done)
    {
        m_done = done;
        m_sentStep = stepOf(done);
        if (done == m_total && m_toldEnd)
            return;
        m_toldEnd = done == m_total;
        if (m_progress.heard())
            m_progress.setValue(int(std::min<qint64>(done, INT_MAX)),
                                QStringLiteral("%1 : %2 / %3").arg(m_label).arg(done).arg(m_total));
    }

    const JobProgress &m_progress;
    QString m_label;
    qint64 m_total = 0;
    qint64 m_done = 0;
    qint64 m_sentStep = -1;
    bool m_toldEnd = false;
};

} // namespace ormelune
