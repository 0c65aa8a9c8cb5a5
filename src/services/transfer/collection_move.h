#pragma once

#include "services/transfer/collection_mover.h"
#include "services/transfer/old_root_emptying.h"
#include "services/transfer/root_switch.h"

#include <QString>
#include <atomic>
#include <functional>
#include <optional>

namespace ormelune {

// Moving the collection to another folder, one state per step:
//
//   lockTarget    the old root pointing to the target (InterruptedMove), the
//                 target made when missing, checked writable, locked
//   closeDatabase the database closed: the file is copied, never moved
//   copy          every item copied, flushed and verified, the target marked
//                 unfinished meanwhile
//   noteOldRoot   the target notes the old root and its state
//                 (OldRootEmptying)
//   switchRoots   the configuration names the target, the database opens
//                 there, the stored paths follow
//   clearPointer  the old root no longer points to the target
//   emptyOldRoot  the old root is emptied, unless it was used since the note
//   done
//
// A move stopped anywhere (the program killed, a power cut) is settled at
// the next start from its marks, by the same code: before the switch the
// copy is taken back, after it the emptying is finished (InterruptedMove::
// settle). A step that fails takes back everything the move did (takeBack),
// so that the old root and the configuration are as before.
//
// The copy and the emptying are long: they may run on a worker thread. The
// other steps use the database and the configuration, and run on the thread
// that owns them.
class CollectionMove
{
public:
    enum class Kind
    {
        toFolder,
        toDefault,
        toPortable,
    };
    enum class Step
    {
        lockTarget,
        closeDatabase,
        copy,
        noteOldRoot,
        switchRoots,
        clearPointer,
        emptyOldRoot,
        done,
        failed,
    };

    // What stands in the way of moving the collection of `oldRoot` to
    // `target`, found before anything is touched; none when nothing does. A
    // copy a stopped move of this collection left in the target is taken
    // back first, so that the move can begin again.
    struct Refusal
    {
        enum class Reason
        {
            sameFolder,     // the target is the collection's folder
            nested,         // one folder inside the other
            unfinishedCopy, // a copy another move did not finish: `detail` is where it came from
            databaseThere,  // the target holds a database already
            nameClash,      // the target holds entries of the same names: `detail` says which
        };
        Reason reason;
        QString detail;
    };
    static std::optional<Refusal> refusal(Kind kind, const QString &oldRoot, const QString &target);

    // "Ormelune" beside the executable.
    static QString portableFolder();

    CollectionMove(Kind kind, const QString &oldRoot, const QString &target);

    Kind kind() const { return m_kind; }
    const QString &oldRoot() const { return m_oldRoot; }
    const QString &target() const { return m_target; }
    Step step() const { return m_step; }
    static bool runsOnWorker(Step step);
    bool isOver() const { return m_step == Step::done || m_step == Step::failed; }

    using Progress = CollectionMover::Progress;
    // Runs the step the move is in and goes on to the next. A failure throws
    // (CollectionInUseError when another program has the target open,
    // AppError otherwise) and leaves the move in the step that failed, for
    // takeBack().
    void runStep(const Progress &progress, const std::atomic_bool &cancelled);
    // Every step in this thread, taken back on failure and rethrown.
    void run(const Progress &progress = {});

    // Undoes what the move did before its switch went through: the copy,
    // its marks, the note, the configuration, the target's lock and the
    // folders it made. Once switched, nothing is undone: the emptying is left
    // to the next start. Ends in Step::failed.
    void takeBack();

    // Once done: what the emptying leaves to tell (the old root kept, or not
    // wholly emptied); empty when it went.
    QString leftToTell() const { return m_emptying.text; }

    // Test seam: a hook at the start of each step with its name ("verrou",
    // "base fermée", "copie", "note", "bascule", "repère retiré", "vidage"),
    // and once the configuration names the target ("configuration
    // enregistrée").
    static void setStepHookForTesting(std::function<void(const char *step)> hook);

private:
    Kind m_kind;
    QString m_oldRoot;
    QString m_target;
    Step m_step = Step::lockTarget;
    bool m_createdTarget = false;
    bool m_pointed = false;
    bool m_locked = false;
    bool m_copied = false;
    bool m_noted = false;
    CollectionMover::Plan m_plan;
    CollectionMover::Created m_created;
    std::optional<RootSwitch::Saved> m_configuration; // while the switch can be undone
    OldRootEmptying::Outcome m_emptying;
};

} // namespace ormelune
