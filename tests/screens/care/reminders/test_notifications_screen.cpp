/*
 * Checks the reminders page from the rows in the notifications table to what is drawn, read aloud
 * and deleted, along with the custom series that fill that table. Tests set the clock through
 * DbFixture or Collection, write rows, then make a Shown, which opens the page and waits for its
 * reading. Opening or refreshing also removes past reminders that do not repeat, so the clock has
 * to be set before the page is made. The page is a tree view, and its rows are found by keys such
 * as "workBlock_w1" or "reminder_12". Injected database faults and queued answers are process-wide
 * and are cleared so that they do not reach another test.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "platform/sqlite_fault_seam.h"
#include "screens/care/reminders/notifications_screen.h"
#include "screens/settings/reglages_screen.h"
#include "screens/shell/bonsai_app.h"
#include "services/care/custom_reminder_series.h"
#include "services/care/notification_router.h"
#include "services/care/notification_service.h"
#include "support/db_fixture.h"
#include "support/legibility.h"
#include "support/screenshots.h"
#include "utils/french_locale.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/snack_bar.h"

#include <QAccessible>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>
#include <ctime>
#include <sqlite3.h>

namespace ormelune {

namespace {

// A local moment, at 08:00 unless told otherwise. It is read in the zone set by initTestCase, so
// the milliseconds stored follow Paris time and its changes of hour.
QDateTime at(int y, int m, int d, int h = 8, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Inserts a row directly, past the service, so that a test can choose the id, the group and the
// payload, including combinations the service would not write. Tree, work and repeat period are
// NULL when left out.
void addRow(SqliteDatabase &db, qint64 id, const QString &uuid, const QString &group, const QDateTime &due,
            const QVariant &payload, qint64 isCustom, const QString &title, const QVariant &tree = {},
            const QVariant &travail = {}, const QVariant &repeat = {}, const QString &body = {})
{
    db.insert("notifications",
              Row{{"id", id},
                  {"uuid", uuid},
                  {"groupUuid", group},
                  {"bonsai_uuid", tree},
                  {"travail_uuid", travail},
                  {"title", title},
                  {"body", body},
                  {"dateTime", due.toMSecsSinceEpoch()},
                  {"payload", payload},
                  {"isCustom", isCustom},
                  {"repeatEveryMs", repeat}});
}

// "yyyy-MM-dd HH:mm" of every row, by moment.
QStringList moments(SqliteDatabase &db)
{
    // Reads the moments back in local time, so an hour that drifted over a change of clock would
    // show in the text.
    QStringList out;
    for (const Row &row : db.query("SELECT dateTime FROM notifications ORDER BY dateTime"))
        out.append(QDateTime::fromMSecsSinceEpoch(row["dateTime"].toLongLong()).toString("yyyy-MM-dd HH:mm"));
    return out;
}

// A collection seen on 2026-03-20 at 10:00: the tree Érable with two works,
// a reminder of a deleted work and one of a deleted tree, a programme day, a
// monthly custom series, a single custom reminder, a row left by an import,
// and past rows that opening the screen removes.
struct Collection : DbFixture
{
    // The clock is set by the base before the rows go in; which of them are past depends on this
    // moment.
    Collection() : DbFixture(at(2026, 3, 20, 10))
    {
        // The one tree with a row. The "b9" used below has none, which makes it the deleted tree;
        // "w8" and "w9" likewise have no row in travail.
        db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Érable du Japon"}});
        db->insert(
            "travail",
            Row{{"uuid", "w1"}, {"bonsai_uuid", "b1"}, {"planned_date", at(2026, 4, 10, 9).toMSecsSinceEpoch()}});
        db->insert(
            "travail",
            Row{{"uuid", "w2"}, {"bonsai_uuid", "b1"}, {"planned_date", at(2026, 3, 30, 9).toMSecsSinceEpoch()}});
        // Work w1 is planned for 10 April, and its reminders fall 7 and 1 days before, on 3 and 9
        // April.
        addRow(*db, 1, "w1_7", "w1", at(2026, 4, 3, 9), "w1", 0, "Rempotage — Érable du Japon 🌱", "b1", "w1");
        addRow(*db, 2, "w1_1", "w1", at(2026, 4, 9, 9), "w1", 0, "Rempotage — Érable du Japon 🌱", "b1", "w1");
        addRow(*db, 3, "w2_1", "w2", at(2026, 3, 29, 9), "w2", 0, "Taille — Érable du Japon 🌱", "b1", "w2");
        // The earliest reminder of b1, though its work is gone. It puts the tree's card first and
        // its own block at the top of the card.
        addRow(*db, 4, "w9_1", "w9", at(2026, 3, 25, 9), "w9", 0, "Engrais — Érable du Japon 🌱", "b1", "w9");
        addRow(*db, 5, "w8_3", "w8", at(2026, 3, 28, 9), "w8", 0, "Arrosage — Pin 🌱", "b9", "w8");
        // A programme day: the payload carries the programme and the day concerned, 2 April, while
        // the reminder itself is due the day before at 09:00.
        addRow(*db, 6, "0a1b2c3d-20260402", "0a1b2c3d-1111", at(2026, 4, 1, 9),
               "template:0a1b2c3d-1111:" + QString::number(at(2026, 4, 2, 0).toMSecsSinceEpoch()), 0, "Printemps");
        // Six occurrences on the 25th, March to August, with ids 10 to 15 and uuids m0 to m5. The
        // period stored is 2'592'000'000 ms, that is 30 days.
        for (int i = 0; i < 6; ++i)
            addRow(*db, 10 + i, "m" + QString::number(i), "series-m", at(2026, 3 + i, 25, 8), "m" + QString::number(i),
                   1, "Vérifier les ligatures", {}, {}, qint64(2'592'000'000), "Le fil marque vite au printemps");
        addRow(*db, 20, "once", "series-once", at(2026, 3, 21, 18), "once", 1, "Sortir les pins");
        // No group, no title and a payload of no known form: the page still has to show it
        // somewhere and under some name.
        addRow(*db, 21, "imported", QString(), at(2026, 5, 1, 12), "something:unknown", 0, QString());
        // Due the day before the clock's date, so opening the page removes it. The next row,
        // custom but not repeating, goes the same way.
        addRow(*db, 22, "past-work", "w1", at(2026, 3, 19, 9), "w1", 0, "Trop tard", "b1", "w1");
        addRow(*db, 23, "past-once", "series-past", at(2026, 3, 1, 9), "past-once", 1, "Passé");
    }
};

// A navigator showing the reminders page, with helpers that find its rows by key. Make the
// database fixture first and this second: the page reads on opening, and is then destroyed before
// the database it reads.
struct Shown
{
    Navigator nav;
    // Becomes null if the navigator deletes the page, instead of dangling.
    QPointer<NotificationsScreen> screen;

    // `highlight` is the id a reminder was opened with: an occurrence's uuid or a series' group.
    // Once the constructor is done, the first reading is shown.
    explicit Shown(std::optional<QString> highlight = std::nullopt, int width = 1280)
    {
        nav.resize(width, 860);
        screen = new NotificationsScreen(std::move(highlight));
        nav.push(screen);
        nav.show();
        // Clicks and grabs below need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        settle();
    }
    // Until the reading the page started is shown.
    void settle() const { QTRY_VERIFY(!screen->isLoading()); }
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return screen->findChild<T *>(name);
    }
    // The texts of the labels shown under `under`.
    QStringList texts(const QString &under) const
    {
        // Empty when nothing has the name `under`, as when no label shows there. Visibility is
        // judged relative to the page, so a label on the tab not chosen does not count.
        QStringList out;
        if (QWidget *w = find(under))
            for (QLabel *label : w->findChildren<QLabel *>())
                if (!label->text().isEmpty() && label->isVisibleTo(screen))
                    out.append(label->text());
        return out;
    }
    void click(const QString &name) { QTest::mouseClick(find(name), Qt::LeftButton, {}, QPoint(12, 12)); }

    // The list's rows, by their keys ("treeCard_b1", "workBlock_w1",
    // "seriesBlock_series-m", "programmeCard", "customCard", "reminder_12").
    ReminderTreeView *list() const { return screen->list(); }
    // An invalid index when no row has the key, which is what has() tests. Ask for it again after
    // each reading, as the rows are made anew.
    QModelIndex row(const QString &key) const { return list()->reminders()->indexOfKey(key); }
    bool has(const QString &key) const { return row(key).isValid(); }
    // The key must exist. The reference points into the model, so it is not to be kept over a
    // reading.
    const ReminderTreeModel::Node &node(const QString &key) const { return list()->reminders()->nodeAt(row(key)); }
    // The texts drawn beneath a row's title, such as the planned date or the next occurrence.
    QStringList under(const QString &key) const
    {
        QStringList out;
        for (const ReminderTreeModel::Text &text : node(key).under)
            out.append(text.text);
        return out;
    }
    // The keys of a row's children in display order; an invalid parent gives the cards of the top
    // level.
    QStringList keysUnder(const QModelIndex &parent) const
    {
        QStringList out;
        for (int i = 0; i < list()->model()->rowCount(parent); ++i)
            out.append(list()->model()->index(i, 0, parent).data(ReminderTreeModel::KeyRole).toString());
        return out;
    }
    bool isOpen(const QString &key) const { return list()->isExpanded(row(key)); }
    // Clicks a row: a card or a block opens or closes.
    void clickRow(const QString &key) const
    {
        // The parents must be open: a row inside a closed card or block has no place on screen to
        // click.
        const QModelIndex at = row(key);
        QVERIFY2(at.isValid(), qPrintable(key));
        // Scrolled into view before its rectangle is taken, as the rectangle is relative to the
        // viewport and moves with the scrolling.
        list()->scrollTo(at);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(at).center());
    }
    // Clicks the bin of a reminder's line (its block open).
    void clickBin(const QString &key) const
    {
        const QModelIndex at = row(key);
        QVERIFY2(at.isValid(), qPrintable(key));
        list()->scrollTo(at);
        // The bin is drawn by the view, not a button, so its place has to be asked for. It is
        // empty for a row without one.
        const QRect bin = list()->binRect(at);
        QVERIFY2(!bin.isEmpty(), qPrintable(key));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, bin.center());
    }
    OverlayDialog *dialog(const QString &name) const
    {
        // A closed dialog can remain a child of the window until it is deleted, so being found is
        // not enough: it must also be visible.
        for (OverlayDialog *d : nav.findChildren<OverlayDialog *>())
            if (d->objectName() == name && d->isVisible())
                return d;
        return nullptr;
    }
    void shot(const QString &name) { saveScreenshot(&nav, name); }
};

} // namespace

// Covers the writing of custom series first, then the page, its dialog, its failures and the ways
// that lead to it.
class TestNotificationsScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The zone, the French locale and the theme hold for the whole run. Expected dates and labels
    // are written out in full below and depend on all of them being set.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Paris");
        tzset();
        FrenchLocale::makeDefault();
        AppTheme::apply(*qApp);
    }
    // Runs after every test. An answer queued but not used, because the test failed early or no
    // question came, would otherwise answer the next test's first question.
    void cleanup() { ConfirmDialog::clearQueuedAnswers(); }

    // Seen from 2026-01-01: each series written whole, at the same local
    // hour and minute, one group, the period stored.
    void customSeries_data()
    {
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<CustomReminderSeries::Repeat>("repeat");
        QTest::addColumn<QStringList>("expected");
        using R = CustomReminderSeries::Repeat;
        // No repeat gives a single row; the other cases give six.
        QTest::newRow("once") << at(2026, 1, 2) << R::None << QStringList{"2026-01-02 08:00"};
        // Each month is counted from the first date, and a day the month lacks runs over into the
        // next. 31 January plus one month is 31 February, 3 days past the 28th, so 3 March. The
        // third is still 31 March, as it does not start from the second.
        QTest::newRow("monthly from the 31st")
            << at(2026, 1, 31) << R::Monthly << QStringList{"2026-01-31 08:00", "2026-03-03 08:00", "2026-03-31 08:00",
                                                            "2026-05-01 08:00", "2026-05-31 08:00", "2026-07-01 08:00"};
        // In 2028 February has 29 days, so the overflow is 2 days and gives 2 March.
        QTest::newRow("monthly from the 31st, leap year")
            << at(2028, 1, 31) << R::Monthly << QStringList{"2028-01-31 08:00", "2028-03-02 08:00", "2028-03-31 08:00",
                                                            "2028-05-01 08:00", "2028-05-31 08:00", "2028-07-01 08:00"};
        // The month count passes December and goes on into the next year, with the minutes kept.
        QTest::newRow("monthly across the year end")
            << at(2026, 10, 15, 7, 45) << R::Monthly
            << QStringList{"2026-10-15 07:45", "2026-11-15 07:45", "2026-12-15 07:45",
                           "2027-01-15 07:45", "2027-02-15 07:45", "2027-03-15 07:45"};
        QTest::newRow("every 15 days") << at(2026, 3, 10, 9, 30) << R::Fortnightly
                                       << QStringList{"2026-03-10 09:30", "2026-03-25 09:30", "2026-04-09 09:30",
                                                      "2026-04-24 09:30", "2026-05-09 09:30", "2026-05-24 09:30"};
        // Paris goes to summer time on 29 March 2026. The reminder stays at 08:00 local, so the
        // step from the 28th to the 29th is 23 hours; adding a fixed 24 would give 09:00.
        QTest::newRow("daily across the spring change")
            << at(2026, 3, 27) << R::Daily << QStringList{"2026-03-27 08:00", "2026-03-28 08:00", "2026-03-29 08:00",
                                                          "2026-03-30 08:00", "2026-03-31 08:00", "2026-04-01 08:00"};
        // 02:30 does not exist on 29 March, when the clock goes from 02:00 to 03:00, so that day
        // alone moves to 03:30. The next day is back at 02:30, as it is counted from the first and
        // not from the shifted one.
        QTest::newRow("daily at an hour the spring change skips")
            << at(2026, 3, 27, 2, 30) << R::Daily
            << QStringList{"2026-03-27 02:30", "2026-03-28 02:30", "2026-03-29 03:30",
                           "2026-03-30 02:30", "2026-03-31 02:30", "2026-04-01 02:30"};
        // The clock goes back on 25 October 2026, so the first week lasts seven days and one hour,
        // and the hour shown stays 20:15.
        QTest::newRow("weekly across the autumn change")
            << at(2026, 10, 18, 20, 15) << R::Weekly
            << QStringList{"2026-10-18 20:15", "2026-10-25 20:15", "2026-11-01 20:15",
                           "2026-11-08 20:15", "2026-11-15 20:15", "2026-11-22 20:15"};
        // The series starts on the last day and runs on past it, with no cut at the end of the
        // range.
        QTest::newRow("from the last day offered, 2100")
            << at(2100, 1, 1) << R::Monthly << QStringList{"2100-01-01 08:00", "2100-02-01 08:00", "2100-03-01 08:00",
                                                           "2100-04-01 08:00", "2100-05-01 08:00", "2100-06-01 08:00"};
    }
    void customSeries()
    {
        QFETCH(QDateTime, first);
        QFETCH(CustomReminderSeries::Repeat, repeat);
        QFETCH(QStringList, expected);
        // The clock is set ahead of the first occurrences listed, so none is left out as past.
        DbFixture f(at(2026, 1, 1, 0));
        const QString group = CustomReminderSeries::create("Titre", "", first, repeat);
        QCOMPARE(moments(*f.db), expected);
        const auto period = CustomReminderSeries::repeatEveryMs(repeat);
        for (const Row &row : f.db->query("SELECT * FROM notifications")) {
            QCOMPARE(row["groupUuid"].toString(), group);
            // The payload is the occurrence's own uuid, not the group's, so an opened reminder
            // tells which occurrence it was.
            QCOMPARE(row["payload"].toString(), row["uuid"].toString());
            // The numeric id is worked out from the uuid, so it can be found again without reading
            // the row.
            QCOMPARE(row["id"].toLongLong(), qint64(NotificationService::idFromUuid(row["uuid"].toString())));
            QCOMPARE(row["isCustom"].toLongLong(), qint64(1));
            // The period is NULL for a single reminder. The page relies on it to know whether a
            // deletion concerns one row or a series.
            QCOMPARE(row["repeatEveryMs"].isNull(), !period.has_value());
            if (period)
                QCOMPARE(row["repeatEveryMs"].toLongLong(), *period);
            QVERIFY(row["bonsai_uuid"].isNull() && row["travail_uuid"].isNull());
        }
        // Occurrences share a group but never a uuid.
        QCOMPARE(f.db->scalar("SELECT COUNT(DISTINCT uuid) FROM notifications").toLongLong(), qint64(expected.size()));
    }

    void pastFirstOccurrenceIsLeftOut()
    {
        DbFixture f(at(2026, 3, 10, 10));
        // The first occurrence is at 09:30 and the clock says 10:00, so it is not written. The
        // other five keep the dates counted from it, 25 March being 15 days after the 10th: the
        // series is neither shifted nor filled up to six.
        CustomReminderSeries::create("Arroser", "", at(2026, 3, 10, 9, 30), CustomReminderSeries::Repeat::Fortnightly);
        QCOMPARE(moments(*f.db),
                 (QStringList{"2026-03-25 09:30", "2026-04-09 09:30", "2026-04-24 09:30", "2026-05-09 09:30",
                              "2026-05-24 09:30"}));
    }

    // A series is written whole or not at all: a failure at its third row
    // leaves none, and creating it again gives one series of six.
    void aSeriesIsWrittenWholeOrNotAtAll()
    {
        DbFixture f(at(2026, 1, 1, 0));
        // Lets two inserts through and fails the third once, as a disk filling up midway would.
        injectFaultAfterForTesting(2, SQLITE_FULL, 1, "INSERT OR IGNORE INTO notifications");
        QVERIFY_THROWS_EXCEPTION(
            std::exception,
            CustomReminderSeries::create("Arroser", "", at(2026, 1, 5), CustomReminderSeries::Repeat::Weekly));
        SqliteDatabase::clearFaultsForTesting();
        // The two rows already inserted have to be taken back with the third.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications").toLongLong(), qint64(0));
        CustomReminderSeries::create("Arroser", "", at(2026, 1, 5), CustomReminderSeries::Repeat::Weekly);
        // Groups over rows: "1/6" is one series of six, with nothing left of the first try.
        QCOMPARE(f.db->scalar("SELECT COUNT(DISTINCT groupUuid) || '/' || COUNT(*) FROM notifications").toString(),
                 QString("1/6"));
    }

    // A series' header names its next moment still to come, or when it
    // ended once all its rows are past (they stay: they repeat).
    void seriesHeader_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        // Weekly from 22 December, the six moments are 22 and 29 December, then 5, 12, 19 and 26
        // January, all at 18:00.
        QTest::newRow("before it starts") << at(2026, 12, 1) << "Prochaine occurrence : 22/12/2026 18:00";
        // The occurrence of 5 January is past, so the header names the one of the 12th.
        QTest::newRow("midway") << at(2027, 1, 6, 9) << "Prochaine occurrence : 12/01/2027 18:00";
        // A moment equal to the present still counts as to come; the series ends only after it.
        QTest::newRow("on the last moment") << at(2027, 1, 26, 18) << "Prochaine occurrence : 26/01/2027 18:00";
        QTest::newRow("long after") << at(2028, 6, 10) << "Série terminée le 26/01/2027 18:00";
    }
    void seriesHeader()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        // The series is created with the clock before its start, so all six rows are written.
        // Creating it at `now` would leave out the past ones and change what the header has to
        // say.
        DbFixture f(at(2026, 12, 1));
        const QString group =
            CustomReminderSeries::create("Arroser", "", at(2026, 12, 22, 18), CustomReminderSeries::Repeat::Weekly);
        // Moved before the page is made, because the header is worked out from the clock when the
        // rows are read.
        Clock::setNow(now);
        Shown s;
        // Without a highlight the custom card starts closed.
        s.clickRow("customCard");
        QVERIFY(s.isOpen("customCard"));
        QVERIFY(s.under("seriesBlock_" + group).contains(expected));
    }

    void repeatLabel_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("label");
        QTest::newRow("1 day") << qint64(86'400'000) << "🔁 Tous les jours";
        // 25 hours is 1.04 days and rounds to 1, so a period an hour longer than a day still reads
        // as daily.
        QTest::newRow("25 hours rounds to 1") << qint64(90'000'000) << "🔁 Tous les jours";
        QTest::newRow("7 days") << qint64(604'800'000) << "🔁 Chaque semaine";
        QTest::newRow("15 days") << qint64(1'296'000'000) << "🔁 Tous les 15 jours";
        QTest::newRow("30 days") << qint64(2'592'000'000) << "🔁 Chaque mois";
        // A number of days without a wording of its own falls back to the general form, here "Tous
        // les 3 jours".
        QTest::newRow("3 days") << qint64(259'200'000) << "🔁 Tous les 3 jours";
    }
    void repeatLabel()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, label);
        QCOMPARE(CustomReminderSeries::repeatLabel(ms), label);
        // No period, no label: the text is empty.
        QCOMPARE(CustomReminderSeries::repeatLabel(std::nullopt), QString());
    }

    void threeFamiliesAndTheHighlight()
    {
        Collection c;
        // "m2" is one occurrence, the third. The page has to find the series it belongs to and
        // highlight that.
        Shown s(QString("m2"));
        // Opening purged the past rows but the repeating series.
        QCOMPARE(
            c.db->scalar("SELECT COUNT(*) FROM notifications WHERE uuid IN ('past-work','past-once')").toLongLong(),
            qint64(0));
        // The six occurrences are still ahead of 20 March, and none of them is touched by the
        // purge.
        QCOMPARE(c.db->scalar("SELECT COUNT(*) FROM notifications WHERE groupUuid = 'series-m'").toLongLong(),
                 qint64(6));
        QVERIFY(c.env.log().hasAnywhere("🧹 2 notification(s) expirées supprimées de la DB"));
        QVERIFY(!s.screen->highlightMissed());
        QCOMPARE(s.screen->highlightedSeries(), std::optional<QString>("series-m"));

        // Cards: the deleted tree's (earliest row 28/03) after Érable's (25/03).
        QCOMPARE(s.keysUnder({}), (QStringList{"treeCard_b1", "treeCard_b9", "programmeCard", "customCard"}));
        QCOMPARE(s.node("treeCard_b1").title, QString("🌳 Érable du Japon"));
        // The reminder names a tree that has no row, so the card takes a general title instead of
        // being dropped.
        QCOMPARE(s.node("treeCard_b9").title, QString("🌳 Bonsaï inconnu"));
        QVERIFY(!s.isOpen("treeCard_b1"));

        // Works by their earliest reminder; a deleted work has no date.
        s.clickRow("treeCard_b1");
        QVERIFY(s.isOpen("treeCard_b1"));
        // By earliest reminder: w9 on 25 March, w2 on the 29th, w1 on 3 April.
        QCOMPARE(s.keysUnder(s.row("treeCard_b1")), (QStringList{"workBlock_w9", "workBlock_w2", "workBlock_w1"}));
        QVERIFY(s.under("workBlock_w9").contains("Date prévue introuvable"));
        // This is the date of the work itself, read from travail, not the date of one of its
        // reminders.
        QVERIFY(s.under("workBlock_w1").contains("Prévu le 10/04/2026 09:00"));

        // Custom card open, the series highlighted and open; the other closed.
        QVERIFY(s.isOpen("customCard"));
        QVERIFY(s.isOpen("seriesBlock_series-m"));
        QVERIFY(s.node("seriesBlock_series-m").highlighted);
        QVERIFY(s.under("seriesBlock_series-m").contains("Ouvert depuis un rappel"));
        // The highlight came through "m2", of May, but the header still names the next occurrence
        // from now, m0 on 25 March.
        QVERIFY(s.under("seriesBlock_series-m").contains("Prochaine occurrence : 25/03/2026 08:00"));
        QVERIFY(s.under("seriesBlock_series-m").contains("🔁 Chaque mois"));
        QVERIFY(!s.isOpen("seriesBlock_series-once"));
        QVERIFY(!s.node("seriesBlock_series-once").highlighted);
        // The imported row without tree or series sits with the custom ones.
        QCOMPARE(s.node("seriesBlock_no_group").title, QString("Rappel"));
        QCOMPARE(s.find<QPushButton>("pluginTabButton")->text(), QString("Notifications du système"));
        // "Ouvert depuis un rappel" reads on the highlighted block, as drawn.
        const QRect opened = s.list()->visualRect(s.row("seriesBlock_series-m"));
        const QImage drawn = s.list()->viewport()->grab(opened).toImage();
        // A point in the middle, 3 pixels above the bottom edge, is taken as the block's ground
        // colour, clear of the text lines.
        const QColor ground = drawn.pixelColor(drawn.width() / 2, drawn.height() - 3);
        const double onOpened = Legibility::contrastRatio(AppTheme::success, ground);
        // 4.5:1 is the WCAG AA minimum for text of normal size.
        QVERIFY2(onOpened >= 4.5,
                 qPrintable(QString("« Ouvert depuis un rappel » %1:1 on %2").arg(onOpened).arg(ground.name())));
        // The label of the tab not chosen still reads on the olive (its mark
        // put aside, which is drawn white whatever the label).
        auto *tab = s.find<QPushButton>("pluginTabButton");
        const QIcon mark = tab->icon();
        // The icon is taken off for the measure and put back after, so that the contrast found is
        // that of the words and not of the white mark.
        tab->setIcon(QIcon());
        const double onTab = Legibility::shownTextContrast(tab);
        tab->setIcon(mark);
        QVERIFY2(onTab >= 4.5, qPrintable(QString("unselected tab %1:1").arg(onTab)));
        QCOMPARE(s.find<QLabel>("pluginEmpty")->text(), QString("Aucune notification native 📭"));
        s.shot("reminders_1280_highlight");

        // Opening the blocks shows one line per row.
        s.clickRow("workBlock_w1");
        s.clickRow("programmeCard");
        QVERIFY(s.isOpen("workBlock_w1"));
        QCOMPARE(s.keysUnder(s.row("workBlock_w1")), (QStringList{"reminder_1", "reminder_2"}));
        // This block needs no click, as the highlight had already opened it.
        QCOMPARE(s.keysUnder(s.row("seriesBlock_series-m")).size(), 6);
        s.shot("reminders_1280_open");
        s.click("pluginTabButton");
        QVERIFY(s.find("pluginEmpty")->isVisibleTo(s.screen));
        // The two tabs share the place: showing the system's notifications hides the page's own.
        QVERIFY(!s.find("organizedContent")->isVisibleTo(s.screen));
        s.shot("reminders_1280_plugin");
        saveScreenshotAtWidths(&s.nav, "reminders_plugin");
    }

    void narrowWindow()
    {
        Collection c;
        Shown s(QString("once"), 600);
        // The tree's card has to be opened before the block inside it can be clicked.
        s.clickRow("treeCard_b1");
        s.clickRow("workBlock_w2");
        s.clickRow("programmeCard");
        QVERIFY(s.node("seriesBlock_series-once").highlighted);
        s.shot("reminders_600_open");
        // reminder_3 is the line of w2. It is brought into view so that its bin has a rectangle to
        // measure.
        s.list()->scrollTo(s.row("reminder_3"));
        const QRect bin = s.list()->binRect(s.row("reminder_3"));
        QVERIFY(!bin.isEmpty());
        // Nothing runs past the right edge.
        QVERIFY(bin.right() < s.list()->viewport()->width());
    }

    void highlightOfAnotherKind_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("missed");
        QTest::addColumn<bool>("customOpen");
        // An id that matches no row or group: the banner shows and the custom card stays closed.
        QTest::newRow("nothing carries it") << "gone" << true << false;
        // A work's reminder is found, so no banner, and the custom card opens even though no
        // series in it is highlighted.
        QTest::newRow("a work reminder") << "w1_7" << false << true;
        // The id may also be the group of a series, not just the uuid of an occurrence.
        QTest::newRow("a series by its group") << "series-once" << false << true;
        // An empty id behaves as if none had been given: no banner and nothing opened.
        QTest::newRow("empty counts as none") << "" << false << false;
    }
    void highlightOfAnotherKind()
    {
        QFETCH(QString, id);
        QFETCH(bool, missed);
        QFETCH(bool, customOpen);
        Collection c;
        Shown s(id);
        QCOMPARE(s.screen->highlightMissed(), missed);
        // The flag and the banner are checked separately, as one could change without the other.
        QCOMPARE(s.find("highlightMissedBanner")->isVisibleTo(s.screen), missed);
        if (missed) {
            QVERIFY(s.texts("highlightMissedBanner").contains("Ce rappel n’est plus actif."));
            s.shot("reminders_1280_missed");
        }
        QCOMPARE(s.isOpen("customCard"), customOpen);
        QCOMPARE(s.node("seriesBlock_series-once").highlighted, id == "series-once");
        QCOMPARE(s.isOpen("seriesBlock_series-once"), id == "series-once");
        QVERIFY(!s.node("seriesBlock_series-m").highlighted);
    }

    // The rows, names and dates are read off the interface thread; F5 and
    // Ctrl+R read them again, as the app bar's button does.
    void readsOffTheWindowAndOnItsKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Keys and modifiers travel as int, a type the data table already knows, and are turned
        // back into their Qt types at the key press.
        QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << int(Qt::ControlModifier);
    }
    void readsOffTheWindowAndOnItsKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        DbFixture f(at(2026, 3, 20, 10));
        // One entry per reading, true if it ran on the interface thread. The reading appends to it
        // from its own thread, so it is looked at only after settle().
        QList<bool> onWindowThread;
        // Set before the page is made, so that the reading done on opening is counted as well.
        NotificationsScreen::setReadHookForTesting(
            [&onWindowThread] { onWindowThread.append(QThread::currentThread() == qApp->thread()); });
        Shown s;
        QCOMPARE(onWindowThread, QList<bool>{false});
        addRow(*f.db, 1, "later", "g", at(2026, 4, 1), "later", 1, "Plus tard");
        // The row is in the table but the page has not read again, which shows that what appears
        // next is due to the key.
        QVERIFY(!s.has("customCard"));
        QTest::keyClick(s.list(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        s.settle();
        // The hook is static and holds a reference to a local list, so it has to be taken away
        // before this test returns.
        NotificationsScreen::setReadHookForTesting({});
        QCOMPARE(onWindowThread, (QList<bool>{false, false}));
        QVERIFY(s.has("customCard"));
    }

    // As a screen reader reads them: each card and block by its title, each
    // reminder by what it is and when, with what deleting it does; Delete
    // and the line's menu reach that deletion from the keys.
    void accessibleNames()
    {
        Collection c;
        // Highlighting "m0" opens the custom card and its series, so their lines are exposed
        // without further clicks.
        Shown s(QString("m0"));
        s.clickRow("treeCard_b1");
        s.clickRow("workBlock_w1");
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(s.list());
        QVERIFY(list);
        QHash<QString, QString> read;
        // A child without an interface is skipped. The rest are kept as name to description, so
        // the checks do not depend on row order.
        for (int i = 0; i < list->childCount(); ++i)
            if (QAccessibleInterface *row = list->child(i))
                read.insert(row->text(QAccessible::Name), row->text(QAccessible::Description));
        for (const QString &name : {QString("🌳 Érable du Japon"), QString("Rempotage — Érable du Japon 🌱"),
                                    QString("🔧 Rappels personnalisés"), QString("Vérifier les ligatures")})
            QVERIFY2(read.contains(name), qPrintable(read.keys().join('|')));
        const QString first = "Rappel « Rempotage — Érable du Japon 🌱 » du 03/04/2026 09:00";
        QVERIFY2(read.contains(first), qPrintable(read.keys().join('|')));
        QVERIFY(
            read.value(first).contains("Supprimer le rappel « Rempotage — Érable du Japon 🌱 » du 03/04/2026 09:00"));
        // For a repeating reminder the description announces the deletion of the whole series,
        // because that is what its bin does.
        const QString repeating = "Rappel « Vérifier les ligatures » du 25/03/2026 08:00";
        QVERIFY2(read.contains(repeating), qPrintable(read.keys().join('|')));
        QVERIFY(read.value(repeating).contains("Supprimer la série « Vérifier les ligatures »"));

        // The menu of a line offers its deletion.
        s.list()->setFocus();
        s.list()->setCurrentIndex(s.row("reminder_2"));
        // A menu asked from the keyboard carries no useful position, so the view has to take the
        // current row instead of the one under the pointer.
        QContextMenuEvent asked(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        QApplication::sendEvent(s.list(), &asked);
        auto *menu = s.list()->findChild<QMenu *>("reminderRowMenu");
        QVERIFY(menu);
        QAction *remove = menu->findChild<QAction *>("reminderRowDelete");
        QVERIFY(remove);
        QCOMPARE(remove->text(), QString("Supprimer"));
        remove->trigger();
        menu->close();
        s.settle();
        // The menu's deletion concerns one line: the other reminder of the same work is still
        // counted below.
        QCOMPARE(c.db->scalar("SELECT COUNT(*) FROM notifications WHERE id = 2").toLongLong(), qint64(0));
        // Delete on a card deletes nothing.
        s.list()->setCurrentIndex(s.row("treeCard_b1"));
        QTest::keyClick(s.list(), Qt::Key_Delete);
        s.settle();
        // Three are left for b1: ids 1, 3 and 4. The past one went on opening and id 2 through the
        // menu.
        QCOMPARE(c.db->scalar("SELECT COUNT(*) FROM notifications WHERE bonsai_uuid = 'b1'").toLongLong(), qint64(3));
    }

    // A reading that fails says so and leaves the reminders shown as they were.
    void aFailedReadingKeepsWhatIsShown()
    {
        Collection c;
        Shown s;
        QVERIFY(s.has("customCard"));
        // A refresh first deletes past reminders, so failing that statement fails the reading as a
        // whole.
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_READ, 1, "DELETE FROM notifications");
        QTest::mouseClick(s.find("refreshButton"), Qt::LeftButton);
        s.settle();
        SqliteDatabase::clearFaultsForTesting();
        const QString said = SnackBar::find(&s.nav)->text();
        QVERIFY2(said.startsWith("Les rappels n’ont pas pu être lus : "), qPrintable(said));
        // The rows of the earlier reading are still there: the page does not empty itself before
        // the new reading has succeeded.
        QVERIFY(s.has("customCard"));
        QVERIFY(s.has("treeCard_b1"));
    }

    void emptyTable()
    {
        DbFixture f;
        Shown s;
        // The empty message is the one label in the list's area.
        QCOMPARE(s.texts("organizedContent"), QStringList{"Aucun rappel enregistré 📭"});
        QCOMPARE(s.find<QLabel>("pluginEmpty")->text(), QString("Aucune notification native 📭"));
        // Nothing refreshes by itself; the app bar's button does.
        addRow(*f.db, 1, "later", "g", at(2026, 4, 1), "later", 1, "Plus tard");
        QVERIFY(!s.has("customCard"));
        QTest::mouseClick(s.find("refreshButton"), Qt::LeftButton);
        s.settle();
        QVERIFY(s.has("customCard"));
        // The reminders are drawn by the view and add no labels, so an empty result means the
        // message has gone.
        QVERIFY(s.texts("organizedContent").isEmpty());
    }

    // A single row goes at once; a repeating one asks, then takes its series.
    // After that the highlighted series is gone: the banner shows.
    void deletions()
    {
        Collection c;
        Shown s(QString("m0"));
        // `where` is pasted into the statement as it stands; it serves for the fixed conditions
        // written in this test.
        auto count = [&](const QString &where) {
            return c.db->scalar("SELECT COUNT(*) FROM notifications WHERE " + where).toLongLong();
        };
        // The highlight opened the custom card but not this series, which has to be open for its
        // bin to be reached.
        s.clickRow("seriesBlock_series-once");
        s.clickBin("reminder_20");
        s.settle();
        QCOMPARE(count("uuid = 'once'"), qint64(0));
        QVERIFY(c.env.log().hasAnywhere("🗑 Notification DB 20 supprimée"));

        ConfirmDialog::queueAnswer(false);
        // Reminder 12 is m2, the third occurrence: the bin of any one line stands for the series.
        s.clickBin("reminder_12");
        QCOMPARE(ConfirmDialog::lastQuestion(),
                 QString("Toutes les occurrences de ce rappel récurrent seront supprimées."));
        QCOMPARE(count("groupUuid = 'series-m'"), qint64(6));
        ConfirmDialog::queueAnswer(true);
        s.clickBin("reminder_12");
        s.settle();
        QCOMPARE(count("groupUuid = 'series-m'"), qint64(0));
        // Deleting the series took "m0" with it. The page looks the highlight up again on the
        // reading that follows and no longer finds it.
        QVERIFY(s.screen->highlightMissed());
        QVERIFY(s.find("highlightMissedBanner")->isVisibleTo(s.screen));

        // Work and programme rows go one by one; what was open stays open.
        s.clickRow("programmeCard");
        s.clickBin("reminder_6");
        s.settle();
        s.clickRow("treeCard_b1");
        s.clickRow("workBlock_w1");
        s.clickBin("reminder_1");
        s.settle();
        // The other reminder of w1, id 2, stays: a work's reminders are not a repeating series, so
        // no question is asked and one row goes.
        QCOMPARE(count("id IN (1, 6)"), qint64(0));
        QCOMPARE(count("id = 2"), qint64(1));
        // The rows are made anew after a deletion, yet what was open is found open again.
        QVERIFY(s.isOpen("workBlock_w1"));
        QVERIFY(s.isOpen("treeCard_b1"));
        QVERIFY(!s.has("programmeCard")); // its one reminder went
        QVERIFY(!s.isOpen("workBlock_w2"));
    }

    // A reminder deleted by keys: the keyboard goes on to the next row in
    // reading order, else the one before it, never to the top of the page.
    void deletedReminderHandsTheKeyboardOn_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("focused");
        QTest::newRow("first of its block") << "reminder_1"
                                            << "reminder_2";
        // w1 is the last block of its tree, so after its last line the next row on screen is the
        // card of the other tree.
        QTest::newRow("last of its block") << "reminder_2"
                                           << "treeCard_b9";
    }
    void deletedReminderHandsTheKeyboardOn()
    {
        QFETCH(QString, deleted);
        QFETCH(QString, focused);
        Collection c;
        Shown s(QString("m0"));
        // hasFocus() needs an active window, so this comes before the keyboard is placed.
        QVERIFY(QTest::qWaitForWindowActive(&s.nav));
        s.clickRow("treeCard_b1");
        s.clickRow("workBlock_w1");
        s.list()->setFocus(Qt::TabFocusReason);
        s.list()->setCurrentIndex(s.row(deleted));
        QTest::keyClick(s.list(), Qt::Key_Delete);
        // The row leaves after the new reading, not on the key press, and the current row is
        // settled by then.
        QTRY_VERIFY(!s.has(deleted));
        QCOMPARE(s.list()->currentIndex().data(ReminderTreeModel::KeyRole).toString(), focused);
        QVERIFY(s.list()->hasFocus());
    }

    // However many reminders, the page draws them with one view: no widget
    // is built per card, block or line.
    void noWidgetPerReminder()
    {
        DbFixture f(at(2026, 3, 20, 10));
        // 300 rows over 120 trees and 150 works. None of these trees or works has a row of its
        // own, and each tree still gets its own card.
        for (int i = 0; i < 300; ++i) {
            const QString tree = QString("t%1").arg(i % 120);
            const QString work = QString("w%1").arg(i % 150);
            addRow(*f.db, 100 + i, QString("r%1").arg(i), work, at(2026, 4, 1 + i % 28, 9), work, 0, "Taille — " + tree,
                   tree, work);
        }
        Shown s;
        // Counted with the cards closed, then again with everything open; equal numbers mean that
        // opening makes no widget.
        const int before = int(s.screen->findChildren<QWidget *>().size());
        s.list()->expandAll();
        QCOMPARE(s.keysUnder({}).size(), 120);
        int lines = 0;
        for (const ReminderTreeModel::Node &node : s.list()->reminders()->tree().nodes)
            lines += node.kind == ReminderTreeModel::Kind::Line;
        // Checked so that the widget count is known to be taken with all 300 lines present.
        QCOMPARE(lines, 300);
        const int after = int(s.screen->findChildren<QWidget *>().size());
        QCOMPARE(after, before);
        // A ceiling for the whole page as well, as widgets built while reading would be in both
        // counts and leave them equal.
        QVERIFY2(after < 80, qPrintable(QString::number(after)));
    }

    void customDialog()
    {
        DbFixture f(at(2026, 3, 20, 10, 17));
        Shown s(std::nullopt, 1280);
        s.click("addReminderButton");
        OverlayDialog *dialog = s.dialog("customReminderDialog");
        QVERIFY(dialog);
        auto *dateLabel = dialog->findChild<QLabel *>("reminderDateLabel");
        // The dialog offers one hour from now: 10:17 gives 11:17.
        QCOMPARE(dateLabel->text(), QString("Date : 20/03/2026 11:17"));
        QCOMPARE(dialog->findChild<QComboBox *>("reminderRepeatCombo")->currentText(), QString("Aucune"));
        s.shot("dialog_1280");

        // Empty title: nothing, the dialog stays.
        QTest::mouseClick(dialog->findChild<QPushButton *>("reminderCreate"), Qt::LeftButton);
        QVERIFY(s.dialog("customReminderDialog"));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications").toLongLong(), qint64(0));

        // A new day and time, then every month.
        QTest::keyClicks(dialog->findChild<QLineEdit *>("reminderTitleField"), "Tailler le genevrier");
        QTest::keyClicks(dialog->findChild<QPlainTextEdit *>("reminderCommentField"), "Pincer les pousses");
        // Changing the moment goes through two dialogs, the day and then the time, which opens
        // once the day is accepted.
        QTest::mouseClick(dialog->findChild<QPushButton *>("reminderChangeDate"), Qt::LeftButton);
        OverlayDialog *dateDialog = s.dialog("frenchDateDialog");
        QVERIFY(dateDialog);
        dateDialog->findChild<QCalendarWidget *>("dateDialogCalendar")->setSelectedDate(QDate(2026, 5, 31));
        QTest::mouseClick(dateDialog->findChild<QPushButton *>("dateDialogOk"), Qt::LeftButton);
        QTRY_VERIFY(s.dialog("timeDialog"));
        OverlayDialog *timeDialog = s.dialog("timeDialog");
        // The time starts from the moment already chosen, not from the present.
        QCOMPARE(timeDialog->findChild<QTimeEdit *>("timeDialogEdit")->time(), QTime(11, 17, 0));
        timeDialog->findChild<QTimeEdit *>("timeDialogEdit")->setTime(QTime(7, 5));
        QTest::mouseClick(timeDialog->findChild<QPushButton *>("timeDialogOk"), Qt::LeftButton);
        QTRY_COMPARE(dateLabel->text(), QString("Date : 31/05/2026 07:05"));
        auto *combo = dialog->findChild<QComboBox *>("reminderRepeatCombo");
        combo->setCurrentIndex(combo->findText("Chaque mois"));
        QTest::mouseClick(dialog->findChild<QPushButton *>("reminderCreate"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("customReminderDialog"));
        // From 31 May: June has 30 days, so its occurrence falls on 1 July, and September's
        // likewise on 1 October. The others keep the 31st.
        QCOMPARE(moments(*f.db),
                 (QStringList{"2026-05-31 07:05", "2026-07-01 07:05", "2026-07-31 07:05", "2026-08-31 07:05",
                              "2026-10-01 07:05", "2026-10-31 07:05"}));
        // The period stored is the nominal 30 days, although the dates go by calendar months.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications WHERE title = 'Tailler le genevrier' AND body = "
                              "'Pincer les pousses' AND repeatEveryMs = 2592000000")
                     .toLongLong(),
                 qint64(6));
        s.settle();
        QVERIFY(s.has("customCard"));

        // A title of blanks is a title; giving up the time keeps the moment.
        s.click("addReminderButton");
        dialog = s.dialog("customReminderDialog");
        QTest::mouseClick(dialog->findChild<QPushButton *>("reminderChangeDate"), Qt::LeftButton);
        QTest::mouseClick(s.dialog("frenchDateDialog")->findChild<QPushButton *>("dateDialogOk"), Qt::LeftButton);
        QTRY_VERIFY(s.dialog("timeDialog"));
        QTest::mouseClick(s.dialog("timeDialog")->findChild<QPushButton *>("timeDialogCancel"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("timeDialog"));
        // The day had been accepted, but the time was given up, so the moment is left whole as it
        // was.
        QCOMPARE(dialog->findChild<QLabel *>("reminderDateLabel")->text(), QString("Date : 20/03/2026 11:17"));
        // Spaces are not trimmed: only a title with no character at all is refused.
        QTest::keyClicks(dialog->findChild<QLineEdit *>("reminderTitleField"), "   ");
        QTest::mouseClick(dialog->findChild<QPushButton *>("reminderCreate"), Qt::LeftButton);
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications WHERE title = '   ' AND repeatEveryMs IS NULL "
                              "AND body = ''")
                     .toLongLong(),
                 qint64(1));
    }

    // A creation that fails says so in the grower's words, keeps the dialog
    // with what was typed and leaves no row; "Créer" again makes one series.
    // The dialog says until when a series runs.
    void aFailedCreationKeepsTheDialog()
    {
        DbFixture f(at(2026, 12, 22, 17));
        Shown s;
        s.click("addReminderButton");
        OverlayDialog *dialog = s.dialog("customReminderDialog");
        QVERIFY(dialog);
        auto *until = dialog->findChild<QLabel *>("reminderUntilLabel");
        // A single reminder has no end to announce, so the line is hidden until a repeat is
        // chosen.
        QVERIFY(!until->isVisibleTo(dialog));
        QTest::keyClicks(dialog->findChild<QLineEdit *>("reminderTitleField"), "Arroser");
        auto *combo = dialog->findChild<QComboBox *>("reminderRepeatCombo");
        combo->setCurrentIndex(combo->findText("Chaque semaine"));
        QVERIFY(until->isVisibleTo(dialog));
        // The clock is at 17:00, so the first is offered at 18:00 on 22 December, and five weeks
        // later gives 26 January.
        QCOMPARE(until->text(), QString("Jusqu’au 26/01/2027 18:00 (6 occurrences)"));

        // The third of the six inserts fails, which leaves the service two rows to take back.
        injectFaultAfterForTesting(2, SQLITE_FULL, 1, "INSERT OR IGNORE INTO notifications");
        QTest::mouseClick(dialog->findChild<QPushButton *>("reminderCreate"), Qt::LeftButton);
        // Cleared straight after the click, so that pressing the button again meets no fault.
        SqliteDatabase::clearFaultsForTesting();
        QVERIFY(s.dialog("customReminderDialog"));
        QCOMPARE(dialog->findChild<QLineEdit *>("reminderTitleField")->text(), QString("Arroser"));
        const QString said = SnackBar::find(&s.nav)->text();
        QVERIFY2(said.startsWith("Le rappel n’a pas été créé : Le disque est plein"), qPrintable(said));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications").toLongLong(), qint64(0));

        // Nothing is typed again: what the dialog kept is enough to create the series.
        QTest::mouseClick(dialog->findChild<QPushButton *>("reminderCreate"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("customReminderDialog"));
        QCOMPARE(f.db->scalar("SELECT COUNT(DISTINCT groupUuid) || '/' || COUNT(*) FROM notifications").toString(),
                 QString("1/6"));
    }

    // A deletion that fails says so and leaves the rows listed.
    void aFailedDeletionIsTold_data()
    {
        QTest::addColumn<QString>("bin");
        QTest::addColumn<QString>("rows");
        QTest::newRow("one reminder") << "reminder_20"
                                      << "uuid = 'once'";
        // Reminder 12 belongs to the repeating series, so its deletion asks first and aims at all
        // six rows.
        QTest::newRow("a whole series") << "reminder_12"
                                        << "groupUuid = 'series-m'";
    }
    void aFailedDeletionIsTold()
    {
        QFETCH(QString, bin);
        QFETCH(QString, rows);
        Collection c;
        Shown s(QString("m0"));
        s.clickRow("seriesBlock_series-once");
        const qint64 before = c.db->scalar("SELECT COUNT(*) FROM notifications WHERE " + rows).toLongLong();
        // Needed by the series alone. In the other case no question comes, and cleanup() drops the
        // unused answer.
        ConfirmDialog::queueAnswer(true);
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, "DELETE FROM notifications");
        s.clickBin(bin);
        SqliteDatabase::clearFaultsForTesting();
        s.settle();
        const QString said = SnackBar::find(&s.nav)->text();
        QVERIFY2(said.startsWith("Le rappel n’a pas été supprimé : "), qPrintable(said));
        // The rows are counted against the number before, so a series half deleted would be
        // noticed too.
        QCOMPARE(c.db->scalar("SELECT COUNT(*) FROM notifications WHERE " + rows).toLongLong(), before);
        QVERIFY(s.has(bin));
    }

    void narrowDialog()
    {
        DbFixture f;
        Shown s(std::nullopt, 600);
        s.click("addReminderButton");
        OverlayDialog *dialog = s.dialog("customReminderDialog");
        QVERIFY(dialog);
        // The panel has to fit a window 600 wide, the width given to Shown above.
        QVERIFY(dialog->panelGeometry().right() < 600);
        s.shot("dialog_600");
        QTest::mouseClick(dialog->findChild<QPushButton *>("reminderCancel"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("customReminderDialog"));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications").toLongLong(), qint64(0));
    }

    // The settings page leads here; an opened reminder leads here with its
    // series highlighted.
    void waysIn()
    {
        Collection c;
        Navigator nav;
        // The buttons and the reminder route find their navigator through this instance, so the
        // local one takes its place for the length of the test.
        Navigator::setInstance(&nav);
        nav.push(new ReglagesScreen);
        nav.show();
        QTest::mouseClick(nav.currentPage()->findChild<QPushButton *>("manageNotificationsButton"), Qt::LeftButton);
        auto *plain = qobject_cast<NotificationsScreen *>(nav.currentPage());
        QVERIFY(plain);
        QTRY_VERIFY(!plain->isLoading());
        QVERIFY(!plain->highlightedSeries() && !plain->highlightMissed());

        // "m3" is the payload of one occurrence, from which both the page and the series to
        // highlight are found.
        BonsaiApp::openNotificationRoute(NotificationRouter::routeForPayload("m3"));
        auto *highlighted = qobject_cast<NotificationsScreen *>(nav.currentPage());
        // The route pushes a new page; the one already open is not reused.
        QVERIFY(highlighted && highlighted != plain);
        QTRY_VERIFY(!highlighted->isLoading());
        QCOMPARE(highlighted->highlightedSeries(), std::optional<QString>("series-m"));
        // A payload that is a work's uuid leads to the planned works instead of this page.
        BonsaiApp::openNotificationRoute(NotificationRouter::routeForPayload("w1"));
        QCOMPARE(nav.currentPage()->objectName(), QString("travauxPlanifiesScreen"));
        // The navigator is a local, so the instance is withdrawn before it is destroyed.
        Navigator::setInstance(nullptr);
    }
};

} // namespace ormelune

// Makes the application object and runs the slots; the meta-object code of a class declared in a
// .cpp has to be included at its end.
QTEST_MAIN(ormelune::TestNotificationsScreen)
#include "test_notifications_screen.moc"
