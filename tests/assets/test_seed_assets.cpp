// The three read-only assets shipped beside the program: the species pack that
// seeds a new database, the task-type catalogue (seed and help sheets) and the
// substrate sheets. A fault here costs a grower their seed data or a screen,
// so every value the program reads is checked for the form it expects.

#include "utils/helpers.h"
#include "utils/json_util.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <QtTest>

namespace ormelune {

namespace {

// Reads an asset from beside the executable; a missing or malformed file
// leaves `out` null and says why in `error`.
bool loadAsset(const QString &name, Json &out, QString &error)
{
    // The path starts from the executable's folder, not the working directory, so it does not
    // matter where the test is launched. applicationDirPath() needs the application object that
    // QTEST_GUILESS_MAIN creates.
    QFile file(QCoreApplication::applicationDirPath() + "/assets/data/" + name);
    if (!file.open(QIODevice::ReadOnly)) {
        error = "cannot open " + file.fileName();
        return false;
    }
    // A parse failure becomes text carrying the asset's name, which the slots hand to QVERIFY2;
    // `out` is assigned only once parsing has succeeded.
    try {
        out = parseJson(file.readAll());
    } catch (const std::exception &e) {
        error = name + ": " + QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// get<std::string>() throws on a value of another type, so callers first test with is_string() or
// isNonBlankString(). A new call must do the same, or one bad value ends the slot instead of
// adding a fault.
QString str(const Json &v)
{
    return fromStd(v.get<std::string>());
}

// Canonical uuids must survive every copy of the pack byte for byte: random
// version 4, lower case, 36 characters.
bool isCanonicalV4(const QString &text)
{
    // fromString() also reads braces and upper case, so parsing alone proves too little. Writing
    // the uuid back in its plain lower-case form and comparing it with the text refuses those
    // spellings; text that is no uuid at all gives the null one.
    const QUuid u = QUuid::fromString(text);
    return !u.isNull() && u.version() == QUuid::Random && u.variant() == QUuid::DCE
        && u.toString(QUuid::WithoutBraces) == text;
}

bool isNonBlankString(const Json &obj, const char *key)
{
    // The order of the tests matters: obj[key] on a const object may not be asked for an absent
    // key, and str() throws on a value that is not a string.
    return obj.contains(key) && obj[key].is_string() && !str(obj[key]).trimmed().isEmpty();
}

// Collects every fault of one file so a failure names them all at once.
struct Faults
{
    QStringList list;
    void add(const QString &where, const QString &what) { list << where + " : " + what; }
    // The temporary array converts to the const char * that QVERIFY2 takes and lives until that
    // check has run.
    QByteArray text() const { return list.join('\n').toUtf8(); }
};

// The keys data_json may hold. calendrierEntretien and tachesDetaillees hold groups, checked
// against the two lists below; the others hold texts. A key may be left out, except nomCommun and
// nomScientifique, which speciesPack compares with the record.
const QStringList kExpertTopKeys = {"nomCommun", "nomScientifique",     "famille",         "origine",
                                    "type",      "categorie",           "typeFeuillage",   "typeSubstrat",
                                    "arrosage",  "exposition",          "rusticite",       "croissance",
                                    "notes",     "calendrierEntretien", "tachesDetaillees"};
const QStringList kCalendarKeys = {"taille", "ligature", "rempotage", "prelevement", "fertilisation", "parasites"};
// Each level is checked against its own list, so a word may appear in several: "arrosage" is a
// text at the top of the sheet and also a task here, "ligature" a task and a calendar entry.
const QStringList kTaskKeys = {
    "tailleStructurelle", "tailleEntretien",           "ligature",           "defoliation",
    "jinShari",           "prelevementMarcottage",     "rempotageFrequence", "rempotageSaison",
    "fertilisation",      "controleParasitesMaladies", "arrosage",           "exposition",
    "gestionEnergie"};

// Adds at most one fault per key: an unknown key is reported without looking at its value. `where`
// is the path so far, so a blank "taille" is reported under "<nom>.calendrierEntretien.taille".
void checkExpertGroup(Faults &f, const QString &where, const Json &group, const QStringList &allowed)
{
    // A group with nothing to say must be left out of the sheet, not written as {}.
    if (!group.is_object() || group.empty()) {
        f.add(where, "groupe vide ou qui n'est pas un objet");
        return;
    }
    for (const auto &[key, value] : group.items()) {
        if (!allowed.contains(fromStd(key)))
            f.add(where, "clé inconnue " + fromStd(key));
        else if (!value.is_string() || str(value).trimmed().isEmpty() || str(value) != str(value).trimmed())
            f.add(where + "." + fromStd(key), "doit être un texte non vide, sans blancs autour");
    }
}

} // namespace

// Qt Test runs each private slot as a test of its own. The three share no state: each loads its
// asset, checks the outer shape, then walks the records and gathers their faults in a local
// Faults, asserted after the loop.
class TestSeedAssets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void speciesPack()
    {
        Json pack;
        QString error;
        // The QVERIFY macros return from the slot on failure, so the lines below may count on what
        // was checked above them. Inside the loop f.add() is used instead, to go on to the next
        // record.
        QVERIFY2(loadAsset("especes_pack_v1.json", pack, error), qPrintable(error));
        QVERIFY(pack.is_object());
        for (const char *key : {"pack_id", "version", "date"})
            QVERIFY2(isNonBlankString(pack, key), key);
        QVERIFY(pack.contains("especes") && pack["especes"].is_array());
        QVERIFY2(pack["especes"].size() >= 40, "au moins 40 espèces");

        const QStringList types = {"conifère", "feuillu", "tropical", "méditerranéen"};
        QSet<QString> uuids, names, normalizedNames;
        QSet<QString> seenTypes;
        Faults f;
        int index = 0;
        for (const Json &e : pack["especes"]) {
            // The position counts from 0 and advances for a skipped record too, so it matches the
            // index in the JSON array. It names the record until `nom` is known to be usable.
            const QString where = "espèce " + QString::number(index++);
            if (!e.is_object()) {
                f.add(where, "n'est pas un objet");
                continue;
            }
            // Goes through all five keys before giving up, so one run reports every absent field
            // of the record. Past this point str() may be called on them without a test.
            bool complete = true;
            for (const char *key : {"uuid", "nom", "nom_scientifique", "type", "description"}) {
                if (!isNonBlankString(e, key) || str(e[key]) != str(e[key]).trimmed()) {
                    f.add(where, QString("« %1 » absent, vide ou entouré de blancs").arg(key));
                    complete = false;
                }
            }
            if (!complete)
                continue;
            const QString uuid = str(e["uuid"]), nom = str(e["nom"]), type = str(e["type"]);
            if (!isCanonicalV4(uuid))
                f.add(nom, "uuid qui n'est pas un v4 en minuscules : " + uuid);
            if (uuids.contains(uuid))
                f.add(nom, "uuid en double " + uuid);
            if (names.contains(nom))
                f.add(nom, "nom en double");
            // An exact duplicate is reported here as well as above; this test alone catches two
            // names that differ as written but are equal after normalizeForCompare().
            if (normalizedNames.contains(normalizeForCompare(nom)))
                f.add(nom, "nom en double une fois normalisé");
            // Recorded after the tests, or each species would be its own duplicate.
            uuids << uuid;
            names << nom;
            normalizedNames << normalizeForCompare(nom);
            if (!types.contains(type))
                f.add(nom, "type inconnu " + type);
            seenTypes << type;

            // The expert sheet: only the keys the sheet and the editor know,
            // every value a text, the two groups objects of texts.
            if (!e.contains("data_json") || !e["data_json"].is_object()) {
                f.add(nom, "data_json doit être un objet");
                continue;
            }
            const Json &d = e["data_json"];
            // An unknown key is ruled out first, then the two groups go to checkExpertGroup; what
            // remains must be a trimmed text.
            for (const auto &[key, value] : d.items()) {
                const QString k = fromStd(key);
                if (!kExpertTopKeys.contains(k))
                    f.add(nom, "clé inconnue dans data_json : " + k);
                else if (k == "calendrierEntretien")
                    checkExpertGroup(f, nom + "." + k, value, kCalendarKeys);
                else if (k == "tachesDetaillees")
                    checkExpertGroup(f, nom + "." + k, value, kTaskKeys);
                else if (!value.is_string() || str(value).trimmed().isEmpty() || str(value) != str(value).trimmed())
                    f.add(nom + "." + k, "doit être un texte non vide, sans blancs autour");
            }
            // The sheet, the editor and the species search read the scientific
            // name from the sheet only.
            if (!d.contains("nomScientifique") || d["nomScientifique"] != e["nom_scientifique"])
                f.add(nom, "nomScientifique différent de nom_scientifique");
            // Compares the JSON values themselves, so a sheet value that is not a string simply
            // counts as different.
            if (!d.contains("nomCommun") || d["nomCommun"] != e["nom"])
                f.add(nom, "nomCommun différent de nom");
        }
        QVERIFY2(f.list.isEmpty(), f.text());
        // Unknown types have already failed through `f`, so what this adds is coverage: each of
        // the four types must be used by at least one species.
        QCOMPARE(seenTypes, QSet<QString>(types.begin(), types.end()));
    }

    // Checks each technique's form, then that the expected slugs are all there. Further techniques
    // may be added without touching expectedSlugs, but one that carries substrat_mode needs an
    // entry in expectedModes.
    void taskTypeCatalogue()
    {
        Json root;
        QString error;
        QVERIFY2(loadAsset("tache_types_info.json", root, error), qPrintable(error));
        QVERIFY(root.is_object());
        QVERIFY(root.contains("techniques") && root["techniques"].is_array());

        const QStringList categories = {"acquisition", "mise_en_forme", "rempotage", "entretien", "sante", "divers"};
        const QStringList treeKinds = {"coniferes", "feuillus", "tropicaux"};
        // The modes decide whether a work records a substrate mix and whether
        // it replaces the tree's substrate: only these types carry one.
        const QMap<QString, QString> expectedModes = {{"rempotage", "auto"},
                                                      {"prelevement", "auto"},
                                                      {"surfacage", "manual"},
                                                      {"marcottage", "manual"},
                                                      {"achat", "manual"}};
        const QStringList expectedSlugs = {"achat",
                                           "prelevement",
                                           "rempotage",
                                           "surfacage",
                                           "taille_structure",
                                           "taille_entretien",
                                           "pincement",
                                           "ligature",
                                           "deligature",
                                           "defoliation",
                                           "jin_shari",
                                           "greffe",
                                           "marcottage",
                                           "traitement",
                                           "fertilisation",
                                           "arrosage",
                                           "protection_hivernale",
                                           "photo_observation"};
        // Upper-case digits only: "#1A2B3C" passes, "#1a2b3c" and "#ABC" do not.
        static const QRegularExpression colour("^#[0-9A-F]{6}$");
        static const QRegularExpression slugForm("^[a-z][a-z_]*$");

        QSet<QString> uuids, slugs, names;
        Faults f;
        int index = 0;
        for (const Json &t : root["techniques"]) {
            const QString where = "technique " + QString::number(index++);
            if (!t.is_object()) {
                f.add(where, "n'est pas un objet");
                continue;
            }
            bool complete = true;
            for (const char *key : {"uuid", "id", "nom", "couleur", "categorie", "resume", "butPrincipal",
                                    "description", "periode", "concerne", "risques", "conseils"}) {
                if (!isNonBlankString(t, key)) {
                    f.add(where, QString("« %1 » absent ou vide").arg(key));
                    complete = false;
                }
            }
            if (!complete)
                continue;
            const QString nom = str(t["nom"]), uuid = str(t["uuid"]), slug = str(t["id"]);
            if (!isCanonicalV4(uuid))
                f.add(nom, "uuid qui n'est pas un v4 en minuscules : " + uuid);
            if (uuids.contains(uuid))
                f.add(nom, "uuid en double");
            // One message covers both cases, so the slug is printed to tell a bad form such as
            // "Taille-2" from a repeat.
            if (!slugForm.match(slug).hasMatch() || slugs.contains(slug))
                f.add(nom, "id invalide ou en double : " + slug);
            if (names.contains(normalizeForCompare(nom)))
                f.add(nom, "nom en double");
            uuids << uuid;
            slugs << slug;
            names << normalizeForCompare(nom);
            if (!colour.match(str(t["couleur"])).hasMatch())
                f.add(nom, "couleur qui n'est pas #RRGGBB : " + str(t["couleur"]));
            if (!categories.contains(str(t["categorie"])))
                f.add(nom, "catégorie inconnue " + str(t["categorie"]));

            // The key must be present exactly when expectedModes lists the slug, and then with
            // that value. "rempotage" needs "auto"; "arrosage" has no entry, so the mere presence
            // of the key is a fault, even with a null value.
            const bool hasMode = t.contains("substrat_mode");
            if (hasMode != expectedModes.contains(slug)
                || (hasMode
                    && (!t["substrat_mode"].is_string() || str(t["substrat_mode"]) != expectedModes.value(slug))))
                f.add(nom, "substrat_mode inattendu");

            if (!t.contains("typeArbres") || !t["typeArbres"].is_array() || t["typeArbres"].empty()) {
                f.add(nom, "typeArbres doit être une liste non vide");
            } else {
                for (const Json &kind : t["typeArbres"])
                    if (!kind.is_string() || !treeKinds.contains(str(kind)))
                        f.add(nom, "typeArbres inconnu");
            }
        }
        // Record faults come first: a technique skipped as incomplete never reaches `slugs`, and
        // would otherwise show up only as an absent type.
        QVERIFY2(f.list.isEmpty(), f.text());
        for (const QString &slug : expectedSlugs)
            QVERIFY2(slugs.contains(slug), qPrintable("type attendu absent : " + slug));
    }

    // These sheets have no uuid to check, so the normalised name is what tells one substrate from
    // another.
    void substrateSheets()
    {
        Json root;
        QString error;
        QVERIFY2(loadAsset("substrats.json", root, error), qPrintable(error));
        QVERIFY(root.is_object());
        QVERIFY(root.contains("substrats") && root["substrats"].is_array());

        const QStringList cecLevels = {"tres_faible", "faible", "moyenne", "bonne", "elevee", "tres_elevee"};
        QSet<QString> names;
        Faults f;
        int index = 0;
        for (const Json &s : root["substrats"]) {
            const QString where = "substrat " + QString::number(index++);
            // Without a usable name there is nothing to label later faults with, so the record is
            // skipped under its position.
            if (!s.is_object() || !isNonBlankString(s, "nom") || !isNonBlankString(s, "note")) {
                f.add(where, "objet avec « nom » et « note » attendu");
                continue;
            }
            const QString nom = str(s["nom"]);
            if (names.contains(normalizeForCompare(nom)))
                f.add(nom, "nom en double");
            names << normalizeForCompare(nom);
            if (!s.contains("type") || !s["type"].is_string()
                || !QStringList{"organique", "mineral"}.contains(str(s["type"])))
                f.add(nom, "type doit être organique ou mineral");
            // Both bounds or neither: one alone shows as « variable ».
            if (s.contains("phMin") != s.contains("phMax")) {
                f.add(nom, "phMin et phMax vont ensemble");
            } else if (s.contains("phMin")) {
                // The type is tested before get<double>() reads a number. 5.5 to 6.5 passes, as do
                // equal bounds and the limits 0 and 14 themselves; 7 to 6 is refused because the
                // bounds are reversed.
                if (!s["phMin"].is_number() || !s["phMax"].is_number())
                    f.add(nom, "pH doit être un nombre");
                else if (s["phMin"].get<double>() < 0 || s["phMax"].get<double>() > 14
                         || s["phMin"].get<double>() > s["phMax"].get<double>())
                    f.add(nom, "bornes de pH incohérentes");
            }
            // The comment on pH may be left out, but not left blank.
            if (s.contains("phCommentaire") && !isNonBlankString(s, "phCommentaire"))
                f.add(nom, "phCommentaire doit être un texte");
            if (!s.contains("cecNiveau") || !s["cecNiveau"].is_string() || !cecLevels.contains(str(s["cecNiveau"])))
                f.add(nom, "cecNiveau hors du vocabulaire");
        }
        QVERIFY2(f.list.isEmpty(), f.text());
        // `names` holds normalised names, so these must be spelt as normalizeForCompare() returns
        // them; a raw label from the sheet could fail to match.
        for (const char *expected :
             {"akadama", "kiryu", "pouzzolane", "pierre ponce", "kanuma", "terreau", "sable de riviere", "zeolithe",
              "charbon de bois", "sphaigne", "argile expansee", "ecorce de pin"})
            QVERIFY2(names.contains(expected), expected);
    }
};

} // namespace ormelune

// Runs the slots under a QCoreApplication, with no display needed. The .moc include below is
// required because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(ormelune::TestSeedAssets)
#include "test_seed_assets.moc"
