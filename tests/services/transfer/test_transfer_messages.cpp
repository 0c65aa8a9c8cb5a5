/*
 * Checks the sentence TransferMessages::reason gives for a failure, both for database errors and
 * for other exceptions. The database test runs once per row of its data function: it builds a
 * DatabaseError from the row's code and, where there is one, its message and audience, then
 * compares the whole text. The errors are built by hand, so no database is opened.
 */
#include "platform/sqlite_database.h"
#include "services/transfer/transfer_messages.h"

#include <QtTest>
#include <sqlite3.h>
#include <stdexcept>

namespace ormelune {

class TestTransferMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A database failure already written for the grower is quoted in its own
    // words; one written for the log is told by its kind, never in SQLite's.
    void databaseFailuresAreToldInTheGrowersWords_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<AppError::Audience>("audience");
        QTest::addColumn<QString>("reason");
        const auto grower = AppError::Audience::Grower, program = AppError::Audience::Program;
        QTest::newRow("disk full, worded by the database layer")
            << SQLITE_FULL << QString() << program
            << "Le disque est plein : rien n’a été modifié. Libérez de la place sur le disque, puis recommencez.";
        QTest::newRow("damaged file, SQLite's words")
            << SQLITE_CORRUPT << QString() << program << "la base de données est endommagée";
        QTest::newRow("refusal worded for the grower")
            << SQLITE_READONLY << "La base « ormelune.db » refuse l’écriture." << grower
            << "La base « ormelune.db » refuse l’écriture.";
        QTest::newRow("message for the log")
            << SQLITE_IOERR << "lecture interrompue" << program << "le disque n’a pas pu être lu ou écrit";
    }
    void databaseFailuresAreToldInTheGrowersWords()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(AppError::Audience, audience);
        QFETCH(QString, reason);
        // No expected reason contains this text, so a result that let it through would fail the
        // comparison.
        const QString sqlite = QStringLiteral("SQLite's own text");
        // A null message, QString() in the data rows, selects the error built from code and text
        // alone; the row's audience is then unused.
        if (message.isNull())
            QCOMPARE(TransferMessages::reason(DatabaseError(code, sqlite)), reason);
        else
            QCOMPARE(TransferMessages::reason(DatabaseError(code, sqlite, {}, message, audience)), reason);
    }

    void otherFailuresLoseOnlyTheirMark()
    {
        QCOMPARE(TransferMessages::reason(AppError::forGrower(QStringLiteral("Archive trop récente (version 2)."))),
                 QStringLiteral("Archive trop récente (version 2)."));
        // Surrounding spaces must go: " entrée illisible " is expected back as "entrée illisible".
        QCOMPARE(TransferMessages::reason(AppError(QStringLiteral(" entrée illisible "))),
                 QStringLiteral("entrée illisible"));
        // For an exception that is no AppError a fixed wording is expected, without its what()
        // text "boom".
        QCOMPARE(TransferMessages::reason(std::runtime_error("boom")), QStringLiteral("erreur inattendue"));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestTransferMessages)
#include "test_transfer_messages.moc"
