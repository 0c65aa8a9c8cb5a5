#pragma once

#include "screens/care/reminders/reminder_tree_model.h"
#include "screens/care/reminders/reminder_tree_view.h"
#include "widgets/screen_page.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <exception>
#include <functional>
#include <optional>

class QStackedWidget;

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
// The rows, their trees' names and their works' dates are read and sorted
// into cards on a worker, and drawn by one view over a model (hundreds of
// reminders would hold the window otherwise); what was shown stays until
// the new reading replaces it. F5 and Ctrl+R read them again.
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

    bool highlightMissed() const { return m_model->tree().highlightMissed; }
    std::optional<QString> highlightedSeries() const { return m_model->tree().highlightedSeries; }
    ReminderTreeView *list() const { return m_list; }

    // What one reading gives: the rows sorted into the cards the page
    // shows, with their trees' names and their works' planned moments.
    struct Overview
    {
        int pendingCount = 0;
        ReminderTreeModel::Tree tree;
    };
    static Overview readOverview(const std::optional<QString> &highlightId = std::nullopt);

private:
    void showOverview(Overview overview);
    void deleteAsked(const QModelIndex &index);
    void cancel(qint64 id);
    void cancelGroup(const QString &seriesId);
    void cancelGroupConfirmed(const QString &seriesId);
    void tellDeleteFailed(const std::exception &e);
    // The rows after the current one, then those before it, nearest first:
    // where the keyboard goes once the current row is deleted.
    QStringList keysAroundCurrent() const;

    std::optional<QString> m_highlightId;
    bool m_loading = true;
    int m_loads = 0;
    int m_pendingCount = 0;
    // Cards and blocks open or closed when the list was last drawn.
    QHash<QString, bool> m_openBlocks;
    // Where the keyboard goes after the next reading (a deletion by keys).
    QStringList m_focusAfterLoad;

    ReminderTreeModel *m_model = nullptr;
    ReminderTreeView *m_list = nullptr;
    QWidget *m_banner = nullptr;
    QWidget *m_empty = nullptr;
    QStackedWidget *m_tabs = nullptr;
};

} // namespace ormelune
