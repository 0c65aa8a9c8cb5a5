/*
 * Drives the page of one tree in a real Navigator window over a database of its own, and checks
 * what the widgets show together with the rows and files left behind. A test usually builds a
 * Fixture, inserts rows, calls open() and clicks as a grower would, then reads widgets, SQL and
 * disk. Confirmations, file dialogs and the pot picker are answered from queues, so an answer has
 * to be queued before the click that uses it. The page loads on a worker thread, so settle() or a
 * QTRY macro comes between an action that reloads and the check. Queues, faults, picker and image
 * cache are shared by the whole process, which is why the Fixture resets them.
 */
#include "platform/clock.h"
#include "platform/pickers.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "screens/care/calendar/calendrier_global_screen.h"
#include "screens/care/follow_up/suivi_soins_screen.h"
#include "screens/catalogue/espece_detail_screen.h"
#include "screens/collection/add_bonsai_screen.h"
#include "screens/collection/add_pot_screen.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "screens/collection/bonsai_detail_texts.h"
#include "screens/collection/bonsai_gallery_screen.h"
#include "services/photos/app_image_provider.h"
#include "storage/database_core.h"
#include "storage/settings_service.h"
#include "support/background_work.h"
#include "support/disk_refusal.h"
#include "support/file_size_limit.h"
#include "support/image_fixtures.h"
#include "support/local_time.h"
#include "support/screen_words.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/filter_chip_button.h"
#include "widgets/image_box.h"
#include "widgets/intervention_photos_sheet.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_keyboard.h"
#include "widgets/photo_viewer.h"
#include "widgets/pill_badge.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"
#include "widgets/work_follow_up.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>
#include <cerrno>
#include <ctime>
#include <sqlite3.h>

namespace ormelune {

using namespace ImageFixtures;

namespace {

// Holds the environment, the database and the window of one test. Members are built in the order
// they are declared and destroyed in reverse, so the environment comes before what is made from it
// and goes last. The destructor does by hand what that order alone does not give: pages are
// deleted while the database is still open.
struct Fixture
{
    TestEnv env;
    // Runs before db is initialised, because initializers follow the order of declaration. Paths
    // stored in the photo table are relative to this folder, so a test finds a file at root + "/"
    // + path.
    QString root = env.initRoot();
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;
    // Not owned here: open() hands the page to nav. It stays null until open() finds the tree, and
    // a later open() replaces it, so it names the page opened last and not necessarily the one on
    // top.
    BonsaiDetailScreen *screen = nullptr;
    // One entry for each time the pot picker was asked for: the pots it was offered and the one
    // preselected, if there was one.
    QList<QPair<QList<Pot>, std::optional<Pot>>> pickerCalls;
    // Taken from the front, one for each picker call. With the list empty the picker answers a
    // default PotPickerResult, which potPickerLoop uses as a cancel.
    QList<PotPickerResult> pickerAnswers;

    // The default moment is fixed so that expected ages, badges and dates do not depend on the day
    // the tests run. Tests about midnight or the clock changes pass their own.
    explicit Fixture(const QDateTime &now = QDateTime(QDate(2026, 3, 15), QTime(10, 0))) : env(now)
    {
        // The provider and the queues below are shared by the process. What an earlier test left
        // in them, for instance an answer never asked for, would otherwise reach this one.
        AppImageProvider::instance().clear();
        ConfirmDialog::clearQueuedAnswers();
        Pickers::clearQueuedAnswers();
        // Replaces the real picker sheet with one that answers at once, inside the click. The
        // function captures this Fixture, so the destructor has to take it out again.
        WorkFollowUp::setPotPicker([this](QWidget *, const QList<Pot> &pots, const std::optional<Pot> &current,
                                          WorkFollowUp::PotAnswer answer) {
            pickerCalls.append({pots, current});
            const PotPickerResult choice = pickerAnswers.isEmpty() ? PotPickerResult{} : pickerAnswers.takeFirst();
            answer(choice);
        });
        db->insert("tache_type",
                   Row{{"uuid", "tt-taille"},
                       {"libelle", "Taille"},
                       {"categorie", "taille_structure"},
                       {"couleur", "#FF0000"}});
        db->insert(
            "tache_type",
            Row{{"uuid", "tt-arrosage"}, {"libelle", "Arrosage"}, {"categorie", "entretien"}, {"couleur", "#0000FF"}});
        // Of the three task types only this one has a substrat_mode. Tests that need a substrate
        // mix or a card's substrate button give their works this type; the two above serve for
        // filters, badges and sorting.
        db->insert("tache_type",
                   Row{{"uuid", "tt-rempotage"},
                       {"libelle", "Rempotage"},
                       {"categorie", "entretien"},
                       {"substrat_mode", "auto"}});
    }
    ~Fixture()
    {
        // A read still running ends before the screens and the database go.
        waitForBackgroundWork();
        // The installed function points to this Fixture; left in place, a later picker call would
        // use a destroyed object.
        WorkFollowUp::setPotPicker({});
        ConfirmDialog::clearQueuedAnswers();
        Pickers::clearQueuedAnswers();
        // A failed check returns early from a test, past its own clearing of faults. Clearing here
        // keeps an injected error from reaching the next test.
        SqliteDatabase::clearFaultsForTesting();
        // Index 0 is taken each time because removing a widget shifts the others down. Pages go
        // here and not with nav, so that their destructors still find the database open.
        while (nav.count() > 0) {
            QWidget *w = nav.widget(0);
            nav.removeWidget(w);
            delete w;
        }
        // The Fixture lets go of its own share of the database before the core closes it.
        db.reset();
        DatabaseCore::instance().close();
    }

    // Adds a tree without going through a form. Columns in extra are put in after the defaults and
    // can take the place of one.
    void tree(const QString &uuid, const QString &nom, const Row &extra = {})
    {
        // A created_at of 0 leaves the age as typed: the rows "age 1" and "age 0" of
        // bannerTexts_data count on it. A case about ageing passes a real created_at in extra.
        Row row{{"uuid", uuid}, {"nom", nom}, {"created_at", 0}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row.insert(it->first, it->second);
        db->insert("bonsai", row);
    }
    // Adds a work directly. The type is a QVariant so that a test can store no type at all, or a
    // uuid that names no row. Without doneDate the done_date is NULL, even for a done work, and
    // sorting and shown dates then rest on the planned date. An empty comment is stored as NULL.
    // No created_at is given; sortAndShownDates sets it afterwards.
    void work(const QString &uuid, const QString &tree, const QVariant &type, int done, qint64 planned,
              const QVariant &doneDate = {}, const QString &comment = {}, const QVariant &cover = {})
    {
        db->insert("travail",
                   Row{{"uuid", uuid},
                       {"bonsai_uuid", tree},
                       {"tache_type_uuid", type},
                       {"done", done},
                       {"planned_date", planned},
                       {"done_date", doneDate},
                       {"commentaire", comment.isEmpty() ? QVariant() : QVariant(comment)},
                       {"cover_photo_path", cover}});
    }
    // Adds a photo row and, unless onDisk is false, a small JPEG at its path. With onDisk false
    // the row names a file that does not exist, which is how the tests make a picture that has
    // gone missing.
    QString photo(const QString &uuid, const QString &rel, const QVariant &type, const QString &tree, qint64 createdAt,
                  const QVariant &travail = {}, bool onDisk = true)
    {
        // A file already there is kept. Screenshots write their own pictures first, and two rows
        // may share one path without the second call changing the file.
        if (onDisk && !QFile::exists(root + "/" + rel))
            write(root + "/" + rel, jpeg(marked(40, 30)));
        db->insert("photo",
                   Row{{"uuid", uuid},
                       {"path", rel},
                       {"type", type},
                       {"bonsai_uuid", tree},
                       {"travail_uuid", travail},
                       {"created_at", createdAt}});
        return rel;
    }
    // The default width of 1000 px lies on the wide side of the layout's limit at 600 px; tests of
    // the narrow layout pass 600.
    void show(int width = 1000)
    {
        // A plain page goes underneath first, so the tree page has something to return to when it
        // closes. The count is checked because open() may be called twice in one test.
        if (nav.count() == 0)
            nav.push(new ScreenPage("Collection"));
        nav.resize(width, 800);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
    }
    // Opens the page on the tree as the repository reads it, so inserts have to come before the
    // call to be part of the first load. An unknown uuid gives nullptr and leaves screen as it
    // was. On return the first load has ended.
    BonsaiDetailScreen *open(const QString &uuid, int width = 1000)
    {
        show(width);
        const auto b = BonsaiRepository::instance().fetchBonsaiByUuid(uuid);
        if (!b)
            return nullptr;
        screen = new BonsaiDetailScreen(*b);
        nav.push(screen);
        // Delivers what the push queued before settle() starts to wait.
        QCoreApplication::processEvents();
        settle();
        return screen;
    }
    // A NULL result reads as 0, so the helper suits COUNT queries and not a check that a column is
    // NULL; those use db->scalar() and isNull().
    qint64 count(const QString &sql, const QVariantList &args = {}) { return db->scalar(sql, args).toLongLong(); }
    // The page reads on a worker thread: what a load shows is there once it
    // has ended and its cards are laid out.
    void settle() const
    {
        waitForBackgroundWork();
        QCoreApplication::processEvents();
    }

    // The uuids in the order of the cards. It lists the cards built so far, which for a long list
    // may be fewer than the works of the tree, and leaves out works hidden by the mode, the type
    // filter or the hidden types.
    QStringList cardUuids() const
    {
        QStringList out;
        for (QWidget *card : screen->cards())
            out.append(card->property("travailUuid").toString());
        return out;
    }
    // Null when the work is filtered out or its card is not built yet. Cards are replaced when the
    // list is drawn anew, so the tests look the card up again after a reload or a change of width
    // instead of keeping the pointer.
    QWidget *card(const QString &uuid) const
    {
        for (QWidget *c : screen->cards())
            if (c->property("travailUuid").toString() == uuid)
                return c;
        return nullptr;
    }
    // Needs a card on screen for this work: neither the card nor its badge is checked for null.
    QString badge(const QString &uuid) const { return card(uuid)->findChild<PillBadge *>("workStatusBadge")->text(); }
    // Finds a widget by its object name, below the tree page only. Sheets and pages opened over it
    // are looked for from nav instead. Null means the widget was not built, which the tests keep
    // apart from a widget that exists but is hidden.
    template <class T = QWidget>
    T *find(const char *name) const
    {
        return screen->findChild<T *>(QLatin1String(name));
    }
    // The page uses three classes for its texts, so each is tried in turn under the same name. A
    // label that does not exist gives an empty string, the same as a blank one; bannerTexts relies
    // on this to expect "nothing shown" either way.
    QString labelText(const char *name) const
    {
        if (auto *l = screen->findChild<QLabel *>(QLatin1String(name)))
            return l->text();
        if (auto *e = screen->findChild<ElidedLabel *>(QLatin1String(name)))
            return e->text();
        if (auto *c = screen->findChild<ClampedText *>(QLatin1String(name)))
            return c->text();
        return QString();
    }
    // Sends the click straight to the widget at its centre, in the widget's own coordinates,
    // whatever the scroll position of the page.
    void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    OverlayDialog *hiddenSheet() const { return nav.findChild<OverlayDialog *>("hiddenTypesSheet"); }
    // The tick boxes of the sheet share one object name, so the right one is told by the task
    // type's uuid it carries. Null once the sheet is gone.
    QCheckBox *typeBox(const QString &uuid) const
    {
        for (QCheckBox *b : nav.findChildren<QCheckBox *>("hiddenTypeCheck"))
            if (b->property("tacheTypeUuid").toString() == uuid)
                return b;
        return nullptr;
    }
    // Chooses a type in the filter the way a grower does: opens the sheet, finds the row by its
    // shown label and clicks it. The label must be among the rows shown.
    void pickInFilter(const QString &label)
    {
        click(screen->findChild<FilterChipButton *>("typeFilterChip"));
        auto *sheet = nav.findChild<SearchPickerSheet *>();
        QVERIFY(sheet);
        const int row = sheet->shownLabels().indexOf(label);
        QVERIFY(row >= 0);
        QListView *list = sheet->listView();
        // Rows of a list view are painted and not widgets of their own, so the click goes to the
        // viewport at the centre of the row's rectangle.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
        // Waits until the sheet object is destroyed. Otherwise the next search for a picker sheet
        // could find this one, on its way out.
        QTRY_VERIFY(!nav.findChild<SearchPickerSheet *>());
    }
};

} // namespace

// QtTest runs initTestCase once before the other slots. A slot ending in _data fills a table for
// the slot of the same name, which then runs once for each row and reads its columns with QFETCH.
// Tests about the page build their Fixture inside the slot, so rows never share a database.
class TestBonsaiDetailScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The names and notes these tests give the collection, typed as a grower types them.
        spareGrowerText(QStringLiteral("Taille d'entretien."));
        spareGrowerText(
            QStringLiteral("Rempotage dans un mélange plus drainant, racines épaisses raccourcies d'un tiers, nebari "
                           "nettoyé et deux racines croisées supprimées avant la remise en pot."));
        spareGrowerText(QStringLiteral("pousses de l'année raccourcies à deux feuilles."));
        // Day limits and clock changes are part of what is tested, so the zone is fixed before a
        // local date is made. tzset() makes the C library take up the new value.
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    // What one load gathers: the newest cover candidate (a row without type
    // counts), the newest picture of each face, the works newest first, the
    // mix of the latest done "auto" work with its date, the pot, and the
    // species name repaired from the linked sheet. Nothing is deleted, not
    // even rows whose file is gone.
    void loadGathersEverythingAndDeletesNothing()
    {
        Fixture f;
        f.db->insert("espece", Row{{"uuid", "sp-1"}, {"nom", "Acer palmatum"}});
        f.db->insert("pot",
                     Row{{"uuid", "pot-1"},
                         {"nom", "Pot bleu"},
                         {"forme", "Ovale"},
                         {"couleur", "Bleu"},
                         {"taille", "30 cm"},
                         {"materiau", "Grès"}});
        // The tree holds the typed name "érable" while its linked sheet says "Acer palmatum". The
        // load has to show the sheet's name and also write it to the tree's row, both checked
        // below.
        f.tree("t1", "Érable 🍁", {{"espece", "érable"}, {"espece_uuid", "sp-1"}, {"pot_uuid", "pot-1"}});
        // The row of type "cover" dates from 1000 and the row without type from 5000, so the
        // untyped one wins on age alone. The same holds for the two nebari pictures, where 3000
        // beats 2000.
        f.photo("p-old-cover", "photos/b/old.jpg", "cover", "t1", 1000);
        f.photo("p-untyped", "photos/b/untyped.jpg", QVariant(), "t1", 5000);
        f.photo("p-neb-old", "photos/b/faces/neb1.jpg", "nebari", "t1", 2000);
        f.photo("p-neb-new", "photos/b/faces/neb2.jpg", "nebari", "t1", 3000);
        // No file is written for this one. The load still reports its path; only the tile shows
        // that the picture is missing.
        f.photo("p-gauche-gone", "photos/b/faces/gone.jpg", "gauche", "t1", 3000, {}, false);
        // Both works are done and of the "auto" type, but only the later one has a mix. Its
        // planned date is 1 February and its done date 3 February, and the title expected below,
        // 03/02/2026, shows that the done date counts.
        f.work("w-old", "t1", "tt-rempotage", 1, localMs(2025, 4, 1));
        f.work("w-new", "t1", "tt-rempotage", 1, localMs(2026, 2, 1), localMs(2026, 2, 3, 9, 0));
        f.photo("p-w-gone", "photos/b/travaux/w/gone.jpg", "travail", "t1", 4000, "w-new", false);
        f.db->insert(
            "travaux_substrat",
            Row{{"uuid", "ts-1"}, {"travail_uuid", "w-new"}, {"substrat_nom", "Akadama"}, {"pourcentage", 70}});
        f.db->insert(
            "travaux_substrat",
            Row{{"uuid", "ts-2"}, {"travail_uuid", "w-new"}, {"substrat_nom", "Pouzzolane"}, {"pourcentage", 30}});
        // Counted before the page opens, so that the last checks can tell whether the load removed
        // a row.
        const qint64 photos = f.count("SELECT COUNT(*) FROM photo");

        BonsaiDetailScreen *s = f.open("t1");
        QVERIFY(!s->isLoading());
        // The first load brings the version from nothing to 1. coverAndFaces checks the other
        // side: a replaced face is shown without changing it.
        QCOMPARE(s->photoVersion(), 1);
        QCOMPARE(s->bonsai().coverPhotoPath().value_or(QString()), QStringLiteral("photos/b/untyped.jpg"));
        QCOMPARE(s->facePhotos().value("nebari"), std::optional<QString>("photos/b/faces/neb2.jpg"));
        QCOMPARE(s->facePhotos().value("gauche"), std::optional<QString>("photos/b/faces/gone.jpg"));
        QCOMPARE(s->facePhotos().value("arriere"), std::nullopt);
        QCOMPARE(s->travaux().size(), 2);
        QCOMPARE(s->travaux().first().uuid(), QStringLiteral("w-new"));
        QCOMPARE(s->substratMix().size(), 2);
        QCOMPARE(f.labelText("substratTitle"), QStringLiteral("Substrat (03/02/2026) :"));
        QVERIFY(s->potAssocie());
        QCOMPARE(f.labelText("potName"), QStringLiteral("Pot bleu"));
        // Shape, colour and material are listed; the size "30 cm" stored with the pot is left out
        // of this line.
        QCOMPARE(f.labelText("potDetails"), QStringLiteral("Ovale • Bleu • Grès"));
        QVERIFY(s->especeLiee());
        QCOMPARE(f.labelText("bannerEspece"), QStringLiteral("Espèce : Acer palmatum"));
        QCOMPARE(f.db->scalar("SELECT espece FROM bonsai WHERE uuid = 't1'").toString(),
                 QStringLiteral("Acer palmatum"));
        QVERIFY(f.find("voirFicheButton"));
        QCOMPARE(s->title(), QStringLiteral("Érable 🍁"));
        // The missing face shows its placeholder; no row went away.
        auto *gauche = f.nav.findChild<ImageBox *>("faceTile_gaucheImage");
        QTRY_VERIFY(gauche->showsPlaceholder());
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), photos);
        QVERIFY(f.find("photosEmptyState")->isHidden());
    }

    // A tree whose species, pot or task type is gone still opens.
    void danglingLinksAreShownAsMissing()
    {
        Fixture f;
        // The species and pot links name rows that do not exist, and the cover path uses
        // backslashes. Each link has to count as absent without stopping the load.
        f.tree("t1", "Orme",
               {{"espece", "Orme de Chine"},
                {"espece_uuid", "sp-gone"},
                {"pot_uuid", "pot-gone"},
                {"cover_photo_path", "photos\\bonsai_t1_Orme\\c.jpg"}});
        f.work("w1", "t1", "tt-gone", 1, localMs(2026, 3, 1));
        BonsaiDetailScreen *s = f.open("t1");
        QVERIFY(!s->potAssocie());
        QVERIFY(f.find("noPotLabel"));
        QVERIFY(f.find("associerPotButton"));
        QVERIFY(!s->especeLiee());
        QCOMPARE(f.labelText("bannerEspece"), QStringLiteral("Espèce : Orme de Chine"));
        QVERIFY(!f.find("voirFicheButton"));
        // With no sheet to take a name from, the name typed by the grower stays as it is, on
        // screen and in the row.
        QCOMPARE(f.db->scalar("SELECT espece FROM bonsai WHERE uuid = 't1'").toString(),
                 QStringLiteral("Orme de Chine"));
        QWidget *card = f.card("w1");
        // The type's row is gone, so there is neither a label nor a substrat_mode to read: the
        // card says "Autre" and offers no substrate button.
        QCOMPARE(card->findChild<ElidedLabel *>("cardTypeLabel")->text(), QStringLiteral("Autre"));
        QVERIFY(!card->findChild<QToolButton *>("cardSubstratButton"));
        // The cover stored with "\" is read under the root like any other.
        QVERIFY(f.find("photosEmptyState")->isHidden());
        // Without a work that gives a mix the title has no date in brackets.
        QCOMPARE(f.labelText("substratTitle"), QStringLiteral("Substrat :"));
        QVERIFY(f.find("substratMixEmpty"));
    }

    // Each row gives the columns of a tree and the two lines expected in the banner. As soon as
    // one size is known the others show as "-", with a decimal comma and one decimal; with no size
    // at all the whole line is empty. An age that is not recorded leaves its line empty too.
    void bannerTexts_data()
    {
        QTest::addColumn<Row>("values");
        QTest::addColumn<QString>("age");
        QTest::addColumn<QString>("sizes");
        QTest::newRow("height only") << Row{{"hauteur", 30.0}} << QString()
                                     << QStringLiteral("H : 30,0 cm • L : - cm • D : - cm");
        QTest::newRow("all three") << Row{{"hauteur", 12.5}, {"largeur", 40.0}, {"diametre", 0.1}} << QString()
                                   << QStringLiteral("H : 12,5 cm • L : 40,0 cm • D : 0,1 cm");
        QTest::newRow("age 1") << Row{{"age", 1}} << QStringLiteral("Âge : 1 an") << QString();
        // Zero is a recorded age, so it is shown, and it takes the singular "an" like 1.
        QTest::newRow("age 0") << Row{{"age", 0}} << QStringLiteral("Âge : 0 an") << QString();
        // Recorded 7 years old in 2024, seen in 2026.
        QTest::newRow("age grows with the years")
            << Row{{"age", 7}, {"created_at", localMs(2024, 6, 1)}} << QStringLiteral("Âge : 9 ans") << QString();
    }

    // Opens the same tree with only the row's columns changed, so a line that should not be there
    // can only come from the page. No case gives a species, hence the check that this line is
    // always empty.
    void bannerTexts()
    {
        QFETCH(Row, values);
        QFETCH(QString, age);
        QFETCH(QString, sizes);
        Fixture f;
        f.tree("t1", "Pin", values);
        f.open("t1");
        QCOMPARE(f.labelText("bannerAge"), age);
        QCOMPARE(f.labelText("bannerDimensions"), sizes);
        QVERIFY(f.labelText("bannerEspece").isEmpty());
    }

    // The floating buttons stand in a strip of their own under the page:
    // whatever the scroll, no card, row or action is under one, and
    // scrolled to the end the last work shows whole above them.
    void floatingButtonsCoverNothing_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1280 px") << 1280;
        QTest::newRow("600 px") << 600;
    }
    // Everything is measured in the coordinates of nav. The buttons and the scrolled page have
    // different parents, and their own positions could not be compared.
    void floatingButtonsCoverNothing()
    {
        QFETCH(int, width);
        // The real style sheet changes fonts and margins, and with them the heights measured here.
        // It belongs to the application and not to the Fixture, so the last line of the test
        // removes it for the tests that follow.
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        Fixture f;
        f.tree("t1", "Érable", {{"notes", "Ligature retirée en février."}});
        // Six works with a comment make the page taller than the 800 px window, so there is
        // something to scroll at both widths.
        for (int i = 1; i <= 6; ++i)
            f.work(QString("w%1").arg(i), "t1", "tt-rempotage", 1, localMs(2026, 3, i), {},
                   "Rempotage dans un mélange plus drainant, racines raccourcies.");
        f.open("t1", width);
        f.nav.resize(width, 800);
        QTRY_COMPARE(f.screen->cards().size(), 6);
        auto *scroll = f.screen->findChild<QScrollArea *>("detailScroll");
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // The visible part of the page. As long as the buttons do not cross this rectangle, no
        // scroll position can bring a card under them.
        const QRect viewport(scroll->viewport()->mapTo(&f.nav, QPoint()), scroll->viewport()->size());
        for (QPushButton *fab :
             {f.find<QPushButton>("planInterventionFab"), f.find<QPushButton>("addDoneInterventionFab")}) {
            const QRect fabRect(fab->mapTo(&f.nav, QPoint()), fab->size());
            QVERIFY(f.nav.rect().contains(fabRect));
            QVERIFY2(!fabRect.intersects(viewport), qPrintable(fab->objectName()));
        }
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QWidget *last = f.card(f.cardUuids().constLast());
        for (const char *part : {"cardDeleteButton", "workStatusBadge"}) {
            auto *shown = last->findChild<QWidget *>(QLatin1String(part));
            QVERIFY(shown && shown->isVisible());
            // Contained and not merely crossing: the lowest parts of the last card have to be
            // visible in full once the page is scrolled to its end.
            QVERIFY(viewport.contains(QRect(shown->mapTo(&f.nav, QPoint()), shown->size())));
        }
        qApp->setStyleSheet(QString());
    }

    // In a large window the cover stops growing: the works start within the
    // first screen. The faces are named in words.
    void largeWindowShowsTheWorksAboveTheFold()
    {
        Fixture f;
        f.tree("t1", "Érable");
        f.photo("pc", "photos/b/cover.jpg", "cover", "t1", 1000);
        f.work("w1", "t1", "tt-rempotage", 1, localMs(2026, 3, 2));
        f.open("t1", 1920);
        // open() gives the window a height of 800 px; the full 1080 are set here, and the QTRY
        // macros below wait for the layout to follow.
        f.nav.resize(1920, 1080);
        QTRY_COMPARE(f.screen->cards().size(), 1);
        QWidget *card = f.screen->cards().constFirst();
        QTRY_VERIFY(card->isVisible());
        // The card must begin above 1040 px, so at least 40 px of the window's height are left for
        // it to show in without scrolling.
        QVERIFY2(card->mapTo(&f.nav, QPoint()).y() < 1080 - 40,
                 qPrintable(QString("first work at %1 px").arg(card->mapTo(&f.nav, QPoint()).y())));
        QCOMPARE(f.find<QLabel>("faceLabel_arriere")->text(), QString("ARRIÈRE"));
        QCOMPARE(f.find<QLabel>("faceLabel_nebari")->text(), QString("NEBARI"));
    }

    // Long notes are shown a part at a time, never laid out whole, and never
    // widen the page; notes of a page are shown whole.
    void longNotesStayInsideThePage()
    {
        Fixture f;
        QString notes;
        // Each word begins with an emoji, which takes two UTF-16 units, so a careless cut could
        // fall inside one. The 2000 words make 22890 units, and the long word below brings the
        // notes to 24890.
        for (int i = 0; i < 2000; ++i)
            notes += QStringLiteral("🌿notes%1 ").arg(i);
        notes += QString(2000, QLatin1Char('x')); // one word longer than any line
        f.tree("t1", "Genévrier", {{"notes", notes}});
        f.open("t1", 800);
        auto *label = f.find<QLabel>("bannerNotes");
        QVERIFY(label->text().endsWith("…"));
        // Without its final "…" the shown text has to be an exact beginning of the full one. A cut
        // in the middle of a character or a changed space would fail here.
        QVERIFY((QStringLiteral("Notes : ") + notes).startsWith(label->text().chopped(1)));
        // With 24890 units of notes, fewer than 2489 may be in the label: the rest is not even
        // handed to it.
        QVERIFY(label->text().size() < notes.size() / 10);
        QTRY_VERIFY(label->width() > 0);
        QVERIFY(label->width() <= f.screen->width());
        // A maximum of 0 means the content is no wider than the view, in spite of a word of 2000
        // letters that cannot be broken at a space.
        QCOMPARE(f.screen->findChild<QScrollArea *>("detailScroll")->horizontalScrollBar()->maximum(), 0);
    }

    // 600 px is narrow (stacked banner, column cards); 601 px is wide.
    void layoutFollowsTheWidth()
    {
        Fixture f;
        f.tree("t1", "Pin");
        // 150 letters are over the 100 from which a comment can be unfolded, so the narrow card
        // has to show its toggle.
        f.work("w1", "t1", "tt-taille", 1, localMs(2026, 3, 1), {}, QString(150, QLatin1Char('a')));
        f.open("t1", 600);
        QCOMPARE(f.find("infoBanner")->property("layout").toString(), QStringLiteral("stacked"));
        QVERIFY(f.card("w1")->findChild<ExpandableText *>("cardComment"));
        QVERIFY(!f.card("w1")->findChild<ExpandableText *>("cardComment")->toggleLabel()->isHidden());
        // A work without picture keeps a short band, not a 4:3 placeholder
        // as wide as the window.
        QTRY_VERIFY(f.card("w1")->findChild<QWidget *>("cardPicture")->height() > 0);
        QVERIFY(f.card("w1")->findChild<QWidget *>("cardPicture")->height() <= 80);
        // One pixel more crosses the limit. The layout changes after the resize event and the
        // cards are made again, hence the waits and the new look-up of the card.
        f.nav.resize(601, 800);
        QTRY_COMPARE(f.find("infoBanner")->property("layout").toString(), QStringLiteral("row"));
        QTRY_VERIFY(f.card("w1"));
        QCOMPARE(f.card("w1")->findChild<QWidget *>("cardPicture")->size(), QSize(80, 60));
        // The object name is the same in both layouts but the class is not: an ExpandableText in
        // the narrow card, a ClampedText of two lines in the wide one.
        auto *comment = f.card("w1")->findChild<ClampedText *>("cardComment");
        QCOMPARE(comment->maxLines(), 2);
    }

    // Hidden types: unticked then "Appliquer" writes the setting, lights the
    // dot and hides those works on every tree page; works without a type or
    // with an unknown one stay. The type filter shows a hidden type again.
    void hiddenTypesAndTypeFilter()
    {
        Fixture f;
        f.tree("t1", "Pin");
        f.tree("t2", "Orme");
        // Four works for the first tree, one of each case: a type that stays, a type to hide, no
        // type, an unknown type. The fifth belongs to the second tree and shows that the setting
        // is not kept per tree.
        f.work("w-taille", "t1", "tt-taille", 1, localMs(2026, 3, 1));
        f.work("w-arrosage", "t1", "tt-arrosage", 1, localMs(2026, 3, 2));
        f.work("w-untyped", "t1", QVariant(), 1, localMs(2026, 3, 3));
        f.work("w-unknown", "t1", "tt-gone", 1, localMs(2026, 3, 4));
        f.work("w2-arrosage", "t2", "tt-arrosage", 1, localMs(2026, 3, 5));
        f.open("t1");
        QVERIFY(f.find("hiddenTypesDot")->isHidden());
        QCOMPARE(f.cardUuids().size(), 4);

        // Unticked, then dismissed: nothing changes, nothing is written.
        f.click(f.find("hiddenTypesButton"));
        QVERIFY(f.hiddenSheet());
        f.typeBox("tt-arrosage")->click();
        // The grip raises the sheet to 90 % at most, and closes it when
        // dragged well below 40 %.
        OverlayDialog *sheet = f.hiddenSheet();
        QWidget *grip = sheet->findChild<QWidget *>("sheetGrip");
        // In a window 800 px high the sheet opens at 480 px. Dragging the grip 610 px up would
        // make it 1090 px, so it stops at 90 %, which is 720.
        QCOMPARE(sheet->panelGeometry().height(), int(f.nav.height() * 0.6));
        QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(50, 10));
        QTest::mouseMove(grip, QPoint(50, -600));
        QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(50, -600));
        QCOMPARE(sheet->panelGeometry().height(), int(f.nav.height() * 0.9));
        // From 720 px the grip goes down 690, which leaves about 30 px. That is far under 40 % of
        // the window, 320 px, so letting go closes the sheet.
        QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(50, 10));
        QTest::mouseMove(grip, QPoint(50, 700));
        QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(50, 700));
        QTRY_VERIFY(!f.hiddenSheet());
        // Either no settings file was ever written, or it holds no hidden type: both mean that a
        // dismissed sheet stored nothing.
        QVERIFY(!QFile::exists(SettingsService::storePath()) || SettingsService::hiddenTacheTypeUuids().isEmpty());
        QCOMPARE(f.cardUuids().size(), 4);

        f.click(f.find("hiddenTypesButton"));
        // Ticked again on reopening: the box unticked before the dismissal was forgotten together
        // with the sheet.
        QVERIFY(f.typeBox("tt-arrosage")->isChecked());
        f.typeBox("tt-arrosage")->click();
        f.click(f.hiddenSheet()->findChild<QPushButton *>("applyHiddenTypesButton"));
        QTRY_VERIFY(!f.hiddenSheet());
        QCOMPARE(SettingsService::hiddenTacheTypeUuids(), QStringList{"tt-arrosage"});
        QVERIFY(!f.find("hiddenTypesDot")->isHidden());
        // Newest first: 4, 3 and 1 March. The watering of 2 March is the one left out.
        QCOMPARE(f.cardUuids(), (QStringList{"w-unknown", "w-untyped", "w-taille"}));

        // Chosen in the filter, a hidden type shows; cleared, it hides again.
        f.pickInFilter("Arrosage");
        auto *chip = f.find<FilterChipButton>("typeFilterChip");
        QCOMPARE(chip->label(), QStringLiteral("Arrosage"));
        QVERIFY(chip->isActive());
        // The filter shows the works of the chosen type only, so the works without a type or with
        // an unknown one disappear as well while it is on.
        QCOMPARE(f.cardUuids(), QStringList{"w-arrosage"});
        f.click(chip->clearButton());
        QCOMPARE(chip->label(), QStringLiteral("Tous les types"));
        QCOMPARE(f.cardUuids().size(), 3);

        // Closing the picker without a choice clears a filter.
        f.pickInFilter("Taille");
        QCOMPARE(f.cardUuids(), QStringList{"w-taille"});
        f.click(chip);
        auto *picker = f.nav.findChild<SearchPickerSheet *>();
        QVERIFY(picker);
        picker->reject();
        QTRY_COMPARE(chip->label(), QStringLiteral("Tous les types"));
        QVERIFY(!chip->isActive());

        // Another tree's page reads the same setting.
        f.nav.pop();
        // Opens a second page, after which screen and the helpers refer to the other tree.
        f.open("t2");
        QVERIFY(!f.find("hiddenTypesDot")->isHidden());
        QVERIFY(f.cardUuids().isEmpty());

        // "Tout afficher" then "Appliquer" stores an empty list.
        f.click(f.find("hiddenTypesButton"));
        f.click(f.hiddenSheet()->findChild<QToolButton *>("showAllTypesButton"));
        QVERIFY(f.typeBox("tt-arrosage")->isChecked());
        f.click(f.hiddenSheet()->findChild<QPushButton *>("applyHiddenTypesButton"));
        QTRY_VERIFY(!f.hiddenSheet());
        QVERIFY(SettingsService::hiddenTacheTypeUuids().isEmpty());
        QVERIFY(f.find("hiddenTypesDot")->isHidden());
        QCOMPARE(f.cardUuids(), QStringList{"w2-arrosage"});
    }

    // A filter on a type deleted since reads "Autre" and shows nothing.
    void filterOnDeletedTypeReadsAutre()
    {
        Fixture f;
        f.tree("t1", "Pin");
        f.work("w1", "t1", "tt-taille", 1, localMs(2026, 3, 1));
        f.open("t1");
        f.pickInFilter("Taille");
        // The row is deleted behind the page's back while the filter is on it; the reload has to
        // cope with a chosen type that no longer exists.
        f.db->execute("DELETE FROM tache_type WHERE uuid = 'tt-taille'");
        f.screen->refresh();
        f.settle();
        QCOMPARE(f.find<FilterChipButton>("typeFilterChip")->label(), QStringLiteral("Autre"));
        QCOMPARE(f.cardUuids(), QStringList{"w1"}); // the work keeps its type's uuid
        // The filter keeps the uuid it was given. Once the work no longer carries it nothing
        // matches, and the list is empty although the tree still has a work.
        f.db->execute("UPDATE travail SET tache_type_uuid = NULL");
        f.screen->refresh();
        f.settle();
        QVERIFY(f.cardUuids().isEmpty());
    }

    // The badge compares local calendar days: around midnight and on the
    // 23-hour day of the spring change in Paris.
    void badges_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("planned");
        QTest::addColumn<QString>("badge");
        const QDateTime midnight(QDate(2026, 3, 16), QTime(0, 0));
        // One minute lies between the two moments, yet they fall on different days, so the work is
        // late. The next row has no time between them and is still only planned.
        QTest::newRow("one minute before midnight, seen at midnight")
            << midnight << localMs(2026, 3, 15, 23, 59) << "En retard";
        QTest::newRow("today at midnight") << midnight << localMs(2026, 3, 16, 0, 0) << "Planifié";
        QTest::newRow("yesterday seen before midnight")
            << QDateTime(QDate(2026, 3, 15), QTime(23, 59)) << localMs(2026, 3, 14, 9, 0) << "En retard";
        const QDateTime springDay(QDate(2026, 3, 29), QTime(3, 30)); // 2:00 does not exist that day
        // From 23:30 to 3:30 only three hours pass that night, because the clock jumps from 2:00
        // to 3:00. Dates decide, not hours: the 28th is before the 29th.
        QTest::newRow("spring day, planned the evening before")
            << springDay << localMs(2026, 3, 28, 23, 30) << "En retard";
        QTest::newRow("spring day, planned that morning") << springDay << localMs(2026, 3, 29, 0, 30) << "Planifié";
        // The same in the other direction, on the 25-hour day: the work is due in one hour but
        // tomorrow by date, so it is not late.
        QTest::newRow("autumn day, planned the next morning")
            << QDateTime(QDate(2026, 10, 25), QTime(23, 30)) << localMs(2026, 10, 26, 0, 30) << "Planifié";
    }

    // A done and a planned work are both there, so each mode also shows that it leaves the other
    // kind out.
    void badges()
    {
        QFETCH(QDateTime, now);
        QFETCH(qint64, planned);
        QFETCH(QString, badge);
        Fixture f(now);
        f.tree("t1", "Pin");
        f.work("w-planned", "t1", "tt-taille", 0, planned);
        f.work("w-done", "t1", "tt-taille", 1, localMs(2026, 1, 1));
        f.open("t1");
        // The page opens on the done works; the planned ones need the button.
        QCOMPARE(f.cardUuids(), QStringList{"w-done"});
        QCOMPARE(f.badge("w-done"), QStringLiteral("Réalisé"));
        f.click(f.find("modePlannedButton"));
        QCOMPARE(f.screen->mode(), BonsaiDetailScreen::TravauxMode::planned);
        QCOMPARE(f.cardUuids(), QStringList{"w-planned"});
        QCOMPARE(f.badge("w-planned"), badge);
        QCOMPARE(f.card("w-planned")->findChild<QLabel *>("cardDate")->text(),
                 QDateTime::fromMSecsSinceEpoch(planned).toString("dd/MM/yyyy"));
        f.click(f.find("modePlannedButton")); // pressing the chosen one keeps it
        QVERIFY(f.find<QPushButton>("modePlannedButton")->isChecked());
    }

    // Done works sort and date by their done moment; the button reverses.
    void sortAndShownDates()
    {
        Fixture f;
        f.tree("t1", "Pin");
        // Each work separates the planned date from the done one. The first was planned in January
        // but done on 14 March, so it leads; the second has no done date and sorts by its planned
        // 15 February; the third was planned for 1 March but done on 1 February and comes last.
        f.work("w-yesterday", "t1", "tt-taille", 1, localMs(2026, 1, 10), localMs(2026, 3, 14));
        f.work("w-last-month", "t1", "tt-taille", 1, localMs(2026, 2, 15));
        f.work("w-planned-late", "t1", "tt-taille", 1, localMs(2026, 3, 1), localMs(2026, 2, 1));
        // Two repottings finished the same day: the one entered last is the
        // later one, as the banner's substrate has it.
        f.work("w-entered-first", "t1", "tt-taille", 1, localMs(2026, 3, 5), localMs(2026, 3, 5));
        f.work("w-entered-last", "t1", "tt-taille", 1, localMs(2026, 3, 5), localMs(2026, 3, 5));
        // Same planned and done day for both, so only created_at can separate them. It is set here
        // because work() does not take it.
        f.db->execute("UPDATE travail SET created_at = 1000 WHERE uuid = 'w-entered-first'");
        f.db->execute("UPDATE travail SET created_at = 2000 WHERE uuid = 'w-entered-last'");
        f.open("t1");
        QCOMPARE(f.cardUuids(),
                 (QStringList{"w-yesterday", "w-entered-last", "w-entered-first", "w-last-month", "w-planned-late"}));
        QCOMPARE(f.card("w-yesterday")->findChild<QLabel *>("cardDate")->text(), QStringLiteral("14/03/2026"));
        auto *sort = f.find<QToolButton>("sortButton");
        QCOMPARE(sort->toolTip(), QStringLiteral("Tri : récents → anciens"));
        f.click(sort);
        QCOMPARE(sort->toolTip(), QStringLiteral("Tri : anciens → récents"));
        // The exact reverse of the first list, including the two works of the same day: the tie is
        // turned round too and does not keep its place.
        QCOMPARE(f.cardUuids(),
                 (QStringList{"w-planned-late", "w-last-month", "w-entered-first", "w-entered-last", "w-yesterday"}));
    }

    // Which picture a card shows, and that its area opens the work's photos.
    void cardPictures()
    {
        Fixture f;
        f.tree("t1", "Pin");
        // The stored cover names a path that none of the work's photos has. The card then falls
        // back to a photo of the work, and of the two the older one, at 1000, is expected.
        f.work("w-stale-cover", "t1", "tt-taille", 1, localMs(2026, 3, 1), {}, {}, "photos/x/elsewhere.jpg");
        f.photo("p-new", "photos/x/new.jpg", "travail", "t1", 2000, "w-stale-cover");
        f.photo("p-old", "photos/x/old.jpg", "travail", "t1", 1000, "w-stale-cover");
        // With no photo row to compare against, the stored cover path is used as it is, even
        // though no file was written for it.
        f.work("w-cover-only", "t1", "tt-taille", 1, localMs(2026, 3, 2), {}, {}, "photos/x/cover.jpg");
        f.work("w-none", "t1", "tt-taille", 1, localMs(2026, 3, 3));
        f.open("t1");
        // Fetches a work from the page's own list by uuid. The last line only gives the function a
        // value in every case; the uuids asked for below are all in the list.
        const auto work = [&](const QString &uuid) {
            for (const Travail &t : f.screen->travaux())
                if (t.uuid() == uuid)
                    return t;
            return f.screen->travaux().first();
        };
        QCOMPARE(f.screen->cardPicturePath(work("w-stale-cover")), QStringLiteral("photos/x/old.jpg"));
        QCOMPARE(f.screen->cardPicturePath(work("w-cover-only")), QStringLiteral("photos/x/cover.jpg"));
        QCOMPARE(f.screen->cardPicturePath(work("w-none")), QString());
        f.click(f.card("w-none")->findChild<QWidget *>("cardPicture"));
        InterventionPhotosSheet *sheet = nullptr;
        // The sheet is searched from the window and may appear a little later than the click, so
        // the search itself is repeated until it gives a result.
        QTRY_VERIFY((sheet = f.nav.window()->findChild<InterventionPhotosSheet *>()));
        QVERIFY(!sheet->findChild<QLabel *>("sheetEmptyText")->isHidden());
        sheet->reject();
    }

    // From the empty state to a cover, then a replaced cover: one "cover"
    // row, the tree's columns follow, the old file goes. A face is set at
    // once when empty, after the question when it has a picture.
    void coverAndFaces()
    {
        Fixture f;
        f.tree("t1", "Pin noir");
        f.open("t1");
        QVERIFY(!f.find("photosEmptyState")->isHidden());
        const QString first = write(f.env.home() + "/pick/first.jpg", jpeg(marked(80, 60)));
        const QString second = write(f.env.home() + "/pick/second.png", png(marked(60, 60)));

        Pickers::queueAnswer(std::nullopt); // cancelled: nothing happens
        f.click(f.find("addMainPhotoButton"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 0);

        // A file dialog answers with a list of paths, even for one picture; nullopt, used above,
        // stands for a cancelled dialog.
        Pickers::queueAnswer(QStringList{first});
        f.click(f.find("addMainPhotoButton"));
        QTRY_VERIFY(f.find("photosEmptyState")->isHidden());
        const QString cover1 = f.db->scalar("SELECT cover_photo_path FROM bonsai WHERE uuid = 't1'").toString();
        // The folder is made of the tree's uuid and its name, with the space of "Pin noir" turned
        // into an underscore.
        QVERIFY(cover1.startsWith("photos/bonsai_t1_Pin_noir/photo_"));
        QCOMPARE(f.db->scalar("SELECT cover_photo_uuid FROM bonsai").toString(),
                 f.db->scalar("SELECT uuid FROM photo WHERE type = 'cover'").toString());
        QCOMPARE(SnackBar::find(f.screen)->text(), QStringLiteral("🌿 Nouvelle photo principale enregistrée"));

        // Moves the test clock on by a second, so that the second picture is stored at a later
        // moment than the first.
        Clock::advanceMs(1000);
        Pickers::queueAnswer(QStringList{second});
        f.click(f.find("coverCameraButton"));
        QTRY_VERIFY(f.db->scalar("SELECT cover_photo_path FROM bonsai").toString() != cover1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE bonsai_uuid = 't1' AND type = 'cover'"), 1);
        QVERIFY(!QFile::exists(f.root + "/" + cover1));
        QCOMPARE(f.screen->bonsai().coverPhotoPath(),
                 std::optional<QString>(f.db->scalar("SELECT cover_photo_path FROM bonsai").toString()));

        // An empty face opens the file dialog at once.
        ConfirmDialog::clearQueuedAnswers();
        Pickers::queueAnswer(QStringList{first});
        f.click(f.find("faceCameraButton_nebari"));
        // lastQuestion() is empty again after the clearing above, so an empty text proves that the
        // click on an empty face asked nothing.
        QVERIFY(ConfirmDialog::lastQuestion().isEmpty());
        const QString face1 = f.screen->facePhotos().value("nebari").value_or(QString());
        QVERIFY(face1.startsWith("photos/bonsai_t1_Pin_noir/faces/photo_"));
        QCOMPARE(f.nav.findChild<ImageBox *>("faceTile_nebariImage")->path(), face1);
        const int version = f.screen->photoVersion();

        // "Annuler" to the question opens no file dialog.
        const int asked = int(Pickers::requestsSeen().size());
        ConfirmDialog::queueAnswer(false);
        f.click(f.find("faceCameraButton_nebari"));
        QCOMPARE(ConfirmDialog::lastQuestion(), QStringLiteral("Souhaitez-vous remplacer cette photo ?"));
        QCOMPARE(int(Pickers::requestsSeen().size()), asked);

        Clock::advanceMs(1000);
        ConfirmDialog::queueAnswer(true);
        Pickers::queueAnswer(QStringList{second});
        f.click(f.find("faceCameraButton_nebari"));
        const QString face2 = f.screen->facePhotos().value("nebari").value_or(QString());
        // The stored name keeps the kind of file picked: the second choice is a PNG where the
        // first was a JPEG.
        QVERIFY(face2 != face1 && face2.endsWith(".png"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE bonsai_uuid = 't1' AND type = 'nebari'"), 1);
        QVERIFY(!QFile::exists(f.root + "/" + face1));
        QCOMPARE(f.screen->photoVersion(), version); // shown without a reload
        QCOMPARE(f.nav.findChild<ImageBox *>("faceTile_nebariImage")->path(), face2);
    }

    // The new cover is stored before the old one goes: a pick that cannot be
    // stored leaves the old cover whole, and an old file that another row
    // still names stays on the disk.
    void oldCoverGoesOnlyAfterTheNewOneIsStored()
    {
        Fixture f;
        f.tree("t1", "Pin", {{"cover_photo_path", "photos/b/old.jpg"}});
        f.work("w1", "t1", "tt-taille", 1, localMs(2026, 3, 1));
        // The type "bonsai_cover" counts as a cover as well as "cover": this row has to go once a
        // new cover is stored.
        f.photo("p-old", "photos/b/old.jpg", "bonsai_cover", "t1", 1000);
        f.open("t1");
        QCOMPARE(f.screen->bonsai().coverPhotoPath(), std::optional<QString>("photos/b/old.jpg"));

        // No file was written at this path, so storing the pick has to fail. Row, file and the
        // tree's column are then checked one by one.
        Pickers::queueAnswer(QStringList{f.env.home() + "/nowhere.jpg"});
        f.click(f.find("coverCameraButton"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE uuid = 'p-old'"), 1);
        QVERIFY(QFile::exists(f.root + "/photos/b/old.jpg"));
        QCOMPARE(f.db->scalar("SELECT cover_photo_path FROM bonsai").toString(), QStringLiteral("photos/b/old.jpg"));
        QCOMPARE(
            SnackBar::find(f.screen)->text(),
            QStringLiteral(
                "Photo non ajoutée : la photo choisie est introuvable (« nowhere.jpg »), choisissez-la de nouveau"));

        // The same file is also one of a work's photos.
        f.photo("p-work", "photos/b/old.jpg", "travail", "t1", 1500, "w1");
        Pickers::queueAnswer(QStringList{write(f.env.home() + "/new.jpg", jpeg(marked(40, 30)))});
        f.click(f.find("coverCameraButton"));
        QTRY_COMPARE(f.count("SELECT COUNT(*) FROM photo WHERE uuid = 'p-old'"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE uuid = 'p-work'"), 1);
        QVERIFY(QFile::exists(f.root + "/photos/b/old.jpg"));
    }

    // A cover or face that cannot be stored is reported to the grower, and
    // the picture in place stays: a file that is missing or does not read as
    // a picture is refused before anything is stored or removed, a full disk
    // fails the copy.
    void pictureThatCannotBeStoredIsReported_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("message");
        // Only the beginning of these two messages is compared, because the reason of the failure
        // follows. The messages for a missing or unreadable file are written out in full.
        const QString cover = "La photo principale n’a pas été enregistrée : ";
        const QString face = "La photo « GAUCHE » n’a pas été enregistrée : ";
        QTest::newRow("cover, missing file")
            << "coverCameraButton"
            << "missing"
            << "Photo non ajoutée : la photo choisie est introuvable (« nowhere.jpg »), choisissez-la de nouveau";
        QTest::newRow("cover, not a picture") << "coverCameraButton"
                                              << "text"
                                              << "Photo non ajoutée : « notimage.jpg » n’est pas une image lisible";
        QTest::newRow("cover, full disk") << "coverCameraButton"
                                          << "full" << cover;
        QTest::newRow("face, missing file")
            << "faceCameraButton_gauche"
            << "missing"
            << "Photo non ajoutée : la photo choisie est introuvable (« nowhere.jpg »), choisissez-la de nouveau";
        QTest::newRow("face, not a picture") << "faceCameraButton_gauche"
                                             << "text"
                                             << "Photo non ajoutée : « notimage.jpg » n’est pas une image lisible";
        QTest::newRow("face, full disk") << "faceCameraButton_gauche"
                                         << "full" << face;
        // Two ways for the disk to fail: "full" limits the size a file may reach, "nospace" makes
        // writing fail with ENOSPC. The second also has its wording and its length on screen
        // checked.
        QTest::newRow("cover, no space left") << "coverCameraButton"
                                              << "nospace" << cover;
        QTest::newRow("face, no space left") << "faceCameraButton_gauche"
                                             << "nospace" << face;
    }
    // The tree starts with both a cover and a left face in place, so each case can check that
    // neither the targeted picture nor the other one changed.
    void pictureThatCannotBeStoredIsReported()
    {
        QFETCH(QString, button);
        QFETCH(QString, cause);
        QFETCH(QString, message);
        Fixture f;
        f.tree("t1", "Pin", {{"cover_photo_path", "photos/b/old.jpg"}, {"cover_photo_uuid", "p-old"}});
        f.photo("p-old", "photos/b/old.jpg", "cover", "t1", 1000);
        f.photo("p-face", "photos/b/faces/g.jpg", "gauche", "t1", 1000);
        // photo() has already put a JPEG here; plain text replaces it. The old files need only
        // exist, since the checks look at their presence and not at their content.
        write(f.root + "/photos/b/old.jpg", "old cover");
        write(f.root + "/photos/b/faces/g.jpg", "old face");
        f.open("t1");
        // A picture whose copy cannot fit under the limit below.
        QImage noise(300, 300, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, random.generate() | 0xff000000u);
        const QString picked = cause == "missing" ? f.env.home() + "/nowhere.jpg"
            : cause == "text"                     ? write(f.env.home() + "/notimage.jpg", "ceci n'est pas une image")
                                                  : write(f.env.home() + "/big.jpg", jpeg(noise));
        // Only the face buttons ask before replacing. For the cover the answer stays in the queue
        // until the Fixture clears it.
        ConfirmDialog::queueAnswer(true); // replace the face in place
        Pickers::queueAnswer(QStringList{picked});
        {
            // The inner block limits the failing disk to the click. Both guards end at its brace,
            // before the checks and the closing of the database need to write again.
            std::optional<FileSizeLimit> full;
            if (cause == "full")
                full.emplace(16 * 1024);
            std::optional<DiskRefusal> noSpace;
            if (cause == "nospace")
                noSpace.emplace(ENOSPC);
            f.click(f.find(qPrintable(button)));
        }
        QTRY_VERIFY(SnackBar::find(f.screen));
        const QString said = SnackBar::find(f.screen)->text();
        QVERIFY2(said.startsWith(message), qPrintable(said));
        if (cause == "nospace") {
            // What to do, in two lines at most, without the collection's inner folders.
            QVERIFY2(said.contains("Le disque est plein") && !said.contains("photos") && !said.contains(f.root),
                     qPrintable(said));
            auto *label = SnackBar::find(f.screen)->findChild<QLabel *>("snackBarText");
            QVERIFY(label);
            const QFontMetrics metrics(label->font());
            // Lays the text out in the label's own width and font and divides the height by that
            // of a line, which gives the number of lines it takes on screen.
            const int lines =
                metrics.boundingRect(label->contentsRect(), Qt::TextWordWrap, said).height() / metrics.lineSpacing();
            QVERIFY2(lines <= 2, qPrintable(QString("%1 lines: %2").arg(lines).arg(said)));
        }
        // The two rows from the start and no more: a failed pick leaves no row for the new
        // picture. The empty deletion_log below shows that the old ones were not removed and put
        // back.
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 2);
        QCOMPARE(f.db->scalar("SELECT cover_photo_path FROM bonsai").toString(), QStringLiteral("photos/b/old.jpg"));
        QCOMPARE(f.db->scalar("SELECT path FROM photo WHERE uuid = 'p-face'").toString(),
                 QStringLiteral("photos/b/faces/g.jpg"));
        QVERIFY(QFile::exists(f.root + "/photos/b/old.jpg") && QFile::exists(f.root + "/photos/b/faces/g.jpg"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
    }

    // Replacing the cover or a face deletes the old picture as the viewer
    // does: with its tombstone, for the next transfer.
    void replacedPicturesLeaveTombstones()
    {
        Fixture f;
        f.tree("t1", "Pin", {{"cover_photo_path", "photos/b/old.jpg"}, {"cover_photo_uuid", "p-old"}});
        f.photo("p-old", "photos/b/old.jpg", "cover", "t1", 1000);
        f.photo("p-face", "photos/b/faces/g.jpg", "gauche", "t1", 1000);
        f.open("t1");
        Pickers::queueAnswer(QStringList{write(f.env.home() + "/new.jpg", jpeg(marked(40, 30)))});
        f.click(f.find("coverCameraButton"));
        QTRY_COMPARE(f.count("SELECT COUNT(*) FROM photo WHERE uuid = 'p-old'"), 0);
        ConfirmDialog::queueAnswer(true);
        Pickers::queueAnswer(QStringList{write(f.env.home() + "/face.jpg", jpeg(marked(30, 30)))});
        f.click(f.find("faceCameraButton_gauche"));
        QTRY_COMPARE(f.count("SELECT COUNT(*) FROM photo WHERE uuid = 'p-face'"), 0);
        // One tombstone for each replaced picture, under the uuid of the old row. The new pictures
        // have rows of their own and are not in the log.
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = 'photo' AND uuid IN ('p-old', 'p-face')"), 2);
    }

    // Deleting the cover in the viewer: the tree is read again, so the page
    // neither shows nor keeps the path of the deleted picture.
    void coverDeletedInTheViewer()
    {
        Fixture f;
        f.tree("t1", "Pin", {{"cover_photo_path", "photos/b/c.jpg"}, {"cover_photo_uuid", "p-cover"}});
        f.photo("p-cover", "photos/b/c.jpg", "cover", "t1", 1000);
        f.photo("p-face", "photos/b/faces/d.jpg", "droite", "t1", 1000);
        f.open("t1");
        f.click(f.find("coverPanel"));
        PhotoViewer *viewer = nullptr;
        QTRY_VERIFY((viewer = qobject_cast<PhotoViewer *>(f.nav.currentPage())));
        ConfirmDialog::queueAnswer(true);
        viewer->deleteCurrentPhoto();
        // The viewer closes by itself after the deletion. The page then reads the tree again on
        // its worker thread, so settle() has to follow before its data are checked.
        QTRY_COMPARE(f.nav.currentPage(), f.screen);
        f.settle();
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE uuid = 'p-cover'"), 0);
        QVERIFY(!QFile::exists(f.root + "/photos/b/c.jpg"));
        QCOMPARE(f.screen->bonsai().coverPhotoPath().value_or(QString()), QString());
        // The column itself is emptied. Were only the photo row deleted, the next load would bring
        // back the path of a file that is gone.
        QVERIFY(f.db->scalar("SELECT cover_photo_path FROM bonsai").isNull());
        // The face keeps the full section; the cover panel offers to add one.
        QVERIFY(f.find("photosEmptyState")->isHidden());
        QVERIFY(f.nav.findChild<ImageBox *>("coverPanelImage")->path().isEmpty());

        // A face opens the viewer; deleting it brings its arrow back.
        f.click(f.find("faceTile_droite"));
        QTRY_VERIFY((viewer = qobject_cast<PhotoViewer *>(f.nav.currentPage())));
        ConfirmDialog::queueAnswer(true);
        viewer->deleteCurrentPhoto();
        QTRY_COMPARE(f.nav.currentPage(), f.screen);
        f.settle();
        QCOMPARE(f.screen->facePhotos().value("droite"), std::nullopt);
        // With the cover already gone, this was the last picture of the tree, so the section
        // returns to its empty state.
        QVERIFY(!f.find("photosEmptyState")->isHidden());
    }

    // The cover deleted in the gallery: back on the page the tree is read
    // again and shows no cover, and the form's save, which changed nothing
    // of the cover, does not write the deleted one back.
    void coverDeletedInTheGalleryStaysDeleted()
    {
        Fixture f;
        f.tree("t1", "Pin", {{"cover_photo_path", "photos/b/c.jpg"}, {"cover_photo_uuid", "p-cover"}});
        f.photo("p-cover", "photos/b/c.jpg", "cover", "t1", 1000);
        f.open("t1");
        f.click(f.find("galleryButton"));
        BonsaiGalleryScreen *gallery = nullptr;
        QTRY_VERIFY((gallery = qobject_cast<BonsaiGalleryScreen *>(f.nav.currentPage())));
        QTRY_COMPARE(gallery->filteredPhotos().size(), 1);
        // Index 0 is the cover, the only photo in the gallery.
        gallery->openViewer(0);
        auto *viewer = qobject_cast<PhotoViewer *>(f.nav.currentPage());
        QVERIFY(viewer);
        ConfirmDialog::queueAnswer(true);
        viewer->findChild<QToolButton *>("viewerDeleteButton")->click();
        // Deleting from here returns to the gallery, one page above the tree; the tree page is
        // reached only with the back button below.
        QTRY_COMPARE(f.nav.currentPage(), gallery);
        f.click(gallery->findChild<QAbstractButton *>("appBarBack"));
        QTRY_COMPARE(f.nav.currentPage(), f.screen);
        f.settle();
        QCOMPARE(f.screen->bonsai().coverPhotoPath().value_or(QString()), QString());
        QVERIFY(f.nav.findChild<ImageBox *>("coverPanelImage")->path().isEmpty());

        // Saves the form without touching a field. A form filled from a tree read before the
        // deletion would write the old cover path back into the row.
        f.click(f.find("editBonsaiButton"));
        QTRY_VERIFY(qobject_cast<AddBonsaiScreen *>(f.nav.currentPage()));
        f.click(f.nav.currentPage()->findChild<QAbstractButton *>("bonsaiSaveButton"));
        QTRY_COMPARE(f.nav.currentPage(), f.screen);
        QVERIFY(f.db->scalar("SELECT cover_photo_path FROM bonsai").isNull());
        QVERIFY(f.db->scalar("SELECT cover_photo_uuid FROM bonsai").isNull());
    }

    // A pot that cannot be linked is said to the grower, and the tree keeps
    // its pot.
    void potThatCannotBeLinkedIsSaidSo()
    {
        Fixture f;
        f.db->insert("pot", Row{{"uuid", "pot-b"}, {"nom", "Bleu"}});
        f.tree("t1", "Pin");
        f.open("t1");
        // Makes the database refuse any change of a tree's pot from here on. It is created after
        // the page has opened, so the first load runs as usual.
        f.db->execute("CREATE TRIGGER refuse BEFORE UPDATE OF pot_uuid ON bonsai "
                      "BEGIN SELECT RAISE(ABORT, 'refusé'); END");
        f.pickerAnswers = {PotPickerResult{PotPickerResult::Kind::Pot, Pot("Bleu", {.uuid = QStringLiteral("pot-b")})}};
        f.click(f.find("associerPotButton"));
        QTRY_VERIFY(SnackBar::find(f.screen));
        QVERIFY2(
            SnackBar::find(f.screen)->text().startsWith(QStringLiteral("Le pot n’a pas pu être associé à l’arbre : ")),
            qPrintable(SnackBar::find(f.screen)->text()));
        QVERIFY(f.db->scalar("SELECT pot_uuid FROM bonsai WHERE uuid = 't1'").isNull());
        f.settle();
        QVERIFY(!f.screen->potAssocie());
        saveScreenshotAtWidths(&f.nav, QStringLiteral("tree_pot_not_linked"));
    }

    // The pot picker loop: a cancel still reloads; "new pot" passes through
    // the pot form and comes back with the last pot by name chosen; a pot
    // is linked at once; "Dissocier" unlinks without a question.
    void potPickerLoop()
    {
        Fixture f;
        f.db->insert("pot", Row{{"uuid", "pot-b"}, {"nom", "Bleu"}});
        f.db->insert("pot", Row{{"uuid", "pot-used"}, {"nom", "Autre arbre"}});
        f.tree("t1", "Pin");
        f.tree("t2", "Orme", {{"pot_uuid", "pot-used"}});
        f.open("t1");
        // Created after the first load, so it counts only the reloads that follow.
        QSignalSpy loads(f.screen, &BonsaiDetailScreen::loaded);

        f.click(f.find("associerPotButton"));
        QCOMPARE(f.pickerCalls.size(), 1);
        // Two pots exist, but "Autre arbre" belongs to the second tree, so a single one is
        // offered.
        QCOMPARE(f.pickerCalls[0].first.size(), 1); // the other tree's pot is not offered
        f.settle();
        QCOMPARE(loads.count(), 1);
        QVERIFY(f.db->scalar("SELECT pot_uuid FROM bonsai WHERE uuid = 't1'").isNull());

        f.pickerAnswers = {PotPickerResult{PotPickerResult::Kind::NewPot, std::nullopt}};
        f.click(f.find("associerPotButton"));
        // No wait is needed: the picker of the Fixture answers inside the click, and the form is
        // pushed at once.
        ScreenPage *form = f.nav.currentPage();
        QCOMPARE(form->objectName(), QStringLiteral("addPotScreen"));
        // The form is not filled in; its two effects are produced by hand instead, the row in the
        // table here and the potSaved signal below.
        f.db->insert("pot", Row{{"uuid", "pot-new"}, {"nom", "Ardoise"}}); // made in the form
        f.db->insert("pot", Row{{"uuid", "pot-z"}, {"nom", "Zinc"}});
        auto *potForm = qobject_cast<AddPotScreen *>(form);
        QVERIFY(potForm);
        Q_EMIT potForm->potSaved(Pot("Ardoise", {.uuid = QStringLiteral("pot-new")}));
        // Queued before the pop, because closing the form with true brings the picker up again.
        f.pickerAnswers = {PotPickerResult{PotPickerResult::Kind::Pot, Pot("Zinc", {.uuid = QStringLiteral("pot-z")})}};
        f.nav.pop(true);
        f.settle();
        // One call cancelled, one answered with "new pot", one after the form.
        QCOMPARE(f.pickerCalls.size(), 3);
        // The pot just made is offered first, found by its uuid rather than
        // as the last by name.
        QCOMPARE(f.pickerCalls[2].second->uuid(), QStringLiteral("pot-new"));
        // "Zinc" was chosen although "Ardoise" was preselected: the answer of the picker counts,
        // not its suggestion.
        QCOMPARE(f.db->scalar("SELECT pot_uuid FROM bonsai WHERE uuid = 't1'").toString(), QStringLiteral("pot-z"));
        QCOMPARE(f.labelText("potName"), QStringLiteral("Zinc"));
        QVERIFY(f.screen->findChild<ImageBox *>("potThumbnail")->path().isEmpty());

        // The linked pot shows its newest cover picture when it has no cover path.
        f.db->insert("photo",
                     Row{{"uuid", "pp1"},
                         {"path", "photos/pot/a.jpg"},
                         {"type", "pot"},
                         {"pot_uuid", "pot-z"},
                         {"created_at", 2000}});
        // Older than the picture above, 1000 against 2000, but of type "pot_cover", and so it is
        // the one the thumbnail has to show.
        f.db->insert("photo",
                     Row{{"uuid", "pp2"},
                         {"path", "photos/pot/c.jpg"},
                         {"type", "pot_cover"},
                         {"pot_uuid", "pot-z"},
                         {"created_at", 1000}});
        f.screen->refresh();
        QTRY_COMPARE(f.screen->findChild<ImageBox *>("potThumbnail")->path(), QStringLiteral("photos/pot/c.jpg"));

        // The card is named for a screen reader by the pot it opens.
        QCOMPARE(f.find("potCard")->accessibleName(), QStringLiteral("Pot associé : Zinc"));
        f.click(f.find("potCard"));
        QTRY_COMPARE(f.nav.currentPage()->objectName(), QStringLiteral("potDetailScreen"));
        f.nav.pop();
        f.click(f.find("dissocierPotButton"));
        // Checked before settle(): the link is removed during the click itself, and only the
        // display waits for the reload.
        QVERIFY(f.db->scalar("SELECT pot_uuid FROM bonsai WHERE uuid = 't1'").isNull());
        f.settle();
        QVERIFY(f.find("noPotLabel"));
    }

    // An unlink the database refuses is told, and the pot stays linked.
    void refusedUnlinkIsTold()
    {
        Fixture f;
        f.db->insert("pot", Row{{"uuid", "pot-b"}, {"nom", "Bleu"}});
        f.tree("t1", "Pin", {{"pot_uuid", "pot-b"}});
        f.open("t1");
        // Injected after the page has opened and limited to UPDATE statements, so that the unlink
        // is what meets the full disk. It is cleared right after the click.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "UPDATE");
        f.click(f.find("dissocierPotButton"));
        SqliteDatabase::clearFaultsForTesting();
        QVERIFY(SnackBar::find(f.screen));
        QVERIFY2(SnackBar::find(f.screen)->text().startsWith(
                     "Le pot n’a pas pu être dissocié de l’arbre : Le disque est plein"),
                 qPrintable(SnackBar::find(f.screen)->text()));
        QCOMPARE(f.db->scalar("SELECT pot_uuid FROM bonsai WHERE uuid = 't1'").toString(), QStringLiteral("pot-b"));
        QCOMPARE(f.labelText("potName"), QStringLiteral("Bleu"));
    }

    // Deleting the tree: asked first; the page becomes one progress
    // indicator, then closes with `true`, leaving no row, folder or
    // reminder of the tree and its tombstone.
    void deleteTree()
    {
        Fixture f;
        f.tree("t1", "Pin");
        // A second tree without works, which has to survive: the last checks count it in the table
        // and in the repository's list.
        f.tree("t2", "Orme");
        f.work("w1", "t1", "tt-rempotage", 1, localMs(2026, 3, 1));
        f.db->insert("travaux_substrat", Row{{"uuid", "ts1"}, {"travail_uuid", "w1"}, {"substrat_nom", "Akadama"}});
        // One picture in the tree's folder and one deep below it, so the folder goes away only if
        // its whole content is removed.
        f.photo("p1", "photos/bonsai_t1_Pin/photo_1.jpg", "cover", "t1", 1000);
        f.photo("p2", "photos/bonsai_t1_Pin/travaux/travail_w1_Pin/photo_2.jpg", "travail", "t1", 1000, "w1");
        f.db->insert("culture_template", Row{{"uuid", "ct1"}, {"nom", "Printemps"}});
        f.db->insert("bonsai_culture_template", Row{{"uuid", "bct1"}, {"bonsai_uuid", "t1"}, {"template_uuid", "ct1"}});
        f.db->insert("notifications",
                     Row{{"uuid", "n1"}, {"bonsai_uuid", "t1"}, {"travail_uuid", "w1"}, {"dateTime", 1}});
        f.open("t1");
        bool popped = false, result = false;
        // Keeps the result the page closes with, since the page itself may no longer exist when it
        // is checked.
        connect(&f.nav, &Navigator::pagePopped, [&](bool r) {
            popped = true;
            result = r;
        });

        // First the refusal: the question is asked, and neither the page nor the row changes.
        ConfirmDialog::queueAnswer(false);
        f.click(f.find("deleteBonsaiButton"));
        QVERIFY(ConfirmDialog::lastQuestion().startsWith("Ce bonsaï, toutes ses interventions"));
        QVERIFY(!f.screen->isDeleting());
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE uuid = 't1'"), 1);

        ConfirmDialog::queueAnswer(true);
        // Becomes null if the page is destroyed, which a plain pointer such as screen would not
        // show. The page closes itself in this test.
        QPointer<BonsaiDetailScreen> page(f.screen);
        f.click(f.find("deleteBonsaiButton"));
        // Checked without a wait: the click only starts the deletion, so the progress indicator is
        // already up and the page has not closed yet.
        QVERIFY(page->isDeleting());
        QVERIFY(page->findChild<QWidget *>("deletingView")->isVisible());
        QVERIFY(!page->findChild<QWidget *>("appBar")->isVisible());
        QTRY_VERIFY(popped);
        QVERIFY(result);
        for (const char *sql :
             {"SELECT COUNT(*) FROM bonsai WHERE uuid = 't1'", "SELECT COUNT(*) FROM travail WHERE bonsai_uuid = 't1'",
              "SELECT COUNT(*) FROM travaux_substrat WHERE uuid = 'ts1'",
              "SELECT COUNT(*) FROM photo WHERE bonsai_uuid = 't1'",
              "SELECT COUNT(*) FROM bonsai_culture_template WHERE bonsai_uuid = 't1'",
              "SELECT COUNT(*) FROM notifications WHERE bonsai_uuid = 't1'"})
            QVERIFY2(f.count(sql) == 0, sql);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 't1' AND type = 'bonsai'"), 1);
        QVERIFY(!QDir(f.root + "/photos/bonsai_t1_Pin").exists());
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai"), 1);
        const QList<Bonsai> listed = BonsaiRepository::instance().fetchAllBonsais();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().uuid(), QStringLiteral("t2"));
    }

    // One failing statement has to undo the whole deletion: tree and work are still there and no
    // tombstone is left, which would otherwise announce the removal of a tree that exists. The
    // page leaves its progress indicator, shows its bar again and says what happened.
    void failedDeletionKeepsTheTree()
    {
        Fixture f;
        f.tree("t1", "Pin");
        f.work("w1", "t1", "tt-taille", 1, localMs(2026, 3, 1));
        f.open("t1");
        // Strikes at the works, in the middle of the deletion and not at its start, so that steps
        // made before it would show if they were not undone.
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, "DELETE FROM travail");
        ConfirmDialog::queueAnswer(true);
        f.click(f.find("deleteBonsaiButton"));
        QTRY_VERIFY(!f.screen->isDeleting());
        QCOMPARE(f.nav.currentPage(), f.screen);
        QVERIFY(f.find("appBar")->isVisible());
        QCOMPARE(SnackBar::find(f.screen)->text(), QStringLiteral("Erreur lors de la suppression du bonsaï"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE uuid = 't1'"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE uuid = 'w1'"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 't1'"), 0);
        // The grower reads only the short sentence; the message with the cause after the colon
        // goes to the developer log.
        QVERIFY(f.env.log().has(Log::Channel::Developer, "❌ Erreur lors de la suppression du bonsaï : "));
    }

    // Every action opens its screen, and the page reads the tree again on
    // return, whatever the screen answers: any of them may have changed it.
    void actionsOpenTheirScreens_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("screen");
        QTest::newRow("care follow-up") << "suiviSoinsButton"
                                        << "suiviSoinsScreen";
        QTest::newRow("apply programme") << "applyTemplateButton"
                                         << "applyTemplateScreen";
        QTest::newRow("gallery") << "galleryButton"
                                 << "bonsaiGalleryScreen";
        QTest::newRow("calendar") << "calendarButton"
                                  << "calendrierGlobalScreen";
        QTest::newRow("edit") << "editBonsaiButton"
                              << "addBonsaiScreen";
        // This button sits on a card and not on the page. It exists because the work of the test
        // is of the repotting type, which has a substrat_mode.
        QTest::newRow("card substrate") << "cardSubstratButton"
                                        << "substratDetailScreen";
    }

    // The spy starts after the first load, so a count of 1 means exactly one new read on return.
    void actionsOpenTheirScreens()
    {
        QFETCH(QString, button);
        QFETCH(QString, screen);
        Fixture f;
        f.tree("t1", "Pin");
        f.work("w1", "t1", "tt-rempotage", 1, localMs(2026, 3, 1));
        f.open("t1");
        QSignalSpy loads(f.screen, &BonsaiDetailScreen::loaded);
        QWidget *w = f.screen->findChild<QWidget *>(button);
        QVERIFY(w);
        f.click(w);
        QTRY_COMPARE(f.nav.currentPage()->objectName(), screen);
        // Closes the opened screen with false, the answer that claims no change. The reload is
        // expected all the same.
        f.nav.pop(false);
        QCOMPARE(f.nav.currentPage(), f.screen);
        f.settle();
        QCOMPARE(loads.count(), 1);
    }

    // A manual mix applied to the tree by keys from a work's substrate page:
    // back on the tree page, drawn anew, the keyboard is on the same work's
    // substrate button again, also far down a long list, where the cover is
    // drawn anew as well; never on the cover nor on "←".
    void applyingTheSubstrateByKeysKeepsTheKeyboardOnTheWork_data()
    {
        QTest::addColumn<int>("works");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("width");
        // The position counts from 0, so 11 is the twelfth work. That row needs a card beyond
        // those a short list has; the last row repeats the check in the narrow layout.
        QTest::newRow("second of three") << 3 << 1 << 1280;
        QTest::newRow("twelfth of twenty") << 20 << 11 << 1280;
        QTest::newRow("last of three, 600 px") << 3 << 2 << 600;
    }
    // Goes by keyboard from a card's button to the substrate page and back. The button pressed at
    // the start does not outlive the reload, so the focus has to come back to its successor on the
    // same work's card.
    void applyingTheSubstrateByKeysKeepsTheKeyboardOnTheWork()
    {
        QFETCH(int, works);
        QFETCH(int, at);
        QFETCH(int, width);
        Fixture f;
        // With the mode "manual" the grower enters the percentages, as against the "auto" type the
        // Fixture provides.
        f.db->insert("tache_type",
                     Row{{"uuid", "tt-surfacage"},
                         {"libelle", "Surfaçage"},
                         {"categorie", "entretien"},
                         {"substrat_mode", "manual"}});
        f.db->insert("substrat", Row{{"uuid", "s1"}, {"nom", "Akadama"}});
        f.tree("t1", "Pin");
        for (int i = 0; i < works; ++i) {
            // Each work is one day older than the one before. The list shows the newest first, so
            // work number i is also card number i.
            const qint64 day = localMs(2026, 3, 1) - i * 24LL * 3600 * 1000;
            f.work(QString("w%1").arg(i), "t1", "tt-surfacage", 1, day, day);
        }
        f.open("t1", width);
        // Keyboard focus is given only in an active window; without this wait the focus checks
        // would depend on the speed of the desktop.
        QVERIFY(QTest::qWaitForWindowActive(f.nav.window()));
        const QString uuid = QString("w%1").arg(at);
        // A card far down is built some turns after the page has opened, and its button joins the
        // Tab order later still, hence the two waits before the focus is set.
        QTRY_VERIFY(f.card(uuid));
        auto *substrat = f.card(uuid)->findChild<QToolButton *>("cardSubstratButton");
        QTRY_VERIFY(PageKeyboard::tabChain(f.screen).contains(substrat));
        substrat->setFocus(Qt::TabFocusReason);
        QTest::keyClick(substrat, Qt::Key_Return);
        QTRY_COMPARE(f.nav.currentPage()->objectName(), QStringLiteral("substratDetailScreen"));
        ScreenPage *detail = f.nav.currentPage();
        // The field's name ends in the uuid of the substrate inserted above, s1.
        auto *field = detail->findChild<QLineEdit *>("pct_s1");
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, "100");
        auto *apply = detail->findChild<QPushButton *>("applySubstratButton");
        // Tab by Tab, as the grower reaches it.
        for (int i = 0; i < 10 && QApplication::focusWidget() != apply; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), apply);
        QTest::keyClick(apply, Qt::Key_Return);
        QTRY_COMPARE(f.nav.currentPage(), f.screen);
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE uuid = 't1' AND substrat = 'Akadama 100%'"), 1);
        f.settle();
        // Card and button are looked up again at each try, because the reload replaces both.
        QTRY_VERIFY2(QApplication::focusWidget() == f.card(uuid)->findChild<QToolButton *>("cardSubstratButton"),
                     qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none"));
        // The next Tab goes on along the same card.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.card(uuid)->findChild<QToolButton *>("cardEditButton"));
    }

    // The pages of other families get this tree, or its species sheet.
    void otherPagesOpenOnThisTree()
    {
        Fixture f;
        f.db->insert("espece", Row{{"uuid", "sp-1"}, {"nom", "Acer palmatum"}});
        f.tree("t1", "Érable", {{"espece", "Acer palmatum"}, {"espece_uuid", "sp-1"}});
        f.open("t1");
        f.click(f.find<QWidget>("voirFicheButton"));
        auto *sheet = qobject_cast<EspeceDetailScreen *>(f.nav.currentPage());
        QVERIFY(sheet);
        QCOMPARE(sheet->espece()->uuid(), QStringLiteral("sp-1"));
        f.nav.pop();
        f.click(f.find<QWidget>("calendarButton"));
        auto *calendar = qobject_cast<CalendrierGlobalScreen *>(f.nav.currentPage());
        QVERIFY(calendar);
        // Waits for the calendar to take up its filter; the page being on top does not yet mean
        // that the filter is set.
        QTRY_COMPARE(calendar->treeFilter(), std::optional<QString>("t1"));
        f.nav.pop();
        f.click(f.find<QWidget>("suiviSoinsButton"));
        auto *care = qobject_cast<SuiviSoinsScreen *>(f.nav.currentPage());
        QVERIFY(care);
        QCOMPARE(care->title(), QStringLiteral("Suivi — Érable"));
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower sees.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        const auto picture = [](int w, int h, int hue) {
            QImage image(w, h, QImage::Format_RGB32);
            QPainter p(&image);
            QLinearGradient g(0, 0, 0, h);
            g.setColorAt(0, QColor::fromHsv(hue, 60, 235));
            g.setColorAt(1, QColor(0x4D, 0x60, 0x4B));
            p.fillRect(image.rect(), g);
            p.setBrush(QColor(0x6D, 0x4C, 0x41));
            p.drawRect(w / 2 - w / 30, h / 2, w / 15, h / 3);
            p.setBrush(QColor(0x55, 0x8B, 0x2F));
            p.drawEllipse(QPoint(w / 2, h / 2), w / 4, h / 5);
            return jpeg(image);
        };
        for (const int width : {1280, 600, 1920}) {
            // A tree with everything filled in, then one with only a name. Each gets a new
            // Fixture, so the type hidden for the full one does not carry over.
            for (const bool full : {true, false}) {
                Fixture f;
                if (full) {
                    f.db->insert("espece", Row{{"uuid", "sp-1"}, {"nom", "Acer palmatum"}});
                    f.db->insert("pot",
                                 Row{{"uuid", "pot-1"},
                                     {"nom", "Pot ovale émaillé"},
                                     {"forme", "Ovale"},
                                     {"couleur", "Bleu nuit"},
                                     {"materiau", "Grès"}});
                    f.tree("t1", "Érable du jardin 🍁",
                           {{"espece", "Acer palmatum"},
                            {"espece_uuid", "sp-1"},
                            {"pot_uuid", "pot-1"},
                            {"age", 12},
                            {"hauteur", 30.0},
                            {"largeur", 42.5},
                            {"notes",
                             "Ligature retirée en février. Surveiller la branche "
                             "basse côté gauche, cicatrice à recouvrir."}});
                    // Written before photo() is called, which then finds the file and keeps it
                    // instead of its small default picture.
                    write(f.root + "/photos/b/cover.jpg", picture(800, 600, 90));
                    f.photo("pc", "photos/b/cover.jpg", "cover", "t1", 1000);
                    int hue = 20;
                    for (const QString face : {"nebari", "arriere", "gauche"}) {
                        // The hue moves on by 40 for each face, giving 60, 100 and 140, so the
                        // tiles can be told apart in the saved image.
                        write(f.root + "/photos/b/faces/" + face + ".jpg", picture(400, 400, hue += 40));
                        f.photo("pf-" + face, "photos/b/faces/" + face + ".jpg", face, "t1", 1000);
                    }
                    f.work("w1", "t1", "tt-rempotage", 1, localMs(2026, 3, 2), {},
                           "Rempotage dans un mélange plus drainant, racines épaisses raccourcies d'un tiers, "
                           "nebari nettoyé et deux racines croisées supprimées avant la remise en pot.");
                    f.db->insert("travaux_substrat",
                                 Row{{"uuid", "ts1"},
                                     {"travail_uuid", "w1"},
                                     {"substrat_nom", "Akadama"},
                                     {"substrat_description", "grain moyen"},
                                     {"pourcentage", 60}});
                    f.db->insert("travaux_substrat",
                                 Row{{"uuid", "ts2"},
                                     {"travail_uuid", "w1"},
                                     {"substrat_nom", "Pouzzolane"},
                                     {"pourcentage", 40}});
                    write(f.root + "/photos/b/w1.jpg", picture(640, 480, 150));
                    f.photo("pw1", "photos/b/w1.jpg", "travail", "t1", 1000, "w1");
                    f.work("w2", "t1", "tt-taille", 1, localMs(2026, 2, 10), {}, "Taille d'entretien.");
                    f.work("w3", "t1", "tt-arrosage", 1, localMs(2026, 1, 5));
                    f.work("w4", "t1", "tt-taille", 0, localMs(2026, 3, 1), {}, "En retard !");
                    // Lights the dot on the button and takes the watering out of the list, so the
                    // saved images show the setting in use.
                    SettingsService::setHiddenTacheTypeUuids({"tt-arrosage"});
                } else {
                    f.tree("t1", "Nouvel arbre");
                }
                f.open("t1", width);
                f.nav.resize(width, width == 1920 ? 1080 : 900);
                const QString tag = QStringLiteral("%1_%2").arg(full ? "full" : "empty").arg(width);
                saveScreenshot(&f.nav, "tree_" + tag);
                if (full) {
                    auto *scroll = f.screen->findChild<QScrollArea *>("detailScroll");
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                    saveScreenshot(&f.nav, "tree_" + tag + "_list");
                }
                f.click(f.find("hiddenTypesButton"));
                saveScreenshot(&f.nav, "tree_" + tag + "_sheet");
                // Closed and gone before the next click, so that the picker is not saved with this
                // sheet over it.
                f.hiddenSheet()->reject();
                QTRY_VERIFY(!f.hiddenSheet());
                f.click(f.find("typeFilterChip"));
                saveScreenshot(&f.nav, "tree_" + tag + "_picker");
                f.nav.findChild<SearchPickerSheet *>()->reject();
                QTRY_VERIFY(!f.nav.findChild<SearchPickerSheet *>());
            }
        }
        // A long list run down with the wheel: the cards built ahead join
        // the list in order, the end of the list on screen.
        for (const int width : {1280, 600}) {
            Fixture f;
            f.tree("t1", "Érable aux cent travaux");
            // One transaction for the sixty inserts instead of one each.
            f.db->transaction([&] {
                // A work each week from January 2021. Every third one is a watering, the others
                // are prunings, and those with an odd number have a comment, so cards with and
                // without text alternate.
                for (int i = 0; i < 60; ++i)
                    f.work(QStringLiteral("w%1").arg(i, 3, 10, QChar('0')), "t1", i % 3 ? "tt-taille" : "tt-arrosage",
                           1, localMs(2021, 1, 1) + i * 7 * 86400000LL, {},
                           i % 2
                               ? QStringLiteral("Taille n°%1 : pousses de l'année raccourcies à deux feuilles.").arg(i)
                               : QString());
            });
            f.open("t1", width);
            QWidget *viewport = f.screen->findChild<QScrollArea *>("detailScroll")->viewport();
            // The list grows as the wheel turns, so the loop goes on until the sixty cards exist.
            // The limit on turns ends it if the list stops growing.
            for (int turn = 0; turn < 3000 && f.screen->cards().size() < 60; ++turn) {
                QWheelEvent e(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(viewport, &e);
                QCoreApplication::processEvents();
            }
            QScrollBar *bar = f.screen->findChild<QScrollArea *>("detailScroll")->verticalScrollBar();
            bar->setValue(bar->maximum() / 2);
            QCoreApplication::processEvents();
            saveScreenshot(&f.nav, QStringLiteral("tree_long_%1_middle").arg(width));
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
            saveScreenshot(&f.nav, QStringLiteral("tree_long_%1_end").arg(width));
        }
        qApp->setStyleSheet(QString());
    }

    // The page reads beside the window: while other work holds the database
    // it shows its progress indicator and answers, and it shows the works
    // once that work has ended.
    void readsLeaveTheWindowAnswering()
    {
        Fixture f;
        f.tree("t1", "Pin");
        // The window is shown before the transaction starts. open() could not be used inside it:
        // its settle() would wait for a read that the transaction itself holds back.
        f.show(1000);
        f.db->transaction([&] {
            f.work("w1", "t1", "tt-taille", 1, localMs(2026, 3, 1));
            // Read on this thread, which holds the transaction and so is not kept waiting. Only
            // the page's own read, on the worker thread, has to queue.
            f.screen = new BonsaiDetailScreen(*BonsaiRepository::instance().fetchBonsaiByUuid("t1"));
            f.nav.push(f.screen);
            // Keeps the events running until the page's read is seen waiting, which proves that
            // the checks below are made during the wait and not before it.
            QTRY_VERIFY(f.db->waitingStatements() > 0);
            QVERIFY(f.screen->isLoading());
            QVERIFY(f.find("loadingView")->isVisible());
        });
        f.settle();
        QVERIFY(!f.screen->isLoading());
        QCOMPARE(f.cardUuids(), QStringList{"w1"});
    }

    // Turning the wheel further up at the top of the list reads the page again.
    void pullToRefresh()
    {
        Fixture f;
        f.tree("t1", "Pin");
        f.open("t1");
        QSignalSpy loads(f.screen, &BonsaiDetailScreen::loaded);
        // Added after the page has loaded, so its card can appear only through a new read. It has
        // no type, which leaves it visible.
        f.db->insert("travail",
                     Row{{"uuid", "w-new"}, {"bonsai_uuid", "t1"}, {"done", 1}, {"planned_date", localMs(2026, 3, 1)}});
        QWidget *viewport = f.screen->findChild<QScrollArea *>("detailScroll")->viewport();
        const auto wheel = [&](int dy) {
            QWheelEvent e(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, dy), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &e);
        };
        // The page is at its top already, so these notches cannot scroll. Two of them, 240 in all,
        // must not reload; the third brings the sum to 360 and does.
        wheel(120);
        wheel(120);
        QCOMPARE(loads.count(), 0);
        wheel(120);
        f.settle();
        // Exactly one read for the three notches.
        QCOMPARE(loads.count(), 1);
        QCOMPARE(f.cardUuids(), QStringList{"w-new"});
    }

    // A tree with a long list of works, run down with the wheel: the list
    // grows ahead of the view a card at a time, never a page of cards in
    // one turn of the event loop (what freezes a wheel turned fast), and
    // ends with every work in order, the last one on screen.
    void wheelDownALongListBuildsAheadACardATime()
    {
        Fixture f;
        f.tree("t1", "Pin");
        // Three full pages of cards and a part of a fourth, so the end of the list does not
        // coincide with the end of a page.
        const int works = 3 * BonsaiDetailScreen::kCardPage + 7;
        QStringList newestFirst;
        f.db->transaction([&] {
            // One work a day from January 2020, each later than the one before. Prepending its
            // uuid builds the order the page has to show, newest first.
            for (int i = 0; i < works; ++i) {
                const QString uuid = QStringLiteral("w%1").arg(i, 3, 10, QChar('0'));
                f.work(uuid, "t1", i % 2 ? "tt-taille" : "tt-arrosage", 1, localMs(2020, 1, 1) + i * 86400000LL, {},
                       QStringLiteral("Observation %1 : vigueur correcte.").arg(i));
                newestFirst.prepend(uuid);
            }
        });
        f.open("t1");
        // How many cards the opening built depends on how many turns of the
        // event loop it took; never the whole list.
        QVERIFY(f.screen->cards().size() < works);
        auto *scroll = f.screen->findChild<QScrollArea *>("detailScroll");
        QWidget *viewport = scroll->viewport();
        // The bound on turns ends the loop if the list stops growing; the comparison of the order
        // after it then fails.
        for (int turn = 0; turn < 5000 && f.screen->cards().size() < works; ++turn) {
            const qsizetype before = f.screen->cards().size();
            QWheelEvent e(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &e);
            // Delivers posted events only, not a full pass of the event loop, so that the cards
            // counted below belong to one small step.
            QCoreApplication::sendPostedEvents();
            // Compared with the count taken just before the notch: the growth of this turn alone,
            // whatever the total.
            QVERIFY2(f.screen->cards().size() - before <= BonsaiDetailScreen::kCardsPerTurn,
                     qPrintable(QStringLiteral("%1 cards in one turn").arg(f.screen->cards().size() - before)));
        }
        QCOMPARE(f.cardUuids(), newestFirst);
        QCoreApplication::processEvents();
        QScrollBar *bar = scroll->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        // The oldest work, last in the list. Mapping its corner into the viewport shows where it
        // is after the scroll, and a part of it in view is enough.
        QWidget *last = f.card(newestFirst.last());
        const QRect shown(last->mapTo(viewport, QPoint(0, 0)), last->size());
        QVERIFY(viewport->rect().intersects(shown));
    }

    // The limit is 100 characters, counted after spaces and line ends around the text are removed:
    // the third row has 104 characters but 100 once trimmed. Lines do not count: the last text has
    // five of them but only 25 characters, and cannot be unfolded.
    void expandableText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unfoldable");
        QTest::newRow("100 characters") << QString(100, QLatin1Char('a')) << false;
        QTest::newRow("101 characters") << QString(101, QLatin1Char('a')) << true;
        QTest::newRow("100 once trimmed") << QStringLiteral("   ") + QString(100, QLatin1Char('a')) + "\n" << false;
        QTest::newRow("five short lines") << QStringLiteral("un\ndeux\ntrois\nquatre\ncinq") << false;
    }

    // Uses the widget alone, without page or database. The view is shown first because heights and
    // clicks need a widget that is laid out.
    void expandableText()
    {
        QFETCH(QString, text);
        QFETCH(bool, unfoldable);
        ExpandableText view(text);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(!view.toggleLabel()->isHidden(), unfoldable);
        QCOMPARE(view.textView()->maxLines(), 3);
        // A click on the text itself unfolds it, but only a text over the limit. For the others
        // the click must change nothing.
        QTest::mouseClick(view.textView(), Qt::LeftButton);
        QCOMPARE(view.isExpanded(), unfoldable);
        if (unfoldable) {
            QCOMPARE(view.toggleLabel()->text(), QStringLiteral("Voir moins ▲"));
            // The toggle folds the text again; its label always names what the next click will do.
            QTest::mouseClick(view.toggleLabel(), Qt::LeftButton);
            QCOMPARE(view.toggleLabel()->text(), QStringLiteral("Voir plus ▼"));
        }
        // Five lines of text still ask for the height of three: the limit holds for lines the
        // grower typed as well as for lines made by wrapping.
        if (text.startsWith("un\n"))
            QCOMPARE(view.textView()->heightForWidth(300), 3 * view.textView()->fontMetrics().lineSpacing());
    }
};

} // namespace ormelune

// Makes the main function and the QApplication that widgets need. The class carries Q_OBJECT and
// is declared in this source, so the moc output has to be included below, after the declaration.
QTEST_MAIN(ormelune::TestBonsaiDetailScreen)
#include "test_bonsai_detail_screen.moc"
