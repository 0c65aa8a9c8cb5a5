#pragma once

#include "platform/render_helper.h"
#include "platform/render_helper_protocol.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace ormelune {

// The document of one page view as its helper processes hold it: the
// program itself never opens it. Each helper opens the document (again
// whenever a killed one is replaced) and draws one page at a time, so a page
// on screen would otherwise wait behind a page drawn in advance. The pages on
// screen go first and may use any helper; the pages around them use the
// first one only, which keeps the others free for the page the grower
// scrolls or jumps to. The first helper also reads the page count and every
// page's size, under the same limits as a page.
//
// Calls come from render threads and may block while the helpers are busy;
// setShownPages() and killAll() come from the interface and never wait.
class PdfPageSource
{
public:
    static constexpr int kHelpers = 2;
    // Time to open the document and read its pages' sizes, and the usual
    // time of one page.
    static constexpr std::chrono::milliseconds kTimeLimit = RenderHelperProtocol::kPageTimeLimit;
    // Processor time of one helper in all; a worn one is replaced between
    // two pages. Above the longest time any page is given.
    static constexpr int kCpuSeconds = 900;

    using Check = std::function<bool()>;

    struct Loaded
    {
        QList<QSizeF> sizes; // points; empty for an unusable page
        QString error;       // a French sentence when the document cannot be shown
    };
    struct Drawn
    {
        QImage image;
        RenderHelper::Failure failure = RenderHelper::Failure::None;
    };

    PdfPageSource(QString path, QByteArray bytes);
    PdfPageSource(const PdfPageSource &) = delete;
    PdfPageSource &operator=(const PdfPageSource &) = delete;

    // Opens the document in the first helper and reads every page's size
    // there. `cancelled` ends it (no error then).
    Loaded load(const RenderHelper::CancelCheck &cancelled);
    // Starts helper `helper` (not the first) and opens the document in it,
    // so that the first pages do not wait for it.
    void warmUp(int helper, const RenderHelper::CancelCheck &cancelled);
    // Page `index` drawn into `pixels` within `timeLimit`; a null image and
    // why on failure. `wanted` is asked while the page waits for a helper
    // (again at each setShownPages() and killAll()) and once one is free: a
    // page the view has left meanwhile is not drawn at all (Cancelled).
    // `cancelled` ends the drawing, and its helper with it.
    Drawn render(int index, const QSize &pixels, std::chrono::milliseconds timeLimit, const Check &wanted,
                 const RenderHelper::CancelCheck &cancelled);

    // The pages on screen (0-based, inclusive); told after the view's other
    // changes, which the waiting pages' `wanted` then sees.
    void setShownPages(int first, int last);
    // Ends every helper now: the renders on them end with a null image, and
    // the waiting ones ask `wanted` again.
    void killAll();

private:
    struct Waiter
    {
        int index;
        int helper; // the helper asked for; -1: any allowed
        quint64 ticket;
        int granted = -1;
    };
    class Turn;

    bool onScreen(int index) const;
    bool allowed(const Waiter &waiter, int helper) const;
    void dispatch();
    // Opens the document in `helper` unless it holds it already.
    bool openIn(int helper, const RenderHelper::CancelCheck &cancelled, PdfOpenError *refusal = nullptr);

    const QString m_path;
    const QByteArray m_bytes;
    std::array<RenderHelper, kHelpers> m_helpers{RenderHelper(RenderHelper::kDefaultMemoryCapBytes, kCpuSeconds),
                                                 RenderHelper(RenderHelper::kDefaultMemoryCapBytes, kCpuSeconds)};
    std::array<bool, kHelpers> m_opened{}; // each used by its turn's holder only
    std::atomic<qint64> m_shown{-1};       // first << 32 | last
    std::atomic<int> m_pageCount{0};

    std::mutex m_queueLock;
    std::condition_variable m_turnGiven;
    std::array<bool, kHelpers> m_busy{};
    quint64 m_tickets = 0;
    QList<Waiter *> m_waiting;
};

} // namespace ormelune
