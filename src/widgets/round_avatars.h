#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

namespace ormelune {

// The small round pictures of list lines (a tree's cover in a disc): each
// is decoded by AppImageProvider, then cropped to fill its disc and cut
// round on the pictures' pool, at the size it is drawn, so that a line
// draws it as it is, without scaling it. A picture rewritten in place and
// evicted from AppImageProvider is cut again from its new decode.
//
// Usage (in a delegate's paint):
//   bool unreadable = false;
//   const QImage disc = RoundAvatars::instance().disc(path, 36, dpr, &unreadable);
//   if (!disc.isNull()) painter->drawImage(topLeft, disc);   // else the letter
// and draw the lines again on `ready` (and on AppImageProvider::imageLoaded).
class RoundAvatars : public QObject
{
    Q_OBJECT

public:
    static RoundAvatars &instance();

    // The disc of the picture at `path`, `side` px across on a screen of
    // `dpr` (its device pixel ratio set); a null image while it is made,
    // which is then under way. `unreadable` is set when the picture cannot
    // be read.
    QImage disc(const QString &path, int side, qreal dpr, bool *unreadable = nullptr);

Q_SIGNALS:
    // A disc asked for is made.
    void ready();

private:
    RoundAvatars() = default;
    struct Made
    {
        qint64 source = 0; // the decoded picture it was cut from
        QImage disc;
    };
    QCache<QString, Made> m_made{8 * 1024 * 1024};
    QSet<QString> m_making;
};

} // namespace ormelune
