/*
 * Drives the database audit screen through its real widgets and checks the report, the database
 * and the photo folder together. A test that uses AuditFixture first puts rows and files in place,
 * then opens the screen, which starts its background run by itself, and calls settle() before it
 * reads anything. Fixes are tried by queueing the answer of the confirmation dialog, clicking, and
 * waiting on auditFinished for the run that follows. Queued answers, injected faults and the
 * worker hook are static state shared by the whole process, so the fixture clears them and no test
 * may count on what an earlier one left.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "screens/audit/db_audit_screen.h"
#include "screens/audit/finding_list.h"
#include "services/photos/app_image_provider.h"
#include "services/photos/photo_service.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "support/background_work.h"
#include "support/image_fixtures.h"
#include "support/legibility.h"
#include "support/screen_words.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "utils/background_pools.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/image_box.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QThreadPool>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

using Screen = DbAuditScreen;

// A data root with its database (foreign keys off, so that orphans can be
// made), a navigator window, and helpers to make photo rows and files.
struct AuditFixture
{
    // Members are initialised in the order they are declared, and the order matters: root comes
    // from env, and the database is asked for once the root has been set up. Moving db above root
    // would ask for it too early.
    TestEnv env;
    QString root = env.initRoot();
    // Tests write through this handle to the database that DatabaseCore hands out. The destructor
    // resets it before it closes DatabaseCore, so the fixture no longer holds the database at that
    // moment.
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;

    explicit AuditFixture(int width = 1280)
    {
        // An answer left over from an earlier test would otherwise reply to the first question
        // asked here, and the test would follow the wrong branch without showing why.
        ConfirmDialog::clearQueuedAnswers();
        db->execute("PRAGMA foreign_keys = OFF");
        nav.resize(width, 800);
        // A first page below the audit screen, so that the audit can be popped and leave one page
        // behind. closingWhileTheAuditRuns() counts on that when it expects a count of 1 after the
        // pop.
        nav.push(new ScreenPage("Réglages"));
        nav.show();
    }
    ~AuditFixture()
    {
        // Teardown goes from the window towards the database: pages first, then the background
        // work, then the test hooks, and the database last. Closing the database any sooner could
        // take it away from a worker that is still reading it.
        nav.close();
        while (nav.canPop())
            nav.pop();
        // Objects released with deleteLater() die only when their DeferredDelete event is
        // delivered. Sending those events here, for all objects, makes the popped pages go now and
        // not at some point in the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BackgroundPools::waitForDone();
        SqliteDatabase::clearFaultsForTesting();
        // The hooks that tests install capture local semaphores by reference, so one that stayed
        // in place would reach for objects that no longer exist when the next run calls it.
        Screen::setWorkerHookForTesting({});
        db.reset();
        DatabaseCore::instance().close();
    }

    QString photos() const { return PhotoService::basePhotoDirectory(); }
    // A real picture at photos/<rel>; returns its stored form.
    QString picture(const QString &rel, const QColor &color = QColor("#6D8F4E"))
    {
        // The width of 640 is relied on elsewhere: showsEveryFindingInItsSection() compares the
        // size asked for by a tile with it, to show that the picture was not decoded whole.
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(color);
        ImageFixtures::write(photos() + "/" + rel, ImageFixtures::jpeg(image));
        // The database keeps paths relative to the data root, starting with photos/, while the
        // file is written under photos(). For "vieux/stray.jpg" the row form is
        // "photos/vieux/stray.jpg".
        return "photos/" + rel;
    }
    bool has(const QString &rel) const { return QFile::exists(photos() + "/" + rel); }
    void photo(const QString &uuid, const QString &path, const QString &type, const QString &ownerColumn,
               const QString &owner, qint64 at)
    {
        // A column name can't be bound as a parameter, so the owner's column is put into the text
        // and the values alone are bound. With "bonsai_uuid" the list reads uuid, path, type,
        // bonsai_uuid, created_at, updated_at. The argument at fills both dates, so a larger
        // number means a newer photo.
        db->execute(
            QString("INSERT INTO photo (uuid, path, type, %1, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)")
                .arg(ownerColumn),
            {uuid, path, type, owner, at, at});
    }
    qint64 count(const QString &sql) { return db->scalar(sql).toLongLong(); }
    QString snack()
    {
        auto *s = SnackBar::find(&nav);
        // An empty string stands for no snack bar at all, which lets a test check that a refused
        // fix announced nothing.
        return s ? s->text() : QString();
    }

    Screen *open()
    {
        // The caller must not delete the screen: the navigator destroys it after a pop, as
        // closingWhileTheAuditRuns() checks. Opening is enough to start the first run.
        auto *s = new Screen;
        nav.push(s);
        return s;
    }
};

bool settle(Screen *s)
{
    // The wait turns the event loop, through which the results reach the screen. An idle screen
    // passes at once, so this proves nothing about a run that has yet to start; a test that
    // triggers one either checks isRunning() first or uses clickAndRerun().
    return QTest::qWaitFor([s] { return !s->isRunning(); }, 60000);
}

// Clicks and waits for the run that the click starts to end.
bool clickAndRerun(Screen *s, QAbstractButton *button)
{
    // The spy has to be in place before the click, or a signal sent during the click would be
    // missed.
    QSignalSpy done(s, &Screen::auditFinished);
    QTest::mouseClick(button, Qt::LeftButton);
    // The count is looked at first because wait() only accepts a signal that arrives after it is
    // called. A run that had already ended would otherwise cost the full 60 seconds and then be
    // reported as a failure.
    return done.count() > 0 || done.wait(60000);
}

// What the report shows, top to bottom: sections, cards (with their
// category) and the footer.
QStringList shown(Screen *s)
{
    QStringList out;
    auto *content = s->findChild<QScrollArea *>("auditScroll")->widget();
    if (!content)
        return out;
    QLayout *layout = content->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *w = layout->itemAt(i)->widget();
        // Spacers and stretches in the layout have no widget and are not part of what the report
        // shows.
        if (!w)
            continue;
        // A FindingList is one widget that paints many cards, so it is unfolded into one entry per
        // row of its model. The text of a row's index is its category, which gives entries such as
        // "issueCard:Dossier orphelin".
        if (auto *list = qobject_cast<FindingList *>(w)) {
            for (int row = 0; row < list->model()->rowCount(); ++row)
                out << "issueCard:" + list->model()->index(row, 0).data().toString();
            continue;
        }
        // Photo grids carry their category as a dynamic property and come out as "photoGrid:Espèce
        // — photos en excès". Widgets without one, such as the headers, are listed by object name
        // alone.
        const QString category = w->property("category").toString();
        out << (category.isEmpty() ? w->objectName() : w->objectName() + ":" + category);
    }
    return out;
}

// A finding's card: the list that draws it and its line there.
struct Card
{
    // A card is a plain pointer and a row number, so it holds good only for the report it was
    // found in. After a run, rows shift or vanish, and tests call card() again instead of keeping
    // the old value.
    FindingList *list = nullptr;
    int row = -1;
    explicit operator bool() const { return list != nullptr; }
    // The buttons are painted by the list and are not child widgets; an empty rectangle is how the
    // list says that a row has no such button.
    bool offers(FindingAction action) const { return !list->buttonRect(row, action).isEmpty(); }
    QPoint centreOf(FindingAction action) const { return list->buttonRect(row, action).center(); }
};

// Finds the first row of that category, going through the lists in the order of the widget tree.
// With no match the default Card is returned, which converts to false, so the result can be passed
// straight to QVERIFY.
Card card(Screen *s, const QString &category)
{
    for (FindingList *list : s->findChildren<FindingList *>())
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->findings()->issueAt(row).category == category)
                return {list, row};
    return {};
}

// A finding with its photographs.
QWidget *grid(Screen *s, const QString &category)
{
    // All grids share one object name, so the category property tells them apart. The result is
    // null when the report has no such grid, and a test that goes on to look inside it needs to be
    // sure that one is there.
    for (QWidget *w : s->findChildren<QWidget *>("photoGrid"))
        if (w->property("category") == category)
            return w;
    return nullptr;
}

FindingAction actionNamed(const QString &name)
{
    // Turns the word in a test's data row into an action. Whatever is neither "fix" nor "relink"
    // means Remove.
    return name == "fix" ? FindingAction::Fix : name == "relink" ? FindingAction::Relink : FindingAction::Remove;
}

void click(const Card &c, FindingAction action)
{
    // The click goes to the viewport because the button is only painted there, and buttonRect() is
    // used in the same coordinates. The row has to offer the action: the centre of an empty
    // rectangle lies on no button.
    QTest::mouseClick(c.list->viewport(), Qt::LeftButton, {}, c.centreOf(action));
}

// The tool tip the pointer resting on a card's button shows.
QString tipOf(const Card &c, FindingAction action)
{
    // The tool tip is shared by the whole application, so the one from an earlier call is
    // dismissed before the next is asked for.
    QToolTip::hideText();
    const QPoint at = c.centreOf(action);
    // The help event is built by hand so that the test needs no real pointer and no hover delay.
    // sendEvent() returns once the list has handled it, so the text can be read on the next line.
    QHelpEvent help(QEvent::ToolTip, at, c.list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(c.list->viewport(), &help);
    return QToolTip::text();
}

bool clickAndRerun(Screen *s, const Card &c, FindingAction action)
{
    QSignalSpy done(s, &Screen::auditFinished);
    click(c, action);
    return done.count() > 0 || done.wait(60000);
}

// The keyboard taken to the card's button (the arrows, from its first
// one), then Space; waits for the run that it starts to end.
bool pressAndRerun(Screen *s, const Card &c, FindingAction action)
{
    QSignalSpy done(s, &Screen::auditFinished);
    c.list->setFocus(Qt::TabFocusReason);
    c.list->setCurrentIndex(c.list->model()->index(c.row, 0));
    // The number of times Right must be pressed is the action's place among the row's buttons. A
    // row whose only action is Remove gives 0 and needs no arrow. For an action that the row lacks
    // this is -1, the loop does nothing, and the check below decides.
    const int at = int(FindingModel::actionsOf(c.list->findings()->issueAt(c.row)).indexOf(action));
    for (int i = 0; i < at; ++i)
        QTest::keyClick(c.list, Qt::Key_Right);
    // Giving up here keeps Space from pressing another button, which might run a different fix,
    // and spares the long wait for a run that was not the one asked for.
    if (c.list->currentButton() != at)
        return false;
    QTest::keyClick(c.list, Qt::Key_Space);
    return done.count() > 0 || done.wait(60000);
}

QStringList categories(Screen *s)
{
    // Reads the report directly, not the widgets, so it needs a run that has ended well: after a
    // failed one there is no report to go through.
    QStringList out;
    for (const AuditIssue &i : s->report()->issues)
        out << i.category;
    return out;
}

QString headerText(Screen *s, const QString &name)
{
    auto *header = s->findChild<QWidget *>(name);
    // A missing section gives an empty string, so that the comparison in the test fails with
    // readable text instead of following a null pointer.
    return header ? header->findChild<QLabel *>("sectionTitle")->text() : QString();
}

// A collection with findings of every severity and a pair of duplicate species.
void fillEverySeverity(AuditFixture &f)
{
    // An error: the tree's cover file is gone.
    f.db->execute(
        "INSERT INTO bonsai (uuid, nom, cover_photo_path) VALUES ('b1', 'Érable', 'photos/bonsai_b1/gone.jpg')");
    // A duplicate cover on a second tree, which also names the second species.
    const QString older = f.picture("bonsai_b2/c1.jpg", QColor("#A1887F"));
    const QString newer = f.picture("bonsai_b2/c2.jpg", QColor("#8D6E63"));
    // The tree names c2, the newer picture, as its cover both by path and by identifier. That
    // leaves c1, dated 10 against 20, as the one in excess.
    f.db->execute("INSERT INTO bonsai (uuid, nom, espece_uuid, cover_photo_path, cover_photo_uuid) "
                  "VALUES ('b2', 'Pin', 'e2', ?, 'c2')",
                  {newer});
    f.photo("c1", older, "cover", "bonsai_uuid", "b2", 10);
    f.photo("c2", newer, "cover", "bonsai_uuid", "b2", 20);
    // Six photos of one species, and the same species entered twice.
    f.db->execute("INSERT INTO espece (uuid, nom) VALUES ('e1aaaaaa-1111-4222-8333-944445555666', 'Érable du Japon'), "
                  "('e2', ' erable  du japon ')");
    // The index serves as date too, so p6 is the newest. Six is one more than the five that the
    // grid offers to keep, which is the smallest number that makes the grid appear here. The hues
    // run from 50 to 300, so the tiles can be told apart in a screenshot.
    for (int i = 1; i <= 6; ++i)
        f.photo(QString("s%1").arg(i),
                f.picture(QString("espece_e1/p%1.jpg").arg(i), QColor::fromHsv(i * 50, 120, 200)), "espece",
                "espece_uuid", "e1aaaaaa-1111-4222-8333-944445555666", i);
    // A folder nothing names, holding one stray picture.
    f.picture("vieux/stray.jpg", QColor("#90A4AE"));
    // A reminder whose work is gone.
    f.db->execute("INSERT INTO notifications (uuid, payload, isCustom) VALUES ('n1', 'w-gone', 0)");
}

} // namespace

// Each private slot is a test. A slot whose name ends in _data fills the table for the test of the
// same name, which then runs once for each row and reads its values with QFETCH.
class TestDbAuditScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before each test function and each data row. This covers the tests that
    // build no AuditFixture, and clears up after one that failed between queueing an answer and
    // using it.
    void init() { ConfirmDialog::clearQueuedAnswers(); }

    void settingsEntryOpensTheAudit()
    {
        AuditFixture f;
        Screen *s = f.open();
        QCOMPARE(s->objectName(), QString("dbAuditScreen"));
        QCOMPARE(s->title(), QString("Audit de la base de données"));
        QVERIFY(settle(s));
        QVERIFY(s->report().has_value());
        // The steps of the run were shown under the spinner.
        QVERIFY(!s->findChild<QLabel *>("auditProgressText")->text().isEmpty());
    }

    void showsEveryFindingInItsSection()
    {
        AuditFixture f;
        fillEverySeverity(f);
        Screen *s = f.open();
        QVERIFY(settle(s));
        // The report's first control takes the keyboard, not the column
        // around the report.
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        // Focus may settle some turns of the event loop after the window becomes active, hence the
        // retry. The message is built with a check for null because no widget may have the focus
        // at all.
        QTRY_VERIFY2(QApplication::focusWidget()
                         && QApplication::focusWidget() != s->findChild<QWidget *>("auditScroll")
                         && s->body()->isAncestorOf(QApplication::focusWidget()),
                     QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "nothing");

        // The order is part of what is checked: errors, warnings, notes, then duplicate species
        // and the date. The single stray file gives two entries, a warning for its folder and a
        // note for the file. The excess photos come as a grid among the cards of the warnings.
        QCOMPARE(shown(s),
                 (QStringList{"statusBanner", "errorsHeader", "issueCard:Photo principale", "warningsHeader",
                              "issueCard:Photo principale en double", "photoGrid:Espèce — photos en excès",
                              "issueCard:Dossier orphelin", "issueCard:Rappel orphelin", "infosHeader",
                              "issueCard:Fichier photo non référencé", "issueCard:Résumé", "duplicatesSection",
                              "analysedAt"}));
        // The four warnings are the duplicate cover, the excess photos, the orphan folder and the
        // orphan reminder. The stray picture is a note and the pair of species has its own
        // section, so neither adds to the count.
        QCOMPARE(s->findChild<QLabel *>("bannerText")->text(), QString("1 erreur · 4 avertissements"));
        QCOMPARE(headerText(s, "errorsHeader"), QString("Erreurs (1)"));
        QCOMPARE(headerText(s, "warningsHeader"), QString("Avertissements (4)"));
        QCOMPARE(headerText(s, "infosHeader"), QString("Informations"));
        // A fixed text can be expected only because the clock stands still during the tests.
        // exportWritesTheTextReport() leans on the same thing to work out its file names.
        QCOMPARE(s->findChild<QLabel *>("analysedAt")->text(), QString("Analysé le 15/03/2026 à 10:00"));

        // The buttons each finding's fields allow, and no other.
        const struct
        {
            const char *category;
            bool fix;
            bool remove;
            bool thumbnail;
        } expected[] = {
            {"Photo principale", false, false, false},          {"Photo principale en double", true, false, false},
            {"Dossier orphelin", false, true, false},           {"Rappel orphelin", false, true, false},
            {"Fichier photo non référencé", false, true, true}, {"Résumé", false, false, false},
        };
        for (const auto &e : expected) {
            const Card c = card(s, e.category);
            QVERIFY2(c, e.category);
            QCOMPARE(c.offers(FindingAction::Fix), e.fix);
            QCOMPARE(c.offers(FindingAction::Remove), e.remove);
            QVERIFY(!c.offers(FindingAction::Relink));
            // The thumbnail is painted like the buttons, so its presence is also read from whether
            // its rectangle is empty.
            QCOMPARE(!c.list->pictureRect(c.row).isEmpty(), e.thumbnail);
        }
        QCOMPARE(tipOf(card(s, "Photo principale en double"), FindingAction::Fix), QString("Supprimer ce doublon"));
        // The bin says what it deletes.
        QCOMPARE(tipOf(card(s, "Dossier orphelin"), FindingAction::Remove), QString("Supprimer ce dossier"));
        QCOMPARE(tipOf(card(s, "Fichier photo non référencé"), FindingAction::Remove), QString("Supprimer ce fichier"));
        const Card stray = card(s, "Fichier photo non référencé");
        // filePath() gives the place on disk, not the photos/ form that rows use.
        QCOMPARE(stray.list->findings()->issueAt(stray.row).filePath(), f.photos() + "/vieux/stray.jpg");

        // App bar: the covers clean-up is offered, the report can be exported.
        QVERIFY(s->findChild<QToolButton *>("fixCoversButton")->isVisible());
        QVERIFY(s->findChild<QToolButton *>("exportButton")->isVisible());
        QVERIFY(s->findChild<QToolButton *>("rerunButton")->isEnabled());

        // The photo grid opens on a tap, its six pictures decoded at tile size.
        QWidget *photos = grid(s, "Espèce — photos en excès");
        QVERIFY(photos->findChild<QToolButton *>("keepFiveButton"));
        QVERIFY(!photos->findChild<QWidget *>("photoGridBody")->isVisible());
        QTest::mouseClick(photos->findChild<QWidget *>("photoGridHeader"), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(photos->findChild<QWidget *>("photoGridBody")->isVisible());
        const QList<ImageBox *> tiles = photos->findChildren<ImageBox *>("photoGridTile");
        QCOMPARE(tiles.size(), 6);
        // One delete badge for each tile, which lets photoGridDeletesAfterAQuestion() take the
        // first badge as that of the newest photo.
        QCOMPARE(photos->findChildren<QToolButton *>("photoDeleteBadge").size(), 6);
        // Newest first.
        QVERIFY(tiles.first()->path().endsWith("p6.jpg"));
        // Pictures are decoded in the background, so the image of a tile has to be waited for. The
        // last tile is taken, as the one furthest down the grid.
        QVERIFY(QTest::qWaitFor([&] { return !tiles.last()->shownImage().isNull(); }, 10000));
        QVERIFY(tiles.last()->requestedBox().width() < 640); // the pictures are 640 px wide
        // The image itself is no wider than the box asked for, which shows that it was not kept at
        // full size and merely shrunk when painted.
        QVERIFY(tiles.last()->shownImage().width() <= tiles.last()->requestedBox().width());

        // Duplicate species: the two rows with their counts.
        QCOMPARE(headerText(s, "duplicatesHeader"), QString("Espèces en doublon (1 groupe)"));
        auto *dup = s->findChild<QWidget *>("duplicateCard");
        // The title drops the spaces around the stored name but keeps the double space inside it,
        // so this is not the form under which the two names are found to be equal.
        QCOMPARE(dup->findChild<QLabel *>("duplicateTitle")->text(), QString("erable  du japon"));
        QStringList rows;
        // The three lists are read in parallel: findChildren() follows the order of the children,
        // so entry i of each belongs to the same row. The dash stands for a sheet without a
        // scientific name, and tree b2 is the one bonsai counted for the first sheet.
        const auto sci = dup->findChildren<QLabel *>("duplicateScientific");
        const auto names = dup->findChildren<QLabel *>("duplicateName");
        const auto counts = dup->findChildren<QLabel *>("duplicateCount");
        for (int i = 0; i < 2; ++i)
            rows << sci[i]->text() + " | " + names[i]->text() + " | " + counts[i]->text();
        // Each sheet is told by the name the grower gave it, never by its identifier.
        QCOMPARE(
            rows,
            (QStringList{"— | Fiche « erable  du japon » | 1 bonsaï", "— | Fiche « Érable du Japon » | 0 bonsaï"}));
        QCOMPARE(s->findChild<QLabel *>("duplicatesHint")->text(),
                 QString("Même nom, identifiants différents. Choisissez l’espèce à conserver — l’autre sera absorbée "
                         "(bonsaïs, photos et documents réattribués)."));
        for (QLabel *label : dup->findChildren<QLabel *>()) {
            QVERIFY2(!label->text().contains("e1aaaaaa") && !label->text().contains("UUID"), qPrintable(label->text()));
            QCOMPARE(forbiddenWordsIn(label->text()), QString());
        }
        QCOMPARE(dup->findChildren<QPushButton *>("keepEspeceButton").size(), 2);
        const double onKeep =
            Legibility::paintedTextContrast(dup->findChildren<QPushButton *>("keepEspeceButton").first());
        // 4.5 to 1 is the lowest contrast that WCAG level AA accepts for text of normal size. It
        // is measured on the button as painted, so a change of theme colours can make this fail.
        QVERIFY2(onKeep >= 4.5, qPrintable(QString("« Garder celle-ci » %1:1").arg(onKeep)));

        // "Relancer" runs it all again: the grid comes back closed.
        QVERIFY(clickAndRerun(s, s->findChild<QToolButton *>("rerunButton")));
        QVERIFY(!grid(s, "Espèce — photos en excès")->findChild<QWidget *>("photoGridBody")->isVisible());
    }

    // The banner's mark and words follow the worst finding: no red cross
    // over a base that only has warnings.
    void bannerFollowsTheWorstFinding_data()
    {
        // Each row holds the statements to run on an empty base, then the tone and the text that
        // the banner must have.
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << QStringList{} << "clean"
                                 << "Base de données saine";
        // One pot given to two trees makes a single warning, not one for each tree. Without errors
        // the text says "Aucune erreur", not a zero.
        QTest::newRow("warnings only")
            << QStringList{"INSERT INTO pot (uuid, nom) VALUES ('p1', 'Tokoname')",
                           "INSERT INTO bonsai (uuid, nom, pot_uuid) VALUES ('b1', 'A', 'p1'), ('b2', 'B', 'p1')"}
            << "warnings"
            << "Aucune erreur · 1 avertissement";
        // The cover names a file that is never written. The warnings are then counted as "0
        // avertissement", in the singular as French has it for zero.
        QTest::newRow("an error") << QStringList{"INSERT INTO bonsai (uuid, nom, cover_photo_path) VALUES ('b1', "
                                                 "'Érable', 'photos/bonsai_b1/gone.jpg')"}
                                  << "errors"
                                  << "1 erreur · 0 avertissement";
    }
    void bannerFollowsTheWorstFinding()
    {
        QFETCH(QStringList, sql);
        QFETCH(QString, tone);
        QFETCH(QString, text);
        AuditFixture f;
        for (const QString &statement : sql)
            f.db->execute(statement);
        Screen *s = f.open();
        QVERIFY(settle(s));
        // The tone is a property on the frame and is checked apart from the text, so the mark and
        // the words can't drift away from each other unnoticed.
        QCOMPARE(s->findChild<QFrame *>("statusBanner")->property("tone").toString(), tone);
        QCOMPARE(s->findChild<QLabel *>("bannerText")->text(), text);
    }

    // F5 and Ctrl+R run the audit again, as "Relancer" does: a stray file
    // put meanwhile is then in the report.
    void refreshKeysRunAgain_data()
    {
        // Key and modifiers go through the table as plain integers and are cast back when the key
        // is pressed.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << int(Qt::ControlModifier);
    }
    void refreshKeysRunAgain()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        AuditFixture f;
        Screen *s = f.open();
        QVERIFY(settle(s));
        QVERIFY(!card(s, "Fichier photo non référencé"));
        ImageFixtures::write(f.photos() + "/vrac_1/stray.jpg", ImageFixtures::jpeg(QImage(8, 8, QImage::Format_RGB32)));
        // The key goes to the report's scroll area, not to the button, since the shortcut has to
        // work wherever the keyboard is on the page.
        QTest::keyClick(s->findChild<QScrollArea *>("auditScroll"), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // This is what proves that the key started a run: settle() alone would pass on an idle
        // screen.
        QVERIFY(s->isRunning());
        QVERIFY(settle(s));
        QVERIFY(card(s, "Fichier photo non référencé"));
    }

    void cleanReportHasNoCleanUp()
    {
        AuditFixture f;
        Screen *s = f.open();
        QVERIFY(settle(s));
        QCOMPARE(s->findChild<QLabel *>("bannerText")->text(), QString("Base de données saine"));
        QVERIFY(!s->findChild<QWidget *>("errorsHeader"));
        QVERIFY(!s->findChild<QWidget *>("warningsHeader"));
        // With no duplicate cover there is nothing to clean, so this button hides, while the
        // export stays because a clean report can still be written out.
        QVERIFY(!s->findChild<QToolButton *>("fixCoversButton")->isVisible());
        QVERIFY(s->findChild<QToolButton *>("exportButton")->isVisible());
    }

    // Every fix that deletes asks first: "Annuler" changes nothing, yes
    // changes the database or the photo folder and the audit runs again.
    void deletingFixAsksFirst_data()
    {
        // Each row describes a base with one finding to delete. An empty countSql means that no
        // table changes, and an empty gone that no file is expected to go; the test skips the
        // matching checks.
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("countSql"); // a count that goes down by one
        QTest::addColumn<QString>("gone");     // a file under photos/ that goes

        QTest::newRow("reminder")
            << QStringList{"INSERT INTO notifications (uuid, payload, isCustom) VALUES ('n1', 'w-gone', 0)"}
            << QStringList{} << "Rappel orphelin"
            << "remove"
            << "SELECT COUNT(*) FROM notifications"
            << "";
        QTest::newRow("programme link") << QStringList{"INSERT INTO bonsai_culture_template (uuid, bonsai_uuid, "
                                                       "template_uuid) VALUES ('l1', 'b-gone', 'c-gone')"}
                                        << QStringList{} << "Lien de programme orphelin"
                                        << "remove"
                                        << "SELECT COUNT(*) FROM bonsai_culture_template"
                                        << "";
        // This fix has to remove both the row and its file, so the row fills in both countSql and
        // gone.
        QTest::newRow("photo without owner")
            << QStringList{"INSERT INTO photo (uuid, path, type) VALUES ('p1', 'photos/loose/p.jpg', 'nebari')"}
            << QStringList{"loose/p.jpg"} << "Photo sans parent"
            << "fix"
            << "SELECT COUNT(*) FROM photo"
            << "loose/p.jpg";
        // The two covers differ by updated_at, 1 against 2. The older, c1, must go and c2 stay,
        // hence a count that falls from 2 to 1.
        QTest::newRow("duplicate cover")
            << QStringList{"INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Pin')",
                           "INSERT INTO photo (uuid, path, type, bonsai_uuid, updated_at) VALUES "
                           "('c1', 'photos/b/c1.jpg', 'cover', 'b1', 1), ('c2', 'photos/b/c2.jpg', 'cover', 'b1', 2)"}
            << QStringList{"b/c1.jpg", "b/c2.jpg"} << "Photo principale en double"
            << "fix"
            << "SELECT COUNT(*) FROM photo"
            << "b/c1.jpg";
        QTest::newRow("orphan folder") << QStringList{} << QStringList{"vieux/notes.txt"} << "Dossier orphelin"
                                       << "remove"
                                       << ""
                                       << "vieux/notes.txt";
        QTest::newRow("stray picture") << QStringList{} << QStringList{"vieux/stray.jpg"}
                                       << "Fichier photo non référencé"
                                       << "remove"
                                       << ""
                                       << "vieux/stray.jpg";
    }

    void deletingFixAsksFirst()
    {
        QFETCH(QStringList, sql);
        QFETCH(QStringList, files);
        QFETCH(QString, category);
        QFETCH(QString, action);
        QFETCH(QString, countSql);
        QFETCH(QString, gone);

        AuditFixture f;
        for (const QString &statement : sql)
            f.db->execute(statement);
        // picture() writes JPEG data whatever the name, so vieux/notes.txt differs from
        // vieux/stray.jpg by its extension alone.
        for (const QString &rel : files)
            f.picture(rel);
        Screen *s = f.open();
        QVERIFY(settle(s));
        const qint64 before = countSql.isEmpty() ? 0 : f.count(countSql);

        QVERIFY2(card(s, category), qPrintable(categories(s).join(", ")));
        // The answer must be queued before the click, because the question is asked and answered
        // while the click is being handled. The refusal comes first, so that the same base can
        // then serve for the accepted case.
        ConfirmDialog::queueAnswer(false);
        click(card(s, category), actionNamed(action));
        QVERIFY(!ConfirmDialog::lastQuestion().isEmpty());
        // A refused fix starts no run, so the report on screen is still the one found above.
        QVERIFY(!s->isRunning());
        if (!countSql.isEmpty())
            QCOMPARE(f.count(countSql), before);
        if (!gone.isEmpty())
            QVERIFY(f.has(gone));
        QVERIFY(card(s, category));

        // By keys: once the finding is gone, the keyboard stays on a control
        // of the page, never on the arrow nor on the page itself.
        ConfirmDialog::queueAnswer(true);
        // The second round goes through the keyboard, so each row of the table covers both ways of
        // reaching a button.
        QVERIFY(pressAndRerun(s, card(s, category), actionNamed(action)));
        if (!countSql.isEmpty())
            QCOMPARE(f.count(countSql), before - 1);
        if (!gone.isEmpty())
            QVERIFY(!f.has(gone));
        // Checks the report and not only the data: the new run must no longer raise the finding.
        // On failure the message lists what it raised instead.
        QVERIFY2(!categories(s).contains(category), qPrintable(categories(s).join(", ")));
        // isAncestorOf() is false for a null widget, so the name is asked for only when something
        // has the focus. The retry leaves time for the focus to move once the new report is in
        // place.
        QTRY_VERIFY2(s->isAncestorOf(QApplication::focusWidget())
                         && QApplication::focusWidget()->objectName() != QString("appBarBack"),
                     qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none"));
    }

    // Hundreds of stray pictures are cards of one view, not widgets each,
    // and only the pictures of the cards in sight are decoded: at the top,
    // then at the end of the report.
    void manyFindingsDrawOnlyWhatIsInSight()
    {
        constexpr int kStrays = 400;
        AuditFixture f;
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor("#90A4AE"));
        const QByteArray bytes = ImageFixtures::jpeg(image);
        // Each picture gets a folder of its own, vrac_000 to vrac_399, so every stray file also
        // brings a folder card. The picture is encoded once and the same bytes written 400 times.
        for (int i = 0; i < kStrays; ++i)
            ImageFixtures::write(f.photos() + QString("/vrac_%1/stray.jpg").arg(i, 3, 10, QLatin1Char('0')), bytes);
        // The decode counter belongs to the whole process and earlier tests have already raised
        // it, so only differences between two readings mean anything.
        const int opened = AppImageProvider::instance().decodeCount();
        Screen *s = f.open();
        QVERIFY(settle(s));
        QVERIFY(QTest::qWaitForWindowExposed(&f.nav));
        QCOMPARE(shown(s).count("issueCard:Fichier photo non référencé"), kStrays);
        const qsizetype widgets = s->findChildren<QWidget *>().size();
        // With one widget for each card there would be at least 400 of them. Staying below the
        // number of stray pictures shows that the cards are painted by their list.
        QVERIFY2(widgets < kStrays, qPrintable(QString::number(widgets)));

        auto *scroll = s->findChild<QScrollArea *>("auditScroll");
        // The stray pictures' cards in sight, and their pictures decoded.
        const auto inSight = [&] {
            int cards = 0;
            for (FindingList *list : s->findChildren<FindingList *>())
                for (int row = 0; row < list->model()->rowCount(); ++row) {
                    const QRect picture = list->pictureRect(row);
                    if (picture.isEmpty())
                        continue;
                    // The rectangle is in the list's own coordinates. The list is as tall as all
                    // its cards and the outer scroll area does the scrolling, so the rectangle is
                    // moved into that area's viewport before asking whether it can be seen.
                    const QRect at(list->viewport()->mapTo(scroll->viewport(), picture.topLeft()), picture.size());
                    cards += at.intersects(scroll->viewport()->rect()) ? 1 : 0;
                }
            return cards;
        };
        // Pictures decoded since `since`, once what is in sight is drawn.
        const auto decodedSince = [&](int since) {
            // Grabbing the window forces a paint, and painting is what asks for the pictures. The
            // events are then handled and the background work waited for, so that the counter has
            // stopped moving when it is read.
            f.nav.grab();
            QCoreApplication::processEvents();
            waitForBackgroundWork();
            return AppImageProvider::instance().decodeCount() - since;
        };
        // At the top the folders' cards, which have no picture; at the end
        // the stray pictures' cards.
        const int atTop = decodedSince(opened);
        // Zero decoded against zero in sight is a valid result here, as the first cards are those
        // of folders. What must not happen is decoding more than can be seen.
        QVERIFY2(atTop <= inSight(), qPrintable(QString("%1 of %2").arg(atTop).arg(inSight())));
        const int scrolled = AppImageProvider::instance().decodeCount();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const int atEnd = decodedSince(scrolled);
        // Makes sure that the scroll did bring pictures into view, without which the comparison on
        // the next line would say nothing about them.
        QVERIFY(inSight() > 0);
        QVERIFY2(atEnd > 0 && atEnd <= inSight(), qPrintable(QString("%1 of %2").arg(atEnd).arg(inSight())));
    }

    // Thousands of cards are measured a part at a time, from the top: the
    // first part as the list is laid out, the rest in later turns of the
    // event loop; then the list is as tall as its cards, each where the one
    // before it ends, long messages on several lines.
    void manyFindingsMeasuredAPartAtATime()
    {
        // Two full parts and 40 rows more, so the measuring needs a first part, a full later one
        // and a last one that is only partly filled.
        constexpr int kCards = 2 * FindingList::kMeasuredPerTurn + 40;
        QList<AuditIssue> issues;
        // Every seventh message is long enough to wrap and every third row has a file path, so the
        // rows differ in height and a list that assumed one height for all would fail below.
        for (int i = 0; i < kCards; ++i) {
            AuditIssue issue(AuditSeverity::warning, QString("Catégorie %1").arg(i),
                             i % 7 == 0 ? QString("Un message assez long pour tenir sur plusieurs lignes ").repeated(6)
                                        : QString("Court %1").arg(i));
            if (i % 3 == 0)
                issue.setFilePath(QString("photos/vrac_%1/image.jpg").arg(i));
            issues.append(issue);
        }
        QWidget page;
        page.resize(700, 400);
        auto *list = new FindingList(new FindingModel(issues), &page);
        // The height of 10 is only a start: the list sets its own height as rows are measured, and
        // the end of the test compares it with the sum of the cards.
        list->setGeometry(0, 0, 700, 10);
        page.show(); // laid out at once, before the event loop turns
        QCOMPARE(list->measuredRows(), FindingList::kMeasuredPerTurn);
        // The retry turns the event loop, which is where the later parts are measured.
        QTRY_COMPARE(list->measuredRows(), kCards);
        int bottom = 0;
        for (int row = 0; row < kCards; ++row) {
            const QRect line = list->visualRect(list->model()->index(row, 0));
            QCOMPARE(line.top(), bottom);
            // QRect::bottom() is the last pixel row inside the rectangle, hence the 1 added. A
            // first card with top 0 and height 50 has its bottom at 49, and the next must start at
            // 50.
            bottom = line.bottom() + 1;
        }
        QCOMPARE(list->height(), bottom);
        // Row 0 has a long message, 0 being a multiple of 7, and row 1 a short one.
        QVERIFY(list->visualRect(list->model()->index(0, 0)).height()
                > list->visualRect(list->model()->index(1, 0)).height());
    }

    void strayPictureNamedSinceTheRunIsKept()
    {
        // Between the run and the click a row came to name the picture: the
        // deletion checks again and leaves it.
        AuditFixture f;
        f.picture("vieux/stray.jpg");
        Screen *s = f.open();
        QVERIFY(settle(s));
        // The row is written behind the screen's back: the report still lists the file as named by
        // nothing, and the click acts on that old report.
        f.db->execute("INSERT INTO photo (uuid, path, type) VALUES ('p1', 'photos/vieux/stray.jpg', 'nebari')");
        ConfirmDialog::queueAnswer(true);
        // The audit runs again even though nothing was deleted, which is what clears the outdated
        // card.
        QVERIFY(clickAndRerun(s, card(s, "Fichier photo non référencé"), FindingAction::Remove));
        QVERIFY(f.has("vieux/stray.jpg"));
    }

    // A rename cut short left the pictures in the new folder and the rows
    // naming the old one: the card offers to relink, never to delete; "Annuler"
    // changes nothing, "Relier" links the rows and the audit runs again.
    void halfDoneRenameIsRelinkedNotDeleted()
    {
        AuditFixture f;
        // Only rows name this folder; it is never created on disk. The files go into
        // bonsai_t1_Chene_vert with the same names below it, c.jpg and faces/g.jpg, so each row
        // has exactly one match there.
        const QString old = "photos/bonsai_t1_Chene";
        f.db->execute("INSERT INTO bonsai (uuid, nom, cover_photo_path) VALUES ('t1', 'Chêne vert', ?)",
                      {old + "/c.jpg"});
        f.photo("c", old + "/c.jpg", "cover", "bonsai_uuid", "t1", 1);
        f.photo("g", old + "/faces/g.jpg", "gauche", "bonsai_uuid", "t1", 1);
        f.picture("bonsai_t1_Chene_vert/c.jpg");
        f.picture("bonsai_t1_Chene_vert/faces/g.jpg", QColor("#4D604B"));
        Screen *s = f.open();
        QVERIFY(settle(s));

        QVERIFY2(card(s, "Dossier à relier"), qPrintable(categories(s).join(", ")));
        QVERIFY(!card(s, "Dossier orphelin"));
        const Card relinkCard = card(s, "Dossier à relier");
        QVERIFY(!relinkCard.offers(FindingAction::Remove));
        QVERIFY(relinkCard.offers(FindingAction::Relink));
        QCOMPARE(tipOf(relinkCard, FindingAction::Relink), QString("Relier les photos à ce dossier"));

        ConfirmDialog::queueAnswer(false);
        click(relinkCard, FindingAction::Relink);
        // Only the first 34 characters are compared, enough to know which question was asked.
        QCOMPARE(ConfirmDialog::lastQuestion().left(34), QString("Les photos introuvables à leur emp"));
        QVERIFY(!s->isRunning());
        QCOMPARE(f.db->scalar("SELECT path FROM photo WHERE uuid = 'c'").toString(), old + "/c.jpg");

        ConfirmDialog::queueAnswer(true);
        QVERIFY(clickAndRerun(s, card(s, "Dossier à relier"), FindingAction::Relink));
        QCOMPARE(f.db->scalar("SELECT path FROM photo WHERE uuid = 'c'").toString(),
                 QString("photos/bonsai_t1_Chene_vert/c.jpg"));
        QCOMPARE(f.db->scalar("SELECT path FROM photo WHERE uuid = 'g'").toString(),
                 QString("photos/bonsai_t1_Chene_vert/faces/g.jpg"));
        QCOMPARE(f.db->scalar("SELECT cover_photo_path FROM bonsai").toString(),
                 QString("photos/bonsai_t1_Chene_vert/c.jpg"));
        QVERIFY(f.has("bonsai_t1_Chene_vert/c.jpg") && f.has("bonsai_t1_Chene_vert/faces/g.jpg"));
        // The count covers the two photo rows, c and g. The tree's own cover path was moved as
        // well, but it is not a photo and is not counted.
        QCOMPARE(f.snack(), QString("2 photos reliées"));
        QVERIFY2(!categories(s).contains("Dossier à relier"), qPrintable(categories(s).join(", ")));
        // "Photo" is the category of a missing file. Its absence shows that the relinked rows now
        // lead to real files.
        QVERIFY(!categories(s).contains("Photo"));
    }

    void photoGridDeletesAfterAQuestion()
    {
        AuditFixture f;
        f.db->execute("INSERT INTO espece (uuid, nom) VALUES ('e1', 'Pin')");
        // Seven photos are two more than the limit: one goes through its badge and the other
        // through the button that keeps five, so both ways are tried on one base.
        for (int i = 1; i <= 7; ++i)
            f.photo(QString("s%1").arg(i), f.picture(QString("espece_e1/p%1.jpg").arg(i)), "espece", "espece_uuid",
                    "e1", i);
        Screen *s = f.open();
        QVERIFY(settle(s));
        const QString category = "Espèce — photos en excès";

        // The grid comes closed with each report, so it has to be opened before a badge can be
        // clicked. It is looked up at each call because a run replaces it.
        auto expand = [&] {
            QTest::mouseClick(grid(s, category)->findChild<QWidget *>("photoGridHeader"), Qt::LeftButton, {},
                              QPoint(5, 5));
        };
        expand();
        QToolButton *newest = grid(s, category)->findChildren<QToolButton *>("photoDeleteBadge").first();
        // The badge carries the identifier of its photo, s7 being the newest with date 7.
        QCOMPARE(newest->property("uuid").toString(), QString("s7"));
        ConfirmDialog::queueAnswer(false);
        QTest::mouseClick(newest, Qt::LeftButton);
        QCOMPARE(ConfirmDialog::lastQuestion(),
                 QString("La photo sera supprimée de la base, et son fichier du disque s’il ne sert plus ailleurs."));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 7);

        ConfirmDialog::queueAnswer(true);
        QVERIFY(clickAndRerun(s, newest));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE uuid = 's7'"), 0);
        QVERIFY(!f.has("espece_e1/p7.jpg"));
        QVERIFY(!grid(s, category)->findChild<QWidget *>("photoGridBody")->isVisible());

        // Keeping the five newest: one question for the whole batch.
        ConfirmDialog::queueAnswer(false);
        QTest::mouseClick(grid(s, category)->findChild<QToolButton *>("keepFiveButton"), Qt::LeftButton);
        QCOMPARE(ConfirmDialog::lastQuestion(),
                 QString("La photo la plus ancienne de cette espèce sera supprimée de la base et du disque."));
        // Six remain, s1 to s6, so just one is in excess and the question is in the singular.
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 6);
        ConfirmDialog::queueAnswer(true);
        QVERIFY(clickAndRerun(s, grid(s, category)->findChild<QToolButton *>("keepFiveButton")));
        // The inner query sorts the rows first, so that the joined text comes out in a known
        // order. s7 went by its badge and s1, the oldest, by the batch.
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM (SELECT uuid FROM photo ORDER BY uuid)").toString(),
                 QString("s2,s3,s4,s5,s6"));
        // Five photos are within the limit, so the new report has no grid for them.
        QVERIFY(!grid(s, category));
    }

    void duplicateCoversCleanUp()
    {
        AuditFixture f;
        f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Pin')");
        for (int i = 1; i <= 3; ++i)
            f.photo(QString("c%1").arg(i), f.picture(QString("bonsai_b1/c%1.jpg").arg(i)), "cover", "bonsai_uuid", "b1",
                    i);
        Screen *s = f.open();
        QVERIFY(settle(s));
        // This button sits in the app bar and outlives each report, so the pointer can be kept
        // over the run and used again at the end, unlike a card or a grid.
        QToolButton *cleanUp = s->findChild<QToolButton *>("fixCoversButton");
        QVERIFY(cleanUp->isVisible());
        QCOMPARE(cleanUp->toolTip(), QString("Nettoyer les photos principales en double"));

        ConfirmDialog::queueAnswer(false);
        QTest::mouseClick(cleanUp, Qt::LeftButton);
        QCOMPARE(ConfirmDialog::lastQuestion(),
                 QString("Les photos de couverture obsolètes (les plus anciennes) seront supprimées de la base et du "
                         "disque.\n\nLa photo principale la plus récente de chaque bonsaï / pot est conservée."));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 3);

        ConfirmDialog::queueAnswer(true);
        QVERIFY(clickAndRerun(s, cleanUp));
        QCOMPARE(f.snack(), QString("2 doublons supprimés"));
        // Of the three covers the newest, c3, is the one to stay, which makes two deleted.
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM photo").toString(), QString("c3"));
        QVERIFY(!f.has("bonsai_b1/c1.jpg"));
        QVERIFY(f.has("bonsai_b1/c3.jpg"));
        QVERIFY(!cleanUp->isVisible());
    }

    void incoherentCoverRepairedWithoutQuestion()
    {
        // Repairing takes each cover again from the photo rows and deletes
        // nothing: no question.
        AuditFixture f;
        // The tree names a cover identifier that has no row, while a usable cover photo exists as
        // c1. The repair can therefore find the right value without losing anything.
        f.db->execute("INSERT INTO bonsai (uuid, nom, cover_photo_uuid) VALUES ('b1', 'Pin', 'gone')");
        f.photo("c1", f.picture("bonsai_b1/c1.jpg"), "cover", "bonsai_uuid", "b1", 1);
        Screen *s = f.open();
        QVERIFY(settle(s));
        const Card c = card(s, "Photo principale incohérente");
        QVERIFY(c);
        QVERIFY(clickAndRerun(s, c, FindingAction::Fix));
        // No answer was queued and no question may have been asked. The check also needs the last
        // question of an earlier test to be forgotten by the time this one starts.
        QVERIFY(ConfirmDialog::lastQuestion().isEmpty());
        QCOMPARE(f.snack(), QString("Photos principales réparées"));
        QCOMPARE(f.db->scalar("SELECT cover_photo_uuid FROM bonsai").toString(), QString("c1"));
        QVERIFY(!card(s, "Photo principale incohérente"));
    }

    // A pot whose cover names a deleted picture and which has no picture
    // left: its fix asks first; refused, nothing changes; agreed to, the
    // cover is cleared and the findings go.
    void lostCoverClearedAfterTheQuestion()
    {
        AuditFixture f;
        f.db->execute("INSERT INTO pot (uuid, nom, cover_photo_path, cover_photo_uuid) VALUES "
                      "('p1', 'Pot bleu', 'photos/pot_p1_Pot bleu/gone.jpg', 'gone')");
        Screen *s = f.open();
        QVERIFY(settle(s));
        const Card c = card(s, "Photo principale incohérente");
        QVERIFY(c);
        ConfirmDialog::queueAnswer(false);
        click(c, FindingAction::Fix);
        QCOMPARE(ConfirmDialog::lastTitle(), QString("Effacer les photos principales perdues ?"));
        QCOMPARE(f.db->scalar("SELECT cover_photo_uuid FROM pot").toString(), QString("gone"));
        // A refusal must not be announced as a repair.
        QVERIFY(f.snack().isEmpty());

        ConfirmDialog::queueAnswer(true);
        QVERIFY(clickAndRerun(s, card(s, "Photo principale incohérente"), FindingAction::Fix));
        QCOMPARE(f.snack(), QString("Photos principales réparées"));
        // The columns must go back to NULL and not to an empty text, which would still be a value.
        QVERIFY(f.db->scalar("SELECT cover_photo_uuid FROM pot").isNull());
        QVERIFY(f.db->scalar("SELECT cover_photo_path FROM pot").isNull());
        QVERIFY(!card(s, "Photo principale incohérente"));
        // One fix settles two findings: the incoherent identifier, and the error for the missing
        // cover file that came from the path of the same pot.
        QVERIFY(!categories(s).contains("Photo principale"));
    }

    void duplicateSpeciesMerged()
    {
        AuditFixture f;
        // The two names are equal once case, accents and spacing are set aside. Only one sheet has
        // a scientific name, and the trees below belong to the other.
        f.db->execute("INSERT INTO espece (uuid, nom, nom_scientifique) VALUES "
                      "('aaaaaaaa-1111-4222-8333-944445555666', 'Érable du Japon', 'Acer palmatum'), "
                      "('bbbbbbbb-1111-4222-8333-944445555666', ' erable  du japon ', NULL)");
        f.db->execute(
            "INSERT INTO bonsai (uuid, nom, espece_uuid) VALUES ('b1', 'A', 'bbbbbbbb-1111-4222-8333-944445555666'), "
            "('b2', 'B', 'bbbbbbbb-1111-4222-8333-944445555666')");
        Screen *s = f.open();
        QVERIFY(settle(s));
        auto *dup = s->findChild<QWidget *>("duplicateCard");
        QVERIFY(dup);
        QCOMPARE(dup->findChildren<QLabel *>("duplicateCount").at(0)->text(), QString("2 bonsaïs"));
        QCOMPARE(dup->findChildren<QLabel *>("duplicateScientific").at(1)->text(), QString("Acer palmatum"));
        // Index 1 is the sheet without trees. Keeping that one forces both trees to change
        // species; keeping the other would leave nothing to move and prove less.
        QPushButton *keepSecond = dup->findChildren<QPushButton *>("keepEspeceButton").at(1);
        QCOMPARE(keepSecond->text(), QString("Garder celle-ci"));

        ConfirmDialog::queueAnswer(false);
        QTest::mouseClick(keepSecond, Qt::LeftButton);
        QCOMPARE(
            ConfirmDialog::lastQuestion(),
            QString("L’espèce « erable  du japon » (2 bonsaïs) sera absorbée par « Érable du Japon » (0 bonsaï).\n\n"
                    "Tous les bonsaïs, photos et documents attachés seront réattribués à l’espèce conservée.\n\n"
                    "Cette action est irréversible."));
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece WHERE uuid LIKE 'bbbbbbbb%'"), 1);

        ConfirmDialog::queueAnswer(true);
        // The same button is used again: after the refusal no run took place, so the section was
        // not rebuilt.
        QVERIFY(clickAndRerun(s, keepSecond));
        QCOMPARE(f.snack(), QString("« erable  du japon » fusionné dans « Érable du Japon »."));
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece WHERE uuid LIKE 'bbbbbbbb%'"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE espece_uuid = 'aaaaaaaa-1111-4222-8333-944445555666'"), 2);
        // With a single sheet left there is no pair, and the whole section goes, not just its
        // card.
        QVERIFY(!s->findChild<QWidget *>("duplicatesSection"));
    }

    void exportWritesTheTextReport()
    {
        AuditFixture f;
        f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Pin'), ('b2', 'Érable')");
        Screen *s = f.open();
        QVERIFY(settle(s));
        QTest::mouseClick(s->findChild<QToolButton *>("exportButton"), Qt::LeftButton);
        // The name is worked out again from the clock, which gives the same number as in the
        // export because time does not move in the tests.
        const QString path = AppPaths::getExportDir() + QString("/audit_db_%1.txt").arg(Clock::nowMs());
        QCOMPARE(f.snack(), "Rapport enregistré : " + path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray expected = "=== AUDIT BASE DE DONNÉES ===\n"
                                    "Date : 15/03/2026 à 10:00\n"
                                    "\n"
                                    "✅ Base saine — aucune erreur ni avertissement.\n"
                                    "\n"
                                    "--- INFORMATIONS ---\n"
                                    "[Résumé] 2 bonsaïs · 0 intervention · 0 photo · 0 rappel\n"
                                    "\n";
        QCOMPARE(QString::fromUtf8(file.readAll()), QString::fromUtf8(expected));

        // A second report in the same millisecond never replaces the first.
        f.db->execute("INSERT INTO notifications (uuid, payload, isCustom) VALUES ('n1', 'w-gone', 0)");
        QVERIFY(clickAndRerun(s, s->findChild<QToolButton *>("rerunButton")));
        QTest::mouseClick(s->findChild<QToolButton *>("exportButton"), Qt::LeftButton);
        // With the clock still, the plain name is already taken, so the second report gets _1
        // before its extension.
        const QString second = AppPaths::getExportDir() + QString("/audit_db_%1_1.txt").arg(Clock::nowMs());
        QCOMPARE(f.snack(), "Rapport enregistré : " + second);
        // The first file was read to its end above and has to be rewound before its content can be
        // compared again.
        file.seek(0);
        QCOMPARE(QString::fromUtf8(file.readAll()), QString::fromUtf8(expected));
        QFile other(second);
        QVERIFY(other.open(QIODevice::ReadOnly));
        QVERIFY(
            other.readAll().contains("⚠️ Aucune erreur · 1 avertissement\n\n--- AVERTISSEMENTS ---\n"
                                     "[Rappel orphelin] Rappel sans titre : l’intervention qu’il ouvre n’existe plus\n"
                                     "\n--- INFORMATIONS ---\n"));
    }

    void reportTextSections()
    {
        // The text is made from a report built by hand, so neither a database nor a window is
        // needed.
        AuditReport report;
        report.generatedAt = QDateTime(QDate(2026, 5, 7), QTime(14, 5));
        // The warning is put in first on purpose: errors must still come out ahead of it, in the
        // order in which they were added. The line break inside the second message is kept as it
        // is, and with no note in the report the INFORMATIONS section is left out.
        report.issues << AuditIssue(AuditSeverity::warning, "Pot partagé", "w")
                      << AuditIssue(AuditSeverity::error, "Photo", "Photo introuvable sur le disque\n(chemin vide)")
                      << AuditIssue(AuditSeverity::error, "Intégrité SQLite", "row 3 missing");
        QCOMPARE(Screen::reportText(report),
                 QString("=== AUDIT BASE DE DONNÉES ===\n"
                         "Date : 07/05/2026 à 14:05\n\n"
                         "❌ 2 erreurs · 1 avertissement\n\n"
                         "--- ERREURS ---\n"
                         "[Photo] Photo introuvable sur le disque\n(chemin vide)\n"
                         "[Intégrité SQLite] row 3 missing\n\n"
                         "--- AVERTISSEMENTS ---\n"
                         "[Pot partagé] w\n\n"));
    }

    void failedAuditIsShownAndCanRunAgain()
    {
        AuditFixture f;
        // The fault has to be in place before the screen opens, as opening starts the first run.
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_READ, 1000, "SELECT");
        Screen *s = f.open();
        QVERIFY(settle(s));
        // A failed run still ends, so settle() succeeds; what tells it apart is that there is no
        // report.
        QVERIFY(!s->report());
        auto *failure = s->findChild<QLabel *>("auditFailureText");
        QVERIFY(failure->isVisible());
        QVERIFY2(failure->text().startsWith("Erreur pendant l’audit : "), qPrintable(failure->text()));
        QVERIFY(!s->findChild<QToolButton *>("exportButton")->isVisible());

        // The fault is lifted before the button is pressed, so that the second run can succeed on
        // the same screen.
        SqliteDatabase::clearFaultsForTesting();
        QVERIFY(clickAndRerun(s, s->findChild<QToolButton *>("rerunButton")));
        QVERIFY(s->report());
        // The same label is checked again, so a good run has to hide the message of the failed
        // one.
        QVERIFY(!failure->isVisible());
    }

    // The page stays usable while the audit runs, and leaving it before the
    // results come in drops them without harm.
    void closingWhileTheAuditRuns()
    {
        AuditFixture f;
        fillEverySeverity(f);
        // One semaphore for each direction: entered tells the test that the worker has begun, and
        // held keeps the worker waiting until the test lets it go.
        QSemaphore held;
        QSemaphore entered;
        Screen::setWorkerHookForTesting([&] {
            entered.release();
            held.acquire();
        });
        // A guarded pointer, which turns null when the screen is destroyed. That is how the test
        // sees the end of a page it does not own.
        QPointer<Screen> s = f.open();
        // Without this wait the page might be closed before the worker had started, and the case
        // meant here would not be tried.
        QVERIFY(QTest::qWaitFor([&] { return entered.available() > 0; }, 10000));
        QTest::qWait(0); // the event loop keeps turning
        QVERIFY(s->isRunning());
        QVERIFY(s->findChild<QWidget *>("auditRunning")->isVisible());
        QVERIFY(!s->findChild<QToolButton *>("rerunButton")->isEnabled());
        QVERIFY(!s->findChild<QToolButton *>("exportButton")->isVisible());
        QVERIFY(!s->findChild<QToolButton *>("fixCoversButton")->isVisible());

        f.nav.pop();
        // The page goes while the worker is still blocked, so closing it does not wait for the
        // audit to finish.
        QVERIFY(QTest::qWaitFor([&] { return s.isNull(); }, 5000));
        // Letting the worker go only now makes its results arrive when there is no page left to
        // take them.
        held.release();
        waitForBackgroundWork(); // anything the workers posted is delivered (or dropped) now
        QCOMPARE(f.nav.count(), 1);
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower sees.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qApp);
        for (int width : {1280, 600, 1920}) {
            AuditFixture f(width);
            fillEverySeverity(f);
            // Adds a photo whose tree does not exist, with a long file name without spaces, to see
            // how such a line breaks in a narrow card.
            f.db->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid) VALUES "
                          "('x1', 'photos/bonsai_b2/un_nom_de_fichier_tres_long_pour_voir_comment_la_ligne_se_coupe_"
                          "dans_une_carte_etroite.jpg', 'gauche', 'b-gone')");
            // The window is made tall to get much more of the report into one picture, then
            // brought back to 800 for what is seen on opening.
            f.nav.resize(width, 2600);
            Screen *s = f.open();
            QVERIFY(settle(s));
            QTest::mouseClick(grid(s, "Espèce — photos en excès")->findChild<QWidget *>("photoGridHeader"),
                              Qt::LeftButton, {}, QPoint(5, 5));
            saveScreenshot(&f.nav, QString("audit_%1").arg(width));
            f.nav.resize(width, 800);
            saveScreenshot(&f.nav, QString("audit_%1_top").arg(width));

            // The report as written into exports/.
            QTest::mouseClick(s->findChild<QToolButton *>("exportButton"), Qt::LeftButton);
            // The path is whatever follows the first " : " in the message. section() with a start
            // and no end keeps the rest whole, even if the path held the same separator.
            QFile written(f.snack().section(" : ", 1));
            QVERIFY(written.open(QIODevice::ReadOnly));
            QPlainTextEdit text;
            text.setReadOnly(true);
            text.setPlainText(QString::fromUtf8(written.readAll()));
            text.resize(width, 700);
            text.show();
            saveScreenshot(&text, QString("audit_report_%1").arg(width));

            // While a run is under way.
            QSemaphore held;
            // Holds the next run open long enough to take its picture; a run on such a small base
            // might otherwise be over before the window is saved.
            Screen::setWorkerHookForTesting([&] { held.acquire(); });
            QTest::mouseClick(s->findChild<QToolButton *>("rerunButton"), Qt::LeftButton);
            QTRY_VERIFY(s->isRunning());
            saveScreenshot(&f.nav, QString("audit_running_%1").arg(width));
            // The worker has to be released before settle(), which would otherwise wait in vain
            // for a run that can't end.
            held.release();
            QVERIFY(settle(s));
        }
    }
};

} // namespace ormelune

// Supplies main() with the application object the widgets need. The test class is declared in a
// .cpp file, so the code that moc generates for it has to be included below.
QTEST_MAIN(ormelune::TestDbAuditScreen)
#include "test_db_audit_screen.moc"
