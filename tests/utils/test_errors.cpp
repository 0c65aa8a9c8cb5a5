#include "utils/errors.h"
#include "utils/unmarked_error.h"

#include <QtTest>
#include <stdexcept>

namespace ormelune {

class TestErrors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A failure raised for the grower says so by its audience: its message
    // adds the one "❌", its reason is the text alone; a failure of the
    // program is quoted as it stands, whatever it holds.
    void growerFailuresAreQuotedWithoutTheirMark_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("forGrower");
        QTest::addColumn<QString>("message");
        QTest::newRow("for the grower") << "Le disque est plein." << true << "❌ Le disque est plein.";
        QTest::newRow("for the log") << "Erreur SQLite 11 : malformed" << false << "Erreur SQLite 11 : malformed";
        QTest::newRow("mark inside") << "copie impossible (❌ disque)" << false << "copie impossible (❌ disque)";
    }
    void growerFailuresAreQuotedWithoutTheirMark()
    {
        QFETCH(QString, text);
        QFETCH(bool, forGrower);
        QFETCH(QString, message);
        const auto audience = forGrower ? AppError::Audience::Grower : AppError::Audience::Program;
        const AppError error(text, audience);
        QCOMPARE(error.message(), message);
        QCOMPARE(QString::fromUtf8(error.what()), message);
        QCOMPARE(error.isForGrower(), forGrower);
        QCOMPARE(error.reason(), text);
        const StateError derived(text, audience);
        QCOMPARE(reasonText(derived), text);
        QCOMPARE(errorText(derived), message);
        // Wrapped with more words, it keeps its audience and its one mark.
        const AppError wrapped(error.reason() + QStringLiteral(" ; rien n’a été déplacé."), error.audience());
        QCOMPARE(wrapped.isForGrower(), forGrower);
        QCOMPARE(wrapped.message(), message + QStringLiteral(" ; rien n’a été déplacé."));
    }

    // A library's exception has no mark to take off; a quoted reason begins
    // with a small letter after the colon that introduces it.
    void otherExceptionsAreQuotedAsTheyStand()
    {
        const std::runtime_error plain("Disque débranché");
        QCOMPARE(reasonText(plain), QStringLiteral("Disque débranché"));
        QCOMPARE(unmarkedErrorText(plain), QStringLiteral("disque débranché"));
        QCOMPARE(unmarkedErrorText(AppError::forGrower(QStringLiteral("Le disque est plein"))),
                 QStringLiteral("le disque est plein"));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestErrors)
#include "test_errors.moc"
