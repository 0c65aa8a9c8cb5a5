#include "repositories/substrat_repository.h"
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
QMutex g_seenMutex;
QList<Seen> g_seen;

void remember(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&g_seenMutex);
    g_seen.append({QString::fromUtf8(context.category ? context.category : ""), message, type});
}

// Catches Qt's output from construction to destruction, and restores the
// handler and the logging rules after.
class SeenOutput
{
public:
    SeenOutput()
    {
        QMutexLocker lock(&g_seenMutex);
        g_seen.clear();
        m_previous = qInstallMessageHandler(remember);
    }
    ~SeenOutput()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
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
        QTest::newRow("relative service") << "../../src/services/care/culture_template_service.cpp"
                                          << "ormelune.services.care";
        QTest::newRow("screen family") << "src/screens/pdf/pdf_editor_screen.cpp"
                                       << "ormelune.screens.pdf";
        QTest::newRow("deeper screen folder") << "src/screens/care/calendar/marked_calendar.cpp"
                                              << "ormelune.screens.care";
        QTest::newRow("repository header") << "/x/src/repositories/photo_repository.h"
                                           << "ormelune.repositories";
        QTest::newRow("closest src folder wins") << "/home/g/src/ormelune/src/widgets/navigator.cpp"
                                                 << "ormelune.widgets";
        QTest::newRow("a file right under src") << "/b/src/main.cpp"
                                                << "ormelune";
        QTest::newRow("a folder merely ending in src") << "/b/mysrc/storage/a.cpp"
                                                       << "ormelune";
        QTest::newRow("outside the sources") << "/b/tests/storage/test_database_core.cpp"
                                             << "ormelune";
        QTest::newRow("unknown folder") << "/b/src/tools/x.cpp"
                                        << "ormelune";
        QTest::newRow("empty") << ""
                               << "ormelune";
    }
    void sourceFileGivesTheCategory()
    {
        QFETCH(QString, file);
        QFETCH(QString, category);
        const QByteArray utf8 = file.toUtf8();
        QCOMPARE(
            QString::fromUtf8(Log::categoryFor(std::string_view(utf8.constData(), size_t(utf8.size()))).categoryName()),
            category);
    }

    void eachSubsystemLogsInItsOwnCategoryAndARuleSilencesOnlyIt()
    {
        DbFixture fixture;
        const QString target = fixture.root + "/copie.db";
        const QString stored = QStringLiteral("💾 DB sauvegardée via VACUUM INTO");
        const QString inserted = QStringLiteral("🧱 Substrat inséré → uuid=");
        SeenOutput seen;

        DatabaseCore::instance().backupTo(target);
        SubstratWrites::insertSubstrat(Substrat("Akadama", {}, {.uuid = QString("s1")}));
        QCOMPARE(seen.categoriesOf(stored), QStringList{"ormelune.storage"});
        QCOMPARE(seen.categoriesOf(inserted + "s1"), QStringList{"ormelune.repositories"});

        // A support session turns the storage lines off: only they go.
        QLoggingCategory::setFilterRules(QStringLiteral("ormelune.storage=false"));
        seen.clear();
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
        QCOMPARE(seen.categoriesOf(stored), QStringList{"ormelune.storage"});
        QVERIFY(seen.categoriesOf(inserted + "s3").isEmpty());
    }

    // Failures and warnings go out at their level, so that a rule that
    // silences a subsystem's information keeps them.
    void theMarkGivesTheLevel_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("level");
        QTest::newRow("failure") << QStringLiteral("❌ Migration v15 échouée : disque plein") << int(QtCriticalMsg);
        QTest::newRow("warning") << QStringLiteral("⚠️ [Thumbnail] Fichier introuvable : a.pdf")
                                 << int(QtWarningMsg);
        QTest::newRow("warning without the variation mark")
            << QStringLiteral("\u26A0 Import espèces initial impossible") << int(QtWarningMsg);
        QTest::newRow("refused input") << QStringLiteral("🚨 Chemin refusé : ../x") << int(QtWarningMsg);
        QTest::newRow("done") << QStringLiteral("✅ Base créée avec succès !") << int(QtInfoMsg);
        QTest::newRow("a mark further on") << QStringLiteral("📁 Dossier ❌ introuvable") << int(QtInfoMsg);
    }
    void theMarkGivesTheLevel()
    {
        QFETCH(QString, line);
        QFETCH(int, level);
        SeenOutput seen;
        QLoggingCategory::setFilterRules(QStringLiteral("ormelune.*.info=false\normelune.info=false"));
        Log::dev(line);
        if (level == QtInfoMsg) {
            QVERIFY(seen.typesOf(line).isEmpty());
            QLoggingCategory::setFilterRules(QString());
            Log::dev(line);
        }
        QCOMPARE(seen.typesOf(line), QList<QtMsgType>{QtMsgType(level)});
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestLog)
#include "test_log.moc"
