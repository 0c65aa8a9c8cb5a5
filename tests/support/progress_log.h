#pragma once

#include "utils/job_progress.h"

#include <QString>
#include <QStringList>
#include <QtTest>
#include <memory>

namespace ormelune {

// Everything a long work tells its JobProgress, in order, as it tells it (no
// page between them): each stage's range, then its values.
class ProgressLog
{
public:
    struct Stage
    {
        int minimum = 0;
        int maximum = 0;
        QList<int> values;
        QStringList texts;
    };

    // The JobProgress to hand to the work; `onValue` runs at each value.
    JobProgress progress(std::function<void()> onValue = {})
    {
        auto stages = m_stages;
        return JobProgress(
            [stages](int minimum, int maximum) {
                stages->append(Stage{minimum, maximum, {}, {}});
            },
            [stages, onValue](int value, const QString &text) {
                if (stages->isEmpty())
                    stages->append(Stage{});
                stages->last().values.append(value);
                stages->last().texts.append(text);
                if (onValue)
                    onValue();
            });
    }

    const QList<Stage> &stages() const { return *m_stages; }
    // The last text of each stage: "Photos : 3 / 3".
    QStringList ends() const
    {
        QStringList last;
        for (const Stage &s : *m_stages)
            last.append(s.texts.isEmpty() ? QStringLiteral("(rien)") : s.texts.last());
        return last;
    }
    // Every stage told its range first, its values rose within it and its
    // last one reached its end: an empty string when so, else what failed.
    QString wellFormed() const
    {
        for (const Stage &s : *m_stages) {
            if (s.values.isEmpty())
                return QStringLiteral("a stage told no value");
            if (!std::is_sorted(s.values.begin(), s.values.end()))
                return QStringLiteral("values went back in a stage");
            if (s.values.first() < s.minimum || s.values.last() != s.maximum)
                return QStringLiteral("a stage ended at %1 of %2").arg(s.values.last()).arg(s.maximum);
        }
        return {};
    }

private:
    std::shared_ptr<QList<Stage>> m_stages = std::make_shared<QList<Stage>>();
};

} // namespace ormelune
