/*
 * Drives the calendar page through clicks, keys and direct calls in a shown window, then checks
 * the widgets, the page's own counts and the database rows. A test fills a Collection first,
 * writes its works, then opens the page, usually through Shown, so that the first load already
 * finds them. Loads run in the background, so later checks either settle first or retry until the
 * page has caught up. Dates are built in local time and judged against a clock standing on 15
 * March 2026, which decides whether an open work is late or planned.
 */
#include "platform/clock.h"
#include "screens/care/calendar/calendrier_global_screen.h"
#include "screens/care/planned_works/travaux_planifies_screen.h"
#include "screens/catalogue/group_entry_screen.h"
#include "screens/catalogue/pending_group_list.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "storage/settings_service.h"
#include "support/background_work.h"
#include "support/db_fixture.h"
#include "support/local_time.h"
#include "support/screenshots.h"
#include "utils/french_locale.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/elided_label.h"
#include "widgets/filter_chip_button.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/screen_page.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"
#include "widgets/tache_type_selector_field.h"
#include "widgets/work_card_list.h"
#include "widgets/work_card_model.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <ctime>
#include <functional>
#include <sqlite3.h>

namespace ormelune {

namespace {

// A collection seen on Sunday 2026-03-15 at 10:00: two trees, two task
// types, a programme with one step.
struct Collection : DbFixture
{
    // Trees, types and the programme step go in before any work, because works refer to them by
    // uuid. badWorks() has to switch foreign keys off to store a work whose tree and type are
    // missing.
    Collection()
    {
        db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Érable"}, {"espece", "Acer"}});
        db->insert("bonsai", Row{{"uuid", "b2"}, {"nom", "Pin"}});
        db->insert("bonsai", Row{{"uuid", "b3"}, {"nom", "Orme"}});
        db->insert("tache_type", Row{{"uuid", "t-taille"}, {"libelle", "Taille"}, {"couleur", "#4CAF50"}});
        db->insert("tache_type", Row{{"uuid", "t-engrais"}, {"libelle", "Engrais"}, {"couleur", "#FF9800"}});
        db->insert("culture_template", Row{{"uuid", "tpl1"}, {"nom", "Printemps"}, {"couleur", "#3F51B5"}});
        db->insert("culture_template_step", Row{{"uuid", "s1"}, {"template_uuid", "tpl1"}});
    }
    // The defaults describe a lone, open work of type t-taille. An empty QVariant stands for no
    // value, so a test can pass {} as the type to get a work without one. That differs from a done
    // date of qint64(0), which is a real number in the column and which badWorks() passes on
    // purpose.
    void work(const QString &uuid, const QString &tree, qint64 planned, const QVariant &type = "t-taille",
              qint64 done = 0, const QVariant &doneDate = {}, const QVariant &group = {}, const QVariant &step = {},
              const QVariant &reminders = {})
    {
        // Nothing is derived here: done and done_date are written as given, so a test can store
        // pairs that do not fit together, such as a done work with no done date.
        db->insert("travail",
                   Row{{"uuid", uuid},
                       {"bonsai_uuid", tree},
                       {"tache_type_uuid", type},
                       {"planned_date", planned},
                       {"done", done},
                       {"done_date", doneDate},
                       {"group_uuid", group},
                       {"template_step_uuid", step},
                       {"reminders_json", reminders}});
    }
};

// Holds the window and the page for one test. Declare it after the Collection: locals are
// destroyed in reverse order, so the wait in the destructor runs while the database is still open.
struct Shown
{
    Navigator nav;
    // A QPointer turns null when the page is deleted, which lets settle() stop waiting instead of
    // asking a page that is gone.
    QPointer<CalendrierGlobalScreen> screen;

    // Without a focus date the page opens on the year view; with one it opens on that day's month.
    // The tree, when given, is the filter the page starts with.
    explicit Shown(std::optional<QString> tree = std::nullopt, std::optional<QDateTime> focus = std::nullopt,
                   int width = 1280)
    {
        // The size is set before the page is pushed and shown, so the first layout is already made
        // at the width under test.
        nav.resize(width, 900);
        screen = new CalendrierGlobalScreen(std::move(tree), std::move(focus));
        nav.push(screen);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        // Waiting here means that a test can read lines and counts straight after construction. It
        // also means that a Shown cannot be built while something holds the database for the whole
        // wait.
        settle();
    }
    // A load still running ends before the database closes.
    ~Shown() { waitForBackgroundWork(); }
    // The works are read on a worker thread: what a load shows is there once
    // it has ended, however long a busy machine takes; the deadline only
    // keeps a load that never ends from hanging the run.
    void settle() const
    {
        // The limit is 120000 ms, two minutes, polled every 5 ms. qWait runs the event loop, which
        // a plain sleep would not do, so the end of a load can reach the page.
        QDeadlineTimer deadline(120000);
        while (screen && screen->isLoading() && !deadline.hasExpired())
            QTest::qWait(5);
        // Handles what the end of the load has queued, so that the widgets are looked at after
        // these events and not before.
        QCoreApplication::processEvents();
    }
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        // Searches the whole tree under the page and gives null when there is no such child of
        // type T. Hidden children are found too, so visibility needs its own check.
        return screen->findChild<T *>(name);
    }
    QWidget *line(const QString &name) const
    {
        // A load may replace the lines, so it has to end before one is looked up. For the same
        // reason tests ask for a line again after a change instead of keeping the old pointer.
        settle();
        // Several widgets can bear the same name, and the first visible one is taken. Null
        // therefore means that no such line is shown, which tests use to check that a line has
        // gone.
        for (QWidget *w : screen->findChildren<QWidget *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Both the widget and the label inside it must exist, since neither is checked here.
    QString textIn(QWidget *w, const QString &label) const { return w->findChild<QLabel *>(label)->text(); }
    // Names of the shown lines of the day list, in order.
    QStringList dayLines() const
    {
        settle();
        QStringList out;
        // Only direct children of the list count, so the named labels and buttons inside a line
        // are not mistaken for lines. The order returned is that of the child list.
        for (QObject *child : find("dayEvents")->children())
            if (auto *w = qobject_cast<QWidget *>(child); w && !w->objectName().isEmpty() && w->isVisible())
                out.append(w->objectName());
        return out;
    }
    // Looks through the whole window, not just the page. A hidden dialog does not count, so a null
    // result is how tests recognise that a dialog has closed.
    OverlayDialog *dialog(const QString &name) const
    {
        for (OverlayDialog *d : nav.findChildren<OverlayDialog *>())
            if (d->objectName() == name && d->isVisible())
                return d;
        return nullptr;
    }
    // Chooses an entry in the open picker with a real click. The label must match a shown row
    // exactly, and the sheet must have closed before the test goes on, otherwise the next click
    // could land on it.
    void pick(const QString &label)
    {
        SearchPickerSheet *sheet = nullptr;
        for (auto *s : nav.findChildren<SearchPickerSheet *>())
            if (s->isVisible())
                sheet = s;
        QVERIFY(sheet);
        const int row = sheet->shownLabels().indexOf(label);
        QVERIFY(row >= 0);
        QListView *list = sheet->listView();
        // A list view receives mouse events on its viewport, and visualRect() gives the row's
        // place in viewport coordinates, so the two belong together.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
        QTRY_VERIFY(!sheet->isVisible());
    }
    // Sets the day directly in the calendar widget and confirms with the button, so the result
    // does not depend on which month the dialog opened on.
    void acceptDate(const QDate &day)
    {
        OverlayDialog *d = dialog("frenchDateDialog");
        QVERIFY(d);
        d->findChild<QCalendarWidget *>("dateDialogCalendar")->setSelectedDate(day);
        QTest::mouseClick(d->findChild<QPushButton *>("dateDialogOk"), Qt::LeftButton);
    }
    QString snack() const
    {
        // The const_cast is there because find() wants a non-const window while this method is
        // const. With no bar shown the text is empty, so a comparison fails with a readable
        // message instead of a crash.
        SnackBar *bar = SnackBar::find(const_cast<Navigator *>(&nav));
        return bar ? bar->text() : QString();
    }
    void shot(const QString &name) { saveScreenshot(&nav, name); }
};

} // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows for the test of the
// same name, which then runs once per row. Every test builds its own Collection, so none relies on
// rows left by another.
class TestCalendrierGlobalScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The zone must be in place before any local date is computed. Midnights, the day a
        // timestamp falls on and the skipped hour in reminderInTheSkippedHour() depend on it.
        qputenv("TZ", "Europe/Paris");
        tzset();
        // Expected texts such as "mercredi 25 mars 2026" and the weekday heading "lun" need the
        // French locale whatever the machine's own setting.
        FrenchLocale::makeDefault();
        // The theme is applied just for runs that save pictures.
        if (screenshotsWanted())
            AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }
    // Runs after each test and each data row. An answer queued but not used would otherwise be
    // taken by the first question of a later test.
    void cleanup() { ConfirmDialog::clearQueuedAnswers(); }

    // At every width the day list's lines show whole or end with "…": a
    // long tree name, comment or group never stops in the middle of a letter.
    void dayLinesShowWholeOrElided()
    {
        Collection f;
        f.db->execute("UPDATE bonsai SET nom = 'Érable du Japon de la grande terrasse du jardin' WHERE uuid = 'b1'");
        const QVariant group = "tpl1-2026-03-14";
        // w1 and w2 share a group and w4 stands alone, and the long comment is on w1 and w4. Once
        // the group is opened, long texts appear both in lines inside a group and in a lone line.
        f.work("w1", "b1", localMs(2026, 3, 14), "t-taille", 0, {}, group, "s1");
        f.work("w2", "b2", localMs(2026, 3, 14), "t-engrais", 0, {}, group, "s1");
        f.work("w4", "b1", localMs(2026, 3, 14), "t-taille");
        f.db->execute("UPDATE travail SET commentaire = 'Pincer toutes les pousses de l’année au-dessus de la "
                      "deuxième feuille, puis nourrir' WHERE uuid IN ('w1', 'w4')");
        Shown s(std::nullopt, QDateTime(QDate(2026, 3, 14), QTime(0, 0)), 600);
        // Opening the group first brings its works' lines into the list, so that their labels are
        // measured too.
        QTest::mouseClick(s.line("groupLine_tpl1-2026-03-14")->findChild<QToolButton *>("expandButton"),
                          Qt::LeftButton);
        // Starts at 600, the width the window was opened with, and then widens, so the labels have
        // to follow a resize as well as a first layout.
        for (const int width : {600, 1280, 1920}) {
            s.nav.resize(width, 900);
            s.settle();
            // Layout requests are posted events. Delivering the pending ones now gives the labels
            // their final widths before they are measured.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            s.shot(QStringLiteral("calendar_day_long_lines_%1").arg(width));
            int checked = 0;
            for (QLabel *label : s.find("dayEvents")->findChildren<QLabel *>()) {
                // Hidden and empty labels have nothing that could be cut, and a hidden one may
                // still have an outdated width.
                if (!label->isVisible() || label->text().isEmpty())
                    continue;
                ++checked;
                // Compares the width of the full text on one line with the room inside the label.
                // A plain label must fit; an ElidedLabel is accepted even when its text is wider,
                // since it shortens what it draws.
                const bool fits =
                    label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
                // A line that does not fit is one that ends with "…".
                QVERIFY2(
                    fits || qobject_cast<ElidedLabel *>(label),
                    qPrintable(QString("%1 px: %2 cut in %3 px").arg(width).arg(label->text()).arg(label->width())));
            }
            // Guards against a loop that passes because it found nothing to measure.
            QVERIFY(checked >= 6);
        }
    }

    void groupOfThreeWithOneLateAndOneDone()
    {
        Collection f;
        const QVariant group = "tpl1-2026-03-14";
        // Done at 18:00 on its planned day. A done work is placed on its done day, so another date
        // would take w1 out of this group line and the count would no longer read 1/3.
        f.work("w1", "b1", localMs(2026, 3, 14), "t-taille", 1, localMs(2026, 3, 14, 18), group, "s1");
        f.work("w2", "b2", localMs(2026, 3, 14), "t-engrais", 0, {}, group, "s1");
        f.work("w3", "b3", localMs(2026, 3, 14), "t-taille", 0, {}, group, "s1");
        // A group entry: a group uuid and no step.
        f.work("e1", "b1", localMs(2026, 3, 16), "t-taille", 0, {}, "entry-1");
        Shown s(std::nullopt, QDateTime(QDate(2026, 3, 14), QTime(0, 0)));
        QVERIFY(s.screen->isMonthView());
        QCOMPARE(s.dayLines(), QStringList{"groupLine_tpl1-2026-03-14"});
        QWidget *line = s.line("groupLine_tpl1-2026-03-14");
        // One of three trees is done. The participle stays singular for 0 and 1 and turns plural
        // from 2, as the row "all" of groupOfTwoStepsCountsTrees() shows.
        QCOMPARE(s.textIn(line, "groupSubtitle"), QString("Printemps · 3 bonsaïs — 1/3 réalisé"));
        QCOMPARE(s.textIn(line, "groupTitle"), QString("Taille, Engrais"));
        // The status is part of the icon's object name, so finding the icon proves the group's
        // status. The group is late because w2 and w3 are open and were planned for the 14th, one
        // day before today.
        QVERIFY(line->findChild<QLabel *>("groupStatusIcon_"
                                          + QString::number(int(CalendrierGlobalScreen::GrpStatus::late))));
        QVERIFY(line->findChild<QLabel *>("templateBadge")->isVisible());
        s.shot("calendar_day_group_1280");

        // Opened, the group lists its trees.
        QTest::mouseClick(line->findChild<QToolButton *>("expandButton"), Qt::LeftButton);
        // The works' lines are added after the line of their group, so only the part after the
        // first entry is sorted. The group line still has to come first.
        QStringList lines = s.dayLines();
        std::sort(lines.begin() + 1, lines.end()); // same planned day: no defined order
        QCOMPARE(lines,
                 (QStringList{"groupLine_tpl1-2026-03-14", "travailLine_w1", "travailLine_w2", "travailLine_w3"}));
        // Inside a group the line's title is the tree. For a lone work the title is the type and
        // status, and the tree moves to the subtitle, as dayMarkerAndLoneWorks() checks.
        QCOMPARE(s.textIn(s.line("travailLine_w2"), "travailTitle"), QString("Pin"));
        s.shot("calendar_day_group_open_1280");
        s.nav.resize(600, 900);
        s.shot("calendar_day_group_600");

        // The type filter keeps the matching works of the group only.
        s.screen->setTypeFilter(QString("t-engrais"));
        // Of the three works only w2 has this type, so the group shrinks to one tree, not done:
        // 0/1.
        QCOMPARE(s.textIn(s.line("groupLine_tpl1-2026-03-14"), "groupSubtitle"),
                 QString("Printemps · 1 bonsaï — 0/1 réalisé"));
        // The month's counts follow the type filter too, so it is taken off before they are read.
        s.screen->setTypeFilter(std::nullopt);

        // The group entry is a grey group counted with the groups.
        const CalendrierGlobalScreen::Counts month = s.screen->countsForMonth(2026, 3);
        // Two groups, tpl1-2026-03-14 and entry-1, and no lone work. The first counts once as late
        // although w1 in it is done; the second lies on the 16th and counts as planned. The four
        // works thus give two entries.
        QCOMPARE(month.templates, 2);
        QCOMPARE(month.manual, 0);
        QCOMPARE(month.late, 1);
        QCOMPARE(month.planned, 1);
        s.screen->selectDay(QDate(2026, 3, 16));
        QCOMPARE(s.textIn(s.line("groupLine_entry-1"), "groupSubtitle"), QString("1 bonsaï — 0/1 réalisé"));
    }

    // Two steps of a programme on one day give a tree two works: the group
    // line counts trees (a tree done once each of its works that day is),
    // and each work's line names its type beside the comment, if any.
    void groupOfTwoStepsCountsTrees_data()
    {
        QTest::addColumn<QStringList>("done");
        QTest::addColumn<QString>("subtitle");
        // The work uuids carry the tree's number: t1 and e1 belong to b1, t2 and e2 to b2. With t1
        // alone done, b1 still has e1 open, so the line stays at 0/2.
        QTest::newRow("none done") << QStringList() << "Printemps · 2 bonsaïs — 0/2 réalisé";
        QTest::newRow("one of a tree's two") << QStringList{"t1"} << "Printemps · 2 bonsaïs — 0/2 réalisé";
        QTest::newRow("a tree's both") << QStringList{"t1", "e1"} << "Printemps · 2 bonsaïs — 1/2 réalisé";
        QTest::newRow("all") << QStringList{"t1", "e1", "t2", "e2"} << "Printemps · 2 bonsaïs — 2/2 réalisés";
    }
    void groupOfTwoStepsCountsTrees()
    {
        QFETCH(QStringList, done);
        QFETCH(QString, subtitle);
        Collection f;
        // The Collection has a single step. The second one gives a tree two works in the same
        // programme on the same day.
        f.db->insert("culture_template_step", Row{{"uuid", "s2"}, {"template_uuid", "tpl1"}});
        const QVariant group = "tpl1-2026-03-14";
        // A done work gets a done date at 18:00 on the planned day, so it stays on the 14th beside
        // the open ones. An open work keeps an empty done date.
        const auto add = [&](const QString &uuid, const QString &tree, const QString &type, const QString &step) {
            const bool isDone = done.contains(uuid);
            f.work(uuid, tree, localMs(2026, 3, 14), type, isDone ? 1 : 0,
                   isDone ? QVariant(localMs(2026, 3, 14, 18)) : QVariant(), group, step);
        };
        add("t1", "b1", "t-taille", "s1");
        add("e1", "b1", "t-engrais", "s2");
        add("t2", "b2", "t-taille", "s1");
        add("e2", "b2", "t-engrais", "s2");
        f.db->execute("UPDATE travail SET commentaire = 'purin d’ortie' WHERE uuid = 'e2'");
        Shown s(std::nullopt, QDateTime(QDate(2026, 3, 14), QTime(0, 0)));
        QWidget *line = s.line("groupLine_tpl1-2026-03-14");
        QVERIFY(line);
        QCOMPARE(s.textIn(line, "groupSubtitle"), subtitle);
        QTest::mouseClick(line->findChild<QToolButton *>("expandButton"), Qt::LeftButton);
        QCOMPARE(s.textIn(s.line("travailLine_t1"), "travailTitle"), QString("Érable"));
        // Both works of b1 have the title "Érable", so the type in the subtitle is what tells them
        // apart. A comment follows the type after a dash, and without one there is no dash.
        QCOMPARE(s.textIn(s.line("travailLine_t1"), "travailSubtitle"), QString("Taille"));
        QCOMPARE(s.textIn(s.line("travailLine_e1"), "travailSubtitle"), QString("Engrais"));
        QCOMPARE(s.textIn(s.line("travailLine_e2"), "travailSubtitle"), QString("Engrais — purin d’ortie"));
        // Pictures are taken for the first row only; the other rows would write over them under
        // the same names.
        if (done.isEmpty()) {
            s.nav.resize(1920, 900);
            s.shot("calendar_day_two_steps_1920");
            s.nav.resize(1280, 900);
            s.shot("calendar_day_two_steps_1280");
            s.nav.resize(600, 900);
            s.shot("calendar_day_two_steps_600");
        }
    }

    // The works are read beside the window: while other work holds the
    // database the calendar keeps answering, and a work written meanwhile
    // shows once the read is done.
    void readsLeaveTheWindowAnswering()
    {
        Collection f;
        f.work("w1", "b1", localMs(2026, 3, 20));
        // A bare Navigator is used instead of Shown, whose constructor waits for the load to end.
        // Here the load cannot end before the transaction does, so that wait would run to its
        // deadline.
        Navigator nav;
        nav.resize(1280, 900);
        nav.show();
        QPointer<CalendrierGlobalScreen> screen;
        // The transaction keeps the database busy for as long as the callback runs. The page is
        // created inside it, so its first read has to queue behind the write of w2.
        f.db->transaction([&] {
            f.work("w2", "b2", localMs(2026, 3, 20));
            screen = new CalendrierGlobalScreen;
            nav.push(screen);
            // A waiting statement proves that the read has really started and is blocked. Without
            // this check the next lines could pass simply because the load had not begun.
            QTRY_VERIFY(f.db->waitingStatements() > 0);
            QVERIFY(screen->isLoading());
            // Nothing has been read yet, so the count is 0 and not a partial figure.
            QCOMPARE(screen->countsForYear(2026).planned, 0);
            // The year view answers while it waits.
            QTest::mouseClick(screen->findChild<QWidget *>("nextYearButton"), Qt::LeftButton);
            // The page opened on 2026 without a focus date, and one click on the arrow moves it on
            // by a year while the load is still pending.
            QCOMPARE(screen->focusedDay().year(), 2027);
        });
        QTRY_VERIFY(!screen->isLoading());
        // Both w1, written before the transaction, and w2, written inside it, are counted. The
        // page stands on 2027 by now, but counts can be asked for any year.
        QCOMPARE(screen->countsForYear(2026).planned, 2);
    }

    void dayMarkerAndLoneWorks()
    {
        Collection f;
        // Two works of one group, two lone works, one late, one due today and one done on another
        // day than planned: enough to meet each status and both kinds of entry once.
        f.work("g1", "b1", localMs(2026, 3, 20), "t-taille", 0, {}, "grp");
        f.work("g2", "b2", localMs(2026, 3, 20), "t-taille", 0, {}, "grp");
        f.work("l1", "b1", localMs(2026, 3, 20), "t-engrais");
        f.work("l2", "b3", localMs(2026, 3, 20), "t-taille");
        f.work("late", "b1", localMs(2026, 3, 14));
        f.work("today", "b2", localMs(2026, 3, 15));
        f.work("done", "b3", localMs(2026, 3, 2), "t-taille", 1, localMs(2026, 3, 3));
        Shown s;
        s.screen->showMonth(QDate(2026, 3, 1));
        const auto marker = s.screen->markerFor(QDate(2026, 3, 20));
        // g1 and g2 count as one group, l1 and l2 as two lone works.
        QCOMPARE(marker.groups, 1);
        QCOMPARE(marker.lone, 2);
        // The dot's colour follows the status: blue for planned on the 20th, red for late on the
        // 14th, green for done on the 3rd. An invalid colour means that the day has no dot.
        QCOMPARE(marker.dot, QColor(0x21, 0x96, 0xF3));
        QCOMPARE(s.screen->markerFor(QDate(2026, 3, 14)).dot, QColor(0xF4, 0x43, 0x36));
        QCOMPARE(s.screen->markerFor(QDate(2026, 3, 3)).dot, QColor(0x4C, 0xAF, 0x50));
        QVERIFY(!s.screen->markerFor(QDate(2026, 3, 2)).dot.isValid()); // the done work sits on its done day
        QVERIFY(!s.screen->markerFor(QDate(2026, 3, 21)).dot.isValid());

        s.screen->selectDay(QDate(2026, 3, 20));
        QStringList lines = s.dayLines();
        std::sort(lines.begin() + 1, lines.end()); // same planned moment: no defined order
        QCOMPARE(lines, (QStringList{"groupLine_grp", "travailLine_l1", "travailLine_l2"}));
        // No comment: the tree alone, no dash after it.
        QCOMPARE(s.textIn(s.line("travailLine_l1"), "travailSubtitle"), QString("Érable"));
        s.shot("calendar_month_1280");
        s.screen->selectDay(QDate(2026, 3, 14));
        // The 14th is before today and therefore late. Below, a work due on the 15th itself is
        // still planned: lateness starts the day after.
        QCOMPARE(s.textIn(s.line("travailLine_late"), "travailTitle"), QString("Taille — En retard"));
        s.screen->selectDay(QDate(2026, 3, 15));
        QCOMPARE(s.textIn(s.line("travailLine_today"), "travailTitle"), QString("Taille — Planifié"));
        QVERIFY(s.find<QPushButton>("addTravailButton")->isVisible());

        // Year view: one group, four lone works planned, one late, one done in March.
        s.screen->showYear(2026);
        QCOMPARE(s.screen->title(), QString("Calendrier — 2026"));
        const auto year = s.screen->countsForYear(2026);
        // The group counts once. The five lone works are l1, l2, late, today and done. By status
        // the same six entries are one late, one done and four planned, namely the group, l1, l2
        // and today.
        QCOMPARE(year.templates, 1);
        QCOMPARE(year.manual, 5);
        QCOMPARE(year.late, 1);
        QCOMPARE(year.done, 1);
        QCOMPARE(year.planned, 4);
        QVERIFY(!s.find("monthTile4")->findChild<QLabel *>("tilePlanned")); // an empty month: its name only
        s.shot("calendar_year_1280");
        QTest::mouseClick(s.find("nextYearButton"), Qt::LeftButton);
        QCOMPARE(s.find<QLabel>("yearLabel")->text(), QString("2027"));
        s.nav.resize(600, 900);
        // Goes back from 2027, where the arrow left the page, so that the narrow picture shows the
        // year that has works.
        s.screen->showYear(2026);
        s.shot("calendar_year_600");
        s.screen->showMonth(QDate(2026, 3, 1));
        s.screen->selectDay(QDate(2026, 3, 20));
        s.shot("calendar_month_600");
    }

    // Many works across months and years, groups that cross a month's and a
    // year's end, done works counted on a day of another month, works of the
    // same moment: every month's and year's counts and every day's lines
    // agree with the works counted one by one, with and without a filter.
    void countsAndLinesAgreeWithTheWorksOneByOne_data()
    {
        QTest::addColumn<QString>("typeFilter");
        QTest::newRow("no filter") << QString();
        QTest::newRow("type filter") << QString("t-engrais");
    }
    void countsAndLinesAgreeWithTheWorksOneByOne()
    {
        QFETCH(QString, typeFilter);
        // A plain copy of what is written to the table. The expected figures are worked out from
        // these copies by a slow, direct count, independently of the page's own counting.
        struct W
        {
            QString uuid, type, group;
            qint64 planned = 0;
            bool done = false;
            qint64 doneDate = 0;
            QDate day() const
            {
                // Mirrors the placement rule: a done work lies on its done day, unless it has no
                // usable done date, in which case it stays on its planned day. A doneDate of 0
                // means that there is none.
                return QDateTime::fromMSecsSinceEpoch(done && doneDate >= 1 ? doneDate : planned).date();
            }
        };
        Collection f;
        // A fixed seed lets the same build draw the same works on each run, so a failure can be
        // reproduced.
        QRandomGenerator rng(4711);
        QList<W> works; // in the order written
        const QDate first(2025, 11, 20);
        for (int k = 0; k < 400; ++k) {
            W w;
            w.uuid = QString("w%1").arg(k);
            w.type = rng.bounded(2) ? "t-taille" : "t-engrais";
            // A few moments shared by many works.
            w.planned = localMs(first.addDays(rng.bounded(150)).year(), first.addDays(rng.bounded(150)).month(), 1)
                + qint64(rng.bounded(12)) * 86400000 * 3;
            // One draw decides two things. Kinds 0 to 2 put the work in one of six groups, and
            // even kinds make it done, so groups hold both done and open works.
            const int kind = rng.bounded(10);
            if (kind < 3)
                w.group = QString("g%1").arg(rng.bounded(6)); // groups spread over months
            w.done = kind % 2 == 0;
            // About a third of the done works get no done date and must stay on their planned day.
            // The others are done 45 days before to 44 days after it, which often moves them into
            // another month and sometimes another year.
            if (w.done && rng.bounded(3))
                w.doneDate = w.planned + (qint64(rng.bounded(90)) - 45) * 86400000;
            works.append(w);
            // One tree is enough, because these counts go by works and groups, not by trees. A
            // missing done date or group is stored as no value rather than as 0 or an empty text.
            f.work(w.uuid, "b1", w.planned, w.type, w.done ? 1 : 0, w.doneDate ? QVariant(w.doneDate) : QVariant(),
                   w.group.isEmpty() ? QVariant() : QVariant(w.group));
        }
        Shown s(std::nullopt, QDateTime(QDate(2026, 2, 10), QTime(12, 0)));
        if (!typeFilter.isEmpty())
            s.screen->setTypeFilter(typeFilter);
        const QDate today = Clock::today();
        const auto status = [&](const W &w) {
            // 0 is late, 1 planned and 2 done. A done work is done whatever its day, and an open
            // work of today is planned, since only an earlier day makes it late.
            return w.done ? 2 : w.day() < today ? 0 : 1; // late, planned, done
        };
        // Counts one period directly. Works outside the period or the filter are dropped before
        // the groups are formed, so a group reaching from December into January counts once in
        // each month, with a status drawn from that month's works alone.
        const auto count = [&](const std::function<bool(const QDate &)> &inPeriod) {
            CalendrierGlobalScreen::Counts c;
            QHash<QString, QList<int>> groups;
            // Each entry raises one status and one kind, so late + planned + done equals templates
            // + manual.
            const auto add = [&c](int st, bool grouped) {
                (st == 0 ? c.late : st == 1 ? c.planned : c.done)++;
                (grouped ? c.templates : c.manual)++;
            };
            for (const W &w : std::as_const(works)) {
                if (!inPeriod(w.day()) || (!typeFilter.isEmpty() && w.type != typeFilter))
                    continue;
                if (w.group.isEmpty())
                    add(status(w), false);
                else
                    groups[w.group].append(status(w));
            }
            // A group is done when all of its works in the period are, late when any is late, and
            // otherwise planned. For example {2, 2} gives done, {2, 0} late and {2, 1} planned.
            for (const QList<int> &g : std::as_const(groups))
                add(std::all_of(g.begin(), g.end(), [](int st) { return st == 2; }) ? 2 : g.contains(0) ? 0 : 1, true);
            return c;
        };
        const auto same = [](const CalendrierGlobalScreen::Counts &a, const CalendrierGlobalScreen::Counts &b) {
            return a.late == b.late && a.planned == b.planned && a.done == b.done && a.templates == b.templates
                && a.manual == b.manual;
        };
        // Both years and their 24 months are compared, including months without works, where each
        // count must be 0.
        for (int year = 2025; year <= 2026; ++year) {
            QVERIFY2(same(s.screen->countsForYear(year), count([year](const QDate &d) { return d.year() == year; })),
                     qPrintable(QString::number(year)));
            for (int month = 1; month <= 12; ++month)
                QVERIFY2(same(s.screen->countsForMonth(year, month),
                              count([=](const QDate &d) { return d.year() == year && d.month() == month; })),
                         qPrintable(QString("%1-%2").arg(year).arg(month)));
        }
        // A day's lines: its works latest planned first, those of one moment
        // the last written first; a group where its first work stands, the
        // lone works after the groups.
        QList<QDate> days;
        // Takes the first eight different days, in the order the works were written. The filter
        // applies here as well, so each chosen day has at least one line to show.
        for (const W &w : std::as_const(works))
            if ((typeFilter.isEmpty() || w.type == typeFilter) && !days.contains(w.day()) && days.size() < 8)
                days.append(w.day());
        for (const QDate &day : std::as_const(days)) {
            QList<int> shown;
            for (int k = 0; k < works.size(); ++k)
                if (works.at(k).day() == day && (typeFilter.isEmpty() || works.at(k).type == typeFilter))
                    shown.append(k);
            // The index is the writing order, so of two works with the same planned moment the
            // higher index comes first. Sorting goes by planned moment even for done works,
            // although the day they appear on comes from the done date.
            std::sort(shown.begin(), shown.end(), [&](int a, int b) {
                return works.at(a).planned != works.at(b).planned ? works.at(a).planned > works.at(b).planned : a > b;
            });
            QStringList expected, lone;
            // Walks the sorted works and enters a group the first time one of its works turns up.
            // From lone A, g1, lone B, g2, g1 the result is g1, g2, A, B.
            for (const int k : std::as_const(shown)) {
                if (works.at(k).group.isEmpty())
                    lone.append("travailLine_" + works.at(k).uuid);
                else if (!expected.contains("groupLine_" + works.at(k).group))
                    expected.append("groupLine_" + works.at(k).group);
            }
            // The month is turned first because the day can lie far from February 2026, where the
            // page was opened. The groups stay closed, so their works add no lines of their own.
            s.screen->showMonth(QDate(day.year(), day.month(), 1));
            s.screen->selectDay(day);
            QCOMPARE(s.dayLines(), expected + lone);
        }
    }

    void badWorks()
    {
        Collection f;
        f.work("zero", "b1", localMs(2026, 3, 10), "t-taille", 1, qint64(0)); // done, done date 0: its planned day
        // SQLite then accepts a work whose tree and type do not exist. Enforcement is switched
        // back on right after, so that the page runs under the normal setting.
        f.db->execute("PRAGMA foreign_keys = OFF");
        f.work("orphan", "gone-tree", localMs(2026, 3, 10), "gone-type");
        f.db->execute("PRAGMA foreign_keys = ON");
        Shown s(std::nullopt, QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
        // A missing type reads "Autre" and a missing tree "Inconnu". The work keeps its line
        // instead of disappearing, and it is late because the 10th has passed.
        QCOMPARE(s.textIn(s.line("travailLine_orphan"), "travailTitle"), QString("Autre — En retard"));
        QCOMPARE(s.textIn(s.line("travailLine_orphan"), "travailSubtitle"), QString("Inconnu"));
        // Had the stored 0 been taken as a date, the work would lie on 1 January 1970 and not
        // here.
        QVERIFY(s.line("travailLine_zero"));
        // Filtering by a type or a tree that no longer exists still works, since the comparison is
        // on the uuid. Just the names fall back: the chip says "Autre" and the title ends without
        // a name.
        s.screen->setTypeFilter(QString("gone-type"));
        QCOMPARE(s.find<FilterChipButton>("typeFilterChip")->label(), QString("Autre"));
        s.screen->setTreeFilter(QString("gone-tree"));
        QCOMPARE(s.screen->title(), QString("Calendrier de "));
        QVERIFY(s.line("travailLine_orphan"));
    }

    void focusDateOutsideTheRange_data()
    {
        QTest::addColumn<QDate>("given");
        QTest::addColumn<QDate>("shown");
        // A date before the range is moved to its first day and one after it to its last, the
        // whole date and not just the year: 1 June 2100 becomes 31 December 2030.
        QTest::newRow("1970") << QDate(1970, 1, 1) << QDate(2020, 1, 1);
        QTest::newRow("2100") << QDate(2100, 6, 1) << QDate(2030, 12, 31);
        QTest::newRow("inside") << QDate(2027, 5, 9) << QDate(2027, 5, 9);
    }
    void focusDateOutsideTheRange()
    {
        QFETCH(QDate, given);
        QFETCH(QDate, shown);
        Collection f;
        Shown s(QString("b1"), QDateTime(given, QTime(8, 0)));
        QVERIFY(s.screen->isMonthView());
        QCOMPARE(s.screen->focusedDay(), shown);
        auto *calendar = s.find<QCalendarWidget>("monthCalendar");
        // The calendar widget has its own page, apart from the page's focused day, so both are
        // checked after the move.
        QCOMPARE(calendar->yearShown(), shown.year());
        QCOMPARE(calendar->monthShown(), shown.month());
        // French weeks start on Monday.
        auto *days = calendar->findChild<QTableView *>();
        QVERIFY(days);
        // Cell (0, 0) of the calendar's inner table is the first weekday heading. The prefix "lun"
        // suffices whether the name is shortened or not.
        QVERIFY2(days->model()->index(0, 0).data().toString().startsWith("lun", Qt::CaseInsensitive),
                 qPrintable(days->model()->index(0, 0).data().toString()));
        QCOMPARE(s.screen->title(), QString("Calendrier de Érable"));
        // Back to the year: the arrows run past the month range.
        QTest::mouseClick(s.find("yearViewButton"), Qt::LeftButton);
        // The year view's title names the year even though the page is still filtered on a tree.
        QCOMPARE(s.screen->title(), "Calendrier — " + QString::number(shown.year()));
        // Twelve clicks from 2030 reach 2042, well past the last month that can be shown. The
        // limit applies to the month view, not to the year arrows.
        for (int i = 0; i < 12; ++i)
            QTest::mouseClick(s.find("nextYearButton"), Qt::LeftButton);
        QCOMPARE(s.find<QLabel>("yearLabel")->text(), QString::number(shown.year() + 12));
    }

    void markDoneAndDelete()
    {
        Collection f;
        f.work("w1", "b1", localMs(2026, 3, 20), "t-taille", 0, {}, {}, {}, "[1,3]");
        f.work("w2", "b2", localMs(2026, 3, 20));
        // The calendar holds its works without their covers: its writes must
        // leave them as stored.
        f.db->execute(
            "UPDATE travail SET cover_photo_path = 'photos/w1.jpg', cover_photo_uuid = 'p1' WHERE uuid = 'w1'");
        // A pending reminder row of w1. Its uuid is the work's uuid, an underscore and the number
        // of days before the work, here 1.
        f.db->insert("notifications",
                     Row{{"id", 1},
                         {"uuid", "w1_1"},
                         {"groupUuid", "w1"},
                         {"title", "x"},
                         {"dateTime", localMs(2026, 3, 19)},
                         {"payload", "w1"},
                         {"isCustom", 0},
                         {"travail_uuid", "w1"},
                         {"bonsai_uuid", "b1"}});
        Shown s(std::nullopt, QDateTime(QDate(2026, 3, 20), QTime(0, 0)));
        QTest::mouseClick(s.line("travailLine_w1")->findChild<QToolButton *>("markDoneButton"), Qt::LeftButton);
        s.acceptDate(QDate(2026, 3, 18));
        // The write follows the date dialog, so the test retries until it is there. The lines
        // after it can then compare directly.
        QTRY_COMPARE(f.db->scalar("SELECT done FROM travail WHERE uuid = 'w1'").toLongLong(), qint64(1));
        // A day chosen in the dialog is stored as its local midnight, without a time of day.
        QCOMPARE(f.db->scalar("SELECT done_date FROM travail WHERE uuid = 'w1'").toLongLong(),
                 QDateTime(QDate(2026, 3, 18), QTime(0, 0)).toMSecsSinceEpoch());
        // Marking a work done drops both the stored reminder days and the reminder rows, so
        // nothing rings for it afterwards.
        QVERIFY(f.db->scalar("SELECT reminders_json FROM travail WHERE uuid = 'w1'").isNull());
        QCOMPARE(f.db->scalar("SELECT cover_photo_path || ' ' || cover_photo_uuid FROM travail WHERE uuid = 'w1'")
                     .toString(),
                 QString("photos/w1.jpg p1"));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications").toLongLong(), qint64(0));
        QCOMPARE(s.snack(), QString("Travail marqué comme fait (le 18/03/2026)"));
        QCOMPARE(s.dayLines(), QStringList{"travailLine_w2"}); // w1 moved to its done day

        // The answer is queued before the click because the question takes it as soon as it is
        // asked. The refusal comes first and must leave w2 in place for the second attempt.
        ConfirmDialog::queueAnswer(false);
        QTest::mouseClick(s.line("travailLine_w2")->findChild<QToolButton *>("deleteButton"), Qt::LeftButton);
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travail WHERE uuid = 'w2'").toLongLong(), qint64(1));
        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(s.line("travailLine_w2")->findChild<QToolButton *>("deleteButton"), Qt::LeftButton);
        // Shows that a question was really put, so the deletion did not happen without one.
        QCOMPARE(ConfirmDialog::lastQuestion().isEmpty(), false);
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travail WHERE uuid = 'w2'").toLongLong(), qint64(0));
        QCOMPARE(s.snack(), QString("Travail et rappels supprimés"));
        // Wait for the list to be read again; with w1 on the 18th and w2 deleted, the 20th has no
        // lines and shows its empty label.
        s.settle();
        QVERIFY(s.find<QLabel>("dayEmpty"));
    }

    // A work deleted elsewhere while its line was shown is neither marked
    // done nor given reminders: nothing is written and the grower is told.
    void aWorkGoneMeanwhileIsNotWritten_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("mark done") << "markDoneButton";
        QTest::newRow("reminders") << "remindersButton";
    }
    void aWorkGoneMeanwhileIsNotWritten()
    {
        QFETCH(QString, action);
        Collection f;
        f.work("w1", "b1", localMs(2026, 3, 20), "t-taille", 0, {}, {}, {}, "[1,3]");
        Shown s(std::nullopt, QDateTime(QDate(2026, 3, 20), QTime(0, 0)));
        // Deletes behind the page's back. The page is not told, so the line and its buttons remain
        // and the click below acts on a work that no longer exists.
        f.db->execute("DELETE FROM travail WHERE uuid = 'w1'");
        QTest::mouseClick(s.line("travailLine_w1")->findChild<QToolButton *>(action), Qt::LeftButton);
        if (action == "markDoneButton") {
            s.acceptDate(QDate(2026, 3, 18));
        } else {
            OverlayDialog *d = s.dialog("remindersDialog");
            QVERIFY(d);
            QTest::mouseClick(d->findChild<QPushButton *>("remindersSave"), Qt::LeftButton);
            // Here the dialog closes, because there is nothing left to save to. After a refused
            // write it stays open instead, see aRefusedWriteKeepsEverything().
            QTRY_VERIFY(!s.dialog("remindersDialog"));
        }
        QTRY_COMPARE(s.snack(), QString("Cette intervention n’existe plus : rien n’a été enregistré."));
        // The row must not come back either: a save that inserted the work when it found none
        // would show here as a count of 1.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travail").toLongLong(), qint64(0));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications").toLongLong(), qint64(0));
        QVERIFY(!s.line("travailLine_w1")); // the list read again
        saveScreenshotAtWidths(&s.nav, QStringLiteral("calendar_work_gone_") + QTest::currentDataTag());
    }

    void addWorkWithReminders()
    {
        Collection f;
        Shown s(QString("b1"), QDateTime(QDate(2026, 3, 25), QTime(0, 0)));
        QTest::mouseClick(s.find("addTravailButton"), Qt::LeftButton);
        OverlayDialog *d = s.dialog("addTravailDialog");
        QVERIFY(d);
        // The page is filtered on b1, so the dialog proposes that tree. Without a filter the field
        // reads "Choisir...", as addAlreadyDoneKeepsDaysWithoutRows() checks.
        QCOMPARE(d->findChild<QPushButton *>("addBonsaiField")->text(), QString("Érable"));
        // Without a type nothing is saved.
        QTest::mouseClick(d->findChild<QPushButton *>("addSave"), Qt::LeftButton);
        QVERIFY(s.dialog("addTravailDialog"));
        QTest::mouseClick(d->findChild<QPushButton *>("addTypeField"), Qt::LeftButton);
        s.pick("Taille");
        QTest::mouseClick(d->findChild<QPushButton *>("reminderAdd"), Qt::LeftButton);
        QTest::keyClicks(d->findChild<QLineEdit *>("reminderField1"), "7");
        // With the 7 already typed this adds a repeated day, a zero and a negative. What is stored
        // is [3,7]: ascending, without repeats and with nothing below 1.
        for (const char *day : {"3", "3", "0", "-3"}) {
            QTest::mouseClick(d->findChild<QPushButton *>("reminderAdd"), Qt::LeftButton);
            const int n = d->findChildren<QLineEdit *>().size();
            Q_UNUSED(n);
            QLineEdit *last = nullptr;
            // The newest field is the one with the highest number, so the search keeps the last
            // that exists among 1 to 9.
            for (int i = 1; i < 10; ++i)
                if (auto *e = d->findChild<QLineEdit *>("reminderField" + QString::number(i)))
                    last = e;
            QTest::keyClicks(last, day);
        }
        s.shot("calendar_add_dialog_1280");
        QTest::mouseClick(d->findChild<QPushButton *>("addSave"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("addTravailDialog"));
        const Row row = f.db->query("SELECT * FROM travail").value(0);
        QCOMPARE(row["bonsai_uuid"].toString(), QString("b1"));
        QCOMPARE(row["reminders_json"].toString(), QString("[3,7]"));
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(row["planned_date"].toLongLong()).date(), QDate(2026, 3, 25));
        // Latest reminder first: three days before the 25th is the 22nd, seven days before is the
        // 18th, so the row ending in _3 precedes the one ending in _7.
        const QList<Row> rows = f.db->query("SELECT uuid, title, body FROM notifications ORDER BY dateTime DESC");
        QCOMPARE(rows.size(), 2);
        const QString uuid = row["uuid"].toString();
        QCOMPARE(rows[0]["uuid"].toString(), uuid + "_3");
        QCOMPARE(rows[1]["uuid"].toString(), uuid + "_7");
        QCOMPARE(rows[0]["title"].toString(), QString("N’oublie pas Taille – Érable 🌱"));
        QCOMPARE(rows[0]["body"].toString(), QString("J-3 · Prévu le 25/03/2026"));
        // The uuid is created on saving, so it is read back from the table to find the new line,
        // which appears once the page has loaded again.
        QTRY_VERIFY(s.line("travailLine_" + uuid));
    }

    // The dialog names the day it adds to and starts on the type; by keys
    // alone the type is chosen and the work stored.
    void addDialogStartsOnTheTypeAndNamesTheDay()
    {
        Collection f;
        Shown s(QString("b1"), QDateTime(QDate(2026, 3, 25), QTime(0, 0)));
        QWidget *add = s.find("addTravailButton");
        add->setFocus(Qt::TabFocusReason);
        QTest::keyClick(add, Qt::Key_Return);
        OverlayDialog *d = s.dialog("addTravailDialog");
        QVERIFY(d);
        auto *type = d->findChild<QPushButton *>("addTypeField");
        // Focus arrives through the event loop once the dialog is shown, hence the retry.
        QTRY_COMPARE(QApplication::focusWidget(), type);
        auto *day = d->findChild<QLabel *>("addDayLabel");
        QVERIFY(day && day->isVisible());
        QCOMPARE(day->text(), QString("Date : mercredi 25 mars 2026"));
        saveScreenshotAtWidths(&s.nav, QStringLiteral("calendar_add_dialog_opened"));
        QTest::keyClick(type, Qt::Key_Return);
        QTRY_VERIFY(s.nav.findChild<SearchPickerSheet *>());
        // The picker's search field has the keyboard now, so the keys go to whichever widget holds
        // the focus. "tai" leaves "Taille" as the match that Return takes.
        QTest::keyClicks(QApplication::focusWidget(), "tai");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(type->text(), QString("Taille"));
        // Ctrl+S saves from whatever field is focused, so the test need not reach the save button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!s.dialog("addTravailDialog"));
        const Row row = f.db->query("SELECT * FROM travail").value(0);
        QCOMPARE(row["tache_type_uuid"].toString(), QString("t-taille"));
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(row["planned_date"].toLongLong()).date(), QDate(2026, 3, 25));
    }

    // Back from a page that changed works, or by F5, the day list, its
    // counts and today's works are read again: a programme day validated
    // in part in group entry, a work of it deleted from the planned works,
    // a work recorded on a tree's page, a work done elsewhere.
    void returnsBringTheCalendarUpToDate_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("loneWorks");
        // The figures expected after each way back. The group starts at 0/2 beside one lone work;
        // only the tree page adds a lone line, and only the planned works take a tree out of the
        // group.
        QTest::newRow("group entry") << "groupEntry"
                                     << "Printemps · 2 bonsaïs — 1/2 réalisé" << 1;
        QTest::newRow("planned works") << "plannedWorks"
                                       << "Printemps · 1 bonsaï — 0/1 réalisé" << 1;
        QTest::newRow("tree page") << "treePage"
                                   << "Printemps · 2 bonsaïs — 0/2 réalisé" << 2;
        QTest::newRow("F5") << "F5"
                            << "Printemps · 2 bonsaïs — 1/2 réalisé" << 1;
    }
    void returnsBringTheCalendarUpToDate()
    {
        QFETCH(QString, way);
        QFETCH(QString, subtitle);
        QFETCH(int, loneWorks);
        Collection f;
        const QString group = "tpl1-2026-03-15";
        f.work("g1", "b1", localMs(2026, 3, 15), "t-taille", 0, {}, group, "s1");
        f.work("g2", "b2", localMs(2026, 3, 15), "t-taille", 0, {}, group, "s1");
        f.work("done", "b3", localMs(2026, 3, 15), "t-engrais", 1, localMs(2026, 3, 15));
        Shown s(std::nullopt, QDateTime(QDate(2026, 3, 15), QTime(0, 0)));
        // The group line stays closed in this test, so the works inside it have no lines and just
        // the lone ones are counted.
        const auto loneLines = [&s] {
            const QStringList lines = s.dayLines();
            return int(std::count_if(lines.begin(), lines.end(),
                                     [](const QString &name) { return name.startsWith("travailLine_"); }));
        };
        QCOMPARE(s.textIn(s.line("groupLine_" + group), "groupSubtitle"),
                 QString("Printemps · 2 bonsaïs — 0/2 réalisé"));
        QCOMPARE(loneLines(), 1);
        // Uses the back button of whichever page is on top, so the same helper serves the planned
        // works and the tree page.
        const auto back = [&s] {
            QTest::mouseClick(s.nav.currentPage()->findChild<QWidget *>("appBarBack"), Qt::LeftButton);
        };

        if (way == "groupEntry") {
            QTest::mouseClick(s.find("groupEntryButton"), Qt::LeftButton);
            auto *entry = qobject_cast<GroupEntryScreen *>(s.nav.currentPage());
            QVERIFY(entry);
            // Group entry loads its programme days by itself; keys sent to the list before that
            // would find no row.
            QTRY_VERIFY(entry->isLoaded());
            QTest::mouseClick(entry->findChild<QToolButton *>("programmeSegment"), Qt::LeftButton);
            QCoreApplication::processEvents();
            QAbstractItemView *days = entry->programmeList();
            days->setFocus();
            QTest::keyClick(days, Qt::Key_Home);
            QTest::keyClick(days, Qt::Key_Return);
            // Choosing the day also takes a moment, and the keys that follow act on the day
            // chosen.
            QTRY_COMPARE(entry->chosenGroupIndex(), 0);
            QTest::keyClick(days, Qt::Key_Down);
            QTest::keyClick(days, Qt::Key_Space);
            QTest::keyClick(days, Qt::Key_S, Qt::ControlModifier);
            // Validated, the page goes back by itself.
            QTRY_COMPARE(s.nav.currentPage(), s.screen.data());
            // One of the two is the lone work that was done from the start, so exactly one work of
            // the group has been validated.
            QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travail WHERE done = 1").toLongLong(), qint64(2));
        } else if (way == "plannedWorks") {
            QTest::mouseClick(s.find("plannedWorksButton"), Qt::LeftButton);
            auto *page = qobject_cast<TravauxPlanifiesScreen *>(s.nav.currentPage());
            QVERIFY(page);
            QTRY_VERIFY(!page->isLoading());
            const int row = page->workModel()->rowOf("g2");
            QVERIFY(row >= 0);
            WorkCardList *cards = page->workList();
            // The card must be inside the visible area, since its delete part is clicked at its
            // place on the viewport.
            cards->scrollTo(page->workModel()->index(row));
            ConfirmDialog::queueAnswer(true);
            QTest::mouseClick(cards->viewport(), Qt::LeftButton, {},
                              cards->partRect(row, WorkCardList::Part::Delete).center());
            QTRY_COMPARE(f.db->scalar("SELECT COUNT(*) FROM travail WHERE uuid = 'g2'").toLongLong(), qint64(0));
            back();
        } else if (way == "treePage") {
            QTest::mouseClick(s.line("travailLine_done")->findChild<QToolButton *>("openBonsaiButton"), Qt::LeftButton);
            auto *tree = qobject_cast<BonsaiDetailScreen *>(s.nav.currentPage());
            QVERIFY(tree);
            QTRY_VERIFY(!tree->isLoading());
            QTest::mouseClick(tree->findChild<QWidget *>("addDoneInterventionFab"), Qt::LeftButton);
            auto *typeField = s.nav.findChild<TacheTypeSelectorField *>();
            QVERIFY(typeField);
            QTest::keyClick(typeField, Qt::Key_Return);
            QTRY_VERIFY(s.nav.findChild<SearchPickerSheet *>());
            QTest::keyClicks(QApplication::focusWidget(), "eng");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(typeField->shownText(), QString("Engrais"));
            QTest::keyClick(typeField, Qt::Key_S, Qt::ControlModifier);
            QTRY_COMPARE(f.db->scalar("SELECT COUNT(*) FROM travail WHERE bonsai_uuid = 'b3'").toLongLong(), qint64(2));
            back();
        } else {
            // Changes the row directly, as another part of the program might. The done time is on
            // the same day, so g1 stays in the group and the line becomes 1/2.
            f.db->execute("UPDATE travail SET done = 1, done_date = ? WHERE uuid = 'g1'", {localMs(2026, 3, 15, 11)});
            // The key is sent to the calendar's inner table, which normally has the keyboard, so
            // the refresh must work from there and not just from the page itself.
            QTest::keyClick(s.find("monthCalendar")->findChild<QTableView *>(), Qt::Key_F5);
        }
        QCOMPARE(s.nav.currentPage(), s.screen.data());
        // The line is looked up again on each retry, because the reload may replace it.
        QTRY_COMPARE(s.textIn(s.line("groupLine_" + group), "groupSubtitle"), subtitle);
        QCOMPARE(loneLines(), loneWorks);
    }

    void addAlreadyDoneKeepsDaysWithoutRows()
    {
        Collection f;
        Shown s(std::nullopt, QDateTime(QDate(2026, 3, 25), QTime(0, 0)));
        QTest::mouseClick(s.find("addTravailButton"), Qt::LeftButton);
        OverlayDialog *d = s.dialog("addTravailDialog");
        QCOMPARE(d->findChild<QPushButton *>("addBonsaiField")->text(), QString("Choisir..."));
        QTest::mouseClick(d->findChild<QPushButton *>("addTypeField"), Qt::LeftButton);
        s.pick("Engrais");
        QTest::mouseClick(d->findChild<QPushButton *>("addSave"), Qt::LeftButton);
        QVERIFY(s.dialog("addTravailDialog")); // no tree yet
        QTest::mouseClick(d->findChild<QPushButton *>("addBonsaiField"), Qt::LeftButton);
        s.pick("Pin");
        d->findChild<QCheckBox *>("addDoneSwitch")->click();
        // The done date starts at today, the 15th, and not at the 25th, the day the dialog was
        // opened for.
        QCOMPARE(d->findChild<QPushButton *>("addDoneDateButton")->text(), QString("Fait le 15/03/2026"));
        QTest::mouseClick(d->findChild<QPushButton *>("reminderAdd"), Qt::LeftButton);
        QTest::keyClicks(d->findChild<QLineEdit *>("reminderField1"), "2");
        QTest::mouseClick(d->findChild<QPushButton *>("addSave"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("addTravailDialog"));
        const Row row = f.db->query("SELECT * FROM travail").value(0);
        QCOMPARE(row["done"].toLongLong(), qint64(1));
        // Left untouched, the done date keeps the clock's time of day, 10:00. A date chosen
        // through the date dialog is stored as midnight instead, see markDoneAndDelete().
        QCOMPARE(row["done_date"].toLongLong(), QDateTime(QDate(2026, 3, 15), QTime(10, 0)).toMSecsSinceEpoch());
        // The day is remembered with the work, but a done work gets no reminder rows.
        QCOMPARE(row["reminders_json"].toString(), QString("[2]"));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications").toLongLong(), qint64(0));
    }

    void editReminders()
    {
        Collection f;
        // Of the stored days just 5 is usable: 0, -2 and the text "x" are dropped when the dialog
        // opens, so it has a single field. The work has no type either, hence the general word
        // "Travail" in the reminder's title.
        f.work("w1", "b1", localMs(2026, 3, 25), {}, 0, {}, {}, {}, "[5,0,-2,\"x\"]");
        f.db->execute(
            "UPDATE travail SET cover_photo_path = 'photos/w1.jpg', cover_photo_uuid = 'p1' WHERE uuid = 'w1'");
        Shown s(std::nullopt, QDateTime(QDate(2026, 3, 25), QTime(0, 0)));
        QTest::mouseClick(s.line("travailLine_w1")->findChild<QToolButton *>("remindersButton"), Qt::LeftButton);
        OverlayDialog *d = s.dialog("remindersDialog");
        QVERIFY(d);
        QCOMPARE(d->findChild<QLineEdit *>("reminderField1")->text(), QString("5"));
        QVERIFY(!d->findChild<QLineEdit *>("reminderField2"));
        QTest::mouseClick(d->findChild<QPushButton *>("remindersSave"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("remindersDialog"));
        QCOMPARE(f.db->scalar("SELECT title FROM notifications").toString(),
                 QString("N’oublie pas Travail – Érable 🌱"));
        QCOMPARE(s.snack(), QString("🔔 Rappels mis à jour : J-5"));

        // Every day removed: no rows, no days kept.
        QTest::mouseClick(s.line("travailLine_w1")->findChild<QToolButton *>("remindersButton"), Qt::LeftButton);
        d = s.dialog("remindersDialog");
        QTest::mouseClick(d->findChild<QToolButton *>("reminderRemove1"), Qt::LeftButton);
        QTest::mouseClick(d->findChild<QPushButton *>("remindersSave"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("remindersDialog"));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications").toLongLong(), qint64(0));
        // With no days left the column is emptied, not set to an empty list. The cover fields
        // checked below must survive both saves.
        QVERIFY(f.db->scalar("SELECT reminders_json FROM travail").isNull());
        QCOMPARE(f.db->scalar("SELECT cover_photo_path || ' ' || cover_photo_uuid FROM travail").toString(),
                 QString("photos/w1.jpg p1"));
        QCOMPARE(s.snack(), QString("🔕 Tous les rappels ont été supprimés"));
    }

    // Reminder time 02:30, skipped by the clock on 29 March 2026: the
    // reminder the day before a work of 30 March rings when the skipped hour
    // is over instead of being dropped.
    void reminderInTheSkippedHour()
    {
        Collection f;
        // Reminders take their time of day from this setting, so it has to be set before the
        // dialog computes them.
        SettingsService::setNotifTime(QTime(2, 30));
        f.work("w1", "b1", QDateTime(QDate(2026, 3, 30), QTime(2, 30)).toMSecsSinceEpoch(), {}, 0, {}, {}, {}, "[1]");
        Shown s(std::nullopt, QDateTime(QDate(2026, 3, 30), QTime(0, 0)));
        QTest::mouseClick(s.line("travailLine_w1")->findChild<QToolButton *>("remindersButton"), Qt::LeftButton);
        OverlayDialog *d = s.dialog("remindersDialog");
        QVERIFY(d);
        QCOMPARE(d->findChild<QLineEdit *>("reminderField1")->text(), QString("1"));
        QTest::mouseClick(d->findChild<QPushButton *>("remindersSave"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("remindersDialog"));
        // On 29 March Paris clocks jump from 02:00 to 03:00, at 01:00 UTC, so 02:30 does not
        // exist. The reminder falls on the end of the gap, 03:00 local time, which is 01:00 UTC.
        // Comparing in UTC leaves no doubt about the offset.
        QCOMPARE(
            QDateTime::fromMSecsSinceEpoch(f.db->scalar("SELECT dateTime FROM notifications").toLongLong()).toUTC(),
            QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC));
    }

    // A refused write, of the work, its days or one of its reminders,
    // leaves the work and its reminders as they were and the dialog open,
    // and says so.
    void aRefusedWriteKeepsEverything_data()
    {
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("said");
        // Each row names the dialog, the text of the statement to refuse and the start of the
        // message. Refusing a reminder and refusing the work itself are separate rows because the
        // save consists of several writes that must stand or fall together.
        QTest::newRow("add, a reminder") << "addTravailDialog"
                                         << "INSERT OR IGNORE INTO notifications"
                                         << "L’intervention n’a pas été enregistrée : ";
        QTest::newRow("add, the work") << "addTravailDialog"
                                       << "INSERT INTO travail"
                                       << "L’intervention n’a pas été enregistrée : ";
        QTest::newRow("reminders, a reminder") << "remindersDialog"
                                               << "INSERT OR IGNORE INTO notifications"
                                               << "Les rappels n’ont pas été enregistrés : ";
        QTest::newRow("reminders, the days") << "remindersDialog"
                                             << "UPDATE"
                                             << "Les rappels n’ont pas été enregistrés : ";
    }
    void aRefusedWriteKeepsEverything()
    {
        QFETCH(QString, dialogName);
        QFETCH(QString, refused);
        QFETCH(QString, said);
        Collection f;
        f.work("w1", "b1", localMs(2026, 3, 25), "t-taille", 0, {}, {}, {}, "[5]");
        f.db->insert("notifications",
                     Row{{"id", 1},
                         {"uuid", "w1_5"},
                         {"groupUuid", "w1"},
                         {"title", "N’oublie pas Taille – Érable 🌱"},
                         {"dateTime", localMs(2026, 3, 20)},
                         {"payload", "w1"},
                         {"isCustom", 0},
                         {"travail_uuid", "w1"},
                         {"bonsai_uuid", "b1"}});
        // Puts the works with their days and the reminders with their titles into one text, so a
        // single comparison notices an added, removed or altered row. IFNULL is needed because
        // joining a NULL would blank the whole entry.
        const auto state = [&f] {
            return f.db->scalar("SELECT group_concat(uuid || ' ' || IFNULL(reminders_json, '-'), ' | ') FROM travail")
                       .toString()
                + " / "
                + f.db->scalar("SELECT group_concat(uuid || ' ' || title, ' | ') FROM notifications").toString();
        };
        const QString before = state();
        Shown s(QString("b1"), QDateTime(QDate(2026, 3, 25), QTime(0, 0)));
        OverlayDialog *d = nullptr;
        if (dialogName == "addTravailDialog") {
            QTest::mouseClick(s.find("addTravailButton"), Qt::LeftButton);
            d = s.dialog(dialogName);
            QVERIFY(d);
            QTest::mouseClick(d->findChild<QPushButton *>("addTypeField"), Qt::LeftButton);
            // Another type than the stored work's, and a further reminder day below, so that a
            // save that went through even partly would change the state.
            s.pick("Engrais");
        } else {
            QTest::mouseClick(s.line("travailLine_w1")->findChild<QToolButton *>("remindersButton"), Qt::LeftButton);
            d = s.dialog(dialogName);
            QVERIFY(d);
        }
        QTest::mouseClick(d->findChild<QPushButton *>("reminderAdd"), Qt::LeftButton);
        QLineEdit *last = nullptr;
        // The add dialog starts without fields, so the new one is number 1. The reminders dialog
        // already holds the stored 5, so the new one is number 2.
        for (int i = 1; i < 4; ++i)
            if (auto *e = d->findChild<QLineEdit *>("reminderField" + QString::number(i)))
                last = e;
        QTest::keyClicks(last, "2");
        // Set just before the click, so that opening the dialog and filling it in run undisturbed,
        // and cleared straight after, before the state is read again.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, refused);
        QTest::mouseClick(d->findChild<QPushButton *>(dialogName == "addTravailDialog" ? "addSave" : "remindersSave"),
                          Qt::LeftButton);
        SqliteDatabase::clearFaultsForTesting();
        QVERIFY(s.dialog(dialogName));
        QVERIFY2(s.snack().startsWith(said), qPrintable(s.snack()));
        QCOMPARE(state(), before);
    }

    void plannedListAndGroupEntryOpenFromTheBar()
    {
        Collection f;
        Shown s(QString("b2"));
        QTest::mouseClick(s.find("groupEntryButton"), Qt::LeftButton);
        QCOMPARE(s.nav.currentPage()->objectName(), QString("groupEntryScreen"));
        s.nav.pop();
        QTest::mouseClick(s.find("plannedWorksButton"), Qt::LeftButton);
        auto *planned = qobject_cast<TravauxPlanifiesScreen *>(s.nav.currentPage());
        QVERIFY(planned);
        // The tree filter travels with the user: the planned works open on the same tree as the
        // calendar.
        QCOMPARE(planned->treeFilter(), std::optional<QString>("b2"));
    }

    // A done work's line leads to the page of that work's tree.
    void doneWorkOpensItsTree()
    {
        Collection f;
        f.work("w1", "b2", localMs(2026, 3, 10), "t-taille", 1, localMs(2026, 3, 10));
        Shown s(std::nullopt, QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
        QTest::mouseClick(s.line("travailLine_w1")->findChild<QToolButton *>("openBonsaiButton"), Qt::LeftButton);
        auto *tree = qobject_cast<BonsaiDetailScreen *>(s.nav.currentPage());
        QVERIFY(tree);
        // b2 and not b1, the first tree in the table, so a page opened on the wrong tree would be
        // noticed.
        QCOMPARE(tree->bonsai().uuid(), QString("b2"));
    }

    // PageUp and PageDown turn the month shown, or the year in the year
    // view, wherever the keyboard is on the page; the arrows say so.
    // The year by keyboard: the arrows walk the months, Return opens one;
    // Escape or Alt+Left in that month go back to the year, the month left
    // holding the keyboard, and only then leave the page. A month the page
    // was opened on is left at once.
    void yearAndMonthByKeyboard_data()
    {
        QTest::addColumn<QString>("backKey");
        QTest::newRow("escape") << "escape";
        QTest::newRow("alt+left") << "alt+left";
    }
    void yearAndMonthByKeyboard()
    {
        QFETCH(QString, backKey);
        Collection f;
        const auto back = [&backKey] {
            QWidget *w = QApplication::focusWidget();
            if (backKey == "escape")
                QTest::keyClick(w, Qt::Key_Escape);
            else
                QTest::keyClick(w, Qt::Key_Left, Qt::AltModifier);
        };
        Navigator nav;
        nav.resize(1280, 900);
        // A page below the calendar gives the back keys somewhere to go, so leaving the calendar
        // can be told apart from going back to the year.
        auto *home = new ScreenPage(QStringLiteral("Accueil"));
        nav.push(home);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        QPointer<CalendrierGlobalScreen> screen = new CalendrierGlobalScreen(std::nullopt, std::nullopt);
        nav.push(screen);
        QTRY_VERIFY(!screen->isLoading());
        const auto tile = [&screen](int month) {
            return screen->findChild<QWidget *>(QStringLiteral("monthTile%1").arg(month));
        };
        tile(1)->setFocus(Qt::TabFocusReason);
        QStringList walked;
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down}) {
            QTest::keyClick(QApplication::focusWidget(), key);
            walked << QApplication::focusWidget()->objectName();
        }
        // The tiles stand three to a row at this width, so Down adds 3 and Right adds 1: 1, 4, 7,
        // 8, then Up to 5, and Down to 8 and 11.
        QCOMPARE(walked,
                 (QStringList{"monthTile4", "monthTile7", "monthTile8", "monthTile5", "monthTile8", "monthTile11"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(screen->isMonthView());
        QCOMPARE(screen->focusedDay().month(), 11);
        // The keyboard goes on to the month's days, on its first.
        auto *days = screen->findChild<QCalendarWidget *>("monthCalendar")->findChild<QTableView *>();
        QTRY_COMPARE(QApplication::focusWidget(), days);
        QCOMPARE(screen->findChild<QCalendarWidget *>("monthCalendar")->selectedDate(), QDate(2026, 11, 1));
        back();
        QCOMPARE(nav.currentPage(), screen.data());
        // The first back key only undoes the step from the year into the month; the page itself
        // stays on top.
        QVERIFY(!screen->isMonthView());
        QCOMPARE(screen->title(), QStringLiteral("Calendrier — 2026"));
        QTRY_COMPARE(QApplication::focusWidget(), tile(11));
        if (screenshotsWanted() && backKey == "escape") {
            saveScreenshotAtWidths(&nav, QStringLiteral("calendar_back_to_year"));
            // Taking pictures changes the window's width, so it is set back, and the November tile
            // must still have the keyboard for the next key.
            nav.resize(1280, 900);
            QTRY_VERIFY(tile(11)->hasFocus());
        }
        back();
        QTRY_COMPARE(nav.currentPage(), home);

        // Opened on a day: the back keys leave the page at once.
        screen = new CalendrierGlobalScreen(std::nullopt, QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
        nav.push(screen);
        QTRY_VERIFY(!screen->isLoading());
        QVERIFY(screen->isMonthView());
        QTRY_VERIFY(screen->isAncestorOf(QApplication::focusWidget()));
        back();
        QTRY_COMPARE(nav.currentPage(), home);
    }

    // The month's days by keys: the arrows move the ringed day (Up and Down
    // by a week, into the next month too), Return or Space opens it with its
    // list, and "add" works on it.
    void daysOfTheMonthByKeys()
    {
        Collection f;
        f.work("w23", "b1", localMs(2026, 3, 23, 9));
        f.work("w6", "b2", localMs(2026, 4, 6, 9));
        Shown s(std::nullopt, QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
        QVERIFY(s.screen->isMonthView());
        auto *calendar = s.find<QCalendarWidget>("monthCalendar");
        auto *days = calendar->findChild<QTableView *>();
        QVERIFY(days);
        days->setFocus(Qt::TabFocusReason);
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Down);
        // From the 15th, Right gives the 16th and Down the 23rd. The calendar's selected date is
        // the ring that the arrows move, while the page's selected day is the one whose list is
        // shown.
        QCOMPARE(calendar->selectedDate(), QDate(2026, 3, 23));
        // Moving is not opening.
        QCOMPARE(s.screen->selectedDay(), std::optional<QDate>(QDate(2026, 3, 15)));
        QTest::keyClick(days, Qt::Key_Return);
        QCOMPARE(s.screen->selectedDay(), std::optional<QDate>(QDate(2026, 3, 23)));
        QCOMPARE(s.dayLines(), QStringList{"travailLine_w23"});
        QVERIFY(days->hasFocus());

        // Two weeks down: into April, which turns the page.
        QTest::keyClick(days, Qt::Key_Down);
        QTest::keyClick(days, Qt::Key_Down);
        // 23 March plus fourteen days is 6 April. The page's focused day follows the ring into the
        // new month, although the list still belongs to the 23rd until Space is pressed.
        QCOMPARE(calendar->selectedDate(), QDate(2026, 4, 6));
        QCOMPARE(calendar->monthShown(), 4);
        QCOMPARE(s.screen->focusedDay(), QDate(2026, 4, 6));
        // Turning the month must not take the keyboard from the days, or the next key would go
        // elsewhere.
        QVERIFY(days->hasFocus());
        QTest::keyClick(days, Qt::Key_Space);
        QCOMPARE(s.screen->selectedDay(), std::optional<QDate>(QDate(2026, 4, 6)));
        QCOMPARE(s.dayLines(), QStringList{"travailLine_w6"});
        QVERIFY(s.find<QPushButton>("addTravailButton")->isVisible());
        if (screenshotsWanted())
            saveScreenshotAtWidths(&s.nav, QStringLiteral("calendar_day_by_keys"));
    }

    void pageKeysTurnTheCalendar()
    {
        Collection f;
        Shown s(std::nullopt, QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
        s.screen->showMonth(QDate(2026, 3, 15));
        QTRY_VERIFY(s.screen->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QCOMPARE(s.screen->findChild<QCalendarWidget *>()->monthShown(), 4);
        QCOMPARE(s.screen->focusedDay().month(), 4);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
        // Two steps back from April, so the result is February and not just the month the test
        // began with.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
        QCOMPARE(s.screen->findChild<QCalendarWidget *>()->monthShown(), 2);
        // The hint is built from the key sequence in the same way, so the check does not depend on
        // how the platform writes the key. The closing bracket shows that it stands at the end in
        // brackets.
        QVERIFY(s.find<QToolButton>("qt_calendar_prevmonth")
                    ->toolTip()
                    .endsWith(QKeySequence(Qt::Key_PageUp).toString(QKeySequence::NativeText) + ")"));

        s.screen->showYear(2026);
        // In the year view the same keys move by a year: 2026 to 2027, then twice back to 2025.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QCOMPARE(s.screen->title(), QString("Calendrier — 2027"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
        QCOMPARE(s.screen->title(), QString("Calendrier — 2025"));
        QVERIFY(s.find("previousYearButton")
                    ->toolTip()
                    .contains(QKeySequence(Qt::Key_PageUp).toString(QKeySequence::NativeText)));
    }
};

} // namespace ormelune

// Supplies main() with a QApplication, which initTestCase() relies on. The moc file is included
// after it because the test class, with its Q_OBJECT, is declared in this source file and not in a
// header.
QTEST_MAIN(ormelune::TestCalendrierGlobalScreen)
#include "test_calendrier_global_screen.moc"
