/*
 * Shows one picture scaled to fit the widget over a ground colour, or a broken-picture icon when
 * there is no path or the decoding failed. fetch() takes the picture from the provider's cache or
 * requests it; the provider's signal then leads back to fetch(), which finds it in the cache.
 * m_requested ties an answer to the current request. Small boxes are painted through a kept
 * pixmap.
 */
#include "widgets/image_box.h"

#include "services/photos/app_image_provider.h"
#include "widgets/app_theme.h"
#include "widgets/line_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace ormelune {

namespace {

// Sizes asked of the decoder are rounded up to steps, so that dragging a
// window's edge does not decode the picture again at every pixel.
constexpr int kStep = 160;
// Boxes up to this many device pixels keep what they drew (a card's
// thumbnail; a cover draws afresh).
constexpr int kKeptArea = 256 * 256;

// Never less than one step: 0 and 160 give 160, 161 gives 320.
int roundUp(int value)
{
    return qMax(kStep, ((value + kStep - 1) / kStep) * kStep);
}

} // namespace

ImageBox::ImageBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("imageBox"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The provider is shared by all boxes, so answers for another path or an outdated size are
    // ignored here.
    connect(&AppImageProvider::instance(), &AppImageProvider::imageLoaded, this,
            [this](const QString &path, const QSize &box) {
                if (path == m_path && box == m_requested)
                    fetch();
            });
}

void ImageBox::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    reload();
}

void ImageBox::setGround(const QColor &color)
{
    m_ground = color;
    update();
}

void ImageBox::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

// Clearing m_requested makes fetch() ask again even when path and size are unchanged.
void ImageBox::reload()
{
    m_image = QImage();
    m_failed = false;
    m_requested = QSize();
    fetch();
    update();
}

bool ImageBox::showsPlaceholder() const
{
    return m_path.isEmpty() || m_failed;
}

QSize ImageBox::decodeBox() const
{
    const qreal dpr = devicePixelRatioF();
    return {roundUp(qCeil(width() * dpr)), roundUp(qCeil(height() * dpr))};
}

// Without a size nothing is asked; resizeEvent() calls again later. The previous picture stays up
// while another size loads. A null cached image marks a failure, and loaded() is emitted for that
// too.
void ImageBox::fetch()
{
    if (m_path.isEmpty() || width() <= 0 || height() <= 0)
        return;
    const QSize box = decodeBox();
    AppImageProvider &provider = AppImageProvider::instance();
    if (const std::optional<QImage> hit = provider.cached(m_path, box)) {
        m_requested = box;
        m_image = *hit;
        m_failed = hit->isNull();
        update();
        Q_EMIT loaded();
        return;
    }
    if (box != m_requested) {
        m_requested = box;
        provider.request(m_path, box);
    }
}

void ImageBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // At ratio 1, growing from 200x120 to 300x150 keeps the 320x160 box, so nothing is fetched.
    if (!m_path.isEmpty() && decodeBox() != m_requested)
        fetch();
}

QRect ImageBox::pictureRect() const
{
    if (m_image.isNull())
        return {};
    // A 400x200 picture in a 100x100 box becomes 100x50, placed at (0, 25).
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    return {(width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

void ImageBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    const QSize device = size() * dpr;
    if (device.width() * device.height() > kKeptArea) {
        draw(p);
        return;
    }
    // Holds what draw() depends on; anything new it reads must be added here, or the kept pixmap
    // would show the old look.
    Drawn now{size(), dpr, m_image.isNull() ? 0 : m_image.cacheKey(), showsPlaceholder(), m_ground, m_radius, {}};
    if (!(now == m_drawn) || m_drawn.pixmap.isNull()) {
        now.pixmap = QPixmap(device);
        now.pixmap.setDevicePixelRatio(dpr);
        now.pixmap.fill(Qt::transparent);
        QPainter q(&now.pixmap);
        draw(q);
        q.end();
        m_drawn = now;
    }
    p.drawPixmap(0, 0, m_drawn.pixmap);
}

void ImageBox::draw(QPainter &p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.setClipPath(clip);
    }
    // The ground stays visible beside a picture of other proportions.
    p.fillRect(rect(), m_ground);
    if (!m_image.isNull()) {
        p.drawImage(pictureRect(), m_image);
        return;
    }
    if (!showsPlaceholder())
        return; // still loading: the ground alone
    // A quarter of the shorter side: 200x120 gives 30, while 40x40 is raised to 16.
    const int side = qBound(16, qMin(width(), height()) / 4, 72);
    LineIcons::brokenPicture(AppTheme::textHint)
        .paint(&p, QRect((width() - side) / 2, (height() - side) / 2, side, side));
}

} // namespace ormelune
