/*
 * Checks how a caught failure is reported: one technical line to the log, and plain words on the
 * page's strip. Rows of a table feed tellFailure with a prefix, an action and an exception, then
 * the strip's text is compared with what LogCapture and Qt's message handler received. The handler
 * is swapped in for the length of a scope and writes to one file-wide list, so two such scopes
 * must not overlap. A second test hands over a page already deleted and expects the log line
 * alone.
 */
#include "support/test_env.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/failure_boundary.h"
#include "widgets/snack_bar.h"

#include <QPointer>
#include <QtTest>
#include <memory>
#include <new>
#include <stdexcept>

namespace ormelune {
using Failure = std::shared_ptr<const std::exception>;
} // namespace ormelune

// QFETCH and addColumn need the type known to Qt's metatype system, and this macro has to stand at
// global scope, so the namespace is closed before it. A shared pointer keeps the exception's real
// class, which a copy held as std::exception would lose.
Q_DECLARE_METATYPE(ormelune::Failure)

namespace ormelune {

namespace {

// The lines that reached Qt's output, with their category and level.
struct Seen
{
    QString category;
    QtMsgType type;
    QString message;
};
// A Qt message handler is a plain function with no object behind it, so what it receives has to go
// to a variable of the file.
QList<Seen> g_seen;

void remember(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A null category is stored as an empty string, so a line logged without one is still counted.
    g_seen.append({QString::fromUtf8(context.category ? context.category : ""), type, message});
}

class SeenOutput
{
public:
    SeenOutput()
    {
        // Emptied before the handler goes in, so the count of one checked per row takes in nothing
        // from the row before.
        g_seen.clear();
        m_previous = qInstallMessageHandler(remember);
    }
    // Puts back the handler that was there on entry, also when a failed check returns early from
    // the test.
    ~SeenOutput() { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class TestFailureBoundary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One line in the log, on the category of the caller's folder (this test
    // stands outside src/, so the plain "ormelune", not the widgets' own), at
    // the failure level, with the technical detail; and the page's strip
    // tells what failed and why, in the grower's words.
    void logsOnceAndTellsWhatFailedAndWhy_data()
    {
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<bool>("withCause");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("line");

        const int save = int(FailedAction::Save);
        const int remove = int(FailedAction::Delete);
        // The exception's own text carries a mark, so the log line ends up with two, one at its
        // start and one before the reason. The strip shows neither.
        QTest::newRow("a reason written for the grower")
            << QStringLiteral("Le thème n’a pas pu être ajouté : ") << save << QString() << true
            << Failure(std::make_shared<AppError>(AppError::forGrower(QStringLiteral("Ce thème existe déjà."))))
            << QStringLiteral("Le thème n’a pas pu être ajouté : Ce thème existe déjà.")
            << QStringLiteral("❌ Le thème n’a pas pu être ajouté : ❌ Ce thème existe déjà.");
        QTest::newRow("a fault of the program: plain words fitting the action, the detail to the log only")
            << QStringLiteral("Erreur : ") << remove << QString() << true
            << Failure(std::make_shared<std::runtime_error>("FOREIGN KEY constraint failed"))
            << QStringLiteral("Erreur : La suppression a échoué.")
            << QStringLiteral("❌ Erreur : FOREIGN KEY constraint failed");
        QTest::newRow("a cause the grower can act on")
            << QStringLiteral("Photo non enregistrée : ") << save << QString() << true
            << Failure(std::make_shared<std::bad_alloc>())
            << QStringLiteral("Photo non enregistrée : La mémoire est insuffisante. Fermez d’autres programmes, puis "
                              "recommencez.")
            << QStringLiteral("❌ Photo non enregistrée : std::bad_alloc");
        // With withCause false nothing is added after the told words on the strip. The non-empty
        // logged text takes their place at the start of the log line, and the exception's detail
        // follows it.
        QTest::newRow("a message that stands alone, logged in its own words")
            << QStringLiteral("Erreur lors de la suppression du pot") << remove
            << QStringLiteral("❌ Erreur lors de la suppression du pot : ") << false
            << Failure(std::make_shared<std::runtime_error>("disk I/O error"))
            << QStringLiteral("Erreur lors de la suppression du pot")
            << QStringLiteral("❌ Erreur lors de la suppression du pot : disk I/O error");
        // The told words already begin with the mark: the log must not add a second one, and the
        // strip must drop it.
        QTest::newRow("a message marked as a failure, marked once in the log")
            << QStringLiteral("❌ Le rappel n’a pas été créé : ") << save << QString() << true
            << Failure(std::make_shared<std::runtime_error>("database is locked"))
            << QStringLiteral("Le rappel n’a pas été créé : L’enregistrement a échoué.")
            << QStringLiteral("❌ Le rappel n’a pas été créé : database is locked");
    }
    void logsOnceAndTellsWhatFailedAndWhy()
    {
        QFETCH(QString, told);
        QFETCH(int, action);
        QFETCH(QString, logged);
        QFETCH(bool, withCause);
        QFETCH(Failure, failure);
        QFETCH(QString, shown);
        QFETCH(QString, line);

        QWidget window;
        window.resize(600, 400);
        auto *page = new QWidget(&window);
        window.show();
        LogCapture log;
        SeenOutput output;

        // The action travels through the table as an int and is turned back into the enum here.
        // The exception is passed by reference, so its real class is still there to be recognised:
        // bad_alloc gets advice, runtime_error a general sentence.
        const QString message = tellFailure(page, {told, FailedAction(action), logged, withCause}, *failure);

        // Just the end of the returned text is compared, so something placed before the words does
        // not fail the row. The strip's text is compared whole.
        QVERIFY2(message.endsWith(shown), qPrintable(message));
        QVERIFY(SnackBar::find(page));
        QCOMPARE(SnackBar::find(page)->kind(), SnackBar::Kind::Error);
        QCOMPARE(SnackBar::find(page)->text(), shown);
        QCOMPARE(log.all(), QStringList{line});
        QCOMPARE(log.lines(Log::Channel::Developer), QStringList{line});
        // The size is checked before first() is called: a failed check returns from the test, so
        // an empty list is never read.
        QCOMPARE(g_seen.size(), 1);
        QCOMPARE(g_seen.first().category, QStringLiteral("ormelune"));
        QCOMPARE(g_seen.first().type, QtCriticalMsg);
        QCOMPARE(g_seen.first().message, line);
    }

    // A page that closed while its action ran hears nothing of it: the
    // failure is still logged, nothing is shown and nothing crashes.
    void pageGoneTellsNothing()
    {
        QWidget window;
        window.resize(600, 400);
        auto *page = new QWidget(&window);
        window.show();
        // Becomes null when the page is deleted on the next line, so tellFailure receives a null
        // page instead of a dangling pointer.
        QPointer<QWidget> self(page);
        delete page;
        LogCapture log;

        tellFailure(self, {QStringLiteral("L’intervention n’a pas été enregistrée : ")},
                    std::runtime_error("disk I/O error"));

        // Searched from the window, since the page that would have been the starting point is
        // gone.
        QVERIFY(!SnackBar::find(&window));
        QCOMPARE(log.all(), QStringList{QStringLiteral("❌ L’intervention n’a pas été enregistrée : disk I/O error")});
    }
};

} // namespace ormelune

// The test class is declared in a .cpp, so the code moc generates for it is included right after;
// without it the Q_OBJECT members would stay undefined at link time.
QTEST_MAIN(ormelune::TestFailureBoundary)
#include "test_failure_boundary.moc"
