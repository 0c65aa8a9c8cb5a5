/*
 * Prepares narrowed copies of photos for the PDF sheets and keeps them on disk. prepare derives a
 * file name from the source and the settings, returns the file when it is already there, and
 * otherwise decodes, encodes and stores the picture. A failed write still yields the picture, held
 * in memory. cleanup removes old entries by age, independently of prepare.
 */
#include "services/pdf/pdf_image_cache.h"

#include "platform/clock.h"
#include "services/photos/app_image_provider.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>
#include <atomic>

namespace ormelune {

namespace {

// Seven days in milliseconds.
constexpr qint64 kMaxAgeMs = 604800LL * 1000;

ORMELUNE_SEAM(CacheDir, QString);
// Counts decoding attempts, failed ones included; a cache hit leaves it unchanged.
std::atomic<int> g_decodes{0};

QString absoluteOf(const QString &path)
{
    return AppPaths::isRelative(path) ? AppPaths::toAbsPath(path) : path;
}

QSize sizeOfFile(const QString &file)
{
    QImageReader reader(file);
    // Needed because a cached picture with transparency is PNG data under a .jpg name.
    reader.setDecideFormatFromContent(true);
    return reader.size();
}

} // namespace

QString PdfImageCache::cacheDir()
{
    QString dir = CacheDir::valueOr({});
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + QStringLiteral("/Ormelune/pdf_image_cache");
    // The permissions are set when this call creates the folder; one that already exists keeps its
    // own. A failed creation is not reported here: the later write fails instead, and prepare
    // falls back to memory.
    if (!QFileInfo(dir).isDir() && QDir().mkpath(dir))
        // The grower's photos, narrowed: for the grower's eyes only.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

// An empty string brings back the standard cache location.
void PdfImageCache::setCacheDirForTesting(const QString &dir)
{
    CacheDir::set(dir);
}

// The modification time is part of the key, as in "/a/b.jpg|800|85|1700000000000". An edited photo
// or another width or quality thus gets a new name, and the old entry is left for cleanup.
QString PdfImageCache::cacheFileName(const QString &absPath, int maxWidth, int quality, qint64 modifiedMs)
{
    const QString key = absPath + QLatin1Char('|') + QString::number(maxWidth) + QLatin1Char('|')
        + QString::number(quality) + QLatin1Char('|') + QString::number(modifiedMs);
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("pdfimg_") + QString::fromLatin1(digest) + QStringLiteral(".jpg");
}

// Three outcomes: a missing source throws, a picture that cannot be decoded or encoded gives none,
// and success gives either a cache file or bytes, never both.
std::optional<PdfPicture> PdfImageCache::prepare(const QString &path, int maxWidth, int quality)
{
    const QString abs = absoluteOf(path);
    const QFileInfo source(abs);
    if (abs.isEmpty() || !source.isFile())
        throw AppError(QStringLiteral("Image introuvable : ") + path);

    const QString cacheFile = cacheDir() + QLatin1Char('/')
        + cacheFileName(abs, maxWidth, quality, source.lastModified().toMSecsSinceEpoch());
    if (QFileInfo(cacheFile).isFile())
        return PdfPicture{cacheFile, {}, sizeOfFile(cacheFile)};

    ++g_decodes;
    QString error;
    // Decoded upright and no wider than asked: the decoder scales while it
    // reads, so a 12,000-pixel photo never sits in memory at full size.
    const QImage image = AppImageProvider::decodeFile(abs, QSize(std::max(1, maxWidth), 1 << 20), &error);
    if (image.isNull()) {
        LOG_DEV(Warning, QStringLiteral("⚠️ [pdf] image illisible ignorée : %1 (%2)").arg(path, error));
        return std::nullopt;
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no transparency, so pictures with an alpha channel are written as PNG, where the
    // quality setting is not applied.
    QImageWriter writer(&buffer, image.hasAlphaChannel() ? "png" : "jpeg");
    if (!image.hasAlphaChannel())
        writer.setQuality(std::clamp(quality, 0, 100));
    if (!writer.write(image)) {
        LOG_DEV(Warning,
                QStringLiteral("⚠️ [pdf] image non réencodée : %1 (%2)").arg(path, writer.errorString()));
        return std::nullopt;
    }
    buffer.close();

    try {
        // The write has to be atomic: the test above takes any file of this name as a finished
        // picture, so a half-written one would be served.
        AppFile::writeFileAtomically(cacheFile, bytes);
        return PdfPicture{cacheFile, {}, image.size()};
    } catch (const std::exception &e) {
        // The sheet still gets the picture; the next one prepares it again.
        LOG_DEV(Warning, QStringLiteral("⚠️ [pdf] cache d'images non écrit : %1").arg(errorText(e)));
        return PdfPicture{{}, bytes, image.size()};
    }
}

// Empty bytes mean an unreadable picture or a cache file that could not be opened; a missing
// source still throws from prepare.
QByteArray PdfImageCache::loadAndDownscaleForPdf(const QString &path, int maxWidth, int quality)
{
    const std::optional<PdfPicture> picture = prepare(path, maxWidth, quality);
    if (!picture)
        return {};
    if (!picture->file.isEmpty()) {
        QFile f(picture->file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    return picture->bytes;
}

qint64 PdfImageCache::preparedLength(const PdfPicture &picture)
{
    return picture.file.isEmpty() ? picture.bytes.size() : QFileInfo(picture.file).size();
}

// Age runs from the writing of the entry. A cache hit does not renew it, so a picture in regular
// use is also dropped after seven days and prepared again on its next use.
void PdfImageCache::cleanup()
{
    try {
        const QString dir = cacheDir();
        const qint64 now = Clock::nowMs();
        const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo &info : entries) {
            // The folder may hold other files; those without the prefix are left alone.
            if (!info.fileName().startsWith(QLatin1String("pdfimg_")))
                continue;
            // A deletion that returns false ends the whole purge, leaving the remaining entries
            // for a later call.
            if (now - info.lastModified().toMSecsSinceEpoch() > kMaxAgeMs)
                if (!AppFile::deleteFileWithin(info.absoluteFilePath(), dir))
                    return;
        }
    } catch (const std::exception &e) {
        LOG_DEV(Warning, QStringLiteral("⚠️ [pdf] purge du cache d'images interrompue : %1").arg(errorText(e)));
    }
}

int PdfImageCache::decodeCount()
{
    return g_decodes.load();
}

} // namespace ormelune
