#pragma once

#include "models/reminder.h"
#include "widgets/screen_page.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <exception>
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
class NotificationsScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit NotificationsScreen(std::optional<QString> highlightId = std::nullopt, QWidget *parent = nullptr);

    // Purges and reads the rows again, recomputes the highlight, redraws.
    void refreshAll();
    OverlayDialog *createReminderDialog();

    const QList<Reminder> &reminders() const { return m_reminders; }
    bool highlightMissed() const { return m_highlightMissed; }
    std::optional<QString> highlightedSeries() const { return m_highlightedSeries; }

private:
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
    int m_pendingCount = 0;
    bool m_highlightMissed = false;
    std::optional<QString> m_highlightedSeries;
    QHash<QString, bool> m_openBlocks;

    QStackedWidget *m_tabs = nullptr;
    QScrollArea *m_organized = nullptr;
    QScrollArea *m_plugin = nullptr;
};

} // namespace ormelune
