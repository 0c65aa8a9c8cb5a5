/*
 * Drives the photo gallery of the tree "t1" through its own widgets and checks what it lists, in
 * which order, and what a deletion does to rows and files. A test builds a Fixture, inserts photo
 * rows, then calls open(), which stacks the gallery on a navigator; from there it acts on the
 * combo, the menu, the grid or the viewer and compares the filtered list, the database, the disk
 * and the log. The image cache and the queue of dialog answers are shared by the whole process, so
 * each Fixture empties them first. An answer has to be queued before the click that raises the
 * question.
 */
#include "platform/sqlite_database.h"
#include "screens/collection/bonsai_gallery_screen.h"
#include "services/photos/app_image_provider.h"
#include "storage/database_core.h"
#include "support/image_fixtures.h"
#include "support/screen_words.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/photo_grid_view.h"
#include "widgets/photo_viewer.h"
#include "widgets/snack_bar.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

using namespace ImageFixtures;

namespace {

// 86,400,000 ms; the rows store created_at as milliseconds since the epoch, so whole days can be
// added to it directly.
constexpr qint64 kDay = 24LL * 3600 * 1000;
// Noon in local time leaves twelve hours on either side of it, so kBase plus a number of days
// falls on the expected calendar day: kBase + 4 * kDay is 5 June 2025.
const qint64 kBase = QDateTime(QDate(2025, 6, 1), QTime(12, 0)).toMSecsSinceEpoch();

// The member order counts: root is filled by a call on env, so env has to come first, and db is
// taken once the root exists. The destructor's body runs before the members go, so nav still
// stands while the database is closed. The fixture never deletes screen itself.
struct Fixture
{
    TestEnv env;
    QString root = env.initRoot();
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;
    BonsaiGalleryScreen *screen = nullptr;

    Fixture()
    {
        // Both outlive a fixture: a picture cached or an answer left unused by an earlier test
        // would otherwise reach this one.
        AppImageProvider::instance().clear();
        ConfirmDialog::clearQueuedAnswers();
        db->insert("tache_type", Row{{"uuid", "tt-taille"}, {"libelle", "Taille d'entretien"}});
        db->insert("tache_type", Row{{"uuid", "tt-rempotage"}, {"libelle", "Rempotage"}});
    }
    ~Fixture()
    {
        // Given up before the close, since this shared pointer would otherwise keep the database
        // object alive beyond it.
        db.reset();
        DatabaseCore::instance().close();
    }
    // Inserts one photo row and makes sure its file exists. createdAt is a QVariant so that a test
    // can store a number, digits as text, or a word that is no date at all.
    void photo(const QString &uuid, const QString &rel, const QVariant &createdAt, const QVariant &tacheType = {},
               const QString &type = "travail", const QString &bonsai = "t1")
    {
        // A file already there is left as it is: two rows can then name one picture, and a path
        // that leads to the open database does not overwrite it with a JPEG.
        if (!QFile::exists(root + "/" + rel))
            write(root + "/" + rel, jpeg(marked(40, 30)));
        db->insert("photo",
                   Row{{"uuid", uuid},
                       {"path", rel},
                       {"type", type},
                       {"bonsai_uuid", bonsai},
                       {"tache_type_uuid", tacheType},
                       {"created_at", createdAt}});
    }
    // To be called once the rows are in. A plain page goes first, so that the gallery has a page
    // beneath it.
    void open()
    {
        nav.push(new ScreenPage("Bonsaï"));
        nav.resize(800, 700);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        screen = new BonsaiGalleryScreen("t1");
        nav.push(screen);
    }
    // Reads the order from the screen's filtered list; the tiles are compared apart, through the
    // grid.
    QStringList order() const
    {
        QStringList uuids;
        for (const PhotoRecord &photo : screen->filteredPhotos())
            uuids.append(photo.uuid);
        return uuids;
    }
    // Finds the menu entry by its data and not by its text, because the sort entry changes its
    // text each time it is used. A value that no entry carries triggers nothing.
    void option(const QString &value)
    {
        for (QAction *a : screen->optionsMenu()->actions())
            if (a->data().toString() == value)
                a->trigger();
    }
    void filter(const QString &text)
    {
        auto *combo = screen->findChild<QComboBox *>("galleryFilter");
        const int i = combo->findText(text);
        combo->setCurrentIndex(i);
        // QComboBox emits activated() for a user's choice only, not for setCurrentIndex(), so the
        // signal is sent by hand.
        Q_EMIT combo->activated(i);
    }
};

} // namespace

// Qt Test runs the private slots one after the other; a slot with a _data twin runs once for each
// row of that table.
class TestBonsaiGalleryScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The names and notes these tests give the collection, typed as a grower types them.
        spareGrowerText(QStringLiteral("Taille d'entretien"));
    }

    void treeWithoutPhotos()
    {
        Fixture f;
        // The one photo belongs to another tree, "t2": a list that forgot to restrict itself to
        // "t1" would show it and hide the empty text.
        f.photo("other", "photos/o.jpg", kBase, {}, "cover", "t2");
        f.open();
        QVERIFY(f.screen->findChild<QLabel *>("galleryEmptyText")->isVisible());
        QVERIFY(!f.screen->findChild<QComboBox *>("galleryFilter")->isVisible());
        QCOMPARE(f.screen->title(), "Galerie du bonsaï");
    }

    void filterSortAndColumns()
    {
        Fixture f;
        f.photo("cover", "photos/c.jpg", kBase + 3 * kDay, {}, "cover");
        f.photo("face", "photos/f.jpg", kBase + 2 * kDay, {}, "nebari");
        f.photo("w-old", "photos/w1.jpg", kBase + 1 * kDay, "tt-taille");
        f.photo("w-new", "photos/w2.jpg", kBase + 4 * kDay, "tt-rempotage");
        // The same kind of date, but stored as text. One millisecond after "face", it must come
        // just before it in the newest-first list, which holds only if the text is read as a
        // number.
        f.photo("w-text", "photos/w3.jpg", QString::number(kBase + 2 * kDay + 1), "tt-taille");
        // A date that cannot be read counts as 0: the photo sorts last when the newest come first,
        // and its tile reads 01/01/1970.
        f.photo("w-bad", "photos/w4.jpg", "hier", "tt-taille");
        f.photo("w-gone", "photos/w5.jpg", kBase, "tt-deleted-type");
        f.open();
        QCOMPARE(f.screen->columnCount(), 3);
        // Newest first: day 4, day 3, day 2 plus 1 ms, day 2, day 1, day 0, then the unreadable
        // date.
        QCOMPARE(f.order(), (QStringList{"w-new", "cover", "w-text", "face", "w-old", "w-gone", "w-bad"}));
        PhotoGridView *grid = f.screen->grid();
        QCOMPARE(grid->tile(0).date, QDateTime::fromMSecsSinceEpoch(kBase + 4 * kDay).toString("dd/MM/yyyy"));
        QCOMPARE(grid->tile(0).label, "Rempotage");
        QCOMPARE(grid->tile(1).label, QString()); // the cover has no task type
        QCOMPARE(grid->tile(5).label, QString()); // its task type is gone
        QCOMPARE(grid->tile(6).date, "01/01/1970");

        // Choosing a task type hides the cover and the faces.
        f.filter("Taille d'entretien");
        // "w-gone" is left out as well: its task type has no row, so it belongs to no named filter
        // and shows under "Toutes les photos" only.
        QCOMPARE(f.order(), (QStringList{"w-text", "w-old", "w-bad"}));
        QCOMPARE(grid->tileCount(), 3);

        // The pointer is kept across the trigger, so the same action has to change its text in
        // place.
        QAction *sort = f.screen->optionsMenu()->actions().last();
        QVERIFY(sort->text().contains("Trier : récent → ancien"));
        f.option("sort");
        QVERIFY(sort->text().contains("Trier : ancien → récent"));
        QCOMPARE(f.order(), (QStringList{"w-bad", "w-old", "w-text"}));

        // Taking the filter off brings back the photos without a task type and the one whose type
        // is gone, seven in all.
        f.filter("Toutes les photos");
        QCOMPARE(grid->tileCount(), 7);
        for (int n : {2, 4, 6}) {
            f.option(QStringLiteral("cols_%1").arg(n));
            QCOMPARE(grid->columnCount(), n);
            // Tiles keep their 4:3 cells whatever the column count.
            QCOMPARE(grid->cellSize().width() * 3 / 4, grid->cellSize().height());
        }
    }

    void tileOpensTheViewerOnTheShownList()
    {
        Fixture f;
        f.photo("a", "photos/a.jpg", kBase, "tt-taille");
        f.photo("b", "photos/b.jpg", kBase + kDay, {}, "cover");
        f.photo("c", "photos/c.jpg", kBase + 2 * kDay, "tt-taille");
        f.open();
        f.filter("Taille d'entretien");
        PhotoGridView *grid = f.screen->grid();
        // The filtered list is "c", "a", newest first, so index 1 is "a". visualRect() is in
        // viewport coordinates, hence the click on the viewport.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
        auto *viewer = qobject_cast<PhotoViewer *>(f.nav.currentPage());
        QVERIFY(viewer);
        // Two and not three: the viewer receives the filtered list, without the cover "b".
        QCOMPARE(viewer->counterText(), "2 / 2");
        QVERIFY(!viewer->findChild<QToolButton *>("viewerTravailCoverButton"));
        QVERIFY(!viewer->findChild<QToolButton *>("viewerPotCoverButton"));
    }

    // The row is found by path among all the tree's photos and deleted by
    // uuid; the file stays while another row still names it.
    void deleteThroughTheViewer_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("own file") << false;
        QTest::newRow("file shared with another row") << true;
    }
    void deleteThroughTheViewer()
    {
        QFETCH(bool, shared);
        Fixture f;
        f.photo("cover", "photos/p.jpg", kBase, {}, "cover"); // first row with that path, filtered out
        if (shared)
            f.photo("w", "photos/p.jpg", kBase - kDay, "tt-taille");
        else
            f.photo("w", "photos/q.jpg", kBase - kDay, "tt-taille");
        f.photo("keep", "photos/k.jpg", kBase - 2 * kDay, "tt-taille");
        f.open();
        f.filter("Taille d'entretien");
        // Index 0 of the filtered list is "w", a day older than kBase but a day newer than "keep".
        f.screen->openViewer(0);
        // Queued first, because the button's click asks the question and acts on the answer before
        // it returns.
        ConfirmDialog::queueAnswer(true);
        qobject_cast<PhotoViewer *>(f.nav.currentPage())->findChild<QToolButton *>("viewerDeleteButton")->click();

        QCOMPARE(f.nav.currentPage(), f.screen);
        const QStringList left = [&] {
            QStringList out;
            for (const Row &r : f.db->query("SELECT uuid FROM photo ORDER BY uuid"))
                out.append(r.value("uuid").toString());
            return out;
        }();
        // With a shared path, the first row naming it is "cover", so that row goes and "w" stays,
        // although the picture was opened from "w". With a path of its own, "w" itself goes.
        QCOMPARE(left, (shared ? QStringList{"keep", "w"} : QStringList{"cover", "keep"}));
        QCOMPARE(QFile::exists(f.root + (shared ? "/photos/p.jpg" : "/photos/q.jpg")), shared);
        QVERIFY(f.env.log().has(Log::Channel::Console, "🗑️ Photo supprimée : "));
        QCOMPARE(f.screen->filteredPhotos().size(), shared ? 2 : 1);
    }

    // A stored path that leads out of photos/ never deletes what it names.
    void deleteNeverLeavesThePhotoTree_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("victim");
        QTest::newRow("climbs out of photos") << "photos/../ormelune.db"
                                              << "ormelune.db";
        QTest::newRow("other folder of the root") << "backup_auto/latest.db"
                                                  << "backup_auto/latest.db";
    }
    void deleteNeverLeavesThePhotoTree()
    {
        QFETCH(QString, stored);
        QFETCH(QString, victim);
        Fixture f;
        // The folder has to exist for "photos/../ormelune.db" to resolve on disk and really reach
        // the database.
        QVERIFY(QDir().mkpath(f.root + "/photos"));
        TestEnv::writeFile(f.root + "/backup_auto/latest.db", "copie");
        f.photo("x", stored, kBase, "tt-taille");
        f.open();
        f.screen->openViewer(0);
        ConfirmDialog::queueAnswer(true);
        qobject_cast<PhotoViewer *>(f.nav.currentPage())->findChild<QToolButton *>("viewerDeleteButton")->click();

        // The open database changed with the delete; it must still be there.
        QFile file(f.root + "/" + victim);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(
            file.readAll().startsWith(victim == "ormelune.db" ? QByteArray("SQLite format 3") : QByteArray("copie")));
        QVERIFY(f.env.log().has(Log::Channel::Console, "🚨 Suppression refusée"));
        // Refusing to delete the file does not keep the row: the photo leaves the database in both
        // cases.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM photo").toLongLong(), 0);
    }

    void failedDeleteIsReportedToTheGrower()
    {
        Fixture f;
        f.photo("w", "photos/q.jpg", kBase, "tt-taille");
        f.open();
        f.screen->openViewer(0);
        // Set only once the gallery and the viewer have loaded, and tied to the text of the delete
        // statement, so that the deletion is what fails.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "DELETE FROM photo");
        ConfirmDialog::queueAnswer(true);
        qobject_cast<PhotoViewer *>(f.nav.currentPage())->findChild<QToolButton *>("viewerDeleteButton")->click();
        SqliteDatabase::clearFaultsForTesting();

        // The viewer stays on the picture and says the deletion failed.
        QVERIFY(qobject_cast<PhotoViewer *>(f.nav.currentPage()));
        SnackBar *bar = SnackBar::find(f.screen);
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->kind(), SnackBar::Kind::Error);
        QVERIFY2(bar->text().startsWith("Suppression de la photo impossible"), qPrintable(bar->text()));
        // Nothing may tell of a deletion that did not happen: no console line, no deletion_log
        // row, and the file still in place.
        QVERIFY(!f.env.log().hasAnywhere("🗑️ Photo supprimée"));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM photo").toLongLong(), 1);
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM deletion_log").toLongLong(), 0);
        QVERIFY(QFile::exists(f.root + "/photos/q.jpg"));
        QCOMPARE(f.screen->filteredPhotos().size(), 1);
    }
};

} // namespace ormelune

// The Q_OBJECT class is declared in a .cpp, so its moc code is included here, after the class is
// complete.
QTEST_MAIN(ormelune::TestBonsaiGalleryScreen)
#include "test_bonsai_gallery_screen.moc"
