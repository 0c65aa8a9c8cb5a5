#pragma once

#include "platform/render_helper.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// The document of one page view as its helper processes hold it. Each helper
// opens the document (again whenever a killed one is replaced) and draws one
// page at a time, so a page on screen would otherwise wait behind a page
// drawn in advance. The pages on screen go first and may use any helper; the
// pages around them use the first one only, which keeps the others free for
// the page the grower scrolls or jumps to.
//
// Calls come from render threads and may block while the helpers are busy;
// setShownPages() and killAll() come from the interface and never wait.
class PdfPageSource
{
public:
    static constexpr int kHelpers = 2;

    using Check = std::function<bool()>;

    PdfPageSource(QString path, QByteArray bytes);
    PdfPageSource(const PdfPageSource &) = delete;
    PdfPageSource &operator=(const PdfPageSource &) = delete;

    // Starts helper `helper` and opens the document in it, so that the first
    // pages do not wait for it.
    void warmUp(int helper, const RenderHelper::CancelCheck &cancelled);
    // Page `index` drawn into `pixels`; null on failure. `wanted` is asked
    // while the page waits for a helper (again at each setShownPages() and
    // killAll()) and once one is free: a page the view has left meanwhile is
    // not drawn at all. `cancelled` ends the drawing, and its helper with it.
    QImage render(int index, const QSize &pixels, const Check &wanted, const RenderHelper::CancelCheck &cancelled);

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
        int helper;   // the helper asked for; -1: any allowed
        quint64 ticket;
        int granted = -1;
    };
    class Turn;

    bool onScreen(int index) const;
    bool allowed(const Waiter &waiter, int helper) const;
    void dispatch();
    QImage drawWith(int helper, int index, const QSize &pixels, const RenderHelper::CancelCheck &cancelled);

    const QString m_path;
    const QByteArray m_bytes;
    std::array<RenderHelper, kHelpers> m_helpers;
    std::array<bool, kHelpers> m_opened{};   // each used by its turn's holder only
    std::atomic<qint64> m_shown{-1};         // first << 32 | last
    std::atomic<int> m_pageCount{0};

    std::mutex m_queueLock;
    std::condition_variable m_turnGiven;
    std::array<bool, kHelpers> m_busy{};
    quint64 m_tickets = 0;
    QList<Waiter *> m_waiting;
};
