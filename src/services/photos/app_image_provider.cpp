#include "services/photos/app_image_provider.h"

#include "platform/clock.h"
#include "platform/large_blocks.h"
#include "platform/plain_png.h"
#include "services/photos/photo_service.h"
#include "storage/app_paths.h"
#include "storage/document_thumbnail_files.h"
#include "utils/background_pools.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>
#include <sys/stat.h>

namespace ormelune {

namespace {

// Cache costs are counted in KiB so that a large cache stays well in range.
qsizetype costOf(const QImage &image)
{
    return qMax<qsizetype>(1, image.sizeInBytes() / 1024);
}

bool transposes(QImageIOHandler::Transformations t)
{
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

quint32 readLe32(const QByteArray &b, qsizetype at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16
        | quint32(uchar(b[at + 3])) << 24;
}

// The orientation tag (1…8) of an EXIF block (a TIFF header and its first
// directory, with or without the "Exif\0\0" prefix); 0 when there is none.
int exifOrientation(QByteArray exif)
{
    if (exif.startsWith(QByteArray("Exif\0\0", 6)))
        exif.remove(0, 6);
    if (exif.size() < 8)
        return 0;
    const bool little = exif.startsWith("II");
    if (!little && !exif.startsWith("MM"))
        return 0;
    auto u16 = [&](qsizetype at) -> quint32 {
        if (at < 0 || at + 2 > exif.size())
            return 0;
        const uchar a = uchar(exif[at]), b = uchar(exif[at + 1]);
        return little ? quint32(a | b << 8) : quint32(a << 8 | b);
    };
    auto u32 = [&](qsizetype at) -> quint32 {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    if (u16(2) != 42)
        return 0;
    const qsizetype ifd = u32(4);
    const quint32 entries = u16(ifd);
    for (quint32 i = 0; i < entries && i < 512; ++i) {
        const qsizetype entry = ifd + 2 + qsizetype(i) * 12;
        if (entry + 12 > exif.size())
            return 0;
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3) { // Orientation, SHORT
            const quint32 value = u16(entry + 8);
            return value >= 1 && value <= 8 ? int(value) : 0;
        }
    }
    return 0;
}

// The orientation tag of a WebP file, read from its EXIF chunk; the device's
// position is left where it was.
int webpOrientation(QIODevice *device)
{
    if (!device || device->isSequential() || !device->isReadable())
        return 0;
    const qint64 start = device->pos();
    int orientation = 0;
    if (device->seek(0)) {
        const QByteArray header = device->read(12);
        if (header.size() == 12 && header.startsWith("RIFF") && header.mid(8, 4) == "WEBP") {
            // Chunks follow one another, each padded to an even size; the
            // EXIF one usually comes after the picture data.
            qint64 at = 12;
            for (int guard = 0; guard < 64 && device->seek(at); ++guard) {
                const QByteArray chunk = device->read(8);
                if (chunk.size() < 8)
                    break;
                const quint32 size = readLe32(chunk, 4);
                if (chunk.startsWith("EXIF")) {
                    if (size <= 1024 * 1024)
                        orientation = exifOrientation(device->read(size));
                    break;
                }
                at += 8 + qint64(size) + (size & 1);
            }
        }
    }
    device->seek(start);
    return orientation;
}

QImageIOHandler::Transformations transformationOf(int orientation)
{
    switch (orientation) {
    case 2: return QImageIOHandler::TransformationMirror;
    case 3: return QImageIOHandler::TransformationRotate180;
    case 4: return QImageIOHandler::TransformationFlip;
    case 5: return QImageIOHandler::TransformationFlipAndRotate90;
    case 6: return QImageIOHandler::TransformationRotate90;
    case 7: return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8: return QImageIOHandler::TransformationRotate270;
    default: return QImageIOHandler::TransformationNone;
    }
}

// Mirrors first, then turns a quarter clockwise: the order the EXIF values
// are defined in.
QImage transformed(const QImage &image, QImageIOHandler::Transformations t)
{
    QImage out = image;
    const bool mirror = t.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = t.testFlag(QImageIOHandler::TransformationFlip);
    if (mirror || flip)
        out = out.mirrored(mirror, flip);
    if (t.testFlag(QImageIOHandler::TransformationRotate90))
        out = out.transformed(QTransform().rotate(90));
    return out;
}

} // namespace

AppImageProvider &AppImageProvider::instance()
{
    static AppImageProvider *provider = [] {
        auto *p = new AppImageProvider(QCoreApplication::instance());
        // Pictures rewritten or moved by the photo tree's own operations
        // (folder renames, re-alignment after an import) leave the cache.
        PhotoService::setImageEvictionHook([p](const QString &absPath) { p->evict(absPath); });
        return p;
    }();
    return *provider;
}

AppImageProvider::AppImageProvider(QObject *parent) : QObject(parent)
{
    m_cache.setMaxCost(kDefaultCacheBytes / 1024);
    // Pictures leaving the cache give their memory back, so that the
    // cache's bound is the program's too.
    LargeBlocks::giveBackWhenFreed();
}

AppImageProvider::~AppImageProvider()
{
    PhotoService::setImageEvictionHook({});
}

QString AppImageProvider::resolve(const QString &path)
{
    if (path.isEmpty())
        return {};
    if (!AppPaths::isRelative(path))
        return QDir::cleanPath(path);
    if (!AppPaths::cachedRoot())
        return {};
    return QDir::cleanPath(AppPaths::toAbsPath(path));
}

QString AppImageProvider::key(const QString &absPath, const QSize &box)
{
    return absPath + QLatin1Char('|') + QString::number(box.width()) + QLatin1Char('x') + QString::number(box.height());
}

QImage AppImageProvider::decode(QImageReader &reader, const QSize &box, QString *error, int allocationLimitMb)
{
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMb);
    // Qt's WebP reader ignores the orientation tag that JPEG files get
    // applied: turn those pictures here.
    QImageIOHandler::Transformations own = QImageIOHandler::TransformationNone;
    if (reader.format() == "webp" && !reader.supportsOption(QImageIOHandler::ImageTransformation))
        own = transformationOf(webpOrientation(reader.device()));
    const QSize stored = reader.size();
    if (box.isValid() && !box.isEmpty() && stored.isValid()) {
        // The box is given for the upright picture; the decoder scales the
        // stored one, before it turns it.
        const bool turn = transposes(own != QImageIOHandler::TransformationNone ? own : reader.transformation());
        const QSize upright = turn ? stored.transposed() : stored;
        if (upright.width() > box.width() || upright.height() > box.height()) {
            QSize fitted = upright.scaled(box, Qt::KeepAspectRatio);
            fitted = fitted.expandedTo(QSize(1, 1));
            reader.setScaledSize(turn ? fitted.transposed() : fitted);
        }
    }
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    if (!image.isNull() && own != QImageIOHandler::TransformationNone)
        image = transformed(image, own);
    return image;
}

QImage AppImageProvider::decodeCover(const QString &absPath, const QSize &box, QString *error)
{
    auto refused = [error](const QString &why) {
        if (error)
            *error = why;
        return QImage();
    };
    QFile file(absPath);
    if (!file.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("fichier illisible"));
    // Drawn by the page helper, which the file it drew may have taken over:
    // read only when it holds a picture of a cover's size and nothing else,
    // and decoded with no more memory than that picture takes.
    constexpr qint64 kSide = DocumentThumbnailFiles::kMaxSide;
    constexpr qint64 kLargest = kSide * (1 + 8 * kSide) + 65536; // every pixel stored plain, 16 bits a channel
    if (file.size() > kLargest)
        return refused(QStringLiteral("vignette trop grande"));
    const QByteArray png = file.readAll();
    const std::optional<QSize> size = PlainPng::sizeOf(png, QSize(int(kSide), int(kSide)), true);
    if (!size)
        return refused(QStringLiteral("vignette refusée : autre chose qu’une image"));
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const qint64 bytes = qint64(size->width()) * size->height() * 4;
    return decode(reader, box, error, int((bytes + (1 << 20) - 1) >> 20) + 1);
}

bool AppImageProvider::isLibraryCover(const QString &absPath)
{
    const QFileInfo info(absPath);
    return info.suffix().compare(QStringLiteral("png"), Qt::CaseInsensitive) == 0
        && QDir::cleanPath(info.absolutePath()).endsWith(QLatin1Char('/') + DocumentThumbnailFiles::relativeFolder());
}

QImage AppImageProvider::decodeFile(const QString &absPath, const QSize &box, QString *error)
{
    if (absPath.isEmpty() || !QFileInfo(absPath).isFile()) {
        if (error)
            *error = QStringLiteral("fichier introuvable");
        return {};
    }
    if (isLibraryCover(absPath))
        return decodeCover(absPath, box, error);
    QImageReader reader(absPath);
    return decode(reader, box, error);
}

QImage AppImageProvider::decodeBytes(const QByteArray &bytes, const QSize &box, QString *error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return decode(reader, box, error);
}

QImage AppImageProvider::placeholder(const QSize &size)
{
    QImage image(size.expandedTo(QSize(8, 8)), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xEE, 0xEE, 0xEE));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = qMax(6, qMin(image.width(), image.height()) / 3);
    const QRectF frame(QPointF((image.width() - side) / 2.0, (image.height() - side) / 2.0), QSizeF(side, side));
    QPen pen(QColor(0x9E, 0x9E, 0x9E));
    pen.setWidthF(qMax(1.0, side / 12.0));
    p.setPen(pen);
    p.drawRoundedRect(frame, side / 8.0, side / 8.0);
    // The crack across the frame that marks a broken picture.
    p.drawPolyline(
        QPolygonF({frame.topLeft() + QPointF(side * 0.55, 0), frame.center() + QPointF(-side * 0.1, 0),
                   frame.center() + QPointF(side * 0.12, side * 0.12), frame.bottomLeft() + QPointF(side * 0.4, 0)}));
    return image;
}

AppImageProvider::Failure AppImageProvider::failureStamp(const QString &absPath)
{
    Failure stamp;
    // Read from the file system as it stands: QFileInfo::lastModified() goes
    // through the local time zone, which Qt's local time code does not guard
    // against the other decoding threads doing the same.
    struct stat st
    { };
    if (::stat(QFile::encodeName(absPath).constData(), &st) == 0) {
        stamp.size = qint64(st.st_size);
        stamp.mtimeMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    }
    stamp.atMs = Clock::nowMs();
    return stamp;
}

bool AppImageProvider::isDue(const QString &absPath, const Failure &failure)
{
    const Failure now = failureStamp(absPath);
    return now.size != failure.size || now.mtimeMs != failure.mtimeMs || now.atMs - failure.atMs >= kFailureRetryMs
        || now.atMs < failure.atMs;
}

void AppImageProvider::dropDueFailure(const QString &absPath, const QString &cacheKey)
{
    Failure failure;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_failures.constFind(cacheKey);
        if (it == m_failures.cend())
            return;
        failure = *it;
    }
    if (!isDue(absPath, failure))
        return;
    QMutexLocker lock(&m_mutex);
    const auto it = m_failures.find(cacheKey);
    if (it == m_failures.end() || !(*it == failure))
        return;
    m_failures.erase(it);
    m_cache.remove(cacheKey);
}

std::optional<QImage> AppImageProvider::cached(const QString &path, const QSize &box) const
{
    const QString abs = resolve(path);
    if (abs.isEmpty())
        return QImage();
    const QString k = key(abs, box);
    Failure failure;
    {
        QMutexLocker lock(&m_mutex);
        const QImage *hit = m_cache.object(k);
        if (!hit)
            return std::nullopt;
        const auto it = m_failures.constFind(k);
        if (!hit->isNull() || it == m_failures.cend())
            return *hit;
        failure = *it;
    }
    // A broken picture whose file changed, or that failed a while ago, is
    // worth another decode: the caller will ask for one.
    if (isDue(abs, failure))
        return std::nullopt;
    return QImage();
}

void AppImageProvider::store(const QString &absPath, const QString &cacheKey, const QImage &image, const Failure &stamp)
{
    m_keysByPath[absPath].insert(cacheKey);
    const qsizetype cost = costOf(image);
    const qsizetype before = m_cache.totalCost();
    m_cache.insert(cacheKey, new QImage(image), cost);
    // What the insertion pushed out of the cache.
    m_evictedKb += qMax<qsizetype>(0, before + cost - m_cache.totalCost());
    if (image.isNull())
        m_failures.insert(cacheKey, stamp);
    else
        m_failures.remove(cacheKey);
}

QImage AppImageProvider::image(const QString &path, const QSize &box)
{
    const QString abs = resolve(path);
    if (abs.isEmpty())
        return {};
    const QString k = key(abs, box);
    dropDueFailure(abs, k);
    quint64 generation;
    {
        QMutexLocker lock(&m_mutex);
        if (const QImage *hit = m_cache.object(k))
            return *hit;
        generation = m_generation.value(abs) + m_clearGeneration;
        ++m_decodes;
    }
    // Taken before decoding: a file that changes meanwhile is tried again.
    const Failure stamp = failureStamp(abs);
    const QImage image = decodeFile(abs, box);
    {
        QMutexLocker lock(&m_mutex);
        if (m_generation.value(abs) + m_clearGeneration == generation)
            store(abs, k, image, stamp);
    }
    releaseEvictedMemory();
    return image;
}

void AppImageProvider::request(const QString &path, const QSize &box)
{
    const QString abs = resolve(path);
    if (abs.isEmpty())
        return;
    const QString k = key(abs, box);
    dropDueFailure(abs, k);
    quint64 generation;
    {
        QMutexLocker lock(&m_mutex);
        if (m_cache.contains(k) || m_pending.contains(k))
            return;
        m_pending.insert(k);
        generation = m_generation.value(abs) + m_clearGeneration;
        ++m_decodes;
    }
    QPointer<AppImageProvider> self(this);
    (void)QtConcurrent::run(BackgroundPools::pictures(), [self, abs, k, box, path, generation] {
        const Failure stamp = failureStamp(abs);
        const QImage image = decodeFile(abs, box);
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, abs, k, box, path, generation, image, stamp] {
                if (!self)
                    return;
                {
                    QMutexLocker lock(&self->m_mutex);
                    self->m_pending.remove(k);
                    // A picture evicted while it was being decoded may be stale.
                    if (self->m_generation.value(abs) + self->m_clearGeneration != generation)
                        return;
                    self->store(abs, k, image, stamp);
                }
                self->releaseEvictedMemory();
                Q_EMIT self->imageLoaded(path, box);
            },
            Qt::QueuedConnection);
    });
}

void AppImageProvider::evict(const QString &path)
{
    const QString abs = resolve(path);
    if (abs.isEmpty())
        return;
    const QString folder = abs.endsWith(QLatin1Char('/')) ? abs : abs + QLatin1Char('/');
    auto under = [&](const QString &file) { return file == abs || file.startsWith(folder); };
    QMutexLocker lock(&m_mutex);
    ++m_generation[abs];
    // A folder that moved takes every picture under it along.
    for (auto it = m_keysByPath.begin(); it != m_keysByPath.end();) {
        if (!under(it.key())) {
            ++it;
            continue;
        }
        ++m_generation[it.key()];
        for (const QString &k : it.value()) {
            m_cache.remove(k);
            m_failures.remove(k);
        }
        it = m_keysByPath.erase(it);
    }
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const QString file = it->left(it->lastIndexOf(QLatin1Char('|')));
        if (under(file)) {
            ++m_generation[file];
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
}

void AppImageProvider::clear()
{
    QMutexLocker lock(&m_mutex);
    ++m_clearGeneration;
    m_cache.clear();
    m_failures.clear();
    m_keysByPath.clear();
    m_pending.clear();
}

void AppImageProvider::releaseEvictedMemory()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_evictedKb < kReleaseAfterKb)
            return;
        m_evictedKb = 0;
    }
    LargeBlocks::releaseFreePages();
}

int AppImageProvider::cachedCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_cache.count());
}

int AppImageProvider::decodeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_decodes;
}

} // namespace ormelune
