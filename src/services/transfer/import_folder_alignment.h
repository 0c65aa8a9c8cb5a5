#pragma once

#include <QString>
#include <QStringList>

namespace ormelune {

class ImportPlacement;
class SqliteDatabase;

// Brings the photo tree in line with the owners an import has just merged,
// inside the import's transaction:
// - a tree's or pot's pictures kept in a folder under an earlier name of
//   their owner go to the folder of its current name (same sub-path);
// - a tree's face pictures go to its faces/ folder;
// - a work's pictures go to a folder of that work under its tree's
//   travaux/ (a folder already named travail_<work uuid>_… there is kept
//   whatever its label, so nothing that is already right moves).
// A picture "moves" by getting its new name first (ImportPlacement) and its
// row, and the covers of its owners that named it, following in the same
// transaction; `updated_at` is not touched, the picture did not change. The
// old names go after the commit (`afterCommit`).
class ImportFolderAlignment
{
public:
    ImportFolderAlignment(SqliteDatabase &live, ImportPlacement &placement);

    // Returns the number of pictures given a new place.
    int align();

    // Once the rows are committed: the folders the pictures (and the
    // attachments that followed their species) left are removed when
    // nothing is left in them. No folder is made here: a tree or pot gets
    // its folders when a picture comes. Never fails: logged.
    static void afterCommit(const QStringList &leftNames);

private:
    SqliteDatabase &m_live;
    ImportPlacement &m_placement;
};

} // namespace ormelune
