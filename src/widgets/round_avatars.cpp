/*
 * Makes ready-to-draw discs in two asynchronous steps, returning a null image until both are done.
 * A request first needs the provider's decode; once that is cached, a worker cuts the disc and
 * queues it back to the application's thread, which stores it and signals, so that the caller asks
 * again. The cache and the set of cuts under way have no lock, so requests belong on that same
 * thread.
 */
#include "widgets/round_avatars.h"

#include "services/photos/app_image_provider.h"
#include "utils/background_pools.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtMath>

namespace ormelune {

namespace {

// A picture of any proportions up to four to one fills the disc from its
// decode at four times the disc's size.
constexpr int kDecodeFactor = 4;

QImage cut(const QImage &picture, int pixels, qreal dpr)
{
    const int square = qMin(picture.width(), picture.height());
    // A 144 by 96 picture gives a 96 by 96 square from x = 24.
    const QImage middle = picture.copy((picture.width() - square) / 2, (picture.height() - square) / 2, square, square)
                              .scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage disc(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    disc.fill(Qt::transparent);
    QPainter p(&disc);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath round;
    round.addEllipse(QRectF(0, 0, pixels, pixels));
    p.setClipPath(round);
    p.drawImage(0, 0, middle);
    p.end();
    // Set last, because the painter would otherwise take the coordinates above as logical units
    // and scale them.
    disc.setDevicePixelRatio(dpr);
    return disc;
}

} // namespace

RoundAvatars &RoundAvatars::instance()
{
    // Owned by the application, as the pictures' provider is.
    static auto *avatars = [] {
        auto *made = new RoundAvatars;
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    return *avatars;
}

QImage RoundAvatars::disc(const QString &path, int side, qreal dpr, bool *unreadable)
{
    if (unreadable)
        *unreadable = false;
    if (path.isEmpty() || side <= 0)
        return {};
    // A side of 36 at a ratio of 1.25 makes 45 pixels, decoded within 180 by 180.
    const int pixels = qCeil(side * dpr);
    auto &provider = AppImageProvider::instance();
    const QSize box(pixels * kDecodeFactor, pixels * kDecodeFactor);
    const std::optional<QImage> decoded = provider.cached(path, box);
    if (!decoded) {
        provider.request(path, box);
        return {};
    }
    // A cached null image means the read failed, unlike a missing entry, which means it has yet to
    // be tried.
    if (decoded->isNull() || decoded->width() < 1 || decoded->height() < 1) {
        if (unreadable)
            *unreadable = true;
        return {};
    }
    const QString key = QStringLiteral("%1|%2|%3").arg(path).arg(pixels).arg(dpr);
    // A new decode has another cacheKey, so a disc cut from the older one is passed over and later
    // replaced under the same key.
    if (const Made *made = m_made.object(key); made && made->source == decoded->cacheKey())
        return made->disc;
    if (m_making.contains(key))
        return {};
    // Keeps repaints from queueing the same cut again until its result is delivered.
    m_making.insert(key);
    QPointer<RoundAvatars> self(this);
    const QImage picture = *decoded;
    (void)QtConcurrent::run(BackgroundPools::pictures(), [self, key, picture, pixels, dpr] {
        const QImage made = cut(picture, pixels, dpr);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, key, made, source = picture.cacheKey()] {
                if (!self)
                    return;
                self->m_making.remove(key);
                // The cost is in bytes: a 45 pixel disc takes 45 × 45 × 4 = 8100 of the cache's 8
                // MiB. The cache owns the entry.
                self->m_made.insert(key, new Made{source, made}, int(made.sizeInBytes()));
                Q_EMIT self->ready();
            },
            Qt::QueuedConnection);
    });
    return {};
}

} // namespace ormelune
