/*
 * Runs SafeFile on files under TestEnv's home folder and checks what the disk holds afterwards,
 * when a write succeeds and when it is refused. DiskRefusal makes writing fail with a chosen
 * errno, and the FileWriteError that follows carries a cause, a folder and a French message.
 * Contents are read back with bytesOf, while entriesOf lists a folder so that anything left beside
 * the target shows up. The tests share no state: each builds its own TestEnv.
 */
#include "storage/safe_file.h"
#include "support/disk_refusal.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>

namespace ormelune {

namespace {

// An unreadable or absent file gives the same empty array as an empty file, so callers compare
// with content that is not empty.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden entries are listed because an unfinished write has a name that starts with a dot, and
// without the flag it would go unnoticed. System adds links to nothing. Sorting by name lets two
// listings be compared directly.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestSafeFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A write the disk refuses, part way or at once, leaves the old file and
    // nothing beside it, and says in French why and where.
    void refusedWriteKeepsTheOldFileAndSaysWhy_data()
    {
        // The column how picks the SafeFile call, error is the errno handed to DiskRefusal, said
        // is a part of the expected message, and cause is the FileWriteError cause as an int.
        // FOLDER in said stands for a path known only once the test has built its TestEnv.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("cause");
        const auto full = int(FileWriteError::Cause::DiskFull);
        QTest::newRow("write, full disk")
            << "write" << ENOSPC
            << "❌ Le disque est plein : « photo_1.jpg » n’a pas pu être écrit dans le dossier « FOLDER »" << full;
        QTest::newRow("pieces, quota") << "pieces" << EDQUOT << "❌ Le disque est plein : « photo_1.jpg »" << full;
        QTest::newRow("copy, full disk") << "copy" << ENOSPC << "❌ Le disque est plein : « photo_1.jpg »" << full;
        // Here and in the next row the message names photo_2.jpg: photo_1.jpg already exists, so
        // it cannot be the new file.
        QTest::newRow("free name, full disk") << "free" << ENOSPC << "❌ Le disque est plein : « photo_2.jpg »" << full;
        QTest::newRow("new copy, full disk") << "new" << ENOSPC << "❌ Le disque est plein : « photo_2.jpg »" << full;
        QTest::newRow("write, permission")
            << "write" << EACCES << "❌ Le dossier « FOLDER » refuse l’écriture (droits d’accès)"
            << int(FileWriteError::Cause::AccessDenied);
        QTest::newRow("copy, read-only disk")
            << "copy" << EROFS << "est en lecture seule" << int(FileWriteError::Cause::ReadOnlyDisk);
        QTest::newRow("write, disk error")
            << "write" << EIO << "❌ Impossible d’écrire « FOLDER/photo_1.jpg » : le disque n’a pas pu être lu ou écrit."
            << int(FileWriteError::Cause::Other);
    }
    void refusedWriteKeepsTheOldFileAndSaysWhy()
    {
        QFETCH(QString, how);
        QFETCH(int, error);
        QFETCH(QString, said);
        QFETCH(int, cause);
        TestEnv env;
        const QString folder = env.home() + "/photos/arbre";
        const QString target = folder + "/photo_1.jpg";
        // Old and new content have the same length and differ only in their letter, so a partly
        // replaced file is caught by comparing bytes, not by its size.
        const QByteArray old(9000, 'o');
        TestEnv::writeFile(target, old);
        const QString source = TestEnv::writeFile(env.home() + "/picked.jpg", QByteArray(9000, 'n'));
        const QStringList before = entriesOf(folder);

        QString message;
        // If nothing is thrown, seen stays -1 and message stays empty, so the checks after the
        // catch fail instead of passing silently.
        int seen = -1;
        try {
            // The refusal lives inside the try block: unwinding destroys it before the catch body
            // runs, so the later reads of the folder happen without it.
            DiskRefusal refused(error, 4096); // room for less than half of the new content
            if (how == "write")
                SafeFile::write(target, QByteArray(9000, 'n'));
            else if (how == "pieces")
                SafeFile::write(target, [](const SafeFile::PieceWriter &put) {
                    // 90 pieces of 100 bytes make the same 9000 bytes as the other calls, so the
                    // limit of 4096 falls in the middle of the pieces.
                    for (int i = 0; i < 90; ++i)
                        put(QByteArray(100, 'n'));
                });
            else if (how == "copy")
                SafeFile::copy(source, target);
            else if (how == "free")
                SafeFile::writeToFreeName(QByteArray(9000, 'n'), folder,
                                          [](int n) { return QStringLiteral("photo_%1.jpg").arg(n + 1); });
            else
                SafeFile::createCopy(source, folder + "/photo_2.jpg", env.home(), SafeFile::NewCopy::Copy,
                                     SafeFile::Flush::Now);
        } catch (const FileWriteError &e) {
            message = e.message();
            seen = int(e.cause());
            QCOMPARE(e.folder(), folder);
        }
        QVERIFY2(message.contains(QString(said).replace("FOLDER", folder)), qPrintable(message));
        // The system's own English error text must not leak into the French message.
        QVERIFY2(!message.contains("No space") && !message.contains("Permission"), qPrintable(message));
        QCOMPARE(seen, cause);
        QCOMPARE(bytesOf(target), old);
        QCOMPARE(entriesOf(folder), before);
    }

    // A name that is taken (a file, a folder, a link to nothing) is never
    // replaced; a free one is taken in one step.
    void renameNeverReplaces()
    {
        TestEnv env;
        const QString dir = env.home();
        TestEnv::writeFile(dir + "/a.db", "a");
        TestEnv::writeFile(dir + "/b.db", "b");
        QVERIFY(QDir().mkpath(dir + "/folder"));
        // The link points at a path that does not exist. A plain existence test follows links and
        // would call this name free, which is why it is tried as a target below.
        QVERIFY(QFile::link(dir + "/nowhere", dir + "/dangling"));

        QVERIFY(!SafeFile::renameWithoutReplacing(dir + "/a.db", dir + "/b.db"));
        QVERIFY(!SafeFile::renameWithoutReplacing(dir + "/a.db", dir + "/folder"));
        QVERIFY(!SafeFile::renameWithoutReplacing(dir + "/a.db", dir + "/dangling"));
        QCOMPARE(bytesOf(dir + "/a.db"), QByteArray("a"));
        QCOMPARE(bytesOf(dir + "/b.db"), QByteArray("b"));
        // isSymLink looks at the link itself, where exists would follow it and report false
        // whether or not the link was still there.
        QVERIFY(QFileInfo(dir + "/dangling").isSymLink());

        QVERIFY(SafeFile::renameWithoutReplacing(dir + "/a.db", dir + "/folder/c.db"));
        QVERIFY(!QFileInfo::exists(dir + "/a.db"));
        QCOMPARE(bytesOf(dir + "/folder/c.db"), QByteArray("a"));
        // A folder is renamed by the same call, and its content moves with it.
        QVERIFY(SafeFile::renameWithoutReplacing(dir + "/folder", dir + "/moved"));
        QCOMPARE(bytesOf(dir + "/moved/c.db"), QByteArray("a"));
    }

    // New files are made only inside the folder named, never over a taken
    // name; a second name shares the file.
    void newCopiesStayInsideTheirFolder()
    {
        TestEnv env;
        const QString root = env.home() + "/root";
        const QString source = TestEnv::writeFile(env.home() + "/source.jpg", "pic");
        QVERIFY(QDir().mkpath(root + "/photos"));
        // This link lies inside root but leads out to the home folder, so a path through it looks
        // inside when only its text is examined.
        QVERIFY(QFile::link(env.home(), root + "/photos/out"));

        // Both spellings lead to the same place, home/escaped.jpg: the first climbs two levels
        // from root/photos, the second goes through the link. One check after the loop therefore
        // covers both.
        for (const QString &outside : {root + "/photos/../../escaped.jpg", root + "/photos/out/escaped.jpg"}) {
            // Cleared on each pass, so the second path has to log its own refusal and cannot pass
            // on the line left by the first.
            env.log().clear();
            QVERIFY_THROWS_EXCEPTION(
                AppError, SafeFile::createCopy(source, outside, root, SafeFile::NewCopy::Copy, SafeFile::Flush::Later));
            QVERIFY(env.log().has(Log::Channel::Console, "🚨 Création refusée (fichier hors de"));
        }
        QVERIFY(!QFileInfo::exists(env.home() + "/escaped.jpg"));

        const QString target = root + "/photos/a.jpg";
        QVERIFY(SafeFile::createCopy(source, target, root, SafeFile::NewCopy::Copy, SafeFile::Flush::Now));
        QCOMPARE(bytesOf(target), QByteArray("pic"));
        // A taken name inside the folder is reported by a false result, whereas a target outside
        // the folder throws.
        QVERIFY(!SafeFile::createCopy(source, target, root, SafeFile::NewCopy::LinkOrCopy, SafeFile::Flush::Later));

        const QString linked = root + "/photos/b.jpg";
        QVERIFY(SafeFile::createCopy(source, linked, root, SafeFile::NewCopy::LinkOrCopy, SafeFile::Flush::Later));
        // The keyword struct is needed because stat also names the function called below. The
        // empty braces set both values to zero.
        struct stat a
        {
        }, b{};
        QCOMPARE(::stat(QFile::encodeName(source).constData(), &a), 0);
        QCOMPARE(::stat(QFile::encodeName(linked).constData(), &b), 0);
        // The same inode means that both names lead to one file, where a copy would have its own.
        // The numbers can be compared because both paths lie under the same home folder.
        QCOMPARE(a.st_ino, b.st_ino);
        SafeFile::syncFileSystem(root);
    }

    // Any name the disk takes, up to its 255 bytes, is written, copied and
    // filled under a free name, and nothing is left beside it.
    void aNameAsLongAsTheDiskTakesIsWritten_data()
    {
        QTest::addColumn<QString>("name");
        // Stems of one-byte, two-byte (é), three-byte (松) and four-byte (🌳)
        // characters, with a four-byte extension.
        QTest::newRow("233 bytes") << QString(229, QLatin1Char('a')) + ".pdf";
        // The byte counts add up as stem plus extension: 251 + 4 here, 1 + 125 × 2 + 4 for é, 2 +
        // 83 × 3 + 4 for 松 and 3 + 62 × 4 + 4 for 🌳, each giving 255.
        QTest::newRow("255 bytes") << QString(251, QLatin1Char('a')) + ".pdf";
        QTest::newRow("255 bytes, é") << "a" + QString(125, QChar(0x00E9)) + ".pdf";
        QTest::newRow("255 bytes, 松") << "ab" + QString(83, QChar(0x677E)) + ".pdf";
        QTest::newRow("255 bytes, 🌳") << "abc" + QString::fromUtf8("🌳").repeated(62) + ".pdf";
    }
    void aNameAsLongAsTheDiskTakesIsWritten()
    {
        QFETCH(QString, name);
        // A temporary name such as .photo_1.jpg.ecriture-0123456789ab adds 23 bytes to the name it
        // serves: a dot in front and 22 after. Built that way from a name of more than 232 bytes,
        // it would exceed 255, so these rows exercise names that cannot simply be extended.
        QCOMPARE(QFile::encodeName(name).size() > 232, true);
        QVERIFY(QFile::encodeName(name).size() <= 255);
        TestEnv env;
        const QString source = TestEnv::writeFile(env.home() + "/source.pdf", "%PDF");
        const QString folder = env.home() + "/espece";
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + "/" + name;

        SafeFile::write(target, QByteArray("written"));
        QCOMPARE(bytesOf(target), QByteArray("written"));
        SafeFile::copy(source, target); // over the file of that name
        QCOMPARE(bytesOf(target), QByteArray("%PDF"));
        QCOMPARE(entriesOf(folder), QStringList{name});
        // The generator below offers the same name whatever number it is given, so that name has
        // to be free before the call.
        QVERIFY(QFile::remove(target));

        const QString copied = SafeFile::copyToFreeName(source, folder, [&](int) { return name; });
        QCOMPARE(copied, name);
        QCOMPARE(bytesOf(target), QByteArray("%PDF"));
        QCOMPARE(entriesOf(folder), QStringList{name});
    }

    // A finished file replaces its target in one rename; when it cannot,
    // both stay as they were.
    void commitPutsAFinishedFileInPlace()
    {
        TestEnv env;
        const QString dir = env.home();
        TestEnv::writeFile(dir + "/latest.db", "old");
        TestEnv::writeFile(dir + "/latest.db.part", "new");
        SafeFile::commit(dir + "/latest.db.part", dir + "/latest.db");
        QCOMPARE(bytesOf(dir + "/latest.db"), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(dir + "/latest.db.part"));

        // A folder that is not empty cannot be replaced by renaming a file over it, which makes
        // the commit fail without any injected error.
        QVERIFY(QDir().mkpath(dir + "/taken/inside"));
        TestEnv::writeFile(dir + "/taken.part", "new");
        QVERIFY_THROWS_EXCEPTION(FileWriteError, SafeFile::commit(dir + "/taken.part", dir + "/taken"));
        QCOMPARE(bytesOf(dir + "/taken.part"), QByteArray("new"));
        QVERIFY(QFileInfo(dir + "/taken/inside").isDir());
    }

    // A tidying of what killed writes left may run while a writer is at work
    // (the audit's walk during a photo import, another program saving the
    // shared configuration): the writer's own file stays and its write goes
    // through; a killed writer's file goes.
    void aWritersOwnFileIsNeverTidied()
    {
        TestEnv env;
        const QString folder = env.home() + "/photos/bonsai_b1_Pin";
        const QString killed = TestEnv::writeFile(folder + "/.photo_1.jpg.ecriture-0123456789ab", "half");
        // Starts at -1 so that a tidying that never ran differs from one that removed nothing.
        int tidiedDuringTheWrite = -1;
        QStringList seenDuringTheWrite;
        // The callback runs while the write is still open, so the tidying really happens between
        // two pieces of the same file.
        SafeFile::write(folder + "/photo_2.jpg", [&](const SafeFile::PieceWriter &piece) {
            piece("first half ");
            seenDuringTheWrite = entriesOf(folder);
            // The walk starts at the home folder, two levels above the files, so it has to go down
            // the tree to reach them.
            tidiedDuringTheWrite = SafeFile::removeUnfinishedWrites(env.home(), SafeFile::Depth::WholeTree);
            piece("second half");
        });
        QCOMPARE(tidiedDuringTheWrite, 1);
        QVERIFY(!QFileInfo::exists(killed));
        // The two entries are the killed writer's file and the unfinished file of the write in
        // progress. Only the first was counted as tidied.
        QCOMPARE(seenDuringTheWrite.size(), 2);
        QCOMPARE(bytesOf(folder + "/photo_2.jpg"), QByteArray("first half second half"));
        QCOMPARE(entriesOf(folder), QStringList{"photo_2.jpg"});
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestSafeFile)
#include "test_safe_file.moc"
