/*
 * Checks how an exception becomes a cause, a sentence for the user and a log line. Each row gives
 * an exception, the action that failed, the cause expected and words the sentence must contain.
 * One test body runs them all: it calls failureText with a log sink in place, removes the sink,
 * asks failureCause about the same object, then checks that the technical text went to the log.
 * Database rows vary SQLite's result code and the system's errno separately, because the cause
 * depends on both.
 */
#include "platform/sqlite_database.h"
#include "platform/zip_writer.h"
#include "storage/app_paths.h"
#include "storage/safe_file.h"
#include "utils/log.h"
#include "widgets/failure_text.h"

#include <QtTest>
#include <cerrno>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace ormelune {
using Failure = std::shared_ptr<const std::exception>;
} // namespace ormelune

// Lets the table's failure column hold this type; the macro must be used outside the namespace.
Q_DECLARE_METATYPE(ormelune::Failure)

namespace ormelune {

namespace {

// Builds a database failure whose message and statement stay the same from row to row, so a
// different outcome can come just from the code, the errno or the action. With systemError left at
// 0 the row rests on SQLite's code.
Failure database(int code, int systemError = 0)
{
    // Both texts hold words that the test later forbids in the sentence, "disk I/O error" and
    // "INSERT", so a leak of either one shows.
    auto error = std::make_shared<DatabaseError>(code, QStringLiteral("disk I/O error"),
                                                 QStringLiteral("INSERT INTO travail (uuid) VALUES (?)"));
    // Set while the pointer is still to a non-const DatabaseError; the return converts it to a
    // pointer to const std::exception, which no longer gives access to this setter.
    error->setSystemError(systemError);
    return error;
}

} // namespace

class TestFailureText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each cause the grower can act on, said with what to do; the rest in a
    // plain sentence fitting the action. Never SQLite's text nor the
    // statement, which go to the log.
    void causesInTheGrowersWords_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("words");
        const int save = int(FailedAction::Save);
        const int read = int(FailedAction::Read);
        const int remove = int(FailedAction::Delete);
        const QString full = QStringLiteral("Le disque est plein. Libérez de la place");
        const QString readOnly = QStringLiteral("Le dossier de la collection est en lecture seule. Autorisez");
        const QString busy = QStringLiteral("La collection est occupée par une autre opération ou un autre programme.");
        const QString damaged = QStringLiteral("Le fichier de la collection est endommagé.");
        const QString disk = QStringLiteral("Le disque de la collection n’a pas pu être lu ou écrit.");
        QTest::newRow("full disk, told as the database words it")
            << database(SQLITE_FULL) << save << int(FailureCause::DiskFull) << QStringLiteral("Le disque est plein");
        // SQLITE_IOERR_WRITE alone does not settle the cause, the errno does: ENOSPC and EDQUOT
        // give DiskFull, EROFS gives ReadOnly.
        QTest::newRow("write refused by a full disk")
            << database(SQLITE_IOERR_WRITE, ENOSPC) << save << int(FailureCause::DiskFull) << full;
        QTest::newRow("quota") << database(SQLITE_IOERR_WRITE, EDQUOT) << save << int(FailureCause::DiskFull) << full;
        QTest::newRow("read-only database")
            << database(SQLITE_READONLY) << save << int(FailureCause::ReadOnly) << readOnly;
        QTest::newRow("read-only disk") << database(SQLITE_IOERR_WRITE, EROFS) << save << int(FailureCause::ReadOnly)
                                        << readOnly;
        // The action is a read, yet a refused access still counts as ReadOnly: the errno EACCES
        // decides, not what was being done.
        QTest::newRow("folder refused") << database(SQLITE_CANTOPEN, EACCES) << read << int(FailureCause::ReadOnly)
                                        << readOnly;
        QTest::newRow("busy") << database(SQLITE_BUSY) << save << int(FailureCause::Busy) << busy;
        // An extended code: its low byte is the primary one. SQLITE_LOCKED_SHAREDCACHE is 262, and
        // 262 & 0xFF is 6, SQLITE_LOCKED, so a comparison with primary codes has to mask first.
        QTest::newRow("locked") << database(SQLITE_LOCKED_SHAREDCACHE) << remove << int(FailureCause::Busy) << busy;
        QTest::newRow("damaged") << database(SQLITE_CORRUPT) << read << int(FailureCause::Damaged) << damaged;
        QTest::newRow("not a database") << database(SQLITE_NOTADB) << read << int(FailureCause::Damaged) << damaged;
        QTest::newRow("disk gone") << database(SQLITE_IOERR_READ, EIO) << read << int(FailureCause::DiskProblem)
                                   << disk;
        // Masking alone would mislead here: SQLITE_READONLY_DBMOVED is 1032, whose low byte 8 is
        // SQLITE_READONLY. The full code has to be looked at first, or the user would be told to
        // change permissions on a file that has moved.
        QTest::newRow("database file gone from its place")
            << database(SQLITE_READONLY_DBMOVED) << save << int(FailureCause::DiskProblem) << disk;
        QTest::newRow("collection's folder gone")
            << Failure(std::make_shared<CollectionGoneError>(QStringLiteral("/media/disque/Ormelune"))) << save
            << int(FailureCause::DiskProblem) << disk;
        QTest::newRow("database memory") << database(SQLITE_NOMEM) << save << int(FailureCause::Memory)
                                         << QStringLiteral("La mémoire est insuffisante.");
        // There is neither an SQLite code nor an errno here, so the cause must come from what
        // ZipWriteError itself carries.
        QTest::newRow("archive on a full disk")
            << Failure(std::make_shared<ZipWriteError>(QStringLiteral("zip_close: No space left"), true)) << save
            << int(FailureCause::DiskFull) << full;
        QTest::newRow("file refused, in its own words")
            << Failure(std::make_shared<FileWriteError>(FileWriteError::forWrite(EACCES, QStringLiteral("/c/p.jpg"))))
            << save << int(FailureCause::ReadOnly) << QStringLiteral("p.jpg");
        // This row and the next share the cause Unknown but not the sentence: when no cause is
        // recognised, the action chooses the words.
        QTest::newRow("constraint, saving") << database(SQLITE_CONSTRAINT_UNIQUE) << save << int(FailureCause::Unknown)
                                            << QStringLiteral("L’enregistrement a échoué.");
        QTest::newRow("constraint, deleting")
            << database(SQLITE_CONSTRAINT_TRIGGER) << remove << int(FailureCause::Unknown)
            << QStringLiteral("La suppression a échoué.");
        QTest::newRow("library text, reading")
            << Failure(std::make_shared<std::runtime_error>("[json.exception.parse_error.101]")) << read
            << int(FailureCause::Unknown) << QStringLiteral("La lecture a échoué.");
        // An AppError built directly is treated as internal: its text stays out of the sentence.
        // The next row builds one with forGrower and expects its text to be shown, though the
        // cause is Unknown in both.
        QTest::newRow("program's own failure")
            << Failure(std::make_shared<AppError>(QStringLiteral("Colonne refusée : nom"))) << save
            << int(FailureCause::Unknown) << QStringLiteral("L’enregistrement a échoué.");
        QTest::newRow("written for the grower, as it stands")
            << Failure(std::make_shared<AppError>(AppError::forGrower(QStringLiteral("Ce nom est déjà pris.")))) << save
            << int(FailureCause::Unknown) << QStringLiteral("Ce nom est déjà pris.");
    }
    void causesInTheGrowersWords()
    {
        QFETCH(Failure, failure);
        QFETCH(int, action);
        QFETCH(int, cause);
        QFETCH(QString, words);
        QStringList logged;
        // The sink holds a reference to the local list, so it must be gone before this function
        // returns.
        Log::setSink([&](Log::Channel, const QString &line) { logged << line; });
        const QString shown = failureText(*failure, FailedAction(action));
        // Removed before the first check, since a failed check returns at once and would leave the
        // sink pointing at a dead list. It also keeps whatever failureCause might log out of the
        // count below.
        Log::setSink({});
        QCOMPARE(int(failureCause(*failure)), cause);
        // The expected words may be just a part of the sentence, since advice can follow or a file
        // name can stand in its middle.
        QVERIFY2(shown.contains(words), qPrintable(shown));
        for (const char *technical : {"SQLite", "INSERT", "disk I/O error", "json.exception", "❌"})
            QVERIFY2(!shown.contains(QLatin1String(technical)), qPrintable(shown));
        // The technical line is in the log.
        QCOMPARE(logged.size(), 1);
        // errorText gives the technical wording of the same exception; the line may hold more
        // around it.
        QVERIFY2(logged.first().contains(errorText(*failure)), qPrintable(logged.first()));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestFailureText)
#include "test_failure_text.moc"
