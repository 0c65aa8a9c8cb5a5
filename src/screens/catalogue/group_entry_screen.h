#pragma once

#include "models/bonsai.h"
#include "models/tache_type.h"
#include "utils/row.h"
#include "widgets/screen_page.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ormelune {

class SearchBarField;
class TreeCheckList;
class TreeCheckModel;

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
        QList<PendingItem> items;
    };

    explicit GroupEntryScreen(const QString &groupUuid = {}, QWidget *parent = nullptr);

    // Pending works (planned date ascending) gathered by day group, earliest
    // day first; rows without a group are left out.
    static QList<PendingGroup> buildPendingGroups(const QList<Row> &rows);

    bool isLoaded() const { return m_loaded; }
    bool isProgrammeMode() const { return m_programmeMode; }
    // True while the programme mode's cards are still being laid out.
    bool isBuildingProgramme() const { return m_buildingProgramme; }
    const QList<PendingGroup> &pendingGroups() const { return m_groups; }
    // Index into pendingGroups(), -1 when none is chosen.
    int chosenGroupIndex() const { return m_chosenGroup; }
    QDateTime effectiveDate() const { return m_effectiveDate; }
    const QSet<QString> &selection() const;
    // The tree lines of the simple mode.
    TreeCheckList *treeList() const { return m_treeList; }

private:
    // What the load reads, on a worker thread.
    struct Loaded
    {
        QList<Bonsai> bonsais;
        QList<TacheType> types;
        QList<PendingGroup> groups;
    };
    static Loaded read();
    void loadData();
    void showLoaded(Loaded loaded);
    void buildBody();
    void setProgrammeMode(bool programme);
    void setSaving(bool saving);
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
    void rebuildProgramme();
    // Lays out the programme mode's next cards and works, a slice of time
    // at a time, then the effective date; `build` is the rebuild it belongs
    // to, dropped once a newer one started.
    void buildProgrammeSlice(int build);
    void showEffectiveDate();
    void chooseGroup(int index);

    const QString m_preselect;
    bool m_loaded = false;
    bool m_saving = false;
    bool m_programmeMode = false;
    std::optional<TacheType> m_tacheType;
    QDateTime m_chosenDay;
    TreeCheckModel *m_treeModel = nullptr;
    QString m_search;
    QList<TacheType> m_types;
    QList<PendingGroup> m_groups;
    int m_chosenGroup = -1;
    QDateTime m_effectiveDate;
    int m_programmeBuild = 0;
    bool m_buildingProgramme = false;
    int m_cardsBuilt = 0;
    class PendingGroupCard *m_chosenCard = nullptr;

    QPushButton *m_saveButton = nullptr;
    QToolButton *m_savingIndicator = nullptr;
    QWidget *m_loadingView = nullptr;
    QScrollArea *m_scroll = nullptr;
    QToolButton *m_simpleSegment = nullptr;
    QToolButton *m_programmeSegment = nullptr;
    QWidget *m_simplePanel = nullptr;
    QWidget *m_programmePanel = nullptr;
    QVBoxLayout *m_programmeLayout = nullptr;
    QPushButton *m_typeField = nullptr;
    QLineEdit *m_comment = nullptr;
    QPushButton *m_dayButton = nullptr;
    QLabel *m_selectionTitle = nullptr;
    QPushButton *m_selectAllButton = nullptr;
    SearchBarField *m_searchField = nullptr;
    QLabel *m_noTree = nullptr;
    TreeCheckList *m_treeList = nullptr;
};

} // namespace ormelune
