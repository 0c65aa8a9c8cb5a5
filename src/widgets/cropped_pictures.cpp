#include "widgets/cropped_pictures.h"

#include "services/photos/app_image_provider.h"
#include "utils/background_pools.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace ormelune {

namespace {

qsizetype costOf(const QImage &image)
{
    return qMax<qsizetype>(1, image.sizeInBytes() / 1024);
}

// The picture's size as shown (its orientation applied); invalid when its
// header cannot be read.
QSize uprightSize(const QString &absPath)
{
    QImageReader reader(absPath);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid())
        return {};
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;
}

} // namespace

CroppedPictures::CroppedPictures(QObject *parent, qint64 maxBytes) : QObject(parent)
{
    m_cache.setMaxCost(qMax<qint64>(1, maxBytes / 1024));
}

QString CroppedPictures::key(const QString &path, const QSize &size, qreal dpr, qreal radius)
{
    return path + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height())
        + QLatin1Char('@') + QString::number(dpr) + QLatin1Char('r') + QString::number(radius);
}

QImage CroppedPictures::make(const QString &absPath, const QSize &size, qreal dpr, qreal radius)
{
    const QSize pixels = (QSizeF(size) * dpr).toSize().expandedTo(QSize(1, 1));
    // Decoded at the least size that still covers the box: the decoder
    // scales while it reads, so a large photo costs a fraction of itself.
    const QSize upright = uprightSize(absPath);
    QSize box = pixels * 4;
    if (upright.isValid() && !upright.isEmpty()) {
        const qreal scale =
            std::max(qreal(pixels.width()) / upright.width(), qreal(pixels.height()) / upright.height());
        box = scale >= 1
            ? upright
            : QSize(int(std::ceil(upright.width() * scale)) + 1, int(std::ceil(upright.height() * scale)) + 1);
    }
    // Through the one source of stored pictures: decoded once for every
    // view that asks this size, and read again once the file is rewritten.
    const QImage decoded = AppImageProvider::instance().image(absPath, box);
    if (decoded.isNull())
        return {};
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(QPointF(0, 0), QSizeF(pixels));
    QPainterPath shape;
    const qreal r = std::min(radius * dpr, std::min(area.width(), area.height()) / 2);
    shape.addRoundedRect(area, r, r);
    p.setClipPath(shape);
    const QSizeF covering = QSizeF(decoded.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(
        QRectF(QPointF((area.width() - covering.width()) / 2, (area.height() - covering.height()) / 2), covering),
        decoded);
    p.end();
    out.setDevicePixelRatio(dpr);
    return out;
}

std::optional<QImage> CroppedPictures::picture(const QString &path, const QSize &size, qreal dpr, qreal radius)
{
    if (path.isEmpty() || size.isEmpty())
        return QImage();
    const QString k = key(path, size, dpr, radius);
    if (const QImage *hit = m_cache.object(k))
        return *hit;
    if (m_pending.contains(k))
        return std::nullopt;
    const QString abs = AppImageProvider::resolve(path);
    if (abs.isEmpty())
        return QImage();
    // Made on this thread before a worker asks it for a picture.
    AppImageProvider::instance();
    m_pending.insert(k);
    QPointer<CroppedPictures> self(this);
    (void)QtConcurrent::run(BackgroundPools::pictures(), [self, abs, path, k, size, dpr, radius] {
        QImage made = make(abs, size, dpr, radius);
        // Back on the interface thread, where the views may be gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path, k, made = std::move(made)] {
                if (!self)
                    return;
                self->m_pending.remove(k);
                self->m_cache.insert(k, new QImage(made), costOf(made));
                Q_EMIT self->ready(path);
            },
            Qt::QueuedConnection);
    });
    return std::nullopt;
}

} // namespace ormelune
