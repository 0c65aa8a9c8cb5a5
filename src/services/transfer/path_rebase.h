#pragma once

#include <QString>
#include <functional>

namespace ormelune {

class SqliteDatabase;

// Re-points the picture and attachment paths stored in a database at the
// current data root. A path is rewritten only when its file exists at the
// rewritten place, inside the folder it belongs to; otherwise it stays and a
// line is logged. Database errors reach the caller.
namespace PathRebase {

// Photos (all or nothing), the covers of trees, pots, works and species,
// the species pictures, the species attachments, then the library
// thumbnails, in the open database.
void rebaseAllPathsForCurrentRoot();

// Photo paths to photos/<their part below a photos folder>.
void rebasePhotoPaths(SqliteDatabase &db);
void rebaseEspecePhotoPaths(SqliteDatabase &db);
// Gives the attachment at the root-relative `storedRel` a name in the
// folder `folderRel` (espece_documents/<species uuid>) and returns it; the
// old name goes once the change is kept.
using AttachmentMove = std::function<QString(const QString &storedRel, const QString &folderRel)>;
// Species attachments to espece_documents/<species uuid>/<file name>. An
// attachment found in another species' folder is moved with `move` when it
// is given, else left where it is.
void rebaseEspeceDocumentPaths(SqliteDatabase &db, const AttachmentMove &move = {});
// Library thumbnails to biblio_documents/thumbnails/<file name>.
void rebaseDocumentThumbnailPaths(SqliteDatabase &db);

} // namespace PathRebase

} // namespace ormelune
