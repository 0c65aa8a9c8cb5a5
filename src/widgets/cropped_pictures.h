#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <optional>

namespace ormelune {

// Stored pictures cut to cover a box whole (centred, the overflow cut off,
// never stretched) with their corners rounded, made on the program's
// pictures pool at the exact size they are painted: a view draws them with
// a plain copy, never scaling a picture while it paints (Qt's smooth
// scaling at paint time waits on its global pool). Each view of short life
// (a list, a dialog) keeps its own; what it holds is bounded by its memory.
//
// Usage:
//   m_pictures = new CroppedPictures(this);
//   connect(m_pictures, &CroppedPictures::ready, viewport(), qOverload<>(&QWidget::update));
//   ...
//   if (const std::optional<QImage> shown = m_pictures->picture(path, area.size(), dpr, radius))
//       shown->isNull() ? drawPlaceholder(area) : p->drawImage(area.topLeft(), *shown);
class CroppedPictures : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kDefaultBytes = 32LL * 1024 * 1024;

    explicit CroppedPictures(QObject *parent = nullptr, qint64 maxBytes = kDefaultBytes);

    // The picture at `path` (as stored: root-relative or absolute) covering
    // `size` (device-independent pixels) at `dpr`, its corners rounded by
    // `radius` (a round when the radius is half the box or more). None while
    // it is being made (`ready` follows); a null image when it cannot be
    // read. The image carries `dpr`: drawn at a point, it takes `size`.
    std::optional<QImage> picture(const QString &path, const QSize &size, qreal dpr, qreal radius);
    // Pictures being made now.
    int pending() const { return int(m_pending.size()); }

    // Made on any thread (AppImageProvider made beforehand): the decode at
    // the least size that covers the box, then the cut.
    static QImage make(const QString &absPath, const QSize &size, qreal dpr, qreal radius);

Q_SIGNALS:
    void ready(const QString &path);

private:
    static QString key(const QString &path, const QSize &size, qreal dpr, qreal radius);

    QCache<QString, QImage> m_cache;
    QSet<QString> m_pending;
};

} // namespace ormelune
