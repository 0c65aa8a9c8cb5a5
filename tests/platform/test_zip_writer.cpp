#include "platform/zip_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace ormelune {

class TestZipWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");

        QTest::newRow("plain") << "photos/bonsai_1_Érable/p.jpg" << true;
        QTest::newRow("hidden file") << "photos/.cache/p.jpg" << true;
        QTest::newRow("dots inside a name") << "photos/a..b/p.jpg" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("parent") << "../evil" << false;
        QTest::newRow("parent inside") << "photos/../../evil" << false;
        QTest::newRow("current folder") << "photos/./p.jpg" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("drive letter") << "C:evil" << false;
        QTest::newRow("backslash climbing") << "photos\\..\\evil" << false;
        QTest::newRow("backslash inside a name") << "photos/a\\b.jpg" << true;
        QTest::newRow("backslash at the end") << "photos/a\\" << false;
        QTest::newRow("folder entry") << "photos/" << false;
        QTest::newRow("double slash") << "photos//p.jpg" << false;
        QTest::newRow("control character") << "photos/p\n.jpg" << false;
    }

    void entryNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(ZipWriter::isSafeEntryName(name), safe);
    }

    void unsafeNameIsRefused()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath("a.txt");
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("a");
        f.close();
        ZipWriter zip(dir.filePath("out.zip"));
        QVERIFY_THROWS_EXCEPTION(ZipWriteError, zip.addFile("../evil", source));
        QCOMPARE(zip.entryCount(), 0);
    }

    // A file that took the name meanwhile is kept; the new archive is dropped.
    void neverReplacesAFile()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath("a.txt");
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("a");
        f.close();
        const QString target = dir.filePath("out.zip");
        {
            ZipWriter zip(target);
            zip.addFile("a.txt", source);
            QFile other(target);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("précieux");
            other.close();
            QVERIFY_THROWS_EXCEPTION(ZipWriteError, zip.commit());
        }
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QString("précieux").toUtf8());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"a.txt", "out.zip"}));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestZipWriter)
#include "test_zip_writer.moc"
