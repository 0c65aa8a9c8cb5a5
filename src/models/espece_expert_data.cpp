/*
 * Reads the JSON sheet of a species for display and rebuilds it when the editor saves. Reading
 * goes through parseObject, then picks out the non-blank strings; text that cannot be parsed gives
 * an empty result instead of an exception. Writing starts from the typed values and takes from the
 * previous object just the keys the editor does not know, so that their data and place survive a
 * save. The field tables set the order in which general values are read and known keys are
 * written.
 */
#include "models/espece_expert_data.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QThread>
#include <atomic>

namespace ormelune {

namespace EspeceExpertData {

const QList<Field> &generalFields()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid. A key
    // added here is both read by readSheet and written by buildObject; a key taken out becomes an
    // extra that buildObject carries over.
    static const QList<Field> fields = {
        {"nomScientifique", QStringLiteral("Nom scientifique"), QStringLiteral("Nom scientifique")},
        {"famille", QStringLiteral("Famille"), QStringLiteral("Famille")},
        {"origine", QStringLiteral("Origine"), QStringLiteral("Origine")},
        {"type", QStringLiteral("Type (ex : conifère extérieur, feuillu extérieur...)"), QStringLiteral("Type")},
        {"categorie", QStringLiteral("Catégorie"), QStringLiteral("Catégorie")},
        {"typeFeuillage", QStringLiteral("Type de feuillage"), QStringLiteral("Type de feuillage")},
        {"typeSubstrat", QStringLiteral("Type de substrat"), QStringLiteral("Type de substrat")},
        {"arrosage", QStringLiteral("Arrosage (résumé)"), QStringLiteral("Arrosage (résumé)")},
        {"exposition", QStringLiteral("Exposition (résumé)"), QStringLiteral("Exposition (résumé)")},
        {"rusticite", QStringLiteral("Rusticité (résumé)"), QStringLiteral("Rusticité (résumé)")},
        {"croissance", QStringLiteral("Croissance (résumé)"), QStringLiteral("Croissance (résumé)")},
        {"notes", QStringLiteral("Notes / description"), QStringLiteral("Notes")},
    };
    return fields;
}

const QList<Field> &calendarFields()
{
    static const QList<Field> fields = {
        {"taille", QStringLiteral("Taille"), QStringLiteral("Taille")},
        {"ligature", QStringLiteral("Ligature"), QStringLiteral("Ligature")},
        {"rempotage", QStringLiteral("Rempotage"), QStringLiteral("Rempotage")},
        {"prelevement", QStringLiteral("Prélèvement / marcotte"), QStringLiteral("Prélèvement / marcotte")},
        {"fertilisation", QStringLiteral("Fertilisation"), QStringLiteral("Fertilisation")},
        {"parasites", QStringLiteral("Parasites & maladies"), QStringLiteral("Parasites & maladies")},
    };
    return fields;
}

const QList<Field> &taskFields()
{
    static const QList<Field> fields = {
        {"tailleStructurelle", QStringLiteral("Taille structurelle"), QStringLiteral("Taille structurelle")},
        {"tailleEntretien", QStringLiteral("Taille d’entretien"), QStringLiteral("Taille d’entretien")},
        {"ligature", QStringLiteral("Ligature (détails)"), QStringLiteral("Ligature (détails)")},
        {"defoliation", QStringLiteral("Défoliation / gestion du feuillage"),
         QStringLiteral("Défoliation / gestion du feuillage")},
        {"jinShari", QStringLiteral("Jin & shari"), QStringLiteral("Jin & shari")},
        {"prelevementMarcottage", QStringLiteral("Prélèvement / marcottage"),
         QStringLiteral("Prélèvement / marcottage")},
        {"rempotageFrequence", QStringLiteral("Fréquence de rempotage"), QStringLiteral("Fréquence de rempotage")},
        {"rempotageSaison", QStringLiteral("Saison de rempotage"), QStringLiteral("Saison de rempotage")},
        {"fertilisation", QStringLiteral("Fertilisation (détaillée)"), QStringLiteral("Fertilisation détaillée")},
        {"controleParasitesMaladies", QStringLiteral("Contrôle parasites & maladies"),
         QStringLiteral("Contrôle parasites & maladies")},
        {"arrosage", QStringLiteral("Arrosage (détaillé)"), QStringLiteral("Arrosage détaillé")},
        {"exposition", QStringLiteral("Exposition (détaillée)"), QStringLiteral("Exposition détaillée")},
        {"gestionEnergie", QStringLiteral("Gestion de l’énergie / vigueur"),
         QStringLiteral("Gestion de l’énergie / vigueur")},
    };
    return fields;
}

namespace {
// Atomic so that another thread can read the total while the main thread adds to it.
std::atomic<qint64> g_parsedOnMainThread{0};
} // namespace

qint64 charactersParsedOnMainThread()
{
    return g_parsedOnMainThread.load();
}

std::optional<Json> parseObject(const std::optional<QString> &dataJson, QString *error)
{
    if (!dataJson || dataJson->trimmed().isEmpty())
        return std::nullopt;
    // Counted before parsing, so malformed text adds to the total too. Without an application
    // object nothing is counted. The unit is the UTF-16 code unit: a character outside the basic
    // plane counts twice.
    if (const QCoreApplication *app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        g_parsedOnMainThread += dataJson->size();
    try {
        Json parsed = parseJson(dataJson->toUtf8());
        // Valid JSON of another type, such as [1], is refused without touching error, which sets
        // it apart from text the parser rejects.
        if (!parsed.is_object())
            return std::nullopt;
        return parsed;
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

std::optional<QString> trimmedString(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const QString text = fromStd(it->get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QList<std::pair<QString, QString>> groupEntries(const Json &object, const char *groupKey)
{
    QList<std::pair<QString, QString>> out;
    if (!object.is_object())
        return out;
    const auto group = object.find(groupKey);
    if (group == object.end() || !group->is_object())
        return out;
    // Each entry is judged alone, so a number or a blank string is dropped and its neighbours
    // stay: with a holding " x ", b holding 3 and c holding "", the result is the single pair a,
    // x.
    for (const auto &[key, value] : group->items()) {
        if (!value.is_string())
            continue;
        const QString text = fromStd(value.get<std::string>()).trimmed();
        if (!text.isEmpty())
            out.append({fromStd(key), text});
    }
    return out;
}

SheetTexts readSheet(const std::optional<QString> &dataJson)
{
    SheetTexts read;
    const std::optional<Json> object = parseObject(dataJson, &read.error);
    if (!object)
        return read;
    // Set for an object whatever it holds, {} included, so it can be true while the three lists
    // are empty.
    read.hasExpertData = true;
    // General values come out in table order, whatever the stored order, and a top-level key
    // outside the table is left out. The groups below follow the stored object instead.
    for (const Field &field : generalFields())
        if (const std::optional<QString> value = trimmedString(*object, field.key))
            read.general.append({QLatin1String(field.key), *value});
    read.calendar = groupEntries(*object, kCalendrier);
    read.tasks = groupEntries(*object, kTaches);
    return read;
}

std::optional<QString> SheetTexts::value(const char *key) const
{
    for (const auto &[name, text] : general)
        if (name == QLatin1String(key))
            return text;
    return std::nullopt;
}

std::optional<QString> scientificName(const std::optional<QString> &dataJson)
{
    const std::optional<Json> object = parseObject(dataJson);
    if (!object)
        return std::nullopt;
    return trimmedString(*object, "nomScientifique");
}

namespace {

// Writes the known keys in their order, each (trimmed) only when it holds
// text, and slots every other key of `previous` right after the known key
// it followed there (or first, when it came before them all).
Json mergeInOrder(const QList<std::pair<std::string, Json>> &known, const Json *previous)
{
    // The old value of a known key is not copied from previous: a null in known makes the key
    // disappear from the result.
    QSet<QString> knownKeys;
    for (const auto &entry : known)
        knownKeys.insert(fromStd(entry.first));
    QHash<QString, QList<std::string>> extrasAfter; // known key ("" = start) → extras
    if (previous && previous->is_object()) {
        // The anchor is the last known key passed so far. With famille and origine known, a
        // previous order of x, famille, y, origine files x under the start and y under famille.
        QString anchor;
        for (const auto &[key, value] : previous->items()) {
            Q_UNUSED(value);
            const QString k = fromStd(key);
            if (knownKeys.contains(k))
                anchor = k;
            else
                extrasAfter[anchor].append(key);
        }
    }
    Json out = Json::object();
    // previous is dereferenced only for a key found in it, as extrasAfter stays empty when there
    // is no previous object.
    auto emitExtras = [&](const QString &anchor) {
        for (const std::string &key : extrasAfter.value(anchor))
            out[key] = previous->at(key);
    };
    emitExtras(QString());
    for (const auto &[key, value] : known) {
        if (!value.is_null())
            out[key] = value;
        // Runs even when the known key was left out, so clearing famille in the example above
        // still writes y, now just before origine.
        emitExtras(fromStd(key));
    }
    return out;
}

Json groupObject(const QList<std::pair<QString, QString>> &texts, const QList<Field> &fields, const Json *previous)
{
    // A key given twice keeps its last text, and a key that is not in fields is ignored.
    QHash<QString, QString> typed;
    for (const auto &[key, text] : texts)
        typed.insert(key, text);
    QList<std::pair<std::string, Json>> known;
    for (const Field &field : fields) {
        const QString text = typed.value(QLatin1String(field.key)).trimmed();
        // Null tells mergeInOrder to skip the key; an empty string would be written out.
        known.append({field.key, text.isEmpty() ? Json() : Json(toStd(text))});
    }
    return mergeInOrder(known, previous && previous->is_object() ? previous : nullptr);
}

} // namespace

Json buildObject(const EditorValues &values, const std::optional<Json> &previous)
{
    const Json *before = previous && previous->is_object() ? &*previous : nullptr;
    auto previousGroup = [before](const char *key) -> const Json * {
        if (!before)
            return nullptr;
        const auto it = before->find(key);
        return it != before->end() && it->is_object() ? &*it : nullptr;
    };

    QHash<QString, QString> general;
    for (const auto &[key, text] : values.general)
        general.insert(key, text);

    QList<std::pair<std::string, Json>> known;
    // The common name goes in as typed, without the trimming and blank test of the other fields,
    // so its key is written even when the text is empty.
    known.append({kNomCommun, Json(toStd(values.nomCommun))});
    for (const Field &field : generalFields()) {
        const QString text = general.value(QLatin1String(field.key)).trimmed();
        known.append({field.key, text.isEmpty() ? Json() : Json(toStd(text))});
    }
    const Json calendar = groupObject(values.calendar, calendarFields(), previousGroup(kCalendrier));
    const Json tasks = groupObject(values.tasks, taskFields(), previousGroup(kTaches));
    // Tested after the merge, so a group whose fields were all cleared is kept while it still
    // holds an extra key, and disappears once nothing is left in it.
    known.append({kCalendrier, calendar.empty() ? Json() : calendar});
    known.append({kTaches, tasks.empty() ? Json() : tasks});
    return mergeInOrder(known, before);
}

QString encode(const Json &object)
{
    return QString::fromUtf8(dumpJson(object));
}

} // namespace EspeceExpertData

} // namespace ormelune
