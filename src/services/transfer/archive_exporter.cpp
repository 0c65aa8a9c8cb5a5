#include "services/transfer/archive_exporter.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "platform/zip_writer.h"
#include "services/transfer/transfer_internal.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/database_schema.h"
#include "storage/deletion_log_service.h"
#include "storage/work_folder.h"
#include "utils/file_stamps.h"
#include "utils/json_util.h"
#include "utils/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sqlite3.h>

namespace ormelune {

using namespace TransferInternal;

namespace {

const QString kDeltaMarker = QStringLiteral("last_delta_export_timestamp.txt");

// Every run of characters other than ASCII letters, digits, "_" and "-"
// becomes one "_": what is left can sit in a file name anywhere.
QString cleanedForFileName(const QString &text)
{
    QString out;
    bool inRun = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool kept =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
        if (kept) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += QLatin1Char('_');
            inRun = true;
        }
    }
    return out;
}

// Pictures are already compressed: deflating a JPEG saved under 1 % of its
// size and took eight times as long as storing it (bench_export), so picture
// files are stored as they are and everything else is deflated.
ZipWriter::Method methodFor(const QString &entryName)
{
    static const QStringList stored = {QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                       QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("heif")};
    return stored.contains(QFileInfo(entryName).suffix().toLower()) ? ZipWriter::Method::Store
                                                                    : ZipWriter::Method::Deflate;
}

// Calls `fn` with every file under `folder`, recursively, in listing order,
// without keeping the list (a photo tree may hold tens of thousands); returns
// their number. Links are neither followed nor listed: a link in the photo
// tree must not carry a file from elsewhere on the machine into an archive.
template <class F>
int forEachFileRecursive(const QString &folder, F &&fn)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    int n = 0;
    while (it.hasNext()) {
        fn(it.next());
        ++n;
    }
    return n;
}

// The start of the next delta: the moment in the marker, or the epoch when
// there is no marker or it does not read as a date-time.
QDateTime readDeltaMarker(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(f.readAll()).trimmed();
        QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!t.isValid())
            t = QDateTime::fromString(text, Qt::ISODate);
        if (t.isValid())
            return t;
    }
    return QDateTime::fromMSecsSinceEpoch(0);
}

// A full disk while the database copy is written gets the same plain message
// as one while the archive is written, naming where the copy goes: the
// collection's disk, never the system's temporary folder.
[[noreturn]] void rethrowExportFailure(const std::exception &e)
{
    if (auto dbe = dynamic_cast<const DatabaseError *>(&e); dbe && dbe->primaryCode() == SQLITE_FULL)
        throw AppError::forGrower(
            QStringLiteral("Espace disque insuffisant : la copie de la base n’a pas pu être écrite "
                           "dans « %1 ». Libérez de la place sur ce disque puis recommencez "
                           "l’export.")
                .arg(WorkFolder::path()));
    throw;
}

// "bonsai_<uuid>_<name>_<time>", the name cut so that the archive's file,
// with the "_<n>" a taken name gets and the ".part" it is written under,
// stays a name the disk takes (255 bytes). Every part is ASCII.
QString singleTreeArchiveStem(const QString &bonsaiUuid, const QString &nom, const QDateTime &now)
{
    constexpr qsizetype kNameMax = 255;
    constexpr qsizetype kAddedRoom = 5 /* "_9999" */ + 9 /* ".zip.part" */;
    const QString head = QStringLiteral("bonsai_") + cleanedForFileName(bonsaiUuid) + QLatin1Char('_');
    const QString tail = QLatin1Char('_') + FileStamps::isoWithMs(now);
    const qsizetype room = kNameMax - kAddedRoom - head.size() - tail.size();
    return head + cleanedForFileName(nom).left(std::max<qsizetype>(room, 0)) + tail;
}

QString newArchivePath(const QString &stem)
{
    const QString dir = AppPaths::getExportDir();
    for (int n = 0;; ++n) {
        const QString path = dir + QLatin1Char('/') + stem + (n == 0 ? QString() : QStringLiteral("_%1").arg(n))
            + QStringLiteral(".zip");
        if (!QFileInfo::exists(path) && !QFileInfo::exists(path + QStringLiteral(".part")))
            return path;
    }
}

// Adds the file of a stored photo (or species-document) path under
// `folder` ("photos" or "espece_documents"), or logs why it is left out.
bool addStoredFile(ZipWriter &zip, const QString &stored, const QString &folder, const QString &addedLine,
                   const QString &failedLine)
{
    const QString part = folder == kPhotos ? photoArchivePart(stored) : especeDocArchivePart(stored);
    const QString entry = folder + QLatin1Char('/') + part;
    if (!ZipWriter::isSafeEntryName(entry)) {
        LOG_CONSOLE(Warning, QStringLiteral("🚨 Chemin refusé pour l'archive : ") + stored);
        return false;
    }
    // The path as stored (resolved against the root), else the same file at
    // its place under the current root: a path written on another machine
    // (D:\…) still finds its picture. Only files of the data root are read.
    const QString root = AppPaths::getRoot();
    bool outside = false;
    QString source;
    for (const QString &candidate : {AppPaths::toAbsPath(stored), root + QLatin1Char('/') + entry}) {
        if (!QFileInfo(candidate).isFile())
            continue;
        if (!AppFile::isInside(candidate, root)) {
            outside = true;
            continue;
        }
        source = candidate;
        break;
    }
    if (source.isEmpty()) {
        LOG_CONSOLE(Warning,
                    (outside ? QStringLiteral("🚨 Fichier hors du dossier de données, non exporté : ")
                             : QStringLiteral("⚠️ Fichier introuvable, non inclus dans l'archive : "))
                        + stored);
        return false;
    }
    try {
        zip.addFile(entry, source, methodFor(entry));
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, failedLine + stored + QStringLiteral(" → ") + errorText(e));
        return false;
    }
    if (!addedLine.isEmpty())
        LOG_CONSOLE(Info, addedLine + part);
    return true;
}

// A changed row travels with the rows it belongs to, changed or not (a new
// work with its tree, a new picture with its work and tree): where that owner
// was deleted meanwhile, the merge brings it back with what was added to it
// instead of leaving those rows without it. Lists them in the copy's table
// `delta_owners`, dropped before the archive is written.
void keepOwnersOfChangedRows(SqliteDatabase &copy, qint64 since)
{
    copy.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS delta_owners (tbl TEXT NOT NULL, uuid TEXT NOT NULL, "
                                "PRIMARY KEY (tbl, uuid))"));
    copy.transaction([&] {
        for (const QString &table : transferTables())
            copy.execute(QStringLiteral("INSERT OR IGNORE INTO delta_owners SELECT '%1', uuid FROM %1 WHERE "
                                        "COALESCE(updated_at > ?, 0) AND uuid IS NOT NULL AND uuid != ''")
                             .arg(table),
                         {since});
        // Owners nest three deep at most: a picture, its work, its tree.
        for (int depth = 0; depth < 3; ++depth)
            for (const OwnedRows &owned : DeletionLogService::ownedRows()) {
                const QString table = QLatin1String(owned.table), owner = QLatin1String(owned.owner);
                if (!transferTables().contains(table) || !transferTables().contains(owner))
                    continue;
                copy.execute(QStringLiteral("INSERT OR IGNORE INTO delta_owners SELECT '%1', c.%2 FROM %3 c JOIN "
                                            "delta_owners k ON k.tbl = '%3' AND k.uuid = c.uuid WHERE c.%2 IS NOT "
                                            "NULL AND c.%2 != ''")
                                 .arg(owner, QLatin1String(owned.column), table));
            }
    });
}

void writeManifest(const QString &workDir, const QString &exportType, const QString &bonsaiUuid,
                   const QString &bonsaiNom)
{
    const bool single = exportType == QLatin1String("single_bonsai");
    Json m = Json::object();
    m["format"] = "OrmeluneExport";
    m["version"] = 1;
    m["db_version"] = DatabaseSchema::kVersion;
    m["createdAt"] = toStd(isoTime(Clock::now()));
    m["dbFile"] = toStd(kDbFile);
    m["photosDir"] = "photos/";
    if (!single)
        m["especeDocsDir"] = "espece_documents/";
    if (!exportType.isEmpty())
        m["exportType"] = toStd(exportType);
    if (single) {
        m["bonsaiUuid"] = toStd(bonsaiUuid);
        m["bonsaiNom"] = toStd(bonsaiNom);
    }
    AppFile::writeFileAtomically(workDir + QLatin1Char('/') + kManifestFile, dumpJson(m));
}

} // namespace

ArchiveExporter::ArchiveExporter(const JobProgress &progress) : m_progress(progress) { }

void ArchiveExporter::commitArchive(ZipWriter &zip)
{
    // The writer tells its advance as a share of the entries compressed.
    const int entries = zip.entryCount();
    CountedStage written(m_progress, QStringLiteral("Écriture de l’archive"), entries);
    zip.commit([&written, entries](double p) { written.advanceTo(qint64(std::clamp(p, 0.0, 1.0) * entries)); });
    written.finish();
    LOG_CONSOLE(Info, QStringLiteral("🗜️ ZIP créé fichier par fichier : ") + zip.finalPath());
}

QString ArchiveExporter::exportAll(QStringList *leftOut)
{
    try {
        const QString dbPath = AppPaths::getDatabasePath();
        auto db = DatabaseCore::instance().database();
        DatabaseCore::instance().ensureTimestamps(*db);
        LOG_CONSOLE(Info, QStringLiteral("📦 EXPORT ZIP en préparation..."));
        if (!QFileInfo::exists(dbPath))
            throw AppError::forGrower(QStringLiteral("Base SQLite introuvable : ") + dbPath);

        const QString root = AppPaths::getRoot();
        const auto work = makeWorkDir();
        const QString copyPath = work->filePath(kDbFile);
        DatabaseCore::instance().backupTo(copyPath);

        ZipWriter zip(newArchivePath(QStringLiteral("bonsai_export_") + FileStamps::isoWithMs(Clock::now())));
        zip.addFile(kDbFile, copyPath);

        const auto addTree = [&](const QString &folder, const QString &file) {
            const QString entry =
                folder + QLatin1Char('/') + QDir(root + QLatin1Char('/') + folder).relativeFilePath(file);
            if (!ZipWriter::isSafeEntryName(entry)) {
                LOG_CONSOLE(Warning,
                            QStringLiteral("⚠️ Nom de fichier non transférable, non inclus dans l'archive : ")
                                + file);
                if (leftOut)
                    leftOut->append(entry);
                return;
            }
            try {
                zip.addFile(entry, file, methodFor(entry));
            } catch (const ZipWriteError &e) {
                // Gone since the listing: the rest of the collection still goes.
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Fichier non inclus dans l'archive : ") + errorText(e));
            }
        };

        const QString photosDir = AppPaths::getPhotosDir();
        {
            // The tree is walked once, its files listed, so that the stage
            // is told against their true count (hidden and home pictures
            // included, which no row names).
            QStringList files;
            forEachFileRecursive(photosDir, [&files](const QString &file) { files.append(file); });
            CountedStage photos(m_progress, QStringLiteral("Photos"), files.size());
            for (const QString &file : std::as_const(files)) {
                addTree(kPhotos, file);
                photos.advance();
            }
        }

        const QString docsDir = root + QLatin1Char('/') + kEspeceDocs;
        if (QFileInfo(docsDir).isDir()) {
            QStringList docs;
            forEachFileRecursive(docsDir, [&](const QString &file) { docs.append(file); });
            CountedStage added(m_progress, QStringLiteral("Documents des espèces"), docs.size());
            for (const QString &file : std::as_const(docs)) {
                addTree(kEspeceDocs, file);
                added.advance();
            }
            LOG_CONSOLE(Info, QStringLiteral("📎 espece_documents copié dans le ZIP"));
        }

        writeManifest(work->path(), {}, {}, {});
        zip.addFile(kManifestFile, work->filePath(kManifestFile));
        commitArchive(zip);
        LOG_CONSOLE(Info, QStringLiteral("🖥️ ZIP prêt : ") + zip.finalPath());
        return zip.finalPath();
    } catch (const std::exception &e) {
        rethrowExportFailure(e);
    }
}

QString ArchiveExporter::exportDelta()
{
    try {
        // Rows changed from here on, during this export included, belong to
        // the next delta.
        const QDateTime started = Clock::now();
        LOG_CONSOLE(Info, QStringLiteral("📦 EXPORT DELTA en préparation..."));
        auto db = DatabaseCore::instance().database();
        DatabaseCore::instance().ensureTimestamps(*db);
        DatabaseCore::instance().ensureSchemaUpToDate(*db);

        const auto work = makeWorkDir();
        const QString copyPath = work->filePath(kDbFile);
        DatabaseCore::instance().backupTo(copyPath);

        const QString markerPath = AppPaths::getExportDir() + QLatin1Char('/') + kDeltaMarker;
        const QDateTime sinceTime = readDeltaMarker(markerPath);
        const qint64 since = sinceTime.toMSecsSinceEpoch();
        LOG_CONSOLE(Info, QStringLiteral("🕓 Dernier export delta : ") + isoTime(sinceTime.toLocalTime()));

        QStringList photoPaths, docPaths;
        {
            // The copy is a snapshot: its rows, and the files sent with them,
            // are those of one moment.
            SqliteDatabase copy(copyPath);
            copy.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
            // A table without change travels empty: sent whole, it would bring
            // back rows deleted on the other side and list files the archive
            // does not hold.
            keepOwnersOfChangedRows(copy, since);
            const auto keepChanged = [&](const QString &table, const QString &column, const QString &line) {
                try {
                    copy.transaction([&] {
                        copy.execute(QStringLiteral("DELETE FROM %1 WHERE NOT COALESCE(%2 > ?, 0) AND NOT EXISTS "
                                                    "(SELECT 1 FROM delta_owners k WHERE k.tbl = '%1' AND k.uuid = "
                                                    "%1.uuid)")
                                         .arg(table, column),
                                     {since});
                    });
                    const qint64 n = copy.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
                    LOG_CONSOLE(Info, line.arg(table).arg(n));
                } catch (const std::exception &e) {
                    LOG_CONSOLE(Warning,
                                QStringLiteral("⚠️ Erreur traitement table %1 : %2").arg(table, errorText(e)));
                }
            };
            for (const QString &table : transferTables())
                keepChanged(table, QStringLiteral("updated_at"), QStringLiteral("📊 %1 : %2 modif(s)"));
            keepChanged(QStringLiteral("deletion_log"), QStringLiteral("deleted_at"),
                        QStringLiteral("📊 %1 : %2 suppression(s) depuis le dernier export"));

            const auto changedPaths = [&](const QString &table) {
                QStringList paths;
                for (const Row &r : copy.query(QStringLiteral("SELECT path FROM %1 WHERE COALESCE(updated_at > ?, 0) "
                                                              "AND path IS NOT NULL AND CAST(path AS TEXT) != '' "
                                                              "ORDER BY rowid")
                                                   .arg(table),
                                               {since}))
                    paths.append(r.value(QStringLiteral("path")).toString());
                paths.removeDuplicates();
                return paths;
            };
            photoPaths = changedPaths(QStringLiteral("photo"));
            docPaths = changedPaths(QStringLiteral("espece_document"));
            copy.execute(QStringLiteral("DROP TABLE IF EXISTS delta_owners"));
            // Deleted rows would otherwise linger in the file's free pages.
            copy.execute(QStringLiteral("VACUUM"));
        }

        ZipWriter zip(newArchivePath(QStringLiteral("bonsai_delta_") + FileStamps::isoWithMs(Clock::now())));
        zip.addFile(kDbFile, copyPath);
        {
            CountedStage photos(m_progress, QStringLiteral("Photos"), photoPaths.size());
            for (const QString &p : photoPaths) {
                addStoredFile(zip, p, kPhotos, QStringLiteral("📸 Copie photo delta : "),
                              QStringLiteral("⚠️ Erreur copie photo "));
                photos.advance();
            }
        }
        {
            CountedStage docs(m_progress, QStringLiteral("Documents des espèces"), docPaths.size());
            for (const QString &p : docPaths) {
                addStoredFile(zip, p, kEspeceDocs, QStringLiteral("📎 Copie PDF espèce delta : "),
                              QStringLiteral("⚠️ Erreur copie PDF "));
                docs.advance();
            }
        }

        writeManifest(work->path(), QStringLiteral("delta"), {}, {});
        zip.addFile(kManifestFile, work->filePath(kManifestFile));
        commitArchive(zip);

        AppFile::writeFileAtomically(markerPath, isoTime(started).toUtf8());
        LOG_CONSOLE(Info, QStringLiteral("✅ Export delta terminé → ") + zip.finalPath());
        return zip.finalPath();
    } catch (const std::exception &e) {
        rethrowExportFailure(e);
    }
}

namespace {

// What a single-tree archive keeps: the tree and what it uses, nothing of
// the sender's other trees, pots, library, presets or deletion log.
const QStringList &singleTreeTables()
{
    static const QStringList tables = {
        QStringLiteral("bonsai"),
        QStringLiteral("pot"),
        QStringLiteral("travail"),
        QStringLiteral("travaux_substrat"),
        QStringLiteral("photo"),
        QStringLiteral("notifications"),
        QStringLiteral("tache_type"),
        QStringLiteral("substrat"),
        QStringLiteral("espece"),
        QStringLiteral("culture_template"),
        QStringLiteral("culture_template_step"),
        QStringLiteral("bonsai_culture_template"),
    };
    return tables;
}

// Prunes the copy `copy` to the tree `bonsaiUuid` and what it uses: its pot,
// its species, its works with their mix lines, pictures and reminders, its
// programme links with their programmes and steps, and the task types and
// substrates these name. Every other table is emptied. Returns the paths of
// the pictures kept, without repeats, in table order.
QStringList pruneToOneTree(SqliteDatabase &copy, const QString &bonsaiUuid)
{
    const auto one = [&](const QString &sql) { return textOf(copy.scalar(sql, {bonsaiUuid})); };
    const QString potUuid = one(QStringLiteral("SELECT pot_uuid FROM bonsai WHERE uuid = ?"));
    const QString especeUuid = one(QStringLiteral("SELECT espece_uuid FROM bonsai WHERE uuid = ?"));
    copy.execute(QStringLiteral("DELETE FROM bonsai WHERE uuid IS NOT ?"), {bonsaiUuid});
    // "IS NOT" with an empty text keeps nothing: a tree without a pot or a
    // species carries none.
    copy.execute(QStringLiteral("DELETE FROM pot WHERE ? = '' OR uuid IS NOT ?"), {potUuid, potUuid});
    copy.execute(QStringLiteral("DELETE FROM espece WHERE ? = '' OR uuid IS NOT ?"), {especeUuid, especeUuid});

    // Kept values sit in temporary tables rather than in one long parameter
    // list, which a tree with many works would overflow.
    static const char *const kKept[] = {"kept_travail", "kept_tache", "kept_substrat", "kept_template"};
    for (const char *t : kKept)
        copy.execute(QStringLiteral("CREATE TEMP TABLE %1 (uuid TEXT PRIMARY KEY)").arg(QLatin1String(t)));
    const auto keep = [&](const char *kept, const QString &select, const QVariantList &args = {}) {
        copy.execute(QStringLiteral("INSERT OR IGNORE INTO %1 SELECT CAST(v AS TEXT) FROM (%2) "
                                    "WHERE v IS NOT NULL AND CAST(v AS TEXT) != ''")
                         .arg(QLatin1String(kept), select),
                     args);
    };
    const auto dropOutside = [&](const QString &table, const QString &column, const char *kept) {
        copy.execute(QStringLiteral("DELETE FROM %1 WHERE %2 IS NULL OR CAST(%2 AS TEXT) NOT IN (SELECT uuid FROM %3)")
                         .arg(table, column, QLatin1String(kept)));
    };

    keep("kept_travail", QStringLiteral("SELECT uuid AS v FROM travail WHERE bonsai_uuid = ?"), {bonsaiUuid});
    dropOutside(QStringLiteral("travail"), QStringLiteral("uuid"), "kept_travail");
    dropOutside(QStringLiteral("travaux_substrat"), QStringLiteral("travail_uuid"), "kept_travail");
    // A work's own reminders name this tree alone; a programme day's
    // grouped reminder or a custom one may name any other.
    dropOutside(QStringLiteral("notifications"), QStringLiteral("travail_uuid"), "kept_travail");
    // The tree's and its works' pictures, and those its pot and species
    // name as theirs: a row never names a picture the archive leaves out.
    copy.execute(QStringLiteral("DELETE FROM photo WHERE NOT ("
                                "COALESCE(? != '' AND CAST(bonsai_uuid AS TEXT) = ?, 0) "
                                "OR COALESCE(CAST(travail_uuid AS TEXT) IN (SELECT uuid FROM kept_travail), 0) "
                                "OR COALESCE(uuid IN (SELECT cover_photo_uuid FROM pot UNION SELECT "
                                "cover_photo_uuid FROM espece), 0) "
                                "OR COALESCE(path IN (SELECT cover_photo_path FROM pot UNION SELECT photo_path "
                                "FROM espece), 0))"),
                 {bonsaiUuid, bonsaiUuid});

    copy.execute(QStringLiteral("DELETE FROM bonsai_culture_template WHERE bonsai_uuid IS NOT ?"), {bonsaiUuid});
    keep("kept_template", QStringLiteral("SELECT template_uuid AS v FROM bonsai_culture_template"));
    dropOutside(QStringLiteral("culture_template"), QStringLiteral("uuid"), "kept_template");
    dropOutside(QStringLiteral("culture_template_step"), QStringLiteral("template_uuid"), "kept_template");

    keep("kept_tache", QStringLiteral("SELECT tache_type_uuid AS v FROM travail"));
    keep("kept_tache", QStringLiteral("SELECT tache_type_uuid AS v FROM culture_template_step"));
    dropOutside(QStringLiteral("tache_type"), QStringLiteral("uuid"), "kept_tache");
    keep("kept_substrat", QStringLiteral("SELECT substrat_uuid AS v FROM travaux_substrat"));
    dropOutside(QStringLiteral("substrat"), QStringLiteral("uuid"), "kept_substrat");
    for (const char *t : kKept)
        copy.execute(QStringLiteral("DROP TABLE temp.%1").arg(QLatin1String(t)));

    // Everything else goes, tables of earlier versions included: the
    // library, its references and themes, the presets, the deletion log.
    const QList<Row> tables = copy.query(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    for (const Row &table : tables) {
        const QString name = textOf(table.value(QStringLiteral("name")));
        if (!singleTreeTables().contains(name))
            copy.execute(QStringLiteral("DELETE FROM \"%1\"")
                             .arg(QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
    }

    QStringList paths;
    for (const Row &r : copy.query(QStringLiteral("SELECT path FROM photo WHERE path IS NOT NULL "
                                                  "AND CAST(path AS TEXT) != '' ORDER BY rowid")))
        paths.append(r.value(QStringLiteral("path")).toString());
    paths.removeDuplicates();
    return paths;
}

} // namespace

QString ArchiveExporter::exportSingleBonsai(const QString &bonsaiUuid)
{
    try {
        LOG_CONSOLE(Info, QStringLiteral("📦 EXPORT ARBRE (uuid=%1) en préparation...").arg(bonsaiUuid));
        const QString dbPath = AppPaths::getDatabasePath();
        if (!QFileInfo::exists(dbPath))
            throw AppError::forGrower(QStringLiteral("Base SQLite introuvable : ") + dbPath);
        auto db = DatabaseCore::instance().database();
        DatabaseCore::instance().ensureTimestamps(*db);
        DatabaseCore::instance().ensureSchemaUpToDate(*db);

        const QList<Row> trees =
            db->query(QStringLiteral("SELECT nom FROM bonsai WHERE uuid = ? LIMIT 1"), {bonsaiUuid});
        if (trees.isEmpty())
            throw AppError::forGrower(
                QStringLiteral("Ce bonsaï n’existe plus dans la collection : rien n’a été exporté."));
        const QVariant nomValue = trees.first().value(QStringLiteral("nom"));
        const QString nom = nomValue.isValid() ? nomValue.toString() : QStringLiteral("bonsai");

        const auto work = makeWorkDir();
        const QString copyPath = work->filePath(kDbFile);
        DatabaseCore::instance().backupTo(copyPath);

        QStringList photoPaths;
        {
            SqliteDatabase copy(copyPath);
            copy.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
            copy.transaction([&] { photoPaths = pruneToOneTree(copy, bonsaiUuid); });
            // The other trees' rows must not survive in the file's free pages
            // of an archive made to be given away.
            copy.execute(QStringLiteral("VACUUM"));
        }

        ZipWriter zip(newArchivePath(singleTreeArchiveStem(bonsaiUuid, nom, Clock::now())));
        zip.addFile(kDbFile, copyPath);
        {
            CountedStage photos(m_progress, QStringLiteral("Photos"), photoPaths.size());
            for (const QString &p : photoPaths) {
                addStoredFile(zip, p, kPhotos, {}, QStringLiteral("⚠️ Erreur copie photo "));
                photos.advance();
            }
        }

        writeManifest(work->path(), QStringLiteral("single_bonsai"), bonsaiUuid, nom);
        zip.addFile(kManifestFile, work->filePath(kManifestFile));
        commitArchive(zip);
        LOG_CONSOLE(Info, QStringLiteral("✅ Export bonsaï terminé → ") + zip.finalPath());
        return zip.finalPath();
    } catch (const std::exception &e) {
        rethrowExportFailure(e);
    }
}

} // namespace ormelune
