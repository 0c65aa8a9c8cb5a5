/*
 * Holds the program's source tree to its layout rules, then tries the rules themselves on small
 * invented trees. The first slots hand the cached result of programSources() to a rule from
 * build/floor_rules.h or build/write_rules.h and demand an empty list of findings. The later ones
 * write files into a FixtureTree, scan it, and compare the lines of describe() word for word with
 * the expected ones, so a changed message or line number fails there. The allow lists and the
 * table family map carry the accepted exceptions. The slots share nothing but the cached scan and
 * these constants, so they can run alone or in another order.
 */
#include "build/floor_rules.h"
#include "build/write_rules.h"
#include "storage/database_schema.h"
#include "storage/table_families.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace ormelune {

namespace {

// The build must define ORMELUNE_SOURCE_DIR as a string literal: it is joined to "/src" by the
// compiler, as adjacent literals are, so the path is settled when the test is compiled. The scan
// starts here, and the paths in findings are relative to it.
const QString sourceRoot = QStringLiteral(ORMELUNE_SOURCE_DIR "/src");
// The screens still reaching into each other until they open one another by
// route; the list may only shrink.
const QString allowList = QStringLiteral(ORMELUNE_SOURCE_DIR "/tests/build/screen_includes_allowed.txt");
// The screens still reading rows by column name; the list may only shrink.
const QString rowReadersList = QStringLiteral(ORMELUNE_SOURCE_DIR "/tests/build/row_readers_allowed.txt");

// The repositories still writing another family's tables; the list only
// shrinks.
const QString crossFamilyList = QStringLiteral(ORMELUNE_SOURCE_DIR "/tests/build/cross_family_writes_allowed.txt");

// The map beside the schema, as the write rules read it.
TableFamilyMap programFamilies()
{
    // Turns the program's tables, families and service writers into the lookups the write rules
    // take: table to family, repository file to family, service file to tables. Keeping the map a
    // parameter lets the fixtures pass a small one of their own.
    TableFamilyMap map;
    for (const TableFamilies::Table &entry : TableFamilies::tables())
        map.familyOfTable.insert(entry.table, entry.family);
    // The families list their writers; the rules start from a file and ask for its family, so the
    // relation is turned round here. The keys are paths relative to src/, such as
    // repositories/pot_repository.cpp, and must match SourceFile::path exactly.
    for (const TableFamilies::Family &family : TableFamilies::families())
        for (const QString &writer : family.writers)
            map.familyOfWriter.insert(writer, family.family);
    // A service's table list may hold "*", which lets it write whatever table it likes, named by a
    // variable included; serviceWritesAreFound shows this with copy.cpp and named.cpp.
    for (const TableFamilies::ServiceWriter &writer : TableFamilies::serviceWriters())
        map.tablesOfService.insert(writer.service, writer.tables);
    return map;
}

// A small map for the fixtures: trees, pots and their pictures.
TableFamilyMap fixtureFamilies()
{
    TableFamilyMap map;
    // Table and family share a name here, which is why messages read "writes bonsai, a table of
    // the family bonsai".
    map.familyOfTable = {{"bonsai", "bonsai"}, {"pot", "pot"}, {"photo", "photo"}};
    // A repository left out of this map has no family, and then a write to any table here is a
    // finding: the row "a repository of no family" relies on other_repository.cpp being absent.
    map.familyOfWriter = {{"repositories/bonsai_repository.cpp", "bonsai"},
                          {"repositories/pot_repository.cpp", "pot"},
                          {"repositories/photo_repository.cpp", "photo"}};
    // Returned by value with tablesOfService still empty; serviceWritesAreFound fills that part in
    // its own copy, leaving the other tests untouched.
    return map;
}

// The one place that turns a failure into the grower's words.
const QStringList failureTextFiles{QStringLiteral("widgets/failure_text.cpp"),
                                   QStringLiteral("widgets/failure_text.h")};

// A schema of two tables, as storage/database_schema.cpp writes them.
const char *const kFixtureSchema =
    "const QHash<QString, QString> bodies = {\n"
    "    {QStringLiteral(\"travail\"), QStringLiteral(R\"((\n  uuid TEXT PRIMARY KEY,\n"
    "  planned_date INTEGER NOT NULL DEFAULT 0,\n  tache_type_uuid TEXT\n))\")},\n"
    "    {QStringLiteral(\"bonsai\"), QStringLiteral(R\"((\n  nom TEXT NOT NULL,\n  pot_uuid TEXT\n))\")}};\n";

// Read once for the three rules.
const QList<SourceFile> &programSources()
{
    // The scan runs at the first call, and later slots get the same list. It is const because the
    // rules share it: a change made by one would show in the next.
    static const QList<SourceFile> files = scanSources(sourceRoot);
    return files;
}

// A small src/ tree: the headers the fixtures include exist, as the scanner
// only follows includes of files that are there.
class FixtureTree
{
public:
    // Puts empty headers in place before a test writes its own file. Being empty they bring no
    // findings of their own, so the expected lists name just the file under test.
    FixtureTree()
    {
        // A row that includes a header not listed here must write it itself, as
        // repositoriesUsingRepositoriesAreFound does; otherwise the scanner drops the include and
        // the expected finding does not appear.
        for (const char *header :
             {"storage/db.h", "services/care/s.h", "models/m.h", "widgets/w.h", "screens/care/c.h",
              "screens/care/local.h", "screens/collection/t.h", "screens/catalogue/u.h", "screens/shell/nav.h"})
            write(QString::fromLatin1(header), {});
    }

    // Writes one file under the root, making its folders first. A failing QVERIFY in here marks
    // the test failed but returns from this helper alone, so the calling slot still runs on.
    void write(const QString &path, const QString &text)
    {
        // mkpath also succeeds when the folder exists already. For a file at the root, such as
        // main.cpp or allowed.txt, the folder is "." and nothing is made.
        QVERIFY(QDir(m_dir.path()).mkpath(QFileInfo(path).path()));
        QFile file(m_dir.filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // UTF-8 keeps the accents and signs of the fixtures, such as "Sélectionner un pot". The
        // file is closed, and so flushed, when `file` goes out of scope, before the tree is
        // scanned.
        file.write(text.toUtf8());
    }

    // Stands for src/: paths in the findings are relative to it, hence "models/m.cpp:2" with no
    // temporary folder in front.
    QString root() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    // Removes the folder and its files when the tree is destroyed, so one data row leaves nothing
    // for the next. The scan and the reading of allowed.txt have to happen while the tree is
    // alive.
    QTemporaryDir m_dir;
};

// The findings, one a line, as a failure message.
QByteArray report(const QList<FloorFinding> &findings)
{
    // Returned by value: the callers take constData() inside the QVERIFY2 expression, where the
    // temporary still lives. Keeping that pointer for a later statement would leave it dangling.
    return describe(findings).join(QLatin1Char('\n')).toUtf8();
}

// Every finding in the log (a failure message keeps only its beginning),
// then whether there were any.
bool noneLogged(const QList<FloorFinding> &findings)
{
    // One warning a finding, so that a long list is not cut. noquote() keeps the quotes inside a
    // finding, as in db->remove("pot"), from being escaped.
    for (const QString &line : describe(findings))
        qWarning().noquote() << line;
    return findings.isEmpty();
}

} // namespace

// Qt Test runs the private slots by itself. A slot ending in _data builds a table of rows, and the
// slot of the same name without the ending runs once for each of its rows.
class TestFloors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The program's own sources, as they stand.
    void noIncludeRunsUpAFloor()
    {
        // The floors go down from models/: a file may include its own floor and those above it, so
        // screens/ may use storage/ while models/ may not. "A floor below" in a finding means one
        // the file must not reach.
        const QList<FloorFinding> findings = upwardIncludes(programSources());
        QVERIFY2(findings.isEmpty(), report(findings).constData());
    }
    void repositoriesCallNoOtherRepository()
    {
        // Applies to files of repositories/: work that needs two repositories goes into a service,
        // which may include both. The rows of repositoriesUsingRepositoriesAreFound_data show what
        // counts as a repository's own header.
        const QList<FloorFinding> findings = repositoriesUsingRepositories(programSources());
        QVERIFY2(findings.isEmpty(), report(findings).constData());
    }

    // What writes is reached only as the build lets it be: the compiler
    // refuses the rest (build.interface_cannot_write).
    void nothingForcesThePrivateHeaders()
    {
        // Looks for the two ways round the build: a source that defines ORMELUNE_CORE_BUILD for
        // itself, and an include spelled with core_private/ in its path.
        const QList<FloorFinding> findings = privateHeadersForced(programSources());
        QVERIFY2(findings.isEmpty(), report(findings).constData());
    }

    // A subsystem is a folder under services/. One may include another as long as no chain of
    // includes leads back, directly or through a third.
    void serviceSubsystemsStandInNoCircle()
    {
        const QList<FloorFinding> findings = serviceCircles(programSources());
        QVERIFY2(findings.isEmpty(), report(findings).constData());
    }

    // Fails in two directions: for an include between screen subsystems that is not listed, and
    // for a listed one that no longer exists. Whoever removes such an include must therefore
    // remove its line from the list too.
    void screenSubsystemsIncludeOnlyWhatTheListAllows()
    {
        const QList<FloorFinding> findings = crossScreenIncludes(programSources(), allowList);
        QVERIFY2(findings.isEmpty(), report(findings).constData());
    }
    // The statements belong in the repositories; the same text in a file there is no finding, as
    // the last row of sqlLiteralsAreFound_data shows.
    void widgetsAndScreensHoldNoSql()
    {
        const QList<FloorFinding> findings = sqlInInterface(programSources());
        QVERIFY2(findings.isEmpty(), report(findings).constData());
    }
    void everythingLivesInTheNamespaceWithoutUnderscoredNames()
    {
        // Two rules in one list, so a failure reports the breaches of both at once.
        const QList<FloorFinding> findings = outsideTheNamespace(programSources()) + underscoredNames(programSources());
        QVERIFY2(findings.isEmpty(), report(findings).constData());
    }

    void widgetsAndScreensReadRecordsNotRows()
    {
        // The columns are read from the text of storage/database_schema.cpp among the scanned
        // sources, so a change in how that file writes its tables can change what is found here.
        const QStringList columns = schemaColumns(programSources());
        // Guards the rule below against passing for want of columns: with an empty list no literal
        // would match one and the findings would be empty. The names checked here have several
        // words, which the rule looks for in whole literals wherever they stand.
        QVERIFY(columns.contains("planned_date") && columns.contains("tache_type_uuid"));
        // One-word columns are also needed in the list, but the rule treats them differently:
        // "nom" counts where it is the key of a lookup, not where it is mere text.
        QVERIFY(columns.contains("nom") && columns.contains("path"));
        const QList<FloorFinding> findings = rowReadsInInterface(programSources(), columns, rowReadersList);
        QVERIFY2(findings.isEmpty(), report(findings).constData());
    }

    // Goes by the exact name of the function called, whether it comes from the C library, std:: or
    // Qt. A helper such as renameWithoutReplacing has another name and passes.
    void filesTakeANameOnlyThroughTheSafeFileModule()
    {
        const QList<FloorFinding> findings = rawRenames(programSources());
        QVERIFY2(findings.isEmpty(), report(findings).constData());
    }

    // Every table of the schema has one family, every family of a table is
    // described, and each family's writers are files of the program.
    void everySchemaTableHasAFamily()
    {
        // The tables known to the family map. They are compared with the schema in both directions
        // below: a table without a family fails, and so does a family entry whose table has gone.
        QStringList mapped;
        for (const TableFamilies::Table &entry : TableFamilies::tables())
            mapped.append(entry.table);
        // familyOf answers with an empty string for a table it does not know, which is how a table
        // newly added to the schema shows up here.
        for (const QString &table : DatabaseSchema::tables())
            QVERIFY2(!TableFamilies::familyOf(table).isEmpty(), qPrintable(table + " has no family"));
        // A renamed or dropped table would otherwise leave a stale entry that no write could
        // match.
        for (const QString &table : mapped)
            QVERIFY2(DatabaseSchema::tables().contains(table), qPrintable(table + " is not a table of the schema"));
        QStringList families;
        for (const TableFamilies::Family &family : TableFamilies::families()) {
            // Collected for the check after this loop, which needs the complete list: a table may
            // belong to a family described last.
            families.append(family.family);
            // The write rules match writers by path, so a renamed repository would silently lose
            // its family; checking that the file exists makes the rename fail here with the old
            // name.
            for (const QString &writer : family.writers)
                QVERIFY2(QFileInfo::exists(sourceRoot + "/" + writer), qPrintable(writer + " is no file"));
        }
        // The link from table to family is by name alone. A misspelt family would give the table a
        // family that has no writer.
        for (const TableFamilies::Table &entry : TableFamilies::tables())
            QVERIFY2(families.contains(entry.family), qPrintable(entry.family + " is not described"));
        for (const TableFamilies::ServiceWriter &writer : TableFamilies::serviceWriters()) {
            QVERIFY2(QFileInfo::exists(sourceRoot + "/" + writer.service), qPrintable(writer.service + " is no file"));
            // A service that writes with its own SQL is an exception to the repositories' rule, so
            // an entry in the map must say why.
            QVERIFY2(!writer.reason.isEmpty(), qPrintable(writer.service + " writes with no reason given"));
            // "*" stands for all tables and is no name to look up; anything else must be a table
            // of the map, which the checks above have compared with the schema.
            for (const QString &table : writer.tables)
                QVERIFY2(table == "*" || mapped.contains(table), qPrintable(table + " is no table of the schema"));
        }
    }

    // A repository file may write the tables of its own family; writes to another's pass if the
    // list names the pair of file and table. The findings go through noneLogged because there can
    // be more than one failure message would show.
    void repositoriesWriteOnlyTheirFamilysTables()
    {
        QVERIFY(noneLogged(crossFamilyWrites(programSources(), programFamilies(), crossFamilyList)));
    }

    // Takes no allow list: the exceptions stand in the map itself, under tablesOfService, and a
    // table named there but no longer written is a finding too.
    void servicesWriteOnlyWhatTheMapNamesThemFor()
    {
        QVERIFY(noneLogged(serviceWrites(programSources(), programFamilies())));
    }

    // Errors carry technical text for the log. In widgets/ and screens/ that text may go to a log
    // call or into a thrown error, while what is shown passes through failureText(), whose own
    // files are exempt.
    void failuresReachTheGrowerInTheirWords()
    {
        const QList<FloorFinding> findings = failureTextsOutsideTheLog(programSources(), failureTextFiles);
        QVERIFY2(findings.isEmpty(), report(findings).constData());
    }

    // The rules themselves, on a file of a small tree each.
    void upwardIncludesAreFound_data()
    {
        // The names and types given here must match the QFETCH lines of the slot below, and a row
        // streams its values in this order: path, text, expected findings.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("record includes storage")
            << "models/m.cpp"
            << "#include \"models/m.h\"\n#include \"storage/db.h\"\n"
            << QStringList{"models/m.cpp:2: includes storage/db.h, a floor below models/"};
        QTest::newRow("widget includes a screen")
            << "widgets/w.cpp"
            << "#include <QWidget>\n\n  #  include \"screens/care/c.h\"\n"
            << QStringList{"widgets/w.cpp:3: includes screens/care/c.h, a floor below widgets/"};
        // The finding gives the path as resolved: "../services/care/s.h" seen from storage/
        // becomes services/care/s.h, and its first folder decides the floor.
        QTest::newRow("storage includes a service by a relative path")
            << "storage/x.cpp"
            << "#include \"../services/care/s.h\"\n"
            << QStringList{"storage/x.cpp:1: includes services/care/s.h, a floor below storage/"};
        // "local.h" has no folder in its text; it is looked for beside the including file first
        // and becomes screens/care/local.h, on the same floor.
        QTest::newRow("header beside the file") << "screens/care/x.cpp"
                                                << "#include \"local.h\"\n"
                                                << QStringList{};
        QTest::newRow("screen includes the floors above")
            << "screens/care/x.cpp"
            << "#include \"storage/db.h\"\n#include \"widgets/w.h\"\n#include \"models/m.h\"\n"
            << QStringList{};
        // main.cpp lies in no folder of src/ and may include from all floors, here the lowest.
        QTest::newRow("entry point") << "main.cpp"
                                     << "#include \"screens/shell/nav.h\"\n"
                                     << QStringList{};
        QTest::newRow("commented out") << "models/m.cpp"
                                       << "// #include \"storage/db.h\"\n/*\n#include \"widgets/w.h\"\n*/\n"
                                       << QStringList{};
        QTest::newRow("folder with no floor")
            << "gadgets/g.cpp"
            << "int x;\n"
            << QStringList{"gadgets/g.cpp:1: this folder stands on no floor of the layout"};
    }
    void upwardIncludesAreFound()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        FixtureTree tree;
        tree.write(path, text);
        const QList<SourceFile> files = scanSources(tree.root());
        // Compares order as well as wording, so the lists in the rows follow the order in which
        // the rule reports.
        QCOMPARE(describe(upwardIncludes(files)), expected);
    }

    // The private headers reached round the build's refusal.
    void forcedPrivateHeadersAreFound()
    {
        FixtureTree tree;
        // The header has to exist under core_private/ for both includes below to be followed: one
        // spells that folder, the other reaches the same file without it.
        tree.write("core_private/platform/sqlite_database.h", "#pragma once\n");
        tree.write("screens/care/x.cpp",
                   "#define ORMELUNE_CORE_BUILD\n#include \"core_private/platform/sqlite_database.h\"\n");
        // There is no platform/ folder at the root of this tree, so the include resolves through
        // core_private/. It is spelled the way the core does it and must not be among the
        // findings.
        tree.write("services/care/s.cpp", "#include \"platform/sqlite_database.h\"\n");
        const QList<SourceFile> files = scanSources(tree.root());
        const QStringList expected{
            "screens/care/x.cpp:1: defines ORMELUNE_CORE_BUILD, which only the core's build gives",
            "screens/care/x.cpp:2: includes core_private/platform/sqlite_database.h by the private folder's path: the "
            "core includes it by the folder it serves, and no other library may"};
        QCOMPARE(describe(privateHeadersForced(files)), expected);
        // The core's own include, by the folder it serves, is read as one.
        const auto service = std::find_if(files.begin(), files.end(),
                                          [](const SourceFile &f) { return f.path == "services/care/s.cpp"; });
        // Stops the slot before `service` is dereferenced if the scan did not return the file; the
        // size check below does the same before first() is called on the list.
        QVERIFY(service != files.end());
        QCOMPARE(service->includes.size(), 1);
        QCOMPARE(service->includes.first().included, QString("platform/sqlite_database.h"));
    }

    void repositoriesUsingRepositoriesAreFound_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("another repository")
            << "repositories/travail_repository.cpp"
            << "#include \"repositories/travail_repository.h\"\n#include \"repositories/substrat_repository.h\"\n"
            << QStringList{"repositories/travail_repository.cpp:2: includes repositories/substrat_repository.h: "
                           "another repository, a service's to call"};
        // A repository may be split over several sources: travail_repository_mix.cpp counts as
        // part of travail and may use both its header and its writes.
        QTest::newRow("a part of the repository")
            << "repositories/travail_repository_mix.cpp"
            << "#include \"repositories/travail_writes.h\"\n#include \"repositories/travail_repository.h\"\n"
            << QStringList{};
        // The private writes of another repository are refused like its public header; going round
        // by substrat_writes.h gains nothing.
        QTest::newRow("another repository's writes")
            << "repositories/travail_repository.cpp"
            << "#include \"repositories/travail_writes.h\"\n#include \"repositories/substrat_writes.h\"\n"
            << QStringList{"repositories/travail_repository.cpp:2: includes repositories/substrat_writes.h: "
                           "another repository, a service's to call"};
        // work_ledger.h has neither the _repository nor the _writes ending of the headers found
        // above, and passes as a shared helper.
        QTest::newRow("its own header and a helper of its family")
            << "repositories/travail_repository.cpp"
            << "#include \"repositories/travail_repository.h\"\n#include \"repositories/work_ledger.h\"\n"
            << QStringList{};
        QTest::newRow("a service may use several") << "services/care/s.cpp"
                                                   << "#include \"repositories/substrat_repository.h\"\n"
                                                      "#include \"repositories/travail_repository.h\"\n"
                                                   << QStringList{};
    }
    void repositoriesUsingRepositoriesAreFound()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        FixtureTree tree;
        // Headers the FixtureTree does not bring along. The two _writes.h files lie under
        // core_private/ but are included as repositories/..., so these rows also depend on that
        // lookup.
        for (const char *header :
             {"repositories/travail_repository.h", "repositories/substrat_repository.h", "repositories/work_ledger.h",
              "core_private/repositories/travail_writes.h", "core_private/repositories/substrat_writes.h"})
            tree.write(QString::fromLatin1(header), {});
        tree.write(path, text);
        QCOMPARE(describe(repositoriesUsingRepositories(scanSources(tree.root()))), expected);
    }

    void serviceCirclesAreFound_data()
    {
        // Paths and texts are parallel lists: the text at an index goes into the file at the same
        // index, so a row needs as many of one as of the other.
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two subsystems include each other")
            << QStringList{"services/care/a.cpp", "services/catalogue/b.cpp"}
            << QStringList{"#include \"services/care/a.h\"\n#include \"services/catalogue/b.h\"\n",
                           "#include \"services/catalogue/b.h\"\n#include \"services/care/a.h\"\n"}
            << QStringList{"services/care/a.cpp:2: includes services/catalogue/b.h: services/catalogue reaches back "
                           "into services/care, a circle",
                           "services/catalogue/b.cpp:2: includes services/care/a.h: services/care reaches back "
                           "into services/catalogue, a circle"};
        // Care includes catalogue, catalogue includes audit, audit includes care. No pair includes
        // each other, yet all three includes are found, since each target leads back by way of the
        // third. The findings come in path order, audit first, not in the order the row lists its
        // files.
        QTest::newRow("a circle through a third")
            << QStringList{"services/care/a.cpp", "services/catalogue/b.cpp", "services/audit/c.cpp"}
            << QStringList{"#include \"services/catalogue/b.h\"\n", "#include \"services/audit/c.h\"\n",
                           "#include \"services/care/a.h\"\n"}
            << QStringList{"services/audit/c.cpp:1: includes services/care/a.h: services/care reaches back into "
                           "services/audit, a circle",
                           "services/care/a.cpp:1: includes services/catalogue/b.h: services/catalogue reaches back "
                           "into services/care, a circle",
                           "services/catalogue/b.cpp:1: includes services/audit/c.h: services/audit reaches back "
                           "into services/catalogue, a circle"};
        // Audit uses catalogue and care, catalogue uses care, and care uses itself alone: several
        // arrows into one subsystem are fine while none returns.
        QTest::newRow("one way, and within a subsystem")
            << QStringList{"services/care/a.cpp", "services/catalogue/b.cpp", "services/audit/c.cpp"}
            << QStringList{"#include \"services/care/a.h\"\n", "#include \"services/care/a.h\"\n",
                           "#include \"services/catalogue/b.h\"\n#include \"services/care/a.h\"\n"}
            << QStringList{};
    }
    void serviceCirclesAreFound()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, expected);
        FixtureTree tree;
        for (const char *header : {"services/care/a.h", "services/catalogue/b.h", "services/audit/c.h"})
            tree.write(QString::fromLatin1(header), {});
        // Writes all the files before the one scan below, since a circle shows only when its
        // members are read together.
        for (qsizetype i = 0; i < paths.size(); ++i)
            tree.write(paths.at(i), texts.at(i));
        QCOMPARE(describe(serviceCircles(scanSources(tree.root()))), expected);
    }

    void sqlLiteralsAreFound_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("statement in a screen")
            << "screens/care/x.cpp"
            << "void f()\n{\n    run(QStringLiteral(\"SELECT nom FROM bonsai\"));\n}\n"
            << QStringList{"screens/care/x.cpp:3: SQL in the interface: \"SELECT nom FROM bonsai\""};
        // The comment and the line break between the literals do not part them: they are read as
        // one text, reported on the line of the first piece. Lower-case keywords count as well.
        QTest::newRow("statement split over literals")
            << "widgets/w.cpp"
            << "auto q = \"update bonsai \" // the name\n          \"set nom = ?\";\n"
            << QStringList{"widgets/w.cpp:1: SQL in the interface: \"update bonsai set nom = ?\""};
        // The delimiter `sql` is no part of the text, and the finding is quoted without the line
        // break and blanks that begin the literal.
        QTest::newRow("raw literal")
            << "widgets/w.cpp"
            << "auto q = QStringLiteral(R\"sql(\n  DELETE FROM pot WHERE uuid = ?)sql\");\n"
            << QStringList{"widgets/w.cpp:1: SQL in the interface: \"DELETE FROM pot WHERE uuid = ?\""};
        QTest::newRow("prefixed literal after a quote character and a grouped number")
            << "screens/care/x.cpp"
            << "auto c = QChar('\"'); int n = 1'000;\nauto q = u\"pragma foreign_keys\";\n"
            << QStringList{"screens/care/x.cpp:2: SQL in the interface: \"pragma foreign_keys\""};
        // The escaped quotes belong to the first literal. Ending it at the first of them would
        // shift where the next literal begins and spoil the statement that follows.
        QTest::newRow("escaped quote inside a literal")
            << "screens/care/x.cpp"
            << "auto a = \"say \\\"hi\\\"\"; auto q = \"WITH t AS (SELECT 1) SELECT * FROM t\";\n"
            << QStringList{"screens/care/x.cpp:1: SQL in the interface: \"WITH t AS (SELECT 1) SELECT * FROM t\""};
        QTest::newRow("in a comment") << "screens/care/x.cpp"
                                      << "// run \"SELECT * FROM bonsai\" here\n/* \"DELETE FROM pot\" */\n"
                                      << QStringList{};
        // A keyword alone or at the start of a sentence is not a statement: "delete" is an
        // object's name, "with a bonsai" plain text, and "commitButton" merely begins like a
        // keyword. Loosening the match would bring up such interface text.
        QTest::newRow("names and French text")
            << "screens/care/x.cpp"
            << "b->setObjectName(\"delete\"); t(\"Update\"); t(\"Sélectionner un pot\"); t(\"Créer une espèce\");\n"
               "t(\"update available\"); t(\"with a bonsai\"); t(\"commitButton\"); t(\"released\");\n"
            << QStringList{};
        QTest::newRow("statement in a repository") << "repositories/r.cpp"
                                                   << "auto q = \"SELECT * FROM bonsai\";\n"
                                                   << QStringList{};
    }
    void sqlLiteralsAreFound()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        FixtureTree tree;
        tree.write(path, text);
        QCOMPARE(describe(sqlInInterface(scanSources(tree.root()))), expected);
    }

    void namingBreachesAreFound_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // These must remain legal outside the namespace: macros, the extern declaration of
        // environ, forward declarations including those in a library's namespace, and
        // Q_DECLARE_METATYPE, which has to stand at global scope.
        QTest::newRow("all inside, with what must stay outside")
            << "platform/x.cpp"
            << "#pragma once\n#include <QString>\n#define TWICE(x) ((x) + (x))\nextern char **environ;\nclass "
               "QWidget;\n"
               "template <typename T>\nclass QFutureWatcher;\nnamespace Poppler {\nclass Document;\n}\n"
               "namespace ormelune {\nnamespace {\nint f() { return 1; }\n}\nclass A { void m_ok(); };\n"
               "namespace AuditFixes {\nvoid g();\n}\n} // namespace ormelune\nQ_DECLARE_METATYPE(ormelune::A)\n"
            << QStringList{};
        QTest::newRow("definitions and variables left outside")
            << "storage/x.cpp"
            << "#include <QString>\nstatic int counter = 0;\nclass Row\n{\n    int x;\n};\nnamespace {\nvoid helper() "
               "{}\n}\n"
               "using namespace ormelune;\nnamespace ormelune {\nvoid ok();\n}\nint after(int v);\n"
            << QStringList{"storage/x.cpp:2: outside namespace ormelune: static int counter =",
                           "storage/x.cpp:3: outside namespace ormelune: class Row",
                           "storage/x.cpp:8: outside namespace ormelune: void helper (",
                           "storage/x.cpp:10: outside namespace ormelune: using namespace ormelune",
                           "storage/x.cpp:14: outside namespace ormelune: int after ( int"};
        QTest::newRow("a nested namespace named at once")
            << "storage/x.cpp"
            << "namespace ormelune::AuditFixes {\nvoid g() { }\nint n = 0;\n} // namespace ormelune::AuditFixes\n"
               "namespace other::inner {\nvoid h() { }\n}\n"
            << QStringList{"storage/x.cpp:6: outside namespace ormelune: void h ("};
        // C++ wants main in the global namespace, so the entry point cannot follow the rule.
        QTest::newRow("entry point's main")
            << "main.cpp"
            << "#include <QString>\nint main(int argc, char **argv)\n{\n    return 0;\n}\n"
            << QStringList{};
        // It is the leading underscore that counts: m_fine and x_y pass, and so do names in
        // comments and literals.
        QTest::newRow("underscored names, not in text")
            << "widgets/w.cpp"
            << "namespace ormelune {\nclass W\n{\n    void _load();\n    int _count = 0;\n};\n"
               "// _inComment()\nauto s = \"_inText\"; int m_fine = x_y;\n}\n"
            << QStringList{"widgets/w.cpp:4: name with a leading underscore: _load",
                           "widgets/w.cpp:5: name with a leading underscore: _count"};
    }
    void namingBreachesAreFound()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        FixtureTree tree;
        tree.write(path, text);
        const QList<SourceFile> files = scanSources(tree.root());
        // The namespace findings come before the underscored names, whatever their lines; a row
        // that has both must list them in that order.
        QCOMPARE(describe(outsideTheNamespace(files) + underscoredNames(files)), expected);
    }

    void rawRenamesAreFound_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("the C library's, std::'s and Qt's")
            << "services/x.cpp"
            << "void f()\n{\n    std::rename(a, b);\n    ::renameat2(0, a, 0, b, 0);\n    QFile::rename(a, b);\n"
               "    dir.rename /* old */ (a, b);\n}\n"
            << QStringList{"services/x.cpp:3: rename outside the safe-file module: rename(",
                           "services/x.cpp:4: rename outside the safe-file module: renameat2(",
                           "services/x.cpp:5: rename outside the safe-file module: rename(",
                           "services/x.cpp:6: rename outside the safe-file module: rename("};
        // The whole name must match and a parenthesis must follow: renamePhotoFolder( is another
        // name, and the variable `rename` is not called.
        QTest::newRow("other names, text and comments")
            << "storage/x.cpp"
            << "void f()\n{\n    SafeFile::renameWithoutReplacing(a, b);\n    renamePhotoFolder(a);\n"
               "    // std::rename(a, b);\n    log(\"rename(a, b)\");\n    int rename = 0;\n    g(rename);\n}\n"
            << QStringList{};
        // platform/durable_file.cpp is where the raw call is allowed to stand; the same line
        // elsewhere would be found.
        QTest::newRow("the durable-file layer") << "platform/durable_file.cpp"
                                                << "int r = std::rename(a, b);\n"
                                                << QStringList{};
    }
    void rawRenamesAreFound()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        FixtureTree tree;
        tree.write(path, text);
        QCOMPARE(describe(rawRenames(scanSources(tree.root()))), expected);
    }

    void failureTextsOutsideTheLogAreFound_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Depth does not matter: e.what() is found inside fromUtf8() inside setText(), and the
        // ormelune:: before reasonText is seen through.
        QTest::newRow("snack bar, message box and label")
            << "screens/care/x.cpp"
            << "void f()\n{\n    try {\n        save();\n    } catch (const std::exception &e) {\n"
               "        showErrorSnackBar(this, QStringLiteral(\"Erreur : \") + errorText(e));\n"
               "        showMessageDialog(this, t, ormelune::reasonText(e));\n"
               "        m_label->setText(QString::fromUtf8(e.what()));\n    }\n}\n"
            << QStringList{"screens/care/x.cpp:6: a failure's own text outside the log: errorText(); the grower "
                           "reads failureText()",
                           "screens/care/x.cpp:7: a failure's own text outside the log: reasonText(); the grower "
                           "reads failureText()",
                           "screens/care/x.cpp:8: a failure's own text outside the log: what(); the grower reads "
                           "failureText()"};
        QTest::newRow("a database error's members, through a variable")
            << "widgets/w.cpp"
            << "void f(const DatabaseError &e)\n{\n    const QString shown = unmarkedErrorText(e) + e.sql();\n"
               "    showErrorSnackBar(this, shown + error->sqliteMessage());\n}\n"
            << QStringList{"widgets/w.cpp:3: a failure's own text outside the log: unmarkedErrorText(); the grower "
                           "reads failureText()",
                           "widgets/w.cpp:3: a failure's own text outside the log: sql(); the grower reads "
                           "failureText()",
                           "widgets/w.cpp:4: a failure's own text outside the log: sqliteMessage(); the grower reads "
                           "failureText()"};
        // The calls that enclose the text decide. Inside LOG_DEV or LOG_CONSOLE, at whatever depth
        // and over several lines, it goes to the log; inside the AppError being thrown it goes on
        // to the program. Beside them failureText(e) is the grower's wording.
        QTest::newRow("log lines, a failure for the program and the grower's words")
            << "screens/care/x.cpp"
            << "void f(const std::exception &e)\n{\n    LOG_DEV(Warning, QStringLiteral(\"⚠️ "
               "%1\").arg(errorText(e)));\n"
               "    LOG_CONSOLE(Critical,\n        QStringLiteral(\"❌ \")\n            + reasonText(e));\n"
               "    throw AppError(QStringLiteral(\"JSON : \") + e.what());\n"
               "    showErrorSnackBar(this, QStringLiteral(\"Erreur : \") + failureText(e));\n}\n"
            << QStringList{};
        // Declaring or defining a method named errorText is not a call, and v->errorText() is the
        // widget's own method, not the free function. The names what, sql and sqliteMessage
        // differ: they are found as members in the rows above.
        QTest::newRow("methods of the same names")
            << "widgets/w.h"
            << "class V\n{\n    QString errorText() const { return m_error; }\n};\n"
               "QString V::reasonText() const { return {}; }\nvoid g(V *v) { show(v->errorText()); }\n"
            << QStringList{};
        QTest::newRow("the one function's own file") << "widgets/failure_text.cpp"
                                                     << "QString f(const std::exception &e) { return errorText(e); }\n"
                                                     << QStringList{};
        QTest::newRow("below the interface") << "services/care/s.cpp"
                                             << "QString f(const std::exception &e) { return errorText(e); }\n"
                                             << QStringList{};
    }
    void failureTextsOutsideTheLogAreFound()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        FixtureTree tree;
        tree.write(path, text);
        QCOMPARE(describe(failureTextsOutsideTheLog(scanSources(tree.root()), failureTextFiles)), expected);
    }

    void rowReadsAreFound_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a screen reads a row by column")
            << "screens/care/x.cpp"
            << "void f(const QList<Row> &rows)\n{\n    show(rows.first().value(QStringLiteral(\"planned_date\")));\n}\n"
            << QStringList{"screens/care/x.cpp:1: names Row: read a record instead",
                           "screens/care/x.cpp:3: names the column \"planned_date\""};
        QTest::newRow("a widget includes the row, qualified or not")
            << "widgets/w.h"
            << "#include \"utils/row.h\"\normelune::Row m_row;\nstd::optional< Row > m_other;\n"
            << QStringList{"widgets/w.h:1: includes utils/row.h: read a record instead",
                           "widgets/w.h:2: names Row: read a record instead",
                           "widgets/w.h:3: names Row: read a record instead"};
        // The column appears in neither piece; it exists only once "tache_type" and "_uuid" are
        // joined as the compiler joins them.
        QTest::newRow("a column split over literals")
            << "widgets/w.cpp"
            << "auto key = \"tache_type\"\n           \"_uuid\";\n"
            << QStringList{"widgets/w.cpp:1: names the column \"tache_type_uuid\""};
        // This file defines Picker::Row, so the bare `Row *row` inside it means that class and is
        // not the storage row.
        QTest::newRow("its own nested row")
            << "widgets/w.cpp"
            << "class Picker::Row : public QFrame {};\nPicker::Row *Picker::selected()\n{\n"
               "    for (Row *row : m_rows)\n        return row;\n}\n"
            << QStringList{};
        // The local struct declares the name for this file, and QList<Row> then refers to it.
        QTest::newRow("a local struct row")
            << "widgets/w.cpp"
            << "void lay()\n{\n    struct Row { int width = 0; };\n    QList<Row> rows(1);\n}\n"
            << QStringList{};
        // Near misses: Grid::Row belongs to another class, "planned_dateLabel" merely contains a
        // column, "pot_cover" is no column of the small schema, and "nom" is a column of one word
        // that is not looked up here.
        QTest::newRow("another class's row, names and text")
            << "screens/care/x.cpp"
            << "Grid::Row *line = nullptr; // row.value(\"planned_date\")\nt(\"nom\"); t(\"pot_cover\"); "
               "setObjectName(\"planned_dateLabel\"); int workRow = 0; t(\"Row\");\n"
            << QStringList{};
        // A one-word column is found as the key of value() or of brackets, blanks between the
        // tokens included; as an argument of setObjectName it passes. "titre" is looked up but is
        // no column of the small schema.
        QTest::newRow("one-word columns looked up")
            << "screens/audit/x.cpp"
            << "const QString uuid = photo.value(QStringLiteral(\"uuid\")).toString();\n"
               "show(map [ QLatin1String(\"nom\") ] . toString ()); if (p->contains(\"uuid\")) {}\n"
               "setObjectName(\"nom\"); t(QStringLiteral(\"uuid\")); m.value(QStringLiteral(\"titre\")).toInt();\n"
               "setTextOf(m_fields.value(QStringLiteral(\"nom\")), name);\n"
            << QStringList{"screens/audit/x.cpp:1: names the column \"uuid\"",
                           "screens/audit/x.cpp:2: names the column \"nom\""};
        QTest::newRow("a repository") << "repositories/r.cpp"
                                      << "Row r{{\"planned_date\", 1}};\n#include \"utils/row.h\"\n"
                                      << QStringList{};
    }
    void rowReadsAreFound()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        FixtureTree tree;
        tree.write("utils/row.h", {});
        // Must have this very path: it is the file from which schemaColumns reads the tables.
        tree.write("storage/database_schema.cpp", QString::fromLatin1(kFixtureSchema));
        // The rule takes the path of a list, so the tree gets one that holds a comment and allows
        // nothing. It is no .h or .cpp, so the scan passes it by.
        tree.write("allowed.txt", "# none\n");
        tree.write(path, text);
        const QList<SourceFile> files = scanSources(tree.root());
        // The columns of both tables in one sorted list, without table names or SQL types. Checked
        // in each row, so a wrong reading of the schema fails here rather than as a puzzling
        // difference below.
        QCOMPARE(schemaColumns(files), (QStringList{"nom", "planned_date", "pot_uuid", "tache_type_uuid", "uuid"}));
        QCOMPARE(describe(rowReadsInInterface(files, schemaColumns(files), tree.filePath("allowed.txt"))), expected);
    }

    // A listed file keeps its row reads; a listed file that reads none any
    // more must leave the list.
    void rowReadersListOnlyShrinks()
    {
        FixtureTree tree;
        tree.write("screens/care/reminders.cpp", "QString tree(const Row &row) { return row.value(\"pot_uuid\"); }\n");
        tree.write("screens/care/typed.cpp", "QString tree(const Reminder &r) { return r.potUuid; }\n");
        tree.write("screens/care/other.cpp", "auto k = \"pot_uuid\";\n");
        tree.write("allowed.txt", "# until the reminders have records\nreminders.cpp\n\ntyped.cpp\n");
        const QList<SourceFile> files = scanSources(tree.root());
        const QStringList expected{"allowed.txt:4: reads no row by name any more, remove the line: typed.cpp",
                                   "screens/care/other.cpp:1: names the column \"pot_uuid\""};
        // reminders.cpp is excused both its Row and its column. The column list is given directly
        // here, so the tree needs no schema file.
        QCOMPARE(describe(rowReadsInInterface(files, {"pot_uuid"}, tree.filePath("allowed.txt"))), expected);
    }

    void crossFamilyWritesAreFound_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("SQL text into another family's table")
            << "repositories/pot_repository.cpp"
            << "void PotRepository::deletePot(const QString &uuid)\n{\n    db->execute(QStringLiteral(\"UPDATE "
               "bonsai SET pot_uuid = NULL WHERE pot_uuid = ?\"), {uuid});\n    db->execute(\"DELETE FROM pot "
               "WHERE uuid = ?\", {uuid});\n}\n"
            << QStringList{"repositories/pot_repository.cpp:3: UPDATE bonsai: writes bonsai, a table of the family "
                           "bonsai: a service's to call"};
        // The first argument of update(), remove() or insert() names the table. kPhotos is
        // followed to its literal "photo" to find the family, while the finding keeps the name as
        // the code writes it.
        QTest::newRow("the connection's helpers, by literal and by constant")
            << "repositories/pot_repository.cpp"
            << "namespace {\nconst QString kPhotos = QStringLiteral(\"photo\");\n}\nvoid PotRepository::f()\n{\n"
               "    db->update(\"bonsai\", Row{{\"pot_uuid\", QVariant()}}, \"pot_uuid = ?\", {u});\n"
               "    database()->remove(kPhotos, \"pot_uuid = ?\", {u});\n"
               "    m_db.insert(QLatin1String(\"pot\"), row);\n}\n"
            << QStringList{"repositories/pot_repository.cpp:6: db->update(\"bonsai\"): writes bonsai, a table of the "
                           "family bonsai: a service's to call",
                           "repositories/pot_repository.cpp:7: database()->remove(kPhotos): writes photo, a table of "
                           "the family photo: a service's to call"};
        // Added to the text, kTable is replaced by its literal, so the INSERT is known to go to
        // bonsai. ownerTable is a parameter with no literal to follow; as the family cannot be
        // told, the write itself is a finding.
        QTest::newRow("text completed by a constant or by a variable")
            << "repositories/photo_repository.cpp"
            << "const QString kTable = \"bonsai\";\nvoid f(SqliteDatabase &db, const QString &ownerTable)\n{\n"
               "    db.execute(QStringLiteral(\"INSERT OR IGNORE INTO \") + kTable + \" (uuid) VALUES (?)\", {u});\n"
               "    db.update(ownerTable, values, \"uuid = ?\", {u});\n}\n"
            << QStringList{"repositories/photo_repository.cpp:4: INSERT OR IGNORE INTO kTable: writes bonsai, a table "
                           "of the family bonsai: a service's to call",
                           "repositories/photo_repository.cpp:5: db.update(ownerTable): writes a table the code names "
                           "by a variable; name it"};
        // The pieces around a "+" are read as one statement, reported on the line of the first.
        // The qualifier in Tables::kPhotos is dropped to find the constant.
        QTest::newRow("text split across a \"+\"")
            << "repositories/pot_repository.cpp"
            << "const QString kPhotos = QStringLiteral(\"photo\");\nvoid PotRepository::deletePot(const QString "
               "&u)\n{\n"
               "    db->execute(QStringLiteral(\"UPDATE bonsai \") + QStringLiteral(\"SET pot_uuid = NULL WHERE \"\n"
               "                \"pot_uuid = ?\"), {u});\n"
               "    db->execute(QStringLiteral(\"DELETE FROM \") + Tables::kPhotos + \" WHERE pot_uuid = ?\", {u});\n"
               "    db->execute(\"DELETE FROM pot WHERE \" + QString(\"uuid = ?\"), {u});\n}\n"
            << QStringList{"repositories/pot_repository.cpp:4: UPDATE bonsai: writes bonsai, a table of the family "
                           "bonsai: a service's to call",
                           "repositories/pot_repository.cpp:6: DELETE FROM kPhotos: writes photo, a table of the "
                           "family photo: a service's to call"};
        // insert() and remove() also exist on a Row, so what the call is made on matters:
        // row.insert("bonsai", 1) sets a key. The UPDATE in an upsert names no second table, a
        // SELECT writes nothing, and "Update du pot" is log text.
        QTest::newRow("its own tables, a row's keys, an upsert and reads")
            << "repositories/pot_repository.cpp"
            << "void PotRepository::save(const Pot &pot)\n{\n    Row row;\n    row.insert(\"bonsai\", 1);\n"
               "    row.remove(\"photo\");\n    db->execute(\"INSERT INTO pot (uuid) VALUES (?) ON CONFLICT(uuid) DO "
               "UPDATE SET nom = excluded.nom\");\n    db->query(\"SELECT * FROM bonsai\");\n"
               "    // db->remove(\"bonsai\");\n    LOG_DEV(Info, \"Update du pot\");\n}\n"
            << QStringList{};
        QTest::newRow("a repository of no family")
            << "repositories/other_repository.cpp"
            << "void f() { db->remove(\"pot\", {}); }\n"
            << QStringList{"repositories/other_repository.cpp:1: db->remove(\"pot\"): writes pot, and this file is no "
                           "family's writer"};
        // The variable's name is of no weight: `connection` is known by the database() call it is
        // set from, and `live` by its type SqliteDatabase.
        QTest::newRow("the connection held under another name")
            << "repositories/pot_repository.cpp"
            << "void PotRepository::f()\n{\n    auto connection = DatabaseCore::instance().database();\n"
               "    connection->remove(\"bonsai\", \"pot_uuid = ?\", {u});\n}\n"
               "void PotRepository::g(SqliteDatabase &live) { live.update(\"photo\", r); }\n"
            << QStringList{"repositories/pot_repository.cpp:4: connection->remove(\"bonsai\"): writes bonsai, a table "
                           "of the family bonsai: a service's to call",
                           "repositories/pot_repository.cpp:6: live.update(\"photo\"): writes photo, a table of the "
                           "family photo: a service's to call"};
        // A lambda's `auto &c` shows no type, so such a parameter is taken for the connection. The
        // call drop(*database()) is not followed.
        QTest::newRow("a write through a generic lambda")
            << "repositories/pot_repository.cpp"
            << "void PotRepository::f()\n{\n    const auto drop = [&](auto &c) { c.remove(\"bonsai\", {}); };\n"
               "    drop(*database());\n}\n"
            << QStringList{"repositories/pot_repository.cpp:3: c.remove(\"bonsai\"): writes bonsai, a table of the "
                           "family bonsai: a service's to call"};
        // In f() `table` stands for "pot" and the write is its own; in g() the same name is a
        // parameter. Were constants kept for the whole file, the second write would wrongly be
        // read as pot too.
        QTest::newRow("a function's constant is its own")
            << "repositories/pot_repository.cpp"
            << "void PotRepository::f()\n{\n    const QString table = QStringLiteral(\"pot\");\n"
               "    db->remove(table, {});\n}\nvoid PotRepository::g(const QString &table)\n{\n"
               "    db->remove(table, {});\n}\n"
            << QStringList{"repositories/pot_repository.cpp:8: db->remove(table): writes a table the code names by a "
                           "variable; name it"};
        // The table is of the right family; it is the place that is wrong. A header can be
        // included elsewhere and carry the statement with it.
        QTest::newRow("SQL kept in a repository header")
            << "repositories/pot_repository.h"
            << "class PotRepository\n{\n    static constexpr char kDrop[] = \"DELETE FROM pot WHERE uuid = ?\";\n};\n"
            << QStringList{"repositories/pot_repository.h:3: DELETE FROM pot: a write kept in a header; it belongs "
                           "in the repository's source"};
        // Services are not this rule's concern: their own SQL is checked by serviceWrites against
        // the map.
        QTest::newRow("a service spans families") << "services/catalogue/s.cpp"
                                                  << "void f() { db->remove(\"pot\", {}); db->remove(\"bonsai\"); }\n"
                                                  << QStringList{};
    }
    void crossFamilyWritesAreFound()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        FixtureTree tree;
        tree.write("allowed.txt", "# none\n");
        tree.write(path, text);
        QCOMPARE(describe(crossFamilyWrites(scanSources(tree.root()), fixtureFamilies(), tree.filePath("allowed.txt"))),
                 expected);
    }

    // A listed pair lets its writes pass; a listed pair that writes no more
    // must leave the list.
    void crossFamilyListOnlyShrinks()
    {
        FixtureTree tree;
        tree.write(
            "repositories/pot_repository.cpp",
            "void f()\n{\n    db->remove(\"photo\", \"pot_uuid = ?\", {u});\n    db->update(\"bonsai\", r);\n}\n");
        tree.write("allowed.txt",
                   "# until the service deletes a pot\nrepositories/pot_repository.cpp: photo\n"
                   "repositories/photo_repository.cpp: pot\nrepositories/pot_repository.cpp bonsai\n");
        const QStringList expected{
            "allowed.txt:3: no such write to another family any more, remove the line: "
            "repositories/photo_repository.cpp: pot",
            "allowed.txt:4: not a \"file: name\" line: repositories/pot_repository.cpp bonsai",
            "repositories/pot_repository.cpp:4: db->update(\"bonsai\"): writes bonsai, a table of the family bonsai: "
            "a service's to call"};
        QCOMPARE(describe(crossFamilyWrites(scanSources(tree.root()), fixtureFamilies(), tree.filePath("allowed.txt"))),
                 expected);
    }

    // A service writes with its own SQL only the tables the map names it
    // for; a table named that it no longer writes must leave the map.
    void serviceWritesAreFound()
    {
        FixtureTree tree;
        tree.write(
            "services/photos/covers.cpp",
            "void f()\n{\n    db.execute(QStringLiteral(\"UPDATE photo SET path = ? WHERE uuid = ?\"), {p, u});\n"
            "    db.execute(QStringLiteral(\"UPDATE bonsai SET cover_photo_path = ? WHERE uuid = ?\"), {p, u});\n"
            "}\n");
        // The table is filled in by arg() at run time, so the text alone cannot tell it; "*" in
        // the map lets this service do so.
        tree.write(
            "services/transfer/copy.cpp",
            "void f(const QString &table)\n{\n    copy.execute(QStringLiteral(\"DELETE FROM %1\").arg(table));\n}\n");
        tree.write("services/care/s.cpp", "void f() { db->remove(\"pot\", \"uuid = ?\", {u}); }\n");
        // The connection known by its type, whatever it is called.
        tree.write("services/transfer/merge.cpp",
                   "void f(SqliteDatabase &live, const Row &r)\n{\n    live.remove(\"pot\", \"uuid = ?\", {u});\n"
                   "    live.insert(QStringLiteral(\"bonsai\"), r);\n}\n");
        // A variable table through a helper rather than SQL text; "*" covers this form too.
        tree.write("services/transfer/named.cpp",
                   "void f(SqliteDatabase &live, const QString &t) { live.update(t, {}); }\n");
        // A copy of the small map, so adding the services here leaves the other tests as they
        // were.
        TableFamilyMap map = fixtureFamilies();
        map.tablesOfService = {{"services/photos/covers.cpp", {"photo", "pot"}},
                               {"services/transfer/copy.cpp", {"*"}},
                               {"services/transfer/named.cpp", {"*"}}};
        const QStringList expected{
            "services/care/s.cpp:1: db->remove(\"pot\"): writes pot with its own SQL, which the table families do not "
            "name this service for: its repository's to write",
            "services/photos/covers.cpp:0: named to write pot with its own SQL, and writes it no more: remove it from "
            "the table families",
            "services/photos/covers.cpp:4: UPDATE bonsai: writes bonsai with its own SQL, which the table families do "
            "not name this service for: its repository's to write",
            "services/transfer/merge.cpp:3: live.remove(\"pot\"): writes pot with its own SQL, which the table "
            "families do not name this service for: its repository's to write",
            "services/transfer/merge.cpp:4: live.insert(\"bonsai\"): writes bonsai with its own SQL, which the table "
            "families do not name this service for: its repository's to write"};
        QCOMPARE(describe(serviceWrites(scanSources(tree.root()), map)), expected);
    }

    // An include between screen subsystems is found unless listed (a feature
    // folder belongs to its subsystem); the shell may include them all; a
    // listed include that went away must leave the list.
    void crossScreenIncludesAreFoundAndTheListOnlyShrinks()
    {
        FixtureTree tree;
        tree.write(
            "screens/care/a.cpp",
            "#include \"screens/care/c.h\"\n#include \"screens/collection/t.h\"\n#include \"screens/catalogue/u.h\"\n");
        // The subsystem is the first folder under screens/, so a file in screens/care/calendar is
        // reported as screens/care. The list's entry for a.cpp does not cover it: entries are by
        // file.
        tree.write("screens/care/calendar/d.cpp",
                   "#include \"screens/care/planned_works/p.h\"\n#include \"screens/collection/t.h\"\n");
        tree.write("screens/shell/s.cpp", "#include \"screens/care/c.h\"\n#include \"screens/collection/t.h\"\n");
        // The shell's freedom runs one way: it may include the other screens, but a screen that
        // includes the shell is found.
        tree.write("screens/collection/b.h", "#include \"screens/shell/nav.h\"\n");
        tree.write("allowed.txt",
                   "# kept until the screens open each other by route\n"
                   "screens/care/a.cpp: screens/collection/t.h\n"
                   "\n"
                   "screens/care/gone.cpp: screens/collection/t.h\n"
                   "screens/care/a.cpp screens/catalogue/u.h\n");
        const QList<SourceFile> files = scanSources(tree.root());
        const QStringList expected{
            "allowed.txt:4: no such include any more, remove the line: screens/care/gone.cpp: screens/collection/t.h",
            "allowed.txt:5: not a \"file: included\" line: screens/care/a.cpp screens/catalogue/u.h",
            "screens/care/a.cpp:3: includes screens/catalogue/u.h: screens/care reaches into screens/catalogue",
            "screens/care/calendar/d.cpp:2: includes screens/collection/t.h: screens/care reaches into "
            "screens/collection",
            "screens/collection/b.h:1: includes screens/shell/nav.h: screens/collection reaches into screens/shell",
        };
        QCOMPARE(describe(crossScreenIncludes(files, tree.filePath("allowed.txt"))), expected);
    }
};

} // namespace ormelune

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is declared in a .cpp file; without it the class's meta-object
// code would be missing at link time.
QTEST_GUILESS_MAIN(ormelune::TestFloors)
#include "test_floors.moc"
