#pragma once

#include "models/reminder.h"
#include "widgets/screen_page.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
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
    enum class Repeat
    {
        None,
        Daily,
        Weekly,
        Fortnightly,
        Monthly
    };

    explicit NotificationsScreen(std::optional<QString> highlightId = std::nullopt, QWidget *parent = nullptr);

    // The moments of a custom series from `first`: itself only, or six when
    // it repeats. Each keeps the local hour and minute of `first` (seconds
    // 0): day D + i × period, or month M + i for "Chaque mois", normalised as
    // a calendar does (31 January + 1 month = 3 March, 2 March in a leap year).
    static QList<QDateTime> occurrences(const QDateTime &first, Repeat repeat);
    // The stored period: 1, 7, 15 or 30 days in milliseconds; none for None.
    static std::optional<qint64> repeatEveryMs(Repeat repeat);
    static QString repeatChoiceLabel(Repeat repeat);
    // "🔁 Tous les jours", "🔁 Chaque semaine", …; empty without a period.
    static QString repeatLabel(const std::optional<qint64> &ms);
    // A moment as dd/MM/yyyy HH:mm, local time.
    static QString fmt(qint64 ms);
    // Writes a custom series (one new group uuid, one new uuid per row); an
    // occurrence already due is left out. Returns the group uuid.
    static QString createCustomReminder(const QString &title, const QString &body, const QDateTime &moment,
                                        Repeat repeat);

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
