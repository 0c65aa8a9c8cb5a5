#pragma once

#include "models/biblio_document.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace ormelune {

class DatabaseCore;
class SqliteDatabase;

// The library (table `documents`) and its flat folder biblio_documents/.
// `file_path` normally holds a bare file name inside that folder; older or
// imported rows may hold an absolute path or folders, which every operation
// here accepts.
// Its writes are in BiblioDocumentWrites (repositories/biblio_document_writes.h), which only the core includes.
class BiblioDocumentRepository
{
public:
    struct ScanResult
    {
        QStringList relinkedUuids; // rows whose file_path was rewritten
        QStringList unlinked;      // PDFs of the folder that no row names
    };

    static BiblioDocumentRepository &instance();

    // Newest `created_at` first.
    QList<BiblioDocument> fetchAll();
    std::optional<BiblioDocument> fetchByUuid(const QString &uuid);
    // Once its row is gone: its PDF (only inside biblio_documents/, and kept
    // while another row names it) and its thumbnail (only
    // biblio_documents/thumbnails/<uuid>.png). Never throws.
    void deleteDocumentFiles(const BiblioDocument &document);

    // A path on this machine for a stored file_path.
    static QString resolveAbsolutePath(const QString &storedFilePath);
    // That path when a file exists there, else nothing.
    static std::optional<QString> resolveToLocalPath(const QString &storedFilePath);
    // Copies a picked PDF into the library folder under a free name (never
    // overwriting) and returns the bare name to store in file_path.
    static QString copyToAppDir(const QString &absSourcePath);

private:
    explicit BiblioDocumentRepository(DatabaseCore &core) : m_core(core) { }
    std::shared_ptr<SqliteDatabase> database();

    DatabaseCore &m_core;
};

} // namespace ormelune
