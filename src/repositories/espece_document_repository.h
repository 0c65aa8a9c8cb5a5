#pragma once

#include "models/espece_document.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace ormelune {

class DatabaseCore;
class SqliteDatabase;

// Files attached to species sheets (table `espece_document`) and their
// folder espece_documents/<species uuid>/. Stored paths are absolute (as
// copyToAppDir returns them) or root-relative (after an import or a move);
// both are resolved through AppPaths::toAbsPath, and no file outside
// espece_documents/ is ever deleted.
// Its writes are in EspeceDocumentWrites (repositories/espece_document_writes.h), which only the core includes.
class EspeceDocumentRepository
{
public:
    static EspeceDocumentRepository &instance();

    // Newest first.
    QList<EspeceDocument> fetchForEspece(const QString &especeUuid);
    std::optional<EspeceDocument> fetchByUuid(const QString &uuid);
    // Copies a picked file into the species' folder under a name not yet
    // taken (never overwriting) and returns the absolute destination.
    // Throws AppError when the species uuid cannot name a folder or the copy
    // fails.
    static QString copyToAppDir(const QString &sourcePath, const QString &especeUuid);
    // The species' folder, made when missing. Throws AppError when the
    // species uuid cannot name a folder or the folder cannot be made.
    static QString folderFor(const QString &especeUuid);

    // The file an attachment's stored path names on this machine (for
    // exists, open and delete alike). Throws StateError before AppPaths::init.
    static QString resolvePath(const QString &storedPath);
    // Removes an attachment file, only inside espece_documents/; a missing
    // file is no error and a failure is logged, never thrown.
    static void deleteFile(const QString &storedPath);

private:
    explicit EspeceDocumentRepository(DatabaseCore &core) : m_core(core) { }
    std::shared_ptr<SqliteDatabase> database();

    DatabaseCore &m_core;
};

} // namespace ormelune
