#include "utils/errors.h"
#include "utils/unmarked_error.h"

#include <QtTest>
#include <stdexcept>

namespace ormelune {

class TestErrors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A failure written for the grower is known as one by its kind, and
    // quoted without its "❌" by a message that puts its own first; any other
    // text is quoted as it stands.
    void growerFailuresAreQuotedWithoutTheirMark_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("forGrower");
        QTest::addColumn<QString>("reason");
        QTest::newRow("for the grower") << "❌ Le disque est plein." << true << "Le disque est plein.";
        QTest::newRow("mark without space") << "❌Dossier absent" << true << "Dossier absent";
        QTest::newRow("mark twice") << "❌ ❌ Archive abîmée" << true << "Archive abîmée";
        QTest::newRow("for the log") << "Erreur SQLite 11 : malformed" << false << "Erreur SQLite 11 : malformed";
        QTest::newRow("mark inside") << "copie impossible (❌ disque)" << false << "copie impossible (❌ disque)";
    }
    void growerFailuresAreQuotedWithoutTheirMark()
    {
        QFETCH(QString, message);
        QFETCH(bool, forGrower);
        QFETCH(QString, reason);
        const AppError error(message);
        QCOMPARE(error.message(), message);
        QCOMPARE(QString::fromUtf8(error.what()), message);
        QCOMPARE(error.isForGrower(), forGrower);
        QCOMPARE(error.reason(), reason);
        const StateError derived(message);
        QCOMPARE(reasonText(derived), reason);
        QCOMPARE(errorText(derived), message);
    }

    // A library's exception has no mark to take off; a quoted reason begins
    // with a small letter after the colon that introduces it.
    void otherExceptionsAreQuotedAsTheyStand()
    {
        const std::runtime_error plain("Disque débranché");
        QCOMPARE(reasonText(plain), QStringLiteral("Disque débranché"));
        QCOMPARE(unmarkedErrorText(plain), QStringLiteral("disque débranché"));
        QCOMPARE(unmarkedErrorText(AppError(QStringLiteral("❌ Le disque est plein"))), QStringLiteral("le disque est plein"));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestErrors)
#include "test_errors.moc"
