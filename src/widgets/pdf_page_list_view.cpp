#include "widgets/pdf_page_list_view.h"

#include "utils/background_pools.h"
#include "utils/seam.h"
#include "widgets/app_theme.h"
#include "widgets/pdf_page_source.h"
#include "widgets/screen_job.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>
#include <mutex>
#include <optional>

namespace ormelune {

namespace {

const QColor kGround(0x9E, 0x9E, 0x9E);

// A three-quarter ring turned by `angle`, in the middle of the visible part
// of a page not drawn yet.
void drawSpinner(QPainter &p, const QRect &visible, int angle)
{
    if (visible.isEmpty())
        return;
    const int side = qMin(40, qMin(visible.width(), visible.height()) / 2);
    if (side < 8)
        return;
    const QRectF ring(visible.center().x() - side / 2.0, visible.center().y() - side / 2.0, side, side);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::tint, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(ring);
    p.setPen(QPen(AppTheme::primary, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, -angle * 16, 270 * 16);
    p.restore();
}
constexpr int kShadow = 4;

constexpr int kScrollAnimationMs = 200;
ORMELUNE_SEAM(AnimationMs, int);
ORMELUNE_SEAM(TimeLimits, QList<std::chrono::milliseconds>);

// "20 s", "2 min": the unit kept with its number.
QString limitText(std::chrono::milliseconds limit)
{
    const qint64 seconds = qMax<qint64>(1, (limit.count() + 999) / 1000);
    if (seconds < 60)
        return QStringLiteral("%1\u00A0s").arg(seconds);
    return QStringLiteral("%1\u00A0min").arg(qRound(seconds / 60.0));
}

int limitStepAfter(int step)
{
    return qMin(step + 1, int(PdfPageListView::timeLimits().size()) - 1);
}

constexpr int kTroubleGap = 6; // between a failed page's text and its button

} // namespace

QList<std::chrono::milliseconds> PdfPageListView::timeLimits()
{
    using namespace std::chrono_literals;
    if (const auto set = TimeLimits::valueOr({}); !set.isEmpty())
        return set;
    // A scanned page on a slow machine may take most of the first; a page
    // that needs the last is one the grower chose to wait for.
    return {PdfPageSource::kTimeLimit, 2min, 10min};
}

void PdfPageListView::setTimeLimitsForTesting(const QList<std::chrono::milliseconds> &limits)
{
    TimeLimits::set(limits);
}

QThreadPool *PdfPageListView::renderPool()
{
    // Shared by every view and owned by the application, so that a view that
    // closes never waits for its renders: they end when its helper is killed.
    static QPointer<QThreadPool> shared;
    static std::once_flag once;
    std::call_once(once, [] {
        shared = new QThreadPool(QCoreApplication::instance());
        shared->setMaxThreadCount(qBound(2, QThread::idealThreadCount() / 2, 4));
    });
    return shared ? shared.data() : BackgroundPools::jobs();
}

void PdfPageListView::setAnimationMsForTesting(int ms)
{
    AnimationMs::set(qMax(0, ms));
}

PdfPageListView::PdfPageListView(QWidget *parent)
    : QAbstractScrollArea(parent),
      m_liveGeneration(std::make_shared<std::atomic<quint64>>(0)),
      m_alive(std::make_shared<std::atomic_bool>(true)),
      m_nearPages(std::make_shared<std::atomic<qint64>>(0))
{
    setObjectName(QStringLiteral("pdfPageListView"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::OpenHandCursor);
    viewport()->grabGesture(Qt::PinchGesture);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    // Turns the spinners of the pages still being drawn; it stops as soon as
    // a repaint finds none in view.
    m_spinner = new QTimer(this);
    m_spinner->setInterval(80);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 30) % 360;
        viewport()->update();
    });
}

PdfPageListView::~PdfPageListView()
{
    // Renders still running see this and stop at their next check; the
    // helpers go at once, whatever they were drawing.
    m_alive->store(false);
    if (m_pages)
        m_pages->killAll();
}

void PdfPageListView::openFile(const QString &absPath)
{
    open({absPath, {}});
}
void PdfPageListView::openData(const QByteArray &bytes)
{
    open({{}, bytes});
}

void PdfPageListView::open(Source source)
{
    m_source = std::move(source);
    m_ready = false;
    m_loading = true;
    m_error.clear();
    m_pageSizes.clear();
    m_rects.clear();
    m_images.clear();
    m_cachedBytes = 0;
    m_pending.clear();
    ++m_generation;
    m_liveGeneration->store(m_generation);
    viewport()->update();

    m_troubles.clear();
    m_limitSteps.clear();
    m_retryAsked.clear();
    m_retrying.clear();
    placeRetryButtons();

    // New helpers for the new document; the old ones are ended, and their
    // renders with them: none of them is wanted any more, however it was
    // asked. The first one opens the document and reads its
    // pages' sizes while the others open it too, so that the first pages do
    // not wait for them.
    m_alive->store(false);
    m_alive = std::make_shared<std::atomic_bool>(true);
    if (m_pages)
        m_pages->killAll();
    m_pages = std::make_shared<PdfPageSource>(m_source.path, m_source.bytes);
    for (int helper = 1; helper < PdfPageSource::kHelpers; ++helper) {
        renderPool()->start(
            [pages = m_pages, alive = m_alive, helper] { pages->warmUp(helper, [alive] { return !alive->load(); }); });
    }

    const quint64 generation = m_generation;
    ScreenJob::startOn<PdfPageSource::Loaded>(
        renderPool(), this,
        [pages = m_pages, alive = m_alive] { return pages->load([alive] { return !alive->load(); }); },
        [this, generation](ScreenJob::Outcome<PdfPageSource::Loaded> got) {
            if (m_liveGeneration->load() != generation || m_ready)
                return; // another document opened meanwhile
            PdfPageSource::Loaded loaded = got.value.value_or(PdfPageSource::Loaded{{}, QString()});
            m_loading = false;
            if (!loaded.error.isEmpty() || loaded.sizes.isEmpty()) {
                m_error = loaded.error.isEmpty() ? pdfOpenErrorText(PdfOpenError::Damaged) : loaded.error;
                viewport()->update();
                Q_EMIT loadFailed(m_error);
                return;
            }
            for (QSizeF &size : loaded.sizes)
                if (size.isEmpty())
                    size = QSizeF(595, 842); // an unreadable page keeps a sheet's place
            m_pageSizes = loaded.sizes;
            m_ready = true;
            m_lastReported = 1;
            layOut(0, 0.0);
            Q_EMIT ready(pageCount());
        });
}

int PdfPageListView::pageAt(int y) const
{
    // First page whose bottom (with half the gap) is at or below y.
    auto it = std::lower_bound(m_rects.cbegin(), m_rects.cend(), y,
                               [](const QRect &r, int value) { return r.bottom() + kMargin / 2 < value; });
    if (it == m_rects.cend())
        return int(m_rects.size()) - 1;
    return int(it - m_rects.cbegin());
}

int PdfPageListView::currentPage() const
{
    if (!m_ready || m_rects.isEmpty())
        return 0;
    const QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() > 0 && bar->value() >= bar->maximum())
        return int(m_rects.size());
    return pageAt(bar->value() + kMargin) + 1;
}

void PdfPageListView::layOut(int keepPage, double keepFraction)
{
    if (!m_ready)
        return;
    const int available = qMax(60, viewport()->width() - 2 * kMargin);
    const int base = qMin(available, kMaxFitWidth);
    const int width = qMax(8, qRound(base * m_zoom));
    m_contentWidth = qMax(width + 2 * kMargin, viewport()->width());
    m_rects.clear();
    m_rects.reserve(m_pageSizes.size());
    qint64 y = kMargin;
    for (const QSizeF &points : std::as_const(m_pageSizes)) {
        const double ratio = points.width() > 0 ? points.height() / points.width() : 1.414;
        // Bounded so that the sum of thousands of very tall pages stays an int.
        const int height = int(std::clamp<qint64>(qRound64(width * ratio), 1, 1 << 20));
        m_rects.append(QRect((m_contentWidth - width) / 2, int(qMin<qint64>(y, INT_MAX / 2)), width, height));
        y += height + kMargin;
    }
    m_contentHeight = int(qMin<qint64>(y, INT_MAX / 2));
    horizontalScrollBar()->setRange(0, qMax(0, m_contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setRange(0, qMax(0, m_contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    if (keepPage >= 0 && keepPage < m_rects.size()) {
        const QRect r = m_rects.at(keepPage);
        verticalScrollBar()->setValue(r.top() - kMargin + qRound(keepFraction * r.height()));
    }
    // Drawings at the former size stay shown, stretched, until redrawn.
    ++m_generation;
    m_liveGeneration->store(m_generation);
    m_pending.clear();
    viewport()->update();
    requestVisible();
}

QRect PdfPageListView::contentView() const
{
    return QRect(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                 viewport()->height());
}

void PdfPageListView::setZoom(double zoom, QPoint anchor)
{
    zoom = qBound(kMinZoom, zoom, kMaxZoom);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    if (!m_ready) {
        m_zoom = zoom;
        Q_EMIT zoomChanged(m_zoom);
        return;
    }
    if (anchor.x() < 0)
        anchor = QPoint(viewport()->width() / 2, kMargin); // the page at the top stays there
    const QRect view = contentView();
    const QPoint contentAnchor = view.topLeft() + anchor;
    const int page = pageAt(contentAnchor.y());
    const QRect old = m_rects.value(page);
    const double fy = old.height() > 0 ? double(contentAnchor.y() - old.top()) / old.height() : 0.0;
    const double fx = old.width() > 0 ? double(contentAnchor.x() - old.left()) / old.width() : 0.5;
    m_zoom = zoom;
    layOut(-1, 0.0);
    const QRect now = m_rects.value(page);
    verticalScrollBar()->setValue(now.top() + qRound(fy * now.height()) - anchor.y());
    horizontalScrollBar()->setValue(now.left() + qRound(fx * now.width()) - anchor.x());
    requestVisible();
    Q_EMIT zoomChanged(m_zoom);
}

void PdfPageListView::goToPage(int page, std::function<void(bool)> done)
{
    if (!m_ready || m_rects.isEmpty()) {
        if (done)
            done(false);
        return;
    }
    page = qBound(1, page, int(m_rects.size()));
    const int target = qMin(verticalScrollBar()->maximum(), m_rects.at(page - 1).top() - kMargin);
    if (m_scrollAnimation) {
        m_scrollAnimation->stop();
        m_scrollAnimation->deleteLater();
        m_scrollAnimation = nullptr;
        if (auto previous = std::exchange(m_pendingDone, {}))
            previous(true);
    }
    m_pendingDone = std::move(done);
    auto finish = [this] {
        noticePage();
        if (auto callback = std::exchange(m_pendingDone, {}))
            callback(true);
    };
    if (AnimationMs::valueOr(kScrollAnimationMs) == 0 || verticalScrollBar()->value() == target) {
        verticalScrollBar()->setValue(target);
        QMetaObject::invokeMethod(this, finish, Qt::QueuedConnection);
        return;
    }
    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollTargetPage = page;
    m_scrollAnimation->setDuration(AnimationMs::valueOr(kScrollAnimationMs));
    m_scrollAnimation->setStartValue(verticalScrollBar()->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { verticalScrollBar()->setValue(v.toInt()); });
    QVariantAnimation *animation = m_scrollAnimation;
    connect(animation, &QVariantAnimation::finished, this, [this, animation, finish, target] {
        if (m_scrollAnimation != animation)
            return;
        m_scrollAnimation = nullptr;
        animation->deleteLater();
        verticalScrollBar()->setValue(target);
        finish();
    });
    m_scrollAnimation->start();
}

void PdfPageListView::showPage(int page)
{
    if (!m_ready || m_rects.isEmpty())
        return;
    page = qBound(1, page, int(m_rects.size()));
    verticalScrollBar()->setValue(m_rects.at(page - 1).top() - kMargin);
}

void PdfPageListView::noticePage()
{
    const int page = currentPage();
    if (page <= 0 || page == m_lastReported)
        return;
    m_lastReported = page;
    // Told after the current step, as a scroll may be part of a longer one.
    QMetaObject::invokeMethod(
        this, [this, page] { Q_EMIT pageChanged(page); }, Qt::QueuedConnection);
}

void PdfPageListView::scrollContentsBy(int, int)
{
    viewport()->update();
    requestVisible();
    noticePage();
}

void PdfPageListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (!m_ready)
        return;
    const int page = qMax(0, currentPage() - 1);
    const QRect r = m_rects.value(page);
    const double fraction =
        r.height() > 0 ? qBound(0.0, double(verticalScrollBar()->value() + kMargin - r.top()) / r.height(), 1.0) : 0.0;
    layOut(page, fraction);
}

QList<int> PdfPageListView::placeholderPages() const
{
    QList<int> pages;
    if (!m_ready)
        return pages;
    const QRect view = contentView();
    for (int i = pageAt(view.top()); i < m_rects.size() && m_rects.at(i).top() <= view.bottom(); ++i)
        if (m_images.value(i).isNull() && !m_troubles.contains(i))
            pages.append(i);
    return pages;
}

void PdfPageListView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), kGround);
    if (!m_ready) {
        p.setPen(AppTheme::textPrimary);
        const QString text = m_loading ? QStringLiteral("Chargement…")
            : m_error.isEmpty()        ? QString()
                                       : QStringLiteral("Erreur : ") + m_error;
        p.drawText(viewport()->rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    const QRect view = contentView();
    p.translate(-view.topLeft());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    bool spinning = false;
    const int first = pageAt(view.top());
    for (int i = first; i < m_rects.size(); ++i) {
        const QRect r = m_rects.at(i);
        if (r.top() > view.bottom())
            break;
        // A soft shadow: a few translucent rings below and to the right.
        for (int s = kShadow; s >= 1; --s)
            p.fillRect(r.translated(s / 2, s).adjusted(-s / 2, 0, s / 2, 0), QColor(0, 0, 0, 14));
        p.fillRect(r, Qt::white);
        const QImage image = m_images.value(i);
        if (image.isNull() && m_troubles.contains(i)) {
            p.setPen(AppTheme::textPrimary);
            p.drawText(troubleTextRect(i), Qt::AlignCenter | Qt::TextWordWrap, troubleText(i));
        } else if (image.isNull()) {
            drawSpinner(p, r.intersected(view), m_spinAngle);
            spinning = true;
        } else {
            // Only the visible band of a tall page is scaled.
            const QRect visible = r.intersected(view);
            const double sx = double(image.width()) / r.width();
            const double sy = double(image.height()) / r.height();
            const QRectF source((visible.left() - r.left()) * sx, (visible.top() - r.top()) * sy, visible.width() * sx,
                                visible.height() * sy);
            p.drawImage(QRectF(visible), image, source);
        }
    }
    if (spinning != m_spinner->isActive()) {
        if (spinning)
            m_spinner->start();
        else
            m_spinner->stop();
    }
}

void PdfPageListView::requestVisible()
{
    if (!m_ready || m_rects.isEmpty())
        return;
    const QRect view = contentView();
    const int h = qMax(1, view.height());
    const QRect near(0, view.top() - h, m_contentWidth, 3 * h); // in view and one screen around
    const qreal dpr = devicePixelRatioF();
    const int from = pageAt(near.top());
    m_nearPages->store((qint64(from) << 32) | qint64(pageAt(near.bottom())));
    // The pages on screen are asked for first; the view's helpers draw them
    // before the pages around them.
    QList<int> wanted;
    for (int i = from; i < m_rects.size() && m_rects.at(i).top() <= near.bottom(); ++i)
        wanted.append(i);
    const qsizetype shown =
        std::stable_partition(wanted.begin(), wanted.end(), [&](int i) { return m_rects.at(i).intersects(view); })
        - wanted.begin();
    m_pages->setShownPages(shown > 0 ? wanted.first() : -1, shown > 0 ? wanted.at(shown - 1) : -2);
    for (const int i : std::as_const(wanted)) {
        if (m_troubles.contains(i) || m_retrying.contains(i))
            continue; // said on the sheet and drawn again only when asked; or being drawn again
        const QRect r = m_rects.at(i);
        QSize pixels(qCeil(r.width() * dpr), qCeil(r.height() * dpr));
        if (pixels.width() > kMaxRenderSide || pixels.height() > kMaxRenderSide)
            pixels = pixels.scaled(kMaxRenderSide, kMaxRenderSide, Qt::KeepAspectRatio);
        pixels = pixels.expandedTo(QSize(1, 1));
        if (m_images.value(i).size() == pixels || m_pending.value(i) == m_generation)
            continue;
        // A page the grower chose to wait for is drawn to its end, whatever
        // the view does meanwhile: a zoom that abandoned it would lose the
        // time already spent, and the page would run out of it again.
        const bool retry = m_retryAsked.remove(i);
        if (retry)
            m_retrying.insert(i);
        else
            m_pending.insert(i, m_generation);
        const quint64 generation = m_generation;
        const std::chrono::milliseconds limit = timeLimits().value(m_limitSteps.value(i), timeLimits().last());
        auto alive = m_alive;
        // A zoom or scroll that moved on makes waiting renders give up early.
        auto live = m_liveGeneration;
        auto nearPages = m_nearPages;
        ScreenJob::startOn<PdfPageSource::Drawn>(
            renderPool(), this,
            [pages = m_pages, i, pixels, limit, generation, live, alive, nearPages, retry] {
                if (retry)
                    return pages->render(
                        i, pixels, limit, [alive] { return alive->load(); }, [alive] { return !alive->load(); });
                auto wanted = [=] {
                    const qint64 range = nearPages->load();
                    return alive->load() && live->load() == generation && i >= int(range >> 32)
                        && i <= int(range & 0xffffffff);
                };
                if (!wanted())
                    return PdfPageSource::Drawn{{}, RenderHelper::Failure::Cancelled};
                // A page the view left is still finished when it is nearly done
                // (the helper and its open document are worth keeping); one that
                // drags on is abandoned with its helper.
                QElapsedTimer started;
                started.start();
                return pages->render(i, pixels, limit, wanted, [=] {
                    return !alive->load() || (!wanted() && started.elapsed() > kStaleGraceMs);
                });
            },
            [this, i, generation, retry, alive](ScreenJob::Outcome<PdfPageSource::Drawn> got) {
                const PdfPageSource::Drawn drawn =
                    got.value.value_or(PdfPageSource::Drawn{{}, RenderHelper::Failure::Crashed});
                if (retry && alive != m_alive)
                    return; // another document opened meanwhile
                if (!retry && m_pending.value(i) != generation)
                    return; // asked again at another size meanwhile
                if (retry)
                    m_retrying.remove(i);
                else
                    m_pending.remove(i);
                if (drawn.image.isNull()) {
                    noteFailure(i, int(drawn.failure));
                    return;
                }
                QImage image = drawn.image;
                image.setDevicePixelRatio(1.0);
                m_cachedBytes -= m_images.value(i).sizeInBytes();
                m_images.insert(i, image);
                m_cachedBytes += image.sizeInBytes();
                trimCache();
                viewport()->update();
                Q_EMIT pageRendered(i);
                // Shown as it was drawn until drawn again at the size the view
                // took meanwhile.
                if (retry)
                    requestVisible();
            });
    }
    trimCache();
    placeRetryButtons();
}

void PdfPageListView::noteFailure(int index, int failure)
{
    switch (RenderHelper::Failure(failure)) {
    case RenderHelper::Failure::None:
    case RenderHelper::Failure::Cancelled: return; // the view moved on or closed: asked again when shown
    case RenderHelper::Failure::TimedOut: m_troubles.insert(index, PageState::TooSlow); break;
    case RenderHelper::Failure::NotStarted:
    case RenderHelper::Failure::Refused:
    case RenderHelper::Failure::Crashed:
    case RenderHelper::Failure::Unconfined: m_troubles.insert(index, PageState::Failed); break;
    }
    viewport()->update();
    placeRetryButtons();
    Q_EMIT pageFailed(index);
}

PdfPageListView::PageState PdfPageListView::pageState(int index) const
{
    if (m_troubles.contains(index))
        return m_troubles.value(index);
    return m_images.contains(index) ? PageState::Drawn : PageState::Waiting;
}

void PdfPageListView::retryPage(int index)
{
    if (m_troubles.value(index, PageState::Waiting) != PageState::TooSlow)
        return;
    m_troubles.remove(index);
    m_limitSteps.insert(index, limitStepAfter(m_limitSteps.value(index)));
    m_retryAsked.insert(index);
    viewport()->update();
    requestVisible();
}

QString PdfPageListView::troubleText(int index) const
{
    if (m_troubles.value(index) == PageState::TooSlow)
        return QStringLiteral("Cette page n’a pas pu être dessinée en %1.")
            .arg(limitText(timeLimits().value(m_limitSteps.value(index), timeLimits().last())));
    return QStringLiteral("Cette page n’a pas pu être dessinée.");
}

QRect PdfPageListView::troubleTextRect(int index) const
{
    // Above the middle of the part of the sheet in view, its button below.
    const QRect visible = m_rects.value(index).intersected(contentView());
    const int width = qMax(40, qMin(visible.width() - 32, 360));
    const QRect bounds =
        fontMetrics().boundingRect(QRect(0, 0, width, 2000), Qt::AlignCenter | Qt::TextWordWrap, troubleText(index));
    return QRect(visible.center().x() - width / 2, visible.center().y() - kTroubleGap - bounds.height(), width,
                 bounds.height());
}

void PdfPageListView::placeRetryButtons()
{
    const QRect view = contentView();
    for (auto it = m_retryButtons.begin(); it != m_retryButtons.end();) {
        const int i = it.key();
        if (m_troubles.value(i) != PageState::TooSlow || m_images.contains(i) || !m_rects.value(i).intersects(view)) {
            it.value()->deleteLater();
            it = m_retryButtons.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_troubles.cbegin(); it != m_troubles.cend(); ++it) {
        const int i = it.key();
        if (it.value() != PageState::TooSlow || m_images.contains(i) || !m_rects.value(i).intersects(view))
            continue;
        QPushButton *button = m_retryButtons.value(i);
        if (!button) {
            button = new QPushButton(viewport());
            button->setObjectName(QStringLiteral("pdfRetryPage"));
            button->setProperty("page", i);
            button->setCursor(Qt::PointingHandCursor);
            AppTheme::setRole(button, AppTheme::Role::Confirm);
            connect(button, &QPushButton::clicked, this, [this, i] { retryPage(i); });
            m_retryButtons.insert(i, button);
        }
        button->setText(QStringLiteral("Réessayer (jusqu’à %1)")
                            .arg(limitText(timeLimits().at(limitStepAfter(m_limitSteps.value(i))))));
        button->resize(button->sizeHint());
        const QRect text = troubleTextRect(i).translated(-view.topLeft());
        button->move(text.center().x() - button->width() / 2, text.bottom() + 1 + 2 * kTroubleGap);
        button->show();
    }
}

void PdfPageListView::trimCache()
{
    const QRect view = contentView();
    const int h = qMax(1, view.height());
    const QRect kept(0, view.top() - 3 * h, m_contentWidth, 7 * h);
    QList<int> far;
    for (auto it = m_images.cbegin(); it != m_images.cend(); ++it)
        far.append(it.key());
    const int centre = view.center().y();
    auto distance = [&](int i) {
        const QRect r = m_rects.value(i);
        return r.contains(QPoint(r.left(), centre))
            ? 0LL
            : qMin(qAbs(qint64(r.top()) - centre), qAbs(qint64(r.bottom()) - centre));
    };
    std::sort(far.begin(), far.end(), [&](int a, int b) { return distance(a) > distance(b); });
    for (int i : std::as_const(far)) {
        const bool outside = !m_rects.value(i).intersects(kept);
        if (!outside && m_cachedBytes <= kCacheBudget)
            continue;
        if (!outside && m_rects.value(i).intersects(view))
            break; // never drop what is on screen
        m_cachedBytes -= m_images.value(i).sizeInBytes();
        m_images.remove(i);
    }
}

QList<int> PdfPageListView::renderedPages() const
{
    QList<int> pages = m_images.keys();
    std::sort(pages.begin(), pages.end());
    return pages;
}

void PdfPageListView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const double steps = event->angleDelta().y() / 120.0;
        setZoom(m_zoom * qPow(1.15, steps), event->position().toPoint());
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool PdfPageListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            setZoom(m_zoom * (1.0 + gesture->value()), gesture->position().toPoint());
            return true;
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PdfPageListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
        m_dragging = true;
        m_dragStart = event->position().toPoint();
        m_dragScroll = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PdfPageListView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        const QPoint delta = event->position().toPoint() - m_dragStart;
        horizontalScrollBar()->setValue(m_dragScroll.x() - delta.x());
        verticalScrollBar()->setValue(m_dragScroll.y() - delta.y());
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PdfPageListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging) {
        m_dragging = false;
        viewport()->setCursor(Qt::OpenHandCursor);
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// Zoomed in, a page is read through before it is turned: the arrows move
// by a step and PageUp, PageDown and Space by a window, never past the edge
// of the page; at that edge the key turns the page. Left and right move
// across the page the same way. False when there is nothing left to scroll.
bool PdfPageListView::scrollWithinPage(int key, int direction)
{
    if (m_zoom <= 1.0)
        return false;
    const int index = currentPage() - 1;
    if (index < 0 || index >= m_rects.size())
        return false;
    const QRect page = m_rects.at(index);
    const bool across = key == Qt::Key_Left || key == Qt::Key_Right;
    QScrollBar *bar = across ? horizontalScrollBar() : verticalScrollBar();
    const int from = bar->value();
    const int window = across ? viewport()->width() : viewport()->height();
    const int start = (across ? page.left() : page.top()) - kMargin;
    const int end = (across ? page.left() + page.width() : page.top() + page.height()) + kMargin;
    const int room = direction > 0 ? end - (from + window) : from - start;
    if (room <= 0)
        return false;
    const bool byStep = across || key == Qt::Key_Up || key == Qt::Key_Down;
    // A window less a line, so that the last line read stays in sight.
    const int stride = byStep ? bar->singleStep() : qMax(bar->singleStep(), window - bar->singleStep());
    bar->setValue(from + direction * qMin(room, stride));
    return bar->value() != from;
}

void PdfPageListView::keyPressEvent(QKeyEvent *event)
{
    // The keys of any reader: Space, the arrows, PageUp and PageDown turn
    // the page (Shift+Space back), Home and End (Ctrl or not) go to the first
    // and last page; pressed again while the view is still on its way, they
    // go on from the page it is going to. Zoomed in, the same keys first
    // scroll through the page (scrollWithinPage).
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = mods == Qt::ShiftModifier;
    const bool plain = mods == Qt::NoModifier;
    std::optional<int> step;
    std::optional<int> to;
    switch (event->key()) {
    case Qt::Key_Space:
        if (plain || shift)
            step = shift ? -1 : 1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        if (plain)
            step = 1;
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        if (plain)
            step = -1;
        break;
    case Qt::Key_Home:
        if (plain || mods == Qt::ControlModifier)
            to = 1;
        break;
    case Qt::Key_End:
        if (plain || mods == Qt::ControlModifier)
            to = pageCount();
        break;
    default: break;
    }
    if (step && m_ready && !m_scrollAnimation && scrollWithinPage(event->key(), *step))
        return;
    if (step || to) {
        if (m_ready) {
            const int from = m_scrollAnimation ? m_scrollTargetPage : currentPage();
            goToPage(to ? *to : from + *step);
        }
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal: setZoom(m_zoom * 1.25); return;
        case Qt::Key_Minus: setZoom(m_zoom / 1.25); return;
        case Qt::Key_0: setZoom(1.0); return;
        default: break;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

} // namespace ormelune
