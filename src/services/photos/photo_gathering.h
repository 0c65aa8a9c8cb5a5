#pragma once

#include "platform/sqlite_database.h"

#include <QList>
#include <QString>

namespace ormelune {

class PhotoFolderMover;

// The pictures of the re-alignment after an import that must join their
// owner's folder (faces into faces/, work pictures into their work folder),
// moved with the rows that name them following.
namespace PhotoGathering {

// One picture that may have to join `folder`.
struct Item
{
    qint64 rowid = 0;
    QString stored;
    QString folder;
    bool stamp = false; // a work picture: its row and the work covers get `updated_at`
    QString failLine;   // the log line's start when this picture cannot move
};

// Appends the rows (rowid as "rid", "path") whose pictures belong in `folder`.
void collect(QList<Item> &items, const QList<Row> &rows, const QString &folder, bool stamp, const QString &failLine);

// Moves the pictures of `items` that lie in the photo tree but not in
// their folder into it, then re-points what named them. A row whose file
// is missing, or lies outside the photo tree, is left alone. Every move
// is decided first and journaled in one write (`kind` names the phase),
// so that a crash between a move and its rows is mended at the next
// start. A picture that cannot move is logged and the others go on.
void gatherInto(SqliteDatabase &db, const PhotoFolderMover &mover, const QString &photos, const QList<Item> &items,
                const QString &kind);

} // namespace PhotoGathering

} // namespace ormelune
