/*
 * Runs a crop in a child process that is killed at a chosen step, then recovers in the parent and
 * compares the picture, its row and the folders with what was there before. The same executable
 * plays both parts: the parent starts it with --crash-child and a step number, and main hands that
 * number to the crop. The kill point moves one step further each round until a child gets through
 * alive.
 */
#include "platform/sqlite_database.h"
#include "services/photos/photo_crop.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "support/crash_child.h"
#include "support/image_fixtures.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QtTest>

namespace ormelune {

// A crop, the program killed (SIGKILL, in a child) after each of its file
// steps: the next start finds the picture and its rows' time changed
// together or neither, and nothing of the crop left beside them.

namespace {

const QString kPicture = "photos/bonsai_t1_Chene/photo_1.jpg";

QByteArray original()
{
    return ImageFixtures::jpeg(ImageFixtures::marked(40, 30));
}

// Built separately in the child and in the parent, then compared byte for byte, so the encoding
// must give the same bytes each time.
QByteArray cropped()
{
    return ImageFixtures::jpeg(ImageFixtures::marked(20, 15));
}

// The hook ignores the step's name: a step counts only as one more place to be killed.
int runCrashChild(int killAt)
{
    return CrashChild::runChild(killAt, [](const std::function<void()> &boundary) {
        PhotoCrop::setStepHookForTesting([boundary](const char *) { boundary(); });
        PhotoCrop::replacePicture(kPicture, cropped());
    });
}

// Hidden files are listed too, so a dot-named leftover shows up; sorting makes two listings
// comparable, as the iterator promises no order.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

class TestPhotoCropKilled : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedCropIsWholeOrNotAtAll()
    {
        bool finishedAlone = false;
        int kept = 0, undone = 0;
        // Each round has a fresh environment. The cap ends the loop if no child ever finishes, and
        // the check after it then fails.
        for (int killAt = 1; !finishedAlone && killAt <= 10; ++killAt) {
            TestEnv env;
            const QString root = env.initRoot();
            auto db = DatabaseCore::instance().database();
            // Declared after env, so it runs first, also when a failed check returns early: the
            // database is closed before its environment goes.
            const auto closeDb = qScopeGuard([&db] {
                db.reset();
                DatabaseCore::instance().close();
            });
            // The 5 is a marker: any other time read back later means the crop's row update was
            // committed.
            db->insert("photo", Row{{"uuid", "p1"}, {"path", kPicture}, {"type", "bonsai"}, {"updated_at", qint64(5)}});
            ImageFixtures::write(root + "/" + kPicture, original());
            db.reset();
            DatabaseCore::instance().close();
            const QStringList before = filesUnder(root + "/photos");

            // No exit code means the child was killed; a code means it finished alone, and must be
            // 0.
            const std::optional<int> exit = CrashChild::run(env, {"--crash-child", QString::number(killAt)});
            finishedAlone = exit.has_value();
            const QString at = QString("arrêt n°%1").arg(killAt);
            QVERIFY2(!exit || *exit == 0, qPrintable(at));

            // The next start.
            db = DatabaseCore::instance().database();
            PhotoCrop::finishInterrupted();

            const bool redated = db->scalar("SELECT updated_at FROM photo WHERE uuid = 'p1'").toLongLong() != 5;
            QFile picture(root + "/" + kPicture);
            QVERIFY2(picture.open(QIODevice::ReadOnly), qPrintable(at));
            const QByteArray bytes = picture.readAll();
            // The row decides which picture is expected: new time with cropped bytes, or 5 with
            // the original ones.
            QVERIFY2(bytes == (redated ? cropped() : original()), qPrintable(at));
            QVERIFY2(redated || !finishedAlone, qPrintable(at));
            (redated ? kept : undone) += finishedAlone ? 0 : 1;
            // Nothing of the crop is left: no waiting picture, no note.
            QCOMPARE(filesUnder(root + "/photos"), before);
            // This folder lies outside photos, so the listing above does not cover it.
            QVERIFY2(QDir(root + "/.recadrages_en_cours").isEmpty(), qPrintable(at));
        }
        QVERIFY(finishedAlone);
        // Kills must fall on both sides of the point where the crop becomes final, at least twice
        // each, or one recovery path would go untested.
        QVERIFY(kept >= 2);
        QVERIFY(undone >= 2);
    }
};

} // namespace ormelune

int main(int argc, char *argv[])
{
    using namespace ormelune;
    return CrashChild::testMain<TestPhotoCropKilled>(
        argc, argv, [](const QStringList &args) { return runCrashChild(args.value(0).toInt()); });
}

#include "test_photo_crop_killed.moc"
