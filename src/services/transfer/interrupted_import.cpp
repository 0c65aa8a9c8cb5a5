#include "services/transfer/interrupted_import.h"

#include "platform/sqlite_database.h"
#include "services/transfer/import_journal.h"
#include "services/transfer/transfer_messages.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/safe_file.h"
#include "storage/work_folder.h"
#include "utils/errors.h"
#include "utils/file_stamps.h"
#include "utils/french_dates.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>

namespace ormelune {

namespace {

QString datedBackupPath(const QDateTime &startedAt)
{
    const QString stem = AppPaths::getRoot() + QStringLiteral("/backup_before_import_") + FileStamps::dashed(startedAt);
    for (int n = 0;; ++n) {
        const QString path = stem + (n == 0 ? QString() : QStringLiteral("_%1").arg(n)) + QStringLiteral(".db");
        if (!QFileInfo::exists(path))
            return path;
    }
}

// The dated copy made for the import begun at `startedAt`, when a start has
// already set it aside.
QString existingDatedBackup(const QDateTime &startedAt)
{
    const QString path = AppPaths::getRoot() + QStringLiteral("/backup_before_import_") + FileStamps::dashed(startedAt)
        + QStringLiteral(".db");
    return QFileInfo::exists(path) ? path : QString();
}

// A journal SQLite itself holds for no transaction (see journalIsStale):
// left by a writer killed before its journal's first flush, it would stay
// until the next write took it over. Once the database has opened and reads
// cleanly, and is idle, it goes. A journal SQLite would play back is never
// touched here.
void removeStaleJournal()
{
    try {
        auto db = DatabaseCore::instance().database();
        if (db->inTransaction())
            return;
        const QString journal = db->path() + QStringLiteral("-journal");
        // Looked at and removed under a transaction that writes nothing: no
        // write of this program can take the file over meanwhile.
        const bool removed = db->transaction([&] {
            const QFileInfo info(journal);
            if (info.isSymLink() || !info.isFile())
                return false;
            if (!InterruptedImport::journalIsStale(journal))
                return false;
            return AppFile::deleteFileWithin(journal, AppPaths::getRoot());
        });
        if (removed)
            LOG_CONSOLE(Info, QStringLiteral("🧹 Journal périmé de la base supprimé : ") + journal);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Journal périmé de la base non supprimé : ") + errorText(e));
    }
}

// Whether import_reports/ holds a report made at or after `startedAt`: the
// report of the import begun then (a later import settles this one's marker
// first). Only the names are read; nothing is created.
bool hasReportSince(qint64 startedAt)
{
    static const QRegularExpression reportName(QStringLiteral("^import_([0-9]{1,18})\\.json$"));
    const QString folder = AppPaths::getRoot() + QStringLiteral("/import_reports");
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = reportName.match(name);
        if (match.hasMatch() && match.captured(1).toLongLong() >= startedAt)
            return true;
    }
    return false;
}

// The extraction folders an export or import killed on the way left in
// import/: only their own names, never a symbolic link.
QFileInfoList extractionFolders()
{
    static const QRegularExpression extractionName(QStringLiteral("^\\.ormelune_import_[A-Za-z0-9]+$"));
    QFileInfoList found;
    const QString import = AppPaths::getRoot() + QStringLiteral("/import");
    for (const QFileInfo &folder : QDir(import).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!folder.isSymLink() && extractionName.match(folder.fileName()).hasMatch())
            found.append(folder);
    return found;
}

// The files and folders under `folder`, symbolic links counted, never
// followed.
qsizetype entriesUnder(const QString &folder)
{
    qsizetype count = 0;
    for (const QFileInfo &entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        ++count;
        if (entry.isDir() && !entry.isSymLink())
            count += entriesUnder(entry.absoluteFilePath());
    }
    return count;
}

// Removes `folder` whole, inside `within`, through the confined-deletion
// helpers, telling `removedOne` after each entry: an import killed while
// it placed pictures leaves tens of thousands of them unpacked.
void removeTelling(const QString &folder, const QString &within, const std::function<void()> &removedOne)
{
    for (const QFileInfo &entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink())
            removeTelling(entry.absoluteFilePath(), within, removedOne);
        else
            AppFile::deleteFileWithin(entry.absoluteFilePath(), within);
        removedOne();
    }
    AppFile::deleteDirectoryWithin(folder, within);
}

// The lines of the import's marker: about one per file, link and folder
// the tidying looks at.
qsizetype markerLines()
{
    QFile file(ImportJournal::markerPath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qsizetype lines = 0;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 20);
        lines += chunk.count('\n');
    }
    return lines;
}

[[noreturn]] void restoreFailed(const QString &reason)
{
    throw AppError::forGrower(QStringLiteral("La copie d’avant l’import n’a pas pu être restaurée : %1. "
                                             "Votre collection est restée telle qu’elle était.")
                                  .arg(reason));
}

// settle(); with `keepWhatIsLeft`, files that should go but cannot be
// removed keep the marker (noted as ended) and are returned.
std::optional<InterruptedImport::LeftToTidy> settleFiles(bool keepWhatIsLeft,
                                                         const std::function<void(double)> &progress = {})
{
    const auto content = ImportJournal::read();
    if (!content)
        return std::nullopt;
    auto db = DatabaseCore::instance().database();
    QStringList notRemoved;
    ImportJournal::reconcile(*db, *content, &notRemoved, progress);
    if (keepWhatIsLeft && !notRemoved.isEmpty()) {
        // Files that should go but cannot stay listed: the marker stays,
        // noted as ended, and the next start tries again without asking.
        if (!content->ended && !ImportJournal::markEndedOnDisk())
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ Marqueur d'import non noté comme terminé : ")
                            + ImportJournal::markerPath());
        InterruptedImport::LeftToTidy left;
        left.archive = content->archive;
        if (content->startedAt > 0)
            left.startedAt = QDateTime::fromMSecsSinceEpoch(content->startedAt);
        left.files = int(notRemoved.size());
        left.reason = notRemoved.first();
        while (left.reason.endsWith(QLatin1Char('.')))
            left.reason.chop(1);
        if (!left.reason.isEmpty())
            left.reason[0] = left.reason.at(0).toLower();
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Rangement de l'import laissé au prochain démarrage : %1 fichier(s) non "
                                   "supprimé(s)")
                        .arg(left.files));
        return left;
    }
    if (!ImportJournal::removeMarker()) {
        // Tidied, but the marker stays: it says the import ended, so that
        // the next start tidies again without asking about it.
        if (!ImportJournal::markEndedOnDisk())
            throw AppError::forGrower(QStringLiteral("Le marqueur de l’import interrompu ne peut pas être retiré : ")
                                      + ImportJournal::markerPath());
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Marqueur d'import non retiré, noté comme terminé : ")
                        + ImportJournal::markerPath());
    }
    LOG_CONSOLE(Info, QStringLiteral("✅ Fichiers de l'import interrompu remis en ordre"));
    return std::nullopt;
}

} // namespace

QString InterruptedImport::backupPath()
{
    return AppPaths::getRoot() + QStringLiteral("/backup_before_import.db");
}

QString InterruptedImport::pendingBackupPath()
{
    return AppPaths::getRoot() + QStringLiteral("/backup_before_import.en_cours.db");
}

bool InterruptedImport::journalIsStale(const QString &journal)
{
    QFile file(journal);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char first = 0;
    const qint64 read = file.read(&first, 1);
    // SQLite plays a journal back only when its first byte is not zero: it
    // writes the header's magic zeroed until the journal is flushed, and
    // zeroes it again once the transaction is over. An empty journal reads
    // as zero.
    return read == 0 || (read == 1 && first == 0);
}

std::optional<InterruptedImport::Found> InterruptedImport::find()
{
    const auto content = ImportJournal::read();
    // An import that ended and told the grower left only files to tidy:
    // nothing to ask about.
    if (!content || content->ended)
        return std::nullopt;
    Found found;
    // Every marker an import writes begins with its moment.
    found.damaged = content->startedAt <= 0;
    if (!found.damaged)
        found.startedAt = QDateTime::fromMSecsSinceEpoch(content->startedAt);
    found.archive = content->archive;
    found.committed = content->committed && !found.damaged;
    const QString backup = content->backup.isEmpty() ? backupPath() : content->backup;
    if (!found.damaged)
        found.keptBackup = existingDatedBackup(found.startedAt);
    if (found.keptBackup.isEmpty() && QFileInfo(backup).isFile()) {
        const QString dated = datedBackupPath(found.damaged ? QFileInfo(backup).lastModified() : found.startedAt);
        bool kept = false;
        try {
            kept = SafeFile::renameWithoutReplacing(backup, dated);
        } catch (const AppError &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ ") + errorText(e));
        }
        if (kept) {
            found.keptBackup = dated;
            LOG_CONSOLE(Info, QStringLiteral("🧾 Copie d'avant l'import interrompu conservée : ") + dated);
        } else {
            found.keptBackup = backup;
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Copie d'avant l'import laissée sous son nom : ") + backup);
        }
    }
    if (found.damaged)
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Import interrompu trouvé, marqueur endommagé : ")
                        + ImportJournal::markerPath());
    else
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Import interrompu trouvé (commencé le %1, archive %2)")
                        .arg(FrenchDates::moment(found.startedAt), found.archive));
    return found;
}

void InterruptedImport::restore(const QString &keptBackup)
{
    if (keptBackup.isEmpty() || !QFileInfo(keptBackup).isFile())
        restoreFailed(QStringLiteral("la copie est introuvable"));
    DatabaseCore::instance().close();
    sqlite3 *source = nullptr;
    sqlite3 *target = nullptr;
    const auto closeBoth = [&] {
        sqlite3_close(source);
        sqlite3_close(target);
    };
    if (sqlite3_open_v2(QFile::encodeName(keptBackup).constData(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || sqlite3_open_v2(QFile::encodeName(AppPaths::getDatabasePath()).constData(), &target,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(target ? target : source));
        closeBoth();
        restoreFailed(reason);
    }
    // SQLite copies every page in one write transaction of the target: the
    // database is replaced whole or not at all.
    sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(target));
        closeBoth();
        restoreFailed(reason);
    }
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    const QString reason = QString::fromUtf8(sqlite3_errmsg(target));
    closeBoth();
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        restoreFailed(reason);
    LOG_CONSOLE(Info, QStringLiteral("🔄 Collection restaurée depuis la copie d'avant l'import : ") + keptBackup);
    // The import is undone: nothing of it is left to ask about, nor a
    // report to miss. Only its files remain to tidy.
    if (!ImportJournal::markEndedOnDisk())
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Marqueur d'import non noté comme terminé : ")
                        + ImportJournal::markerPath());
}

void InterruptedImport::settle()
{
    settleFiles(false);
}

void InterruptedImport::settleBeforeImport()
{
    find();
    settle();
}

std::optional<InterruptedImport::LeftToTidy> InterruptedImport::tidyAtStart(const std::function<void(double)> &progress)
{
    // The way is shared between the import's files and the folders it
    // unpacked, each as long as what it holds.
    double settledShare = 1;
    if (progress) {
        qsizetype unpacked = 0;
        for (const QFileInfo &folder : extractionFolders())
            unpacked += entriesUnder(folder.absoluteFilePath());
        const qsizetype listed = markerLines();
        if (listed + unpacked > 0)
            settledShare = double(listed) / double(listed + unpacked);
    }
    const auto settling = [&progress, settledShare](double share) {
        if (progress)
            progress(share * settledShare);
    };
    // Committed, not ended: the import was stopped between its commit and the
    // end of its report. Read before the settling removes the marker.
    std::optional<LeftToTidy> reportLeft;
    try {
        if (const auto content = ImportJournal::read();
            content && content->committed && !content->ended && !hasReportSince(content->startedAt)) {
            LeftToTidy missing;
            missing.archive = content->archive;
            if (content->startedAt > 0)
                missing.startedAt = QDateTime::fromMSecsSinceEpoch(content->startedAt);
            missing.reportMissing = true;
            reportLeft = missing;
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ Rapport de l'import interrompu introuvable : ") + content->archive);
        }
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Marqueur d'import illisible : ") + errorText(e));
    }
    std::optional<LeftToTidy> left;
    try {
        left = settleFiles(true, settling);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Rangement de l'import laissé au prochain démarrage : ") + errorText(e));
        const auto content = ImportJournal::read();
        if (content && !content->ended && !ImportJournal::markEndedOnDisk())
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ Marqueur d'import non noté comme terminé : ")
                            + ImportJournal::markerPath());
        LeftToTidy what;
        if (content) {
            what.archive = content->archive;
            if (content->startedAt > 0)
                what.startedAt = QDateTime::fromMSecsSinceEpoch(content->startedAt);
            what.files = int(content->newFiles.size() + content->links.size());
        }
        // A database failure by its kind (a full disk names the collection's
        // folder), anything else in the words it was written with.
        what.reason =
            dynamic_cast<const DatabaseError *>(&e) ? TransferMessages::failureKind(e) : TransferMessages::reason(e);
        while (what.reason.endsWith(QLatin1Char('.')))
            what.reason.chop(1);
        left = what;
    }
    // The start has opened the database (and SQLite played back any journal
    // that still held a transaction).
    removeStaleJournal();
    removeLeftovers([&progress, settledShare](double share) {
        if (progress)
            progress(settledShare + share * (1 - settledShare));
    });
    try {
        DatabaseCore::removeUnfinishedBackup(backupPath());
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Copie inachevée d'avant l'import non retirée : ") + errorText(e));
    }
    if (reportLeft) {
        if (!left)
            return reportLeft;
        left->reportMissing = true;
    }
    return left;
}

int InterruptedImport::removeLeftovers(const std::function<void(double)> &progress)
{
    int removed = 0;
    const QString root = AppPaths::getRoot();
    const auto attempt = [&](const std::function<bool()> &remove, const QString &path) {
        try {
            if (remove()) {
                ++removed;
                LOG_CONSOLE(Info, QStringLiteral("🧹 Reste d'un transfert interrompu supprimé : ") + path);
            }
        } catch (const std::exception &e) {
            LOG_CONSOLE(
                Warning,
                QStringLiteral("⚠️ Reste d'un transfert interrompu non supprimé %1 : %2").arg(path, errorText(e)));
        }
    };
    // Only names the exports write: bonsai_export_…, bonsai_delta_… and
    // bonsai_<uuid>_<name>_… archives, while they are being written.
    static const QRegularExpression partName(QStringLiteral("^bonsai_.+\\.zip\\.part$"));
    const QString exports = AppPaths::getExportDir();
    for (const QFileInfo &file : QDir(exports).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (file.isSymLink() || !partName.match(file.fileName()).hasMatch())
            continue;
        const QString path = file.absoluteFilePath();
        attempt([&] { return AppFile::deleteFileWithin(path, exports); }, path);
    }
    for (const QString &path : {pendingBackupPath(), pendingBackupPath() + QStringLiteral(".part")}) {
        const QFileInfo file(path);
        if (file.isFile() && !file.isSymLink())
            attempt([&] { return AppFile::deleteFileWithin(path, root); }, path);
    }
    const QString import = root + QStringLiteral("/import");
    const QFileInfoList extracted = extractionFolders();
    if (!progress) {
        for (const QFileInfo &folder : extracted) {
            const QString path = folder.absoluteFilePath();
            attempt([&] { return AppFile::deleteDirectoryWithin(path, import); }, path);
        }
    } else {
        qsizetype total = 0, done = 0;
        for (const QFileInfo &folder : extracted)
            total += entriesUnder(folder.absoluteFilePath());
        // The end is told once the folders themselves are gone.
        const auto removedOne = [&] {
            if (++done % 256 == 0 && done < total)
                progress(double(done) / double(total));
        };
        for (const QFileInfo &folder : extracted) {
            const QString path = folder.absoluteFilePath();
            attempt(
                [&] {
                    removeTelling(path, import, removedOne);
                    return true;
                },
                path);
        }
        progress(1);
    }
    removed += WorkFolder::removeLeftovers();
    return removed;
}

} // namespace ormelune
