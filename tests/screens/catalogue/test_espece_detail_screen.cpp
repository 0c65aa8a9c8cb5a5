/*
 * Drives the species sheet through clicks, keys and a few direct calls, then checks what it shows,
 * what it stored in SQLite and which files it left on disk. Each test builds its own Fixture,
 * plants rows and files, and calls open() last, because the sheet reads its data once it is shown.
 * Dialogs, file pickers and external programs are replaced by static queues and recordings, so an
 * answer has to be queued before the click that asks for it. Loading, attaching and some page
 * changes finish later through the event loop; those steps are awaited with the QTRY macros, while
 * plain comparisons state that the result is already there when the call returns.
 */
#include "models/espece_expert_data.h"
#include "platform/external_opener.h"
#include "platform/pickers.h"
#include "platform/sqlite_database.h"
#include "repositories/espece_repository.h"
#include "screens/catalogue/espece_detail_screen.h"
#include "screens/catalogue/espece_edit_screen.h"
#include "screens/pdf/pdf_preview_screen.h"
#include "storage/database_core.h"
#include "support/background_work.h"
#include "support/image_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/screen_words.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "support/window_thread_reads.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/image_box.h"
#include "widgets/long_text_view.h"
#include "widgets/navigator.h"
#include "widgets/photo_viewer.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

namespace {

using Rows = QList<std::pair<QString, QString>>;

// JSON written with ` for " so that it reads in a test.
QString js(const char *text)
{
    // Every backtick becomes a quote, so the JSON itself cannot contain one. Callers with a long
    // text apply js() to the template first and fill in %1 afterwards, which leaves the inserted
    // text untouched.
    return QString::fromUtf8(text).replace(QLatin1Char('`'), QLatin1Char('"'));
}

// Holds one collection and the window showing it, for the length of one test. The core, the
// pickers and the dialogs are process-wide, so two fixtures must not live at the same time: the
// destructor of one would close the database of the other.
struct Fixture
{
    // Declared first and therefore destroyed last: members go in reverse order, so the navigator
    // and its pages are gone before the environment is.
    TestEnv env;
    QString root;
    std::shared_ptr<SqliteDatabase> db;
    Navigator nav;
    // Null until open() sets it, or the test itself does. The pointer is not deleted here; the
    // sheet is handed to the navigator by push().
    EspeceDetailScreen *screen = nullptr;

    // With `seeded`, the data files have to be in place before initRoot() and the first database()
    // call, which is why they are copied at the top. Without it the test starts from the rows it
    // inserts itself.
    explicit Fixture(bool seeded = false)
    {
        if (seeded) {
            // The species pack shipped with the program seeds the new database.
            QDir().mkpath(env.exeDir() + "/assets/data");
            for (const char *name : {"especes_pack_v1.json", "tache_types_info.json"})
                QFile::copy(QCoreApplication::applicationDirPath() + "/assets/data/" + name,
                            env.exeDir() + "/assets/data/" + name);
        }
        root = env.initRoot();
        db = DatabaseCore::instance().database();
        // The queues are static and outlive a test. They are emptied here and again in the
        // destructor, so that an answer one test left unused is not given to a dialog of the next.
        ConfirmDialog::clearQueuedAnswers();
        Pickers::clearQueuedAnswers();
        ExternalOpener::setRecordingForTesting(true);
    }
    // The order matters: background work is awaited while the database is still open, then the
    // fixture's own reference is dropped, and the core is closed last. The navigator still exists
    // during these steps, since members are destroyed after this body.
    ~Fixture()
    {
        ExternalOpener::setRecordingForTesting(false);
        Pickers::clearQueuedAnswers();
        ConfirmDialog::clearQueuedAnswers();
        // A tree page opened from the sheet may still be reading on a worker.
        waitForBackgroundWork();
        db.reset();
        DatabaseCore::instance().close();
    }
    // Arguments left out are invalid QVariants, which is not the same as an empty string:
    // expertDataEdgeCases depends on the difference. The name is built from the uuid, so "e1" is
    // called "Orme e1", as editorSaveReloadsTheSheet expects in the saved JSON.
    void espece(const QString &uuid, const QVariant &type = {}, const QVariant &description = {},
                const QVariant &dataJson = {}, const QVariant &photoPath = {})
    {
        db->insert("espece",
                   Row{{"uuid", uuid},
                       {"nom", "Orme " + uuid},
                       {"type", type},
                       {"description", description},
                       {"data_json", dataJson},
                       {"photo_path", photoPath}});
    }
    // Opens the sheet and waits for what it reads; `windowReads` then holds
    // the statements it ran on the window's thread meanwhile.
    void open(const QString &uuid, int width = 900)
    {
        // A plain page goes in first so that the sheet is not the bottom of the stack.
        nav.push(new ScreenPage("Fiches espèces"));
        nav.resize(width, 800);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        // The record is fetched before WindowThreadReads starts, so this read by the test is not
        // counted against the sheet. The species must already be inserted, since the optional
        // result is dereferenced unchecked.
        const Espece espece = *EspeceRepository::instance().fetchEspeceByUuid(uuid);
        WindowThreadReads reads;
        screen = new EspeceDetailScreen(espece);
        nav.push(screen);
        // Waiting runs the event loop, which lets the results of the background reading arrive.
        // The statements are collected after it, so they cover construction, push and loading.
        QTRY_VERIFY(!screen->isLoading());
        windowReads = reads.statements();
    }
    QStringList windowReads;
    QString picture(const QString &name)
    {
        return ImageFixtures::write(env.home() + "/" + name, ImageFixtures::jpeg(ImageFixtures::marked(40, 30)));
    }
    // Writes n real pictures with their rows. `created_at` grows with i, so the highest number is
    // the newest: with n = 7, photo_6 comes first in a newest-first list. The uuids p0, p1 and so
    // on do not include the species, so a second call in one test would repeat them.
    void photoRows(const QString &especeUuid, int n)
    {
        for (int i = 0; i < n; ++i) {
            const QString rel = QStringLiteral("photos/especes/%1/photo_%2.jpg").arg(especeUuid).arg(i);
            ImageFixtures::write(root + "/" + rel, ImageFixtures::jpeg(ImageFixtures::marked(40, 30)));
            db->insert("photo",
                       Row{{"uuid", QStringLiteral("p%1").arg(i)},
                           {"path", rel},
                           {"type", "espece"},
                           {"espece_uuid", especeUuid},
                           {"created_at", 1000 + i}});
        }
    }
    QString snack() const
    {
        // Without a bar the result is an empty string, so a missing message shows up as a failed
        // comparison.
        SnackBar *bar = SnackBar::find(screen);
        return bar ? bar->text() : QString();
    }
    int count(const QString &sql) { return db->scalar(sql).toInt(); }
};

} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills a
// table for the slot of the same name, which then runs once per row, with a new Fixture each time.
class TestEspeceDetailScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first text is a type in expertDataEdgeCases, the second the content of notes.txt in
    // openingByKind. Both have the straight apostrophe, whereas the screen's own messages expected
    // below are written with ’.
    void initTestCase()
    {
        // The names and notes these tests give the collection, typed as a grower types them.
        spareGrowerText(QStringLiteral("Feuillu d'extérieur"));
        spareGrowerText(QStringLiteral("Arroser à l'aube ✅"));
        spareGrowerText(QStringLiteral("Arroser à l'aube"));
    }

    // A sheet without a photo shows a small placeholder, whatever the size
    // of the window; the text after it starts within the first screen.
    void placeholderStaysModest_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1920 × 1080") << QSize(1920, 1080);
        QTest::newRow("1280 × 800") << QSize(1280, 800);
        QTest::newRow("600 × 800") << QSize(600, 800);
    }
    void placeholderStaysModest()
    {
        QFETCH(QSize, window);
        Fixture f;
        f.espece("e1", "feuillu", "Un arbre des haies.");
        f.open("e1", window.width());
        // open() takes only a width and sets the height to 800, so the height of the row is
        // applied here. The cover's geometry is read once the layout has given it a size.
        f.nav.resize(window);
        auto *cover = f.screen->findChild<QWidget *>("especeCover");
        QVERIFY(cover);
        QTRY_VERIFY(cover->isVisible() && cover->height() > 0);
        QVERIFY2(cover->width() <= 300 && cover->height() <= 240,
                 qPrintable(QString("placeholder of %1 × %2").arg(cover->width()).arg(cover->height())));
        // The lower edge of the cover, in the navigator's coordinates, has to lie in the upper
        // half: above 400 in a window 800 high, above 540 in one of 1080.
        QVERIFY(cover->mapTo(&f.nav, QPoint(0, cover->height())).y() < window.height() / 2);
    }

    void aSeededSheetShowsItsExpertData()
    {
        Fixture f(true);
        // The uuid comes from the seeded data, so the species is looked up by name. An empty
        // result means the pack was not loaded, and the test stops there instead of opening a
        // species that does not exist.
        const QString uuid = f.db->scalar("SELECT uuid FROM espece WHERE nom = 'Érable du Japon'").toString();
        QVERIFY(!uuid.isEmpty());
        // "mon érable" is inserted before "Acer 2" yet expected at row 1 further down, which shows
        // that the rows do not follow the order of insertion.
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "mon érable"}, {"espece", "Érable"}, {"espece_uuid", uuid}});
        f.db->insert("bonsai", Row{{"uuid", "b2"}, {"nom", "Acer 2"}, {"espece_uuid", uuid}});
        f.open(uuid);
        QVERIFY(f.screen->hasExpertData());
        QCOMPARE(f.screen->title(), "Érable du Japon");
        QCOMPARE(f.screen->scientificName().value_or(QString()), "Acer palmatum");
        QVERIFY(!f.screen->findChild<QLabel *>("manualSheetNote"));
        // Only the labels are compared, but as a list, so both a missing row and a changed order
        // fail. The values belong to the pack and are left free to change.
        QStringList labels;
        for (const auto &row : f.screen->infoRows())
            labels.append(row.first);
        QCOMPARE(labels,
                 (QStringList{"Famille", "Origine", "Type", "Catégorie", "Type de feuillage", "Type de substrat",
                              "Arrosage (résumé)", "Exposition (résumé)", "Rusticité (résumé)", "Croissance (résumé)",
                              "Notes"}));
        // These two expectations rest on the content of the shipped pack: the number of calendar
        // entries for this species and the key of its first task. Editing that species in the pack
        // can require changing them.
        QCOMPARE(f.screen->calendarEntries().size(), 6);
        QCOMPARE(f.screen->taskEntries().first().first, "tailleStructurelle");
        QVERIFY(f.screen->findChild<QWidget *>("calendarCard"));
        QVERIFY(f.screen->findChild<QWidget *>("tasksCard"));
        // Linked trees by name, whatever the case; a tap opens the tree's page.
        QVERIFY(f.screen->findChild<QWidget *>("bonsaiRow_1"));
        QTest::mouseClick(f.screen->findChild<QWidget *>("bonsaiRow_1"), Qt::LeftButton);
        QCOMPARE(f.nav.currentPage()->objectName(), "bonsaiDetailScreen");
        QCOMPARE(f.nav.currentPage()->title(), "mon érable");
        // The sheet is still alive under the tree's page, so it can be questioned after the click.
        // No document topic was inserted, hence no card for references.
        QVERIFY(!f.screen->findChild<QWidget *>("docRefsCard"));
    }

    void expertDataEdgeCases_data()
    {
        QTest::addColumn<QVariant>("type");
        QTest::addColumn<QVariant>("description");
        QTest::addColumn<QString>("dataJson");
        QTest::addColumn<bool>("expert");
        QTest::addColumn<Rows>("rows");
        // 5 × 1024 × 1024 gives 5,242,880 letters, enough to send the text down the path for long
        // sheets.
        const QString big(5 * 1024 * 1024, QLatin1Char('n'));
        // Text that does not parse is no expert data, yet the sheet still shows what the columns
        // hold.
        QTest::newRow("not json") << QVariant("feuillu") << QVariant() << "{oups" << false << Rows{{"Type", "feuillu"}};
        // An array is valid JSON but not an object with named fields, so it counts as no expert
        // data either.
        QTest::newRow("array") << QVariant() << QVariant("Note") << js("[`a`]") << false << Rows{{"Notes", "Note"}};
        // Values that are not strings (-15 and 7) give no row, nor does a text of spaces, and "
        // Ulmacées " is trimmed. One row is left, and the sheet still counts as expert.
        QTest::newRow("numbers") << QVariant() << QVariant()
                                 << js("{`famille`:` Ulmacées `,`rusticite`:-15,`type`:7,`notes`:`  `}") << true
                                 << Rows{{"Famille", "Ulmacées"}};
        // A column that is not null wins over the JSON even when it is empty: the type "" hides
        // "Feuillu d'extérieur" and produces no row, and "Ma note" replaces "Du pack".
        QTest::newRow("columns first") << QVariant("") << QVariant("Ma note")
                                       << js("{`type`:`Feuillu d'extérieur`,`notes`:`Du pack`}") << true
                                       << Rows{{"Notes", "Ma note"}};
        // The same JSON with both columns null: now its type and notes are used. Together with the
        // row above, this fixes the rule that null, not emptiness, lets the JSON through.
        QTest::newRow("null columns") << QVariant() << QVariant()
                                      << js("{`type`:`Feuillu d'extérieur`,`notes`:`Du pack`}") << true
                                      << Rows{{"Type", "Feuillu d'extérieur"}, {"Notes", "Du pack"}};
        QTest::newRow("5 MB") << QVariant() << QVariant() << js("{`notes`:`%1`}").arg(big) << true
                              << Rows{{"Notes", big}};
    }
    void expertDataEdgeCases()
    {
        QFETCH(QVariant, type);
        QFETCH(QVariant, description);
        QFETCH(QString, dataJson);
        QFETCH(bool, expert);
        QFETCH(Rows, rows);
        Fixture f;
        f.espece("e1", type, description, dataJson);
        f.open("e1");
        // A long sheet is read beside the interface, then shown.
        QTRY_COMPARE(f.screen->hasExpertData(), expert);
        // The note about a manual sheet and expert data exclude each other, so the label must
        // exist exactly when `expert` is false.
        QTRY_COMPARE(bool(f.screen->findChild<QLabel *>("manualSheetNote")), !expert);
        QCOMPARE(f.screen->infoRows(), rows);
        // None of the JSON texts in the table has a `calendrierEntretien` group, and a sheet
        // without one gets no calendar card.
        QVERIFY(!f.screen->findChild<QWidget *>("calendarCard"));
    }

    // A long text on the sheet (a species pack's, an older collection's)
    // is shown a part at a time, never laid out whole, and every part of it
    // can be read in turn, nothing lost between two parts.
    void aLongTextIsReadAPartAtATime_data()
    {
        // Walking to the end clicks through the parts one by one, so it is kept for the shorter
        // texts: 400 × 32 + 4 = 12,804 characters for the words and 2,000 × 6 + 3 = 12,003 for the
        // lines. The emoji row holds 300,000 signs of 4 bytes in UTF-8, which a QString stores as
        // 600,000 units.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("walkToTheEnd");
        QTest::newRow("5,000,000 letters in one paragraph") << QString(5000000, QLatin1Char('n')) << false;
        QTest::newRow("1.2 MB of emoji") << QStringLiteral("🌲").repeated(300000) << false;
        QTest::newRow("words") << QStringLiteral("Tailler en mai après la pousse. ").repeated(400) + "Fin." << true;
        QTest::newRow("lines") << QStringLiteral("ligne\n").repeated(2000) + "fin" << true;
    }
    void aLongTextIsReadAPartAtATime()
    {
        QFETCH(QString, text);
        QFETCH(bool, walkToTheEnd);
        Fixture f;
        // The same text is stored twice, as the description and as a calendar entry, so that both
        // cards can be checked by one loop. JSON allows no raw line break within a string, hence
        // the escaped \n; replace() works on a copy, because `text` is compared with the parts
        // later.
        f.espece("e1", {}, text, js("{`calendrierEntretien`:{`taille`:`%1`}}").arg(QString(text).replace("\n", "\\n")));
        // The counter runs on for the whole process, so its value before opening is kept and the
        // difference is tested.
        const qint64 parsed = EspeceExpertData::charactersParsedOnMainThread();
        f.open("e1");
        // A long sheet is read beside the interface, then shown.
        QTRY_VERIFY(f.screen->findChild<QWidget *>("calendarCard"));
        // The limit matters for the rows of 5,000,000 and 600,000 characters, which would exceed
        // it if parsed on the main thread. The two shorter texts stay below it in either case.
        QVERIFY(EspeceExpertData::charactersParsedOnMainThread() - parsed < 100000);
        for (const char *card : {"infoCard", "calendarCard"}) {
            auto *view = f.screen->findChild<QWidget *>(card)->findChild<LongTextView *>();
            QVERIFY(view);
            QVERIFY(view->isCut());
            QLabel *part = view->label();
            // The added 1 leaves room for the "…" that marks the cut.
            QVERIFY(part->text().size() <= LongTextView::kPartCharacters * 2 + 1);
            QVERIFY(part->text().endsWith("…"));
            // chopped(1) takes off the closing "…", which is a single QChar. What remains must be
            // the beginning of the text, unchanged.
            QString read = part->text().chopped(1);
            QVERIFY(text.startsWith(read));
            auto *next = view->findChild<QPushButton *>("longTextNext");
            auto *previous = view->findChild<QPushButton *>("longTextPrevious");
            // On the first part there is a way forward and none back. The pointers stay in use for
            // the rest of the loop, while the label's text changes under them.
            QVERIFY(next && next->isEnabled() && !previous->isEnabled());
            QTest::mouseClick(next, Qt::LeftButton);
            QCOMPARE(view->part(), 1);
            QVERIFY(part->text().startsWith("…"));
            QVERIFY(previous->isEnabled());
            if (walkToTheEnd) {
                // The first part is already in `read`. A part in the middle has a "…" at both
                // ends, so mid(1) and chopped(1) remove one each; the loop stops on the last part,
                // where the button is disabled.
                while (next->isEnabled()) {
                    read += part->text().mid(1).chopped(1);
                    QTest::mouseClick(next, Qt::LeftButton);
                }
                // The last part has a leading "…" but no closing one, so only the first character
                // is removed. The joined parts must then equal the stored text, which excludes
                // both gaps and repeats.
                read += part->text().mid(1);
                QCOMPARE(read, text);
                QVERIFY(view->findChild<QLabel *>("longTextWhere")->text().endsWith("(fin)"));
            } else {
                // For the huge texts one step is enough: the second part has to continue exactly
                // where the first one stopped.
                QVERIFY(text.mid(read.size()).startsWith(part->text().mid(1).chopped(1)));
            }
            // This is the last part after a full walk and part 1 otherwise; going back must move
            // by one in both cases.
            const int at = view->part();
            QTest::mouseClick(previous, Qt::LeftButton);
            QCOMPARE(view->part(), at - 1);
        }
    }

    // The sheet is drawn at once from the record it is given (a text of
    // millions of letters takes long to read again), then shows the stored
    // one once read when it changed since the caller read it.
    void aChangedRecordIsShownOnceRead()
    {
        Fixture f;
        f.espece("e1", "feuillu", "Avant.");
        // This copy is read before the UPDATE and so becomes outdated. The test opens the sheet by
        // hand because Fixture::open() would fetch the record again and hand over the current one.
        const Espece given = *EspeceRepository::instance().fetchEspeceByUuid("e1");
        f.db->execute("UPDATE espece SET description = 'Après.', type = NULL WHERE uuid = 'e1'");
        f.nav.push(new ScreenPage("Fiches espèces"));
        f.nav.resize(900, 800);
        f.nav.show();
        f.screen = new EspeceDetailScreen(given);
        f.nav.push(f.screen);
        // The type was set to NULL in the meantime, so its row has to disappear as well as the
        // notes change. Until the reading is back the sheet still shows the old record, hence the
        // wait.
        QTRY_COMPARE(f.screen->infoRows(), (Rows{{"Notes", "Après."}}));
        QVERIFY(f.screen->findChild<QWidget *>("infoCard")->isVisible());

        // "Modifier" before that reading is back: the editor gets the stored
        // record, never the one the sheet was given.
        f.db->execute("UPDATE espece SET description = 'Encore après.' WHERE uuid = 'e1'");
        // A second sheet gets the same outdated record. Nothing runs the event loop on purpose
        // between its push and the click, so that the button is pressed while the reading is still
        // under way.
        auto *again = new EspeceDetailScreen(given);
        f.nav.push(again);
        QTest::mouseClick(again->findChild<QToolButton *>("editEspeceButton"), Qt::LeftButton);
        auto *editor = qobject_cast<EspeceEditScreen *>(f.nav.currentPage());
        QVERIFY(editor);
        QCOMPARE(editor->findChild<QPlainTextEdit *>("field_notes")->toPlainText(), QString("Encore après."));
        // Compared without waiting: opening the editor must also have brought the sheet beneath it
        // up to date.
        QCOMPARE(again->infoRows(), (Rows{{"Notes", "Encore après."}}));
    }

    void groupsShowStoredOrderAndUnknownKeys()
    {
        Fixture f;
        // `monPerso` stands after `rempotage` on purpose. A QJsonObject sorts its keys and would
        // give them the other way round, so the expected order shows that the stored one is kept.
        // The blank `taille` is dropped and " Mars " is trimmed.
        f.espece("e1", {}, {},
                 js("{`calendrierEntretien`:{`rempotage`:` Mars `,`monPerso`:`Oui`,`taille`:`  `},"
                    "`tachesDetaillees`:{`arrosage`:`Souvent`}}"));
        f.open("e1");
        QCOMPARE(f.screen->calendarEntries(), (Rows{{"rempotage", "Mars"}, {"monPerso", "Oui"}}));
        auto *calendar = f.screen->findChild<QWidget *>("calendarCard");
        QStringList texts;
        for (QLabel *l : calendar->findChildren<QLabel *>())
            texts.append(l->text());
        // The labels come as the card's title, then a heading and a text for each entry. A known
        // key gets a French heading, "Rempotage"; an unknown one is shown as it is stored.
        QCOMPARE(texts, (QStringList{"Calendrier d’entretien", "Rempotage", "Mars", "monPerso", "Oui"}));
        QStringList taskTexts;
        for (QLabel *l : f.screen->findChild<QWidget *>("tasksCard")->findChildren<QLabel *>())
            taskTexts.append(l->text());
        QCOMPARE(taskTexts, (QStringList{"Tâches détaillées", "Arrosage détaillé", "Souvent"}));
    }

    void libraryReferences()
    {
        Fixture f;
        f.espece("e1");
        f.db->insert("documents",
                     Row{{"uuid", "d1"},
                         {"title", "Les ormes"},
                         {"file_path", "ormes.pdf"},
                         {"file_type", "pdf"},
                         {"created_at", 1},
                         {"updated_at", 1}});
        // Adds a reference from a document to species e1. Neither the document's existence nor the
        // order of the pages is checked here, which lets the calls below plant odd cases.
        auto topic = [&](const QString &uuid, const QString &doc, int start, int end, const QVariant &title) {
            f.db->insert("document_topics",
                         Row{{"uuid", uuid},
                             {"document_uuid", doc},
                             {"espece_uuid", "e1"},
                             {"title", title},
                             {"page_start", start},
                             {"page_end", end},
                             {"created_at", 1},
                             {"updated_at", 1}});
        };
        // Three ranges are covered: 12 to 15 reads "p.12–15", 13 to 13 shrinks to "p.13", and 15
        // to 12, whose end lies before its start, shows the start alone as "p.15". The second
        // topic names a document that has no row, and "…" is expected in place of its title.
        topic("t1", "d1", 12, 15, "Taille");
        topic("t2", "gone", 13, 13, "");
        topic("t3", "d1", 15, 12, {});
        f.photoRows("e1", 2);
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Orme de Chine"}, {"espece_uuid", "e1"}});
        f.open("e1");
        // The pictures, the trees, the references and their books were read beside the window.
        QVERIFY2(f.windowReads.isEmpty(), qPrintable(f.windowReads.join('\n')));
        QCOMPARE(f.screen->photoPaths().size(), 2);
        QVERIFY(f.screen->findChild<QWidget *>("bonsaiRow_0"));
        QCOMPARE(f.screen->findChild<QLabel *>("docRefPages_0")->text(), "p.12–15");
        QCOMPARE(f.screen->findChild<QLabel *>("docRefPages_1")->text(), "p.13");
        QCOMPARE(f.screen->findChild<QLabel *>("docRefPages_2")->text(), "p.15");
        QCOMPARE(f.screen->findChild<QLabel *>("docRefTitle_1")->text(), "…");
        QCOMPARE(f.screen->findChild<QLabel *>("docRefTitle_2")->text(), "Les ormes");
        // The document's file is not in the library folder.
        QTest::mouseClick(f.screen->findChild<QWidget *>("docRefRow_0"), Qt::LeftButton);
        QCOMPARE(f.snack(), "Fichier PDF introuvable.\nPlacez le PDF dans le dossier bibliothèque.");
        // The file appears while the sheet is open, and the next click finds it. The sheet
        // therefore has to look for it at the time of the click and not remember the earlier
        // answer.
        TestEnv::writeFile(f.root + "/biblio_documents/ormes.pdf", PdfFixtures::onePage({595, 842}));
        QTest::mouseClick(f.screen->findChild<QWidget *>("docRefRow_0"), Qt::LeftButton);
        QCOMPARE(f.nav.currentPage()->objectName(), "documentReaderScreen");
        // A look at a reference leaves the book's reading position as it was.
        const Row before =
            f.db->query("SELECT last_page, status, updated_at FROM documents WHERE uuid = 'd1'").value(0);
        // The row was read while the reader was open and is compared after leaving it, so a
        // position saved on closing would show. Including `updated_at` also catches a write that
        // stores the same values again.
        f.nav.pop();
        QCOMPARE(f.db->query("SELECT last_page, status, updated_at FROM documents WHERE uuid = 'd1'").value(0), before);
    }

    // More pictures chosen than places left: the message that says so is the
    // one left on screen, not replaced by the count of those added.
    void photoLimitAndFirstCover_data()
    {
        // The limit is 5 and three pictures are chosen. With 2 stored, 2 + 3 just fits and the
        // ordinary count is shown; with 4 stored, one is taken and the message names the limit.
        // Both rows end with 5 photos, which the test checks with a fixed number.
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("message");
        QTest::newRow("a place for each") << 2 << "📸 3 photos d’espèce ajoutées.";
        QTest::newRow("one place for three") << 4 << "Seule 1 photo a été ajoutée (limite : 5).";
    }
    void photoLimitAndFirstCover()
    {
        QFETCH(int, stored);
        QFETCH(QString, message);
        Fixture f;
        f.espece("e1");
        f.photoRows("e1", stored);
        f.open("e1");
        QCOMPARE(f.screen->photoPaths().size(), stored);
        // The answer must be waiting before the click, since the picker is asked during it. The
        // rows are counted right after, so adding pictures is expected to be complete when the
        // click returns.
        Pickers::queueAnswer(QStringList{f.picture("a.jpg"), f.picture("b.jpg"), f.picture("c.jpg")});
        QTest::mouseClick(f.screen->findChild<QPushButton *>("addEspecePhotoButton"), Qt::LeftButton);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE espece_uuid = 'e1'"), 5);
        QCOMPARE(f.snack(), message);
        // The species had no cover: the first new picture became it.
        const QString cover = f.db->scalar("SELECT photo_path FROM espece WHERE uuid = 'e1'").toString();
        QVERIFY(cover.startsWith("photos/especes/e1/"));
        // Becoming the cover takes two writes that must agree: the path in `espece` and the type
        // of the photo's own row.
        QCOMPARE(f.db->scalar("SELECT type FROM photo WHERE path = ?", {cover}).toString(), "espece_cover");
        QVERIFY(f.screen->hasChanged());

        // The picker records its requests. An unchanged count after the second click shows that
        // the limit is checked before the grower is asked for files.
        const int asked = Pickers::requestsSeen().size();
        QTest::mouseClick(f.screen->findChild<QPushButton *>("addEspecePhotoButton"), Qt::LeftButton);
        QCOMPARE(f.snack(), "Vous avez déjà 5 photos pour cette espèce (1 principale + vignettes).");
        QCOMPARE(Pickers::requestsSeen().size(), asked); // no dialog
        QCOMPARE(f.screen->findChild<ImageBox *>("especeCover")->path(), cover);
    }

    // A file that does not decode whole is refused with its reason; the
    // pictures that do still go in, the first becoming the cover.
    void aFileThatIsNoPictureIsRefusedWithItsReason()
    {
        Fixture f;
        f.espece("e1");
        f.open("e1");
        const QByteArray jpeg = ImageFixtures::jpeg(ImageFixtures::detailed(160, 120));
        const QString text = ImageFixtures::write(f.env.home() + "/texte.jpg", "Ceci n’est pas une photo.");
        // Half of the bytes keeps the beginning of a real JPEG, so the file starts like a picture
        // and fails only when its data runs out. It is meant to get a different reason from the
        // plain text file.
        const QString cut = ImageFixtures::write(f.env.home() + "/coupee.jpg", jpeg.left(jpeg.size() / 2));
        const QString empty = ImageFixtures::write(f.env.home() + "/vide.jpg", QByteArray());
        // The good picture is last, so it is added only if three refusals in a row do not stop the
        // loop.
        Pickers::queueAnswer(QStringList{text, cut, empty, f.picture("bonne.jpg")});
        QTest::mouseClick(f.screen->findChild<QPushButton *>("addEspecePhotoButton"), Qt::LeftButton);
        QCOMPARE(f.snack(),
                 "Photos non ajoutées : « texte.jpg » n’est pas une image lisible ; « coupee.jpg » est une "
                 "image incomplète ou endommagée ; « vide.jpg » est un fichier vide (1 autre ajoutée)");
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE espece_uuid = 'e1'"), 1);
        // One file in the folder means that the refused ones left no copy behind. The cover must
        // point to that very file.
        const QStringList stored = QDir(f.root + "/photos/especes/e1").entryList(QDir::Files);
        QCOMPARE(stored.size(), 1);
        const QString cover = f.db->scalar("SELECT photo_path FROM espece WHERE uuid = 'e1'").toString();
        QCOMPARE(cover, "photos/especes/e1/" + stored.first());
    }

    void deletingTheCoverInTheViewer()
    {
        Fixture f;
        f.espece("e1", {}, {}, {}, "photos/especes/e1/photo_0.jpg");
        f.photoRows("e1", 2);
        // photoRows() gives its rows the type "espece"; p0 is changed so that the row agrees with
        // the `photo_path` set above.
        f.db->execute("UPDATE photo SET type = 'espece_cover' WHERE uuid = 'p0'");
        f.open("e1");
        auto *cover = f.screen->findChild<ImageBox *>("especeCover");
        QCOMPARE(cover->path(), "photos/especes/e1/photo_0.jpg");
        QTest::mouseClick(cover, Qt::LeftButton);
        auto *viewer = qobject_cast<PhotoViewer *>(f.nav.currentPage());
        QVERIFY(viewer);
        QCOMPARE(viewer->counterText(), "2 / 2"); // newest first: the cover is the older one
        // Deleting asks for confirmation, and the queued answer takes the place of the dialog.
        ConfirmDialog::queueAnswer(true);
        viewer->deleteCurrentPhoto();
        QTRY_COMPARE(f.nav.currentPage(), f.screen);
        QVERIFY(f.db->scalar("SELECT photo_path FROM espece WHERE uuid = 'e1'").isNull());
        QVERIFY(!QFile::exists(f.root + "/photos/especes/e1/photo_0.jpg"));
        QCOMPARE(f.screen->photoPaths(), QStringList{"photos/especes/e1/photo_1.jpg"});
        QTRY_COMPARE(f.screen->findChild<ImageBox *>("especeCover")->path(), "photos/especes/e1/photo_1.jpg");
        QVERIFY(f.screen->hasChanged());
    }

    void attachingTheSameNameTwiceKeepsBothFiles()
    {
        Fixture f;
        f.espece("e1");
        f.open("e1");
        // The capital extension checks that the name is kept as it is, while the type is stored as
        // "pdf": the query below counts by that lower-case type.
        const QString source = TestEnv::writeFile(f.env.home() + "/NOTICE.PDF", PdfFixtures::onePage({595, 842}));
        for (int i = 0; i < 2; ++i) {
            // One answer is queued per round, because each click uses one. The next round waits
            // until attaching is over.
            Pickers::queueAnswer(QStringList{source});
            QTest::mouseClick(f.screen->findChild<QPushButton *>("attachDocumentButton"), Qt::LeftButton);
            QTRY_VERIFY(!f.screen->isAttaching());
        }
        QCOMPARE(Pickers::requestsSeen().last().extensions, (QStringList{"pdf", "txt", "docx", "doc", "epub", "odt"}));
        QCOMPARE(f.snack(), "Document joint à la fiche.");
        QCOMPARE(f.screen->documents().size(), 2);
        QStringList files = QDir(f.root + "/espece_documents/e1").entryList(QDir::Files);
        QCOMPARE(files.size(), 2);
        QVERIFY(files.contains("NOTICE.PDF"));
        // Counting distinct paths matters: two rows sharing one file would lose both documents
        // when either is deleted.
        QCOMPARE(f.count("SELECT COUNT(DISTINCT path) FROM espece_document WHERE type = 'pdf'"), 2);
        // Stored root-relative, as every other path: they travel with an archive.
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece_document WHERE path LIKE 'espece_documents/e1/%'"), 2);
        QVERIFY(f.screen->hasChanged());
        f.screen->openDocument(0);
        auto *preview = qobject_cast<PdfPreviewScreen *>(f.nav.currentPage());
        QVERIFY(preview);
        QTRY_COMPARE(preview->pageCount(), 1); // read by a helper
        QCOMPARE(preview->title(), f.screen->documents().first().displayName());
    }

    // A file whose name is as long as the disk takes (255 bytes) is attached
    // under that name.
    void attachingANameAsLongAsTheDiskTakes()
    {
        Fixture f;
        f.espece("e1");
        f.open("e1");
        // One letter, 125 times é at 2 bytes in UTF-8, and 4 characters of extension: 1 + 250 + 4
        // = 255 bytes. The next line confirms the sum, since it depends on how the system encodes
        // file names.
        const QString name = "a" + QString(125, QChar(0x00E9)) + ".pdf";
        QCOMPARE(QFile::encodeName(name).size(), 255);
        const QString source = TestEnv::writeFile(f.env.home() + "/" + name, PdfFixtures::onePage({595, 842}));
        Pickers::queueAnswer(QStringList{source});
        QPushButton *attach = f.screen->findChild<QPushButton *>("attachDocumentButton");
        // The button is pressed by keyboard here, so it needs the focus first.
        attach->setFocus();
        QTest::keyClick(attach, Qt::Key_Space);
        QTRY_VERIFY(!f.screen->isAttaching());
        QCOMPARE(f.snack(), "Document joint à la fiche.");
        QCOMPARE(f.screen->documents().size(), 1);
        // Hidden files are listed too, so a leftover whose name starts with a dot would also fail
        // the test.
        QCOMPARE(QDir(f.root + "/espece_documents/e1").entryList(QDir::Files | QDir::Hidden), QStringList{name});
        QCOMPARE(f.db->scalar("SELECT path FROM espece_document").toString(), "espece_documents/e1/" + name);
    }

    // The row of an attachment cannot be written (a full disk): the copy
    // made for it goes again, and the grower is told.
    void anAttachmentThatCannotBeRecordedLeavesNoFile()
    {
        Fixture f;
        f.espece("e1");
        f.open("e1");
        const QString source = TestEnv::writeFile(f.env.home() + "/a.pdf", PdfFixtures::onePage({595, 842}));
        Pickers::queueAnswer(QStringList{source});
        // Set after open(), just before the click that should meet it. The fault is bound to the
        // text of the INSERT statement, so a rewording of that statement in the program has to be
        // repeated here.
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, "INSERT OR IGNORE INTO espece_document");
        QTest::mouseClick(f.screen->findChild<QPushButton *>("attachDocumentButton"), Qt::LeftButton);
        QTRY_VERIFY(!f.screen->isAttaching());
        // Removed before the checks, so that their own queries run on a database in normal order.
        SqliteDatabase::clearFaultsForTesting();
        QVERIFY(f.snack().startsWith("Erreur : "));
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece_document"), 0);
        QCOMPARE(QDir(f.root + "/espece_documents/e1").entryList(QDir::Files | QDir::Hidden), QStringList());
        // Clearing up must remove the copy and leave the grower's own file alone.
        QVERIFY(QFileInfo::exists(source));
    }

    // A document deleted by keys from its "⋮" menu: the keyboard goes on to
    // the next document (now in its place), else to the one before, never
    // to "Ajouter une photo" at the top.
    void deletedDocumentHandsTheKeyboardOn_data()
    {
        // Both rows expect documentMenu_0 for different reasons. Deleting the first moves the
        // second up to index 0; deleting the last leaves no next one, so the focus goes back to
        // the one before, which is index 0.
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("focused");
        QTest::newRow("first of two") << 0 << "documentMenu_0";
        QTest::newRow("last of two") << 1 << "documentMenu_0";
    }
    void deletedDocumentHandsTheKeyboardOn()
    {
        QFETCH(int, deleted);
        QFETCH(QString, focused);
        Fixture f;
        f.espece("e1");
        const QString dir = f.root + "/espece_documents/e1/";
        TestEnv::writeFile(dir + "a.txt", "a");
        TestEnv::writeFile(dir + "b.txt", "b");
        // The later time, 50, belongs to d0, which puts it at index 0 and d1 at index 1.
        for (const auto &[uuid, name, at] : {std::tuple{"d0", "a.txt", 50}, std::tuple{"d1", "b.txt", 40}})
            f.db->insert("espece_document",
                         Row{{"uuid", uuid},
                             {"espece_uuid", "e1"},
                             {"path", dir + name},
                             {"type", "txt"},
                             {"created_at", qint64(at)},
                             {"updated_at", qint64(at)}});
        f.open("e1");
        QWidget *window = f.nav.window();
        // Keyboard focus needs an active window, which is why activation is awaited here and once
        // more after the menu has closed.
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *more = f.screen->findChild<QToolButton *>(QString("documentMenu_%1").arg(deleted));
        QTRY_VERIFY(more && more->isVisible());
        more->setFocus(Qt::TabFocusReason);
        // The menu opens on Space and runs until closed: its keys are
        // pressed once it shows.
        QTimer::singleShot(0, more, [window] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            // Without a window manager the closing menu leaves the window
            // inactive; a window manager gives it back at once.
            connect(menu, &QMenu::aboutToHide, window, [window] { QApplication::setActiveWindow(window); });
            // The first Down selects the first entry and the second moves on to deletion. The
            // check of the action's name guards the Return that follows against a change in the
            // menu's order.
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Down);
            QCOMPARE(menu->activeAction()->objectName(), QString("deleteDocumentAction"));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::keyClick(more, Qt::Key_Space);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QDialog *question = nullptr;
        // No answer is queued, so the real confirmation dialog opens and is answered by key. The
        // lookup is repeated at each try, because the dialog may not exist yet.
        QTRY_VERIFY((question = window->findChild<QDialog *>("confirmDialog")) && question->isVisible());
        auto *yes = question->findChild<QPushButton *>("confirmDialogYes");
        yes->setFocus(Qt::TabFocusReason);
        QTest::keyClick(yes, Qt::Key_Return);
        QTRY_COMPARE(f.screen->documents().size(), 1);
        QTRY_VERIFY2(QApplication::focusWidget() && QApplication::focusWidget()->objectName() == focused,
                     qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none"));
    }

    void openingByKind()
    {
        Fixture f;
        f.espece("e1");
        const QString dir = f.root + "/espece_documents/e1/";
        // The times passed in fall from d0 to d3, so documents 0 to 3 on the sheet are in the
        // order of these calls.
        auto doc = [&](const QString &uuid, const QString &path, const QString &type, qint64 at) {
            f.db->insert("espece_document",
                         Row{{"uuid", uuid},
                             {"espece_uuid", "e1"},
                             {"path", path},
                             {"type", type},
                             {"created_at", at},
                             {"updated_at", at}});
        };
        TestEnv::writeFile(dir + "notes.txt", QString("Arroser à l'aube ✅").toUtf8());
        // The byte 0xE0 is à in Latin-1. In UTF-8 it would start a longer sequence, and the space
        // after it makes that invalid.
        TestEnv::writeFile(dir + "latin1.txt", QByteArray("Arroser \xe0 l'aube"));
        TestEnv::writeFile(dir + "fiche.docx", "PK");
        // Built in local time, so the expected "17/12/2026 04:50" holds in whatever time zone the
        // test runs. The hour of one digit also checks the leading zero.
        const qint64 at = QDateTime(QDate(2026, 12, 17), QTime(4, 50)).toMSecsSinceEpoch();
        doc("d0", "espece_documents/e1/notes.txt", "txt", at); // root-relative, as after an import
        doc("d1", dir + "latin1.txt", "txt", at - 10);
        doc("d2", dir + "fiche.docx", "docx", at - 20);
        // This file is not written, so the row points to nothing.
        doc("d3", dir + "perdu.pdf", "pdf", at - 30);
        f.open("e1");
        QCOMPARE(f.screen->findChild<QLabel *>("documentName_0")->text(), "notes.txt");
        // Dated as every other screen writes a day.
        QStringList rowTexts;
        for (const QLabel *l : f.screen->findChild<QWidget *>("documentRow_0")->findChildren<QLabel *>())
            rowTexts << l->text();
        QVERIFY2(rowTexts.contains("17/12/2026 04:50"), qPrintable(rowTexts.join(" | ")));

        f.screen->openDocument(1);
        QCOMPARE(f.snack(), "Ce fichier texte n’est pas en UTF-8 : il ne peut pas être affiché.");
        QCOMPARE(f.nav.currentPage(), f.screen);
        f.screen->openDocument(2);
        // The Fixture turned recording on, so the path is noted instead of a program being
        // started. Exactly one entry also shows that the unreadable text file was not passed on to
        // another program.
        QCOMPARE(ExternalOpener::recordedForTesting(), (QStringList{dir + "fiche.docx"}));
        f.screen->openDocument(3);
        QCOMPARE(f.snack(), "Fichier introuvable.");
        QCOMPARE(f.nav.currentPage(), f.screen);

        f.screen->findChild<QToolButton *>("documentMenu_0")
            ->menu()
            ->findChild<QAction *>("openDocumentAction")
            ->trigger();
        QCOMPARE(f.nav.currentPage()->objectName(), "textViewerScreen");
        QCOMPARE(f.nav.currentPage()->findChild<QPlainTextEdit *>("textViewerContent")->toPlainText(),
                 "Arroser à l'aube ✅");
        f.nav.pop();

        // Deleting resolves the root-relative path too, so the file goes.
        ConfirmDialog::queueAnswer(false);
        // Refusing comes first: the file has to survive a "no" before the "yes" below may remove
        // it.
        f.screen->deleteDocument(0);
        QCOMPARE(ConfirmDialog::lastQuestion(), "Le fichier « notes.txt » sera supprimé définitivement.");
        QVERIFY(QFile::exists(dir + "notes.txt"));
        ConfirmDialog::queueAnswer(true);
        f.screen->findChild<QToolButton *>("documentMenu_0")
            ->menu()
            ->findChild<QAction *>("deleteDocumentAction")
            ->trigger();
        QCOMPARE(f.snack(), "Document supprimé.");
        QVERIFY(!QFile::exists(dir + "notes.txt"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece_document WHERE uuid = 'd0'"), 0);
        QCOMPARE(f.screen->documents().size(), 3);
        QVERIFY(f.screen->hasChanged());
    }

    // An older collection may name a file anywhere: the sheet opens and
    // reads only what lies in the species' documents folder of its root.
    void anAttachmentOutsideItsFolderIsNeverOpened_data()
    {
        // `planted` names the file to create. It is empty for the database, which is not to be
        // overwritten with text.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("planted");
        QTest::newRow("the collection's database") << "ormelune.db"
                                                   << "";
        QTest::newRow("a text of the root") << "notes.txt"
                                            << "notes.txt";
        // This path begins with the right folder and still leads to the root once ".." is
        // resolved, so comparing only its beginning would not be enough.
        QTest::newRow("climbing out of the folder") << "espece_documents/../notes.txt"
                                                    << "notes.txt";
        QTest::newRow("a text beside the root") << "<outside>/secret.txt"
                                                << "<outside>/secret.txt";
    }
    void anAttachmentOutsideItsFolderIsNeverOpened()
    {
        QFETCH(QString, path);
        QFETCH(QString, planted);
        Fixture f;
        f.espece("e1");
        const QString outside = QFileInfo(f.root).absolutePath();
        // The place of the root is known only once the Fixture exists, so the table carries a
        // marker that is replaced here.
        path.replace("<outside>", outside);
        planted.replace("<outside>", outside);
        // absoluteFilePath() resolves a relative name against the root and returns an absolute one
        // unchanged, so one call serves both kinds of row.
        if (!planted.isEmpty())
            TestEnv::writeFile(QDir(f.root).absoluteFilePath(planted), "secret");
        f.db->insert("espece_document",
                     Row{{"uuid", "d0"}, {"espece_uuid", "e1"}, {"path", path}, {"type", "txt"}, {"updated_at", 1}});
        f.open("e1");
        f.screen->openDocument(0);
        // The message differs from "Fichier introuvable.": the planted texts do exist, so they are
        // refused for where they lie. The two checks after it exclude both ways of opening, inside
        // the program and outside it.
        QCOMPARE(f.snack(), "Ce document est rangé hors du dossier des documents d’espèce : il n’est pas ouvert.");
        QCOMPARE(f.nav.currentPage(), f.screen);
        QVERIFY(ExternalOpener::recordedForTesting().isEmpty());
    }

    void editorSaveReloadsTheSheet()
    {
        Fixture f;
        f.espece("e1", "conifère");
        f.open("e1");
        QVERIFY(f.screen->findChild<QLabel *>("manualSheetNote"));
        QTest::mouseClick(f.screen->findChild<QToolButton *>("editEspeceButton"), Qt::LeftButton);
        auto *editor = qobject_cast<EspeceEditScreen *>(f.nav.currentPage());
        QVERIFY(editor);
        // One field is enough to turn the manual sheet into one with expert data.
        editor->findChild<QLineEdit *>("field_famille")->insert("Ulmacées");
        QTest::mouseClick(editor->findChild<QToolButton *>("saveEspeceButton"), Qt::LeftButton);
        QTRY_COMPARE(f.nav.currentPage(), f.screen);
        // The whole JSON text is compared, so the order of the keys counts too. The name and type
        // come from the columns of the species, and fields left empty are not written.
        QCOMPARE(f.db->scalar("SELECT data_json FROM espece WHERE uuid = 'e1'").toString(),
                 js("{`nomCommun`:`Orme e1`,`famille`:`Ulmacées`,`type`:`conifère`}"));
        QCOMPARE(f.snack(), "Fiche espèce mise à jour ✅");
        // Not awaited: when the sheet is back on top it must already show the saved record.
        QVERIFY(f.screen->hasExpertData());
        QVERIFY(!f.screen->findChild<QLabel *>("manualSheetNote"));
        QVERIFY(f.screen->hasChanged());
    }

    void thumbnailsBesideTheCoverOnlyAbove800()
    {
        Fixture f;
        // The cover names a picture for which there is neither a row nor a file.
        f.espece("e1", {}, {}, {}, "photos/especes/e1/absent.jpg");
        f.photoRows("e1", 7);
        f.open("e1", 801);
        QWidget *grid = f.screen->findChild<QWidget *>("especeThumbGrid");
        auto *cover = f.screen->findChild<ImageBox *>("especeCover");
        QTRY_VERIFY(grid->isVisible());
        // The stored cover is not among the photos: the newest one stands in.
        QCOMPARE(cover->path(), "photos/especes/e1/photo_6.jpg");
        QCOMPARE(f.screen->photoPaths().size(), 7);
        // Seven photos are known to the sheet, but it shows the cover and four thumbnails, five
        // pictures in all.
        QCOMPARE(grid->findChildren<QWidget *>(QRegularExpression("^especeThumb_")).size(), 4);
        QVERIFY(grid->mapTo(f.screen, QPoint()).x() > cover->mapTo(f.screen, QPoint()).x());
        // 801 and 800 lie on either side of the limit. The widgets are looked up again after the
        // resize, because the earlier pointers may belong to a layout that was replaced.
        f.nav.resize(800, 800);
        QTRY_VERIFY(f.screen->findChild<QWidget *>("especeThumbGrid"));
        grid = f.screen->findChild<QWidget *>("especeThumbGrid");
        cover = f.screen->findChild<ImageBox *>("especeCover");
        // Below the cover now, no longer beside it: the grid's top must lie more than 10 pixels
        // under the cover's top, so a slight shift within one line does not pass.
        QTRY_VERIFY(grid->mapTo(f.screen, QPoint()).y() > cover->mapTo(f.screen, QPoint()).y() + 10);
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower sees.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        // The theme is applied to the whole application and not taken back. This slot is declared
        // last, so the other tests have already run without it.
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        {
            // The braces end each Fixture before the next one starts, since they share the one
            // database core.
            Fixture f(true);
            // Sorting by name picks the same species on each run, which keeps the pictures
            // comparable.
            const QString uuid = f.db->scalar("SELECT uuid FROM espece ORDER BY nom LIMIT 1").toString();
            f.open(uuid, 1280);
            saveScreenshotAtWidths(&f.nav, QStringLiteral("espece_sheet_seeded"), {1280, 600, 1920});
        }
        {
            Fixture f;
            f.espece("e1", "feuillu", "Un orme rustique, à feuilles caduques.");
            f.open("e1", 1280);
            saveScreenshotAtWidths(&f.nav, QStringLiteral("espece_sheet_nophoto"), {1280, 600, 1920});
        }
        {
            Fixture f;
            f.espece("e1", "feuillu", "Un orme rustique.");
            f.photoRows("e1", 7);
            f.open("e1", 1280);
            saveScreenshotAtWidths(&f.nav, QStringLiteral("espece_sheet_photos"), {1280, 600});
        }
    }
};

} // namespace ormelune

// Creates the QApplication the widgets need and runs the slots. The .moc file is included after
// the class because Q_OBJECT is used in a .cpp file, and the generated code needs the full
// definition.
QTEST_MAIN(ormelune::TestEspeceDetailScreen)
#include "test_espece_detail_screen.moc"
