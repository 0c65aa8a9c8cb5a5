namespace ormelune {

#pragma once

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
// Species attachments to espece_documents/<species uuid>/<file name>.
void rebaseEspeceDocumentPaths(SqliteDatabase &db);
// Library thumbnails to biblio_documents/thumbnails/<file name>.
void rebaseDocumentThumbnailPaths(SqliteDatabase &db);

} // namespace PathRebase

} // namespace ormelune
