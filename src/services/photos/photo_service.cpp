/*
 * Names the photo folders, copies pictures into them and records each one in the photo table,
 * along with the owner's cover where there is one. savePhoto is the main path: it checks the
 * source, lets the type decide the folder, the owner columns and what is replaced, copies the
 * file, writes the rows in one transaction, and only then deletes the replaced files. If the
 * transaction fails, the new copy is taken back and the earlier picture remains. The
 * PhotoServiceInternal helpers deal with folders, uuids, the image cache and pauses. The eviction
 * hook is state shared between threads and is reached under a mutex.
 */
#include "services/photos/photo_service.h"

#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "repositories/espece_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/photo_writes.h"
#include "repositories/pot_repository.h"
#include "repositories/pot_writes.h"
#include "repositories/travail_repository.h"
#include "services/photos/photo_service_internal.h"
#include "services/photos/picture_check.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/photo_file_guard.h"
#include "storage/photo_folders.h"
#include "storage/safe_file.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <exception>

namespace ormelune {

using namespace PhotoServiceInternal;

namespace {

// Guards g_evictionHook, which one thread may set while another is clearing a picture from the
// cache.
QMutex g_hookMutex;
PhotoService::ImageEvictionHook g_evictionHook;
// Stands in for the sleep of pauseIfAsked once setPauseForTesting has set it.
ORMELUNE_SEAM(Pause, void(int ms));

// The extension as the file name gives it: from its last dot, case kept;
// nothing without a dot (a leading dot does not start an extension).
QString extensionOf(const QString &path)
{
    // Working on the file name alone keeps a dot in a folder's name out of it: "a.b/photo" has no
    // extension, "x.tar.JPG" gives ".JPG" and ".cache" gives nothing.
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot) : QString();
}

// These letters have no Unicode decomposition, so removeDiacritics cannot split them and they are
// spelled out here. The result is a string because one letter may become two; any other character
// comes back unchanged.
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

// Compatibility decomposition splits "é" into "e" and a combining accent, and the accent is then
// dropped as a non-spacing mark: "Érable" gives "Erable". Letters that do not decompose go through
// foldLigature, so "Cœur" gives "Coeur".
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

// Tabs and line breaks are control characters too, but they are let through here so that
// sanitizeFolderName turns them into an underscore instead of joining two words.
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
        // A surrogate pair is measured and kept as one, since a cut between its halves would leave
        // an invalid character. With a limit of 4 bytes "abcé" becomes "abc": the "é" takes two
        // bytes and would bring the total to 5.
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

// A refusal by the collection's disk, kept for the log with its path: what
// the grower reads is its cause (read-only, full) and what to do, in the
// screens' own words, never a folder deep inside the collection.
FileWriteError refusalForTheLog(const QString &text, int error, const QString &folder)
{
    return FileWriteError(text, error, folder, AppError::Audience::Program);
}

// Best effort: savePhoto calls it once the new rows are committed, when a failure to delete must
// no longer make the save fail. The error is logged and goes no further.
void deleteFile(const QString &path)
{
    if (path.isEmpty())
        return;
    try {
        PhotoFileGuard::deleteIfUnreferenced(path);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Fichier non supprimé : ") + errorText(e));
    }
}

} // namespace

QString PhotoServiceInternal::join(const QString &a, const QString &b)
{
    return a + QLatin1Char('/') + b;
}

// isDir() follows a symbolic link to its target, so links are ruled out separately. A clean-up
// that starts from such a folder then does not wander off to wherever a link points.
bool PhotoServiceInternal::isRealDir(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

// exists() is false for a link whose target is gone, yet that link still occupies the name, so
// both questions are asked.
bool PhotoServiceInternal::taken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The uuid goes into a folder name as it stands, so an unfit one throws before any path is built
// from it. It is returned unchanged, which lets callers wrap the value in place.
QString PhotoServiceInternal::checkedFolderPart(const QString &uuid)
{
    if (!PhotoFolders::isSafeFolderPart(uuid))
        throw AppError::forGrower(
            QStringLiteral("Identifiant inutilisable pour un dossier de photos : « %1 »").arg(uuid));
    return uuid;
}

// Returns normally only with the folder in place, and does nothing if it is already there.
// Otherwise the nearest existing ancestor is asked whether it refuses new entries, then mkpath()
// creates all the missing levels at once. A refusal found beforehand skips mkpath() and gives the
// error its cause.
void PhotoServiceInternal::makeFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return;
    AppPaths::requireRoot();
    // The nearest level that exists says why a new one cannot be added.
    QString parent = QFileInfo(path).absolutePath();
    // The second condition ends the climb at the file system's root, which is its own parent.
    while (!QFileInfo::exists(parent) && QFileInfo(parent).absolutePath() != parent)
        parent = QFileInfo(parent).absolutePath();
    int error = DurableFile::creationRefusalIn(parent);
    if (error == 0 && QDir().mkpath(path))
        return;
    // mkpath() says only that it failed, so the parent is asked again for a cause that may have
    // appeared since the first check.
    if (error == 0)
        error = DurableFile::creationRefusalIn(parent);
    if (error == 0 && QFileInfo::exists(path)) {
        // Something that is not a folder holds the folder's name: the grower
        // can move it aside, so it is named (by its name alone).
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Un fichier occupe la place du dossier « %1 »").arg(path));
        throw FileWriteError(QStringLiteral("Un fichier occupe la place du dossier de photos « %1 » : déplacez-le ou "
                                            "renommez-le, puis réessayez.")
                                 .arg(QFileInfo(path).fileName()),
                             0, parent);
    }
    throw refusalForTheLog(QStringLiteral("Impossible de créer le dossier « %1 » : %2")
                               .arg(path, error ? DurableFile::reasonText(error) : QStringLiteral("cause inconnue")),
                           error, parent);
}

void PhotoServiceInternal::clearImageCache(const QString &absPath)
{
    // The hook is copied under the lock and called outside it. A hook that itself calls
    // setImageEvictionHook would otherwise deadlock on this mutex, and a slow one would hold up
    // other threads.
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

// `ms` must not be negative: converted to an unsigned type it would become a very long sleep.
void PhotoServiceInternal::pauseIfAsked(int ms)
{
    if (const auto pause = Pause::get())
        pause(ms);
    else
        QThread::msleep(static_cast<unsigned long>(ms));
}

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
    // The cut comes last and counts bytes, as many file systems do for names. The prefix and the
    // uuid that callers put in front are not included in this limit.
    return cutToUtf8Bytes(out, kMaxFolderNameBytes);
}

QString PhotoService::bonsaiFolderName(const QString &uuid, const QString &name)
{
    // For uuid 42 and the name "Pin noir" this gives bonsai_42_Pin_noir. The rename recovery
    // builds the same pattern itself, so the two must change together.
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
    // The outer try logs a failure here and rethrows it, so callers still have to handle it.
    try {
        // Before anything is written or replaced: a file that does not
        // decode whole never takes a real photo's place.
        PictureCheck::require(sourcePath);
        auto db = DatabaseCore::instance().database();

        QString relDir;
        // The type written to the row, which may differ from the one asked for: "bonsai",
        // "bonsai_cover" and "pot_cover" are all stored as "cover".
        QString storedType = type;
        // The owner columns of the new row, filled by the branch for the type. The owner's uuid
        // for replacements and covers is read back from it through replaceColumn.
        Row owners;
        QString replaceType;   // earlier rows of this type and owner are replaced
        QString replaceColumn; // the owner column they are found by
        QString ownerTable;    // owner row whose cover becomes the new picture
        ConflictRule rule = ConflictRule::Ignore;
        QString doneLine;                // the console line, completed with the stored path
        std::optional<qint64> createdAt; // now, unless the picture belongs to a day

        // For a tree, "bonsai" and "bonsai_cover" both make a new cover. A face goes into the
        // tree's faces subfolder, replaces only the earlier picture of that same face, and leaves
        // the cover alone because ownerTable stays empty.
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
            // A bare "cover" means a pot's cover here; a tree's is asked for as "bonsai_cover".
            const auto pot = PotRepository::instance().fetchPotByUuid(ownerUuid);
            if (!pot)
                throw AppError(QStringLiteral("Ce pot n’existe plus dans la collection"));
            relDir = QStringLiteral("photos/") + potFolderName(checkedFolderPart(pot->uuid()), pot->nom());
            owners.insert(QStringLiteral("pot_uuid"), pot->uuid());
            // For a plain "pot" picture these stay empty, so it is added beside the earlier ones
            // and the pot's row is not touched.
            if (type != QLatin1String("pot")) {
                storedType = replaceType = QStringLiteral("cover");
                replaceColumn = QStringLiteral("pot_uuid");
                ownerTable = QStringLiteral("pot");
                doneLine = QStringLiteral("🏺 Nouvelle cover pot ") + pot->nom() + QStringLiteral(" → ");
            }
        } else if (type == QLatin1String("travail")) {
            // A missing work is not refused here, unlike the other owners: the picture goes under
            // bonsai_inconnu and its row gets no owner column. A work whose tree is missing uses
            // that folder too, but the row keeps the work's uuid.
            const auto work = TravailRepository::instance().fetchTravailByUuid(ownerUuid);
            QString treeFolder = QStringLiteral("bonsai_inconnu");
            // The work's folder is named after its task alone, as the import
            // names it: a later import then finds it in place.
            QString label = QStringLiteral("travail");
            if (work && work->tacheTypeUuid() && !work->tacheTypeUuid()->isEmpty()) {
                // Inside this block `type` is the query's result and hides the parameter of the
                // same name. When no row is found, the label stays "travail".
                const QList<Row> type = db->query(QStringLiteral("SELECT libelle FROM tache_type WHERE uuid = ?"),
                                                  {*work->tacheTypeUuid()});
                if (!type.isEmpty() && type.first().value(QStringLiteral("libelle")).isValid())
                    label = textOf(type.first(), "libelle");
            }
            if (work) {
                // A work's picture is dated at the work's day, as its edits date them.
                createdAt = travailPhotoDate(*work);
                owners.insert(QStringLiteral("travail_uuid"), work->uuid());
                // A work without a task type still gets the key, with an empty QVariant as its
                // value.
                owners.insert(QStringLiteral("tache_type_uuid"),
                              work->tacheTypeUuid() ? QVariant(*work->tacheTypeUuid()) : QVariant());
                if (const auto tree = BonsaiRepository::instance().fetchBonsaiByUuid(work->bonsaiUuid())) {
                    treeFolder = bonsaiFolderName(checkedFolderPart(tree->uuid()), tree->nom());
                    owners.insert(QStringLiteral("bonsai_uuid"), tree->uuid());
                }
            }
            // Work 7 with the task "Taille" on the tree 42 "Pin noir" gives
            // photos/bonsai_42_Pin_noir/travaux/travail_7_Taille.
            relDir = QStringLiteral("photos/") + treeFolder + QStringLiteral("/travaux/")
                + travailFolderName(checkedFolderPart(ownerUuid), label);
            doneLine = QStringLiteral("🧰 Photo travail → ");
        } else if (type == QLatin1String("espece")) {
            // The folder is named by the uuid alone, so it does not depend on the species' name.
            // Nothing is replaced and no cover is set by this branch.
            const auto espece = EspeceRepository::instance().fetchEspeceByUuid(ownerUuid);
            if (!espece)
                throw AppError(QStringLiteral("Cette espèce n’existe plus dans la collection"));
            relDir = QStringLiteral("photos/especes/") + checkedFolderPart(espece->uuid());
            owners.insert(QStringLiteral("espece_uuid"), espece->uuid());
        } else {
            throw AppError::forGrower(QStringLiteral("Type de photo inconnu : « %1 »").arg(type));
        }

        // The copy comes before the transaction, so no row is committed for a file that is not yet
        // there. If the copy fails, no row has been written.
        const QString rel = copyToRelDir(sourcePath, relDir);
        // An empty uuid counts as none, and a new one is generated.
        const QString rowUuid = uuid && !uuid->isEmpty() ? *uuid : DatabaseCore::genUuid();
        const qint64 now = Clock::nowMs();
        // Declared outside the transaction because the files are deleted after it, from the list
        // it fills.
        QStringList replacedPaths;
        try {
            db->transaction([&] {
                // Empty for types without a replaceColumn; those also have no replaceType and no
                // ownerTable, so the value then goes unused.
                const QString owner = owners.value(replaceColumn).toString();
                // Has to come before the insert: the new row has the same owner and type and would
                // otherwise be removed with the old ones.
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
                // The cover is set in the same transaction as the photo row, with the same path,
                // uuid and time, so an owner is not left with a cover whose row was rolled back.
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
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Copie orpheline conservée : ") + errorText(e));
            }
            // The first failure is the one passed on, even when taking the copy back has failed as
            // well.
            throw;
        }
        // The replaced pictures go only now that the new one is recorded, and
        // a file that another row still names stays.
        for (const QString &old : replacedPaths) {
            // An old row may hold no path, or the very path just written, which must not be
            // deleted.
            if (old.isEmpty() || old == rel)
                continue;
            deleteFile(old);
        }
        // Empty for plain pot pictures and species, which are saved without a console line.
        if (!doneLine.isEmpty())
            LOG_CONSOLE(Info, doneLine + rel);
        return rel;
    } catch (const std::exception &e) {
        LOG_CONSOLE(Critical, QStringLiteral("❌ PhotoService.savePhoto: ") + errorText(e));
        throw;
    }
}

PhotoRecord PhotoService::addTravailPhoto(const QString &sourcePath, const QString &travailUuid)
{
    // Looked up here first because savePhoto would accept an unknown work. The photo's uuid is
    // also chosen here and handed over, so the returned record matches the stored row without
    // reading it back.
    const std::optional<Travail> work = TravailRepository::instance().fetchTravailByUuid(travailUuid);
    if (!work)
        throw AppError::forGrower(QStringLiteral("Cette intervention n’existe plus dans la collection"));
    PhotoRecord photo;
    photo.uuid = DatabaseCore::genUuid();
    photo.path = savePhoto(sourcePath, QStringLiteral("travail"), travailUuid, {}, photo.uuid);
    photo.type = QStringLiteral("travail");
    // The same call gives savePhoto the row's created_at, so the record and the row bear the same
    // date.
    photo.createdAt = travailPhotoDate(*work);
    photo.bonsaiUuid = work->bonsaiUuid();
    photo.travailUuid = travailUuid;
    photo.tacheTypeUuid = work->tacheTypeUuid().value_or(QString());
    return photo;
}

QString PhotoService::copyToRelDir(const QString &sourcePath, const QString &relDir)
{
    // The absolute folder is used for the copy only. What is returned, and what rows store, is the
    // relative path.
    const QString absDir = AppPaths::toAbsPath(relDir);
    makeFolder(absDir);
    const QString base = QStringLiteral("photo_") + QString::number(Clock::nowMs());
    const QString ext = extensionOf(sourcePath);
    try {
        // The clock gives the name, and the attempt number separates pictures that fall on the
        // same millisecond: photo_1000.jpg first, then photo_1000_1.jpg, photo_1000_2.jpg and so
        // on.
        const QString free = AppFile::copyToFreeName(sourcePath, absDir, [&](int attempt) {
            return attempt == 0 ? base + ext : base + QLatin1Char('_') + QString::number(attempt) + ext;
        });
        return relDir + QLatin1Char('/') + free;
    } catch (const FileWriteError &e) {
        // An error without a recognised cause goes on unchanged. The others are rebuilt with the
        // same reason, code and folder, but addressed to the log.
        if (e.cause() == FileWriteError::Cause::Other)
            throw;
        throw refusalForTheLog(e.reason(), e.systemError(), e.folder());
    }
}

// ---------------------------------------------------------------- clean-ups

void PhotoService::cleanLegacyFolders()
{
    const QString photos = basePhotoDirectory();
    // Nothing is cleaned when the photos root is missing or is itself a symbolic link.
    if (!isRealDir(photos))
        return;
    const QStringList names =
        QDir(photos).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : names) {
        // Current tree folders start with "bonsai_" and the uuid, so a "bonsai_temp" prefix can
        // also belong to a real tree. The prefix only makes a folder a candidate; the checks below
        // decide.
        if (!name.startsWith(QLatin1String("bonsai_temp")) && !name.startsWith(QLatin1String("bonsai-")))
            continue;
        // An archive may bring a tree whose uuid begins with "temp": its
        // folder is no leftover.
        if (PhotoFolders::isClaimed(name, QStringLiteral("bonsai")))
            continue;
        const QString path = join(photos, name);
        // A picture of it that a row still names stays.
        if (PhotoFolders::removeFolderUnlessNamed(path, photos))
            LOG_CONSOLE(Info, QStringLiteral("🧹 Ancien dossier supprimé : ") + path);
    }
}

// ---------------------------------------------------------------- hooks

void PhotoService::setImageEvictionHook(ImageEvictionHook hook)
{
    // The same lock under which clearImageCache takes its copy. An empty hook turns eviction off,
    // while a call already under way finishes with the former one.
    QMutexLocker lock(&g_hookMutex);
    g_evictionHook = std::move(hook);
}

void PhotoService::setPauseForTesting(std::function<void(int)> pause)
{
    Pause::set(std::move(pause));
}

} // namespace ormelune
