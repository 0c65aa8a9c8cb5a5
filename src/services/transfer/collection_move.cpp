#include "services/transfer/collection_move.h"

#include "platform/known_folders.h"
#include "services/transfer/import_export_service.h"
#include "services/transfer/interrupted_move.h"
#include "storage/collection_lock.h"
#include "storage/database_core.h"
#include "storage/work_folder.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QDir>
#include <QFileInfo>

namespace ormelune {

namespace {

ORMELUNE_SEAM(StepHook, void(const char *step));

void reached(const char *step)
{
    StepHook::reached(step);
}

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

const char *nameOf(CollectionMove::Step step)
{
    switch (step) {
    case CollectionMove::Step::lockTarget: return "verrou";
    case CollectionMove::Step::closeDatabase: return "base fermée";
    case CollectionMove::Step::copy: return "copie";
    case CollectionMove::Step::noteOldRoot: return "note";
    case CollectionMove::Step::switchRoots: return "bascule";
    case CollectionMove::Step::clearPointer: return "repère retiré";
    case CollectionMove::Step::emptyOldRoot: return "vidage";
    case CollectionMove::Step::done:
    case CollectionMove::Step::failed: break;
    }
    return "fin";
}

} // namespace

std::optional<CollectionMove::Refusal> CollectionMove::refusal(Kind kind, const QString &oldRoot, const QString &target)
{
    using Reason = Refusal::Reason;
    if (CollectionMover::samePath(target, oldRoot))
        return Refusal{Reason::sameFolder, {}};
    // The old root's items are deleted at the end: a target inside them
    // would go with them, and a root inside the target would be copied into
    // itself.
    if (CollectionMover::overlaps(target, oldRoot))
        return Refusal{Reason::nested, {}};
    // The copy an interrupted move of this very collection left there (its
    // disk was not plugged in at the start that would have taken it away):
    // taken away now, so that the move can begin again.
    if (InterruptedMove::pointsTo(oldRoot, target)) {
        if (const auto told = InterruptedMove::takeBackCopy(oldRoot))
            LOG_CONSOLE(Info, QStringLiteral("🧹 ") + told->text);
    }
    if (const auto source = InterruptedMove::unfinishedSource(target))
        return Refusal{Reason::unfinishedCopy, *source};
    if (QFileInfo::exists(target + QStringLiteral("/ormelune.db")))
        return Refusal{Reason::databaseThere, {}};
    try {
        CollectionMover::checkNoNameClash(oldRoot, target, kind == Kind::toPortable);
    } catch (const std::exception &e) {
        return Refusal{Reason::nameClash, errorText(e)};
    }
    return std::nullopt;
}

QString CollectionMove::portableFolder()
{
    return cleanAbsolute(KnownFolders::executableDir() + QStringLiteral("/Ormelune"));
}

CollectionMove::CollectionMove(Kind kind, const QString &oldRoot, const QString &target)
    : m_kind(kind), m_oldRoot(oldRoot), m_target(cleanAbsolute(target))
{
}

bool CollectionMove::runsOnWorker(Step step)
{
    return step == Step::copy || step == Step::emptyOldRoot;
}

void CollectionMove::runStep(const Progress &progress, const std::atomic_bool &cancelled)
{
    reached(nameOf(m_step));
    switch (m_step) {
    case Step::lockTarget:
        m_createdTarget = !QFileInfo(m_target).isDir() && !QFileInfo::exists(m_target);
        // Before the target is made or locked: a start after a stop here
        // takes away the folder and the lock the move left.
        InterruptedMove::pointTo(m_oldRoot, m_target, {}, m_createdTarget);
        m_pointed = true;
        if (m_createdTarget && !QDir().mkpath(m_target))
            throw AppError::forGrower(QStringLiteral("Impossible de créer le dossier « %1 ».").arg(m_target));
        CollectionMover::checkWritable(m_target);
        // Before anything is copied or switched: from here on no other
        // program can open the new root, and none has it open.
        CollectionLock::acquireAlso(m_target);
        m_locked = true;
        m_step = Step::closeDatabase;
        return;
    case Step::closeDatabase:
        // The file is copied, never moved: the database must not be written
        // while its copy is made.
        DatabaseCore::instance().close();
        m_step = Step::copy;
        return;
    case Step::copy:
        m_plan = m_kind == Kind::toPortable ? CollectionMover::planDirectoryCopy(m_oldRoot, m_target)
                                            : CollectionMover::planCollectionCopy(m_oldRoot, m_target);
        m_plan.targetCreated = m_createdTarget;
        CollectionMover::checkFreeSpace(m_target, m_plan.totalBytes);
        // A failure takes back what it copied itself.
        CollectionMover::copyAndVerify(m_plan, m_created, progress, cancelled);
        m_copied = true;
        m_step = Step::noteOldRoot;
        return;
    case Step::noteOldRoot:
        // Before the configuration names the new root: a start there that
        // finds the old items not all deleted deletes the rest, once it knows
        // the grower did not use them since.
        OldRootEmptying::note(m_oldRoot, m_target);
        m_noted = true;
        m_step = Step::switchRoots;
        return;
    case Step::switchRoots:
        m_configuration = RootSwitch::Saved::take();
        RootSwitch::switchTo(m_kind == Kind::toPortable ? RootSwitch::Mode::portable
                                                        : (m_kind == Kind::toDefault ? RootSwitch::Mode::defaultFolder
                                                                                     : RootSwitch::Mode::folder),
                             m_target, *m_configuration);
        reached("configuration enregistrée");
        DatabaseCore::instance().init();
        ImportExportService().rebaseAllPathsForCurrentRoot();
        m_step = Step::clearPointer;
        return;
    case Step::clearPointer:
        // The collection opens from the new root from now on: nothing of
        // the move is taken back any more.
        m_configuration.reset();
        m_pointed = false;
        m_copied = false;
        m_noted = false;
        m_locked = false;
        InterruptedMove::clearPointer(m_oldRoot);
        m_step = Step::emptyOldRoot;
        return;
    case Step::emptyOldRoot:
        m_emptying = OldRootEmptying::run(m_target, false);
        m_step = Step::done;
        // The old root's lock went with its emptying; this one is the
        // program's now.
        CollectionLock::keepOnly(m_target);
        return;
    case Step::done:
    case Step::failed: return;
    }
}

void CollectionMove::run(const Progress &progress)
{
    const std::atomic_bool cancelled{false};
    try {
        while (!isOver())
            runStep(progress, cancelled);
    } catch (...) {
        takeBack();
        throw;
    }
}

void CollectionMove::takeBack()
{
    if (m_step == Step::clearPointer || m_step == Step::emptyOldRoot || m_step == Step::done) {
        // Switched: the collection is whole at the target, and the emptying
        // is the next start's.
        return;
    }
    if (m_configuration) {
        // Back to the old root, untouched: configuration and database.
        DatabaseCore::instance().close();
        m_configuration->restore();
        m_configuration.reset();
    }
    if (m_noted)
        OldRootEmptying::forget(m_target);
    m_noted = false;
    if (m_copied) {
        // No half collection left in the target.
        CollectionMover::removeCreated(m_created, m_target);
        InterruptedMove::clearMarks(m_oldRoot, m_target);
    } else if (m_pointed && !InterruptedMove::unfinishedSource(m_target)) {
        // Nothing copied stays there: the pointer goes. A copy that could not
        // be taken away whole keeps both marks, for the next start.
        InterruptedMove::clearPointer(m_oldRoot);
    }
    m_copied = false;
    m_pointed = false;
    m_created = {};
    if (m_locked)
        CollectionLock::release(m_target);
    m_locked = false;
    if (m_createdTarget) {
        // The folders the switch made there, when they are empty.
        for (const QString &name : {QStringLiteral("photos"), QStringLiteral("import"), QStringLiteral("exports"),
                                    QStringLiteral("espece_documents"), QStringLiteral("biblio_documents"),
                                    QStringLiteral("backup_auto"), WorkFolder::folderName()})
            QDir(m_target).rmdir(name);
        QDir().rmdir(m_target);
    }
    m_step = Step::failed;
}

void CollectionMove::setStepHookForTesting(std::function<void(const char *step)> hook)
{
    StepHook::set(std::move(hook));
}

} // namespace ormelune
