#pragma once

#include "storage/deletion_log_service.h"
#include "widgets/screen_page.h"

#include <QList>
#include <QString>
#include <functional>

class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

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
    void rebuildTabs();
    // Puts the banner (or the empty state) in `column`; returns the makers
    // of the headers and cards that follow it, in order.
    QList<std::function<QWidget *()>> fillTab(QVBoxLayout *column, const QList<PendingDeletion> &entries,
                                              bool suggested);
    void addSomeCards(int build);
    void setBadge(int tab, qsizetype count);
    QWidget *deletionCard(const PendingDeletion &entry, bool suggested);

    QList<PendingDeletion> m_suggested;
    QList<PendingDeletion> m_transmit;
    qint64 m_total = 0;
    bool m_loading = true;
    int m_loads = 0;
    // The tabs being filled, a few dozen cards a turn.
    static constexpr int kCardsPerTurn = 24;
    struct Filling
    {
        QScrollArea *scroll;
        QVBoxLayout *column;
        QList<std::function<QWidget *()>> parts;
        qsizetype next;
        int scrolled;
    };
    QList<Filling> m_fillings;
    int m_builds = 0;
    bool m_busy = false;

    QStackedWidget *m_stack = nullptr;
    QTabWidget *m_tabs = nullptr;
    QScrollArea *m_suggestedScroll = nullptr;
    QScrollArea *m_transmitScroll = nullptr;
    QToolButton *m_clearButton = nullptr;
    BusySpinner *m_clearSpinner = nullptr;
    QToolButton *m_refreshButton = nullptr;
};

} // namespace ormelune
