#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <optional>

class QImageReader;

namespace ormelune {

// The one source of stored pictures for every view. A picture is decoded
// upright (its EXIF orientation applied) and at the size it is shown, never
// larger: a thumbnail never costs a full-size decode. Decoded pictures are
// kept in one cache for the whole program, keyed by the file's absolute path
// and the size asked, bounded by their memory. A picture rewritten in place
// must be evicted so that the next view reads it again.
//
// Paths are taken as stored: root-relative ("photos/…") or absolute.
// The provider lives on the GUI thread; decodes may run on worker threads.
class AppImageProvider : public QObject
{
    Q_OBJECT

public:
    static AppImageProvider &instance();

    // Pictures bigger than this many bytes once decoded are refused; Qt's own
    // default limit (256 MiB) would turn away a 12,000 × 9,000 photo.
    static constexpr int kAllocationLimitMb = 1024;
    static constexpr qint64 kDefaultCacheBytes = 256LL * 1024 * 1024;
    // A picture that failed to decode is decoded again once its file changed
    // (size or modification time), or after this long on the program clock.
    static constexpr qint64 kFailureRetryMs = 10'000;

    // The picture fitted within `box` (proportions kept, never enlarged; an
    // empty box means full size), decoded now on a miss. Null when the file
    // is missing or is not a picture (views then show their placeholder).
    QImage image(const QString &path, const QSize &box);
    // The cached picture, or std::nullopt when it still has to be decoded
    // (a known failure is cached as a null image until it is due again).
    std::optional<QImage> cached(const QString &path, const QSize &box) const;
    // Decodes on a worker thread unless cached or already under way; emits
    // imageLoaded on the GUI thread when done.
    void request(const QString &path, const QSize &box);

    // Forgets every size of that picture (root-relative or absolute path),
    // or of every picture under it when it names a folder. Any thread.
    void evict(const QString &path);
    void clear();
    int cachedCount() const;
    // Number of decodes done since start (tests check a hit decodes nothing).
    int decodeCount() const;

    // Absolute path of a stored path; empty when it is relative and no data
    // root is known.
    static QString resolve(const QString &path);
    // Decodes a file or encoded bytes fitted within `box` (empty = full size),
    // upright. Thread-safe, no cache. Null on failure, with the reason in
    // `error` when given. A library cover is read only when it is a plain
    // PNG of a cover's size (platform/plain_png.h), within the memory its
    // pixels take.
    static QImage decodeFile(const QString &absPath, const QSize &box, QString *error = nullptr);
    static QImage decodeBytes(const QByteArray &bytes, const QSize &box, QString *error = nullptr);
    // A grey box with a broken-picture mark, for a picture that cannot be shown.
    static QImage placeholder(const QSize &size);

Q_SIGNALS:
    void imageLoaded(const QString &path, const QSize &box);

private:
    // What a file looked like when its decode failed.
    struct Failure
    {
        qint64 size = -1; // -1: no file
        qint64 mtimeMs = -1;
        qint64 atMs = 0; // program clock
        bool operator==(const Failure &) const = default;
    };
    static Failure failureStamp(const QString &absPath);
    static bool isDue(const QString &absPath, const Failure &failure);
    // Forgets a remembered failure once it is due, so that the look-up that
    // follows decodes again.
    void dropDueFailure(const QString &absPath, const QString &cacheKey);

    explicit AppImageProvider(QObject *parent = nullptr);
    ~AppImageProvider() override;
    static QImage decode(QImageReader &reader, const QSize &box, QString *error,
                         int allocationLimitMb = kAllocationLimitMb);
    // A library document's cover (a PNG in the library's thumbnails
    // folder), read under the rules the page helper's covers are taken by.
    static bool isLibraryCover(const QString &absPath);
    static QImage decodeCover(const QString &absPath, const QSize &box, QString *error);
    static QString key(const QString &absPath, const QSize &box);
    void store(const QString &absPath, const QString &cacheKey, const QImage &image, const Failure &stamp);
    // The decoders' smaller buffers stay in the C library's heaps once
    // freed: after enough pictures have gone through the cache, their pages
    // are given back, so that the cache's bound is the program's too.
    void releaseEvictedMemory();
    static constexpr qsizetype kReleaseAfterKb = 32 * 1024;

    mutable QMutex m_mutex;
    QCache<QString, QImage> m_cache;
    QHash<QString, QSet<QString>> m_keysByPath; // absolute path → its cache keys
    QHash<QString, quint64> m_generation;       // bumped by evict, to drop stale decodes
    QHash<QString, Failure> m_failures;         // cache key → its file when the decode failed
    quint64 m_clearGeneration = 0;
    QSet<QString> m_pending;
    int m_decodes = 0;
    qsizetype m_evictedKb = 0; // pushed out since pages were last given back
};

} // namespace ormelune
