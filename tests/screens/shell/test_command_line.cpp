/*
 * Checks how the command line is answered before any window opens: which exit code comes back, if
 * any, and which text goes to the output or error stream. Each row gives the arguments and a piece
 * of text expected in each stream, and options() passes them to CommandLine::handle() with streams
 * that write to strings.
 */
#include "ormelune_version.h"
#include "screens/shell/command_line.h"

#include <QTextStream>
#include <QtTest>

namespace ormelune {

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode"); // -1: the program goes on to its window
        QTest::addColumn<QString>("outHas");
        QTest::addColumn<QString>("errHas");

        // An empty expected text is a check too: that stream must stay silent. Without arguments,
        // both do, and no exit code is given.
        QTest::newRow("none") << QStringList{} << -1 << QString() << QString();
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Utilisation : ormelune" << QString();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "-v, --version  Affiche la version" << QString();
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "Ormelune " ORMELUNE_VERSION "\n" << QString();
        QTest::newRow("-v") << QStringList{"-v"} << 0 << "Ormelune " ORMELUNE_VERSION << QString();
        // Refused arguments give code 2 and write to the error stream alone, which keeps the
        // normal output empty.
        QTest::newRow("unknown option") << QStringList{"--effacer-tout"} << 2 << QString()
                                        << "option non reconnue : --effacer-tout\n";
        QTest::newRow("unknown short option") << QStringList{"-x"} << 2 << QString() << "option non reconnue : -x\n";
        QTest::newRow("stray argument") << QStringList{"collection.db"} << 2 << QString()
                                        << "argument inattendu : collection.db";
    }

    void options()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, outHas);
        QFETCH(QString, errHas);

        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        // The program's name goes first, as in argv: the "-x" row passes {"ormelune", "-x"} and
        // expects 2.
        const auto code = CommandLine::handle(QStringList{"ormelune"} + args, outStream, errStream);
        // An empty result means the program goes on, and becomes -1 to fit the table's int column.
        QCOMPARE(code.value_or(-1), exitCode);
        if (outHas.isEmpty())
            QVERIFY2(out.isEmpty(), qPrintable(out));
        else
            QVERIFY2(out.contains(outHas), qPrintable(out));
        // An error must name what was refused and also point to the help command.
        if (errHas.isEmpty())
            QVERIFY2(err.isEmpty(), qPrintable(err));
        else
            QVERIFY2(err.contains(errHas) && err.contains("ormelune --help"), qPrintable(err));
    }
};

} // namespace ormelune

// No window is created here, so the test runs without a GUI application or a display.
QTEST_GUILESS_MAIN(ormelune::TestCommandLine)
#include "test_command_line.moc"
