#pragma once

#include "models/reminder.h"
#include "widgets/screen_page.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <exception>
#include <functional>
#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace ormelune {

class OverlayDialog;

// Every recorded reminder, in two tabs: "Organisées" sorts the rows into the
// reminders of works (under their tree and work), of care programmes, and the
// custom reminders made here (by series); "Plugin" lists what the operating
// system holds, nothing on the desktop. Rows are deleted one by one, a
// repeating series whole; the add button creates a custom reminder, repeated
// up to five more times.
//
// Opened with an identifier (a reminder's uuid or a series' group uuid), the
// screen shows that series highlighted and open, or a banner when no row
// carries it any more.
//
// The rows, their trees' names and their works' dates are read on a worker
// (hundreds of reminders would hold the window otherwise); what was shown
// stays until the new reading replaces it. F5 and Ctrl+R read them again.
class NotificationsScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit NotificationsScreen(std::optional<QString> highlightId = std::nullopt, QWidget *parent = nullptr);

    // Purges and reads the rows again off the interface thread, then
    // recomputes the highlight and redraws.
    void refreshAll();
    bool isLoading() const { return m_loading; }
    // Test seam: runs on the thread that reads, before it reads.
    static void setReadHookForTesting(std::function<void()> hook);
    OverlayDialog *createReminderDialog();

    const QList<Reminder> &reminders() const { return m_reminders; }
    bool highlightMissed() const { return m_highlightMissed; }
    std::optional<QString> highlightedSeries() const { return m_highlightedSeries; }

    // What one reading gives: the rows, the names of their trees and the
    // planned moments of their works (those that still exist).
    struct Overview
    {
        QList<Reminder> reminders;
        int pendingCount = 0;
        QHash<QString, QString> treeNames;
        QHash<QString, qint64> plannedDates;
    };
    static Overview readOverview();

private:
    void showOverview(Overview overview);
    // Adds the next cards of the drawing numbered `build`, unless a later
    // one started.
    void addSomeCards(int build);
    void cancel(qint64 id);
    void cancelGroup(const QString &seriesId);
    void cancelGroupConfirmed(const QString &seriesId);
    void tellDeleteFailed(const std::exception &e);
    QWidget *tabOrganized();
    QWidget *tabPlugin();
    bool isHighlightedCustomGroup(const QString &seriesId) const;

    QWidget *treeCard(const QString &bonsaiUuid, const QList<Reminder> &reminders);
    QWidget *workBlock(const QString &reference, QList<Reminder> reminders);
    QWidget *programmeCard(const QList<Reminder> &reminders);
    void fillProgrammeLines(const QList<Reminder> &reminders, QWidget *box, QVBoxLayout *content);
    // A block's state at a redraw: as the user left it, else `byDefault`.
    bool startsOpen(const QString &blockName, bool byDefault) const;
    QWidget *customCard(const QList<Reminder> &reminders);
    QWidget *seriesBlock(const QString &seriesId, QList<Reminder> reminders);
    QWidget *deleteButton(const Reminder &reminder, bool asSeries, const QString &seriesId, QWidget *parent);

    std::optional<QString> m_highlightId;
    QList<Reminder> m_reminders;
    QHash<QString, QString> m_treeNames;
    QHash<QString, qint64> m_plannedDates;
    bool m_loading = true;
    int m_loads = 0;
    static constexpr int kCardsPerTurn = 20;
    QList<std::function<QWidget *()>> m_parts;
    qsizetype m_nextPart = 0;
    QVBoxLayout *m_partsLayout = nullptr;
    int m_builds = 0;
    int m_pendingCount = 0;
    bool m_highlightMissed = false;
    std::optional<QString> m_highlightedSeries;
    QHash<QString, bool> m_openBlocks;

    QStackedWidget *m_tabs = nullptr;
    QScrollArea *m_organized = nullptr;
    QScrollArea *m_plugin = nullptr;
};

} // namespace ormelune
