#include "services/photos/photo_service.h"

#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/external_opener.h"
#include "platform/known_folders.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "repositories/espece_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/photo_writes.h"
#include "repositories/pot_repository.h"
#include "repositories/pot_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "services/photos/photo_folder_mover.h"
#include "services/photos/photo_gathering.h"
#include "services/photos/picture_check.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/photo_file_guard.h"
#include "storage/photo_folders.h"
#include "storage/rename_journal.h"
#include "storage/safe_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <exception>

namespace ormelune {

namespace {

const QStringList kFaces = {QStringLiteral("nebari"), QStringLiteral("arriere"), QStringLiteral("gauche"),
                            QStringLiteral("droite")};

QMutex g_hookMutex;
PhotoService::ImageEvictionHook g_evictionHook;
std::function<void(int)> g_pause;

QString join(const QString &a, const QString &b)
{
    return a + QLatin1Char('/') + b;
}

bool isRealDir(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

bool taken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString checkedFolderPart(const QString &uuid)
{
    if (!PhotoFolders::isSafeFolderPart(uuid))
        throw AppError::forGrower(
            QStringLiteral("Identifiant inutilisable pour un dossier de photos : « %1 »").arg(uuid));
    return uuid;
}

// The extension as the file name gives it: from its last dot, case kept;
// nothing without a dot (a leading dot does not start an extension).
QString extensionOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot) : QString();
}

QString foldLigature(QChar c)
{
    switch (c.unicode()) {
    case 0x0153: return QStringLiteral("oe"); // œ
    case 0x0152: return QStringLiteral("OE"); // Œ
    case 0x00E6: return QStringLiteral("ae"); // æ
    case 0x00C6: return QStringLiteral("AE"); // Æ
    case 0x00DF: return QStringLiteral("ss"); // ß
    case 0x1E9E: return QStringLiteral("SS"); // ẞ
    case 0x00F8: return QStringLiteral("o");  // ø
    case 0x00D8: return QStringLiteral("O");  // Ø
    case 0x0142: return QStringLiteral("l");  // ł
    case 0x0141: return QStringLiteral("L");  // Ł
    case 0x0111: return QStringLiteral("d");  // đ
    case 0x0110: return QStringLiteral("D");  // Đ
    default: return QString(c);
    }
}

QString removeDiacritics(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out += foldLigature(c);
    return out;
}

bool isForbiddenInFolderName(QChar c)
{
    static const QString nine = QStringLiteral("<>:\"/\\|?*");
    return nine.contains(c) || (c.category() == QChar::Other_Control && !c.isSpace());
}

// Longest prefix of whole code points that fits in `maxBytes` of UTF-8.
QString cutToUtf8Bytes(const QString &text, int maxBytes)
{
    int bytes = 0;
    int i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const int units = pair ? 2 : 1;
        const int size = text.mid(i, units).toUtf8().size();
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += units;
    }
    return text.left(i);
}

// `path` with the component run "photos/<oldName>/" carried to the place the
// move gave its file, or none when the path is not in that folder or its file
// did not move. Stored "\" are read as "/".
std::optional<QString> remapStoredPath(const QString &path, const QString &oldName, const QString &newName,
                                       const FolderMoves &moves)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString marker = QStringLiteral("photos/") + oldName + QLatin1Char('/');
    int at = p.indexOf(marker);
    while (at > 0 && p.at(at - 1) != QLatin1Char('/'))
        at = p.indexOf(marker, at + 1);
    if (at < 0)
        return std::nullopt;
    const auto mapped = moves.map(p.mid(at + marker.size()));
    if (!mapped)
        return std::nullopt;
    return p.left(at) + QStringLiteral("photos/") + newName + QLatin1Char('/') + *mapped;
}

// A refusal by the collection's disk, kept for the log with its path: what
// the grower reads is its cause (read-only, full) and what to do, in the
// screens' own words, never a folder deep inside the collection.
FileWriteError refusalForTheLog(const QString &text, int error, const QString &folder)
{
    return FileWriteError(text, error, folder, AppError::Audience::Program);
}

void makeFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return;
    AppPaths::requireRoot();
    // The nearest level that exists says why a new one cannot be added.
    QString parent = QFileInfo(path).absolutePath();
    while (!QFileInfo::exists(parent) && QFileInfo(parent).absolutePath() != parent)
        parent = QFileInfo(parent).absolutePath();
    int error = DurableFile::creationRefusalIn(parent);
    if (error == 0 && QDir().mkpath(path))
        return;
    if (error == 0)
        error = DurableFile::creationRefusalIn(parent);
    if (error == 0 && QFileInfo::exists(path)) {
        // Something that is not a folder holds the folder's name: the grower
        // can move it aside, so it is named (by its name alone).
        Log::console(QStringLiteral("⚠️ Un fichier occupe la place du dossier « %1 »").arg(path));
        throw FileWriteError(QStringLiteral("Un fichier occupe la place du dossier de photos « %1 » : déplacez-le ou "
                                            "renommez-le, puis réessayez.")
                                 .arg(QFileInfo(path).fileName()),
                             0, parent);
    }
    throw refusalForTheLog(QStringLiteral("Impossible de créer le dossier « %1 » : %2")
                               .arg(path, error ? DurableFile::reasonText(error) : QStringLiteral("cause inconnue")),
                           error, parent);
}

QString textOf(const Row &row, const char *column)
{
    return row.value(QLatin1String(column)).toString();
}

void updatePathsInDb(SqliteDatabase &db, const QString &kind, const QString &ownerUuid, const QString &oldName,
                     const QString &newName, const FolderMoves &moves)
{
    // `kind` is checked by the callers to be "bonsai" or "pot".
    const PathRemap remap = [&](const QString &path) -> std::optional<QString> {
        const auto moved = remapStoredPath(path, oldName, newName, moves);
        return moved && *moved != path ? moved : std::nullopt;
    };
    db.transaction([&] {
        PhotoWrites::rewritePaths(db, oldName, remap);
        if (kind == QLatin1String("bonsai")) {
            TravailWrites::rewriteCoverPathsOfBonsai(db, ownerUuid, oldName, remap);
            BonsaiWrites::rewriteCoverPaths(db, oldName, remap);
        } else {
            PotWrites::rewriteCoverPaths(db, oldName, remap);
        }
    });
}

void clearImageCache(const QString &absPath)
{
    PhotoService::ImageEvictionHook hook;
    {
        QMutexLocker lock(&g_hookMutex);
        hook = g_evictionHook;
    }
    if (!hook)
        return;
    try {
        hook(absPath);
    } catch (...) {
        // A cache that cannot be emptied only shows an older picture.
    }
}

void deleteFile(const QString &path)
{
    if (path.isEmpty())
        return;
    try {
        PhotoFileGuard::deleteIfUnreferenced(path);
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Fichier non supprimé : ") + errorText(e));
    }
}

void pauseIfAsked(int ms)
{
    std::function<void(int)> pause;
    {
        QMutexLocker lock(&g_hookMutex);
        pause = g_pause;
    }
    if (pause)
        pause(ms);
    else
        QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace

// ---------------------------------------------------------------- photos root and owner clean-ups

QString PhotoService::basePhotoDirectory()
{
    return PhotoFolders::basePhotoDirectory();
}

void PhotoService::cleanAllForBonsai(const QString &bonsaiUuid)
{
    PhotoFolders::cleanAllForBonsai(bonsaiUuid);
}

void PhotoService::cleanAllForPot(const QString &potUuid)
{
    PhotoFolders::cleanAllForPot(potUuid);
}

void PhotoService::cleanAllForTravail(const QString &travailUuid)
{
    PhotoFolders::cleanAllForTravail(travailUuid);
}

void PhotoService::cleanAllForEspece(const QString &especeUuid)
{
    PhotoFolders::cleanAllForEspece(especeUuid);
}

// ---------------------------------------------------------------- folder names

QString PhotoService::sanitizeFolderName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("SansNom");
    QString out;
    bool inSpace = false;
    for (const QChar c : removeDiacritics(trimmed)) {
        if (isForbiddenInFolderName(c))
            continue; // removed before white space is collapsed, so "a : b" gives "a_b"
        if (c.isSpace()) {
            if (!inSpace)
                out += QLatin1Char('_');
            inSpace = true;
            continue;
        }
        inSpace = false;
        out += c;
    }
    return cutToUtf8Bytes(out, kMaxFolderNameBytes);
}

QString PhotoService::bonsaiFolderName(const QString &uuid, const QString &name)
{
    return QStringLiteral("bonsai_") + uuid + QLatin1Char('_') + sanitizeFolderName(name);
}

QString PhotoService::potFolderName(const QString &uuid, const QString &name)
{
    return QStringLiteral("pot_") + uuid + QLatin1Char('_') + sanitizeFolderName(name);
}

QString PhotoService::travailFolderName(const QString &uuid, const QString &name)
{
    return QStringLiteral("travail_") + uuid + QLatin1Char('_') + sanitizeFolderName(name);
}

// ---------------------------------------------------------------- storing

QString PhotoService::savePhoto(const QString &sourcePath, const QString &type, const QString &ownerUuid,
                                const QString &ownerName, const std::optional<QString> &uuid)
{
    try {
        // Before anything is written or replaced: a file that does not
        // decode whole never takes a real photo's place.
        PictureCheck::require(sourcePath);
        auto db = DatabaseCore::instance().database();

        QString relDir;
        QString storedType = type;
        Row owners;
        QString replaceType;   // earlier rows of this type and owner are replaced
        QString replaceColumn; // the owner column they are found by
        QString ownerTable;    // owner row whose cover becomes the new picture
        ConflictRule rule = ConflictRule::Ignore;
        QString doneLine;                // the console line, completed with the stored path
        std::optional<qint64> createdAt; // now, unless the picture belongs to a day

        if (type == QLatin1String("bonsai_cover") || type == QLatin1String("bonsai") || kFaces.contains(type)) {
            const auto tree = BonsaiRepository::instance().fetchBonsaiByUuid(ownerUuid);
            if (!tree)
                throw AppError(QStringLiteral("Ce bonsaï n’existe plus dans la collection"));
            relDir = QStringLiteral("photos/") + bonsaiFolderName(checkedFolderPart(tree->uuid()), tree->nom());
            owners.insert(QStringLiteral("bonsai_uuid"), tree->uuid());
            replaceColumn = QStringLiteral("bonsai_uuid");
            if (kFaces.contains(type)) {
                relDir += QStringLiteral("/faces");
                replaceType = type;
                rule = ConflictRule::None;
                doneLine = QStringLiteral("🧩 Photo ") + type + QStringLiteral(" → ");
            } else {
                storedType = replaceType = QStringLiteral("cover");
                ownerTable = QStringLiteral("bonsai");
                doneLine = QStringLiteral("🌿 Nouvelle cover bonsaï ") + tree->nom() + QStringLiteral(" → ");
            }
        } else if (type == QLatin1String("pot") || type == QLatin1String("pot_cover")
                   || type == QLatin1String("cover")) {
            const auto pot = PotRepository::instance().fetchPotByUuid(ownerUuid);
            if (!pot)
                throw AppError(QStringLiteral("Ce pot n’existe plus dans la collection"));
            relDir = QStringLiteral("photos/") + potFolderName(checkedFolderPart(pot->uuid()), pot->nom());
            owners.insert(QStringLiteral("pot_uuid"), pot->uuid());
            if (type != QLatin1String("pot")) {
                storedType = replaceType = QStringLiteral("cover");
                replaceColumn = QStringLiteral("pot_uuid");
                ownerTable = QStringLiteral("pot");
                doneLine = QStringLiteral("🏺 Nouvelle cover pot ") + pot->nom() + QStringLiteral(" → ");
            }
        } else if (type == QLatin1String("travail")) {
            const auto work = TravailRepository::instance().fetchTravailByUuid(ownerUuid);
            QString treeFolder = QStringLiteral("bonsai_inconnu");
            // The work's folder is named after its task alone, as the import
            // names it: a later import then finds it in place.
            QString label = QStringLiteral("travail");
            if (work && work->tacheTypeUuid() && !work->tacheTypeUuid()->isEmpty()) {
                const QList<Row> type = db->query(QStringLiteral("SELECT libelle FROM tache_type WHERE uuid = ?"),
                                                  {*work->tacheTypeUuid()});
                if (!type.isEmpty() && type.first().value(QStringLiteral("libelle")).isValid())
                    label = textOf(type.first(), "libelle");
            }
            if (work) {
                // A work's picture is dated at the work's day, as its edits date them.
                createdAt = travailPhotoDate(*work);
                owners.insert(QStringLiteral("travail_uuid"), work->uuid());
                owners.insert(QStringLiteral("tache_type_uuid"),
                              work->tacheTypeUuid() ? QVariant(*work->tacheTypeUuid()) : QVariant());
                if (const auto tree = BonsaiRepository::instance().fetchBonsaiByUuid(work->bonsaiUuid())) {
                    treeFolder = bonsaiFolderName(checkedFolderPart(tree->uuid()), tree->nom());
                    owners.insert(QStringLiteral("bonsai_uuid"), tree->uuid());
                }
            }
            relDir = QStringLiteral("photos/") + treeFolder + QStringLiteral("/travaux/")
                + travailFolderName(checkedFolderPart(ownerUuid), label);
            doneLine = QStringLiteral("🧰 Photo travail → ");
        } else if (type == QLatin1String("espece")) {
            const auto espece = EspeceRepository::instance().fetchEspeceByUuid(ownerUuid);
            if (!espece)
                throw AppError(QStringLiteral("Cette espèce n’existe plus dans la collection"));
            relDir = QStringLiteral("photos/especes/") + checkedFolderPart(espece->uuid());
            owners.insert(QStringLiteral("espece_uuid"), espece->uuid());
        } else {
            throw AppError::forGrower(QStringLiteral("Type de photo inconnu : « %1 »").arg(type));
        }

        const QString rel = copyToRelDir(sourcePath, relDir);
        const QString rowUuid = uuid && !uuid->isEmpty() ? *uuid : DatabaseCore::genUuid();
        const qint64 now = Clock::nowMs();
        QStringList replacedPaths;
        try {
            db->transaction([&] {
                const QString owner = owners.value(replaceColumn).toString();
                if (!replaceType.isEmpty())
                    replacedPaths = PhotoWrites::removeOwnerPhotosOfType(*db, replaceColumn, owner, replaceType);
                Row row{{QStringLiteral("uuid"), rowUuid},
                        {QStringLiteral("path"), rel},
                        {QStringLiteral("created_at"), createdAt.value_or(now)},
                        {QStringLiteral("updated_at"), now},
                        {QStringLiteral("type"), storedType}};
                for (const QString &key : owners.keys())
                    row.insert(key, owners.value(key));
                PhotoWrites::insertPhotoRow(*db, row, rule);
                if (ownerTable == QLatin1String("bonsai"))
                    BonsaiWrites::setCoverPath(*db, owner, rel, rowUuid, now);
                else if (ownerTable == QLatin1String("pot"))
                    PotWrites::setCoverPath(*db, owner, rel, rowUuid, now);
            });
        } catch (...) {
            // Nothing names the fresh copy: take it back, the earlier picture stays.
            try {
                AppFile::deleteFileWithin(rel, basePhotoDirectory());
            } catch (const std::exception &e) {
                Log::console(QStringLiteral("⚠️ Copie orpheline conservée : ") + errorText(e));
            }
            throw;
        }
        // The replaced pictures go only now that the new one is recorded, and
        // a file that another row still names stays.
        for (const QString &old : replacedPaths) {
            if (old.isEmpty() || old == rel)
                continue;
            deleteFile(old);
        }
        if (!doneLine.isEmpty())
            Log::console(doneLine + rel);
        return rel;
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("❌ PhotoService.savePhoto: ") + errorText(e));
        throw;
    }
}

PhotoRecord PhotoService::addTravailPhoto(const QString &sourcePath, const QString &travailUuid)
{
    const std::optional<Travail> work = TravailRepository::instance().fetchTravailByUuid(travailUuid);
    if (!work)
        throw AppError::forGrower(QStringLiteral("Cette intervention n’existe plus dans la collection"));
    PhotoRecord photo;
    photo.uuid = DatabaseCore::genUuid();
    photo.path = savePhoto(sourcePath, QStringLiteral("travail"), travailUuid, {}, photo.uuid);
    photo.type = QStringLiteral("travail");
    photo.createdAt = travailPhotoDate(*work);
    photo.bonsaiUuid = work->bonsaiUuid();
    photo.travailUuid = travailUuid;
    photo.tacheTypeUuid = work->tacheTypeUuid().value_or(QString());
    return photo;
}

QString PhotoService::copyToRelDir(const QString &sourcePath, const QString &relDir)
{
    const QString absDir = AppPaths::toAbsPath(relDir);
    makeFolder(absDir);
    const QString base = QStringLiteral("photo_") + QString::number(Clock::nowMs());
    const QString ext = extensionOf(sourcePath);
    try {
        const QString free = AppFile::copyToFreeName(sourcePath, absDir, [&](int attempt) {
            return attempt == 0 ? base + ext : base + QLatin1Char('_') + QString::number(attempt) + ext;
        });
        return relDir + QLatin1Char('/') + free;
    } catch (const FileWriteError &e) {
        if (e.cause() == FileWriteError::Cause::Other)
            throw;
        throw refusalForTheLog(e.reason(), e.systemError(), e.folder());
    }
}

// ---------------------------------------------------------------- renames

void PhotoService::renamePhotoFolder(const QString &newName, const QString &oldName, const QString &kind,
                                     const QString &ownerUuid)
{
    try {
        auto db = DatabaseCore::instance().database();
        if (kind != QLatin1String("bonsai") && kind != QLatin1String("pot"))
            return;
        checkedFolderPart(ownerUuid);
        const QString prefix = kind + QLatin1Char('_') + ownerUuid + QLatin1Char('_');
        const QString oldFolder = prefix + sanitizeFolderName(oldName);
        const QString newFolder = prefix + sanitizeFolderName(newName);
        const QString photos = AppPaths::getPhotosDir();
        const QString oldPath = join(photos, oldFolder);
        const QString newPath = join(photos, newFolder);

        if (!isRealDir(oldPath)) {
            Log::console(QStringLiteral("⚠️ Ancien dossier introuvable : ") + oldPath);
            return;
        }
        moveOwnerFolder(kind, ownerUuid, oldFolder, newFolder);
        MediaScanner::scanFolder(newPath);
        clearImageCache(oldPath);
        clearImageCache(newPath);
        Log::console(QStringLiteral("✅ Dossier renommé (%1) : %2 → %3").arg(kind, oldFolder, newFolder));
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("❌ renamePhotoFolder: ") + errorText(e));
    }
}

void PhotoService::renameOwner(const QString &kind, const QString &ownerUuid, const QString &oldName,
                               const QString &newName, const std::function<void()> &saveRow)
{
    const bool ownsFolder =
        (kind == QLatin1String("bonsai") || kind == QLatin1String("pot")) && PhotoFolders::isSafeFolderPart(ownerUuid);
    if (!ownsFolder) {
        saveRow();
        return;
    }
    const QString prefix = QStringLiteral("photos/") + kind + QLatin1Char('_') + ownerUuid + QLatin1Char('_');
    // Written before the row changes: a crash between the new name and the
    // folder's move is finished at the next start, which moves the folder
    // to the name the row holds then.
    RenameJournal::Intent intent(kind, ownerUuid, prefix + sanitizeFolderName(oldName),
                                 prefix + sanitizeFolderName(newName));
    try {
        intent.record();
    } catch (const AppError &e) {
        throw AppError(e.reason() + QStringLiteral(" ; le nouveau nom n’a pas été enregistré."), e.audience());
    }
    try {
        saveRow();
    } catch (...) {
        intent.complete(); // nothing was renamed
        throw;
    }
    RenameJournal::checkpoint(QStringLiteral("row"));
    renamePhotoFolder(newName, oldName, kind, ownerUuid);
    // A move that failed has put the pictures back where their rows say, or
    // left its own entry for the next start.
    intent.complete();
}

void PhotoService::moveOwnerFolder(const QString &kind, const QString &ownerUuid, const QString &oldFolder,
                                   const QString &newFolder)
{
    if (oldFolder == newFolder)
        return;
    if (kind != QLatin1String("bonsai") && kind != QLatin1String("pot"))
        throw AppError::forGrower(QStringLiteral("Genre de dossier inconnu : « %1 »").arg(kind));
    checkedFolderPart(ownerUuid);
    auto db = DatabaseCore::instance().database();
    const QString photos = AppPaths::getPhotosDir();
    const QString oldPath = join(photos, oldFolder);
    const QString newPath = join(photos, newFolder);
    const PhotoFolderMover mover(photos);
    FolderMoves moves;
    // Every move below is journaled before it is made; the entry goes once
    // the rows agree with the files again.
    RenameJournal::Intent intent(kind, ownerUuid, QStringLiteral("photos/") + oldFolder,
                                 QStringLiteral("photos/") + newFolder);
    std::exception_ptr failure;
    try {
        if (!taken(newPath)) {
            pauseIfAsked(100);
            mover.move(oldPath, newPath);
            moves.record(QString(), QString());
        } else if (PhotoFolderMover::sameEntry(oldPath, newPath)) {
            // Only the letter case changed, on a volume that ignores it.
            mover.renameSameFolder(oldPath, newPath);
            moves.record(QString(), QString());
        } else if (isRealDir(newPath)) {
            mover.mergeInto(oldPath, newPath, moves);
        } else {
            throw AppError::forGrower(QStringLiteral("« %1 » existe et n’est pas un dossier").arg(newPath));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever moved, even before an error, is followed by its rows; when
    // the rows cannot follow, the pictures go back where the rows say they
    // are (and what cannot go back is left to the next start).
    if (!moves.isEmpty()) {
        try {
            updatePathsInDb(*db, kind, ownerUuid, oldFolder, newFolder, moves);
            RenameJournal::checkpoint(QStringLiteral("rows"));
        } catch (...) {
            if (mover.moveBack(oldPath, newPath, moves))
                intent.complete();
            clearImageCache(oldPath);
            clearImageCache(newPath);
            throw;
        }
    }
    intent.complete();
    if (failure) {
        clearImageCache(oldPath);
        clearImageCache(newPath);
        std::rethrow_exception(failure);
    }
}

void PhotoService::safeRenameDirectory(const QString &source, const QString &target, FolderMoves *moves)
{
    FolderMoves local;
    FolderMoves &done = moves ? *moves : local;
    const PhotoFolderMover mover(basePhotoDirectory());
    for (int attempt = 1; attempt <= 5; ++attempt) {
        try {
            if (!isRealDir(source))
                return;
            if (taken(target)) {
                if (PhotoFolderMover::sameEntry(source, target)) {
                    mover.renameSameFolder(source, target);
                    done.record(QString(), QString());
                    return;
                }
                if (!isRealDir(target))
                    throw AppError::forGrower(QStringLiteral("« %1 » existe et n’est pas un dossier").arg(target));
                if (!QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
                    mover.mergeInto(source, target, done);
                    return;
                }
                if (!QDir().rmdir(target))
                    throw FileSystemError(QStringLiteral("Impossible de retirer le dossier vide « %1 »").arg(target),
                                          QString(), AppError::Audience::Grower);
            }
            pauseIfAsked(attempt * 200);
            mover.move(source, target);
            done.record(QString(), QString());
            return;
        } catch (const FileSystemError &e) {
            if (attempt == 5)
                throw;
            const QString message = e.osMessage().isEmpty() ? errorText(e) : e.osMessage();
            Log::console(QStringLiteral("⚠️ Tentative %1/5 (%2) — %3").arg(attempt).arg(source, message));
            pauseIfAsked(attempt * 400);
        }
    }
}

// ---------------------------------------------------------------- clean-ups

void PhotoService::cleanLegacyFolders()
{
    const QString photos = basePhotoDirectory();
    if (!isRealDir(photos))
        return;
    const QStringList names =
        QDir(photos).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1String("bonsai_temp")) && !name.startsWith(QLatin1String("bonsai-")))
            continue;
        // An archive may bring a tree whose uuid begins with "temp": its
        // folder is no leftover.
        if (PhotoFolders::isClaimed(name, QStringLiteral("bonsai")))
            continue;
        const QString path = join(photos, name);
        // A picture of it that a row still names stays.
        if (PhotoFolders::removeFolderUnlessNamed(path, photos))
            Log::console(QStringLiteral("🧹 Ancien dossier supprimé : ") + path);
    }
}

// ---------------------------------------------------------------- re-alignment

void PhotoService::relinkPhotoFoldersAfterImport()
{
    try {
        auto db = DatabaseCore::instance().database();
        const QString photos = basePhotoDirectory();
        const PhotoFolderMover mover(photos);
        const QList<Row> trees = db->query(QStringLiteral("SELECT uuid, nom FROM bonsai"));
        const QList<Row> pots = db->query(QStringLiteral("SELECT uuid, nom FROM pot"));

        // Owners that can have a folder: a uuid that is set and stays inside it.
        const auto usable = [](const Row &row) {
            const QString uuid = textOf(row, "uuid");
            if (uuid.isEmpty())
                return false;
            if (!PhotoFolders::isSafeFolderPart(uuid)) {
                Log::console(QStringLiteral("⚠️ Identifiant ignoré pour les dossiers photos : ") + uuid);
                return false;
            }
            return true;
        };

        // Folders under an earlier name of their owner. One listing serves
        // every owner; a folder is an owner's only when its name reads with
        // that owner's uuid and no other's.
        const QStringList names =
            QDir(photos).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
        for (const QString &kind : {QStringLiteral("bonsai"), QStringLiteral("pot")}) {
            QHash<QString, QString> nameByUuid; // the first row of a uuid wins
            for (const Row &row : kind == QLatin1String("bonsai") ? trees : pots)
                if (usable(row) && !nameByUuid.contains(textOf(row, "uuid")))
                    nameByUuid.insert(textOf(row, "uuid"), textOf(row, "nom"));
            const QSet<QString> owners(nameByUuid.keyBegin(), nameByUuid.keyEnd());
            for (const QString &name : names) {
                const QString uuid = PhotoFolders::ownerOf(name, kind, owners);
                if (uuid.isEmpty())
                    continue;
                const QString expected =
                    kind + QLatin1Char('_') + uuid + QLatin1Char('_') + sanitizeFolderName(nameByUuid.value(uuid));
                if (name == expected)
                    continue;
                const QString stale = join(photos, name);
                FolderMoves moves;
                RenameJournal::Intent intent(kind, uuid, QStringLiteral("photos/") + name,
                                             QStringLiteral("photos/") + expected);
                try {
                    pauseIfAsked(300);
                    safeRenameDirectory(stale, join(photos, expected), &moves);
                } catch (const std::exception &e) {
                    Log::console(QStringLiteral("⚠️ Erreur renommage auto %1 : %2").arg(stale, errorText(e)));
                }
                // Paths follow only the pictures that did move; pictures
                // whose rows cannot follow go back.
                try {
                    if (!moves.isEmpty()) {
                        updatePathsInDb(*db, kind, uuid, name, expected, moves);
                        RenameJournal::checkpoint(QStringLiteral("rows"));
                    }
                    intent.complete();
                } catch (const std::exception &e) {
                    Log::console(QStringLiteral("⚠️ Erreur renommage auto %1 : %2").arg(stale, errorText(e)));
                    if (mover.moveBack(stale, join(photos, expected), moves))
                        intent.complete();
                }
            }
        }

        // Every owner gets its folder and the standard sub-folders.
        for (const QString &kind : {QStringLiteral("bonsai"), QStringLiteral("pot")}) {
            for (const Row &row : kind == QLatin1String("bonsai") ? trees : pots) {
                if (!usable(row))
                    continue;
                const QString folder = join(photos,
                                            kind + QLatin1Char('_') + textOf(row, "uuid") + QLatin1Char('_')
                                                + sanitizeFolderName(textOf(row, "nom")));
                for (const char *sub : {"faces", "travaux", "galerie"})
                    makeFolder(join(folder, QLatin1String(sub)));
            }
        }

        // Face pictures into faces/.
        QList<PhotoGathering::Item> faceItems;
        for (const Row &tree : trees) {
            if (!usable(tree))
                continue;
            const QString uuid = textOf(tree, "uuid");
            const QString faces =
                join(join(photos, bonsaiFolderName(uuid, textOf(tree, "nom"))), QStringLiteral("faces"));
            makeFolder(faces);
            const QList<Row> rows = db->query(
                QStringLiteral("SELECT rowid AS rid, path FROM photo WHERE bonsai_uuid = ? AND type IN (?,?,?,?)"),
                {uuid, kFaces[0], kFaces[1], kFaces[2], kFaces[3]});
            PhotoGathering::collect(faceItems, rows, faces, false, QStringLiteral("⚠️ Déplacement faces: "));
        }
        PhotoGathering::gatherInto(*db, mover, photos, faceItems, QStringLiteral("bonsai"));

        // Work pictures into their work folder, named after the task label.
        const QList<Row> works = db->query(QStringLiteral("SELECT uuid, bonsai_uuid, tache_type_uuid FROM travail"));
        // Trees by uuid (the first row of a uuid wins): tens of thousands of
        // works must not each walk the whole list of trees.
        QHash<QString, const Row *> treeByUuid;
        QList<PhotoGathering::Item> workItems;
        for (const Row &t : trees)
            if (t.value(QStringLiteral("uuid")).isValid() && !treeByUuid.contains(textOf(t, "uuid")))
                treeByUuid.insert(textOf(t, "uuid"), &t);
        for (const Row &work : works) {
            const QVariant workUuid = work.value(QStringLiteral("uuid"));
            const QVariant treeUuid = work.value(QStringLiteral("bonsai_uuid"));
            if (!workUuid.isValid() || !treeUuid.isValid() || !PhotoFolders::isSafeFolderPart(workUuid.toString()))
                continue;
            const Row *tree = treeByUuid.value(treeUuid.toString());
            if (!tree || !usable(*tree))
                continue;
            QString label = QStringLiteral("travail");
            const QString typeUuid = textOf(work, "tache_type_uuid");
            if (!typeUuid.isEmpty()) {
                const QList<Row> type =
                    db->query(QStringLiteral("SELECT libelle FROM tache_type WHERE uuid = ?"), {typeUuid});
                if (!type.isEmpty() && type.first().value(QStringLiteral("libelle")).isValid())
                    label = textOf(type.first(), "libelle");
            }
            const QString folder = join(join(join(photos, bonsaiFolderName(treeUuid.toString(), textOf(*tree, "nom"))),
                                             QStringLiteral("travaux")),
                                        travailFolderName(workUuid.toString(), label));
            makeFolder(folder);
            const QList<Row> rows =
                db->query(QStringLiteral("SELECT rowid AS rid, path FROM photo WHERE travail_uuid = ?"), {workUuid});
            PhotoGathering::collect(workItems, rows, folder, true, QStringLiteral("⚠️ Déplacement travaux: "));
        }
        PhotoGathering::gatherInto(*db, mover, photos, workItems, QStringLiteral("travail"));

        clearImageCache(photos);
        Log::console(QStringLiteral("✅ Dossiers photos réalignés."));
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ relinkPhotoFoldersAfterImport: ") + errorText(e));
    }
}

// ---------------------------------------------------------------- hooks

void PhotoService::setImageEvictionHook(ImageEvictionHook hook)
{
    QMutexLocker lock(&g_hookMutex);
    g_evictionHook = std::move(hook);
}

void PhotoService::setPauseForTesting(std::function<void(int)> pause)
{
    QMutexLocker lock(&g_hookMutex);
    g_pause = std::move(pause);
}

} // namespace ormelune
