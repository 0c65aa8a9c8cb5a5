#include "services/transfer/archive_reader.h"

#include "platform/sqlite_database.h"
#include "services/transfer/archive_zip.h"
#include "services/transfer/transfer_internal.h"
#include "services/transfer/transfer_messages.h"
#include "storage/app_paths.h"
#include "storage/database_schema.h"
#include "utils/json_util.h"
#include "utils/log.h"
#include "utils/number_text.h"
#include "utils/seam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <zip.h>

namespace ormelune {

using namespace TransferInternal;
using namespace ArchiveZip;
using TransferMessages::kCollectionUnchanged;

namespace {

ORMELUNE_SEAM(LimitsSet, ArchiveReader::ExtractionLimits);

QString megabytes(qint64 bytes)
{
    return NumberText::shownFixed(double(bytes) / 1048576.0, 1);
}

// A picture entry whose name is already the clean path it would be
// unpacked to: under photos/ (but photos/home/), "/" between plain pieces,
// no "\\". Links among them are refused when a picture is asked for.
bool isPlainPictureName(const char *name)
{
    static constexpr char head[] = "photos/";
    static constexpr char home[] = "photos/home/";
    if (std::strncmp(name, head, sizeof head - 1) != 0 || std::strncmp(name, home, sizeof home - 1) == 0)
        return false;
    const char *piece = name + sizeof head - 1;
    for (const char *c = piece;; ++c) {
        if (*c == '\\')
            return false;
        if (*c == '/' || *c == '\0') {
            const std::ptrdiff_t n = c - piece;
            if (n == 0 || (n == 1 && piece[0] == '.') || (n == 2 && piece[0] == '.' && piece[1] == '.'))
                return false;
            if (*c == '\0')
                return true;
            piece = c + 1;
        }
    }
}

// Pictures left in the archive: plain files under photos/, the home
// pictures aside (they are listed from the unpacked folder), whose name is
// already the clean path they would be unpacked to.
bool leftInArchive(const QString &rawName, const QString &target, const QString &folder)
{
    static const QString head = QStringLiteral("photos/");
    static const QString home = QStringLiteral("photos/home/");
    return rawName.startsWith(head) && !rawName.startsWith(home) && target == folder + QLatin1Char('/') + rawName;
}

} // namespace

ArchiveReader::ArchiveReader(const JobProgress &progress) : m_progress(progress) { }

void ArchiveReader::setExtractionLimitsForTesting(const ExtractionLimits &limits)
{
    LimitsSet::set(limits);
}

void ArchiveReader::resetExtractionLimitsForTesting()
{
    LimitsSet::reset();
}

namespace {

// Opens the archive held by `held`. Each entry read is checked against its
// own header and checksum; the others (pictures the collection already
// holds) are never read.
std::unique_ptr<zip_t, ZipCloser> openArchive(const HeldFile &held, const QFileInfo &sourceInfo)
{
    int err = 0;
    std::unique_ptr<zip_t, ZipCloser> za(openHeld(held.fd, ZIP_RDONLY, &err));
    if (!za) {
        zip_error_t error;
        zip_error_init_with_code(&error, err);
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ libzip : ") + QString::fromUtf8(zip_error_strerror(&error)));
        zip_error_fini(&error);
        if (err == ZIP_ER_NOZIP)
            throw AppError::forGrower(
                QStringLiteral("« %1 » n’est pas une archive Ormelune : ce n’est pas une archive ZIP, "
                               "ou elle est tronquée. %2")
                    .arg(TransferMessages::shortened(sourceInfo.fileName()), kCollectionUnchanged));
        throw AppError::forGrower(
            damaged(QStringLiteral("« %1 » ne peut pas être lue (%2)")
                        .arg(TransferMessages::shortened(sourceInfo.fileName()), zipReason(err))));
    }
    return za;
}

// What each entry of the archive becomes.
enum Plan : quint8
{
    Skip,
    Folder,
    Unpack,
    LeftInArchive
};

struct EntryPlans
{
    std::vector<quint8> plans;
    qint64 total = 0, unpackedNow = 0, pictureBytes = 0;
};

// Decides what each of the `count` entries becomes, unpacked into `folder`,
// and adds up their sizes, before anything is written.
EntryPlans planEntries(zip_t *za, zip_int64_t count, const ArchiveReader::ExtractionLimits &limits,
                       const QString &folder, bool leavePictures)
{
    const QString guard = QDir::cleanPath(folder) + QLatin1Char('/');
    EntryPlans out;
    std::vector<quint8> &plans = out.plans;
    plans.assign(size_t(std::max<zip_int64_t>(0, count)), Skip);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t entry;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &entry) != 0 || !(entry.valid & ZIP_STAT_SIZE))
            throw AppError::forGrower(damaged(QStringLiteral("son entrée n° %1 est illisible").arg(i + 1)));
        if (entry.size > zip_uint64_t(limits.maxEntryBytes))
            throw AppError::forGrower(
                QStringLiteral("Archive refusée : l’entrée « %1 » se décompresse en %2 Mo (au plus %3 Mo). %4")
                    .arg(TransferMessages::shortened(QString::fromUtf8(entry.name)), megabytes(qint64(entry.size)),
                         megabytes(limits.maxEntryBytes), kCollectionUnchanged));
        const qint64 size = qint64(entry.size);
        out.total += size;
        // Most entries of a large archive are pictures with plain names:
        // they stay in the archive, told apart on their bytes alone.
        if (leavePictures && isPlainPictureName(entry.name)) {
            plans[size_t(i)] = LeftInArchive;
            out.pictureBytes += size;
            continue;
        }

        const QString rawName = QString::fromUtf8(entry.name);
        QString name = rawName;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QStringList pieces = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (isLinkEntry(za, zip_uint64_t(i))) {
            LOG_CONSOLE(Warning, QStringLiteral("🚨 Entrée ZIP refusée (lien symbolique) : ") + rawName);
            continue;
        }
        if (pieces.contains(QStringLiteral(".."))) {
            LOG_CONSOLE(Warning, QStringLiteral("🚨 Entrée ZIP refusée (path traversal) : ") + rawName);
            continue;
        }
        const QString target = QDir::cleanPath(folder + QLatin1Char('/') + name);
        const bool absolute = name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':'));
        if (absolute || pieces.isEmpty() || !target.startsWith(guard)) {
            LOG_CONSOLE(Warning, QStringLiteral("🚨 Entrée ZIP refusée (hors dossier temp) : ") + rawName);
            continue;
        }
        if (name.endsWith(QLatin1Char('/'))) {
            plans[size_t(i)] = Folder;
        } else if (leavePictures && leftInArchive(rawName, target, folder)) {
            plans[size_t(i)] = LeftInArchive;
            out.pictureBytes += size;
        } else {
            plans[size_t(i)] = Unpack;
            out.unpackedNow += size;
        }
    }
    return out;
}

// Unpacks the entries `plans` marks into `folder`, telling `progress` the
// entries gone through.
void unpackEntries(zip_t *za, zip_int64_t count, const EntryPlans &planned, const QString &folder,
                   const JobProgress &progress)
{
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    CountedStage stage(progress, QStringLiteral("Lecture de l’archive"), count);
    for (zip_int64_t i = 0; i < count; ++i) {
        stage.advanceTo(i + 1);
        const quint8 plan = planned.plans[size_t(i)];
        if (plan == Skip || plan == LeftInArchive)
            continue;
        zip_stat_t entry;
        zip_stat_index(za, zip_uint64_t(i), 0, &entry);
        const QString rawName = QString::fromUtf8(entry.name);
        QString name = rawName;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString target = QDir::cleanPath(folder + QLatin1Char('/') + name);
        if (plan == Folder) {
            QDir().mkpath(target);
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || QFileInfo(target).isDir()) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Entrée ZIP ignorée (chemin occupé) : ") + rawName);
            continue;
        }
        writeEntry(za, zip_uint64_t(i), rawName, target, qint64(entry.size), AppPaths::getRoot(), planned.unpackedNow,
                   buffer);
    }
}

} // namespace

ArchiveReader::Extracted ArchiveReader::unzipToTemp(const QString &archivePath, bool leavePictures, const Room &room)
{
    Extracted out;
    const QString source = AppPaths::isRelative(archivePath) ? AppPaths::toAbsPath(archivePath) : archivePath;
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile())
        throw AppError::forGrower(QStringLiteral("Archive introuvable : « %1 ». %2")
                                      .arg(TransferMessages::shortened(archivePath), kCollectionUnchanged));
    // The archive is read where it lies, through one descriptor held until
    // the import ends: a file put in its place meanwhile is never read, and
    // every entry read is checked against its checksum.
    HeldFile held(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (held.fd < 0 || ::fstat(held.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Archive illisible : ") + QString::fromLocal8Bit(strerror(errno)));
        throw AppError::forGrower(
            QStringLiteral("Archive illisible : « %1 » ne peut pas être ouverte (droits d’accès). %2")
                .arg(TransferMessages::shortened(archivePath), kCollectionUnchanged));
    }
    const std::unique_ptr<zip_t, ZipCloser> za = openArchive(held, sourceInfo);

    const ExtractionLimits limits = LimitsSet::valueOr({});
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count > limits.maxEntries)
        throw AppError::forGrower(QStringLiteral("Archive refusée : elle compte %1 entrées (au plus %2). %3")
                                      .arg(count)
                                      .arg(limits.maxEntries)
                                      .arg(kCollectionUnchanged));

    // Unpacked on the disk of the data root, in a folder a start after a
    // crash knows how to find: pictures reach their folders by a rename or a
    // second name of the unpacked files, without a copy.
    const QString importDir = AppPaths::getRoot() + QStringLiteral("/import");
    QDir().mkpath(importDir);
    out.work = std::make_unique<QTemporaryDir>(importDir + QStringLiteral("/.ormelune_import_XXXXXX"));
    if (!out.work->isValid())
        throw AppError::forGrower(
            QStringLiteral("Dossier de travail impossible à créer dans « %1 » (disque plein ou protégé en "
                           "écriture). %2")
                .arg(importDir, kCollectionUnchanged));
    out.folder = out.work->filePath(QStringLiteral("unzip"));

    // What each entry becomes is decided, and the sizes checked, before
    // anything is written: a deflate bomb, or an archive that does not fit
    // on the collection's disk, is refused while the disk is as it was.
    const EntryPlans planned = planEntries(za.get(), count, limits, out.folder, leavePictures);
    if (planned.total > limits.maxTotalBytes)
        throw AppError::forGrower(
            QStringLiteral("Archive refusée : son contenu décompressé (%1 Mo) dépasse la place permise "
                           "(%2 Mo). %3")
                .arg(megabytes(planned.total), megabytes(limits.maxTotalBytes), kCollectionUnchanged));
    // Everything the import writes counts, the pictures the unpacking threads
    // take out later included: an archive that cannot fit is refused before
    // the disk fills, told against the room there was.
    const qint64 needed = planned.unpackedNow + planned.pictureBytes + room.alsoWritten;
    const qint64 available = room.freeBefore >= 0 ? room.freeBefore : TransferMessages::freeSpace(AppPaths::getRoot());
    if (const QString shortage = TransferMessages::spaceShortage(
            AppPaths::getRoot(), needed, available,
            room.alsoWritten > 0 ? QStringLiteral("importer l’archive") : QStringLiteral("décompresser l’archive"));
        !shortage.isEmpty())
        throw AppError::forGrower(QStringLiteral("%1. %2").arg(shortage, kCollectionUnchanged));
    if (!QDir().mkpath(out.folder))
        throw AppError::forGrower(extractionStopped(QStringLiteral("unzip"), AppPaths::getRoot(), planned.unpackedNow));

    unpackEntries(za.get(), count, planned, out.folder, m_progress);
    if (leavePictures) {
        // The archive stays held until the import ends, for the pictures the
        // photo merge asks for.
        out.pictures.reset(new ArchivePictures(held.release(), out.work->filePath(QStringLiteral("pictures")),
                                               planned.pictureBytes, count));
    }
    return out;
}

void ArchiveReader::checkManifest(const QString &folder)
{
    const QString path = folder + QLatin1Char('/') + kManifestFile;
    if (!QFileInfo::exists(path))
        return;
    // A manifest that cannot be read is taken for an old archive's; one that
    // reads and names another program or a newer version is refused.
    QString refusal;
    try {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw AppError(f.errorString());
        const Json m = parseJson(f.readAll());
        if (!m.is_object())
            throw AppError(QStringLiteral("le manifeste n’est pas un objet JSON"));
        const Json format = m.contains("format") ? m["format"] : Json();
        if (!(format.is_string() && format.get<std::string>() == "OrmeluneExport")) {
            const QString shown = format.is_string()
                ? QStringLiteral("« %1 »").arg(TransferMessages::shortened(fromStd(format.get<std::string>())))
                : QStringLiteral("format absent");
            refusal = QStringLiteral("Format d’archive non reconnu : %1. Cette archive ne vient pas d’Ormelune. %2")
                          .arg(shown, kCollectionUnchanged);
        } else if (m.contains("version")) {
            const Json &v = m["version"];
            if (!v.is_number())
                throw AppError(QStringLiteral("version non numérique : ") + fromStd(v.dump()));
            const double version = std::trunc(v.get<double>());
            if (version > 1)
                refusal = QStringLiteral("Archive trop récente (version %1). Mettez à jour l’application. %2")
                              .arg(QString::number(version, 'f', 0), kCollectionUnchanged);
        }
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Manifest illisible (archive ancienne, on continue) : ") + errorText(e));
    }
    if (!refusal.isEmpty())
        throw AppError::forGrower(refusal);
}

std::unique_ptr<SqliteDatabase> ArchiveReader::openArchiveDatabase(const QString &folder)
{
    const QString path = folder + QLatin1Char('/') + kDbFile;
    if (!QFileInfo(path).isFile())
        throw AppError::forGrower(
            QStringLiteral("Base manquante dans l’archive : elle ne contient pas de fichier « %1 ». %2")
                .arg(kDbFile, kCollectionUnchanged));
    std::unique_ptr<SqliteDatabase> db;
    int version = 0;
    bool ours = false;
    try {
        db = std::make_unique<SqliteDatabase>(path);
        db->restrictForUntrustedFile();
        // The import's own copy: read whole several times over.
        TransferInternal::readThroughMapping(*db);
        const QList<Row> check = db->query(QStringLiteral("PRAGMA quick_check"));
        if (check.size() != 1 || check.first().values().value(0).toString() != QLatin1String("ok"))
            throw DatabaseError(SQLITE_CORRUPT,
                                check.isEmpty() ? QStringLiteral("contrôle d’intégrité muet")
                                                : check.first().values().value(0).toString());
        version = db->userVersion();
        // Every version of the program has kept its trees there.
        ours = db->tableExists(QStringLiteral("bonsai"));
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Base de l'archive illisible : ") + errorText(e));
        const auto *dbError = dynamic_cast<const DatabaseError *>(&e);
        if (dbError && dbError->primaryCode() == SQLITE_NOTADB)
            throw AppError::forGrower(
                QStringLiteral("Cette archive n’est pas une archive Ormelune : son fichier « %1 » n’est "
                               "pas une base de données. %2")
                    .arg(kDbFile, kCollectionUnchanged));
        if (dbError && dbError->primaryCode() == SQLITE_CORRUPT)
            throw AppError::forGrower(damaged(QStringLiteral("sa base de données « %1 » est abîmée").arg(kDbFile)));
        throw AppError::forGrower(damaged(QStringLiteral("sa base de données « %1 » ne peut pas être lue (%2)")
                                              .arg(kDbFile, TransferMessages::reason(e))));
    }
    if (version > DatabaseSchema::kVersion)
        throw AppError::forGrower(
            QStringLiteral("Cette archive a été créée avec une version plus récente de l’application "
                           "(schéma DB v%1, app actuelle v%2). Mettez à jour l’application avant "
                           "d’importer. %3")
                .arg(version)
                .arg(DatabaseSchema::kVersion)
                .arg(kCollectionUnchanged));
    if (!ours)
        throw AppError::forGrower(
            QStringLiteral("Cette archive n’est pas une archive Ormelune : sa base de données ne contient "
                           "aucune table de bonsaïs. %1")
                .arg(kCollectionUnchanged));
    return db;
}

} // namespace ormelune
