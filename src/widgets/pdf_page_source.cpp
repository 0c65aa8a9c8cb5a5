#include "widgets/pdf_page_source.h"

#include <algorithm>

namespace ormelune {

static_assert(PdfPageSource::kHelpers == 2, "one limit per helper in m_helpers");

// A helper held from the moment the queue hands it over until the page is
// drawn; given back, it goes to the next page allowed on it. A page the view
// leaves while it waits gives up its place at once (helper() is then -1).
class PdfPageSource::Turn
{
public:
    Turn(PdfPageSource &source, int index, int helper, const Check &wanted)
        : m_source(source), m_waiter{index, helper, 0}
    {
        std::unique_lock guard(source.m_queueLock);
        m_waiter.ticket = ++source.m_tickets;
        source.m_waiting.append(&m_waiter);
        source.dispatch();
        source.m_turnGiven.wait(guard, [&] { return m_waiter.granted >= 0 || (wanted && !wanted()); });
        if (m_waiter.granted < 0)
            source.m_waiting.removeOne(&m_waiter);
    }
    ~Turn()
    {
        if (m_waiter.granted < 0)
            return;
        std::lock_guard guard(m_source.m_queueLock);
        m_source.m_busy[size_t(m_waiter.granted)] = false;
        m_source.dispatch();
    }
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;

    int helper() const { return m_waiter.granted; }

private:
    PdfPageSource &m_source;
    Waiter m_waiter;
};

PdfPageSource::PdfPageSource(QString path, QByteArray bytes) : m_path(std::move(path)), m_bytes(std::move(bytes)) { }

bool PdfPageSource::onScreen(int index) const
{
    const qint64 shown = m_shown.load();
    return index >= int(shown >> 32) && index <= int(shown & 0xffffffff);
}

bool PdfPageSource::allowed(const Waiter &waiter, int helper) const
{
    if (waiter.helper >= 0)
        return waiter.helper == helper;
    return helper == 0 || onScreen(waiter.index);
}

void PdfPageSource::dispatch()
{
    bool granted = false;
    for (int helper = 0; helper < kHelpers; ++helper) {
        if (m_busy[size_t(helper)])
            continue;
        // The pages on screen first, then in the order asked.
        Waiter *next = nullptr;
        for (Waiter *waiter : std::as_const(m_waiting)) {
            if (!allowed(*waiter, helper))
                continue;
            if (!next || (onScreen(waiter->index) && !onScreen(next->index))
                || (onScreen(waiter->index) == onScreen(next->index) && waiter->ticket < next->ticket))
                next = waiter;
        }
        if (!next)
            continue;
        m_waiting.removeOne(next);
        next->granted = helper;
        m_busy[size_t(helper)] = true;
        granted = true;
    }
    if (granted)
        m_turnGiven.notify_all();
}

void PdfPageSource::setShownPages(int first, int last)
{
    m_shown.store((qint64(first) << 32) | qint64(quint32(last)));
    // A page waiting for the first helper may now be on screen, and a
    // second one free for it; others may no longer be wanted at all.
    std::lock_guard guard(m_queueLock);
    dispatch();
    m_turnGiven.notify_all();
}

void PdfPageSource::killAll()
{
    for (RenderHelper &helper : m_helpers)
        helper.kill();
    std::lock_guard guard(m_queueLock);
    m_turnGiven.notify_all();
}

bool PdfPageSource::openIn(int helper, const RenderHelper::CancelCheck &cancelled, PdfOpenError *refusal)
{
    RenderHelper &process = m_helpers[size_t(helper)];
    bool &opened = m_opened[size_t(helper)];
    if (!opened || !process.isRunning()) {
        const RenderHelper::Opened result = m_path.isEmpty() ? process.openData(m_bytes, kTimeLimit, cancelled)
                                                             : process.open(m_path, kTimeLimit, cancelled);
        opened = result.ok;
        if (refusal)
            *refusal = result.error;
        if (result.ok)
            m_pageCount.store(result.pageCount);
    }
    return opened;
}

PdfPageSource::Loaded PdfPageSource::load(const RenderHelper::CancelCheck &cancelled)
{
    const Turn turn(*this, -1, 0, [&] { return !cancelled || !cancelled(); });
    Loaded loaded;
    if (turn.helper() < 0)
        return loaded;
    RenderHelper &process = m_helpers[0];
    PdfOpenError refusal = PdfOpenError::None;
    std::optional<QList<QSizeF>> sizes;
    if (openIn(0, cancelled, &refusal))
        sizes = process.pageSizes(kTimeLimit, cancelled);
    if (sizes && sizes->isEmpty())
        loaded.error = QStringLiteral("le document ne contient aucune page.");
    else if (sizes)
        loaded.sizes = *sizes;
    else if (refusal != PdfOpenError::None)
        loaded.error = pdfOpenErrorText(refusal);
    else
        switch (process.lastFailure()) {
        case RenderHelper::Failure::Cancelled: break;
        case RenderHelper::Failure::TimedOut:
            loaded.error = QStringLiteral("La lecture du document a pris plus de %1 s.")
                               .arg(std::chrono::duration_cast<std::chrono::seconds>(kTimeLimit).count());
            break;
        case RenderHelper::Failure::NotStarted: loaded.error = process.notStartedText(); break;
        case RenderHelper::Failure::Unconfined: loaded.error = RenderHelper::unconfinedText(); break;
        default: loaded.error = pdfOpenErrorText(PdfOpenError::Damaged); break;
        }
    return loaded;
}

void PdfPageSource::warmUp(int helper, const RenderHelper::CancelCheck &cancelled)
{
    const Turn turn(*this, -1, qBound(1, helper, kHelpers - 1), [&] { return !cancelled || !cancelled(); });
    if (turn.helper() < 0 || (cancelled && cancelled()) || !openIn(turn.helper(), cancelled))
        return;
    // The helpers kept free for the pages on screen find every page now,
    // rather than when the grower jumps far into the document.
    const int last = m_pageCount.load() - 1;
    if (last > 0)
        m_helpers[size_t(turn.helper())].pageSize(last, kTimeLimit, cancelled);
}

PdfPageSource::Drawn PdfPageSource::render(int index, const QSize &pixels, std::chrono::milliseconds timeLimit,
                                           const Check &wanted, const RenderHelper::CancelCheck &cancelled)
{
    const Turn turn(*this, index, -1, wanted);
    if (turn.helper() < 0 || !wanted())
        return {{}, RenderHelper::Failure::Cancelled};
    RenderHelper &process = m_helpers[size_t(turn.helper())];
    if (!openIn(turn.helper(), cancelled)) {
        // A document that opened once and no longer does is not the page's
        // fault alone, but the page cannot be shown either.
        const RenderHelper::Failure why = process.lastFailure();
        return {{}, why == RenderHelper::Failure::Refused ? RenderHelper::Failure::Crashed : why};
    }
    Drawn drawn{process.render(index, pixels, timeLimit, cancelled), RenderHelper::Failure::None};
    if (drawn.image.isNull())
        drawn.failure = process.lastFailure() == RenderHelper::Failure::None ? RenderHelper::Failure::Refused
                                                                             : process.lastFailure();
    return drawn;
}

} // namespace ormelune
