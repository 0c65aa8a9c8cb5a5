#include "services/transfer/import_export_service.h"

#include "repositories/notification_service.h"
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/biblio_document_repository.h"
#include "repositories/bonsai_repository.h"
#include "repositories/espece_repository.h"
#include "repositories/pot_repository.h"
#include "repositories/travail_repository.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/database_schema.h"
#include "services/transfer/db_snapshot_service.h"
#include "storage/deletion_log_service.h"
#include "services/photos/photo_service.h"
#include "storage/free_name_copy.h"
#include "platform/zip_writer.h"
#include "utils/json_util.h"
#include "utils/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <cmath>
#include <optional>
#include <zip.h>
#include <sqlite3.h>

namespace {

QString textOf(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// What follows "photos/" at the start of a stored path, else after its first
// "/photos/"; "\" counts as "/". Absent when the path has neither.
std::optional<QString> photoTreePart(const QString &stored)
{
    QString p = stored;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QString head = QStringLiteral("photos/");
    if (p.startsWith(head))
        return p.mid(head.size());
    static const QString inner = QStringLiteral("/photos/");
    const int at = p.indexOf(inner);
    if (at >= 0)
        return p.mid(at + inner.size());
    return std::nullopt;
}

// A rewritten path is taken only when it names a file that really lies in
// `folder` of the root: a stored path from an archive must not steer the row
// at a file elsewhere through ".." pieces.
bool existsWithin(const QString &relPath, const QString &folder)
{
    if (!AppFile::exists(relPath))
        return false;
    return AppFile::isInside(AppPaths::toAbsPath(relPath), AppPaths::toAbsPath(folder));
}

bool isPlainSegment(const QString &s)
{
    return !s.isEmpty() && s != QLatin1String(".") && s != QLatin1String("..") && !s.contains(QLatin1Char('/'))
           && !s.contains(QLatin1Char('\\'));
}

const QString kDbFile = QStringLiteral("ormelune.db");
const QString kManifestFile = QStringLiteral("manifest.json");
const QString kDeltaMarker = QStringLiteral("last_delta_export_timestamp.txt");
const QString kPhotos = QStringLiteral("photos");
const QString kEspeceDocs = QStringLiteral("espece_documents");

// 2025-03-14T09:26:53.589: local time, milliseconds (the clock has no finer
// digits to show).
QString isoTime(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString fileTime(const QDateTime &t)
{
    return isoTime(t).replace(QLatin1Char(':'), QLatin1Char('-'));
}

// Every run of characters other than ASCII letters, digits, "_" and "-"
// becomes one "_": what is left can sit in a file name anywhere.
QString cleanedForFileName(const QString &text)
{
    QString out;
    bool inRun = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
                          || u == u'_' || u == u'-';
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

// Where a stored photo path goes under photos/ in an archive: its part below
// a photos folder, else its base name.
QString photoArchivePart(const QString &stored)
{
    if (auto part = photoTreePart(stored))
        return *part;
    QString p = stored;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.section(QLatin1Char('/'), -1);
}

QString especeDocArchivePart(const QString &stored)
{
    QString p = stored;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QString head = QStringLiteral("espece_documents/");
    if (p.startsWith(head))
        return p.mid(head.size());
    return p.section(QLatin1Char('/'), -1);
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

std::unique_ptr<QTemporaryDir> makeWorkDir(const QString &prefix = QStringLiteral("ormelune_export_"))
{
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    if (!dir->isValid())
        throw AppError(QStringLiteral("❌ Dossier de travail impossible à créer : ") + dir->errorString());
    return dir;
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
// as one while the archive is written.
[[noreturn]] void rethrowExportFailure(const std::exception &e)
{
    if (auto dbe = dynamic_cast<const DatabaseError *>(&e); dbe && dbe->primaryCode() == SQLITE_FULL)
        throw AppError(QStringLiteral("❌ Espace disque insuffisant : la copie de la base n'a pas pu être écrite. "
                                      "Libérez de la place puis recommencez l'export."));
    throw;
}

} // namespace

ImportExportService::ImportExportService(QObject *parent) : QObject(parent) {}

const QStringList &ImportExportService::transferTables()
{
    static const QStringList tables = {
        QStringLiteral("bonsai"),           QStringLiteral("pot"),
        QStringLiteral("travail"),          QStringLiteral("tache_type"),
        QStringLiteral("substrat"),         QStringLiteral("travaux_substrat"),
        QStringLiteral("espece"),           QStringLiteral("espece_document"),
        QStringLiteral("photo"),            QStringLiteral("pdf_presets"),
        QStringLiteral("culture_template"), QStringLiteral("culture_template_step"),
        QStringLiteral("bonsai_culture_template"), QStringLiteral("documents"),
        QStringLiteral("document_topic_types"),    QStringLiteral("document_topics"),
    };
    return tables;
}

void ImportExportService::_progress(double value)
{
    Q_EMIT progress(std::clamp(value, 0.0, 1.0));
}

QString ImportExportService::_exportsDir()
{
    return AppPaths::getExportDir();
}

QString ImportExportService::_newArchivePath(const QString &stem)
{
    const QString dir = _exportsDir();
    for (int n = 0;; ++n) {
        const QString path = dir + QLatin1Char('/') + stem
                             + (n == 0 ? QString() : QStringLiteral("_%1").arg(n)) + QStringLiteral(".zip");
        if (!QFileInfo::exists(path) && !QFileInfo::exists(path + QStringLiteral(".part")))
            return path;
    }
}

bool ImportExportService::_addStoredFile(ZipWriter &zip, const QString &stored, const QString &folder,
                                         const QString &addedLine, const QString &failedLine)
{
    const QString part = folder == kPhotos ? photoArchivePart(stored) : especeDocArchivePart(stored);
    const QString entry = folder + QLatin1Char('/') + part;
    if (!ZipWriter::isSafeEntryName(entry)) {
        Log::console(QStringLiteral("🚨 Chemin refusé pour l'archive : ") + stored);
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
        Log::console((outside ? QStringLiteral("🚨 Fichier hors du dossier de données, non exporté : ")
                              : QStringLiteral("⚠️ Fichier introuvable, non inclus dans l'archive : "))
                     + stored);
        return false;
    }
    try {
        zip.addFile(entry, source, methodFor(entry));
    } catch (const std::exception &e) {
        Log::console(failedLine + stored + QStringLiteral(" → ") + errorText(e));
        return false;
    }
    if (!addedLine.isEmpty())
        Log::console(addedLine + part);
    return true;
}

void ImportExportService::_writeManifest(const QString &workDir, const QString &exportType, const QString &bonsaiUuid,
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

void ImportExportService::_commitArchive(ZipWriter &zip)
{
    zip.commit([this](double p) { _progress(0.5 + 0.38 * p); });
    Log::console(QStringLiteral("🗜️ ZIP créé fichier par fichier : ") + zip.finalPath());
}

QString ImportExportService::exportAll()
{
    try {
        _progress(0);
        const QString dbPath = AppPaths::getDatabasePath();
        auto db = DatabaseCore::instance().database();
        DatabaseCore::instance().ensureTimestamps(*db);
        Log::console(QStringLiteral("📦 EXPORT ZIP en préparation..."));
        if (!QFileInfo::exists(dbPath))
            throw AppError(QStringLiteral("❌ Base SQLite introuvable : ") + dbPath);

        const QString root = AppPaths::getRoot();
        const auto work = makeWorkDir();
        const QString copyPath = work->filePath(kDbFile);
        DatabaseCore::instance().backupTo(copyPath);
        _progress(0.2);

        ZipWriter zip(_newArchivePath(QStringLiteral("bonsai_export_") + fileTime(Clock::now())));
        zip.addFile(kDbFile, copyPath);

        const auto addTree = [&](const QString &folder, const QString &file) {
            const QString entry = folder + QLatin1Char('/') + QDir(root + QLatin1Char('/') + folder).relativeFilePath(file);
            if (!ZipWriter::isSafeEntryName(entry)) {
                Log::console(QStringLiteral("⚠️ Nom de fichier non transférable, non inclus dans l'archive : ") + file);
                return;
            }
            try {
                zip.addFile(entry, file, methodFor(entry));
            } catch (const ZipWriteError &e) {
                // Gone since the listing: the rest of the collection still goes.
                Log::console(QStringLiteral("⚠️ Fichier non inclus dans l'archive : ") + errorText(e));
            }
        };

        const QString photosDir = AppPaths::getPhotosDir();
        const int photoCount = forEachFileRecursive(photosDir, [](const QString &) {});
        int added = 0;
        forEachFileRecursive(photosDir, [&](const QString &file) {
            addTree(kPhotos, file);
            _progress(0.2 + 0.3 * (double(++added) / qMax(photoCount, added)));
        });
        _progress(0.5);

        const QString docsDir = root + QLatin1Char('/') + kEspeceDocs;
        if (QFileInfo(docsDir).isDir()) {
            forEachFileRecursive(docsDir, [&](const QString &file) {
                addTree(kEspeceDocs, file);
                _progress(0.5);
            });
            Log::console(QStringLiteral("📎 espece_documents copié dans le ZIP"));
        }

        _writeManifest(work->path(), {}, {}, {});
        zip.addFile(kManifestFile, work->filePath(kManifestFile));
        _commitArchive(zip);
        _progress(0.9);
        Log::console(QStringLiteral("🖥️ ZIP prêt : ") + zip.finalPath());
        _progress(1);
        return zip.finalPath();
    } catch (const std::exception &e) {
        rethrowExportFailure(e);
    }
}

QString ImportExportService::exportDelta()
{
    try {
        // Rows changed from here on, during this export included, belong to
        // the next delta.
        const QDateTime started = Clock::now();
        _progress(0);
        Log::console(QStringLiteral("📦 EXPORT DELTA en préparation..."));
        auto db = DatabaseCore::instance().database();
        DatabaseCore::instance().ensureTimestamps(*db);
        DatabaseCore::instance().ensureSchemaUpToDate(*db);

        const auto work = makeWorkDir();
        const QString copyPath = work->filePath(kDbFile);
        DatabaseCore::instance().backupTo(copyPath);

        const QString markerPath = _exportsDir() + QLatin1Char('/') + kDeltaMarker;
        const QDateTime sinceTime = readDeltaMarker(markerPath);
        const qint64 since = sinceTime.toMSecsSinceEpoch();
        Log::console(QStringLiteral("🕓 Dernier export delta : ") + isoTime(sinceTime.toLocalTime()));

        QStringList photoPaths, docPaths;
        {
            // The copy is a snapshot: its rows, and the files sent with them,
            // are those of one moment.
            SqliteDatabase copy(copyPath);
            copy.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
            // A table without change travels empty: sent whole, it would bring
            // back rows deleted on the other side and list files the archive
            // does not hold.
            const auto keepChanged = [&](const QString &table, const QString &column, const QString &line) {
                try {
                    copy.transaction([&] {
                        copy.execute(QStringLiteral("DELETE FROM %1 WHERE NOT COALESCE(%2 > ?, 0)").arg(table, column),
                                     {since});
                    });
                    const qint64 n = copy.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
                    Log::console(line.arg(table).arg(n));
                } catch (const std::exception &e) {
                    Log::console(QStringLiteral("⚠️ Erreur traitement table %1 : %2").arg(table, errorText(e)));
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
                                                              "ORDER BY rowid").arg(table),
                                               {since}))
                    paths.append(r.value(QStringLiteral("path")).toString());
                paths.removeDuplicates();
                return paths;
            };
            photoPaths = changedPaths(QStringLiteral("photo"));
            docPaths = changedPaths(QStringLiteral("espece_document"));
            // Deleted rows would otherwise linger in the file's free pages.
            copy.execute(QStringLiteral("VACUUM"));
        }
        _progress(0.2);

        ZipWriter zip(_newArchivePath(QStringLiteral("bonsai_delta_") + fileTime(Clock::now())));
        zip.addFile(kDbFile, copyPath);
        for (const QString &p : photoPaths)
            _addStoredFile(zip, p, kPhotos, QStringLiteral("📸 Copie photo delta : "),
                           QStringLiteral("⚠️ Erreur copie photo "));
        _progress(0.4);
        for (const QString &p : docPaths)
            _addStoredFile(zip, p, kEspeceDocs, QStringLiteral("📎 Copie PDF espèce delta : "),
                           QStringLiteral("⚠️ Erreur copie PDF "));
        _progress(0.45);

        _writeManifest(work->path(), QStringLiteral("delta"), {}, {});
        zip.addFile(kManifestFile, work->filePath(kManifestFile));
        _commitArchive(zip);

        AppFile::writeFileAtomically(markerPath, isoTime(started).toUtf8());
        _progress(1);
        Log::console(QStringLiteral("✅ Export delta terminé → ") + zip.finalPath());
        return zip.finalPath();
    } catch (const std::exception &e) {
        rethrowExportFailure(e);
    }
}

QString ImportExportService::exportSingleBonsai(const QString &bonsaiUuid)
{
    try {
        _progress(0);
        Log::console(QStringLiteral("📦 EXPORT ARBRE (uuid=%1) en préparation...").arg(bonsaiUuid));
        const QString dbPath = AppPaths::getDatabasePath();
        if (!QFileInfo::exists(dbPath))
            throw AppError(QStringLiteral("❌ Base SQLite introuvable : ") + dbPath);
        auto db = DatabaseCore::instance().database();
        DatabaseCore::instance().ensureTimestamps(*db);
        DatabaseCore::instance().ensureSchemaUpToDate(*db);

        const QList<Row> trees =
            db->query(QStringLiteral("SELECT nom FROM bonsai WHERE uuid = ? LIMIT 1"), {bonsaiUuid});
        if (trees.isEmpty())
            throw AppError(QStringLiteral("❌ Aucun bonsaï avec uuid=") + bonsaiUuid);
        const QVariant nomValue = trees.first().value(QStringLiteral("nom"));
        const QString nom = nomValue.isValid() ? nomValue.toString() : QStringLiteral("bonsai");

        const auto work = makeWorkDir();
        _progress(0.2);
        const QString copyPath = work->filePath(kDbFile);
        DatabaseCore::instance().backupTo(copyPath);

        QStringList photoPaths;
        {
            SqliteDatabase copy(copyPath);
            copy.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
            copy.transaction([&] {
                copy.execute(QStringLiteral("UPDATE bonsai SET pot_uuid = NULL WHERE uuid = ?"), {bonsaiUuid});
                copy.execute(QStringLiteral("DELETE FROM bonsai WHERE uuid IS NOT ?"), {bonsaiUuid});
                _progress(0.3);

                // Kept values sit in temporary tables rather than in one long
                // parameter list, which a tree with many works would overflow.
                for (const char *t : {"kept_travail", "kept_tache", "kept_substrat"})
                    copy.execute(QStringLiteral("CREATE TEMP TABLE %1 (uuid TEXT PRIMARY KEY)").arg(QLatin1String(t)));
                copy.execute(QStringLiteral("INSERT OR IGNORE INTO kept_travail SELECT CAST(uuid AS TEXT) FROM travail "
                                            "WHERE bonsai_uuid = ? AND uuid IS NOT NULL AND CAST(uuid AS TEXT) != ''"),
                             {bonsaiUuid});
                copy.execute(QStringLiteral("INSERT OR IGNORE INTO kept_tache SELECT CAST(tache_type_uuid AS TEXT) "
                                            "FROM travail WHERE bonsai_uuid = ? AND tache_type_uuid IS NOT NULL "
                                            "AND CAST(tache_type_uuid AS TEXT) != ''"),
                             {bonsaiUuid});
                copy.execute(QStringLiteral("DELETE FROM travail WHERE uuid IS NULL "
                                            "OR CAST(uuid AS TEXT) NOT IN (SELECT uuid FROM kept_travail)"));
                copy.execute(QStringLiteral("DELETE FROM travaux_substrat WHERE travail_uuid IS NULL "
                                            "OR CAST(travail_uuid AS TEXT) NOT IN (SELECT uuid FROM kept_travail)"));

                copy.execute(QStringLiteral(
                                 "DELETE FROM photo WHERE NOT ("
                                 "COALESCE(? != '' AND CAST(bonsai_uuid AS TEXT) = ?, 0) "
                                 "OR COALESCE(CAST(travail_uuid AS TEXT) IN (SELECT uuid FROM kept_travail), 0))"),
                             {bonsaiUuid, bonsaiUuid});
                for (const Row &r : copy.query(QStringLiteral("SELECT path FROM photo WHERE path IS NOT NULL "
                                                              "AND CAST(path AS TEXT) != '' ORDER BY rowid")))
                    photoPaths.append(r.value(QStringLiteral("path")).toString());
                photoPaths.removeDuplicates();

                copy.execute(QStringLiteral("DELETE FROM tache_type WHERE uuid IS NULL "
                                            "OR CAST(uuid AS TEXT) NOT IN (SELECT uuid FROM kept_tache)"));
                copy.execute(QStringLiteral("INSERT OR IGNORE INTO kept_substrat SELECT CAST(substrat_uuid AS TEXT) "
                                            "FROM travaux_substrat WHERE substrat_uuid IS NOT NULL "
                                            "AND CAST(substrat_uuid AS TEXT) != ''"));
                copy.execute(QStringLiteral("DELETE FROM substrat WHERE uuid IS NULL "
                                            "OR CAST(uuid AS TEXT) NOT IN (SELECT uuid FROM kept_substrat)"));

                const QString especeUuid = textOf(
                    copy.scalar(QStringLiteral("SELECT espece_uuid FROM bonsai WHERE uuid = ?"), {bonsaiUuid}));
                if (especeUuid.isEmpty())
                    copy.execute(QStringLiteral("DELETE FROM espece"));
                else
                    copy.execute(QStringLiteral("DELETE FROM espece WHERE uuid IS NOT ?"), {especeUuid});
                copy.execute(QStringLiteral("DELETE FROM espece_document"));
                for (const char *t : {"kept_travail", "kept_tache", "kept_substrat"})
                    copy.execute(QStringLiteral("DROP TABLE temp.%1").arg(QLatin1String(t)));
            });
            // The other trees' rows must not survive in the file's free pages
            // of an archive made to be given away.
            copy.execute(QStringLiteral("VACUUM"));
        }
        _progress(0.4);

        ZipWriter zip(_newArchivePath(QStringLiteral("bonsai_%1_%2_%3")
                                          .arg(cleanedForFileName(bonsaiUuid), cleanedForFileName(nom),
                                               fileTime(Clock::now()))));
        zip.addFile(kDbFile, copyPath);
        for (const QString &p : photoPaths)
            _addStoredFile(zip, p, kPhotos, {}, QStringLiteral("⚠️ Erreur copie photo "));
        _progress(0.45);

        _writeManifest(work->path(), QStringLiteral("single_bonsai"), bonsaiUuid, nom);
        zip.addFile(kManifestFile, work->filePath(kManifestFile));
        _commitArchive(zip);
        _progress(1);
        Log::console(QStringLiteral("✅ Export bonsaï terminé → ") + zip.finalPath());
        return zip.finalPath();
    } catch (const std::exception &e) {
        rethrowExportFailure(e);
    }
}

void ImportExportService::rebaseAllPathsForCurrentRoot()
{
    auto db = DatabaseCore::instance().database();
    _rebasePhotoPaths(*db);
    BonsaiRepository::instance().updateCoverPhotoPaths();
    PotRepository::instance().updatePotCoverPhotoPaths();
    TravailRepository::instance().updateTravailCoverPhotoPaths();
    EspeceRepository::instance().updateEspeceCoverPhotoPaths();
    _rebaseEspecePhotoPaths(*db);
    _rebaseEspeceDocumentPaths(*db);
    _rebaseDocumentThumbnailPaths(*db);
}

void ImportExportService::_rebasePhotoPaths(SqliteDatabase &db)
{
    const QList<Row> rows = db.query(QStringLiteral("SELECT uuid, path FROM photo"));
    Transaction tx(db);
    for (const Row &row : rows) {
        const QString stored = textOf(row.value(QStringLiteral("path")));
        const auto part = photoTreePart(stored);
        if (!part)
            continue;
        const QString rebased = QStringLiteral("photos/") + *part;
        if (existsWithin(rebased, QStringLiteral("photos"))) {
            // updated_at stays: the picture itself did not change.
            db.execute(QStringLiteral("UPDATE photo SET path = ? WHERE uuid = ?"),
                       {rebased, row.value(QStringLiteral("uuid"))});
        } else {
            Log::console(QStringLiteral("⚠️ Fichier manquant après rebase, entrée conservée : ") + stored);
        }
    }
    tx.commit();
}

void ImportExportService::_rebaseEspecePhotoPaths(SqliteDatabase &db)
{
    const QList<Row> rows = db.query(QStringLiteral("SELECT uuid, photo_path FROM espece"));
    for (const Row &row : rows) {
        const QString stored = textOf(row.value(QStringLiteral("photo_path")));
        if (stored.isEmpty())
            continue;
        const auto part = photoTreePart(stored);
        if (!part)
            continue;
        const QString rebased = QStringLiteral("photos/") + *part;
        if (existsWithin(rebased, QStringLiteral("photos"))) {
            db.execute(QStringLiteral("UPDATE espece SET photo_path = ? WHERE uuid = ?"),
                       {rebased, row.value(QStringLiteral("uuid"))});
        } else {
            Log::console(QStringLiteral("⚠️ Fichier d'espèce manquant pour ") + stored);
        }
    }
}

void ImportExportService::_rebaseEspeceDocumentPaths(SqliteDatabase &db)
{
    const QList<Row> rows = db.query(QStringLiteral("SELECT uuid, path, espece_uuid FROM espece_document"));
    for (const Row &row : rows) {
        const QString uuid = textOf(row.value(QStringLiteral("uuid")));
        const QString stored = textOf(row.value(QStringLiteral("path")));
        const QString especeUuid = textOf(row.value(QStringLiteral("espece_uuid")));
        if (uuid.isEmpty() || stored.isEmpty() || especeUuid.isEmpty())
            continue;
        QString slashed = stored;
        slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString baseName = slashed.section(QLatin1Char('/'), -1);
        // A species uuid or a file name that is not one plain path piece
        // would aim outside the species' own folder.
        if (!isPlainSegment(especeUuid) || !isPlainSegment(baseName)) {
            Log::console(QStringLiteral("⚠️ PDF espèce manquant après rebase : ") + stored);
            continue;
        }
        const QString target = QStringLiteral("espece_documents/") + especeUuid + QLatin1Char('/') + baseName;
        if (stored == target)
            continue;
        if (existsWithin(target, QStringLiteral("espece_documents"))) {
            db.execute(QStringLiteral("UPDATE espece_document SET path = ?, updated_at = ? WHERE uuid = ?"),
                       {target, Clock::nowMs(), uuid});
        } else {
            Log::console(QStringLiteral("⚠️ PDF espèce manquant après rebase : ") + stored);
        }
    }
}

void ImportExportService::_rebaseDocumentThumbnailPaths(SqliteDatabase &db)
{
    static const QString folder = QStringLiteral("biblio_documents/thumbnails");
    const QList<Row> rows = db.query(QStringLiteral(
        "SELECT uuid, thumbnail_path FROM documents WHERE thumbnail_path IS NOT NULL AND thumbnail_path != ''"));
    for (const Row &row : rows) {
        const QString uuid = textOf(row.value(QStringLiteral("uuid")));
        const QString stored = textOf(row.value(QStringLiteral("thumbnail_path")));
        QString slashed = stored;
        slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString baseName = slashed.section(QLatin1Char('/'), -1);
        if (uuid.isEmpty() || !isPlainSegment(baseName))
            continue;
        const QString target = folder + QLatin1Char('/') + baseName;
        if (stored == target)
            continue;
        if (existsWithin(target, folder)) {
            // updated_at stays: the thumbnail is drawn from the document, which
            // did not change.
            db.execute(QStringLiteral("UPDATE documents SET thumbnail_path = ? WHERE uuid = ?"), {target, uuid});
        } else {
            Log::console(QStringLiteral("⚠️ Miniature manquante après rebase : ") + stored);
        }
    }
}

// ======================================================================
// Reading an archive for the import

namespace {

ImportExportService::ExtractionLimits &extractionLimits()
{
    static ImportExportService::ExtractionLimits limits;
    return limits;
}

struct ZipCloser
{
    void operator()(zip_t *za) const { zip_discard(za); }
};

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / 1048576.0, 'f', 1);
}

// Symbolic links are never created: an entry marked as one is refused.
bool isLinkEntry(zip_t *za, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0 || opsys != ZIP_OPSYS_UNIX)
        return false;
    return ((attributes >> 16) & 0170000) == 0120000;
}

} // namespace

void ImportExportService::setExtractionLimitsForTesting(const ExtractionLimits &limits)
{
    extractionLimits() = limits;
}

void ImportExportService::resetExtractionLimitsForTesting()
{
    extractionLimits() = ExtractionLimits{};
}

ImportExportService::Extracted ImportExportService::_unzipToTemp(const QString &archivePath)
{
    Extracted out;
    out.work = makeWorkDir(QStringLiteral("ormelune_import_"));
    out.folder = out.work->filePath(QStringLiteral("unzip"));
    if (!QDir().mkpath(out.folder))
        throw AppError(QStringLiteral("❌ Dossier d'extraction impossible à créer : ") + out.folder);

    // The archive is read from a private copy, so that it cannot change
    // under the reader.
    const QString source = AppPaths::isRelative(archivePath) ? AppPaths::toAbsPath(archivePath) : archivePath;
    const QString copy = out.work->filePath(QStringLiteral("import_source.zip"));
    if (!QFileInfo(source).isFile() || !QFile::copy(source, copy))
        throw AppError(QStringLiteral("❌ Archive introuvable ou illisible : ") + archivePath);

    int err = 0;
    std::unique_ptr<zip_t, ZipCloser> za(zip_open(QFile::encodeName(copy).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!za) {
        zip_error_t error;
        zip_error_init_with_code(&error, err);
        const QString detail = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw AppError(QStringLiteral("❌ Archive ZIP illisible ou endommagée : %1 (%2)").arg(archivePath, detail));
    }

    const ExtractionLimits &limits = extractionLimits();
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count > limits.maxEntries)
        throw AppError(QStringLiteral("❌ Archive refusée : elle compte %1 entrées (au plus %2).")
                           .arg(count)
                           .arg(limits.maxEntries));

    // Sizes are checked before anything is written: a deflate bomb is
    // refused while the disk is still as it was.
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            throw AppError(QStringLiteral("❌ Archive ZIP endommagée : entrée %1 illisible.").arg(i + 1));
        if (st.size > zip_uint64_t(limits.maxEntryBytes))
            throw AppError(QStringLiteral("❌ Archive refusée : l'entrée « %1 » se décompresse en %2 Mo (au plus %3 Mo).")
                               .arg(QString::fromUtf8(st.name), megabytes(qint64(st.size)),
                                    megabytes(limits.maxEntryBytes)));
        total += qint64(st.size);
    }
    const qint64 available = QStorageInfo(out.folder).bytesAvailable();
    const qint64 allowed = available > 0 ? std::min(limits.maxTotalBytes, available) : limits.maxTotalBytes;
    if (total > allowed)
        throw AppError(QStringLiteral("❌ Archive refusée : son contenu décompressé (%1 Mo) dépasse la place permise "
                                      "(%2 Mo).")
                           .arg(megabytes(total), megabytes(allowed)));

    const QString guard = QDir::cleanPath(out.folder) + QLatin1Char('/');
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(za.get(), zip_uint64_t(i), 0, &st);
        const QString rawName = QString::fromUtf8(st.name);
        QString name = rawName;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool isFolder = name.endsWith(QLatin1Char('/'));
        const QStringList pieces = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        _progress(0.2 * (double(i + 1) / double(count)));

        if (isLinkEntry(za.get(), zip_uint64_t(i))) {
            Log::console(QStringLiteral("🚨 Entrée ZIP refusée (lien symbolique) : ") + rawName);
            continue;
        }
        if (pieces.contains(QStringLiteral(".."))) {
            Log::console(QStringLiteral("🚨 Entrée ZIP refusée (path traversal) : ") + rawName);
            continue;
        }
        const QString target = QDir::cleanPath(out.folder + QLatin1Char('/') + name);
        const bool absolute = name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':'));
        if (absolute || pieces.isEmpty() || !target.startsWith(guard)) {
            Log::console(QStringLiteral("🚨 Entrée ZIP refusée (hors dossier temp) : ") + rawName);
            continue;
        }
        if (isFolder) {
            QDir().mkpath(target);
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || QFileInfo(target).isDir()) {
            Log::console(QStringLiteral("⚠️ Entrée ZIP ignorée (chemin occupé) : ") + rawName);
            continue;
        }

        std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> in(zip_fopen_index(za.get(), zip_uint64_t(i), 0), zip_fclose);
        if (!in)
            throw AppError(QStringLiteral("❌ Archive ZIP endommagée : l'entrée « %1 » est illisible (%2).")
                               .arg(rawName, QString::fromUtf8(zip_strerror(za.get()))));
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppError(QStringLiteral("❌ Extraction impossible de « %1 » : %2").arg(rawName, file.errorString()));
        qint64 written = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(in.get(), buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0)
                throw AppError(QStringLiteral("❌ Archive ZIP endommagée : l'entrée « %1 » est illisible (%2).")
                                   .arg(rawName, QString::fromUtf8(zip_file_strerror(in.get()))));
            if (n == 0)
                break;
            written += n;
            // Never more than announced, whatever the entry's header says.
            if (written > qint64(st.size))
                throw AppError(QStringLiteral("❌ Archive refusée : l'entrée « %1 » dépasse la taille annoncée.")
                                   .arg(rawName));
            if (file.write(buffer.constData(), n) != n)
                throw AppError(
                    QStringLiteral("❌ Extraction interrompue (espace disque insuffisant ?) : %1 (%2)")
                        .arg(rawName, file.errorString()));
        }
        if (!file.flush())
            throw AppError(QStringLiteral("❌ Extraction interrompue (espace disque insuffisant ?) : %1 (%2)")
                               .arg(rawName, file.errorString()));
    }
    // The copy has served; the extraction stays until the import ends.
    QFile::remove(copy);
    return out;
}

void ImportExportService::_checkManifest(const QString &folder)
{
    const QString path = folder + QLatin1Char('/') + kManifestFile;
    if (!QFileInfo::exists(path))
        return;
    try {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw AppError(f.errorString());
        const Json m = parseJson(f.readAll());
        if (!m.is_object())
            throw AppError(QStringLiteral("le manifeste n'est pas un objet JSON"));
        const Json format = m.contains("format") ? m["format"] : Json();
        if (!(format.is_string() && format.get<std::string>() == "OrmeluneExport"))
            throw AppError(QStringLiteral("❌ Format d'archive non reconnu : ")
                           + (format.is_string() ? fromStd(format.get<std::string>()) : fromStd(format.dump())));
        if (m.contains("version")) {
            const Json &v = m["version"];
            if (!v.is_number())
                throw AppError(QStringLiteral("version non numérique : ") + fromStd(v.dump()));
            const double version = std::trunc(v.get<double>());
            if (version > 1)
                throw AppError(QStringLiteral("❌ Archive trop récente (version %1). Mettez à jour l'application.")
                                   .arg(QString::number(version, 'f', 0)));
        }
    } catch (const std::exception &e) {
        const QString text = errorText(e);
        if (text.contains(QStringLiteral("❌")))
            throw;
        Log::console(QStringLiteral("⚠️ Manifest illisible (archive ancienne, on continue) : ") + text);
    }
}

std::unique_ptr<SqliteDatabase> ImportExportService::_openArchiveDatabase(const QString &folder)
{
    const QString path = folder + QLatin1Char('/') + kDbFile;
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("❌ Base manquante dans l'archive"));
    std::unique_ptr<SqliteDatabase> db;
    int version = 0;
    try {
        db = std::make_unique<SqliteDatabase>(path);
        db->restrictForUntrustedFile();
        const QList<Row> check = db->query(QStringLiteral("PRAGMA quick_check"));
        if (check.size() != 1 || check.first().values().value(0).toString() != QLatin1String("ok"))
            throw AppError(check.isEmpty() ? QStringLiteral("contrôle d'intégrité muet")
                                           : check.first().values().value(0).toString());
        version = db->userVersion();
    } catch (const std::exception &e) {
        throw AppError(QStringLiteral("❌ La base de données de l'archive est illisible ou endommagée : ")
                       + errorText(e));
    }
    if (version > DatabaseSchema::kVersion)
        throw AppError(QStringLiteral("❌ Cette archive a été créée avec une version plus récente de l'application "
                                      "(schéma DB v%1, app actuelle v%2). Mettez à jour l'application avant "
                                      "d'importer.")
                           .arg(version)
                           .arg(DatabaseSchema::kVersion));
    return db;
}

void ImportExportService::_backupBeforeImport()
{
    const QString target = AppPaths::getRoot() + QStringLiteral("/backup_before_import.db");
    try {
        // The earlier backup is replaced only once this one is complete.
        DatabaseCore::instance().backupTo(target);
    } catch (const std::exception &e) {
        throw AppError(QStringLiteral("❌ Impossible de sauvegarder la base avant l'import : %1. "
                                      "L'import est annulé, rien n'a été modifié.")
                           .arg(errorText(e)));
    }
    Log::console(QStringLiteral("🧾 Sauvegarde avant import (VACUUM INTO) : ") + target);
}

// ======================================================================
// Entity merge

namespace {

// The name key of the name rule: trimmed and lower-cased in every script;
// accents stay, so Erable and Érable are two names.
QString nameKey(const QVariant &value)
{
    return value.isValid() ? value.toString().trimmed().toLower() : QString();
}

QString nameColumnOf(const QString &table)
{
    static const QHash<QString, QString> columns = {{QStringLiteral("tache_type"), QStringLiteral("libelle")},
                                                    {QStringLiteral("substrat"), QStringLiteral("nom")},
                                                    {QStringLiteral("espece"), QStringLiteral("nom")},
                                                    {QStringLiteral("documents"), QStringLiteral("title")}};
    return columns.value(table);
}

// A row time read as a whole number; anything else counts as 0.
qint64 rowTime(const QVariant &value)
{
    if (!value.isValid())
        return 0;
    bool ok = false;
    const qint64 t = value.toString().trimmed().toLongLong(&ok);
    return ok ? t : 0;
}

} // namespace

ImportExportService::MergeCounts ImportExportService::_mergeEntitiesWithUuidSync(SqliteDatabase &live,
                                                                                 SqliteDatabase &archive,
                                                                                 const QString &table)
{
    MergeCounts counts;
    if (!transferTables().contains(table))
        throw AppError(QStringLiteral("Table inconnue pour la fusion : ") + table);
    const QList<Row> archiveRows = archive.query(QStringLiteral("SELECT * FROM %1").arg(table));
    if (archiveRows.isEmpty())
        return counts;

    QSet<QString> liveColumns;
    for (const Row &c : live.tableInfo(table))
        liveColumns.insert(c.value(QStringLiteral("name")).toString());
    QHash<QString, Row> liveByUuid;
    for (const Row &r : live.query(QStringLiteral("SELECT * FROM %1").arg(table))) {
        const QString uuid = textOf(r.value(QStringLiteral("uuid")));
        if (!uuid.isEmpty())
            liveByUuid.insert(uuid, r);
    }
    const QString nameColumn = nameColumnOf(table);

    for (const Row &remote : archiveRows) {
        const QString uuid = textOf(remote.value(QStringLiteral("uuid"))).trimmed();
        if (uuid.isEmpty()) {
            Log::console(QStringLiteral("⚠️ [%1] Ligne ignorée : pas d'UUID présent").arg(table));
            continue;
        }

        if (!nameColumn.isEmpty()) {
            const QString key = nameKey(remote.value(nameColumn));
            if (!key.isEmpty()) {
                // Read again for every row: rows merged just before count.
                QString localUuid;
                for (const Row &r : live.query(QStringLiteral("SELECT uuid, %1 AS n FROM %2").arg(nameColumn, table))) {
                    const QString u = textOf(r.value(QStringLiteral("uuid")));
                    if (!u.isEmpty() && nameKey(r.value(QStringLiteral("n"))) == key) {
                        localUuid = u;
                        break;
                    }
                }
                if (!localUuid.isEmpty() && localUuid != uuid) {
                    Log::console(QStringLiteral("🔁 [%1] '%2' déjà présent — UUID conservé.").arg(table, key));
                    ++counts.ignored;
                    continue;
                }
            }
        }

        const auto local = liveByUuid.constFind(uuid);
        const qint64 remoteTime = rowTime(remote.value(QStringLiteral("updated_at")));
        const qint64 localTime = local == liveByUuid.constEnd() ? 0 : rowTime(local->value(QStringLiteral("updated_at")));

        Row data;
        for (const auto &[column, value] : remote.entries())
            if (column != QLatin1String("id") && column != QLatin1String("rowid") && liveColumns.contains(column))
                data.insert(column, value);

        if (table == QLatin1String("documents")) {
            const QString filePath = textOf(data.value(QStringLiteral("file_path")));
            if (!filePath.isEmpty()) {
                QString p = filePath;
                p.replace(QLatin1Char('\\'), QLatin1Char('/'));
                const QStringList pieces = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
                const QString name = pieces.isEmpty() ? filePath : pieces.last();
                data.insert(QStringLiteral("file_path"),
                            name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name);
            }
            // Thumbnails are never taken from an archive.
            const QString thumb = local == liveByUuid.constEnd() ? QString() : textOf(local->value(QStringLiteral("thumbnail_path")));
            if (data.contains(QStringLiteral("thumbnail_path")))
                data.insert(QStringLiteral("thumbnail_path"), thumb.isEmpty() ? QVariant() : QVariant(thumb));
        }
        if (table == QLatin1String("travail")) {
            const QString typeUuid = textOf(data.value(QStringLiteral("tache_type_uuid"))).trimmed();
            if (!typeUuid.isEmpty()
                && archive.query(QStringLiteral("SELECT 1 FROM tache_type WHERE uuid = ? LIMIT 1"), {typeUuid}).isEmpty()) {
                Log::console(QStringLiteral("🔧 [travail] tache_type_uuid orphelin ignoré : ") + typeUuid);
                data.insert(QStringLiteral("tache_type_uuid"), QVariant());
            }
        }

        if (local != liveByUuid.constEnd()) {
            if (localTime < remoteTime) {
                try {
                    live.update(table, data, QStringLiteral("uuid = ?"), {local->value(QStringLiteral("uuid"))});
                    Log::console(QStringLiteral("🔄 [%1] mis à jour (plus récent) : %2").arg(table, uuid));
                    ++counts.updated;
                } catch (const std::exception &e) {
                    // A NULL in a NOT NULL column: that row stays as it was.
                    Log::console(QStringLiteral("⚠️ [%1] mise à jour rejetée %2 → %3").arg(table, uuid, errorText(e)));
                    ++counts.rejected;
                }
            } else {
                Log::console(QStringLiteral("⏸️ [%1] version locale plus récente : %2").arg(table, uuid));
            }
            continue;
        }

        try {
            if (live.insert(table, data, ConflictRule::Ignore) == 0) {
                QStringList nulls;
                for (const auto &[column, value] : data.entries())
                    if (!value.isValid())
                        nulls.append(column);
                Log::console(QStringLiteral("⚠️ [%1] insert rejeté (contrainte) uuid=%2").arg(table, uuid)
                             + (nulls.isEmpty() ? QString() : QStringLiteral(" — colonnes null : ") + nulls.join(QStringLiteral(", "))));
                ++counts.rejected;
            } else {
                Log::console(QStringLiteral("➕ [%1] ajouté : %2").arg(table, uuid));
                ++counts.inserted;
                liveByUuid.insert(uuid, data);
            }
        } catch (const std::exception &e) {
            Log::console(QStringLiteral("⚠️ [%1] erreur insert %2 → %3").arg(table, uuid, errorText(e)));
            ++counts.rejected;
        }
    }
    Log::console(QStringLiteral("✅ Fusion %1 : %2 insérés, %3 maj, %4 ignorés, %5 rejetés")
                     .arg(table)
                     .arg(counts.inserted)
                     .arg(counts.updated)
                     .arg(counts.ignored)
                     .arg(counts.rejected));
    return counts;
}

namespace {

const QStringList &mergeTables()
{
    static const QStringList tables = {
        QStringLiteral("bonsai"),           QStringLiteral("pot"),
        QStringLiteral("travail"),          QStringLiteral("tache_type"),
        QStringLiteral("substrat"),         QStringLiteral("travaux_substrat"),
        QStringLiteral("espece"),           QStringLiteral("espece_document"),
        QStringLiteral("notifications"),    QStringLiteral("pdf_presets"),
        QStringLiteral("culture_template"), QStringLiteral("culture_template_step"),
        QStringLiteral("bonsai_culture_template"), QStringLiteral("documents"),
        QStringLiteral("document_topic_types"),    QStringLiteral("document_topics"),
    };
    return tables;
}

bool isMainTable(const QString &table)
{
    static const QStringList main = {QStringLiteral("bonsai"), QStringLiteral("pot"),      QStringLiteral("travail"),
                                     QStringLiteral("espece"), QStringLiteral("tache_type"), QStringLiteral("substrat")};
    return main.contains(table);
}

QSet<QString> columnsOf(SqliteDatabase &db, const QString &table)
{
    QSet<QString> columns;
    for (const Row &c : db.tableInfo(table))
        columns.insert(c.value(QStringLiteral("name")).toString());
    return columns;
}

Row withoutColumns(const Row &row, const QSet<QString> &kept, const QStringList &dropped)
{
    Row out;
    for (const auto &[column, value] : row.entries())
        if (kept.contains(column) && !dropped.contains(column))
            out.insert(column, value);
    return out;
}

int filledCount(const Row &row)
{
    int n = 0;
    for (const auto &entry : row.entries())
        if (entry.second.isValid())
            ++n;
    return n;
}

QString topicKey(const Row &row)
{
    const auto part = [&](const char *column) {
        const QVariant v = row.value(QLatin1String(column));
        return v.isValid() ? v.toString() : QStringLiteral("null");
    };
    return part("document_uuid") + QLatin1Char('|') + part("topic_type_uuid") + QLatin1Char('|') + part("page_start");
}

qint64 topicTime(const Row &row)
{
    const QVariant updated = row.value(QStringLiteral("updated_at"));
    return rowTime(updated.isValid() ? updated : row.value(QStringLiteral("created_at")));
}

} // namespace

void ImportExportService::mergeAllEntitiesByUuid(SqliteDatabase &live, SqliteDatabase &archive)
{
    const QHash<QString, QString> remap = _buildDocUuidRemap(live, archive);
    live.transaction([&] {
        QStringList failed;
        for (const QString &table : mergeTables()) {
            try {
                if (table == QLatin1String("notifications"))
                    _mergeNotifications(live, archive);
                else if (table == QLatin1String("document_topics"))
                    _mergeDocumentTopicsWithRemap(live, archive, remap);
                else
                    _mergeEntitiesWithUuidSync(live, archive, table);
            } catch (const std::exception &e) {
                Log::console(QStringLiteral("⚠️ Erreur fusion %1 : %2").arg(table, errorText(e)));
                failed.append(table);
                // A full disk or a lost file rolls SQLite's transaction back:
                // nothing would stay of the tables merged so far.
                if (!live.inTransaction())
                    throw;
            }
        }
        QStringList failedMain;
        for (const QString &table : failed)
            if (isMainTable(table))
                failedMain.append(table);
        if (!failedMain.isEmpty())
            throw AppError(QStringLiteral("Import partiel : les données suivantes n'ont pas pu être fusionnées : %1. "
                                          "Un backup de votre base a été créé avant l'import.")
                               .arg(failedMain.join(QStringLiteral(", "))));
        if (!failed.isEmpty())
            Log::console(QStringLiteral("⚠️ Tables non critiques non fusionnées : ") + failed.join(QStringLiteral(", ")));
    });
    Log::console(QStringLiteral("🌱 Toutes les entités fusionnées (UUID + updated_at)"));
}

ImportExportService::MergeCounts ImportExportService::_mergeNotifications(SqliteDatabase &live, SqliteDatabase &archive)
{
    MergeCounts counts;
    const QSet<QString> liveColumns = columnsOf(live, QStringLiteral("notifications"));
    QHash<QString, Row> liveByUuid;
    for (const Row &r : live.query(QStringLiteral("SELECT * FROM notifications"))) {
        const QString uuid = textOf(r.value(QStringLiteral("uuid"))).trimmed();
        if (!uuid.isEmpty())
            liveByUuid.insert(uuid, r);
    }
    const QStringList dropped = {QStringLiteral("id"), QStringLiteral("rowid")};
    for (const Row &remote : archive.query(QStringLiteral("SELECT * FROM notifications"))) {
        const QString uuid = textOf(remote.value(QStringLiteral("uuid"))).trimmed();
        if (uuid.isEmpty())
            continue;
        Row data = withoutColumns(remote, liveColumns, dropped);
        const auto local = liveByUuid.constFind(uuid);
        if (local == liveByUuid.constEnd()) {
            // The id the reminder records give this uuid; another uuid holding
            // it already sends this row to a free id.
            std::optional<qint64> id = NotificationService::idFromUuid(uuid);
            if (live.scalar(QStringLiteral("SELECT 1 FROM notifications WHERE id = ?"), {*id}).isValid())
                id = live.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM notifications")).toLongLong();
            Row withId{{QStringLiteral("id"), *id}};
            for (const auto &entry : data.entries())
                withId.insert(entry.first, entry.second);
            try {
                if (live.insert(QStringLiteral("notifications"), withId, ConflictRule::Ignore) != 0) {
                    Log::console(QStringLiteral("➕ [notifications] ajoutée : ") + uuid);
                    ++counts.inserted;
                    liveByUuid.insert(uuid, withId);
                } else {
                    ++counts.ignored;
                }
            } catch (const std::exception &e) {
                Log::console(QStringLiteral("⚠️ [notifications] erreur insert %1 → %2").arg(uuid, errorText(e)));
                ++counts.ignored;
            }
            continue;
        }
        if (filledCount(*local) < filledCount(remote)) {
            live.update(QStringLiteral("notifications"), data, QStringLiteral("id = ?"), {local->value(QStringLiteral("id"))});
            Log::console(QStringLiteral("🔄 [notifications] mis à jour (plus complet) : ") + uuid);
            ++counts.updated;
        } else {
            ++counts.ignored;
        }
    }
    Log::console(QStringLiteral("✅ Fusion notifications : %1 insérées, %2 ignorées").arg(counts.inserted).arg(counts.ignored));
    return counts;
}

QHash<QString, QString> ImportExportService::_buildDocUuidRemap(SqliteDatabase &live, SqliteDatabase &archive)
{
    QHash<QString, QString> byTitle;
    for (const Row &r : live.query(QStringLiteral("SELECT uuid, title FROM documents")))
        byTitle.insert(nameKey(r.value(QStringLiteral("title"))), textOf(r.value(QStringLiteral("uuid"))));
    QHash<QString, QString> remap;
    for (const Row &r : archive.query(QStringLiteral("SELECT uuid, title FROM documents"))) {
        const QString uuid = textOf(r.value(QStringLiteral("uuid"))).trimmed();
        const QString key = nameKey(r.value(QStringLiteral("title")));
        const QString localUuid = byTitle.value(key);
        if (uuid.isEmpty() || key.isEmpty() || localUuid.isEmpty() || localUuid == uuid)
            continue;
        remap.insert(uuid, localUuid);
        Log::console(QStringLiteral("🔁 [documents] \"%1\" : import=%2 → local=%3").arg(key, uuid, localUuid));
    }
    return remap;
}

ImportExportService::MergeCounts ImportExportService::_mergeDocumentTopicsWithRemap(SqliteDatabase &live,
                                                                                    SqliteDatabase &archive,
                                                                                    const QHash<QString, QString> &remap)
{
    const QString table = QStringLiteral("document_topics");
    if (remap.isEmpty())
        return _mergeEntitiesWithUuidSync(live, archive, table);
    MergeCounts counts;
    const QList<Row> archiveRows = archive.query(QStringLiteral("SELECT * FROM document_topics"));
    if (archiveRows.isEmpty())
        return counts;
    const QSet<QString> liveColumns = columnsOf(live, table);
    QHash<QString, Row> liveByUuid;
    QSet<QString> knownKeys;
    for (const Row &r : live.query(QStringLiteral("SELECT * FROM document_topics"))) {
        const QString uuid = textOf(r.value(QStringLiteral("uuid")));
        if (!uuid.isEmpty())
            liveByUuid.insert(uuid, r);
        knownKeys.insert(topicKey(r));
    }
    for (const Row &remote : archiveRows) {
        const QString uuid = textOf(remote.value(QStringLiteral("uuid"))).trimmed();
        if (uuid.isEmpty())
            continue;
        const QString documentUuid = textOf(remote.value(QStringLiteral("document_uuid")));
        Row data = withoutColumns(remote, liveColumns, {QStringLiteral("rowid")});
        data.insert(QStringLiteral("document_uuid"), remap.value(documentUuid, documentUuid));
        const QString key = topicKey(data);
        const auto local = liveByUuid.constFind(uuid);
        if (local == liveByUuid.constEnd()) {
            if (knownKeys.contains(key)) {
                Log::console(QStringLiteral("🔁 [document_topics] doublon ignoré : ") + key);
                ++counts.ignored;
                continue;
            }
            live.insert(table, data, ConflictRule::Ignore);
            knownKeys.insert(key);
            ++counts.inserted;
        } else if (topicTime(*local) < topicTime(remote)) {
            live.update(table, data, QStringLiteral("uuid = ?"), {local->value(QStringLiteral("uuid"))});
            ++counts.updated;
        } else {
            ++counts.ignored;
        }
    }
    Log::console(QStringLiteral("📰 [document_topics] %1 insérées, %2 mises à jour, %3 ignorées")
                     .arg(counts.inserted)
                     .arg(counts.updated)
                     .arg(counts.ignored));
    return counts;
}

// ======================================================================
// Stale references and photos

namespace {

// Uuids that name folders: letters, digits, "-" and "_" only.
bool isSafeUuid(const QString &uuid)
{
    if (uuid.isEmpty())
        return false;
    for (const QChar c : uuid) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_'))
            return false;
    }
    return true;
}

// The first live row of `table` whose name column, trimmed and lower-cased,
// equals `name` lower-cased, with a non-empty uuid.
QString liveUuidByName(SqliteDatabase &live, const QString &table, const QString &column, const QString &name)
{
    const QString key = name.trimmed().toLower();
    for (const Row &r : live.query(QStringLiteral("SELECT uuid, %1 AS n FROM %2").arg(column, table))) {
        const QString uuid = textOf(r.value(QStringLiteral("uuid")));
        if (!uuid.isEmpty() && nameKey(r.value(QStringLiteral("n"))) == key)
            return uuid;
    }
    return {};
}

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

void ImportExportService::_remapStaleReferenceUuids(SqliteDatabase &live, SqliteDatabase &archive)
{
    struct Pass
    {
        const char *ownerTable, *column, *targetTable, *nameColumn, *alsoPhotos, *line;
    };
    // Names compare with the merge's own key (Unicode lower case), so a
    // substrate named Écorce finds écorce as the task types and species do.
    const Pass passes[] = {
        {"travail", "tache_type_uuid", "tache_type", "libelle", "photo", "🔄 tache_type_uuid remappé : %1 → %2 (%3)"},
        {"travaux_substrat", "substrat_uuid", "substrat", "nom", nullptr, "🔄 substrat_uuid remappé : %1 → %2 (%3)"},
        {"bonsai", "espece_uuid", "espece", "nom", "photo", "🔄 espece_uuid remappé : %1 → %2 (%3)"},
    };
    for (const Pass &p : passes) {
        const QString owner = QLatin1String(p.ownerTable), column = QLatin1String(p.column);
        const QString target = QLatin1String(p.targetTable), nameColumn = QLatin1String(p.nameColumn);
        const QList<Row> stale = live.query(
            QStringLiteral("SELECT DISTINCT %2 AS s FROM %1 WHERE %2 IS NOT NULL AND %2 != '' "
                           "AND NOT EXISTS (SELECT 1 FROM %3 WHERE %3.uuid = %1.%2)")
                .arg(owner, column, target));
        for (const Row &r : stale) {
            const QVariant staleUuid = r.value(QStringLiteral("s"));
            const QString name = textOf(archive.scalar(
                QStringLiteral("SELECT %1 FROM %2 WHERE uuid = ? LIMIT 1").arg(nameColumn, target), {staleUuid})).trimmed();
            if (name.isEmpty())
                continue;
            const QString newUuid = liveUuidByName(live, target, nameColumn, name);
            if (newUuid.isEmpty())
                continue;
            const qint64 now = Clock::nowMs();
            live.execute(QStringLiteral("UPDATE %1 SET %2 = ?, updated_at = ? WHERE %2 = ?").arg(owner, column),
                         {newUuid, now, staleUuid});
            if (p.alsoPhotos)
                live.execute(QStringLiteral("UPDATE photo SET %1 = ?, updated_at = ? WHERE %1 = ?").arg(column),
                             {newUuid, now, staleUuid});
            Log::console(QLatin1String(p.line).arg(staleUuid.toString(), newUuid, name));
        }
    }
}

ImportExportService::MergeCounts ImportExportService::_mergePhotosWithRemap(SqliteDatabase &live, SqliteDatabase &archive,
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

// ======================================================================
// The merging import

void ImportExportService::_restoreHomePictures(const QString &folder)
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

void ImportExportService::_restoreEspeceDocuments(SqliteDatabase &live, SqliteDatabase &archive, const QString &folder)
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
    _rebaseEspeceDocumentPaths(live);
    Log::console(QStringLiteral("📎 espece_documents restauré et chemins rebasés"));
}

void ImportExportService::importFromZip(const QString &archivePath)
{
    _progress(0);
    Log::console(QStringLiteral("📦 Début import ZIP (nouvelle logique corrigée) : ") + archivePath);
    const Extracted extracted = _unzipToTemp(archivePath);
    const QString folder = extracted.folder;

    _checkManifest(folder);
    _progress(0.2);
    auto liveDb = DatabaseCore::instance().database();
    SqliteDatabase &live = *liveDb;
    const std::unique_ptr<SqliteDatabase> archive = _openArchiveDatabase(folder);

    // Nothing is changed before a complete copy of the database exists.
    _progress(0.25);
    _backupBeforeImport();

    DatabaseCore::instance().ensureTimestamps(live);
    DatabaseCore::instance().ensureSchemaUpToDate(live);
    try {
        DatabaseCore::instance().ensureSchemaUpToDate(*archive);
        if (archive->tableExists(QStringLiteral("document_references"))) {
            archive->execute(QStringLiteral(
                "INSERT OR IGNORE INTO document_topics (uuid, document_uuid, topic_type_uuid, espece_uuid, title, note, "
                "page_start, page_end, created_at, updated_at) SELECT uuid, document_uuid, NULL, espece_uuid, title, note, "
                "page_start, COALESCE(page_end, page_start), created_at, updated_at FROM document_references"));
            Log::console(QStringLiteral("✅ [Import] document_references migré → document_topics dans l'archive"));
        }
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Backfill UUID sur DB importée (non bloquant) : ") + errorText(e));
    }

    _progress(0.35);
    const DbSnapshot source = DbSnapshotService::instance().capture(*archive, QStringLiteral("source"));
    const DbSnapshot before = DbSnapshotService::instance().capture(live, QStringLiteral("avant"));

    mergeAllEntitiesByUuid(live, *archive);

    try {
        live.execute(QStringLiteral("UPDATE travail SET planned_date = created_at WHERE (planned_date IS NULL OR "
                                    "planned_date = 0) AND created_at IS NOT NULL AND created_at != 0"));
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Backfill post-import planned_date : ") + errorText(e));
    }

    try {
        if (archive->tableExists(QStringLiteral("deletion_log"))) {
            const QList<Row> tombstones = archive->query(QStringLiteral("SELECT uuid, type, deleted_at FROM deletion_log"));
            if (!tombstones.isEmpty()) {
                DeletionLogService::instance().mergeFrom(live, tombstones);
                Log::console(QStringLiteral("🗑️ deletion_log : %1 entrée(s) fusionnée(s)").arg(tombstones.size()));
            }
        }
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Fusion du journal des suppressions impossible : ") + errorText(e));
    }

    _remapStaleReferenceUuids(live, *archive);
    DatabaseCore::instance().ensureSchemaUpToDate(live);
    _progress(0.6);

    _mergePhotosWithRemap(live, *archive, folder + QStringLiteral("/photos"));
    _progress(0.85);
    PhotoService::relinkPhotoFoldersAfterImport();
    _rebasePhotoPaths(live);
    _restoreHomePictures(folder);
    _restoreEspeceDocuments(live, *archive, folder);

    // Database work only: one commit instead of one per owner.
    live.transaction([&] {
        BonsaiRepository::instance().updateCoverPhotoPaths();
        PotRepository::instance().updatePotCoverPhotoPaths();
        EspeceRepository::instance().updateEspeceCoverPhotoPaths();
        TravailRepository::instance().updateTravailCoverPhotoPaths();
        BiblioDocumentRepository::relinkExistingThumbnails(live);
        _clearForeignPaths(live, *archive);
    });

    try {
        const DbSnapshot after = DbSnapshotService::instance().capture(live, QStringLiteral("après"));
        const ImportReport report = DbSnapshotService::instance().compare(source, before, after);
        DbSnapshotService::instance().saveReport(report);
        Log::console(QStringLiteral("📊 Rapport d'import généré → id=") + report.id);
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Impossible de générer le rapport d'import : ") + errorText(e));
    }

    Log::console(QStringLiteral("✅ Import ZIP terminé avec succès (fusion entités + photos, renommage après merge) !"));
    _progress(1);

    try {
        const QString marker = _exportsDir() + QStringLiteral("/last_import_timestamp.txt");
        AppFile::writeFileAtomically(marker, isoTime(Clock::now()).toUtf8());
        Log::console(QStringLiteral("🕓 Timestamp d'import tracé : ") + marker);
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Impossible de mettre à jour le timestamp : ") + errorText(e));
    }
}

void ImportExportService::_clearForeignPaths(SqliteDatabase &live, SqliteDatabase &archive)
{
    struct PathColumn
    {
        const char *table, *column;
        bool notNull;
    };
    const PathColumn columns[] = {{"photo", "path", true},
                                  {"bonsai", "cover_photo_path", false},
                                  {"pot", "cover_photo_path", false},
                                  {"travail", "cover_photo_path", false},
                                  {"espece", "photo_path", false},
                                  {"espece_document", "path", true},
                                  {"documents", "file_path", true}};
    const QString root = AppPaths::getRoot();
    const auto insideRoot = [&](const QString &table, const QString &value) {
        QString p = value;
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (p.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            return false;
        // A library file is a bare name inside biblio_documents.
        if (table == QLatin1String("documents"))
            return !p.contains(QLatin1Char('/'));
        return AppPaths::isRelative(value) && AppFile::isInside(AppPaths::toAbsPath(p), root);
    };
    for (const PathColumn &pc : columns) {
        const QString table = QLatin1String(pc.table), column = QLatin1String(pc.column);
        if (!archive.columnExists(table, column) || !live.columnExists(table, column))
            continue;
        for (const Row &r : archive.query(QStringLiteral("SELECT uuid, %1 AS p FROM %2 WHERE %1 IS NOT NULL AND %1 != ''")
                                              .arg(column, table))) {
            const QVariant value = r.value(QStringLiteral("p"));
            if (insideRoot(table, value.toString()))
                continue;
            const int n = live.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE uuid = ? AND %2 = ?").arg(table, column),
                                       {pc.notNull ? QVariant(QString()) : QVariant(), r.value(QStringLiteral("uuid")), value});
            if (n > 0)
                Log::console(QStringLiteral("🚨 Chemin de l'archive hors du dossier de données, effacé (%1.%2) : %3")
                                 .arg(table, column, value.toString()));
        }
    }
}
