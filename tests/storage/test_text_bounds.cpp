/*
 * Checks that the catalogue, care, library and PDF preset services hold saved text to a maximum
 * length, and that text already stored beyond it survives unrelated edits. Two data-driven tests
 * do this, both on a fresh DbFixture filled by seed(). The first looks up a save by name in
 * saveOf(), tries it just over the bound and then exactly at it, and compares whole-database
 * snapshots from everything(). The second seeds overlong text, changes another column through the
 * service and reads the text back. The saves are given no database handle, so the fixture has to
 * be created and seeded before one of them runs.
 */
#include "models/pdf_config.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "repositories/document_topic_repository.h"
#include "repositories/espece_repository.h"
#include "repositories/pot_repository.h"
#include "repositories/travail_repository.h"
#include "services/care/culture_template_service.h"
#include "services/care/custom_reminder_series.h"
#include "services/care/work_actions.h"
#include "services/catalogue/bonsai_service.h"
#include "services/catalogue/espece_service.h"
#include "services/catalogue/group_entry_service.h"
#include "services/catalogue/pot_service.h"
#include "services/catalogue/substrat_service.h"
#include "services/catalogue/tache_type_service.h"
#include "services/library/biblio_document_service.h"
#include "services/library/document_topic_type_service.h"
#include "services/library/document_topics.h"
#include "services/pdf/pdf_sheet_settings.h"
#include "storage/database_schema.h"
#include "storage/text_bounds.h"
#include "support/db_fixture.h"
#include "utils/errors.h"

#include <QtTest>
#include <functional>

namespace ormelune {

namespace {

// One of each kind of row a grower's text goes into.
void seed(SqliteDatabase &db, const QString &stored = QStringLiteral("Avant"))
{
    // The fixed uuids (t1, w1, s1 and so on) are the ones the saves below look up, so renaming one
    // here breaks them. Parents go in before the rows that name them: t1 before its work, c1
    // before its step, d1 before its topic.
    db.execute("INSERT INTO bonsai (uuid, nom, notes, updated_at) VALUES ('t1', 'Orme', ?, 1)", {stored});
    db.execute("INSERT INTO travail (uuid, bonsai_uuid, done, planned_date, commentaire, updated_at) "
               "VALUES ('w1', 't1', 0, 5, ?, 1)",
               {stored});
    db.execute("INSERT INTO substrat (uuid, nom, description, updated_at) VALUES ('s1', 'Akadama', ?, 1)", {stored});
    db.execute("INSERT INTO pot (uuid, nom, couleur, updated_at) VALUES ('p1', 'Pot', ?, 1)", {stored});
    db.execute("INSERT INTO espece (uuid, nom, description, updated_at) VALUES ('e1', 'Érable', ?, 1)", {stored});
    // Here the label itself carries the seeded text, because it is the column the task type cases
    // bound and read back.
    db.execute("INSERT INTO tache_type (uuid, libelle, updated_at) VALUES ('y1', ?, 1)", {stored});
    db.execute("INSERT INTO culture_template (uuid, nom, description) VALUES ('c1', 'Printemps', ?)", {stored});
    db.execute("INSERT INTO culture_template_step (uuid, template_uuid, mois, jour, commentaire) "
               "VALUES ('st1', 'c1', 4, 1, ?)",
               {stored});
    db.execute("INSERT INTO documents (uuid, title, author, file_path) VALUES ('d1', 'Livre', ?, 'f.pdf')", {stored});
    db.execute("INSERT INTO document_topics (uuid, document_uuid, title, note) VALUES ('dt1', 'd1', 'Taille', ?)",
               {stored});
}

// Every row of every table, to tell that a refused save wrote nothing.
QString everything(SqliteDatabase &db)
{
    // Rows are read in rowid order so that two calls on an unchanged database give the same
    // string. A NULL and an empty text both print as nothing after the equals sign, so a change
    // from one to the other would not show.
    QString all;
    for (const QString &table : DatabaseSchema::tables())
        for (const Row &row : db.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table)))
            for (const QString &column : row.keys())
                all += column + QLatin1Char('=') + row.value(column).toString() + QLatin1Char(';');
    return all;
}

// The default uuid c2 is not seeded, which suits a new programme; passing c1 addresses the stored
// one. The description is left out, so only the name, or a step's comment, can be over a bound.
CultureTemplate programme(const QString &nom, const QString &uuid = QStringLiteral("c2"))
{
    return CultureTemplate(nom, std::nullopt, QStringLiteral("#607D8B"), true, 1, {.uuid = uuid});
}

} // namespace

// A text column's bound, read by the service that saves it: more is
// refused with the bound told and nothing written; a text stored longer
// before the bound stays while it is not edited.
class TestTextBounds : public QObject
{
    Q_OBJECT

    using Save = std::function<void(const QString &text)>;

    // Each service that saves a grower's text, by the text it saves.
    static Save saveOf(const QString &write)
    {
        // Built on the first call and kept for all the rows of the test. The lambdas capture
        // nothing and fetch their rows when run, so none of them holds data from an earlier row's
        // database.
        static const QHash<QString, Save> saves = {
            {"new work",
             [](const QString &text) {
                 Travail work("t1", std::nullopt, text, 0, 7);
                 WorkActions::add(work, {});
             }},
            {"edited work",
             [](const QString &text) {
                 // Dereferenced without a check: it relies on seed() having stored w1.
                 Travail work = *TravailRepository::instance().fetchTravailByUuid("w1");
                 // Rebuilt with the stored uuid, tree, task type and planned date, so the comment
                 // is the only thing that differs from w1 as seeded.
                 Travail edited(work.bonsaiUuid(), work.tacheTypeUuid(), text, 0, work.plannedDate,
                                {.uuid = work.uuid()});
                 WorkActions::save(edited);
             }},
            {"group of works", [](const QString &text) { GroupEntryService::recordGroupTravaux({"t1"}, {}, text, 7); }},
            {"new substrate",
             [](const QString &text) {
                 SubstratService::saveForm({std::nullopt, "Kiryu", text});
             }},
            {"edited substrate",
             [](const QString &text) {
                 SubstratService::saveForm({QString("s1"), "Akadama", text});
             }},
            {"quick substrate",
             [](const QString &text) { SubstratService::insertSubstrat(Substrat("Pouzzolane", text)); }},
            {"renamed substrate",
             [](const QString &text) {
                 // The text goes in as the name while the description stays short, so a refusal
                 // can only be about the name.
                 SubstratService::saveForm({QString("s1"), text, "fin"});
             }},
            {"tree's species",
             [](const QString &text) {
                 const std::optional<Bonsai> opened = BonsaiRepository::instance().fetchBonsaiByUuid("t1");
                 // The notes repeat the seeded "Avant", which leaves the species as the one text
                 // that changes and the one the error has to name.
                 BonsaiService::saveForm(
                     {.opened = opened, .edited = Bonsai("Orme", {.uuid = "t1", .espece = text, .notes = "Avant"})});
             }},
            {"tree's notes",
             [](const QString &text) {
                 const std::optional<Bonsai> opened = BonsaiRepository::instance().fetchBonsaiByUuid("t1");
                 // The tree as fetched travels with the edited one, and only the notes differ in
                 // text between them.
                 BonsaiService::saveForm({.opened = opened, .edited = Bonsai("Orme", {.uuid = "t1", .notes = text})});
             }},
            {"pot's colour",
             [](const QString &text) {
                 const std::optional<Pot> opened = PotRepository::instance().fetchPotByUuid("p1");
                 PotService::saveForm({.opened = opened, .edited = Pot("Pot", {.uuid = "p1", .couleur = text})});
             }},
            {"task type",
             [](const QString &text) {
                 TacheTypeService::saveForm({std::nullopt, text, "#9E9E9E", "divers", std::nullopt});
             }},
            {"new species", [](const QString &text) { EspeceService::addEspece(text, std::nullopt, std::nullopt); }},
            {"species sheet",
             [](const QString &text) {
                 Espece espece = *EspeceRepository::instance().fetchEspeceByUuid("e1");
                 espece.description = text;
                 // The second argument is the description stored before the edit, here the default
                 // of seed(). The other test passes its long text in the same place.
                 EspeceService::saveSheet(espece, QString("Avant"));
             }},
            {"programme",
             [](const QString &text) { CultureTemplateService::saveTemplateWithSteps(programme(text), true, {}); }},
            {"programme step",
             [](const QString &text) {
                 // The step names c2, the uuid programme() gives by default, so it belongs to the
                 // programme saved with it. The programme's own name is short, leaving the step's
                 // comment as the text under test.
                 CultureTemplateService::saveTemplateWithSteps(
                     programme("Engrais"), true, {CultureTemplateStep("c2", 4, {.commentaire = text, .jour = 2})});
             }},
            {"document",
             [](const QString &text) {
                 // The title repeats the seeded one, so the author is the only text that changes.
                 BiblioDocumentService::saveDetails("d1", "Livre", text, std::nullopt, std::nullopt);
             }},
            {"page reference",
             [](const QString &text) { DocumentTopics::add(DocumentTopic("d1", {}, {}, {}, text, 1, 1)); }},
            {"theme", [](const QString &text) { DocumentTopicTypeService::addTopicType(text, 0); }},
            {"custom reminder",
             [](const QString &text) {
                 CustomReminderSeries::create(text, {}, QDateTime(QDate(2026, 4, 1), QTime(9, 0)),
                                              CustomReminderSeries::Repeat::None);
             }},
            {"sheet preset", [](const QString &text) { PdfSheetSettings::createPreset(text, PdfConfig()); }},
        };
        // An unknown name yields an empty function rather than an error; the test checks for that
        // before calling it.
        return saves.value(write);
    }

private Q_SLOTS:
    void servicesRefuseMoreThanTheBound_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("bound");
        QTest::addColumn<QString>("boundText");
        // The thousands separator is a narrow no-break space (U+202F). The message is compared
        // exactly, so an ordinary space here would fail the rows that use it.
        const QString text = QStringLiteral("10\u202F000");
        const QString line = QStringLiteral("500");
        const auto row = [](const char *write, const char *field, int bound, const QString &shown) {
            // The save's name serves as both the row's tag and the key looked up in saveOf(), so
            // the two lists must spell it alike. The field label goes through fromUtf8 because
            // several labels carry accents.
            QTest::newRow(write) << write << QString::fromUtf8(field) << bound << shown;
        };
        for (const char *write : {"new work", "edited work", "group of works"})
            row(write, "Commentaire", TextBounds::kText, text);
        // Creating, editing and quick adding a substrate must all report the same field label,
        // whichever method does the saving.
        for (const char *write : {"new substrate", "edited substrate", "quick substrate"})
            row(write, "Granulométrie / description", TextBounds::kText, text);
        row("renamed substrate", "Nom", TextBounds::kLine, line);
        row("tree's species", "Espèce", TextBounds::kLine, line);
        row("tree's notes", "Notes", TextBounds::kText, text);
        row("pot's colour", "Couleur", TextBounds::kLine, line);
        row("task type", "Nom du type", TextBounds::kLine, line);
        row("new species", "Nom", TextBounds::kLine, line);
        row("species sheet", "Notes / description", TextBounds::kText, text);
        row("programme", "Nom du programme", TextBounds::kLine, line);
        row("programme step", "Produit / commentaire", TextBounds::kText, text);
        row("document", "Auteur", TextBounds::kLine, line);
        row("page reference", "Note", TextBounds::kText, text);
        row("theme", "Nom du thème", TextBounds::kLine, line);
        row("custom reminder", "Titre", TextBounds::kLine, line);
        row("sheet preset", "Nom du préréglage", TextBounds::kLine, line);
    }
    void servicesRefuseMoreThanTheBound()
    {
        QFETCH(QString, write);
        QFETCH(QString, field);
        QFETCH(int, bound);
        QFETCH(QString, boundText);
        DbFixture f;
        seed(*f.db);
        const Save save = saveOf(write);
        // Catches a row whose name has no entry in saveOf(), which would otherwise end in a call
        // to an empty function.
        QVERIFY(save);
        // Taken after seeding, so that any later difference comes from the save alone.
        const QString before = everything(*f.db);
        try {
            // One emoji more than fits at 20 apiece: for 500, 500 / 20 + 1 = 26 trees, counted as
            // 520; for 10 000, 501 trees, counted as 10 020. In UTF-16 those 26 trees are only 52
            // units, so a check on QString::size() would let them through and the test would fail.
            save(QStringLiteral("🌳").repeated(bound / 20 + 1));
            QFAIL("a text over its bound was stored");
        } catch (const AppError &e) {
            // Only AppError is caught; any other exception leaves the function and fails the test.
            QVERIFY(e.isForGrower());
            QCOMPARE(e.reason(),
                     QStringLiteral("« %1 » : %2 caractères au plus (un émoji compte pour 20).").arg(field, boundText));
        }
        QCOMPARE(everything(*f.db), before);
        save(QString(bound, QLatin1Char('n'))); // the bound itself is taken
        // Without this, a save that silently dropped the text would pass. It works for the edits
        // too, since the text differs from the seeded "Avant".
        QVERIFY(everything(*f.db) != before);
    }

    // Stored longer before the bound (or by an older collection, a pack, an
    // archive): an edit of something else keeps it whole.
    void aLongerStoredTextStaysThroughAnotherEdit_data()
    {
        QTest::addColumn<QString>("write");
        // Holds the query that reads the kept text back. It has no WHERE clause, so it counts on
        // the seeded row being the first one the table returns.
        QTest::addColumn<QString>("stored");
        QTest::newRow("work") << "work"
                              << "SELECT commentaire FROM travail";
        QTest::newRow("substrate") << "substrate"
                                   << "SELECT description FROM substrat";
        QTest::newRow("tree") << "tree"
                              << "SELECT notes FROM bonsai";
        QTest::newRow("pot") << "pot"
                             << "SELECT couleur FROM pot";
        QTest::newRow("task type") << "task type"
                                   << "SELECT libelle FROM tache_type";
        QTest::newRow("species sheet") << "species sheet"
                                       << "SELECT description FROM espece";
        // Reads the step's comment, not the programme's description, which programme() does not
        // carry over.
        QTest::newRow("programme") << "programme"
                                   << "SELECT commentaire FROM culture_template_step";
        QTest::newRow("document") << "document"
                                  << "SELECT author FROM documents";
        QTest::newRow("page reference") << "page reference"
                                        << "SELECT note FROM document_topics";
    }
    void aLongerStoredTextStaysThroughAnotherEdit()
    {
        QFETCH(QString, write);
        QFETCH(QString, stored);
        DbFixture f;
        // Far over either bound: 18784 leaves make 37568 UTF-16 units, and 375680 characters at 20
        // per emoji.
        const QString longText = QStringLiteral("🍂").repeated(18784);
        seed(*f.db, longText);
        if (write == "work") {
            Travail work = *TravailRepository::instance().fetchTravailByUuid("w1");
            // Moves the date from the seeded 5 to 9 and leaves the long comment as fetched.
            work.plannedDate = 9;
            QCOMPARE(WorkActions::save(work), 1);
        } else if (write == "substrate") {
            // Only the name changes; the description is handed back exactly as stored, which is
            // what makes it count as not edited.
            QCOMPARE(SubstratService::saveForm({QString("s1"), "Akadama fin", longText}),
                     SubstratService::FormSaved::Saved);
        } else if (write == "tree") {
            const std::optional<Bonsai> opened = BonsaiRepository::instance().fetchBonsaiByUuid("t1");
            BonsaiService::saveForm(
                {.opened = opened, .edited = Bonsai("Orme", {.uuid = "t1", .age = 12, .notes = opened->notes()})});
            // Shows that the edit was really saved. A save that did nothing would also leave the
            // long text whole, so the branches each check their own change before the common check
            // at the end.
            QCOMPARE(f.db->scalar("SELECT age FROM bonsai").toLongLong(), 12);
        } else if (write == "pot") {
            const std::optional<Pot> opened = PotRepository::instance().fetchPotByUuid("p1");
            PotService::saveForm(
                {.opened = opened, .edited = Pot("Pot", {.uuid = "p1", .forme = "Ovale", .couleur = longText})});
            QCOMPARE(f.db->scalar("SELECT forme FROM pot").toString(), "Ovale");
        } else if (write == "task type") {
            // The overlong text is the label itself, beyond the shorter one-line bound, while the
            // colour is what changes.
            TacheTypeService::saveForm({QString("y1"), longText, "#112233", "divers", std::nullopt});
            QCOMPARE(f.db->scalar("SELECT couleur FROM tache_type").toString(), "#112233");
        } else if (write == "species sheet") {
            Espece espece = *EspeceRepository::instance().fetchEspeceByUuid("e1");
            espece.type = "feuillu";
            // The description still equals the text passed as the earlier one, so only the type
            // counts as edited.
            EspeceService::saveSheet(espece, longText);
            QCOMPARE(f.db->scalar("SELECT type FROM espece").toString(), "feuillu");
        } else if (write == "programme") {
            // The steps go back as fetched, with the long comment in them, while the programme is
            // renamed under its own uuid c1.
            const QList<CultureTemplateStep> steps = CultureTemplateRepository::instance().fetchStepsForTemplate("c1");
            CultureTemplateService::saveTemplateWithSteps(programme("Printemps doux", "c1"), false, steps);
            QCOMPARE(f.db->scalar("SELECT nom FROM culture_template").toString(), "Printemps doux");
        } else if (write == "document") {
            BiblioDocumentService::saveDetails("d1", "Livre relu", longText, std::nullopt, std::nullopt);
            QCOMPARE(f.db->scalar("SELECT title FROM documents").toString(), "Livre relu");
        } else {
            const DocumentTopic topic = DocumentTopicRepository::instance().fetchByDocument("d1").first();
            // Built anew with the stored uuid and note; the title and the two numbers after the
            // note are what change.
            DocumentTopics::update(
                DocumentTopic("d1", {}, {}, QString("Rempotage"), topic.note(), 3, 4, {.uuid = topic.uuid()}));
            QCOMPARE(f.db->scalar("SELECT title FROM document_topics").toString(), "Rempotage");
        }
        // Compares the full text, so a value cut down to the bound would fail as surely as a lost
        // one.
        QCOMPARE(f.db->scalar(stored).toString(), longText);
    }
};

} // namespace ormelune

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ormelune::TestTextBounds)
#include "test_text_bounds.moc"
