/*
 * Drives the culture template editor through clicks, typed text and key presses, then checks what
 * the widgets show and what the SQLite tables hold. A typical test builds an Editor, stores a
 * programme with its steps, opens the screen on it, taps days in the month grid, and saves or goes
 * back. Closing of the page is seen through `popped`, messages through `snack()`. Several tests
 * make one SQL statement fail to check that stored data survives. Stored rows and injected faults
 * must be in place before the call that meets them, as the screen reads its steps on opening.
 */
#include "repositories/culture_template_writes.h"
#include "screens/care/care_screen_fixture.h"

#include "repositories/bonsai_repository.h"
#include "screens/care/programmes/culture_template_edit_screen.h"
#include "services/care/culture_template_service.h"
#include "support/accessible_tree.h"
#include "support/screen_words.h"
#include "support/screenshots.h"
#include "widgets/confirm_dialog.h"
#include "widgets/labelled_field.h"
#include "widgets/page_keyboard.h"
#include "widgets/search_picker_sheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>
#include <ctime>

namespace ormelune {

namespace {

using Screen = CultureTemplateEditScreen;

// Adds the gestures and lookups of this one screen to the shared care fixture. Row counts in the
// tests, such as one programme after one save, rely on a new Editor starting with no programme
// stored.
struct Editor : CareScreenFixture
{
    // Null until openEditor() runs, and replaced at each opening. tapDay() dereferences it without
    // a check, so an editor must be open first.
    Screen *screen = nullptr;

    using CareScreenFixture::CareScreenFixture;

    // Without a uuid the screen gets an empty optional and starts a new programme. With one, only
    // the template is fetched here; the screen reads the steps itself, which is what lets
    // unreadableStepsBlockTheEditor make that read fail.
    Screen *openEditor(const std::optional<QString> &uuid = std::nullopt)
    {
        std::optional<CultureTemplate> tpl;
        if (uuid)
            tpl = CultureTemplateRepository::instance().fetchTemplateByUuid(*uuid);
        screen = open(new Screen(tpl));
        return screen;
    }
    // Works as a toggle: a free day gets a step made from the palette, a day that holds one loses
    // it and the palette takes over its values. The QVERIFY checks return from this helper only,
    // so after a failure here the calling test runs on to its next line.
    void tapDay(int month, int day)
    {
        screen->showMonth(month);
        QTest::qWait(0); // the new month lays itself out from the event loop
        auto *grid = find<QWidget>(QStringLiteral("monthCalendar_%1").arg(month));
        QVERIFY(grid);
        auto *cell = grid->findChild<QAbstractButton *>(QStringLiteral("day_%1").arg(day));
        QVERIFY2(cell, qPrintable(QStringLiteral("no day %1/%2").arg(day).arg(month)));
        click(cell);
    }
    // Covers the month on display, not the whole programme: with 61 steps stored, the June list in
    // oddStoredStepsSurviveASave has 60 tiles. A tile reads like "Engrais | 2e Dimanche", title
    // first.
    QStringList summaries()
    {
        QStringList out;
        for (QWidget *tile : all<QWidget>("stepSummary"))
            out.append(tile->findChild<QLabel *>("stepSummaryTitle")->text() + " | "
                       + tile->findChild<QLabel *>("stepSummarySubtitle")->text());
        return out;
    }
    void save() { click("saveTemplateButton"); }
    QLineEdit *comment() { return find<QLineEdit>("paletteCommentEdit"); }
    QCheckBox *anchor() { return find<QCheckBox>("anchorSwitch"); }
};

} // namespace

// Qt Test runs the private slots in order of declaration. A slot whose name ends in _data fills
// the table for the slot of the same name, which then runs once for each row.
class TestCultureTemplateEditScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The names and notes these tests give the collection, typed as a grower types them.
        spareGrowerText(QStringLiteral("Engrais d'été"));
        // Planned dates are stored as milliseconds and turned back into local dates, so the day a
        // test reads depends on the time zone. tzset() makes the C library take up the new value;
        // setting the variable alone may not be enough.
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    // The expected rank is (day - 1) / 7 + 1, unless the day is among the last seven of its month,
    // which gives -1. In August the 24th gives 23 / 7 + 1 = 4, as 24 + 7 = 31 still falls in the
    // month; 25 + 7 = 32 does not, so the 25th is already the last Tuesday.
    void weekdayRank_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("rank");
        QTest::addColumn<QString>("label");
        // August 2026 has 31 days and begins on a Saturday.
        QTest::newRow("1st") << QDate(2026, 8, 1) << 1 << "1er Samedi";
        QTest::newRow("Sunday the 9th") << QDate(2026, 8, 9) << 2 << "2e Dimanche";
        QTest::newRow("day 21") << QDate(2026, 8, 21) << 3 << "3e Vendredi";
        QTest::newRow("day 24 of 31") << QDate(2026, 8, 24) << 4 << "4e Lundi";
        // The list starts on Tuesday because 25 August 2026 is one; the index d - 25 then keeps
        // name and date in step up to Monday the 31st.
        const QStringList names{"Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi", "Dimanche", "Lundi"};
        for (int d = 25; d <= 31; ++d)
            QTest::addRow("day %d of 31", d) << QDate(2026, 8, d) << -1 << "Dernier " + names.at(d - 25);
        QTest::newRow("February 21") << QDate(2026, 2, 21) << 3 << "3e Samedi";
        // With 28 days the fourth weekday is also the last, so rank 4 does not occur and -1 starts
        // at the 22nd. In a leap year the 22nd is the fourth and the 29th the last, which the two
        // rows below pin down. The empty label tells the test to check the rank alone.
        for (int d = 22; d <= 28; ++d)
            QTest::addRow("February %d", d) << QDate(2026, 2, d) << -1 << QString();
        QTest::newRow("leap February 29") << QDate(2028, 2, 29) << -1 << "Dernier Mardi";
        QTest::newRow("leap February 22") << QDate(2028, 2, 22) << 4 << "4e Mardi";
    }
    void weekdayRank()
    {
        QFETCH(QDate, day);
        QFETCH(int, rank);
        QFETCH(QString, label);
        QCOMPARE(Screen::computeWeekdayNth(day), rank);
        if (!label.isEmpty())
            QCOMPARE(Screen::weekdayNthLabel(day.dayOfWeek(), rank), label);
    }

    // With either the weekday or the rank unset, no partial label is built: the result is empty.
    // Weekday 9 lies outside Qt's range of 1 to 7, and its name becomes a question mark.
    void labelOfOddValues()
    {
        QCOMPARE(Screen::weekdayNthLabel(std::nullopt, 2), QString());
        QCOMPARE(Screen::weekdayNthLabel(3, std::nullopt), QString());
        QCOMPARE(Screen::weekdayNthLabel(9, 1), "1er ?");
        QCOMPARE(Screen::weekdayNthLabel(2, 5), "5 e Mardi");
    }

    void newProgrammeOpensOnItsDefaults()
    {
        Editor f;
        f.openEditor();
        QCOMPARE(f.screen->title(), "Nouveau programme");
        QCOMPARE(f.screen->couleur(), "#607D8B");
        // Swatches are named after their colour without the hash sign, so #607D8B is found as
        // colorSwatch_607D8B. The "chosen" property says which one is selected.
        QVERIFY(f.find<QPushButton>("colorSwatch_607D8B")->property("chosen").toBool());
        QVERIFY(f.find<QCheckBox>("notifSwitch")->isChecked());
        QCOMPARE(f.find<QComboBox>("notifDelaiCombo")->currentText(), "1 jour avant");
        QCOMPARE(f.screen->shownMonth(), 3);
        QCOMPARE(f.screen->paletteType()->libelle(), "Engrais");
        // With no steps the total stays blank instead of counting zero.
        QCOMPARE(f.find<QLabel>("paletteTotal")->text(), QString());
        QVERIFY(f.find<QLabel>("monthEmpty"));
    }

    // The whole road of a weekday step: placed through the grid, shown in
    // its cell and month line, stored with its weekday and rank.
    void sundayTheNinthWithTheWeekdayAnchor()
    {
        Editor f;
        f.openEditor();
        // The spaces around the name are deliberate: the message after the save quotes the trimmed
        // name.
        CareScreenFixture::type(f.find<QLineEdit>("templateNameEdit"), "  Engrais d'été ");
        // Must come before the tap, since a step takes the palette's anchor at the moment it is
        // placed.
        f.anchor()->setChecked(true);
        QCOMPARE(f.find<QLabel>("anchorTitle")->text(), "Ancrer sur le jour de semaine");
        f.tapDay(8, 9);
        QCOMPARE(f.screen->steps().size(), 1);
        const CultureTemplateStep step = f.screen->steps().first();
        // 9 August 2026 is a Sunday, day 7 for Qt, and (9 - 1) / 7 + 1 = 2 makes it the second
        // one. The day number 9 is kept next to the weekday and rank, both in memory and in the
        // table.
        QCOMPARE(step.weekday(), std::optional<qint64>(7));
        QCOMPARE(step.weekdayNth(), std::optional<qint64>(2));
        QCOMPARE(step.jour(), std::optional<qint64>(9));
        QCOMPARE(step.anchorMode(), "weekday");
        QCOMPARE(f.summaries(), QStringList{"Engrais | 2e Dimanche"});
        auto *cell = f.find<QWidget>("monthCalendar_8")->findChild<QAbstractButton *>("day_9");
        // No comment was typed, so the tooltip holds just the mark of a weekday anchor.
        QCOMPARE(cell->toolTip(), "↻");
        QVERIFY(f.find<QTabBar>("monthTabs"));
        QCOMPARE(f.find<QLabel>("paletteTotal")->text(), "1 étape");

        f.save();
        // Polled, because the page may leave only after the event loop has turned a few times. The
        // table checks below wait for it.
        QTRY_VERIFY(f.popped.has_value());
        QCOMPARE(f.snack(), "« Engrais d'été » enregistré");
        QCOMPARE(f.count("SELECT COUNT(*) FROM culture_template"), 1);
        const QString uuid = f.scalar("SELECT uuid FROM culture_template").toString();
        const Row row = f.db->query("SELECT * FROM culture_template_step").first();
        QCOMPARE(row["template_uuid"].toString(), uuid);
        QCOMPARE(row["weekday"].toLongLong(), 7);
        QCOMPARE(row["weekday_nth"].toLongLong(), 2);
        QCOMPARE(row["jour"].toLongLong(), 9);
        QCOMPARE(row["mois"].toLongLong(), 8);
        QCOMPARE(row["anchor_mode"].toString(), "weekday");
        QCOMPARE(row["tache_type_slug"].toString(), "engrais");
        QCOMPARE(f.scalar("SELECT notif_delai_jours FROM culture_template").toLongLong(), 1);
        // A description left blank is stored as NULL; an empty string in the column would not
        // compare equal to an invalid QVariant.
        QCOMPARE(f.scalar("SELECT description FROM culture_template"), QVariant());
    }

    // By keyboard: Space on a day places the step and the month is drawn
    // again, the keyboard still on that day (never on the arrow, where the
    // next Space would leave the editor); Space again takes it off.
    void spaceOnADayKeepsTheKeyboardOnIt()
    {
        Editor f;
        f.openEditor();
        f.screen->showMonth(4);
        QTest::qWait(0);
        // Looks the cell up anew on each call, because placing a step draws the month again and a
        // pointer kept from before could refer to a cell that is gone. The visibility test skips a
        // grid of the same name that is no longer on show.
        const auto day15 = [&f]() -> QWidget * {
            for (QWidget *month : f.all<QWidget>("monthCalendar_4"))
                if (auto *cell = month->findChild<QAbstractButton *>("day_15"); cell && cell->isVisible())
                    return cell;
            return nullptr;
        };
        QTRY_VERIFY(day15());
        day15()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(day15(), Qt::Key_Space);
        QCOMPARE(f.screen->steps().size(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), day15());
        // The Space that follows goes to whichever widget has the focus, so the focus is put back
        // on the day after the pictures are taken.
        if (screenshotsWanted()) {
            saveScreenshotAtWidths(&f.nav, QStringLiteral("programme_day_placed_by_keyboard"));
            QTRY_VERIFY(day15());
            day15()->setFocus(Qt::OtherFocusReason);
        }
        // Sent to the focused widget and not to day15(): the step can only come off if the
        // keyboard really stayed on the day.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(f.screen->steps().size(), 0);
        QTRY_COMPARE(QApplication::focusWidget(), day15());
        QCOMPARE(f.nav.currentPage(), f.screen);
        QVERIFY(!f.nav.window()->findChild<QWidget *>("confirmDialog"));
    }

    // The arrows walk the month grid as it is drawn: Up and Down a week,
    // Left and Right a day (over the end of a row).
    void arrowsWalkTheMonthByWeeks()
    {
        Editor f;
        f.openEditor();
        f.screen->showMonth(4);
        QTest::qWait(0);
        QWidget *month = nullptr;
        // More than one grid can bear this name while a month is being redrawn, so the visible one
        // is picked.
        for (QWidget *m : f.all<QWidget>("monthCalendar_4"))
            if (m->isVisible())
                month = m;
        QVERIFY(month);
        month->findChild<QAbstractButton *>("day_15")->setFocus(Qt::TabFocusReason);
        QStringList walked;
        // From day 15 the keys give 15 + 7 = 22, 29, back to 22, Right to 23, Up to 16, Left to
        // 15, then 8 and 1. A last Up would lead to day -6, hence the second "day_1".
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Up, Qt::Key_Left,
                                  Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}) {
            QTest::keyClick(QApplication::focusWidget(), key);
            walked << QApplication::focusWidget()->objectName();
        }
        // Up from the first week stays on it.
        QCOMPARE(walked,
                 (QStringList{"day_22", "day_29", "day_22", "day_23", "day_16", "day_15", "day_8", "day_1", "day_1"}));
        QVERIFY(month->isAncestorOf(QApplication::focusWidget()));
        // Walking moves the focus only; no step may appear until a day is activated.
        QCOMPARE(f.screen->steps().size(), 0);
    }

    // In a window too short for the month, Up and Down bring the day they
    // reach into view, so that Return places a step on a day the grower
    // sees; each day reads as its date, and the month bar is on the Tab chain.
    void keysOnTheMonthStayInSight()
    {
        // The 480 pixel height is the point of this test: the lower weeks must start out of view
        // for the scrolling to be put to the test.
        Editor f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)), QSize(600, 480));
        f.openEditor();
        f.screen->showMonth(4);
        QTest::qWait(0);
        QWidget *month = nullptr;
        for (QWidget *m : f.all<QWidget>("monthCalendar_4"))
            if (m->isVisible())
                month = m;
        QVERIFY(month);
        auto *scroll = f.find<QScrollArea>("templateEditScroll");
        QWidget *first = month->findChild<QAbstractButton *>("day_1");
        first->setFocus(Qt::TabFocusReason);
        // Starts from the top of the month, so that a later scroll comes from the keys. Four times
        // Down leads from 1 over 8, 15 and 22 to 29.
        scroll->ensureWidgetVisible(first);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QWidget *day = QApplication::focusWidget();
        QCOMPARE(day->objectName(), QStringLiteral("day_29"));
        // The cell's rectangle is moved into viewport coordinates, where the viewport's own
        // rectangle is the visible area. contains() asks for the whole cell, so a day cut off at
        // the edge fails.
        const QRect inView(day->mapTo(scroll->viewport(), QPoint(0, 0)), day->size());
        QVERIFY2(scroll->viewport()->rect().contains(inView),
                 qPrintable(
                     QString("%1,%2 in %3").arg(inView.top()).arg(inView.bottom()).arg(scroll->viewport()->height())));
        QCOMPARE(accessibleNameOf(day), QStringLiteral("mercredi 29 avril"));
        QVERIFY(PageKeyboard::tabChain(f.screen).contains(f.find<QTabBar>("monthTabs")));
    }

    void placeTakeOffAndPlaceAgain()
    {
        Editor f;
        f.openEditor();
        CareScreenFixture::type(f.comment(), " organique 3-7-5 ");
        f.tapDay(4, 15);
        f.tapDay(4, 20);
        QCOMPARE(f.summaries(),
                 (QStringList{"Engrais | organique 3-7-5 · Le 15", "Engrais | organique 3-7-5 · Le 20"}));
        QCOMPARE(f.find<QWidget>("monthCalendar_4")->findChild<QAbstractButton *>("day_15")->toolTip(),
                 "organique 3-7-5");
        QVERIFY(static_cast<QTabBar *>(f.find<QTabBar>("monthTabs")));

        // Another palette, then the first step taken off: the palette takes its values.
        f.comment()->clear();
        // Both palette values now differ from those of the step on the 15th, so the checks after
        // the tap can tell that the palette was filled from the step and not merely left alone.
        f.anchor()->setChecked(true);
        const QString first = f.screen->steps().first().uuid();
        f.tapDay(4, 15);
        QCOMPARE(f.screen->steps().size(), 1);
        QCOMPARE(f.comment()->text(), "organique 3-7-5");
        QVERIFY(!f.anchor()->isChecked());
        f.tapDay(4, 15); // placed again, now at the end, the same step
        QCOMPARE(f.screen->steps().size(), 2);
        QCOMPARE(f.screen->steps().last().jour(), std::optional<qint64>(15));
        QCOMPARE(f.screen->steps().last().uuid(), first);
        // Order numbers start at 0. Taking off the 15th left the 20th alone at 0, so the step
        // placed again at the end gets 1.
        QCOMPARE(f.screen->steps().last().ordre(), 1);
        // Only the step taken off last is placed again as itself: the next
        // placing is a new step.
        f.tapDay(4, 16);
        QCOMPARE(f.screen->steps().size(), 3);
        QVERIFY(f.screen->steps().last().uuid() != first);
        // Takes the new step off again, leaving the 20th and the 15th in that order of placing.
        f.tapDay(4, 16);

        // The close button removes without touching the palette.
        f.comment()->setText("autre");
        auto tiles = f.all<QWidget>("stepSummary");
        // The last tile is the 20th although the 15th was placed later: tiles follow the day, not
        // the order of placing. That is why the 15th is the step left over.
        QTest::mouseClick(tiles.last()->findChild<QToolButton *>("stepRemoveButton"), Qt::LeftButton);
        QCOMPARE(f.screen->steps().size(), 1);
        QCOMPARE(f.screen->steps().first().jour(), std::optional<qint64>(15));
        QCOMPARE(f.comment()->text(), "autre");
    }

    // The grower changes the comment of today's step (taken off, then placed
    // again) after the tree's work of today was done: the step stays the
    // same step, and the tree gets no second work today.
    void editedStepKeepsItsIdentityAndItsDoneWork()
    {
        // The clock is set to the very day of the step, so the generated work is due today and a
        // second one would show up if the step came back under another uuid.
        Editor f(QDateTime(QDate(2026, 4, 15), QTime(10, 0)));
        f.addTree("t1", "Orme");
        const CultureTemplate tpl = f.programme();
        CultureTemplateWrites::replaceStepsForTemplate(tpl.uuid(),
                                                       {CareScreenFixture::step("s1", 4, 15, "tt-engrais", "engrais")});
        CultureTemplateService::applyTemplateToBonsais(
            2026, {*BonsaiRepository::instance().fetchBonsaiByUuid("t1")},
            CultureTemplateRepository::instance().fetchStepsForTemplate(tpl.uuid()), tpl);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 1);
        // Marks the work done behind the editor's back, before it opens. A work that was deleted
        // and made again would lose this mark.
        f.db->execute("UPDATE travail SET done = 1, done_date = planned_date");

        f.openEditor(tpl.uuid());
        f.tapDay(4, 15);
        QCOMPARE(f.comment()->text(), "engrais");
        f.comment()->setText("engrais organique");
        f.tapDay(4, 15);
        f.save();
        QTRY_VERIFY(f.popped.has_value());
        QCOMPARE(f.column("SELECT uuid || ' ' || commentaire FROM culture_template_step"),
                 QStringList{"s1 engrais organique"});
        // One row, still tied to s1 and still done: a second work or a reset mark would change
        // this list.
        QCOMPARE(f.column("SELECT template_step_uuid || ' ' || done FROM travail"), QStringList{"s1 1"});
    }

    // Tests one refusal at a time: first a step but a blank name, then a name but no step. In both
    // cases the page stays open and the table empty.
    void refusalsWriteNothing()
    {
        Editor f;
        f.openEditor();
        CareScreenFixture::type(f.find<QLineEdit>("templateNameEdit"), "    ");
        f.tapDay(5, 3);
        f.save();
        QCOMPARE(f.find<LabelledField>("templateNameField")->error(), "Nom requis");
        // Typing a name takes the complaint away before the next save; spaces do not.
        QTest::keyClicks(f.find<QLineEdit>("templateNameEdit"), " ");
        QCOMPARE(f.find<LabelledField>("templateNameField")->error(), "Nom requis");
        QTest::keyClicks(f.find<QLineEdit>("templateNameEdit"), "T");
        QCOMPARE(f.find<LabelledField>("templateNameField")->error(), QString());
        CareScreenFixture::type(f.find<QLineEdit>("templateNameEdit"), "Taille");
        f.tapDay(5, 3); // taken off: no step left
        f.save();
        QCOMPARE(f.snack(), "Ajoutez au moins une intervention");
        QCOMPARE(f.count("SELECT COUNT(*) FROM culture_template"), 0);
        QVERIFY(!f.popped);
    }

    void noTaskTypeMeansNothingToPlace()
    {
        Editor f;
        // Has to run before the editor opens, because the palette chooses its starting type then.
        // With no type chosen, a tap on a day does nothing.
        f.db->execute("DELETE FROM tache_type");
        f.openEditor();
        QVERIFY(!f.screen->paletteType());
        QVERIFY(f.find<QPushButton>("paletteTypeButton")->text().startsWith("Choisir un type…"));
        f.tapDay(6, 10);
        QVERIFY(f.screen->steps().isEmpty());
    }

    void paletteTypeFromThePicker()
    {
        Editor f;
        f.openEditor();
        f.click("paletteTypeButton");
        SearchPickerSheet *picker = nullptr;
        // The sheet may appear only after the click has returned, so the lookup is repeated inside
        // the polled condition and assigns the pointer on the way.
        QTRY_VERIFY((picker = f.nav.window()->findChild<SearchPickerSheet *>()) && picker->isVisible());
        QCOMPARE(picker->shownLabels(), (QStringList{"Engrais", "Taille", "Traitement"}));
        QVERIFY(picker->isMarked(0));
        // Three typed letters beyond "t" and "r" are enough to leave "Traitement" ahead of
        // "Taille", in spite of the capital in the label.
        picker->applySearch("trait");
        // Return takes the best match of what is typed.
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
        QTRY_COMPARE(f.screen->paletteType()->libelle(), QString("Traitement"));
        f.tapDay(3, 2);
        QCOMPARE(f.screen->steps().first().tacheTypeSlug(), std::optional<QString>("traitement"));
    }

    // Steps stored elsewhere: no month, sixty in one month, two on one day,
    // a deleted task type. All shown as well as they can be and saved back
    // with their slug and note.
    void oddStoredStepsSurviveASave()
    {
        Editor f;
        const CultureTemplate tpl = f.programme();
        QList<CultureTemplateStep> steps;
        // Passes no month at all, so this step belongs to no grid and can be seen only in the
        // total. Its slug and note must come through the save untouched.
        CultureTemplateStep noMonth(CareScreenFixture::kProgramme, std::nullopt,
                                    {.uuid = "s-none",
                                     .tacheTypeUuid = "tt-taille",
                                     .tacheTypeSlug = "taille",
                                     .commentaire = "quand il faut",
                                     .note = "note gardée"});
        steps.append(noMonth);
        // The day 1 + i % 30 runs through June twice, so every day holds two steps: i = 29 and i =
        // 59 both give 30. The uuids are padded to two digits, s-00 to s-59, and the last one
        // names a task type that is not in the table.
        for (int i = 0; i < 60; ++i)
            steps.append(CareScreenFixture::step(QStringLiteral("s-%1").arg(i, 2, 10, QLatin1Char('0')), 6, 1 + i % 30,
                                                 i == 59 ? "tt-gone" : "tt-engrais", QStringLiteral("n%1").arg(i)));
        CultureTemplateWrites::replaceStepsForTemplate(tpl.uuid(), steps);
        f.db->execute("UPDATE culture_template_step SET note = 'à lire' WHERE uuid = 's-00'");

        f.openEditor(tpl.uuid());
        QCOMPARE(f.find<QLabel>("paletteTotal")->text(), "61 étapes");
        f.screen->showMonth(6);
        QTest::qWait(0); // the new month lays itself out from the event loop
        // The total counts 60 + 1 steps, while June lists 60: the step without a month is left out
        // here.
        QCOMPARE(f.all<QWidget>("stepSummary").size(), 60);
        // Day 30 holds s-29 and s-59 (of a deleted type): the later one shows, grey.
        auto *cell = f.find<QWidget>("monthCalendar_6")->findChild<QAbstractButton *>("day_30");
        QCOMPARE(cell->toolTip(), "n59");
        QVERIFY(f.summaries().contains("Non défini | n59 · Le 30"));
        QVERIFY(f.find<QTabBar>("monthTabs"));

        // A step of a deleted type taken off keeps the palette's type.
        f.tapDay(6, 30); // the earlier one, s-29, goes first
        QVERIFY(f.screen->steps().constEnd()
                == std::find_if(f.screen->steps().constBegin(), f.screen->steps().constEnd(),
                                [](const CultureTemplateStep &s) { return s.uuid() == "s-29"; }));
        f.tapDay(6, 30); // now s-59
        // The type of s-59 no longer exists, so the palette keeps the one it had, yet still takes
        // over the comment.
        QCOMPARE(f.screen->paletteType()->libelle(), "Engrais");
        QCOMPARE(f.comment()->text(), "n59");
        QCOMPARE(f.screen->steps().size(), 59);

        f.save();
        QTRY_VERIFY(f.popped.has_value());
        QCOMPARE(f.count("SELECT COUNT(*) FROM culture_template_step"), 59);
        QCOMPARE(f.scalar("SELECT note FROM culture_template_step WHERE uuid = 's-none'").toString(), "note gardée");
        QCOMPARE(f.scalar("SELECT tache_type_slug FROM culture_template_step WHERE uuid = 's-none'").toString(),
                 "taille");
        QCOMPARE(f.scalar("SELECT mois FROM culture_template_step WHERE uuid = 's-none'"), QVariant());
        QCOMPARE(f.scalar("SELECT note FROM culture_template_step WHERE uuid = 's-00'").toString(), "à lire");
        // One entry each for s-29 and s-59. The 59 steps that stayed must not be logged as
        // deleted, even though they were saved again.
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = 'culture_template_step'"), 2);
    }

    void unchangedSaveKeepsWorksAndWritesNoTombstone()
    {
        Editor f;
        f.addTree("t1", "Orme");
        const CultureTemplate tpl = f.programme("Printemps", true, 2);
        CultureTemplateWrites::replaceStepsForTemplate(
            tpl.uuid(),
            {CareScreenFixture::step("s1", 4, 15, "tt-engrais", "engrais"), CareScreenFixture::step("s2", 5, 2)});
        CultureTemplateService::applyTemplateToBonsais(
            2026, {*BonsaiRepository::instance().fetchBonsaiByUuid("t1")},
            CultureTemplateRepository::instance().fetchStepsForTemplate(tpl.uuid()), tpl);
        // Joins uuid and date, so a work made anew and a work moved to another day both change the
        // list.
        const QStringList works = f.column("SELECT uuid || planned_date FROM travail ORDER BY uuid");
        QCOMPARE(works.size(), 2);
        const QStringList reminders = f.column("SELECT uuid FROM notifications ORDER BY uuid");
        // Two empty lists would compare equal at the end and prove nothing, so there must be
        // reminders to begin with.
        QVERIFY(!reminders.isEmpty());

        f.openEditor(tpl.uuid());
        QCOMPARE(f.screen->title(), "Modifier le programme");
        QCOMPARE(f.find<QComboBox>("notifDelaiCombo")->currentText(), "2 jours avant");
        f.save();
        QTRY_VERIFY(f.popped.has_value());
        // A save that deleted the steps and inserted them again would leave entries here, even
        // with the same steps in the table afterwards.
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
        QCOMPARE(f.column("SELECT uuid || planned_date FROM travail ORDER BY uuid"), works);
        QCOMPARE(f.column("SELECT uuid FROM culture_template_step ORDER BY ordre"), (QStringList{"s1", "s2"}));
        QCOMPARE(f.column("SELECT uuid FROM notifications ORDER BY uuid"), reminders);
    }

    // Starts from values a new programme does not have: a colour with no swatch and notifications
    // switched off. The colour must survive a save that never touches it, and the stored delay
    // must be on offer once notifications are switched on.
    void notificationSettingsAndColour()
    {
        Editor f;
        CultureTemplateWrites::insertTemplate(
            CultureTemplate("Hiver", QString("Protéger"), "#ABCDEF", false, 5, {.uuid = "p-odd"}));
        CultureTemplateWrites::replaceStepsForTemplate("p-odd",
                                                       {CareScreenFixture::step("s1", 1, 5, "tt-taille", {}, "p-odd")});
        f.openEditor("p-odd");
        auto *delaiRow = f.find<QWidget>("notifDelaiRow");
        QVERIFY(delaiRow->isHidden());
        for (QPushButton *swatch : f.all<QPushButton>(QString()))
            if (swatch->objectName().startsWith("colorSwatch_"))
                QVERIFY(!swatch->property("chosen").toBool());
        f.find<QCheckBox>("notifSwitch")->setChecked(true);
        QVERIFY(!delaiRow->isHidden());
        QCOMPARE(f.find<QComboBox>("notifDelaiCombo")->currentData().toLongLong(), 5);
        // Spaces alone count as no description: the stored "Protéger" gives way to NULL.
        f.find<QPlainTextEdit>("templateDescriptionEdit")->setPlainText("   ");
        f.save();
        QTRY_VERIFY(f.popped.has_value());
        const Row row = f.db->query("SELECT * FROM culture_template").first();
        QCOMPARE(row["couleur"].toString(), "#ABCDEF");
        QCOMPARE(row["notif_enabled"].toLongLong(), 1);
        QCOMPARE(row["notif_delai_jours"].toLongLong(), 5);
        QCOMPARE(row["description"], QVariant());

        f.openEditor("p-odd");
        f.click("colorSwatch_1565C0");
        QVERIFY(f.find<QPushButton>("colorSwatch_1565C0")->property("chosen").toBool());
        // Picks by position, and the fifth entry stands for 7 days, as the stored value below
        // confirms. A change to the list of delays has to be followed here.
        f.find<QComboBox>("notifDelaiCombo")->setCurrentIndex(4);
        f.save();
        QTRY_VERIFY(f.popped.has_value());
        QCOMPARE(f.scalar("SELECT couleur FROM culture_template").toString(), "#1565C0");
        QCOMPARE(f.scalar("SELECT notif_delai_jours FROM culture_template").toLongLong(), 7);
    }

    // A new programme whose steps fail to store: the message says why,
    // nothing is left half stored, and the next "Enregistrer" stores the
    // programme once.
    void failedSaveThenSaveAgainStoresOneProgramme()
    {
        Editor f;
        f.openEditor();
        CareScreenFixture::type(f.find<QLineEdit>("templateNameEdit"), "Printemps");
        f.tapDay(4, 1);
        // Aimed at the insert of the steps and not at that of the programme, so a save that kept
        // the programme row without its steps would be caught by the count of zero below.
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, "INSERT OR REPLACE INTO culture_template_step");
        f.save();
        QVERIFY(f.snack().startsWith("Erreur : "));
        QVERIFY(!f.popped);
        QVERIFY(f.find<QPushButton>("saveTemplateButton")->isVisible());
        QCOMPARE(f.count("SELECT COUNT(*) FROM culture_template"), 0);

        // The name is changed between the two attempts, so the stored row shows that the second
        // save took the fields as they stand now.
        CareScreenFixture::type(f.find<QLineEdit>("templateNameEdit"), "Printemps doux");
        f.save();
        QTRY_VERIFY(f.popped.has_value());
        QCOMPARE(f.count("SELECT COUNT(*) FROM culture_template"), 1);
        QCOMPARE(f.scalar("SELECT nom FROM culture_template").toString(), "Printemps doux");
        QCOMPARE(f.count("SELECT COUNT(*) FROM culture_template_step"), 1);
    }

    // Steps stored but their works not regenerated: saving again still
    // removes the works of the step that went away.
    void failedRegenerationIsRedoneByTheNextSave()
    {
        Editor f;
        f.addTree("t1", "Orme");
        const CultureTemplate tpl = f.programme();
        CultureTemplateWrites::replaceStepsForTemplate(tpl.uuid(), {CareScreenFixture::step("s1", 4, 15)});
        CultureTemplateService::applyTemplateToBonsais(
            2026, {*BonsaiRepository::instance().fetchBonsaiByUuid("t1")},
            CultureTemplateRepository::instance().fetchStepsForTemplate(tpl.uuid()), tpl);
        QCOMPARE(f.column("SELECT template_step_uuid FROM travail"), QStringList{"s1"});

        f.openEditor(tpl.uuid());
        f.tapDay(4, 15); // taken off
        f.tapDay(4, 20); // placed on the 20th: the same step, moved
        // Hits the update that belongs to regenerating the works, after the steps have been
        // written. The next save therefore finds steps that already match the editor and must
        // still redo the works.
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, "UPDATE bonsai_culture_template");
        f.save();
        QVERIFY(f.snack().startsWith("Erreur : "));
        QVERIFY(!f.popped);
        QCOMPARE(f.column("SELECT template_step_uuid FROM travail"), QStringList{"s1"});

        f.save();
        QTRY_VERIFY(f.popped.has_value());
        const QString added = f.scalar("SELECT uuid FROM culture_template_step").toString();
        QCOMPARE(f.column("SELECT template_step_uuid FROM travail"), QStringList{added});
        // A step taken off and placed again keeps its uuid, so the ids alone could match without
        // any new work. The date, moved from the 15th to the 20th, shows that the works were
        // really redone.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(f.scalar("SELECT planned_date FROM travail").toLongLong()).date(),
                 QDate(2026, 4, 20));
    }

    // Steps that could not be read are never saved over.
    void unreadableStepsBlockTheEditor()
    {
        Editor f;
        const CultureTemplate tpl = f.programme();
        CultureTemplateWrites::replaceStepsForTemplate(tpl.uuid(), {CareScreenFixture::step("s1", 4, 15)});
        // Set right before opening, as the screen reads the steps then. The check at the end of
        // the test selects other columns, so its text differs from the statement named here.
        SqliteDatabase::injectFaultForTesting(10 /* SQLITE_IOERR */, 1, "SELECT * FROM culture_template_step");
        f.openEditor(tpl.uuid());
        QVERIFY(f.find<QLabel>("loadError")->text().startsWith("Erreur : "));
        // An editor that took the failed read for an empty programme could overwrite s1 here.
        f.click("saveTemplateButton");
        QVERIFY(!f.popped);
        QCOMPARE(f.column("SELECT uuid FROM culture_template_step"), QStringList{"s1"});
    }

    // Going back asks before dropping a change of the programme (its name,
    // colour or steps); the month shown and the palette are no change.
    void leavingAsksOnlyWhenTheProgrammeChanged_data()
    {
        // A keyword that the test turns into one gesture; the empty one matches no branch and
        // leaves the editor untouched.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("asks");
        QTest::newRow("untouched") << "" << false;
        QTest::newRow("another month shown") << "month" << false;
        QTest::newRow("palette comment typed") << "comment" << false;
        QTest::newRow("name typed") << "name" << true;
        QTest::newRow("colour chosen") << "colour" << true;
        QTest::newRow("step placed") << "place" << true;
        QTest::newRow("step taken back") << "take" << true;
    }

    void leavingAsksOnlyWhenTheProgrammeChanged()
    {
        QFETCH(QString, edit);
        QFETCH(bool, asks);
        Editor f;
        const CultureTemplate tpl = f.programme();
        CultureTemplateWrites::replaceStepsForTemplate(tpl.uuid(), {CareScreenFixture::step("s1", 4, 15)});
        f.openEditor(tpl.uuid());
        if (edit == "month") {
            f.screen->showMonth(9);
        } else if (edit == "comment") {
            CareScreenFixture::type(f.comment(), "Engrais");
        } else if (edit == "name") {
            CareScreenFixture::type(f.find<QLineEdit>("templateNameEdit"), "Automne");
        } else if (edit == "colour") {
            f.click("colorSwatch_9C27B0");
        } else if (edit == "place") {
            f.tapDay(5, 2);
        } else if (edit == "take") {
            f.tapDay(4, 15);
        }
        QCOMPARE(f.screen->hasUnsavedEdits(), asks);

        // The queue is static and outlives a test, so answers left over from another one must go
        // before new ones are queued.
        ConfirmDialog::clearQueuedAnswers();
        if (asks) {
            // Declines first: the page has to stay open with its edits, so that the second attempt
            // below asks again.
            ConfirmDialog::queueAnswer(false); // "Continuer l'édition"
            f.click("appBarBack");
            QCOMPARE(ConfirmDialog::lastTitle(), "Abandonner les modifications ?");
            QVERIFY(!f.popped.has_value());
        }
        // When no question is expected the queued answer is false. An editor that asked all the
        // same would be told to stay, and the wait for `popped` would fail.
        ConfirmDialog::queueAnswer(asks); // taken only by an editor that asks
        f.click("appBarBack");
        QTRY_VERIFY(f.popped.has_value());
        QCOMPARE(ConfirmDialog::lastTitle().isEmpty(), !asks);
        // In the rows that do not ask, the answer is still queued and would otherwise be taken by
        // the next dialog of another test.
        ConfirmDialog::clearQueuedAnswers();
        QCOMPARE(f.column("SELECT uuid FROM culture_template_step"), QStringList{"s1"});
    }

    // Changes steps and name together, then confirms the question: neither the steps nor the name
    // may reach the database, so "Printemps", the name the fixture gave, is still there.
    void backDiscardsEverything()
    {
        Editor f;
        const CultureTemplate tpl = f.programme();
        CultureTemplateWrites::replaceStepsForTemplate(tpl.uuid(), {CareScreenFixture::step("s1", 4, 15)});
        f.openEditor(tpl.uuid());
        f.tapDay(4, 15);
        f.tapDay(4, 16);
        CareScreenFixture::type(f.find<QLineEdit>("templateNameEdit"), "Autre");
        ConfirmDialog::clearQueuedAnswers();
        ConfirmDialog::queueAnswer(true); // "Abandonner"
        f.click("appBarBack");
        QTRY_VERIFY(f.popped.has_value());
        QCOMPARE(ConfirmDialog::lastTitle(), "Abandonner les modifications ?");
        QCOMPARE(f.column("SELECT uuid FROM culture_template_step"), QStringList{"s1"});
        QCOMPARE(f.scalar("SELECT nom FROM culture_template").toString(), "Printemps");
    }
};

} // namespace ormelune

// Supplies main() with a QApplication, which the widgets need. As the Q_OBJECT class is declared
// in a .cpp, its moc output has to be included after it, or the meta-object code would be
// undefined when linking.
QTEST_MAIN(ormelune::TestCultureTemplateEditScreen)
#include "test_culture_template_edit_screen.moc"
