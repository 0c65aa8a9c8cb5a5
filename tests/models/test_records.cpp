/*
 * Checks how each record type turns a generic database row into an object and back, and which
 * stored values it accepts, repairs or refuses. Most cases are table-driven: a _data slot supplies
 * rows, and the slot of the same name builds the record with fromMap and inspects its getters or
 * its toMap output. Reads by record name go through one dispatch function. Other cases cover
 * copies, default values, derived values such as age and progress, equality and log text. Where
 * the current time matters, a TestEnv is created first and the test moves Clock by hand.
 */
#include "models/biblio_document.h"
#include "models/bonsai.h"
#include "models/bonsai_culture_template.h"
#include "models/culture_template.h"
#include "models/culture_template_step.h"
#include "models/document_topic.h"
#include "models/document_topic_type.h"
#include "models/espece.h"
#include "models/espece_document.h"
#include "models/photo_model.h"
#include "models/pot.h"
#include "models/substrat.h"
#include "models/tache_categorie.h"
#include "models/tache_type.h"
#include "models/travail.h"
#include "models/travaux_substrat.h"
#include "platform/clock.h"
#include "support/test_env.h"
#include "utils/errors.h"

#include <QSet>
#include <QtTest>

namespace ormelune {

namespace {

using Opt = std::optional<qint64>;

// fromMap then toMap of the named record.
Row reread(const QString &record, const Row &row)
{
    // The record is chosen by name because a QtTest data row can carry a string but not a type. A
    // record type tested through this function needs a branch here.
    if (record == "Bonsai")
        return Bonsai::fromMap(row).toMap();
    if (record == "Pot")
        return Pot::fromMap(row).toMap();
    if (record == "Espece")
        return Espece::fromMap(row).toMap();
    if (record == "Substrat")
        return Substrat::fromMap(row).toMap();
    if (record == "TacheType")
        return TacheType::fromMap(row).toMap();
    if (record == "TravauxSubstrat")
        return TravauxSubstrat::fromMap(row).toMap();
    if (record == "CultureTemplate")
        return CultureTemplate::fromMap(row).toMap();
    if (record == "CultureTemplateStep")
        return CultureTemplateStep::fromMap(row).toMap();
    if (record == "BonsaiCultureTemplate")
        return BonsaiCultureTemplate::fromMap(row).toMap();
    if (record == "BiblioDocument")
        return BiblioDocument::fromMap(row).toMap();
    if (record == "DocumentTopic")
        return DocumentTopic::fromMap(row).toMap();
    if (record == "DocumentTopicType")
        return DocumentTopicType::fromMap(row).toMap();
    if (record == "EspeceDocument")
        return EspeceDocument::fromMap(row).toMap();
    // Travail and PhotoModel give back a row with the uuid alone, which is enough to see whether
    // fromMap throws. They cannot be used in roundTrip, where the key lists would differ.
    if (record == "Travail")
        return Row{{"uuid", Travail::fromMap(row).uuid()}};
    if (record == "PhotoModel")
        return Row{{"uuid", PhotoModel::fromMap(row).uuid()}};
    // Aborts the run, so a misspelt record name in a data row cannot be mistaken for a refused
    // row.
    qFatal("unknown record %s", qPrintable(record));
}

// An invalid QVariant stands for a stored NULL. In a row, a key with this value is different from
// a key that is absent, and roundTrip checks for that.
const QVariant null;

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A full row in column order survives fromMap → toMap unchanged, keys,
    // order and storage classes included.
    void roundTrip_data()
    {
        // Integers are written with LL so that they carry the 64-bit type expected back. A plain
        // int literal would fail the type comparison although the number is the same.
        QTest::addColumn<QString>("record");
        QTest::addColumn<Row>("row");
        // The row leaves out created_at and espece_type on purpose: the tree's toMap does not
        // write them, so including them would break the key comparison.
        QTest::newRow("Bonsai") << "Bonsai"
                                << Row{{"uuid", "b1"},     {"nom", "Érable"},     {"espece", "Acer"},
                                       {"age", 12LL},      {"diametre", 3.5},     {"hauteur", 40.0},
                                       {"largeur", null},  {"notes", "n"},        {"cover_photo_path", "photos/a.jpg"},
                                       {"pot_uuid", "p1"}, {"espece_uuid", null}, {"cover_photo_uuid", "ph1"}};
        QTest::newRow("Pot") << "Pot" << Row{{"uuid", "p1"},
                                             {"nom", "Rond"},
                                             {"forme", "rond"},
                                             {"taille", null},
                                             {"couleur", "brun"},
                                             {"materiau", null},
                                             {"notes", null},
                                             {"cover_photo_path", null},
                                             {"cover_photo_uuid", null},
                                             {"created_at", 5LL},
                                             {"updated_at", null}};
        // The spaces around the JSON text must survive, although the species name is trimmed.
        QTest::newRow("Espece")
            << "Espece" << Row{{"uuid", "e1"},        {"nom", "Acer"},           {"nom_scientifique", "Acer palmatum"},
                               {"description", null}, {"type", "Feuillu"},       {"data_json", " {\"a\":1} "},
                               {"photo_path", null},  {"cover_photo_uuid", null}};
        // The substrate's name keeps its outer spaces through both reading and writing, unlike the
        // names of species and trees.
        QTest::newRow("Substrat") << "Substrat" << Row{{"uuid", "s1"}, {"nom", " Akadama "}, {"description", null}};
        QTest::newRow("TacheType full") << "TacheType" << Row{{"uuid", "t1"},         {"libelle", "Rempotage"},
                                                              {"couleur", "#795548"}, {"categorie", "rempotage"},
                                                              {"slug", "rempotage"},  {"substrat_mode", "auto"}};
        // With no slug and no substrat_mode the two keys are left out of the output altogether,
        // whereas other records write absent values as explicit nulls.
        QTest::newRow("TacheType bare") << "TacheType"
                                        << Row{{"uuid", "t2"},
                                               {"libelle", "Taille"},
                                               {"couleur", "#9E9E9E"},
                                               {"categorie", "divers"}};
        QTest::newRow("TravauxSubstrat") << "TravauxSubstrat" << Row{{"uuid", "m1"},
                                                                     {"travail_uuid", "w1"},
                                                                     {"substrat_uuid", "s1"},
                                                                     {"pourcentage", 60LL},
                                                                     {"substrat_nom", "Akadama"},
                                                                     {"substrat_description", null}};
        QTest::newRow("CultureTemplate") << "CultureTemplate" << Row{{"uuid", "c1"},         {"nom", "Printemps"},
                                                                     {"description", null},  {"couleur", "#607D8B"},
                                                                     {"notif_enabled", 0LL}, {"notif_delai_jours", 3LL},
                                                                     {"created_at", 10LL},   {"updated_at", 20LL}};
        // A weekday_nth of -1 must keep its sign, and a NULL jour must stay NULL beside the
        // weekday fields.
        QTest::newRow("CultureTemplateStep") << "CultureTemplateStep"
                                             << Row{{"uuid", "st1"},
                                                    {"template_uuid", "c1"},
                                                    {"ordre", 2LL},
                                                    {"tache_type_uuid", "t1"},
                                                    {"tache_type_slug", "taille"},
                                                    {"commentaire", "c"},
                                                    {"note", null},
                                                    {"mois", 4LL},
                                                    {"jour", null},
                                                    {"anchor_mode", "weekday"},
                                                    {"weekday", 6LL},
                                                    {"weekday_nth", -1LL},
                                                    {"created_at", 1LL},
                                                    {"updated_at", 2LL}};
        // The generated_until value passes through a date object and must come back as the same
        // integer of milliseconds. The link is inactive here because a plain read has to keep that
        // state, while copyWith does not.
        QTest::newRow("BonsaiCultureTemplate")
            << "BonsaiCultureTemplate"
            << Row{{"uuid", "l1"},    {"bonsai_uuid", "b1"}, {"template_uuid", "c1"},
                   {"annee", 2026LL}, {"is_active", 0LL},    {"generated_until", 1700000000000LL},
                   {"notes", null},   {"created_at", 1LL},   {"updated_at", 2LL}};
        // The status is one of the recognised words. An unrecognised one would be written back as
        // to_read and would not survive the trip.
        QTest::newRow("BiblioDocument")
            << "BiblioDocument" << Row{{"uuid", "d1"},           {"title", " Titre "},       {"author", null},
                                       {"description", "d"},     {"file_path", "livre.pdf"}, {"file_type", "pdf"},
                                       {"thumbnail_path", null}, {"page_count", 200LL},      {"file_size", 12345LL},
                                       {"doc_category", null},   {"last_page", 7LL},         {"status", "reading"},
                                       {"is_favorite", 1LL},     {"created_at", 3LL},        {"updated_at", 4LL}};
        // Times of 0 are stored values and must come back as 0 instead of being replaced by the
        // current time.
        QTest::newRow("DocumentTopic") << "DocumentTopic"
                                       << Row{{"uuid", "r1"},        {"document_uuid", "d1"}, {"topic_type_uuid", null},
                                              {"espece_uuid", "e1"}, {"title", "Taille"},     {"note", null},
                                              {"page_start", 3LL},   {"page_end", 9LL},       {"created_at", 0LL},
                                              {"updated_at", 0LL}};
        QTest::newRow("DocumentTopicType")
            << "DocumentTopicType"
            << Row{{"uuid", "k1"}, {"label", "Taille"}, {"sort_order", 2LL}, {"created_at", 0LL}, {"updated_at", 1LL}};
        QTest::newRow("EspeceDocument") << "EspeceDocument"
                                        << Row{{"uuid", "a1"},     {"espece_uuid", "e1"},
                                               {"type", "pdf"},    {"path", "espece_documents/e1/x.pdf"},
                                               {"nom", null},      {"created_at", 0LL},
                                               {"updated_at", 0LL}};
    }
    void roundTrip()
    {
        QFETCH(QString, record);
        QFETCH(Row, row);
        TestEnv env;
        const Row out = reread(record, row);
        // Compares the keys as a list, so a column that moved, disappeared or was added fails even
        // when the values are right.
        QCOMPARE(out.keys(), row.keys());
        for (const auto &[key, value] : row) {
            // The type is checked apart from the value because QVariant equality converts between
            // numeric types: 12 as an integer equals 12.0, so the value check alone would accept a
            // changed storage class.
            QCOMPARE(out.value(key).metaType(), value.metaType());
            QCOMPARE(out.value(key), value);
        }
    }

    // Values of a kind a column does not accept refuse the whole row.
    void wrongKindFails_data()
    {
        // Each row holds one defect, either a value of the wrong kind or a required column that is
        // missing.
        QTest::addColumn<QString>("record");
        QTest::addColumn<Row>("row");
        QTest::newRow("bonsai age as text") << "Bonsai" << Row{{"nom", "x"}, {"age", "12"}};
        // A real is refused even when it is whole: 12.0 is not converted to 12.
        QTest::newRow("bonsai age as real") << "Bonsai" << Row{{"nom", "x"}, {"age", 12.0}};
        QTest::newRow("bonsai uuid as integer") << "Bonsai" << Row{{"uuid", 7LL}, {"nom", "x"}};
        QTest::newRow("pot forme as integer") << "Pot" << Row{{"nom", "x"}, {"forme", 3LL}};
        // A substrate needs its name, whereas a tree without one is read with an empty name.
        QTest::newRow("substrat without nom") << "Substrat" << Row{{"uuid", "s"}};
        QTest::newRow("substrat nom as integer") << "Substrat" << Row{{"nom", 1LL}};
        QTest::newRow("tache_type without libelle") << "TacheType" << Row{{"couleur", "#000000"}};
        QTest::newRow("tache_type couleur as integer") << "TacheType" << Row{{"libelle", "x"}, {"couleur", 0xFF0000LL}};
        // The same record parses planned_date leniently but is strict about its text columns, so
        // an integer in bonsai_uuid stops the read.
        QTest::newRow("travail bonsai_uuid as integer") << "Travail" << Row{{"bonsai_uuid", 5LL}};
        QTest::newRow("travail reminders as blob") << "Travail" << Row{{"reminders_json", QByteArray("[1]")}};
        QTest::newRow("mix percentage as real") << "TravauxSubstrat" << Row{{"pourcentage", 50.0}};
        QTest::newRow("photo without path") << "PhotoModel" << Row{{"uuid", "p"}};
        QTest::newRow("programme notif_enabled as text") << "CultureTemplate" << Row{{"notif_enabled", "1"}};
        QTest::newRow("step ordre as text") << "CultureTemplateStep" << Row{{"ordre", "2"}};
        QTest::newRow("link is_active as real") << "BonsaiCultureTemplate" << Row{{"is_active", 1.0}};
        QTest::newRow("document last_page as text") << "BiblioDocument" << Row{{"last_page", "3"}};
        // A topic range needs both its own uuid and that of its document, so each is left out in
        // turn. A photo or a tree without a uuid is given a new one instead.
        QTest::newRow("range without uuid") << "DocumentTopic" << Row{{"document_uuid", "d"}};
        QTest::newRow("range without document") << "DocumentTopic" << Row{{"uuid", "r"}};
        QTest::newRow("topic type without label") << "DocumentTopicType" << Row{{"uuid", "k"}};
        QTest::newRow("attachment without path") << "EspeceDocument" << Row{{"espece_uuid", "e"}};
    }
    void wrongKindFails()
    {
        QFETCH(QString, record);
        QFETCH(Row, row);
        TestEnv env;
        try {
            // The result is dropped because only the exception matters. If nothing is thrown,
            // QFAIL records the failure and leaves the slot. An exception of another type than
            // AppError is not caught here.
            reread(record, row);
            QFAIL("no error raised");
        } catch (const AppError &e) {
            // The cross at the start is the mark of a message meant for display, and the full text
            // is printed if it is missing.
            QVERIFY2(e.message().startsWith("❌"), qPrintable(e.message()));
        }
    }

    // planned_date, done and the times of a work accept integers stored as
    // text; anything else falls back without failing.
    void travailLenientIntegers_data()
    {
        // The expected number is the planned date, where 0 means that the value could not be used.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qint64>("planned");
        QTest::newRow("integer") << QVariant(1700000000000LL) << 1700000000000LL;
        QTest::newRow("text of a number") << QVariant("1700000000000") << 1700000000000LL;
        // Outer spaces are ignored and a plus sign is accepted, giving 42.
        QTest::newRow("spaces and sign") << QVariant("  +42 ") << 42LL;
        QTest::newRow("negative") << QVariant("-7") << -7LL;
        // The 0x prefix switches to base 16: 1 × 16 + 15 = 31.
        QTest::newRow("hexadecimal") << QVariant("0x1F") << 31LL;
        // A real is not rounded or truncated: 3.0 gives 0, not 3.
        QTest::newRow("real") << QVariant(3.0) << 0LL;
        QTest::newRow("text of a real") << QVariant("3.5") << 0LL;
        QTest::newRow("words") << QVariant("demain") << 0LL;
        // A number beyond the range of qint64 falls back to 0 instead of wrapping round or
        // stopping at the limit.
        QTest::newRow("too large") << QVariant("99999999999999999999") << 0LL;
        QTest::newRow("bare 0x") << QVariant("0x") << 0LL;
        QTest::newRow("missing") << QVariant() << 0LL;
    }
    void travailLenientIntegers()
    {
        QFETCH(QVariant, stored);
        QFETCH(qint64, planned);
        // The same stored value goes into both columns to show their different fallbacks: "demain"
        // gives a planned date of 0 but no creation time.
        const Travail t = Travail::fromMap(Row{{"planned_date", stored}, {"created_at", stored}});
        QCOMPARE(t.plannedDate, planned);
        // createdAt falls back to none rather than to 0.
        const Opt created = stored.isValid() && planned != 0 ? Opt(planned) : Opt();
        QCOMPARE(t.createdAt(), created);
    }

    void travailDoneDate_data()
    {
        // Each case is read with a planned date of 1000, so an expected 1000 means the fallback
        // was used and 2000 means the stored date was kept.
        QTest::addColumn<QVariant>("done");
        QTest::addColumn<QVariant>("doneDate");
        QTest::addColumn<Opt>("expected");
        const qint64 planned = 1000;
        QTest::newRow("done, no date: planned") << QVariant(1LL) << QVariant() << Opt(planned);
        QTest::newRow("not done, no date: none") << QVariant(0LL) << QVariant() << Opt();
        QTest::newRow("done as text 1") << QVariant("1") << QVariant() << Opt(planned);
        // A date that does not parse is treated like a missing one, so a done work still gets a
        // day.
        QTest::newRow("done, bad text: planned") << QVariant(1LL) << QVariant("hier") << Opt(planned);
        // The done flag only decides whether a missing date is filled in. It does not erase a date
        // that is already there.
        QTest::newRow("not done but dated: kept") << QVariant(0LL) << QVariant(2000LL) << Opt(2000);
        QTest::newRow("date as text") << QVariant(1LL) << QVariant("2000") << Opt(2000);
    }
    void travailDoneDate()
    {
        QFETCH(QVariant, done);
        QFETCH(QVariant, doneDate);
        QFETCH(Opt, expected);
        const Travail t = Travail::fromMap(Row{{"done", done}, {"planned_date", 1000LL}, {"done_date", doneDate}});
        QCOMPARE(t.doneDate, expected);
    }

    void missingTextDefaults()
    {
        TestEnv env;
        // An empty row is a valid work: the tree's uuid becomes an empty text, while the type's
        // uuid stays absent. Callers have to test the two differently.
        const Travail t = Travail::fromMap(Row{});
        QCOMPARE(t.bonsaiUuid(), QString(""));
        QCOMPARE(t.done, 0);
        QVERIFY(!t.tacheTypeUuid());
        const TravauxSubstrat m = TravauxSubstrat::fromMap(Row{});
        QCOMPARE(m.travailUuid(), QString(""));
        QCOMPARE(m.substratUuid(), QString(""));
        QVERIFY(!m.pourcentage());
        // All six keys are written even when nothing was read, so absent values appear as nulls
        // and not as missing columns.
        QCOMPARE(TravauxSubstrat::fromMap(Row{}).toMap().size(), 6);
    }

    // Bonsai replaces a blank uuid at every read; other records keep what
    // the row holds; a missing uuid is always fresh.
    void uuids()
    {
        const Row blank{{"uuid", "   "}, {"nom", "x"}};
        // A generated uuid has 36 characters, hyphens included and without braces. Because a new
        // one is made at each read, two reads of the same blank row give trees with different
        // identities.
        const QString first = Bonsai::fromMap(blank).uuid();
        QCOMPARE(first.size(), 36);
        QVERIFY(first != Bonsai::fromMap(blank).uuid());
        // A pot with an empty uuid keeps it, so an empty identity can reach the callers of this
        // record.
        QCOMPARE(Pot::fromMap(Row{{"uuid", ""}, {"nom", "x"}}).uuid(), QString(""));
        const QString photo = PhotoModel::fromMap(Row{{"path", "a.jpg"}}).uuid();
        QCOMPARE(photo.size(), 36);
        // Generated uuids are lower case, which matters wherever they are compared as text.
        QCOMPARE(photo, photo.toLower());
        QVERIFY(photo != PhotoModel::fromMap(Row{{"path", "a.jpg"}}).uuid());
        QCOMPARE(Bonsai("x", {.uuid = "u"}).uuid(), QString("u"));
    }

    void bonsaiReading()
    {
        // A number stored as the name is turned into text, and a real keeps its decimal: 2.0
        // becomes "2.0", not "2".
        QCOMPARE(Bonsai::fromMap(Row{{"nom", 42LL}}).nom(), QString("42"));
        QCOMPARE(Bonsai::fromMap(Row{{"nom", 2.0}}).nom(), QString("2.0"));
        QCOMPARE(Bonsai::fromMap(Row{}).nom(), QString(""));
        const Bonsai b = Bonsai::fromMap(Row{
            {"nom", " Pin "}, {"diametre", "12"}, {"hauteur", 12LL}, {"espece_type", "Conifère"}, {"notes", " n "}});
        // The diameter "12" is text and is dropped without an error, while the integer height 12
        // is widened to 12.0.
        QVERIFY(!b.diametre());
        QCOMPARE(b.hauteur(), std::optional<double>(12.0));
        QCOMPARE(b.especeType(), std::optional<QString>("Conifère"));
        const Row out = b.toMap();
        // Names and notes are written without their outer spaces, so reading a row and saving it
        // can change the stored text.
        QCOMPARE(out.value("nom"), QVariant("Pin"));
        QCOMPARE(out.value("notes"), QVariant("n"));
        QCOMPARE(out.value("hauteur").metaType().id(), QMetaType::Double);
        // The species type comes from a join and has no place in the tree's own columns, and the
        // two times are left out of the written row as well.
        QVERIFY(!out.contains("espece_type") && !out.contains("created_at") && !out.contains("updated_at"));
        QVERIFY(!Bonsai::fromMap(Row{{"nom", "x"}}).especeType());
    }

    void bonsaiCopyWith()
    {
        // The copies must keep each field that is not named in the call, including those that
        // toMap does not write, such as the species type and the creation time.
        const Bonsai b("Pin", {.uuid = "b", .especeType = "Conifère", .age = 3, .potUuid = "p1", .createdAt = 9});
        const Bonsai c = b.copyWith({.coverPhotoPath = "photos/c.jpg"});
        QCOMPARE(c.coverPhotoPath(), std::optional<QString>("photos/c.jpg"));
        QCOMPARE(c.uuid(), QString("b"));
        QCOMPARE(c.especeType(), std::optional<QString>("Conifère"));
        QCOMPARE(c.potUuid(), std::optional<QString>("p1"));
        QCOMPARE(c.createdAt(), Opt(9));
        QCOMPARE(c.age(), Opt(3));
        QCOMPARE(b.copyWith({.espece = std::nullopt, .potUuid = "p2"}).potUuid(), std::optional<QString>("p2"));

        const Pot p("Rond", {.uuid = "p", .forme = "rond", .coverPhotoPath = "old.jpg"});
        // Changing the cover photo's uuid leaves the old path in place. The two are independent
        // fields, so a caller that wants both changed has to pass both.
        const Pot q = p.copyWith({.coverPhotoUuid = "ph"});
        QCOMPARE(q.coverPhotoPath(), std::optional<QString>("old.jpg"));
        QCOMPARE(q.coverPhotoUuid(), std::optional<QString>("ph"));
        QCOMPARE(q.forme(), std::optional<QString>("rond"));
    }

    // The clock stands at 15 March 2026.
    void ageActuel_data()
    {
        QTest::addColumn<Opt>("age");
        QTest::addColumn<Opt>("createdAt");
        QTest::addColumn<Opt>("expected");
        // The two instants are one hour apart but fall in different years. They are built in local
        // time because the year is meant to be the local one: in a zone one hour ahead of UTC,
        // 00:30 on 1 January is still 31 December in UTC.
        const qint64 lastDecember = QDateTime(QDate(2025, 12, 31), QTime(23, 30)).toMSecsSinceEpoch();
        const qint64 thisJanuary = QDateTime(QDate(2026, 1, 1), QTime(0, 30)).toMSecsSinceEpoch();
        QTest::newRow("no age") << Opt() << Opt(lastDecember) << Opt();
        QTest::newRow("never stamped") << Opt(5) << Opt() << Opt(5);
        // A creation time of 0 counts as no stamp. Taken as a date it would mean 1970 and add 56
        // years.
        QTest::newRow("stamped 0") << Opt(5) << Opt(0) << Opt(5);
        // Calendar years are counted, not elapsed twelve-month periods: from December 2025 to
        // March 2026 gives 2026 - 2025 = 1, so 5 becomes 6.
        QTest::newRow("last december counts a year") << Opt(5) << Opt(lastDecember) << Opt(6);
        QTest::newRow("this january") << Opt(5) << Opt(thisJanuary) << Opt(5);
        // Creation times may be in seconds or in milliseconds. Both forms here fall in 2020, so 5
        // + (2026 - 2020) = 11. Read as milliseconds, the shorter value would land in January
        // 1970.
        QTest::newRow("seconds of 2020") << Opt(5) << Opt(1600000000) << Opt(11);
        QTest::newRow("milliseconds of 2020") << Opt(5) << Opt(1600000000000) << Opt(11);
        // A stamp that cannot be turned into a date leaves the age as it was recorded.
        QTest::newRow("beyond any calendar") << Opt(5) << Opt(std::numeric_limits<qint64>::min()) << Opt(5);
    }
    void ageActuel()
    {
        QFETCH(Opt, age);
        QFETCH(Opt, createdAt);
        QFETCH(Opt, expected);
        TestEnv env;
        QCOMPARE(Bonsai("x", {.age = age, .createdAt = createdAt}).ageActuel(), expected);
    }

    void especeTrimsAndMutates()
    {
        // The name is trimmed both by the constructor and by fromMap.
        Espece e(" Acer ", std::nullopt, std::nullopt);
        QCOMPARE(e.nom(), QString("Acer"));
        QCOMPARE(Espece::fromMap(Row{{"nom", "  Pin  "}}).nom(), QString("Pin"));
        // The type is assigned straight to a field, with no trimming at that point, so it is toMap
        // that has to remove the spaces before the value is stored.
        e.type = " Feuillu ";
        e.dataJson = "{}";
        QCOMPARE(e.toMap().value("type"), QVariant("Feuillu"));
        QCOMPARE(e.toMap().value("data_json"), QVariant("{}"));
    }

    void tacheTypeDefaults_data()
    {
        QTest::addColumn<QVariant>("categorie");
        QTest::addColumn<QString>("expected");
        // The default applies to a missing category only. An empty text counts as a value and is
        // kept.
        QTest::newRow("missing") << QVariant() << "divers";
        QTest::newRow("spaces around") << QVariant("  sante ") << "sante";
        QTest::newRow("empty stays empty") << QVariant("") << "";
    }
    void tacheTypeDefaults()
    {
        QFETCH(QVariant, categorie);
        QFETCH(QString, expected);
        const TacheType t = TacheType::fromMap(Row{{"libelle", "Taille"}, {"categorie", categorie}});
        QCOMPARE(t.categorie(), expected);
        QCOMPARE(t.couleur(), QString("#9E9E9E"));
        // The slug and the substrate mode are absent from the keys because the row had neither.
        QCOMPARE(t.toMap().keys(), (QStringList{"uuid", "libelle", "couleur", "categorie"}));
        // Reading gives the colour exactly as stored, spaces included, while toMap writes the
        // constructed one trimmed.
        QCOMPARE(TacheType::fromMap(Row{{"libelle", "x"}, {"couleur", " #123456 "}}).couleur(), QString(" #123456 "));
        QCOMPARE(TacheType("x", {.couleur = " #123456 "}).toMap().value("couleur"), QVariant("#123456"));
    }

    // The grower reads a category's name, never its stored key.
    void tacheTypeCategorieLabels_data()
    {
        QTest::addColumn<QString>("categorie");
        QTest::addColumn<QString>("label");
        QTest::newRow("shaping") << "mise_en_forme"
                                 << "Mise en forme";
        // The accent cannot be derived from the key, so this label has to come from a known name
        // and not from the general rule for unknown keys.
        QTest::newRow("health, with its accent") << "sante"
                                                 << "Santé";
        QTest::newRow("upkeep") << "entretien"
                                << "Entretien";
        QTest::newRow("miscellaneous") << "divers"
                                       << "Divers";
        QTest::newRow("repotting") << "rempotage"
                                   << "Rempotage";
        QTest::newRow("acquisition") << "acquisition"
                                     << "Acquisition";
        // An unknown key has its underscore replaced by a space and its first letter raised, so a
        // category without a name of its own still shows as readable text.
        QTest::newRow("unknown key made readable") << "soin_special"
                                                   << "Soin special";
        QTest::newRow("empty") << ""
                               << "";
    }
    void tacheTypeCategorieLabels()
    {
        QFETCH(QString, categorie);
        QFETCH(QString, label);
        QCOMPARE(TacheCategorie::label(categorie), label);
    }

    void hasSubstrat_data()
    {
        QTest::addColumn<QVariant>("mode");
        QTest::addColumn<bool>("has");
        QTest::addColumn<bool>("isAuto");
        QTest::newRow("none") << QVariant() << false << false;
        // The text "0" is a stored value but not a mode, so it must behave like a missing one.
        QTest::newRow("column default") << QVariant("0") << false << false;
        // The mode is matched exactly, with no folding of case and no trimming. "Auto" and "auto "
        // therefore both mean no substrate at all.
        QTest::newRow("capitalised") << QVariant("Auto") << false << false;
        QTest::newRow("with a space") << QVariant("auto ") << false << false;
        QTest::newRow("auto") << QVariant("auto") << true << true;
        QTest::newRow("manual") << QVariant("manual") << true << false;
    }
    void hasSubstrat()
    {
        QFETCH(QVariant, mode);
        QFETCH(bool, has);
        QFETCH(bool, isAuto);
        const TacheType t = TacheType::fromMap(Row{{"libelle", "x"}, {"substrat_mode", mode}});
        QCOMPARE(t.hasSubstrat(), has);
        QCOMPARE(t.substratIsAuto(), isAuto);
        // The manual mode is the remaining possibility: a type that has a substrate is either
        // automatic or manual, never both, and one without is neither.
        QCOMPARE(t.substratIsManual(), has && !isAuto);
    }

    void cultureTemplate()
    {
        TestEnv env;
        // A row with just a uuid and a name shows the defaults: notifications on, a delay of 1 and
        // times of 0. The times are not set to the current one, so reading does not make an old
        // row look new.
        const CultureTemplate read = CultureTemplate::fromMap(Row{{"uuid", "c"}, {"nom", "  Hiver  "}});
        QCOMPARE(read.nom(), QString("Hiver"));
        QCOMPARE(read.couleur(), QString("#607D8B"));
        QVERIFY(read.notifEnabled());
        QCOMPARE(read.notifDelaiJours(), 1);
        QCOMPARE(read.createdAt(), 0);
        QCOMPARE(read.updatedAt(), 0);
        // As with the category of a task type, an empty colour is kept and only a missing one gets
        // the default.
        QCOMPARE(CultureTemplate::fromMap(Row{{"couleur", ""}}).couleur(), QString(""));
        // A stored 2 reads as disabled, even though a missing value reads as enabled.
        QVERIFY(!CultureTemplate::fromMap(Row{{"notif_enabled", 2LL}}).notifEnabled());

        const CultureTemplate made("Été", QString("desc"), "#112233", true, 2);
        // Building a template, as opposed to reading one, stamps both times from the clock.
        QCOMPARE(made.createdAt(), Clock::nowMs());
        QCOMPARE(made.updatedAt(), Clock::nowMs());

        // Without this step the copy would be made at the same instant, and a copy that forgot to
        // renew updatedAt would pass.
        Clock::advanceMs(60'000);
        const CultureTemplate kept = made.copyWith({.nom = "Été 2"});
        QCOMPARE(kept.description(), std::optional<QString>("desc"));
        QCOMPARE(kept.uuid(), made.uuid());
        QCOMPARE(kept.createdAt(), made.createdAt());
        QCOMPARE(kept.updatedAt(), Clock::nowMs());
        QCOMPARE(kept.nom(), QString("Été 2"));
        // The editor empties the description this way.
        const CultureTemplate cleared = made.copyWith({.description = std::optional<QString>{}});
        // A copy tells a description that is left out from one that is given but empty. Leaving it
        // out kept "desc" above, while passing an empty optional clears it and writes a null.
        QVERIFY(!cleared.description());
        QCOMPARE(cleared.toMap().value("description"), null);
    }

    void cultureTemplateStep()
    {
        TestEnv env;
        // The anchor mode has spaces around it to show that toMap leaves it alone while trimming
        // the comment and the note.
        const CultureTemplateStep s("c", 4, {.commentaire = " tailler ", .note = " n ", .anchorMode = " weekday "});
        QCOMPARE(CultureTemplateStep("c", std::nullopt).anchorMode(), QString("fixed"));
        QCOMPARE(CultureTemplateStep("c", std::nullopt).ordre(), 0);
        const Row out = s.toMap();
        QCOMPARE(out.value("commentaire"), QVariant("tailler"));
        QCOMPARE(out.value("note"), QVariant("n"));
        QCOMPARE(out.value("anchor_mode"), QVariant(" weekday "));
        Clock::advanceMs(1000);
        // The copy keeps the uuid and the creation time, so it is the same step in a new place.
        // Only its order and updatedAt change, the latter by the 1000 ms the clock moved.
        const CultureTemplateStep moved = s.copyWith({.ordre = 3});
        QCOMPARE(moved.ordre(), 3);
        QCOMPARE(moved.uuid(), s.uuid());
        QCOMPARE(moved.mois(), Opt(4));
        QCOMPARE(moved.commentaire(), s.commentaire());
        QCOMPARE(moved.createdAt(), s.createdAt());
        QCOMPARE(moved.updatedAt(), s.updatedAt() + 1000);
    }

    void generatedUntil_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<Opt>("ms");
        // Zero and negative values mean that nothing has been generated yet. They must not turn
        // into dates around 1970.
        QTest::newRow("zero") << QVariant(0LL) << Opt();
        QTest::newRow("negative") << QVariant(-5LL) << Opt();
        QTest::newRow("integer") << QVariant(1700000000000LL) << Opt(1700000000000);
        QTest::newRow("integer as text") << QVariant(" 1700000000000 ") << Opt(1700000000000);
        QTest::newRow("text that does not parse") << QVariant("bientôt") << Opt();
        // A real is rejected even when it is whole, while the same number kept as text is
        // accepted.
        QTest::newRow("real") << QVariant(1700000000000.0) << Opt();
        QTest::newRow("missing") << QVariant() << Opt();
    }
    void generatedUntil()
    {
        QFETCH(QVariant, stored);
        QFETCH(Opt, ms);
        const BonsaiCultureTemplate link = BonsaiCultureTemplate::fromMap(Row{{"generated_until", stored}});
        QCOMPARE(link.generatedUntil().has_value(), ms.has_value());
        // The date is dereferenced only when one is expected. The preceding check has already
        // ended the slot if the link has no date where one should be.
        if (ms) {
            QCOMPARE(link.generatedUntil()->toMSecsSinceEpoch(), *ms);
            // The date is given in local time, so a day taken from it is the user's day and not
            // the UTC one.
            QCOMPARE(link.generatedUntil()->timeSpec(), Qt::LocalTime);
        }
        // A value that was not understood is written back as null, so the text "bientôt" does not
        // survive a read followed by a save.
        QCOMPARE(link.toMap().value("generated_until"), ms ? QVariant(*ms) : null);
    }

    void bonsaiCultureTemplateReactivates()
    {
        TestEnv env;
        const BonsaiCultureTemplate link = BonsaiCultureTemplate::fromMap(Row{{"uuid", "l"},
                                                                              {"annee", 2025LL},
                                                                              {"is_active", 0LL},
                                                                              {"generated_until", 1700000000000LL},
                                                                              {"notes", " n "},
                                                                              {"created_at", 5LL},
                                                                              {"updated_at", 6LL}});
        QVERIFY(!link.isActive());
        QVERIFY(BonsaiCultureTemplate::fromMap(Row{}).isActive());
        // Copying with no argument is enough to make an inactive link active, so copyWith cannot
        // be used to duplicate a link and keep its state. The date reached so far and the creation
        // time are kept, and updatedAt is renewed.
        const BonsaiCultureTemplate again = link.copyWith();
        QVERIFY(again.isActive());
        QCOMPARE(again.uuid(), QString("l"));
        QCOMPARE(again.annee(), Opt(2025));
        QCOMPARE(again.generatedUntil(), link.generatedUntil());
        QCOMPARE(again.createdAt(), 5);
        QCOMPARE(again.updatedAt(), Clock::nowMs());
        QCOMPARE(again.toMap().value("notes"), QVariant("n"));
    }

    void biblioDocumentDefaults()
    {
        TestEnv env;
        // A document's uuid is enough to read it. The page starts at 1 and the status at to read,
        // and the missing times stay 0.
        const BiblioDocument read = BiblioDocument::fromMap(Row{{"uuid", "d"}});
        QCOMPARE(read.title, QString(""));
        QCOMPARE(read.filePath(), QString(""));
        QCOMPARE(read.fileType(), QString("pdf"));
        QCOMPARE(read.lastPage(), 1);
        QCOMPARE(read.status, ReadStatus::toRead);
        QVERIFY(!read.isFavorite);
        QCOMPARE(read.createdAt(), 0);
        QCOMPARE(read.updatedAt, 0);

        BiblioDocument made("Titre", "t.pdf", "pdf", std::nullopt);
        QCOMPARE(made.lastPage(), 1);
        QCOMPARE(made.createdAt(), Clock::nowMs());
        QCOMPARE(made.updatedAt, Clock::nowMs());
        // The status and the favourite mark are public fields, and changing them is expected to
        // show in the very next toMap.
        made.status = ReadStatus::done;
        made.isFavorite = true;
        QCOMPARE(made.toMap().value("status"), QVariant("done"));
        QCOMPARE(made.toMap().value("is_favorite"), QVariant(1LL));
        // This text form differs from the stored one: the column holds to_read, not
        // ReadStatus.toRead.
        QCOMPARE(ReadStatusExt::text(ReadStatus::toRead), QString("ReadStatus.toRead"));
    }

    void readStatus_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("favorite");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("isFavorite");
        QTest::newRow("reading, favourite") << QVariant("reading") << QVariant(1LL) << "reading" << true;
        QTest::newRow("done, not favourite") << QVariant("done") << QVariant(0LL) << "done" << false;
        // The status is matched with its case, so "Done" falls back to to_read, and a favourite
        // value of 2 does not count as 1. Saving such a row replaces both values.
        QTest::newRow("other case") << QVariant("Done") << QVariant(2LL) << "to_read" << false;
        QTest::newRow("empty") << QVariant("") << QVariant() << "to_read" << false;
        QTest::newRow("missing") << QVariant() << QVariant() << "to_read" << false;
    }
    void readStatus()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, favorite);
        QFETCH(QString, written);
        QFETCH(bool, isFavorite);
        // The test goes through toMap to show what would be stored, which is a recognised status
        // and 0 or 1 even if the row held something else.
        const BiblioDocument d = BiblioDocument::fromMap(Row{{"status", stored}, {"is_favorite", favorite}});
        QCOMPARE(d.isFavorite, isFavorite);
        QCOMPARE(d.toMap().value("status"), QVariant(written));
        QCOMPARE(d.toMap().value("is_favorite"), QVariant(isFavorite ? 1LL : 0LL));
    }

    void progressPercent_data()
    {
        QTest::addColumn<qint64>("lastPage");
        QTest::addColumn<Opt>("pageCount");
        QTest::addColumn<Opt>("expected");
        QTest::newRow("unknown count") << 1LL << Opt() << Opt();
        // A count of zero or less gives no percentage, which also avoids dividing by it.
        QTest::newRow("zero pages") << 1LL << Opt(0) << Opt();
        QTest::newRow("negative count") << 1LL << Opt(-3) << Opt();
        // Halves round up: 1 / 8 is 12.5 % and gives 13, and 5 / 8 is 62.5 % and gives 63.
        // Rounding halves to the even number would give 12 and 62.
        QTest::newRow("12.5 rounds up") << 1LL << Opt(8) << Opt(13);
        QTest::newRow("62.5 rounds up") << 5LL << Opt(8) << Opt(63);
        // The result is held between 0 and 100: page 250 of 200 would be 125 %, and page -4 would
        // be -2 %.
        QTest::newRow("past the end") << 250LL << Opt(200) << Opt(100);
        QTest::newRow("page 0") << 0LL << Opt(200) << Opt(0);
        QTest::newRow("negative page") << -4LL << Opt(200) << Opt(0);
    }
    void progressPercent()
    {
        QFETCH(qint64, lastPage);
        QFETCH(Opt, pageCount);
        QFETCH(Opt, expected);
        TestEnv env;
        const BiblioDocument d("t", "t.pdf", "pdf", std::nullopt, {.pageCount = pageCount, .lastPage = lastPage});
        QCOMPARE(d.progressPercent(), expected);
    }

    void topicEqualityByUuid()
    {
        TestEnv env;
        const Row row{{"uuid", "k"}, {"label", "Taille"}};
        const DocumentTopicType a = DocumentTopicType::fromMap(row);
        // The two reads happen at different times, so equality that depended on the moment of
        // reading would fail.
        Clock::advanceMs(5000);
        const DocumentTopicType b = DocumentTopicType::fromMap(row);
        QVERIFY(a == b);
        // Values that compare equal must hash alike, or a QSet could keep both. The set below
        // checks this by ending with a single element.
        QCOMPARE(qHash(a), qHash(b));
        // The same label with a newly generated uuid is a different topic type.
        QVERIFY(!(a == DocumentTopicType("Taille", 0)));
        QCOMPARE(QSet<DocumentTopicType>({a, b}).size(), 1);

        // Ranges follow the same rule. One with another document, title and pages equals this one
        // because the uuid is the same, while one with the same document and pages but a fresh
        // uuid does not.
        const DocumentTopic r = DocumentTopic::fromMap(Row{{"uuid", "r"}, {"document_uuid", "d"}});
        QCOMPARE(r.pageStart(), 1);
        QCOMPARE(r.pageEnd(), 1);
        QCOMPARE(r.createdAt(), 0);
        QVERIFY(r
                == DocumentTopic("other", std::nullopt, std::nullopt, QString("t"), std::nullopt, 2, 3, {.uuid = "r"}));
        QVERIFY(!(r == DocumentTopic("d", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1, 1)));
    }

    void displayName_data()
    {
        QTest::addColumn<QVariant>("nom");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The file name is taken after the last separator, and backslashes count as separators
        // too, whatever the platform.
        QTest::newRow("no name, backslashes") << QVariant() << "espece_documents\\ab\\notice.pdf"
                                              << "notice.pdf";
        QTest::newRow("blank name") << QVariant("   ") << "espece_documents/ab/notice.pdf"
                                    << "notice.pdf";
        QTest::newRow("name trimmed") << QVariant("  Fiche  ") << "x/notice.pdf"
                                      << "Fiche";
        QTest::newRow("bare file") << QVariant() << "notice.pdf"
                                   << "notice.pdf";
        // Nothing follows the last slash, so the name is empty and a caller has to be ready to
        // show an empty text.
        QTest::newRow("trailing slash") << QVariant() << "espece_documents/ab/"
                                        << "";
    }
    void displayName()
    {
        QFETCH(QVariant, nom);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The row has no type column, which lets the same read show that the type defaults to pdf.
        const EspeceDocument d = EspeceDocument::fromMap(Row{{"espece_uuid", "e"}, {"path", path}, {"nom", nom}});
        QCOMPARE(d.displayName(), expected);
        QCOMPARE(d.type(), QString("pdf"));
    }

    void logText()
    {
        // Absent values print as the word null, so a missing species can be told from an empty one
        // in a log.
        QCOMPARE(Bonsai("Pin", {.uuid = "b", .age = 3}).toString(),
                 QString("Bonsai{uuid: b, nom: Pin, espece: null, age: 3, potUuid: null}"));
        // The printed order differs from that of the constructor, where done (1) comes before the
        // planned date (5). Swapping the two arguments would show here.
        QCOMPARE(Travail("b", std::nullopt, QString("c"), 1, 5, {.uuid = "w", .doneDate = 6}).toString(),
                 QString("Travail{uuid: w, bonsaiUuid: b, tacheTypeUuid: null, plannedDate: 5, doneDate: 6, done: 1, "
                         "commentaire: c}"));
        QCOMPARE(
            BonsaiCultureTemplate("b", "c", std::nullopt, true, {.uuid = "l"}).toString(),
            QString("BonsaiCultureTemplate{uuid: l, bonsaiUuid: b, templateUuid: c, annee: null, isActive: true}"));
    }
};

} // namespace ormelune

// Defines a main function without a graphical application, so this test has to be built as its own
// executable, apart from other tests that do the same.
QTEST_GUILESS_MAIN(ormelune::TestRecords)
#include "test_records.moc"
