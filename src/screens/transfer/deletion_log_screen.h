#pragma once

#include "screens/transfer/deletion_log_list.h"
#include "storage/deletion_log_service.h"
#include "widgets/screen_page.h"

#include <QList>
#include <QString>

class QLabel;
class QStackedWidget;
class QTabWidget;
class QToolButton;

namespace ormelune {

class BusySpinner;
class PillBadge;

// The deletion log in two tabs: the suggested deletions (objects that still
// exist here, usually deleted on another installation and brought in by an
// import), which the grower applies here or ignores; and the deletions to
// transmit (objects already gone here), which a delta export carries. The
// whole log can be emptied once every installation is in step.
//
// A suggestion is applied through DeletionLogApply, off the interface thread:
// the object's own delete, with its whole cascade (works, photos, reminders,
// folders). An entry whose type this program does not know is listed and can
// be ignored, never applied.
//
// Each tab's entries are read and sorted under their headings on a worker,
// and drawn by one view over a model (DeletionLogList).
class DeletionLogScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit DeletionLogScreen(QWidget *parent = nullptr);

    // The types that can be applied, in the order their groups are shown.
    static QStringList knownTypes();
    // "Bonsaïs" for bonsai; empty for a type outside the known ones.
    static QString groupTitle(const QString &type);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const QList<PendingDeletion> &suggestions() const { return m_suggested; }
    const QList<PendingDeletion> &transmittable() const { return m_transmit; }
    // The list of a tab: 0 the suggested deletions, 1 those to transmit.
    DeletionLogList *list(int tab) const { return tab == 0 ? m_suggestedTab.list : m_transmitTab.list; }

private:
    void buildUi();
    void load();
    void applyDeletion(const PendingDeletion &entry);
    void applyDeletionConfirmed(const PendingDeletion &entry);
    void dismissDeletion(const PendingDeletion &entry);
    void clearAll();
    void clearAllConfirmed();

    void setBusy(bool busy);
    void refreshAppBar();
    void setBadge(int tab, qsizetype count);

    QList<PendingDeletion> m_suggested;
    QList<PendingDeletion> m_transmit;
    qint64 m_total = 0;
    bool m_loading = true;
    int m_loads = 0;
    bool m_busy = false;

    // One tab: its banner, its list, or what it says when empty.
    struct Tab
    {
        QWidget *page = nullptr;
        QWidget *banner = nullptr;
        QLabel *bannerText = nullptr;
        DeletionLogModel *model = nullptr;
        DeletionLogList *list = nullptr;
        QWidget *empty = nullptr;
    };
    void showTab(Tab &tab, QList<DeletionLogModel::Item> rows, const QString &bannerText);
    Tab m_suggestedTab;
    Tab m_transmitTab;

    QStackedWidget *m_stack = nullptr;
    QTabWidget *m_tabs = nullptr;
    QToolButton *m_clearButton = nullptr;
    BusySpinner *m_clearSpinner = nullptr;
    QToolButton *m_refreshButton = nullptr;
};

} // namespace ormelune
