/*
 * Runs the sheet listing one work's photos in a shown window, following a photo from its tile to
 * the viewer and through deletion. Fixture supplies the root folder, the database, a Navigator
 * with one page and records of what the sheet's two callbacks report. A case creates rows and
 * files with photo(), hands the same records to open(), then acts through the viewer, which
 * becomes the Navigator's current page. Outcomes are read from the widgets, the tables and the
 * disk. The answer to a confirmation has to be queued before the click that asks for it.
 */
#include "platform/sqlite_database.h"
#include "services/photos/app_image_provider.h"
#include "storage/database_core.h"
#include "support/accessible_tree.h"
#include "support/image_fixtures.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/intervention_photos_sheet.h"
#include "widgets/navigator.h"
#include "widgets/photo_grid_view.h"
#include "widgets/photo_viewer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

using namespace ImageFixtures;

namespace {

struct Fixture
{
    // Members are built in this order: initRoot() needs env, and the database is fetched only once
    // the root exists.
    TestEnv env;
    QString root = env.initRoot();
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;
    QStringList deleted;
    int changed = 0;
    // Turns null by itself when the sheet is destroyed, which is how emptyWork() sees that closing
    // it also frees it.
    QPointer<InterventionPhotosSheet> sheet;

    Fixture()
    {
        // The image provider and the queued answers belong to the whole process, so leftovers from
        // an earlier case are dropped first.
        AppImageProvider::instance().clear();
        ConfirmDialog::clearQueuedAnswers();
        nav.push(new ScreenPage("Intervention"));
        nav.resize(700, 700);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
    }
    ~Fixture()
    {
        // The sheet goes while the Navigator, the database and the members its callbacks write to
        // are still alive; deleting null does nothing. The shared handle is released before the
        // database is closed.
        delete sheet.data();
        db.reset();
        DatabaseCore::instance().close();
    }
    PhotoRecord photo(const QString &uuid, const QString &rel, const QString &travail = "w1")
    {
        // An existing file is left as it is, so several rows can share one picture, and a path
        // that resolves to the database file does not overwrite it with a JPEG. An empty path
        // gives a row with no file at all.
        if (!rel.isEmpty() && !QFile::exists(root + "/" + rel))
            write(root + "/" + rel, jpeg(marked(40, 30)));
        const Row row{
            {"uuid", uuid}, {"path", rel}, {"type", "travail"}, {"travail_uuid", travail}, {"bonsai_uuid", "t1"}};
        db->insert("photo", row);
        PhotoRecord record;
        record.uuid = uuid;
        record.path = rel;
        record.type = "travail";
        record.travailUuid = travail;
        record.bonsaiUuid = "t1";
        return record;
    }
    void open(const QList<PhotoRecord> &photos)
    {
        // The uuid matches the default travail of photo(), so the records belong to the work the
        // sheet is opened for.
        const Travail travail("t1", std::nullopt, std::nullopt, 0, 0, TravailOptions{.uuid = "w1"});
        sheet = InterventionPhotosSheet::show(
            nav.currentPage(), [this](const QString &p) { deleted.append(p); }, [this] { ++changed; }, photos, travail);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
    }
    // Null while the current page is not a viewer, so it also serves as the check that one was
    // opened.
    PhotoViewer *viewer() { return qobject_cast<PhotoViewer *>(nav.currentPage()); }
    qint64 count(const QString &sql) { return db->scalar(sql).toLongLong(); }
};

} // namespace

class TestInterventionPhotosSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyWork()
    {
        Fixture f;
        f.open({});
        QVERIFY(f.sheet->findChild<QLabel *>("sheetEmptyText")->isVisible());
        QVERIFY(!f.sheet->grid()->isVisible());
        QTest::mouseClick(f.sheet->findChild<QToolButton *>("sheetCloseButton"), Qt::LeftButton);
        QTRY_VERIFY(!f.sheet);
    }

    void tileOpensTheViewerWithTheWorkStar()
    {
        Fixture f;
        f.open({f.photo("a", "photos/w/a.jpg"), f.photo("b", ""), f.photo("c", "photos/w/c.jpg")});
        QCOMPARE(f.sheet->grid()->columnCount(), 3);
        QCOMPARE(f.sheet->grid()->tileCount(), 3);
        PhotoGridView *grid = f.sheet->grid();
        // Opened on its pictures, each read by its place, with words on every control.
        QVERIFY(QTest::qWaitForWindowActive(f.sheet));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid));
        QCOMPARE(accessibleItemsOf(grid), (QStringList{"Photo 1 sur 3", "Photo 2 sur 3", "Photo 3 sur 3"}));
        QCOMPARE(unnamedControls(f.sheet), QStringList());
        // visualRect() answers in viewport coordinates, hence the click on the viewport. Row 1 is
        // photo "b", so the viewer counts "2 / 3".
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
        QVERIFY(f.viewer());
        QVERIFY(!f.sheet->isVisible()); // steps aside while the viewer is shown
        QCOMPARE(f.viewer()->counterText(), "2 / 3");
        QVERIFY(f.viewer()->shownImage().isNull()); // empty path: the mark of a picture that cannot be shown
        QVERIFY(f.viewer()->findChild<QToolButton *>("viewerTravailCoverButton"));
        QVERIFY(!f.viewer()->findChild<QToolButton *>("viewerPotCoverButton"));

        ConfirmDialog::queueAnswer(true);
        f.viewer()->findChild<QToolButton *>("viewerTravailCoverButton")->click();
        // Confirming the cover reports one change and pops the viewer: only the "Intervention"
        // page is left, and the sheet returns with its three tiles.
        QCOMPARE(f.changed, 1);
        QCOMPARE(f.nav.count(), 1);
        QVERIFY(f.sheet->isVisible());
        QCOMPARE(f.sheet->grid()->tileCount(), 3);
    }

    // Rows go by path; the file goes only when nothing else names it.
    void deleteThroughTheViewer_data()
    {
        QTest::addColumn<QString>("otherUse");
        QTest::addColumn<bool>("fileKept");
        QTest::newRow("only this work") << "" << false;
        QTest::newRow("another work's row") << "row" << true;
        // A cover naming the picture by its absolute path is not cleared by the
        // row deletion (exact comparison) and still shows the file.
        QTest::newRow("a tree's cover, absolute form") << "cover" << true;
    }
    void deleteThroughTheViewer()
    {
        QFETCH(QString, otherUse);
        QFETCH(bool, fileKept);
        Fixture f;
        const QString shared = "photos/w/a.jpg";
        // Two records name the same file and a third names its own, so deleting page 0 must take
        // a1 and a2 together and leave b.
        const QList<PhotoRecord> photos{f.photo("a1", shared), f.photo("a2", shared), f.photo("b", "photos/w/b.jpg")};
        if (otherUse == "row")
            f.db->insert("photo", Row{{"uuid", "x"}, {"path", f.root + "/" + shared}, {"travail_uuid", "w2"}});
        if (otherUse == "cover")
            f.db->insert("bonsai", Row{{"uuid", "t9"}, {"nom", "Autre"}, {"cover_photo_path", f.root + "/" + shared}});
        f.open(photos);
        f.sheet->openPageViewer(0);
        ConfirmDialog::queueAnswer(true);
        f.viewer()->findChild<QToolButton *>("viewerDeleteButton")->click();

        QCOMPARE(f.nav.count(), 1);
        // One path reported and one log entry, although two photo rows went.
        QCOMPARE(f.deleted, QStringList{shared});
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE uuid IN ('a1', 'a2')"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 1);
        QCOMPARE(QFile::exists(f.root + "/" + shared), fileKept);
        QVERIFY(QFile::exists(f.root + "/photos/w/b.jpg"));
        QCOMPARE(f.sheet->photos().size(), 1);
        QCOMPARE(f.sheet->grid()->tileCount(), 1);
        QVERIFY(f.sheet->isVisible());
    }

    void deleteNeverLeavesThePhotoTree()
    {
        Fixture f;
        // The path climbs out through photos/.., which resolves on some systems only if the photos
        // folder exists. Without it the database file would not be found by that path.
        QVERIFY(QDir().mkpath(f.root + "/photos"));
        f.open({f.photo("a", "photos/../ormelune.db")});
        f.sheet->openPageViewer(0);
        ConfirmDialog::queueAnswer(true);
        f.viewer()->findChild<QToolButton *>("viewerDeleteButton")->click();

        // The row is removed even though the deletion of the file is refused and logged.
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 0);
        QVERIFY(QFile::exists(f.root + "/ormelune.db"));
        QVERIFY(f.env.log().has(Log::Channel::Console, "🚨 Suppression refusée"));
    }

    void deletingTheLastPhotoShowsTheEmptyText()
    {
        Fixture f;
        f.open({f.photo("a", "photos/w/a.jpg")});
        f.sheet->openPageViewer(0);
        ConfirmDialog::queueAnswer(true);
        f.viewer()->findChild<QToolButton *>("viewerDeleteButton")->click();
        QVERIFY(f.sheet->findChild<QLabel *>("sheetEmptyText")->isVisible());
        QVERIFY(!QFile::exists(f.root + "/photos/w/a.jpg"));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestInterventionPhotosSheet)
#include "test_intervention_photos_sheet.moc"
