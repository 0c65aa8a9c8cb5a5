#pragma once

#include "models/bonsai.h"
#include "models/pending_template_travail.h"
#include "models/tache_type.h"
#include "widgets/screen_page.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ormelune {

class PendingGroupList;
class PendingGroupModel;
class SearchBarField;
class TreeCheckList;
class TreeCheckModel;
class WindowInputBlock;

// "Saisie groupée": one intervention recorded for many trees at once (simple
// mode), or the pending works of one care-programme day marked done for the
// trees that really got them (programme mode). Opened with the group uuid of
// a pending programme day, it starts on that day. Pops `true` after a save.
class GroupEntryScreen : public ScreenPage
{
    Q_OBJECT

public:
    struct PendingItem
    {
        QString travailUuid;
        QString bonsaiUuid;
        // The work's task type, which tells a tree's works of one day apart.
        std::optional<QString> tacheLibelle;
        QString bonsaiNom;
        std::optional<QString> bonsaiEspece;
        std::optional<QString> coverPhotoPath;
        std::optional<QString> travailCommentaire;
        bool checked = true;
    };
    // One programme day that still has works not done.
    struct PendingGroup
    {
        QString groupUuid;
        QString templateUuid;
        QString templateNom;
        QColor color;
        QDateTime date;
        // How many works wait on that day, and for how many trees (two
        // steps on one day give a tree two works): counted with the days,
        // then from the works read.
        qsizetype works = 0;
        qsizetype trees = 0;
        // The day's works, read when the day is first chosen; their ticks
        // are kept from then on.
        QList<PendingItem> items;
        bool itemsRead = false;
    };

    explicit GroupEntryScreen(const QString &groupUuid = {}, QWidget *parent = nullptr);

    // The pending days as listed, their works not read yet.
    static QList<PendingGroup> buildPendingGroups(const QList<PendingTemplateDay> &days);
    static QList<PendingItem> buildPendingItems(const QList<PendingTemplateTravail> &works);
    // The distinct trees of `items`.
    static qsizetype treeCount(const QList<PendingItem> &items);

    bool isLoaded() const { return m_loaded; }
    // A save or a validation is being written.
    bool isSaving() const { return m_saving; }
    bool isProgrammeMode() const { return m_programmeMode; }
    const QList<PendingGroup> &pendingGroups() const;
    // Index into pendingGroups(), -1 when none is chosen.
    int chosenGroupIndex() const;
    QDateTime effectiveDate() const { return m_effectiveDate; }
    const QSet<QString> &selection() const;
    // The tree lines of the simple mode.
    TreeCheckList *treeList() const { return m_treeList; }
    // The pending days and the chosen day's works of the programme mode.
    PendingGroupList *programmeList() const { return m_programmeList; }

protected:
    // Closing the window while a write runs waits for the write: the window
    // closes once it is done, with the grower's work saved.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Scrolls the page so that `line` (a rectangle of `list`) shows.
    void bringLineIntoView(QWidget *list, const QRect &line);
    // Something entered that leaving would lose: a type, a comment, another
    // day, a tree ticked; a work unticked or another effective date.
    bool hasEntries() const;
    // What the load reads, on a worker thread.
    struct Loaded
    {
        QList<Bonsai> bonsais;
        QList<TacheType> types;
        QList<PendingGroup> groups;
    };
    // With the works of `preselect`, the day the screen opens on.
    static Loaded read(const QString &preselect);
    void loadData();
    void showLoaded(Loaded loaded);
    void buildBody();
    QWidget *buildModeSwitch(QWidget *column);
    void buildSimplePanel(QWidget *column);
    void addTypeField(QVBoxLayout *s);
    void addTreeSelection(QVBoxLayout *s);
    void setProgrammeMode(bool programme);
    void setSaving(bool saving);
    // Runs `work` (a write of its own transaction) on a worker, the window
    // held still meanwhile; then `written` with what it returned, or the
    // failure told (after `failedText` when given).
    void write(std::function<int()> work, std::function<void(int)> written, const QString &failedText = {});
    void save();
    void saveSimple();
    void validateTemplate();

    // Simple mode
    void pickTacheType();
    void showTacheType();
    void showChosenDay();
    void applyFilter();
    void updateSelectionHeader();
    void selectOrDeselectAll();

    // Programme mode
    void buildProgrammePanel(QWidget *panel);
    void showProgramme();
    void showEffectiveDate();
    void chooseGroup(int index);

    const QString m_preselect;
    bool m_loaded = false;
    bool m_saving = false;
    bool m_closeWhenWritten = false;
    bool m_programmeMode = false;
    std::optional<TacheType> m_tacheType;
    QDateTime m_chosenDay;
    const QDate m_openedOn;
    bool m_effectiveDatePicked = false;
    TreeCheckModel *m_treeModel = nullptr;
    QString m_search;
    QList<TacheType> m_types;
    PendingGroupModel *m_groupModel = nullptr;
    QDateTime m_effectiveDate;

    QPointer<WindowInputBlock> m_inputBlock;
    QPointer<QWidget> m_focusBefore;
    QPushButton *m_saveButton = nullptr;
    QToolButton *m_savingIndicator = nullptr;
    QWidget *m_loadingView = nullptr;
    QScrollArea *m_scroll = nullptr;
    QToolButton *m_simpleSegment = nullptr;
    QToolButton *m_programmeSegment = nullptr;
    QWidget *m_simplePanel = nullptr;
    QWidget *m_programmePanel = nullptr;
    QWidget *m_noPendingGroup = nullptr;
    QLabel *m_pendingTitle = nullptr;
    PendingGroupList *m_programmeList = nullptr;
    QWidget *m_effectiveSection = nullptr;
    QPushButton *m_effectiveDateButton = nullptr;
    QLabel *m_shiftLine = nullptr;
    QPushButton *m_typeField = nullptr;
    QLabel *m_typeError = nullptr;
    QLineEdit *m_comment = nullptr;
    QPushButton *m_dayButton = nullptr;
    QLabel *m_selectionTitle = nullptr;
    QPushButton *m_selectAllButton = nullptr;
    SearchBarField *m_searchField = nullptr;
    QLabel *m_noTree = nullptr;
    TreeCheckList *m_treeList = nullptr;
};

} // namespace ormelune
