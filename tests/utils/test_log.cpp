/*
 * Checks where the log lines go: the category taken from a source path, the level said at the
 * call, and the effect of Qt's filter rules. SeenOutput replaces Qt's message handler with one
 * that stores each line in a shared list under a mutex, and the tests then look lines up by a
 * piece of their text. The sink of Log is a second way to listen, apart from Qt's output, and the
 * tests compare the two. Handler, rules and sink belong to the whole process, so each has to be
 * put back after use.
 */
#include "repositories/substrat_writes.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"
#include "utils/log.h"

#include <QMutex>
#include <QtTest>

namespace ormelune {

namespace {

// What reached Qt's message output: category, text and level of each line.
struct Seen
{
    QString category;
    QString message;
    QtMsgType type = QtInfoMsg;
};
// Guards g_seen, since a message handler is called on whichever thread logs.
QMutex g_seenMutex;
QList<Seen> g_seen;

// A plain function with a global list, because qInstallMessageHandler takes a function pointer and
// cannot carry an object. It does not call the previous handler, so the lines it keeps are not
// printed.
void remember(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&g_seenMutex);
    // The category pointer of a message may be null; such a line is kept with an empty category.
    g_seen.append({QString::fromUtf8(context.category ? context.category : ""), message, type});
}

// Catches Qt's output from construction to destruction, and restores the
// handler and the logging rules after.
class SeenOutput
{
public:
    // Empties the list before the handler is in place, so that an object never sees the lines of
    // the one before it. Two of them alive together would share the one list.
    SeenOutput()
    {
        QMutexLocker lock(&g_seenMutex);
        g_seen.clear();
        m_previous = qInstallMessageHandler(remember);
    }
    ~SeenOutput()
    {
        qInstallMessageHandler(m_previous);
        // An empty text drops the rules a test has set, even when a failed check has made it
        // return early.
        QLoggingCategory::setFilterRules(QString());
    }
    // Gives one entry for each matching line, in the order they came. A comparison with a list of
    // one therefore checks both the category and that the line went out once.
    QStringList categoriesOf(const QString &text) const
    {
        QMutexLocker lock(&g_seenMutex);
        QStringList out;
        for (const Seen &line : g_seen) {
            if (line.message.contains(text))
                out.append(line.category);
        }
        return out;
    }
    // Same search as categoriesOf, for the level; an empty list means that no such line reached
    // Qt.
    QList<QtMsgType> typesOf(const QString &text) const
    {
        QMutexLocker lock(&g_seenMutex);
        QList<QtMsgType> out;
        for (const Seen &line : g_seen) {
            if (line.message.contains(text))
                out.append(line.type);
        }
        return out;
    }
    void clear()
    {
        QMutexLocker lock(&g_seenMutex);
        g_seen.clear();
    }

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class TestLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sourceFileGivesTheCategory_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("category");
        QTest::newRow("absolute storage") << "/home/g/ormelune/src/storage/database_core.cpp"
                                          << "ormelune.storage";
        // Services and screens take a second level from the folder below them, here care; storage,
        // repositories and widgets stop at the first.
        QTest::newRow("relative service") << "../../src/services/care/culture_template_service.cpp"
                                          << "ormelune.services.care";
        QTest::newRow("screen family") << "src/screens/pdf/pdf_editor_screen.cpp"
                                       << "ormelune.screens.pdf";
        // The calendar folder, a third level, is left out of the category.
        QTest::newRow("deeper screen folder") << "src/screens/care/calendar/marked_calendar.cpp"
                                              << "ormelune.screens.care";
        QTest::newRow("repository header") << "/x/src/repositories/photo_repository.h"
                                           << "ormelune.repositories";
        // Counting from the first src would find the folder ormelune, which is no subsystem, and
        // lose the widgets.
        QTest::newRow("closest src folder wins") << "/home/g/src/ormelune/src/widgets/navigator.cpp"
                                                 << "ormelune.widgets";
        QTest::newRow("a file right under src") << "/b/src/main.cpp"
                                                << "ormelune";
        // src has to be a whole folder name: matched as a mere ending, "mysrc/storage" would give
        // ormelune.storage.
        QTest::newRow("a folder merely ending in src") << "/b/mysrc/storage/a.cpp"
                                                       << "ormelune";
        QTest::newRow("outside the sources") << "/b/tests/storage/test_database_core.cpp"
                                             << "ormelune";
        // A folder that is no known subsystem falls back to the plain category, rather than making
        // a new one that no rule expects.
        QTest::newRow("unknown folder") << "/b/src/tools/x.cpp"
                                        << "ormelune";
        QTest::newRow("empty") << ""
                               << "ormelune";
    }
    void sourceFileGivesTheCategory()
    {
        QFETCH(QString, file);
        QFETCH(QString, category);
        // Kept in a variable because the string_view only points at these bytes and takes their
        // size from the same array.
        const QByteArray utf8 = file.toUtf8();
        QCOMPARE(
            QString::fromUtf8(Log::categoryFor(std::string_view(utf8.constData(), size_t(utf8.size()))).categoryName()),
            category);
    }

    // Runs the same backup and the same kind of insertion three times: without rules, with storage
    // off, then with the repositories' information off.
    void eachSubsystemLogsInItsOwnCategoryAndARuleSilencesOnlyIt()
    {
        DbFixture fixture;
        const QString target = fixture.root + "/copie.db";
        const QString stored = QStringLiteral("💾 DB sauvegardée via VACUUM INTO");
        const QString inserted = QStringLiteral("🧱 Substrat inséré → uuid=");
        // Declared after the fixture, so that lines written while the database is set up are not
        // kept, and the handler is restored before the fixture goes.
        SeenOutput seen;

        DatabaseCore::instance().backupTo(target);
        SubstratWrites::insertSubstrat(Substrat("Akadama", {}, {.uuid = QString("s1")}));
        QCOMPARE(seen.categoriesOf(stored), QStringList{"ormelune.storage"});
        QCOMPARE(seen.categoriesOf(inserted + "s1"), QStringList{"ormelune.repositories"});

        // A support session turns the storage lines off: only they go.
        QLoggingCategory::setFilterRules(QStringLiteral("ormelune.storage=false"));
        // The backup line is the same text each time, so the one from the first round must go
        // before its absence can be checked. The insertions are told apart by their uuid.
        seen.clear();
        // The sink's own record is emptied too, or the first backup line would satisfy the check
        // for the second.
        fixture.env.log().clear();
        DatabaseCore::instance().backupTo(target);
        SubstratWrites::insertSubstrat(Substrat("Kiryu", {}, {.uuid = QString("s2")}));
        QVERIFY(seen.categoriesOf(stored).isEmpty());
        QCOMPARE(seen.categoriesOf(inserted + "s2"), QStringList{"ormelune.repositories"});
        // The lines themselves are unchanged, and the tests' sink still sees both.
        QVERIFY(fixture.env.log().has(Log::Channel::Developer, stored));
        QVERIFY(fixture.env.log().has(Log::Channel::Developer, inserted + "s2"));

        // And the other way round.
        QLoggingCategory::setFilterRules(QStringLiteral("ormelune.repositories.info=false"));
        seen.clear();
        DatabaseCore::instance().backupTo(target);
        SubstratWrites::insertSubstrat(Substrat("Kanuma", {}, {.uuid = QString("s3")}));
        // setFilterRules replaces the rules set before instead of adding to them, so the storage
        // lines are back.
        QCOMPARE(seen.categoriesOf(stored), QStringList{"ormelune.storage"});
        QVERIFY(seen.categoriesOf(inserted + "s3").isEmpty());
    }

    // Each line goes out at the level said at its call, whatever mark it
    // starts with, so that a rule that silences a subsystem's information
    // keeps its warnings and failures.
    void theCallSaysTheLevel()
    {
        SeenOutput seen;
        QLoggingCategory::setFilterRules(QStringLiteral("ormelune.info=false"));
        // The marks contradict the levels on purpose: a level guessed from the cross would let
        // this line through as a failure.
        LOG_DEV(Info, QStringLiteral("❌ tu"));
        LOG_DEV(Warning, QStringLiteral("✅ attention"));
        LOG_DEV(Critical, QStringLiteral("📁 échec"));
        // The rule names only the info level of plain ormelune, the category of files outside src,
        // so the warning and the failure below still pass.
        QVERIFY(seen.typesOf(QStringLiteral("❌ tu")).isEmpty());
        QCOMPARE(seen.typesOf(QStringLiteral("✅ attention")), QList<QtMsgType>{QtWarningMsg});
        QCOMPARE(seen.typesOf(QStringLiteral("📁 échec")), QList<QtMsgType>{QtCriticalMsg});
        QLoggingCategory::setFilterRules(QString());
        LOG_DEV(Info, QStringLiteral("❌ tu"));
        // The same call goes out once the rule is dropped, which shows that the rule alone had
        // held it back.
        QCOMPARE(seen.typesOf(QStringLiteral("❌ tu")), QList<QtMsgType>{QtInfoMsg});
    }

    // A line its category turns off is not even made, on either channel,
    // unless a test listens.
    void aSilencedLineIsNotMade()
    {
        SeenOutput seen;
        // Counts the times the text is built. The macro has to test the category before it
        // evaluates its argument, or the count would rise for silenced lines too.
        int made = 0;
        const auto line = [&made] {
            ++made;
            return QStringLiteral("🧱 ligne");
        };
        QLoggingCategory::setFilterRules(QStringLiteral("ormelune.info=false"));
        LOG_DEV(Info, line());
        LOG_CONSOLE(Info, line());
        QCOMPARE(made, 0);
        // A warning is outside the rule, so its text is made, once.
        LOG_CONSOLE(Warning, line());
        QCOMPARE(made, 1);

        QStringList heard;
        Log::setSink([&heard](Log::Channel, const QString &text) { heard << text; });
        LOG_DEV(Info, line());
        // Taken away before the checks: a failed QCOMPARE returns at once, and the sink would keep
        // a reference to a list that no longer exists.
        Log::setSink({});
        QCOMPARE(made, 2);
        QCOMPARE(heard, QStringList{QStringLiteral("🧱 ligne")});
        // The sink heard the line, but Qt's output stays silenced. The console warning above has
        // the same text, so this also requires that it did not pass through Qt's handler.
        QVERIFY(seen.typesOf(QStringLiteral("🧱 ligne")).isEmpty());
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestLog)
#include "test_log.moc"
