#include "services/transfer/archive_fixture.h"
#include "services/transfer/archive_reader.h"
#include "services/transfer/import_export_service.h"
#include "services/transfer/transfer_messages.h"
#include "support/sqlite_disk_refusal.h"

#include <QDirIterator>
#include <QtTest>
#include <sys/stat.h>

namespace ormelune {

namespace {

struct Item
{
    QString name;
    QByteArray data;
    bool link = false;
};

// Writes an archive of these entries as given, hostile names included.
QString makeZip(const QString &path, const QList<Item> &items)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const Item &item : items) {
        auto *copy = static_cast<char *>(malloc(size_t(qMax<qsizetype>(1, item.data.size()))));
        memcpy(copy, item.data.constData(), size_t(item.data.size()));
        zip_source_t *src = zip_source_buffer(za, copy, zip_uint64_t(item.data.size()), 1);
        const zip_int64_t idx = zip_file_add(za, item.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (item.link)
            zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16);
    }
    zip_close(za);
    return path;
}

QByteArray sqliteFile(const QString &path, int userVersion, const QString &extraSql = {})
{
    {
        SqliteDatabase db(path);
        db.execute("CREATE TABLE bonsai (uuid TEXT PRIMARY KEY, nom TEXT)");
        db.execute("CREATE TABLE pot (uuid TEXT PRIMARY KEY, nom TEXT)");
        if (!extraSql.isEmpty())
            db.execute(extraSql);
        db.setUserVersion(userVersion);
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QByteArray bytes = f.readAll();
    f.close();
    QFile::remove(path);
    return bytes;
}

// What a refusal shown to the grower must be: French, one "❌" at its
// start, nothing of a library's own words.
void checkFrenchRefusal(const QString &text, bool saysUnchanged)
{
    QVERIFY2(text.startsWith(QStringLiteral("❌ ")) && text.count(QStringLiteral("❌")) == 1, qPrintable(text));
    static const QStringList english = {"Not a",   "not a database", "refers to", "No such", "Is a directory",
                                        "error",   "Error",          "failed",    "Zip",     "zip archive",
                                        "No space"};
    for (const QString &word : english)
        QVERIFY2(!text.contains(word), qPrintable(text));
    if (saysUnchanged)
        QVERIFY2(text.endsWith(QStringLiteral("Votre collection n’a pas été modifiée.")), qPrintable(text));
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

class TestImportExportUnzip : public QObject
{
    Q_OBJECT

    QString message(const std::function<void()> &fn)
    {
        try {
            fn();
        } catch (const AppError &e) {
            return e.message();
        }
        return QStringLiteral("<no failure>");
    }

private Q_SLOTS:
    void cleanup()
    {
        ImportExportService::resetExtractionLimitsForTesting();
        TransferMessages::setFreeSpaceForTesting({});
    }

    void hostileEntryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("logged");

        const QString traversal = "🚨 Entrée ZIP refusée (path traversal) : ";
        const QString outside = "🚨 Entrée ZIP refusée (hors dossier temp) : ";
        QTest::newRow("parent") << "../evil.txt" << false << traversal + "../evil.txt";
        QTest::newRow("parent inside") << "photos/../../evil.txt" << false << traversal + "photos/../../evil.txt";
        QTest::newRow("parent with backslashes")
            << "photos\\..\\..\\evil.txt" << false << traversal + "photos\\..\\..\\evil.txt";
        QTest::newRow("absolute") << "/tmp/evil.txt" << false << outside + "/tmp/evil.txt";
        QTest::newRow("drive letter") << "C:/evil.txt" << false << outside + "C:/evil.txt";
        QTest::newRow("drive letter, backslash") << "C:\\evil.txt" << false << outside + "C:\\evil.txt";
        QTest::newRow("symbolic link") << "photos/evil.txt" << true
                                       << "🚨 Entrée ZIP refusée (lien symbolique) : photos/evil.txt";
    }

    void hostileEntryNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, link);
        QFETCH(QString, logged);
        ArchiveFixture f;
        const QString zip = makeZip(f.env.home() + "/a.zip",
                                    {{"photos/ok.jpg", "ok"},
                                     {"photos\\sub\\b.jpg", "b"},
                                     {"photos/a..b.jpg", "dots"},
                                     {name, link ? "/etc/passwd" : "evil", link}});
        {
            const auto extracted = ArchiveReader().unzipToTemp(zip);
            QCOMPARE(filesUnder(extracted.folder),
                     (QStringList{"photos/a..b.jpg", "photos/ok.jpg", "photos/sub/b.jpg"}));
            QVERIFY2(f.env.log().hasAnywhere(logged), qPrintable(f.env.log().all().join('\n')));
        }
        // Nothing anywhere but the archive itself, and the work folder is gone.
        QCOMPARE(f.leftInTemp(), QStringList());
        QDirIterator it(QFileInfo(f.env.home()).absolutePath(), {"evil.txt"}, QDir::Files,
                        QDirIterator::Subdirectories);
        QVERIFY(!it.hasNext());
    }

    // An import leaves the pictures in the archive: only what the photo
    // merge asks for reaches the disk, once, and a damaged one is refused
    // when it is asked for.
    void picturesLeftInArchive()
    {
        ArchiveFixture f;
        const QByteArray text = QByteArray("une photo qui se répète assez pour être compressée ").repeated(2000);
        const QString zip = makeZip(f.env.home() + "/a.zip",
                                    {{"ormelune.db", "db"},
                                     {"photos/bonsai_a/p.jpg", "p"},
                                     {"photos/home/h.jpg", "h"},
                                     {"photos\\sub\\b.jpg", "b"},
                                     {"photos/lien.jpg", "/etc/passwd", true},
                                     {"photos/abime.txt", text}});
        {
            // Inside the last entry's compressed data.
            QFile file(zip);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            const qsizetype at = bytes.indexOf("photos/abime.txt") + 200;
            for (qsizetype i = at; i < at + 40; ++i)
                bytes[i] = char(~bytes[i]);
            file.seek(0);
            file.write(bytes);
        }
        {
            const auto extracted = ArchiveReader().unzipToTemp(zip, true);
            QVERIFY(extracted.pictures);
            // The database, the home pictures and names that are not already
            // clean paths are unpacked as before.
            QCOMPARE(filesUnder(extracted.folder),
                     (QStringList{"ormelune.db", "photos/home/h.jpg", "photos/sub/b.jpg"}));

            const QString picture = extracted.pictures->unpack("bonsai_a/p.jpg");
            QVERIFY(!picture.isEmpty());
            QFile unpacked(picture);
            QVERIFY(unpacked.open(QIODevice::ReadOnly));
            QCOMPARE(unpacked.readAll(), QByteArray("p"));
            QCOMPARE(extracted.pictures->unpack("bonsai_a/p.jpg"), picture);
            QCOMPARE(extracted.pictures->unpack("bonsai_a/absente.jpg"), QString());
            QCOMPARE(extracted.pictures->unpack("lien.jpg"), QString());
            QVERIFY(f.env.log().hasAnywhere("🚨 Entrée ZIP refusée (lien symbolique) : photos/lien.jpg"));
            const QString refusal = message([&] { extracted.pictures->unpack("abime.txt"); });
            QVERIFY2(refusal.startsWith("❌ Archive ") && refusal.contains("« photos/abime.txt »"), qPrintable(refusal));
        }
        QCOMPARE(f.leftInTemp(), QStringList());
    }

    // Pictures unpacked beside the merge: every one asked for is whole once
    // the merge waits for them, a large one too; a name taken by the time
    // its picture is written fails them all without writing over it, and a
    // damaged entry is refused the same way.
    void picturesUnpackedBeside_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("none") << "";
        QTest::newRow("name taken meanwhile") << "taken";
        QTest::newRow("damaged entry") << "damaged";
    }

    void picturesUnpackedBeside()
    {
        QFETCH(QString, fault);
        ArchiveFixture f;
        QList<Item> items{{"ormelune.db", "db"}};
        const int count = 300; // more than are ever queued at once
        const auto content = [](int i) { return QByteArray::number(i).repeated(50 + i); };
        for (int i = 0; i < count; ++i)
            items.append({QString("photos/a/p%1.jpg").arg(i), content(i)});
        // Larger than what is read whole: streamed from the archive.
        const QByteArray large = QByteArray("grande photo ").repeated((9 << 20) / 13);
        items.append({"photos/a/grande.jpg", large});
        const QString zip = makeZip(f.env.home() + "/a.zip", items);
        if (fault == "damaged") {
            QFile file(zip);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // The entry's data follows its local header, its name and its extra field.
            const QByteArray name = "photos/a/p250.jpg";
            const qsizetype at = bytes.indexOf(name);
            const int extra = quint8(bytes[at - 2]) | quint8(bytes[at - 1]) << 8;
            const qsizetype data = at + name.size() + extra;
            bytes[data] = char(~bytes[data]);
            file.seek(0);
            file.write(bytes);
        }
        const QString out = f.env.home() + "/sortie";
        QVERIFY(QDir().mkpath(out));
        if (fault == "taken") {
            QFile other(out + "/p200.jpg");
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("déjà là");
        }
        const auto taken = [](const QString &target) { throw AppError("pris : " + target); };
        const auto extracted = ArchiveReader().unzipToTemp(zip, true);
        QVERIFY(extracted.pictures);
        ArchivePictures &pictures = *extracted.pictures;
        QString failure;
        try {
            for (int i = 0; i < count; ++i)
                pictures.unpackBeside(pictures.locate(QString("a/p%1.jpg").arg(i)), out + QString("/p%1.jpg").arg(i),
                                      taken);
            pictures.unpackBeside(pictures.locate("a/grande.jpg"), out + "/grande.jpg", taken);
            pictures.finishUnpacking();
        } catch (const AppError &e) {
            failure = e.message();
        }
        pictures.close();
        if (fault.isEmpty()) {
            QCOMPARE(failure, QString());
            QCOMPARE(filesUnder(out).size(), count + 1);
        } else if (fault == "taken") {
            QCOMPARE(failure, "pris : " + out + "/p200.jpg");
        } else {
            QVERIFY2(failure.startsWith("❌ Archive endommagée") && failure.contains("« photos/a/p250.jpg »"),
                     qPrintable(failure));
        }
        if (fault == "taken") {
            QFile other(out + "/p200.jpg");
            QVERIFY(other.open(QIODevice::ReadOnly));
            QCOMPARE(other.readAll(), QByteArray("déjà là"));
        }
        // Whatever is there is whole: nothing is left half written.
        for (const QString &name : filesUnder(out)) {
            if (fault == "taken" && name == "p200.jpg")
                continue;
            QFile file(out + "/" + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray expected = name == "grande.jpg" ? large : content(name.mid(1).section('.', 0, 0).toInt());
            QVERIFY2(file.readAll() == expected, qPrintable(name));
        }
    }

    void refusedArchives_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected"); // start of the message
        QTest::addColumn<bool>("saysUnchanged");

        QTest::newRow("deflate bomb") << "bomb"
                                      << "❌ Archive refusée : l’entrée « photos/zeros.bin » se décompresse en 8,0 Mo"
                                      << true;
        QTest::newRow("total too large") << "total"
                                         << "❌ Archive refusée : son contenu décompressé (1,2 Mo)" << true;
        QTest::newRow("too many entries") << "many"
                                          << "❌ Archive refusée : elle compte 60 entrées (au plus 50)." << true;
        QTest::newRow("not a zip")
            << "text"
            << "❌ « a.zip » n’est pas une archive Ormelune : ce n’est pas une archive ZIP, ou elle "
               "est tronquée."
            << true;
        QTest::newRow("truncated") << "truncated"
                                   << "❌ " << true;
        QTest::newRow("empty file") << "empty"
                                    << "❌ « a.zip » n’est pas une archive Ormelune" << true;
        QTest::newRow("damaged entry") << "crc"
                                       << "❌ Archive endommagée : l’entrée « photos/p.txt » est illisible (" << true;
        QTest::newRow("missing file") << "missing"
                                      << "❌ Archive introuvable : « " << true;
        // The room is checked, and named, on the collection's disk (%1),
        // where the archive is unpacked; the archive itself is not copied.
        QTest::newRow("no room to unpack")
            << "tight"
            << "❌ Pas assez de place dans « %1 » pour décompresser l’archive : il faut 0,4 Mo, il en reste 0,0."
            << true;
        QTest::newRow("a tight temporary folder does not matter") << "tmpfs"
                                                                  << "" << true;
    }

    void refusedArchives()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QFETCH(bool, saysUnchanged);
        ArchiveFixture f;
        ImportExportService::ExtractionLimits limits;
        limits.maxEntries = 50;
        limits.maxEntryBytes = 4 << 20;
        limits.maxTotalBytes = 1 << 20;
        ImportExportService::setExtractionLimitsForTesting(limits);

        const QString path = f.env.home() + "/a.zip";
        if (kind == "bomb") {
            makeZip(path, {{"photos/zeros.bin", QByteArray(8 << 20, '\0')}});
        } else if (kind == "total") {
            makeZip(path, {{"a.bin", QByteArray(600 << 10, 'a')}, {"b.bin", QByteArray(600 << 10, 'b')}});
        } else if (kind == "many") {
            QList<Item> items;
            for (int i = 0; i < 60; ++i)
                items.append({QString("photos/p%1.jpg").arg(i), "x"});
            makeZip(path, items);
        } else if (kind == "text") {
            TestEnv::writeFile(path, "ceci n'est pas une archive");
        } else if (kind == "truncated") {
            makeZip(path, {{"ormelune.db", QByteArray(300 << 10, 'x')}, {"manifest.json", "{}"}});
            QFile file(path);
            QVERIFY(file.resize(file.size() / 2));
        } else if (kind == "empty") {
            TestEnv::writeFile(path, "");
        } else if (kind == "crc") {
            const QByteArray text = QByteArray("un texte qui se répète assez pour être compressé ").repeated(2000);
            makeZip(path, {{"photos/p.txt", text}});
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // Inside the entry's compressed data, past its local header.
            for (int i = 80; i < 120; ++i)
                bytes[i] = char(~bytes[i]);
            file.seek(0);
            file.write(bytes);
        } else if (kind == "tight") {
            makeZip(path, {{"photos/p.jpg", QByteArray(400 << 10, 'p')}});
            const qint64 size = QFileInfo(path).size();
            TransferMessages::setFreeSpaceForTesting([size](const QString &) { return size + 10; });
        } else if (kind == "tmpfs") {
            // A temporary folder far smaller than the archive (a RAM-sized
            // /tmp): nothing is written there.
            makeZip(path, {{"ormelune.db", QByteArray(300 << 10, 'd')}, {"photos/p.jpg", QByteArray(400 << 10, 'p')}});
            const QString tmp = QDir::tempPath();
            TransferMessages::setFreeSpaceForTesting(
                [tmp](const QString &folder) { return folder.startsWith(tmp) ? qint64(1000) : qint64(1) << 40; });
        }

        if (expected.contains("%1"))
            expected = expected.arg(f.root);
        if (expected.isEmpty()) {
            const auto extracted = ArchiveReader().unzipToTemp(path, true);
            QCOMPARE(filesUnder(extracted.folder), QStringList{"ormelune.db"});
            QVERIFY(!extracted.pictures->unpack("p.jpg").isEmpty());
        } else {
            const QString text = message([&] { ArchiveReader().unzipToTemp(path); });
            QVERIFY2(text.startsWith(expected), qPrintable(text));
            checkFrenchRefusal(text, saysUnchanged);
        }
        QCOMPARE(f.leftInTemp(), QStringList());
        // A refused archive leaves no folder of its own either.
        QCOMPARE(QDir(f.root + "/import").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // Everything the import writes is counted before anything is written:
    // the pictures the unpacking threads take out later and the copy of the
    // collection, against the room there was before the import began (the
    // disk has filled since, here).
    void roomForEverythingTheImportWrites_data()
    {
        QTest::addColumn<qint64>("alsoWritten");
        QTest::addColumn<qint64>("freeBefore");
        QTest::addColumn<QString>("expected"); // empty: it fits
        QTest::newRow("the pictures left in the archive")
            << qint64(0) << qint64(500 << 10) << "décompresser l’archive : il faut 0,7 Mo, il en reste 0,5.";
        QTest::newRow("and the collection's copy")
            << qint64(400 << 10) << qint64(900 << 10) << "importer l’archive : il faut 1,1 Mo, il en reste 0,9.";
        QTest::newRow("it all fits") << qint64(400 << 10) << qint64(1200 << 10) << QString();
    }
    void roomForEverythingTheImportWrites()
    {
        QFETCH(qint64, alsoWritten);
        QFETCH(qint64, freeBefore);
        QFETCH(QString, expected);
        ArchiveFixture f;
        const QString path = f.env.home() + "/a.zip";
        makeZip(
            path,
            {{"ormelune.db", QByteArray(300 << 10, 'd')}, {"photos/bonsai_b1_Pin/p.jpg", QByteArray(400 << 10, 'p')}});
        TransferMessages::setFreeSpaceForTesting([](const QString &) { return qint64(0); });
        const ArchiveReader::Room room{alsoWritten, freeBefore};
        if (expected.isEmpty()) {
            const auto extracted = ArchiveReader().unzipToTemp(path, true, room);
            QVERIFY(extracted.pictures);
            return;
        }
        const QString text = message([&] { ArchiveReader().unzipToTemp(path, true, room); });
        QVERIFY2(text.startsWith("❌ Pas assez de place dans « " + f.root + " » pour " + expected), qPrintable(text));
        QCOMPARE(f.leftInTemp(), QStringList());
        QCOMPARE(QDir(f.root + "/import").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void manifest_data()
    {
        QTest::addColumn<QByteArray>("manifest"); // empty = no manifest
        QTest::addColumn<QString>("failure");     // empty = accepted
        QTest::addColumn<QString>("logged");

        QTest::newRow("no manifest") << QByteArray() << ""
                                     << "";
        QTest::newRow("current") << QByteArray(R"({"format":"OrmeluneExport","version":1})") << ""
                                 << "";
        QTest::newRow("no version") << QByteArray(R"({"format":"OrmeluneExport"})") << ""
                                    << "";
        QTest::newRow("version as text")
            << QByteArray(R"({"format":"OrmeluneExport","version":"1"})") << ""
            << "⚠️ Manifest illisible (archive ancienne, on continue) : version non numérique";
        QTest::newRow("invalid JSON") << QByteArray("{format") << ""
                                      << "⚠️ Manifest illisible (archive ancienne, on continue) : ";
        const QString unchanged = " Votre collection n’a pas été modifiée.";
        QTest::newRow("no format") << QByteArray(R"({"version":1})")
                                   << "❌ Format d’archive non reconnu : format absent. Cette archive ne vient pas "
                                      "d’Ormelune."
                + unchanged << "";
        QTest::newRow("other format") << QByteArray(R"({"format":"Autre"})")
                                      << "❌ Format d’archive non reconnu : « Autre ». Cette archive ne vient pas "
                                         "d’Ormelune."
                + unchanged << "";
        QTest::newRow("newer version") << QByteArray(R"({"format":"OrmeluneExport","version":2.7})")
                                       << "❌ Archive trop récente (version 2). Mettez à jour l’application." + unchanged
                                       << "";
    }

    void manifest()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, failure);
        QFETCH(QString, logged);
        ArchiveFixture f;
        if (!manifest.isEmpty())
            TestEnv::writeFile(f.env.home() + "/x/manifest.json", manifest);
        QDir().mkpath(f.env.home() + "/x");
        const QString text = message([&] { ArchiveReader::checkManifest(f.env.home() + "/x"); });
        QCOMPARE(text, failure.isEmpty() ? QString("<no failure>") : failure);
        if (!logged.isEmpty())
            QVERIFY2(f.env.log().hasAnywhere(logged), qPrintable(f.env.log().all().join('\n')));
    }

    void archiveDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("failure");

        QTest::newRow("current schema") << "v21"
                                        << "";
        QTest::newRow("older schema") << "v14"
                                      << "";
        QTest::newRow("newer schema")
            << "v22"
            << "❌ Cette archive a été créée avec une version plus récente de l’application (schéma DB v22, app "
               "actuelle "
               "v21). Mettez à jour l’application avant d’importer. Votre collection n’a pas été modifiée.";
        QTest::newRow("missing") << "none"
                                 << "❌ Base manquante dans l’archive : elle ne contient pas de fichier "
                                    "« ormelune.db ». Votre collection n’a pas été modifiée.";
        QTest::newRow("not a database") << "text"
                                        << "❌ Cette archive n’est pas une archive Ormelune : son fichier « ormelune.db "
                                           "» n’est pas une base de données. "
                                           "Votre collection n’a pas été modifiée.";
        QTest::newRow("another program's database") << "other"
                                                    << "❌ Cette archive n’est pas une archive Ormelune : sa base de "
                                                       "données ne contient aucune table de bonsaïs. "
                                                       "Votre collection n’a pas été modifiée.";
        QTest::newRow("damaged") << "damaged"
                                 << "❌ Archive endommagée : sa base de données « ormelune.db » ";
    }

    void archiveDatabase()
    {
        QFETCH(QString, kind);
        QFETCH(QString, failure);
        ArchiveFixture f;
        const QString folder = f.env.home() + "/x";
        QDir().mkpath(folder);
        const QString db = folder + "/ormelune.db";
        if (kind.startsWith("v"))
            TestEnv::writeFile(db, sqliteFile(f.env.home() + "/build.db", kind.mid(1).toInt()));
        else if (kind == "text")
            TestEnv::writeFile(db, QByteArray("pas une base SQLite").repeated(300));
        else if (kind == "other")
            SqliteDatabase(db).execute("CREATE TABLE clients (nom TEXT)");
        else if (kind == "damaged") {
            QByteArray bytes = sqliteFile(f.env.home() + "/build.db", 21);
            for (int i = 100; i < bytes.size(); i += 7)
                bytes[i] = char(0xA5);
            TestEnv::writeFile(db, bytes);
        }
        const QString text = message([&] { ArchiveReader::openArchiveDatabase(folder); });
        if (failure.isEmpty()) {
            QCOMPARE(text, QString("<no failure>"));
        } else {
            QVERIFY2(text.startsWith(failure), qPrintable(text));
            checkFrenchRefusal(text, true);
        }
    }

    // A trigger or a view of an archive's database never runs here.
    void archiveTriggersAndViewsDoNotRun()
    {
        ArchiveFixture f;
        const QString folder = f.env.home() + "/x";
        QDir().mkpath(folder);
        TestEnv::writeFile(
            folder + "/ormelune.db",
            sqliteFile(f.env.home() + "/build.db", 21,
                       "CREATE TRIGGER t AFTER INSERT ON bonsai BEGIN INSERT INTO pot VALUES ('p', 'x'); END"));
        {
            SqliteDatabase add(folder + "/ormelune.db");
            add.execute("CREATE VIEW v AS SELECT * FROM bonsai");
        }
        auto db = ArchiveReader::openArchiveDatabase(folder);
        db->execute("INSERT INTO bonsai VALUES ('b', 'Pin')");
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM pot").toLongLong(), qint64(0));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db->query("SELECT * FROM v"));
    }

    void backupFailureStopsTheImport()
    {
        ArchiveFixture f;
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}});
        // A folder in the backup's place: it cannot be written.
        QDir().mkpath(f.root + "/backup_before_import.db/occupé");
        ImportExportService service;
        const QString text = message([&] { service.backupBeforeImportForTesting(); });
        QCOMPARE(text,
                 QString("❌ Sauvegarde avant import impossible : « %1/backup_before_import.db » est un dossier, la "
                         "copie de la base ne peut pas prendre sa place. L’import est annulé. Votre collection "
                         "n’a pas été modifiée.")
                     .arg(f.root));
        checkFrenchRefusal(text, true);

        QDir(f.root + "/backup_before_import.db").removeRecursively();
        TestEnv::writeFile(f.root + "/backup_before_import.db", "ancienne sauvegarde");
        {
            // A folder that refuses the copy: no raw copy of the live file
            // instead, and the reason as it is.
            DatabaseCore::instance().close();
            SqliteDiskRefusal refused(SqliteDiskRefusal::Kind::Unreadable, "backup_before_import.db.part");
            const QString refusal = message([&] { service.backupBeforeImportForTesting(); });
            DatabaseCore::instance().close();
            QVERIFY2(
                refusal.contains(QString("Le dossier « %1 » refuse l’écriture (droits d’accès) : la copie de la base "
                                         "n’a pas été écrite.")
                                     .arg(f.root)),
                qPrintable(refusal));
            checkFrenchRefusal(refusal, true);
        }
        QFile kept(f.root + "/backup_before_import.db");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("ancienne sauvegarde"));
        kept.close();
        service.backupBeforeImportForTesting();
        SqliteDatabase backup(f.root + "/backup_before_import.db");
        QCOMPARE(backup.scalar("SELECT nom FROM bonsai WHERE uuid = 'b1'").toString(), QString("Pin"));
    }

    // The copy an import makes while it reads the archive: refused, it
    // stops the import, says why, and leaves neither a half copy nor a
    // change; made, it is the collection as it was.
    void theImportsCopyOfTheCollection()
    {
        ArchiveFixture f;
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}});
        const QString archive = f.env.home() + "/archive.zip";
        QVERIFY(QFile::copy(ImportExportService().exportAll(), archive));
        f.db->execute("UPDATE bonsai SET nom = 'Pin noir' WHERE uuid = 'b1'");
        TestEnv::writeFile(f.root + "/backup_before_import.db", "ancienne sauvegarde");
        ImportOutcome refused;
        {
            SqliteDiskRefusal refusal(SqliteDiskRefusal::Kind::Unreadable, "backup_before_import.en_cours.db.part");
            refused = ImportExportService().importFromZip(archive);
            DatabaseCore::instance().close();
        }
        f.db = DatabaseCore::instance().database();
        QCOMPARE(refused.kind, ImportOutcome::Kind::Refused);
        QVERIFY2(refused.reason.contains(QString("Le dossier « %1 » refuse l’écriture (droits d’accès) : la copie de "
                                                 "la base n’a pas été écrite.")
                                             .arg(f.root)),
                 qPrintable(refused.reason));
        QVERIFY2(refused.reason.startsWith("Sauvegarde avant import impossible"), qPrintable(refused.reason));
        QCOMPARE(f.db->scalar("SELECT nom FROM bonsai WHERE uuid = 'b1'").toString(), QString("Pin noir"));
        QStringList left = QDir(f.root).entryList({"backup_before_import*"}, QDir::Files);
        QCOMPARE(left, QStringList{"backup_before_import.db"});

        QCOMPARE(ImportExportService().importFromZip(archive).kind, ImportOutcome::Kind::Done);
        left = QDir(f.root).entryList({"backup_before_import*"}, QDir::Files);
        QCOMPARE(left, QStringList{"backup_before_import.db"});
        SqliteDatabase copy(f.root + "/backup_before_import.db");
        QCOMPARE(copy.scalar("SELECT nom FROM bonsai WHERE uuid = 'b1'").toString(), QString("Pin noir"));
        QCOMPARE(copy.scalar("PRAGMA quick_check").toString(), QString("ok"));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestImportExportUnzip)
#include "test_import_export_unzip.moc"
