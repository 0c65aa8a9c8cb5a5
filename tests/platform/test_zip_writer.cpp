/*
 * Checks which entry names ZipWriter takes, whether what it writes reads back intact, and what
 * commit does when the target name has been taken. Each function ending in _data fills a table,
 * and QtTest runs the function of the same name once per row. Archives are read back with libzip
 * rather than with project code, so a mistake in the writer cannot be hidden by a reader that
 * shares it. Tests that touch the disk work in their own temporary folder.
 */
#include "platform/zip_writer.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <zip.h>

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
        // Only a whole part equal to two dots climbs; dots within a longer name are ordinary
        // characters.
        QTest::newRow("dots inside a name") << "photos/a..b/p.jpg" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("parent") << "../evil" << false;
        QTest::newRow("parent inside") << "photos/../../evil" << false;
        QTest::newRow("current folder") << "photos/./p.jpg" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        // No slash follows the colon, yet Windows reads this as a path on drive C, outside the
        // folder being unpacked.
        QTest::newRow("drive letter") << "C:evil" << false;
        QTest::newRow("backslash climbing") << "photos\\..\\evil" << false;
        // The backslash rows fit a name judged as if a backslash also split folders: "a" and
        // "b.jpg" are fine, while a trailing one leaves an empty last part.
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
        // The source exists and can be read, so the exception can only come from the name.
        QVERIFY_THROWS_EXCEPTION(ZipWriteError, zip.addFile("../evil", source));
        QCOMPARE(zip.entryCount(), 0);
    }

    // The archive is written in large pieces and each entry's header is
    // written again once its data is: entries smaller and larger than a
    // piece, and across its end, read back whole and with their checksums.
    void entriesReadBackWhole_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<bool>("stored");

        // Stored, the first four entries hold 1,126,401 bytes, so the fourth runs across the 1 MiB
        // mark (1,048,576). The final 5 bytes check that a small entry still lands right after a
        // large one.
        const QList<qint64> mixed = {0, 1, 700 * 1024, 400 * 1024, (1 << 20) - 30, (1 << 20) + 1, 3 * (1 << 20) + 7, 5};
        QTest::newRow("stored") << mixed << true;
        QTest::newRow("deflated") << mixed << false;
        QTest::newRow("many small") << QList<qint64>(300, 9000) << true;
    }

    void entriesReadBackWhole()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(bool, stored);
        QTemporaryDir dir;
        QList<QByteArray> contents;
        // A fixed seed gives the same bytes on each run, so a failure can be repeated.
        QRandomGenerator rng(7);
        const QString target = dir.filePath("out.zip");
        {
            ZipWriter zip(target);
            for (int i = 0; i < sizes.size(); ++i) {
                QByteArray bytes(sizes.at(i), Qt::Uninitialized);
                // Half noise, half text: deflate has something to do.
                for (qint64 j = 0; j < bytes.size(); ++j)
                    bytes[j] = j % 2 ? char(rng.bounded(256)) : char('a' + j % 7);
                contents.append(bytes);
                const QString source = dir.filePath(QStringLiteral("f%1").arg(i));
                QFile f(source);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(bytes);
                f.close();
                zip.addFile(QStringLiteral("photos/p%1.jpg").arg(i), source,
                            stored ? ZipWriter::Method::Store : ZipWriter::Method::Deflate);
            }
            zip.commit();
        }
        int error = 0;
        // ZIP_CHECKCONS makes the open itself fail when the archive's headers disagree with each
        // other.
        zip_t *za = zip_open(QFile::encodeName(target).constData(), ZIP_CHECKCONS | ZIP_RDONLY, &error);
        QVERIFY(za);
        QCOMPARE(zip_get_num_entries(za, 0), zip_int64_t(sizes.size()));
        for (int i = 0; i < sizes.size(); ++i) {
            zip_file_t *in = zip_fopen(za, QStringLiteral("photos/p%1.jpg").arg(i).toUtf8().constData(), 0);
            QVERIFY(in);
            // The spare byte makes the read go on to the end of the entry, and an entry that is
            // too long shows up as a larger n.
            QByteArray back(contents.at(i).size() + 1, Qt::Uninitialized);
            const zip_int64_t n = zip_fread(in, back.data(), zip_uint64_t(back.size()));
            QCOMPARE(zip_fclose(in), 0); // the checksum read at the end
            QCOMPARE(n, zip_int64_t(contents.at(i).size()));
            back.truncate(n);
            QVERIFY(back == contents.at(i));
        }
        zip_discard(za);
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
            // The name is taken after the writer has its entry but before commit, the moment a
            // check made only at the start would miss.
            QFile other(target);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("précieux");
            other.close();
            QVERIFY_THROWS_EXCEPTION(ZipWriteError, zip.commit());
        }
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QString("précieux").toUtf8());
        // Listed once the writer is destroyed, so a partial archive left in the folder would show
        // as a third name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"a.txt", "out.zip"}));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestZipWriter)
#include "test_zip_writer.moc"
