#include "services/transfer/archive_file_merger.h"

#include "platform/sqlite_database.h"
#include "platform/zip_writer.h"
#include "services/photos/photo_service.h"
#include "services/transfer/path_rebase.h"
#include "services/transfer/transfer_internal.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/free_name_copy.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

using namespace TransferInternal;
using EntityMerge::MergeCounts;

namespace {

bool sameContent(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

// Brings `source` to `folder`/`name` without ever replacing a file: the same
// picture already there is taken as it is, a different one makes the copy
// take a free name. Returns the file name used.
QString bringInWithoutReplacing(const QString &source, const QString &absFolder, const QString &name)
{
    QDir().mkpath(absFolder);
    const QString target = absFolder + QLatin1Char('/') + name;
    if (QFileInfo(target).isFile() && sameContent(source, target))
        return name;
    // The name is claimed exclusively: a file that took it meanwhile, or a
    // different one already there, makes the copy take a free name.
    return copyUnderFreeName(source, absFolder);
}

} // namespace

ArchiveFileMerger::ArchiveFileMerger(std::function<void(double)> progress) : m_progress(std::move(progress)) {}

void ArchiveFileMerger::_progress(double value)
{
    m_progress(value);
}

MergeCounts ArchiveFileMerger::mergePhotosWithRemap(SqliteDatabase &live, SqliteDatabase &archive,
                                                    const QString &extractedPhotos)
{
    MergeCounts counts;
    const QList<Row> archiveRows = archive.query(QStringLiteral("SELECT * FROM photo"));
    QHash<QString, Row> liveByUuid;
    for (const Row &r : live.query(QStringLiteral("SELECT uuid, path, created_at, updated_at, type FROM photo"))) {
        const QString uuid = textOf(r.value(QStringLiteral("uuid")));
        if (!uuid.isEmpty())
            liveByUuid.insert(uuid, r);
    }
    const QSet<QString> liveColumns = columnsOf(live, QStringLiteral("photo"));
    const QStringList dropped = {QStringLiteral("id"),     QStringLiteral("rowid"),      QStringLiteral("bonsai_id"),
                                 QStringLiteral("pot_id"), QStringLiteral("travail_id"), QStringLiteral("espece_id"),
                                 QStringLiteral("tache_type_id")};
    const QString photosDir = AppPaths::getPhotosDir();
    const QString extractedRoot = QDir::cleanPath(extractedPhotos) + QLatin1Char('/');
    const auto photoTime = [](const Row &row) {
        const QVariant updated = row.value(QStringLiteral("updated_at"));
        return rowTime(updated.isValid() ? updated : row.value(QStringLiteral("created_at")));
    };
    const qsizetype n = archiveRows.size();
    int i = 0;

    // One transaction for the rows: a commit per photo would wait for the
    // disk tens of thousands of times.
    Transaction tx(live);
    for (const Row &remote : archiveRows) {
        const QString uuid = textOf(remote.value(QStringLiteral("uuid"))).trimmed();
        if (uuid.isEmpty()) {
            Log::console(QStringLiteral("⚠️ [photo] Ignorée : pas d'UUID"));
            continue;
        }
        if (const QString raw = textOf(remote.value(QStringLiteral("uuid"))); !isSafeUuid(raw)) {
            counts.refused.append(refusedRowText(QStringLiteral("photo"), raw, QStringLiteral("identifiant invalide")));
            Log::console(QStringLiteral("🚨 Ligne refusée : ") + counts.refused.last());
            continue;
        }
        ++i;
        const auto emitStep = [&] { _progress(0.6 + 0.25 * (double(i) / double(n))); };
        const QString bonsaiUuid = textOf(remote.value(QStringLiteral("bonsai_uuid")));
        const QString potUuid = textOf(remote.value(QStringLiteral("pot_uuid")));
        const QString travailUuid = textOf(remote.value(QStringLiteral("travail_uuid")));
        const QString especeUuid = textOf(remote.value(QStringLiteral("espece_uuid")));
        const QString type = textOf(remote.value(QStringLiteral("type")));

        const auto local = liveByUuid.constFind(uuid);
        if (local != liveByUuid.constEnd() && photoTime(*local) >= photoTime(remote)) {
            ++counts.ignored;
            emitStep();
            continue;
        }

        // Owner uuids become folder names: anything but a plain identifier
        // could lead the copy elsewhere.
        QString folder;
        QVariant tacheTypeUuid;
        bool refused = false;
        const auto checked = [&](const QString &id) {
            if (!isSafeUuid(id))
                refused = true;
            return id;
        };
        if (!bonsaiUuid.isEmpty()) {
            const QString nom = textOf(live.scalar(QStringLiteral("SELECT nom FROM bonsai WHERE uuid = ?"), {bonsaiUuid}));
            folder = QStringLiteral("photos/") + PhotoService::_bonsaiFolderName(checked(bonsaiUuid), nom);
            if (!travailUuid.isEmpty()) {
                const QList<Row> work =
                    live.query(QStringLiteral("SELECT tache_type_uuid FROM travail WHERE uuid = ? LIMIT 1"), {travailUuid});
                QString label = QStringLiteral("travail");
                if (!work.isEmpty()) {
                    tacheTypeUuid = work.first().value(QStringLiteral("tache_type_uuid"));
                    const QString typeUuid = textOf(tacheTypeUuid);
                    const QList<Row> tt = typeUuid.isEmpty() ? QList<Row>{}
                                                             : live.query(QStringLiteral("SELECT libelle FROM tache_type WHERE uuid = ? LIMIT 1"), {typeUuid});
                    if (!tt.isEmpty())
                        label = textOf(tt.first().value(QStringLiteral("libelle")));
                }
                folder += QStringLiteral("/travaux/") + PhotoService::_travailFolderName(checked(travailUuid), label);
            }
        } else if (!potUuid.isEmpty()) {
            const QString nom = textOf(live.scalar(QStringLiteral("SELECT nom FROM pot WHERE uuid = ?"), {potUuid}));
            folder = QStringLiteral("photos/") + PhotoService::_potFolderName(checked(potUuid), nom);
        } else if (!especeUuid.isEmpty()) {
            folder = QStringLiteral("photos/especes/") + checked(especeUuid);
        } else {
            folder = QStringLiteral("photos/misc");
        }

        const QString part = photoArchivePart(textOf(remote.value(QStringLiteral("path"))));
        const QString baseName = part.section(QLatin1Char('/'), -1);
        const QString source = QDir::cleanPath(extractedRoot + part);
        const bool sourceOk = !part.split(QLatin1Char('/')).contains(QStringLiteral("..")) && source.startsWith(extractedRoot)
                              && QFileInfo(source).isFile() && !QFileInfo(source).isSymLink();
        const QString absFolder = AppPaths::getRoot() + QLatin1Char('/') + folder;
        if (refused || baseName.isEmpty() || baseName == QLatin1String("..") || !AppFile::isInside(absFolder + QStringLiteral("/x"), photosDir)) {
            Log::console(QStringLiteral("🚨 Photo refusée (destination hors de photos/) : ") + uuid);
            counts.refused.append(refusedRowText(QStringLiteral("photo"), uuid, QStringLiteral("propriétaire ou nom de fichier invalide")));
            emitStep();
            continue;
        }

        QString destination;
        if (sourceOk) {
            try {
                destination = folder + QLatin1Char('/') + bringInWithoutReplacing(source, absFolder, baseName);
                Log::console(QStringLiteral("✅ Photo copiée : ") + destination);
            } catch (const std::exception &e) {
                Log::console(QStringLiteral("⚠️ Erreur copie %1 → %2 : %3").arg(source, folder + QLatin1Char('/') + baseName, errorText(e)));
            }
        } else {
            Log::console(QStringLiteral("⚠️ Fichier import manquant : ") + source);
            counts.missingFiles.append(kPhotos + QLatin1Char('/') + part);
        }

        Row data = withoutColumns(remote, liveColumns, dropped);
        data.insert(QStringLiteral("uuid"), uuid);
        data.insert(QStringLiteral("path"), destination);
        data.insert(QStringLiteral("tache_type_uuid"), tacheTypeUuid);

        if (local == liveByUuid.constEnd()) {
            if (destination.isEmpty()) {
                Log::console(QStringLiteral("⏭️ [photo] ignorée (fichier manquant ou copie échouée) : ") + uuid);
            } else {
                try {
                    if (live.insert(QStringLiteral("photo"), data, ConflictRule::Ignore) != 0)
                        ++counts.inserted;
                } catch (const std::exception &e) {
                    Log::console(QStringLiteral("⚠️ Erreur insertion photo (%1): %2").arg(uuid, errorText(e)));
                }
            }
        } else if (destination.isEmpty()) {
            Log::console(QStringLiteral("⏭️ [photo] chemin local conservé (copie impossible) : ") + uuid);
        } else {
            live.update(QStringLiteral("photo"), data, QStringLiteral("uuid = ?"), {local->value(QStringLiteral("uuid"))});
            Log::console(QStringLiteral("🔄 [photo] mise à jour (chemin recalculé, type=%1) : %2").arg(type, uuid));
            ++counts.updated;
        }
        emitStep();
    }
    live.execute(QStringLiteral("DELETE FROM photo WHERE uuid IS NOT NULL AND rowid NOT IN "
                                "(SELECT MIN(rowid) FROM photo WHERE uuid IS NOT NULL GROUP BY uuid)"));
    tx.commit();
    Log::console(QStringLiteral("📸 Fusion photos : %1 insérées, %2 maj, %3 ignorées.")
                     .arg(counts.inserted)
                     .arg(counts.updated)
                     .arg(counts.ignored));
    Log::console(QStringLiteral("✅ Import photos terminé (UUID, covers et chemins réalignés)."));
    return counts;
}

void ArchiveFileMerger::restoreHomePictures(const QString &folder)
{
    const QString home = folder + QStringLiteral("/photos/home");
    if (!QFileInfo(home).isDir())
        return;
    const QString target = AppPaths::getPhotosDir() + QStringLiteral("/home");
    for (const QFileInfo &file : QDir(home).entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        // The local pictures stay: an archive's differing one comes in beside.
        try {
            const QString name = bringInWithoutReplacing(file.absoluteFilePath(), target, file.fileName());
            Log::console(QStringLiteral("🏠 Image d'accueil restaurée : photos/home/") + name);
        } catch (const std::exception &e) {
            Log::console(QStringLiteral("⚠️ Image d'accueil non restaurée : %1 (%2)").arg(file.fileName(), errorText(e)));
        }
    }
}

void ArchiveFileMerger::restoreEspeceDocuments(SqliteDatabase &live, SqliteDatabase &archive, const QString &folder)
{
    const QString docs = folder + QLatin1Char('/') + kEspeceDocs;
    if (!QFileInfo(docs).isDir())
        return;
    const QString docsRoot = QDir::cleanPath(docs) + QLatin1Char('/');
    const QString target = AppPaths::getEspeceDocumentsDir();
    // Only the files of rows the merge took: the archive's version is now
    // the live one (same uuid, same time).
    for (const Row &remote : archive.query(QStringLiteral("SELECT uuid, path, updated_at FROM espece_document"))) {
        const QString uuid = textOf(remote.value(QStringLiteral("uuid"))).trimmed();
        const QString stored = textOf(remote.value(QStringLiteral("path")));
        if (uuid.isEmpty() || stored.isEmpty())
            continue;
        const QList<Row> local = live.query(QStringLiteral("SELECT rowid AS rid, path, updated_at FROM espece_document WHERE uuid = ?"), {uuid});
        if (local.isEmpty() || local.first().value(QStringLiteral("path")) != remote.value(QStringLiteral("path"))
            || rowTime(local.first().value(QStringLiteral("updated_at"))) != rowTime(remote.value(QStringLiteral("updated_at"))))
            continue;
        const QString part = especeDocArchivePart(stored);
        const QString source = QDir::cleanPath(docsRoot + part);
        const QString relFolder = part.contains(QLatin1Char('/')) ? part.section(QLatin1Char('/'), 0, -2) : QString();
        const QString absFolder = QDir::cleanPath(target + QLatin1Char('/') + relFolder);
        if (!ZipWriter::isSafeEntryName(part) || !source.startsWith(docsRoot) || !QFileInfo(source).isFile()
            || !AppFile::isInside(absFolder + QStringLiteral("/x"), target)) {
            Log::console(QStringLiteral("⚠️ PDF espèce absent de l'archive : ") + stored);
            continue;
        }
        try {
            const QString name = bringInWithoutReplacing(source, absFolder, part.section(QLatin1Char('/'), -1));
            const QString rel = QStringLiteral("espece_documents/") + (relFolder.isEmpty() ? QString() : relFolder + QLatin1Char('/')) + name;
            if (rel != stored)
                live.execute(QStringLiteral("UPDATE espece_document SET path = ? WHERE rowid = ?"),
                             {rel, local.first().value(QStringLiteral("rid"))});
        } catch (const std::exception &e) {
            Log::console(QStringLiteral("⚠️ PDF espèce non restauré : %1 (%2)").arg(stored, errorText(e)));
        }
    }
    PathRebase::rebaseEspeceDocumentPaths(live);
    Log::console(QStringLiteral("📎 espece_documents restauré et chemins rebasés"));
}
