/*
 * Drives the deletion log page and checks both what it shows and the database rows behind it. Tab
 * 0 suggests deletions whose object still exists here; tab 1 lists those to transmit, whose object
 * is gone or whose type is unknown. The fixture writes tombstones as an import would, opens the
 * page, then reads the list models and clicks the painted buttons. The page loads through the
 * event loop, so a test waits for it to settle before reading results. An answer to a confirmation
 * has to be queued before the click that asks the question.
 */
#include "repositories/culture_template_writes.h"
#include "screens/care/care_screen_fixture.h"

#include "platform/clock.h"
#include "repositories/bonsai_repository.h"
#include "screens/settings/reglages_screen.h"
#include "screens/transfer/deletion_log_screen.h"
#include "services/care/culture_template_service.h"
#include "services/catalogue/bonsai_service.h"
#include "storage/deletion_log_service.h"
#include "support/local_time.h"
#include "support/screenshots.h"
#include "utils/french_locale.h"
#include "widgets/app_theme.h"
#include "widgets/overlay_dialog.h"

#include <QAccessible>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <ctime>
#include <sqlite3.h>

namespace ormelune {

namespace {

// The start time given to the base fixture is why deletions made during a test read "Supprimé le
// 15/03/2026", while tombstones keep the date they came with. Tests prepare their rows first, then
// call openLog().
struct Log_ : CareScreenFixture
{
    // Null until openLog() sets it. tabs(), list() and the helpers built on them go through this
    // pointer, so they can be used only after that call.
    DeletionLogScreen *screen = nullptr;

    explicit Log_(QSize size = QSize(1000, 900)) : CareScreenFixture(QDateTime(QDate(2026, 3, 15), QTime(10, 0)), size)
    {
    }

    // A tombstone as an import brings it from another installation.
    void tombstone(const QString &uuid, const QString &type, qint64 deletedAt)
    {
        // A tombstone is a uuid, a type and a time in milliseconds. One added after openLog() has
        // to be followed by a refresh before the page can be expected to show it.
        DeletionLogService::instance().mergeFrom(*db, {{{"uuid", uuid}, {"type", type}, {"deleted_at", deletedAt}}});
    }

    DeletionLogScreen *openLog()
    {
        screen = open(new DeletionLogScreen);
        waitLoaded();
        return screen;
    }
    void waitLoaded() { QTRY_VERIFY(!screen->isLoading()); }
    QTabWidget *tabs() const { return screen->findChild<QTabWidget *>("deletionLogTabs"); }
    QWidget *content(int tab) const { return tabs()->widget(tab); }
    DeletionLogList *list(int tab) const { return screen->list(tab); }
    // Tests read the cards from this model because the view paints them: there is no label per
    // entry to look for.
    DeletionLogModel *model(int tab) const { return list(tab)->entries(); }
    void showTab(int tab)
    {
        QTabBar *bar = tabs()->tabBar();
        // Clicks the tab itself rather than setting the index, so the change goes through the same
        // path as a user's.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        QCOMPARE(tabs()->currentIndex(), tab);
    }
    // The tab's badge text, empty when it shows none.
    QString badge(int tab) const
    {
        // The badge is a label set as the tab's right-side button. A tab without one gives a null
        // pointer, which the cast passes on and the next line turns into an empty string.
        auto *label = qobject_cast<QLabel *>(tabs()->tabBar()->tabButton(tab, QTabBar::RightSide));
        return label ? label->text() : QString();
    }
    // Whether the tab says it has nothing (and shows no list).
    bool emptyShown(int tab) const
    {
        QWidget *empty = content(tab)->findChild<QWidget *>(tab == 0 ? "suggestedEmpty" : "transmitEmpty");
        // isVisibleTo() asks whether the widget would show if its tab did. isVisible() would be
        // false for everything in the tab that is not current, so both tabs can be checked without
        // switching.
        return empty && empty->isVisibleTo(content(tab)) && !list(tab)->isVisibleTo(content(tab));
    }
    QStringList headers(int tab) const
    {
        QStringList out;
        // Headings and cards are rows of the same model, told apart by the `heading` flag;
        // rowCount() therefore exceeds the number of entries as soon as there is a heading.
        for (int i = 0; i < model(tab)->rowCount(); ++i)
            if (model(tab)->itemAt(i).heading)
                out << model(tab)->itemAt(i).text;
        return out;
    }
    // "type|label|date" of each card, in the order shown.
    QStringList cards(int tab) const
    {
        QStringList out;
        for (int i = 0; i < model(tab)->rowCount(); ++i) {
            const DeletionLogModel::Item &row = model(tab)->itemAt(i);
            if (!row.heading)
                out << row.type + "|" + row.text + "|" + row.deletedOn;
        }
        return out;
    }
    // An entry is identified by uuid and type together, since one uuid can be logged under several
    // types. has() takes a negative row to mean that the entry is absent.
    int card(int tab, const QString &uuid, const QString &type) const { return model(tab)->rowOf(uuid, type); }
    bool has(int tab, const QString &uuid, const QString &type) const { return card(tab, uuid, type) >= 0; }
    QString banner(int tab) const
    {
        auto *label = content(tab)->findChild<QLabel *>(tab == 0 ? "suggestedBannerText" : "transmitBannerText");
        // A hidden banner reads as empty, even if its label still holds a text.
        return label && label->isVisibleTo(content(tab)) ? label->text() : QString();
    }
    // Clicks a card's button, as shown in its list.
    void press(int tab, const QString &uuid, const QString &type, DeletionLogList::Action action)
    {
        // The order matters: the tab is shown first so that its list is the one on screen, and the
        // card is scrolled into view before its button's rectangle is asked for.
        showTab(tab);
        const int row = card(tab, uuid, type);
        QVERIFY2(row >= 0, qPrintable(uuid));
        list(tab)->scrollTo(model(tab)->index(row));
        const QRect button = list(tab)->buttonRect(row, action);
        // An empty rectangle would mean that the card has no such button; its centre would be no
        // place to click.
        QVERIFY(!button.isEmpty());
        // The buttons are painted, not widgets, so the click goes to the viewport at the button's
        // coordinates.
        QTest::mouseClick(list(tab)->viewport(), Qt::LeftButton, {}, button.center());
    }
    // The entry's menu, as the menu key opens it: its two actions, enabled
    // or not.
    QMenu *menuOf(int tab, const QString &uuid, const QString &type)
    {
        // A menu asked for by key has no mouse position to tell which card is meant, so the entry
        // is made current first.
        list(tab)->setCurrentIndex(model(tab)->index(card(tab, uuid, type)));
        QContextMenuEvent asked(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        // sendEvent() delivers the event before it returns, so the menu can be looked up straight
        // away among the list's children.
        QApplication::sendEvent(list(tab), &asked);
        return list(tab)->findChild<QMenu *>("deletionRowMenu");
    }
    // Clicks "Supprimer" on the suggestion and waits for the reload.
    void apply(const QString &uuid, const QString &type, bool answer = true)
    {
        // Queued before the press, because the question is asked in the course of handling the
        // click.
        ConfirmDialog::queueAnswer(answer);
        press(0, uuid, type, DeletionLogList::Action::Apply);
        // Both flags must be clear: the deletion itself and the reading of the log afterwards are
        // separate stages, and the cards are final only after the second.
        QTRY_VERIFY(!screen->isBusy() && !screen->isLoading());
    }
    void dismiss(int tab, const QString &uuid, const QString &type)
    {
        // Ignoring asks no question, so no answer is queued here; one left in the queue would go
        // to a later question.
        press(tab, uuid, type, DeletionLogList::Action::Dismiss);
        waitLoaded();
    }
    qint64 tombstoneAt(const QString &uuid, const QString &type) const
    {
        return scalar("SELECT deleted_at FROM deletion_log WHERE uuid = ? AND type = ?", {uuid, type}).toLongLong();
    }
    void shot(const QString &name) { saveScreenshot(&nav, name); }
};

} // namespace

class TestDeletionLogScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Dates are shown in local time, so the zone is fixed before any is formatted. tzset()
        // makes the C library read TZ again.
        qputenv("TZ", "Europe/Paris");
        tzset();
        FrenchLocale::makeDefault();
        // The theme is needed only for pictures; other runs keep the default style.
        if (screenshotsWanted())
            AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }
    // Runs after each test and each data row, so an answer left unused cannot reply to the next
    // one's question.
    void cleanup() { ConfirmDialog::clearQueuedAnswers(); }

    void settingsOpenTheLog()
    {
        Log_ f;
        f.open(new ReglagesScreen);
        f.click("deletionLogEntry");
        // The settings button opened this page, not openLog(), so it is fetched from the
        // navigator; `f.screen` is still null here.
        auto *page = qobject_cast<DeletionLogScreen *>(f.nav.currentPage());
        QVERIFY(page);
        QCOMPARE(page->title(), "Suppressions");
    }

    void emptyLogShowsBothEmptyStates()
    {
        Log_ f;
        f.openLog();
        QCOMPARE(f.tabs()->currentIndex(), 0);
        QCOMPARE(f.tabs()->tabText(0), "Suggérées");
        QCOMPARE(f.tabs()->tabText(1), "À transmettre");
        QVERIFY(f.emptyShown(0));
        QVERIFY(f.emptyShown(1));
        QCOMPARE(f.content(0)->findChild<QLabel *>("suggestedEmptyText")->text(), "Aucune suppression en attente");
        QCOMPARE(f.content(1)->findChild<QLabel *>("transmitEmptyText")->text(), "Aucune suppression à transmettre");
        QCOMPARE(f.content(1)->findChild<QLabel *>("transmitEmptyHint")->text(),
                 "Les suppressions effectuées ici\napparaîtront après un export vers vos autres ordinateurs.");
        QCOMPARE(f.badge(0), QString());
        QCOMPARE(f.badge(1), QString());
        // isHidden() reports the button's own state, whatever its parents show. Clearing is
        // offered only when there is something to clear, while reading the log again stays
        // possible.
        QVERIFY(f.find<QToolButton>("clearLogButton")->isHidden());
        QVERIFY(f.find<QToolButton>("refreshLogButton")->isEnabled());
        f.shot("deletion_log_empty");
        f.showTab(1);
        f.shot("deletion_log_empty_transmit");
    }

    // One deletion of each kind: the banners count it in the singular.
    void oneDeletionIsCountedInTheSingular()
    {
        Log_ f;
        f.addTree("b1", "Érable");
        f.tombstone("b1", "bonsai", localMs(2026, 1, 5, 12));
        // No travail row has this uuid, so its object counts as already gone and the entry goes to
        // tab 1. The tree b1 still exists, so its entry goes to tab 0. Each tab thus has exactly
        // one.
        f.tombstone("w-gone", "travail", localMs(2025, 12, 31, 23));
        f.openLog();
        QCOMPARE(f.banner(0), "1 suppression effectuée sur un autre ordinateur. Appliquez-la ici ou ignorez-la.");
        QCOMPARE(f.banner(1),
                 "1 suppression effectuée sur cet ordinateur. Exportez les modifications pour la "
                 "transmettre à vos autres ordinateurs.");
    }

    // F5 and Ctrl+R read the log again, as "⟳" does; a screen reader reads
    // each card by its entry and each button with the entry it acts on.
    void refreshKeysAndNames_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Keys and modifiers travel as plain integers and are cast back to their Qt types in the
        // test.
        QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << int(Qt::ControlModifier);
    }
    void refreshKeysAndNames()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Log_ f;
        f.addTree("b1", "Érable");
        f.openLog();
        // The log was read while empty, so the entry found further down can come only from the
        // reading that the key starts.
        QVERIFY(!f.has(0, "b1", "bonsai"));
        f.tombstone("b1", "bonsai", localMs(2026, 1, 5, 12));
        // Sent to the tab widget, not to the refresh button: the shortcut has to work from within
        // the page.
        QTest::keyClick(f.tabs(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        f.waitLoaded();
        QVERIFY(f.has(0, "b1", "bonsai"));
        // Painted cards are no widgets, so a screen reader gets them as accessible children of the
        // list; these are what is checked.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(f.list(0));
        QVERIFY(list);
        // Maps each row's name to its description. Headings are rows as well, which is why
        // "Bonsaïs" is expected beside "Érable".
        QHash<QString, QString> read;
        for (int i = 0; i < list->childCount(); ++i)
            if (QAccessibleInterface *row = list->child(i))
                read.insert(row->text(QAccessible::Name), row->text(QAccessible::Description));
        QVERIFY2(read.contains("Bonsaïs") && read.contains("Érable"), qPrintable(read.keys().join('|')));
        QVERIFY2(read.value("Érable").contains("Supprimer Érable"), qPrintable(read.value("Érable")));
        QVERIFY2(read.value("Érable").contains("Ignorer Érable"), qPrintable(read.value("Érable")));
    }

    // The keyboard reaches both actions: Delete applies the current entry
    // (after the question), its menu ignores it.
    void keysReachBothActions()
    {
        Log_ f;
        f.addTree("b1", "Érable");
        f.addTree("b2", "Pin");
        f.tombstone("b1", "bonsai", localMs(2026, 1, 5, 12));
        f.tombstone("b2", "bonsai", localMs(2026, 1, 6, 12));
        f.openLog();
        f.list(0)->setFocus();
        // Delete acts on the current entry, so b1 is chosen by its uuid. b2 has the later date and
        // stands first, which means that row 0 is the heading and row 1 the wrong tree.
        f.list(0)->setCurrentIndex(f.model(0)->index(f.card(0, "b1", "bonsai")));
        ConfirmDialog::queueAnswer(true);
        QTest::keyClick(f.list(0), Qt::Key_Delete);
        QCOMPARE(ConfirmDialog::lastQuestion(), "Supprimer « Érable » localement ?");
        QTRY_VERIFY(!f.screen->isBusy() && !f.screen->isLoading());
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE uuid = 'b1'"), 0);
        // The keyboard stays in the list, on the entry that took its place.
        QCOMPARE(f.list(0)->currentIndex().data(DeletionLogModel::UuidRole).toString(), QString("b2"));

        QMenu *menu = f.menuOf(0, "b2", "bonsai");
        QVERIFY(menu);
        auto *ignore = menu->findChild<QAction *>("deletionRowDismiss");
        QVERIFY(ignore && ignore->isEnabled());
        ignore->trigger();
        // trigger() runs the action without closing the popup, so the menu is closed by hand.
        menu->close();
        f.waitLoaded();
        // Ignoring removes the log entry alone; the tree it pointed to stays.
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE uuid = 'b2'"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'b2'"), 0);
    }

    // A button acts only when the click is pressed and released on its
    // card: a drag from one card to another forgets nothing.
    void aClickActsOnlyWhereItWasPressed()
    {
        Log_ f;
        f.tombstone("gone1", "pot", localMs(2026, 3, 1, 12));
        f.tombstone("gone2", "pot", localMs(2026, 3, 2, 12));
        f.openLog();
        f.showTab(1);
        // Worked out again at each call, since a card's rectangle depends on the rows above it at
        // that moment.
        const auto dismissAt = [&](const QString &uuid) {
            return f.list(1)->buttonRect(f.card(1, uuid, "pot"), DeletionLogList::Action::Dismiss).center();
        };
        QWidget *viewport = f.list(1)->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, dismissAt("gone1"));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, dismissAt("gone2"));
        // Neither the card where the press began nor the one where it ended has been forgotten.
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 2);
        // The same spot with a complete click does remove gone2, so the count of 2 above was not
        // due to missing the button.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, dismissAt("gone2"));
        f.waitLoaded();
        QCOMPARE(f.column("SELECT uuid FROM deletion_log"), QStringList{"gone1"});
    }

    // However many entries, a tab draws them with one view: no widget is
    // built per entry.
    void noWidgetPerEntry()
    {
        Log_ f;
        for (int i = 0; i < 151; ++i) {
            const QString uuid = QString("b%1").arg(i, 3, 10, QLatin1Char('0'));
            f.addTree(uuid, "Arbre " + uuid);
            // One minute apart gives each entry its own time. The last is 150 minutes after noon,
            // at 14:30, so all stay on the same day.
            f.tombstone(uuid, "bonsai", localMs(2026, 1, 1, 12) + i * 60000);
        }
        f.openLog();
        // Makes sure that all the entries are loaded; a widget count taken too early would be low
        // for the wrong reason.
        QCOMPARE(f.cards(0).size(), 151);
        const qsizetype widgets = f.screen->findChildren<QWidget *>().size();
        // The limit lies well under 151, so a single widget per card would already exceed it,
        // while the page's own controls have room.
        QVERIFY2(widgets < 80, qPrintable(QString::number(widgets)));
    }

    // Many entries are all listed, in their order, once the page has made
    // its cards (a few dozen a turn of the event loop).
    void manyEntriesAreAllListed()
    {
        Log_ f;
        QStringList expected;
        for (int i = 0; i < 60; ++i) {
            // Two padded digits give b00 to b59, so each tree's name is unique and a card out of
            // place shows in the comparison.
            const QString uuid = QString("b%1").arg(i, 2, 10, QLatin1Char('0'));
            f.addTree(uuid, "Arbre " + uuid);
            f.tombstone(uuid, "bonsai", localMs(2026, 1, 1, 12) + i * 60000);
            // Entries are shown newest first. Each later one is put in front, so the expected list
            // begins with b59 and ends with b00.
            expected.prepend("bonsai|Arbre " + uuid + "|Supprimé le 01/01/2026");
        }
        f.openLog();
        QCOMPARE(f.cards(0), expected);
        // Sixty cards of one type share a single heading.
        QCOMPARE(f.headers(0), QStringList{"Bonsaïs"});
        QCOMPARE(f.badge(0), "60");
    }

    void groupsFollowTheTypeOrder()
    {
        Log_ f;
        f.addTree("b1", "Érable");
        f.addTree("b2", "Pin");
        f.db->execute("INSERT INTO pot (uuid, nom) VALUES ('p1', 'Tokoname')");
        f.db->execute("INSERT INTO espece (uuid, nom) VALUES ('e1', 'Acer palmatum')");
        // The dates work against the expected order: the pot is newer than the tree b1, yet trees
        // come first. Grouping by type therefore wins over the date, which sorts only within a
        // group, as Pin (3 February) before Érable (5 January).
        f.tombstone("e1", "espece", localMs(2026, 2, 1, 12));
        f.tombstone("p1", "pot", localMs(2026, 2, 2, 12));
        f.tombstone("b1", "bonsai", localMs(2026, 1, 5, 12));
        f.tombstone("b2", "bonsai", localMs(2026, 2, 3, 12));
        // Gone here already: to transmit.
        f.tombstone("w-gone", "travail", localMs(2025, 12, 31, 23));
        // An object that is gone has no name to show, so its card uses the kind and the first
        // eight characters of the uuid: "abcdefgh-1234" becomes "abcdefgh…". A shorter one such as
        // "w-gone" is kept whole and still gets the ellipsis.
        f.tombstone("abcdefgh-1234", "bonsai", localMs(2026, 1, 2, 12));
        f.openLog();

        QCOMPARE(f.headers(0), (QStringList{"Bonsaïs", "Pots", "Espèces"}));
        QCOMPARE(f.cards(0),
                 (QStringList{"bonsai|Pin|Supprimé le 03/02/2026", "bonsai|Érable|Supprimé le 05/01/2026",
                              "pot|Tokoname|Supprimé le 02/02/2026", "espece|Acer palmatum|Supprimé le 01/02/2026"}));
        QCOMPARE(f.banner(0), "4 suppressions effectuées sur un autre ordinateur. Appliquez-les ici ou ignorez-les.");
        QCOMPARE(f.headers(1), (QStringList{"Bonsaïs", "Interventions"}));
        QCOMPARE(f.cards(1),
                 (QStringList{"bonsai|Bonsaï — abcdefgh…|Supprimé le 02/01/2026",
                              "travail|Intervention — w-gone…|Supprimé le 31/12/2025"}));
        QCOMPARE(f.banner(1),
                 "2 suppressions effectuées sur cet ordinateur. Exportez les modifications pour les "
                 "transmettre à vos autres ordinateurs.");
        QCOMPARE(f.badge(0), "4");
        // Badges count the entries, not the rows: this tab has two headings and two cards, four
        // rows in all.
        QCOMPARE(f.badge(1), "2");
        QVERIFY(!f.find<QToolButton>("clearLogButton")->isHidden());

        // Nothing to apply here: only ignoring.
        for (int i = 0; i < f.model(1)->rowCount(); ++i)
            QVERIFY(!f.model(1)->itemAt(i).canApply);
        f.showTab(1);
        QMenu *menu = f.menuOf(1, "w-gone", "travail");
        QVERIFY(menu);
        // The action stays in the menu but is disabled, so it has to be found first and then asked
        // for its state.
        QVERIFY(!menu->findChild<QAction *>("deletionRowApply")->isEnabled());
        QVERIFY(menu->findChild<QAction *>("deletionRowDismiss")->isEnabled());
        menu->close();
    }

    // Deletions made on this computer are told apart by their kind and the
    // start of their identifier, whatever the trees were called.
    void localDeletionsAreToldApart()
    {
        Log_ f;
        // The two identifiers differ within their first eight characters, the part the card shows.
        // Both trees have the same name, so it could not tell them apart.
        const QString first = "3f2a9c1e-0000-4000-8000-000000000001";
        const QString second = "8b7c6d5e-0000-4000-8000-000000000002";
        f.addTree(first, "Érable");
        f.addTree(second, "Érable");
        // Goes through the service, so that the delete writes its own log entry; no tombstone is
        // put in by the test.
        QCOMPARE(BonsaiService::deleteBonsai(first), 1);
        // Without a step of the clock both deletions would have the same time, and the order
        // expected below, the second one first, would not be settled by date.
        Clock::advanceMs(60 * 1000);
        QCOMPARE(BonsaiService::deleteBonsai(second), 1);
        f.openLog();
        f.showTab(1);
        QCOMPARE(f.cards(1),
                 (QStringList{"bonsai|Bonsaï — 8b7c6d5e…|Supprimé le 15/03/2026",
                              "bonsai|Bonsaï — 3f2a9c1e…|Supprimé le 15/03/2026"}));
    }

    // The tree goes with everything its own delete takes, and its entry
    // moves to the deletions to transmit with the date it came with.
    void applyingATreeDeletesItsCascade()
    {
        Log_ f;
        // b1 is the tree to delete and b2 the witness: works, substrates, photos and reminders are
        // created for both, and what belongs to b2 must survive.
        f.addTree("b1", "Erable");
        f.addTree("b2", "Pin");
        f.programme();
        f.db->insert("bonsai_culture_template",
                     Row{{"uuid", "k1"}, {"bonsai_uuid", "b1"}, {"template_uuid", CareScreenFixture::kProgramme}});
        for (const auto &[work, tree] : QList<QPair<QString, QString>>{{"w1", "b1"}, {"w2", "b2"}}) {
            f.db->insert("travail",
                         Row{{"uuid", work}, {"bonsai_uuid", tree}, {"planned_date", localMs(2026, 4, 1, 12)}});
            // The substrate rows take the work's uuid with an "m" in front, mw1 and mw2, so each
            // can be traced to its tree through its work.
            f.db->insert("travaux_substrat",
                         Row{{"uuid", "m" + work}, {"travail_uuid", work}, {"substrat_nom", "Akadama"}});
        }
        f.db->insert("photo",
                     Row{{"uuid", "ph1"}, {"bonsai_uuid", "b1"}, {"path", "photos/bonsai_b1_Erable/face/a.jpg"}});
        f.db->insert("photo", Row{{"uuid", "ph2"}, {"bonsai_uuid", "b2"}, {"path", "photos/bonsai_b2_Pin/face/b.jpg"}});
        // The photo files exist on disk as well as in the table, since the delete is expected to
        // clear both.
        TestEnv::writeFile(f.root + "/photos/bonsai_b1_Erable/face/a.jpg", "x");
        TestEnv::writeFile(f.root + "/photos/bonsai_b2_Pin/face/b.jpg", "keep");
        f.db->insert("notifications", Row{{"uuid", "n1"}, {"bonsai_uuid", "b1"}});
        f.db->insert("notifications", Row{{"uuid", "n2"}, {"bonsai_uuid", "b2"}});
        // Earlier than the fixture's present, 15 March, so a date that was kept can be told from
        // one written by the delete.
        const qint64 before = localMs(2026, 3, 1, 12);
        f.tombstone("b1", "bonsai", before);
        f.openLog();

        // "Annuler" changes nothing.
        f.apply("b1", "bonsai", false);
        // The question names the tree as it is called here; the tombstone carries no name.
        QCOMPARE(ConfirmDialog::lastQuestion(), "Supprimer « Erable » localement ?");
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE uuid = 'b1'"), 1);
        QCOMPARE(f.cards(0).size(), 1);

        f.apply("b1", "bonsai");
        QCOMPARE(f.column("SELECT uuid FROM bonsai"), QStringList{"b2"});
        QCOMPARE(f.column("SELECT uuid FROM travail"), QStringList{"w2"});
        QCOMPARE(f.column("SELECT uuid FROM travaux_substrat"), QStringList{"mw2"});
        QCOMPARE(f.column("SELECT uuid FROM photo"), QStringList{"ph2"});
        QCOMPARE(f.column("SELECT uuid FROM notifications"), QStringList{"n2"});
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai_culture_template"), 0);
        // The whole folder of the tree must be gone, not just the picture in it.
        QVERIFY(!QFileInfo::exists(f.root + "/photos/bonsai_b1_Erable"));
        QVERIFY(QFileInfo::exists(f.root + "/photos/bonsai_b2_Pin/face/b.jpg"));

        // The local delete must not replace the time that came with the tombstone: 1 March stays,
        // although the tree was removed on the 15th.
        QCOMPARE(f.tombstoneAt("b1", "bonsai"), before);
        QVERIFY(f.emptyShown(0));
        // What went with the tree waits to travel with it.
        QCOMPARE(f.cards(1),
                 (QStringList{"bonsai|Bonsaï — b1…|Supprimé le 01/03/2026",
                              "travail|Intervention — w1…|Supprimé le 15/03/2026",
                              "photo|Photo — ph1…|Supprimé le 15/03/2026",
                              "bonsai_culture_template|Programme appliqué à un bonsaï — k1…|Supprimé le "
                              "15/03/2026",
                              "travaux_substrat|Substrat d’une intervention — mw1…|Supprimé le 15/03/2026"}));
        QCOMPARE(f.badge(0), QString());
        // The tree, its work, its photo, its programme link and its substrate row make five. The
        // reminder n1 was deleted as well but has no card.
        QCOMPARE(f.badge(1), "5");
        QCOMPARE(f.snack(), QString()); // no success message
    }

    // Each type is deleted by its own repository: the object goes and the
    // entry keeps its first date among the deletions to transmit.
    void everyTypeAppliesThroughItsRepository_data()
    {
        // Each row creates one object with the uuid X, preceded by the parents it needs. The label
        // is what its card must say while it exists: its own name, or for a dependent object its
        // parent's name too, such as "Livre — Ligature" or "A (photo_1.jpg)".
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("label");
        // Parents shared by several rows. They come first in a setup list because its statements
        // run in order.
        const QString tree = "INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'A')";
        const QString work = "INSERT INTO travail (uuid, bonsai_uuid) VALUES ('w1', 'b1')";
        const QString programme = "INSERT INTO culture_template (uuid, nom) VALUES ('c1', 'Printemps')";
        QTest::newRow("travail") << QStringList{tree,
                                                "INSERT INTO travail (uuid, bonsai_uuid, planned_date) VALUES "
                                                "('X', 'b1', "
                                                    + QString::number(localMs(2026, 4, 2, 12)) + ")"}
                                 << "travail"
                                 << "A (02/04/2026)";
        QTest::newRow("pot") << QStringList{"INSERT INTO pot (uuid, nom) VALUES ('X', 'Tokoname')"} << "pot"
                             << "Tokoname";
        QTest::newRow("espece") << QStringList{"INSERT INTO espece (uuid, nom) VALUES ('X', 'Pin')"} << "espece"
                                << "Pin";
        QTest::newRow("substrat") << QStringList{"INSERT INTO substrat (uuid, nom) VALUES ('X', 'Akadama')"}
                                  << "substrat"
                                  << "Akadama";
        QTest::newRow("tache_type") << QStringList{"INSERT INTO tache_type (uuid, libelle) VALUES ('X', 'Rempotage')"}
                                    << "tache_type"
                                    << "Rempotage";
        QTest::newRow("photo") << QStringList{tree,
                                              "INSERT INTO photo (uuid, path, bonsai_uuid) VALUES "
                                              "('X', 'photos/x/photo_1.jpg', 'b1')"}
                               << "photo"
                               << "A (photo_1.jpg)";
        QTest::newRow("espece_document")
            << QStringList{"INSERT INTO espece (uuid, nom) VALUES ('e1', 'Pin')",
                           "INSERT INTO espece_document (uuid, espece_uuid, path, nom, type) "
                           "VALUES ('X', 'e1', 'espece_documents/e1/f.pdf', 'Fiche', 'pdf')"}
            << "espece_document"
            << "Pin — Fiche";
        QTest::newRow("documents")
            << QStringList{"INSERT INTO documents (uuid, title, file_path) VALUES ('X', 'Taille', 'f.pdf')"}
            << "documents"
            << "Taille";
        QTest::newRow("document_topics")
            << QStringList{"INSERT INTO documents (uuid, title, file_path) VALUES ('d1', 'Livre', 'f.pdf')",
                           "INSERT INTO document_topics (uuid, document_uuid, title) VALUES ('X', 'd1', 'Ligature')"}
            << "document_topics"
            << "Livre — Ligature";
        QTest::newRow("document_topic_types")
            << QStringList{"INSERT INTO document_topic_types (uuid, label) VALUES ('X', 'Technique')"}
            << "document_topic_types"
            << "Technique";
        QTest::newRow("culture_template")
            << QStringList{"INSERT INTO culture_template (uuid, nom) VALUES ('X', 'Hiver')"} << "culture_template"
            << "Hiver";
        // No statement here creates the task type tt-taille, so it must already be in the
        // fixture's database; the label "Taille" comes from it.
        QTest::newRow("culture_template_step")
            << QStringList{programme,
                           "INSERT INTO culture_template_step (uuid, template_uuid, tache_type_uuid) "
                           "VALUES ('X', 'c1', 'tt-taille')"}
            << "culture_template_step"
            << "Printemps — Taille";
        // A link has no name of its own, so the card joins the names of its two ends, tree first.
        QTest::newRow("bonsai_culture_template")
            << QStringList{tree, programme,
                           "INSERT INTO bonsai_culture_template (uuid, bonsai_uuid, template_uuid) "
                           "VALUES ('X', 'b1', 'c1')"}
            << "bonsai_culture_template"
            << "A × Printemps";
        QTest::newRow("travaux_substrat")
            << QStringList{tree, work,
                           "INSERT INTO travaux_substrat (uuid, travail_uuid, substrat_nom) "
                           "VALUES ('X', 'w1', 'Kiryu')"}
            << "travaux_substrat"
            << "A — Kiryu";
    }
    void everyTypeAppliesThroughItsRepository()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, type);
        QFETCH(QString, label);
        Log_ f;
        for (const QString &sql : setup)
            f.db->execute(sql);
        // Written after the object exists and before the page opens, so the entry is a suggestion
        // from the first reading.
        f.tombstone("X", type, localMs(2026, 1, 10, 12));
        f.openLog();
        // The heading is compared with groupTitle() itself, so this checks that the entry stands
        // under its type's group, not how that title is worded.
        QCOMPARE(f.headers(0), QStringList{DeletionLogScreen::groupTitle(type)});
        QCOMPARE(f.cards(0), QStringList{type + "|" + label + "|Supprimé le 10/01/2026"});

        f.apply("X", type);
        // The table is the type's own name, checked against the known list.
        QVERIFY(DeletionLogScreen::knownTypes().contains(type));
        // A bound parameter cannot stand for a table name, so the type is joined into the
        // statement.
        QCOMPARE(f.count("SELECT COUNT(*) FROM " + type + " WHERE uuid = 'X'"), 0);
        QCOMPARE(f.snack(), QString());
        QCOMPARE(f.cards(0), QStringList());
        // The entry is not used up by applying it: it changes tabs, so that the deletion can be
        // passed on.
        QVERIFY(f.has(1, "X", type));
        QCOMPARE(f.tombstoneAt("X", type), localMs(2026, 1, 10, 12));
    }

    // The care-programme page removes a programme's reminders with it; the
    // same deletion arriving from another installation does too.
    void applyingAProgrammeRemovesItsReminders()
    {
        Log_ f;
        f.addTree("b1", "Erable");
        const CultureTemplate tpl = f.programme("Printemps", true, 1);
        CultureTemplateWrites::replaceStepsForTemplate(
            tpl.uuid(), {CareScreenFixture::step("s1", 4, 10), CareScreenFixture::step("s2", 5, 2, "tt-taille")});
        // A second programme with its own uuid and step, applied to the same tree. It shows that
        // the removal goes by programme and does not sweep up everything the tree has.
        const CultureTemplate other = f.programme("Automne", true, 1, "0a1b2c3d-2222-4222-8222-222222222222");
        CultureTemplateWrites::replaceStepsForTemplate(
            other.uuid(), {CareScreenFixture::step("s9", 4, 20, "tt-engrais", {}, other.uuid())});
        const QList<Bonsai> trees{*BonsaiRepository::instance().fetchBonsaiByUuid("b1")};
        // Applying a programme creates the works and reminders that the deletion must later
        // remove, so it comes after the steps are stored.
        CultureTemplateService::applyTemplateToBonsais(
            2026, trees, CultureTemplateRepository::instance().fetchStepsForTemplate(tpl.uuid()), tpl);
        CultureTemplateService::applyTemplateToBonsais(
            2026, trees, CultureTemplateRepository::instance().fetchStepsForTemplate(other.uuid()), other);
        // Without reminders to begin with, the count of zero at the end would prove nothing.
        QVERIFY(f.count("SELECT COUNT(*) FROM notifications WHERE groupUuid = ?", {tpl.uuid()}) > 0);
        // Kept as a number to compare with afterwards: all of the other programme's reminders must
        // remain, not just some.
        const qint64 othersReminders =
            f.count("SELECT COUNT(*) FROM notifications WHERE groupUuid = ?", {other.uuid()});
        QVERIFY(othersReminders > 0);
        // Two steps on one tree give two works.
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE template_step_uuid IN ('s1', 's2')"), 2);

        f.tombstone(tpl.uuid(), "culture_template", localMs(2026, 3, 2, 12));
        f.openLog();
        f.apply(tpl.uuid(), "culture_template");

        QCOMPARE(f.count("SELECT COUNT(*) FROM culture_template WHERE uuid = ?", {tpl.uuid()}), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM culture_template_step WHERE template_uuid = ?", {tpl.uuid()}), 0);
        // Works are found through the step they came from, which is why s1, s2 and s9 have to be
        // distinct across the two programmes.
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE template_step_uuid IN ('s1', 's2')"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications WHERE groupUuid = ?", {tpl.uuid()}), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications WHERE groupUuid = ?", {other.uuid()}), othersReminders);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE template_step_uuid = 's9'"), 1);
        QVERIFY(f.has(1, tpl.uuid(), "culture_template"));
    }

    void vanishedDocumentAppliesQuietly_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("insert");
        QTest::newRow("espece_document")
            << "espece_document"
            << "INSERT INTO espece_document (uuid, espece_uuid, path) VALUES ('X', 'e1', 'f.pdf')";
        QTest::newRow("documents") << "documents"
                                   << "INSERT INTO documents (uuid, title, file_path) VALUES ('X', 'Livre', 'f.pdf')";
    }
    void vanishedDocumentAppliesQuietly()
    {
        QFETCH(QString, type);
        QFETCH(QString, insert);
        Log_ f;
        f.db->execute(insert);
        f.tombstone("X", type, localMs(2026, 1, 10, 12));
        f.openLog();
        f.db->execute("DELETE FROM " + type + " WHERE uuid = 'X'"); // gone between the load and the click
        // Taken after the object has vanished and before the click, so that any line added to the
        // log by applying would show as a difference.
        const qint64 rows = f.count("SELECT COUNT(*) FROM deletion_log");
        f.apply("X", type);
        QCOMPARE(f.snack(), QString());
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), rows);
        // With its object gone, the entry is no longer a suggestion and is listed among those to
        // transmit.
        QVERIFY(f.has(1, "X", type));
    }

    void failedApplyIsShownAndChangesNothing()
    {
        Log_ f;
        f.addTree("b1", "Erable");
        f.db->insert("travail", Row{{"uuid", "w1"}, {"bonsai_uuid", "b1"}});
        f.tombstone("b1", "bonsai", localMs(2026, 3, 1, 12));
        f.openLog();
        // Armed once the page has loaded, so that the fault meets the deletion. It strikes the
        // statement that removes the tree's works, a step inside the larger delete, which must
        // then leave both the tree and the work in place.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "DELETE FROM travail");
        f.apply("b1", "bonsai");
        // Only the prefix is compared; the rest of the message depends on the error.
        QVERIFY(f.snack().startsWith("Erreur : "));
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 1);
        QVERIFY(f.has(0, "b1", "bonsai"));
        QVERIFY(f.model(0)->itemAt(f.card(0, "b1", "bonsai")).canApply);
        // The list must be usable again after the failure, with the entry still there and still
        // open to another try.
        QVERIFY(!f.model(0)->busy());
    }

    void ignoringForgetsTheEntryOnly()
    {
        Log_ f;
        f.addTree("b1", "Erable");
        f.tombstone("b1", "bonsai", localMs(2026, 3, 1, 12));
        f.tombstone("gone", "pot", localMs(2026, 3, 2, 12));
        f.openLog();

        // First from the suggestions, where the object exists; further down the same action is
        // used on an entry whose object is already gone.
        f.dismiss(0, "b1", "bonsai");
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE uuid = 'b1'"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'b1'"), 0);
        QVERIFY(f.emptyShown(0));

        // A deletion made here that the grower no longer wants to send.
        f.dismiss(1, "gone", "pot");
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
        QVERIFY(f.emptyShown(1));
        // The last entry has left the log, so the button for clearing it goes away as well.
        QVERIFY(f.find<QToolButton>("clearLogButton")->isHidden());

        // A failure is said, and the list stays as it was.
        f.tombstone("gone", "pot", localMs(2026, 3, 2, 12));
        // The tombstone was written beneath the open page, which has to read the log again to show
        // it.
        f.click("refreshLogButton");
        QTRY_VERIFY(f.has(1, "gone", "pot"));
        // Set only now, after the reading, and aimed at the statement that forgets an entry.
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, "DELETE FROM deletion_log");
        f.dismiss(1, "gone", "pot");
        QVERIFY(f.snack().startsWith("Erreur : "));
        QVERIFY(f.has(1, "gone", "pot"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 1);
    }

    void clearingEmptiesTheLogAfterConfirmation()
    {
        Log_ f;
        f.addTree("b1", "Erable");
        f.tombstone("b1", "bonsai", localMs(2026, 3, 1, 12));
        f.tombstone("gone", "pot", localMs(2026, 3, 2, 12));
        f.openLog();

        // The question is asked over the page, its going-on button in orange;
        // "Annuler" changes nothing.
        f.click("clearLogButton");
        // No answer was queued, so the real dialog appears. It is found under the navigator
        // because it lies over the page inside the same window.
        auto *dialog = f.nav.findChild<OverlayDialog *>("confirmDialog");
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel *>("confirmDialogTitle")->text(), "Vider le journal ?");
        QVERIFY(
            dialog->findChild<QLabel *>("confirmDialogText")
                ->text()
                .startsWith(
                    "⚠️ À faire seulement après avoir synchronisé tous vos ordinateurs dans les deux sens.\n\n"
                    "1. Exportez les modifications depuis cet ordinateur"));
        auto *goOn = dialog->findChild<QPushButton *>("confirmDialogYes");
        // Joins the button's text and its role so that one comparison covers both: "Vider quand
        // même" followed by "caution".
        QCOMPARE(goOn->text() + " " + goOn->property("role").toString(), "Vider quand même caution");
        QTest::mouseClick(dialog->findChild<QPushButton *>("confirmDialogNo"), Qt::LeftButton);
        // Waits until the dialog is no longer found at all, so the second question below cannot be
        // confused with this one.
        QTRY_VERIFY(!f.nav.findChild<OverlayDialog *>("confirmDialog"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 2);

        // The dialog itself has been checked, so this round answers by the queue.
        ConfirmDialog::queueAnswer(true);
        f.click("clearLogButton");
        QTRY_VERIFY(f.emptyShown(0));
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai"), 1); // nothing applied
        QVERIFY(f.emptyShown(1));
        QVERIFY(f.find<QToolButton>("clearLogButton")->isHidden());
    }

    // A type this program does not know is listed as text, can be ignored,
    // and never reaches a statement.
    void unknownTypesAreShownNeverApplied()
    {
        Log_ f;
        f.addTree("b1", "Erable");
        // One differs from a known type only by its capital, one holds SQL and one holds markup.
        // All three are logged for b1, a tree that exists, so a known uuid alone does not make an
        // entry a suggestion.
        const QStringList types{"Bonsai", "bonsai; DROP TABLE bonsai; --", "<b>gras</b>"};
        for (int i = 0; i < types.size(); ++i)
            f.tombstone("b1", types.at(i), localMs(2026, 3, 1 + i, 12));
        f.openLog();

        QVERIFY(f.emptyShown(0));
        // Three different unknown types share one heading instead of getting a group each.
        QCOMPARE(f.headers(1), QStringList{"Types inconnus"});
        QCOMPARE(f.cards(1),
                 (QStringList{"<b>gras</b>|Élément d’un type inconnu — b1…|Supprimé le 03/03/2026",
                              "bonsai; DROP TABLE bonsai; --|Élément d’un type inconnu — b1…|Supprimé le 02/03/2026",
                              "Bonsai|Élément d’un type inconnu — b1…|Supprimé le 01/03/2026"}));
        QCOMPARE(f.badge(1), "3");
        for (int i = 0; i < f.model(1)->rowCount(); ++i)
            QVERIFY(!f.model(1)->itemAt(i).canApply);

        // Takes the type that contains SQL: it must be matched as a plain value, removing this one
        // entry and leaving the other two.
        f.dismiss(1, "b1", types.at(1));
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 2);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = ?", {types.at(1)}), 0);
        // Also shows that the bonsai table is still there, with its row.
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE uuid = 'b1'"), 1);
        QCOMPARE(f.badge(1), "2");
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1280") << 1280;
        QTest::newRow("600") << 600;
        QTest::newRow("1920") << 1920;
    }
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        QFETCH(int, width);
        // The width goes to the fixture's window, so each data row lays out the page from the
        // start at its own size.
        Log_ f(QSize(width, 800));
        f.addTree("b1", "Érable du Japon « Deshojo »");
        f.addTree("b2", "Pin noir");
        // The repeated word makes 108 letters without a space, which shows how a card copes with a
        // name that cannot break. Its date is the latest of the trees, so it stands at the top of
        // the first picture.
        f.addTree("b3", QString("Genévrier").repeated(12) + " « yamadori » récolté en montagne en 2009");
        f.tombstone("b3", "bonsai", localMs(2026, 3, 11, 12));
        f.db->execute("INSERT INTO pot (uuid, nom) VALUES ('p1', 'Tokoname rectangulaire 32 cm')");
        f.db->execute("INSERT INTO espece (uuid, nom) VALUES ('e1', 'Acer palmatum')");
        f.db->execute("INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, planned_date) VALUES "
                      "('w1', 'b2', 'tt-taille', "
                      + QString::number(localMs(2026, 4, 12, 12)) + ")");
        f.db->execute("INSERT INTO culture_template (uuid, nom) VALUES ('c1', 'Fertilisation de printemps')");
        f.tombstone("b1", "bonsai", localMs(2026, 3, 10, 12));
        f.tombstone("b2", "bonsai", localMs(2026, 3, 9, 12));
        f.tombstone("w1", "travail", localMs(2026, 3, 8, 12));
        f.tombstone("p1", "pot", localMs(2026, 3, 7, 12));
        f.tombstone("e1", "espece", localMs(2026, 3, 6, 12));
        f.tombstone("c1", "culture_template", localMs(2026, 3, 5, 12));
        // This entry and the next two name objects that were never created, so they fill the
        // second tab.
        f.tombstone("0f8e7d6c-aaaa-4bbb-8ccc-123456789abc", "photo", localMs(2026, 2, 14, 12));
        f.tombstone("1a2b3c4d-aaaa-4bbb-8ccc-123456789abc", "travail", localMs(2026, 2, 12, 12));
        f.tombstone("9z8y7x6w", "substrat", localMs(2026, 1, 30, 12));
        // A type the page does not know, so that its group appears in the picture too.
        f.tombstone("5e6f7a8b-aaaa", "une_table_future", localMs(2026, 1, 2, 12));
        f.openLog();
        // The width is part of the file name, so the three data rows do not overwrite each other's
        // pictures.
        f.shot(QString("deletion_log_suggested_%1").arg(width));
        f.showTab(1);
        f.shot(QString("deletion_log_transmit_%1").arg(width));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestDeletionLogScreen)
#include "test_deletion_log_screen.moc"
