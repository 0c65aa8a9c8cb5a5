/*
 * Shows one cover picture that arrives asynchronously: a new path drops the old image, then takes
 * the decode from the provider's cache or requests it. The provider's loaded signal leads back to
 * the same lookup, so cached and freshly decoded pictures reach the widget by one route. Painting
 * uses whatever image is held at that moment.
 */
#include "widgets/pot_thumbnail.h"

#include "services/photos/app_image_provider.h"
#include "widgets/app_theme.h"
#include "widgets/line_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace ormelune {

namespace {

// Big enough that a 4:3 cover still covers the square once cropped, small
// enough that a list of hundreds of pots decodes quickly.
const QSize kDecodeBox(160, 160);

} // namespace

PotThumbnail::PotThumbnail(int side, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("potThumbnail"));
    setFixedSize(side, side);
    connect(&AppImageProvider::instance(), &AppImageProvider::imageLoaded, this,
            [this](const QString &path, const QSize &box) {
                // The provider is shared, so its signal also reports other paths, and this path at
                // other sizes.
                if (path == m_path && box == kDecodeBox)
                    fetch();
            });
}

void PotThumbnail::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    // Dropped at once, so the previous cover is not painted under the new path while its decode is
    // pending.
    m_image = QImage();
    fetch();
    update();
}

void PotThumbnail::fetch()
{
    if (m_path.isEmpty())
        return;
    AppImageProvider &provider = AppImageProvider::instance();
    if (const std::optional<QImage> hit = provider.cached(m_path, kDecodeBox)) {
        m_image = *hit;
        update();
        return;
    }
    provider.request(m_path, kDecodeBox);
}

void PotThumbnail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    p.setClipPath(clip);
    if (m_image.isNull()) {
        p.fillRect(rect(), AppTheme::divider);
        const int side = width() / 2;
        LineIcons::picture(AppTheme::textMuted)
            .paint(&p, QRect((width() - side) / 2, (height() - side) / 2, side, side));
        return;
    }
    // Cropped to fill: the middle of the picture at the square's proportions.
    const QSize source = size().scaled(m_image.size(), Qt::KeepAspectRatio);
    // A 60 by 60 widget over a 160 by 120 image gives a source of 120 by 120, taken from x = 20, y
    // = 0.
    const QRect from((m_image.width() - source.width()) / 2, (m_image.height() - source.height()) / 2, source.width(),
                     source.height());
    p.drawImage(rect(), m_image, from);
}

} // namespace ormelune
