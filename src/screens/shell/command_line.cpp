/*
 * Reads the program's arguments with Qt's parser and settles, before any window, whether the
 * program stops or goes on. The cases are tried in a fixed order and the first that applies ends
 * the call: a parse error, help, version, a stray argument. Help and version go to out with code
 * 0, mistakes to err with code 2, and an empty result lets the program open its window.
 */
#include "screens/shell/command_line.h"

#include "ormelune_version.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace ormelune {

namespace CommandLine {

std::optional<int> handle(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // Our own options rather than Qt's built-in ones, whose descriptions are
    // English and which need the application object.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Ormelune — le registre de votre collection de bonsaïs : arbres, pots, espèces, "
                       "interventions, photos et soins planifiés."));
    // The help printed below is written out by hand, not built from these descriptions, so an
    // option added here has to be added there too.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Affiche cette aide, puis quitte."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Affiche la version d’Ormelune, puis quitte."));
    parser.addOption(help);
    parser.addOption(version);

    // parse() only reports failure, whereas process() would print a message and end the program
    // itself. Errors come before help: "-hx" is read as -h and -x, so it reports "-x" and returns
    // 2.
    if (!parser.parse(args)) {
        // The options as they are typed, dashes included ("--bogus", "-x").
        QStringList unknown;
        for (const QString &name : parser.unknownOptionNames())
            unknown << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        // Parsing can fail with no unknown name, as for "--help=x", where the option takes no
        // value; the arguments are then quoted as given.
        err << QStringLiteral("ormelune : option non reconnue : %1\n")
                   .arg(unknown.isEmpty() ? args.mid(1).join(QLatin1Char(' ')) : unknown.join(QStringLiteral(", ")))
            << QStringLiteral("Essayez « ormelune --help » pour la liste des options.\n");
        err.flush();
        return 2;
    }
    if (parser.isSet(help)) {
        out << QStringLiteral("Utilisation : ormelune [options]\n\n") << parser.applicationDescription()
            << QStringLiteral("\n\nSans option, ouvre la collection dans sa fenêtre.\n\nOptions :\n"
                              "  -h, --help     Affiche cette aide, puis quitte.\n"
                              "  -v, --version  Affiche la version d’Ormelune, puis quitte.\n");
        out.flush();
        return 0;
    }
    if (parser.isSet(version)) {
        out << QStringLiteral("Ormelune %1\n").arg(QStringLiteral(ORMELUNE_VERSION));
        out.flush();
        return 0;
    }
    // The parser accepts words that are not options, so they are refused here. Help and version
    // have already returned by then: "--help foo" still prints the help with code 0.
    if (!parser.positionalArguments().isEmpty()) {
        err << QStringLiteral("ormelune : argument inattendu : %1\n")
                   .arg(parser.positionalArguments().join(QLatin1Char(' ')))
            << QStringLiteral("Essayez « ormelune --help » pour la liste des options.\n");
        err.flush();
        return 2;
    }
    return std::nullopt;
}

} // namespace CommandLine

} // namespace ormelune
