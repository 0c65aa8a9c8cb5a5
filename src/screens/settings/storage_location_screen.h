#pragma once

#include "services/transfer/collection_move.h"
#include "widgets/screen_page.h"

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace ormelune {

class CollectionMoveJob;

// Where the collection lives, and the ways to change it: point the
// application at another folder, move the collection there, move it back to
// the default folder, or move it beside the executable (portable mode).
//
// The page asks and shows progress; the move itself, step by step, is a
// CollectionMove run by a CollectionMoveJob: a copy off the user-interface
// thread, verified, then the switch of the configuration and the database to
// the new root, and only then the old root emptied. Any failure before that
// last step, or the page going away during the copy, leaves the old root and
// the configuration as they were.
class StorageLocationScreen : public ScreenPage
{
    Q_OBJECT

public:
    // The answer of the "new folder" dialog.
    enum class MoveAction
    {
        none,
        useOnly,
        moveCollection
    };

    explicit StorageLocationScreen(QWidget *parent = nullptr);
    ~StorageLocationScreen() override;

    bool isBusy() const { return m_busy; }
    // A question of the page is waiting for its answer.
    bool isAsking() const { return m_asking; }

    // Test seam: the next "new folder" dialogs answer these, in order, without
    // being shown.
    static void queueMoveActionAnswer(MoveAction action);
    static void clearQueuedMoveActions();

private:
    void loadCurrentConfig();
    void pickDirectory();
    // Asks what to do with a picked folder; `answered` gets the choice unless
    // a move started meanwhile.
    void askMoveAction(const QString &path, std::function<void(MoveAction)> answered);
    // A yes/no question over the page, answered the same way.
    void confirm(const QString &title, const QString &text, const QString &yesLabel,
                 std::function<void(bool yes)> answered);
    // Opens the collection a folder already holds; a folder without a
    // database is not taken, and moving the collection there is offered.
    void justUseDirectory(const QString &path);
    void moveCollectionTo(const QString &path, bool resetToDefault = false);
    void resetToDefaultFolder();
    void activatePortableMode();
    void enablePortableMode();

    // True, with the refusal shown, when the move cannot begin.
    bool refused(CollectionMove::Kind kind, const QString &oldRoot, const QString &target);
    void startMove(CollectionMove::Kind kind, const QString &target);
    void onMoveFinished();
    void failMove(CollectionMove::Kind kind, const QString &error);
    void setBusy(bool busy, const QString &step = {});

    bool m_busy = true;
    bool m_asking = false; // a question is open: nothing else is asked
    bool m_backWasVisible = false;
    bool m_backHidden = false;
    QStackedWidget *m_stack = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressLabel = nullptr;
    QLabel *m_rootLabel = nullptr;
    QLabel *m_modeLabel = nullptr;
    QPushButton *m_pickButton = nullptr;
    QPushButton *m_defaultButton = nullptr;
    QPushButton *m_portableButton = nullptr;

    CollectionMoveJob *m_job = nullptr; // while a move runs
};

} // namespace ormelune
