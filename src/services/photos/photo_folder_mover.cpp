/*
 * Moves and merges picture folders on disk, refusing a target name already in use, and can take
 * the work back. A single move is a rename, or a checked copy followed by removal when the two
 * places are on different devices. A merge is planned over the whole tree, journaled, then carried
 * out step by step, each finished move or drop being noted in a FolderMoves. From those notes map
 * turns an old relative path into its new one, and moveBack undoes the work.
 */
#include "services/photos/photo_folder_mover.h"

#include "platform/durable_file.h"
#include "storage/app_file.h"
#include "storage/rename_journal.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ormelune {

namespace {

// The first `skip` renames go through, the next `count` fail with `code`: with skip 1 and count 2,
// the second and third calls fail and the fourth goes through.
struct RenameFaults
{
    int code = 0;
    int count = 0;
    int skip = 0;
};
ORMELUNE_SEAM(InjectedRenameFaults, RenameFaults);

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// No slash is added beside an empty part: joining "" and "a.jpg" gives "a.jpg", where "/a.jpg"
// would be an absolute path.
QString join(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + QLatin1Char('/') + b;
}

// Exists as anything, a dangling link included.
bool taken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// QFileInfo looks through links in isDir and isFile, so links are ruled out apart; otherwise a
// merge could descend into a folder outside the tree.
bool isRealDir(const QFileInfo &info)
{
    return info.isDir() && !info.isSymLink();
}
bool isRealFile(const QFileInfo &info)
{
    return info.isFile() && !info.isSymLink();
}

std::error_code renameOnce(const QString &source, const QString &target)
{
    const int injected = InjectedRenameFaults::update([](std::optional<RenameFaults> &faults) {
        if (!faults || faults->count <= 0)
            return 0;
        if (faults->skip > 0) {
            --faults->skip;
            return 0;
        }
        --faults->count;
        return faults->code;
    });
    if (injected != 0)
        return std::error_code(injected, std::generic_category());
    // Never over anything: a name taken since it was checked makes the move fail.
    return std::error_code(DurableFile::renameWithoutReplacing(source, target), std::generic_category());
}

// Hidden, system and dangling entries count too: one left out would escape sameTree and make rmdir
// fail after a merge. Sorting lets sameTree compare two lists directly.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Copies a folder tree (or one file) to a place that does not exist yet.
// Links are not followed: a link in the photo tree cannot pull files from
// elsewhere into the copy.
void copyTree(const QString &source, const QString &target)
{
    const QFileInfo info(source);
    if (info.isSymLink())
        throw FileSystemError(QStringLiteral("Lien symbolique non copié : ") + source, QString(),
                              AppError::Audience::Grower);
    if (info.isFile()) {
        AppFile::copyFileAtomically(source, target);
        return;
    }
    // mkdir fails on a folder that exists, so a copy is never mixed into one. A pipe or socket
    // also lands here and gives an empty folder, which sameTree then refuses.
    if (!QDir().mkdir(target))
        throw FileSystemError(QStringLiteral("Impossible de créer le dossier « %1 »").arg(target), QString(),
                              AppError::Audience::Grower);
    for (const QString &name : entriesOf(source))
        copyTree(join(source, name), join(target, name));
}

bool sameTree(const QString &source, const QString &target)
{
    const QFileInfo s(source), t(target);
    if (isRealFile(s))
        return isRealFile(t) && PhotoFolderMover::sameContent(source, target);
    if (!isRealDir(s) || !isRealDir(t))
        return false;
    const QStringList names = entriesOf(source);
    if (names != entriesOf(target))
        return false;
    for (const QString &name : names)
        if (!sameTree(join(source, name), join(target, name)))
            return false;
    return true;
}

void removeConfined(const QString &path, const QString &confine)
{
    if (isRealDir(QFileInfo(path)))
        AppFile::deleteDirectoryWithin(path, confine);
    else
        AppFile::deleteFileWithin(path, confine);
}

} // namespace

// Looks for the nearest recorded ancestor: the whole path first, then one level less each turn,
// down to the empty path that stands for the whole folder. With "a/b" recorded as "a/c",
// "a/b/x.jpg" misses, "a/b" hits, and the result is "a/c" plus "/x.jpg".
std::optional<QString> FolderMoves::map(const QString &rel) const
{
    QString probe = rel;
    for (;;) {
        const auto it = m_moves.constFind(probe);
        // The empty key needs the join: with "" recorded as "new", "x.jpg" would otherwise become
        // "newx.jpg".
        if (it != m_moves.constEnd())
            return probe.isEmpty() ? join(it.value(), rel) : it.value() + rel.mid(probe.size());
        if (probe.isEmpty())
            return std::nullopt;
        const int slash = probe.lastIndexOf(QLatin1Char('/'));
        probe = slash < 0 ? QString() : probe.left(slash);
    }
}

void PhotoFolderMover::move(const QString &source, const QString &target) const
{
    for (const QString &p : {source, target})
        if (!AppFile::isInside(p, m_confine))
            throw AppError(QStringLiteral("🚨 Déplacement refusé hors de %1 : %2").arg(m_confine, p));
    if (taken(target))
        throw AppError::forGrower(QStringLiteral("Déplacement refusé : « %1 » existe déjà").arg(target));
    // The rows that name what moves follow only after it moved: the move is
    // in the journal first, so a crash in between can be mended.
    RenameJournal::cover(source, target);
    const std::error_code ec = renameOnce(source, target);
    if (!ec) {
        RenameJournal::checkpoint(QStringLiteral("move"));
        return;
    }
    if (ec == std::errc::cross_device_link) {
        // Once this returns the move counts as done, even if the original could not be removed.
        copyThenRemove(source, target);
        RenameJournal::checkpoint(QStringLiteral("move"));
        return;
    }
    const QString os = DurableFile::reasonText(ec.value());
    throw FileSystemError(QStringLiteral("Impossible de déplacer « %1 » vers « %2 » : %3").arg(source, target, os), os,
                          AppError::Audience::Grower);
}

void PhotoFolderMover::copyThenRemove(const QString &source, const QString &target) const
{
    try {
        copyTree(source, target);
        if (!sameTree(source, target))
            throw FileSystemError(QStringLiteral("Copie non conforme vers « %1 », l’original est conservé").arg(target),
                                  QString(), AppError::Audience::Grower);
    } catch (...) {
        // Only our own incomplete copy goes; the source is untouched.
        try {
            if (taken(target))
                removeConfined(target, m_confine);
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Copie partielle non retirée : ") + errorText(e));
        }
        throw;
    }
    // The copy is complete and checked: a source that cannot be removed only
    // leaves a duplicate behind.
    try {
        removeConfined(source, m_confine);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Original conservé après copie : ") + errorText(e));
    }
}

// `moves` gets an entry only after its step is done, so when a step throws it tells moveBack what
// there is to undo. Removed folders are not noted; moveBack makes them again as needed.
void PhotoFolderMover::mergeInto(const QString &source, const QString &target, FolderMoves &moves) const
{
    // The whole merge is decided first and journaled in one write; then it
    // is carried out step by step.
    QList<MergeStep> plan;
    QHash<QString, QSet<QString>> claimed;
    planLevel(source, target, QString(), plan, claimed);
    QList<RenameJournal::Move> journaled;
    for (const MergeStep &step : std::as_const(plan))
        if (step.kind != MergeStep::RemoveFolder)
            journaled.append({step.from, step.to});
    RenameJournal::cover(journaled);
    for (const MergeStep &step : std::as_const(plan)) {
        switch (step.kind) {
        case MergeStep::Move:
            move(step.from, step.to);
            moves.record(step.rel, step.relTo);
            break;
        case MergeStep::Drop:
            dropDuplicate(step.from, step.to);
            moves.recordDropped(step.rel);
            break;
        case MergeStep::RemoveFolder:
            // rmdir only takes an empty folder: an entry that came in after the planning stops the
            // merge instead of being lost.
            if (!QDir().rmdir(step.from))
                throw FileSystemError(QStringLiteral("Impossible de retirer le dossier vidé « %1 »").arg(step.from),
                                      QString(), AppError::Audience::Grower);
            break;
        }
    }
}

// Nothing moves while planning, so the disk does not show names already promised; `claimed` holds
// them for each target folder. If the target has a different "a.jpg" and the source has "a.jpg"
// and "a_1.jpg", the first is planned as "a_1.jpg" and the second, finding that name claimed,
// becomes "a_1_1.jpg".
void PhotoFolderMover::planLevel(const QString &source, const QString &target, const QString &relPrefix,
                                 QList<MergeStep> &plan, QHash<QString, QSet<QString>> &claimed) const
{
    for (const QString &name : entriesOf(source)) {
        const QString from = join(source, name);
        const QString to = join(target, name);
        const QString rel = join(relPrefix, name);
        const QFileInfo fromInfo(from), toInfo(to);
        if (!taken(to) && !claimed.value(target).contains(name)) {
            plan.append({MergeStep::Move, from, to, rel, rel});
            claimed[target].insert(name);
        } else if (isRealDir(fromInfo) && isRealDir(toInfo)) {
            planLevel(from, to, rel, plan, claimed);
        } else if (isRealFile(fromInfo) && isRealFile(toInfo) && !sameEntry(from, to) && sameContent(from, to)) {
            // Two paths that lead to one and the same file also have equal content without being
            // two copies, hence the sameEntry test before a drop.
            plan.append({MergeStep::Drop, from, to, rel, rel});
        } else {
            const QString free = freeName(target, name, claimed.value(target));
            plan.append({MergeStep::Move, from, join(target, free), rel, join(relPrefix, free)});
            claimed[target].insert(free);
        }
    }
    // Added after the level's entries and subfolders, so each folder is emptied before its removal
    // and `source` itself comes last.
    plan.append({MergeStep::RemoveFolder, source, QString(), relPrefix, QString()});
}

// Asks again what the plan found, because either file may have changed since. The journal holds
// the pair as a move from the duplicate to the kept file.
void PhotoFolderMover::dropDuplicate(const QString &file, const QString &kept) const
{
    if (!isRealFile(QFileInfo(file)) || !isRealFile(QFileInfo(kept)) || sameEntry(file, kept)
        || !sameContent(file, kept))
        throw AppError::forGrower(QStringLiteral("« %1 » n’est plus une copie de « %2 »").arg(file, kept));
    RenameJournal::cover(file, kept);
    AppFile::deleteFileWithin(file, m_confine);
    RenameJournal::checkpoint(QStringLiteral("move"));
}

// `source` is where the entries came from, `target` where they are now. A failure is logged and
// the other entries are still tried, so false means at least one did not go back.
bool PhotoFolderMover::moveBack(const QString &source, const QString &target, const FolderMoves &moves) const
{
    bool complete = true;
    // Folders before the entries they held, so that no record is undone twice.
    QStringList froms = moves.entries().keys();
    std::sort(froms.begin(), froms.end());
    for (const QString &fromRel : froms) {
        const QString from = join(target, moves.entries().value(fromRel));
        const QString back = join(source, fromRel);
        try {
            if (fromRel.isEmpty()) {
                // The whole folder moved (or only changed the case of its name).
                if (sameEntry(from, back))
                    renameSameFolder(from, back);
                else
                    move(from, back);
                continue;
            }
            const QString parent = QFileInfo(back).absolutePath();
            if (!QDir().mkpath(parent))
                throw FileSystemError(QStringLiteral("Impossible de créer le dossier « %1 »").arg(parent), QString(),
                                      AppError::Audience::Grower);
            if (taken(back))
                throw AppError::forGrower(QStringLiteral("« %1 » existe déjà").arg(back));
            if (moves.wasDropped(fromRel))
                AppFile::copyFileAtomically(from, back);
            else
                move(from, back);
        } catch (const std::exception &e) {
            complete = false;
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ Retour impossible de %1 vers %2 : %3").arg(from, back, errorText(e)));
        }
    }
    return complete;
}

// Goes through a free name in the same parent, because a direct move would find its target taken
// by the folder itself: "pin" becomes "Pin.renommage", then "Pin". If the second step fails, the
// first is undone and the error is thrown on.
void PhotoFolderMover::renameSameFolder(const QString &source, const QString &target) const
{
    const QFileInfo targetInfo(target);
    const QString parent = targetInfo.absolutePath();
    const QString temp = join(parent, freeName(parent, targetInfo.fileName() + QStringLiteral(".renommage")));
    move(source, temp);
    try {
        move(temp, target);
    } catch (...) {
        try {
            move(temp, source);
        } catch (const std::exception &e) {
            LOG_CONSOLE(
                Warning,
                QStringLiteral("⚠️ Dossier laissé sous son nom temporaire %1 : %2").arg(temp, errorText(e)));
        }
        throw;
    }
}

// Follows links, and is also true for two hard links to one file. An error, such as a missing
// path, counts as not the same.
bool PhotoFolderMover::sameEntry(const QString &a, const QString &b)
{
    std::error_code ec;
    const bool same = std::filesystem::equivalent(fsPath(a), fsPath(b), ec);
    return !ec && same;
}

bool PhotoFolderMover::sameContent(const QString &fileA, const QString &fileB)
{
    QFile a(fileA), b(fileB);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    constexpr qint64 chunk = 1 << 20;
    while (!a.atEnd()) {
        const QByteArray x = a.read(chunk);
        const QByteArray y = b.read(chunk);
        // An empty read before the end means reading failed; if both files did so, the loop could
        // go on for ever.
        if (x.isEmpty() || x != y)
            return false;
    }
    return a.error() == QFile::NoError && b.error() == QFile::NoError;
}

// The number goes before the last extension: "photo.jpg" gives "photo_1.jpg", then "photo_2.jpg".
// A leading dot starts no extension, so ".notes" gives ".notes_1". Nothing is reserved on disk, so
// the move that follows can still find the name taken.
QString PhotoFolderMover::freeName(const QString &folder, const QString &name, const QSet<QString> &claimed)
{
    const auto isTaken = [&](const QString &candidate) {
        return claimed.contains(candidate) || taken(join(folder, candidate));
    };
    if (!isTaken(name))
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = base + QLatin1Char('_') + QString::number(n) + ext;
        if (!isTaken(candidate))
            return candidate;
    }
}

void PhotoFolderMover::injectRenameFailuresForTesting(int code, int count, int skip)
{
    InjectedRenameFaults::set(RenameFaults{code, count, skip});
}

void PhotoFolderMover::clearFaultsForTesting()
{
    InjectedRenameFaults::reset();
}

} // namespace ormelune
