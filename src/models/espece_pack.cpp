/*
 * Checks one entry of a species pack and turns it into an EspecePack. An entry without a uuid or a
 * readable name gives no result, while a text key of the wrong type throws, so the caller can tell
 * a skipped entry from an invalid pack.
 */
#include "models/espece_pack.h"

#include "utils/errors.h"

namespace ormelune {

namespace {

std::optional<QString> optionalText(const Json &entry, const char *key)
{
    if (!entry.contains(key) || entry.at(key).is_null())
        return std::nullopt;
    if (!entry.at(key).is_string())
        throw AppError::forGrower(QStringLiteral("Pack invalide : « %1 » n’est pas un texte.").arg(QLatin1String(key)));
    return fromStd(entry.at(key).get<std::string>());
}

// Nothing a reader could see: white space, lone combining accents and
// invisible format characters.
bool isBlankName(const QString &nom)
{
    // Goes by whole code points, so a character stored as a surrogate pair is judged once, by its
    // own category. An empty name never enters the loop and counts as blank.
    for (const char32_t c : nom.toUcs4()) {
        const QChar::Category cat = QChar::category(c);
        if (!QChar::isSpace(c) && cat != QChar::Mark_NonSpacing && cat != QChar::Mark_Enclosing
            && cat != QChar::Other_Format)
            return false;
    }
    return true;
}

} // namespace

std::optional<EspecePack> EspecePack::fromMap(const Json &entry)
{
    if (!entry.is_object())
        return std::nullopt;
    const std::optional<QString> uuid = optionalText(entry, "uuid");
    const std::optional<QString> nom = optionalText(entry, "nom");
    // A name of spaces or accents only would become a species nobody can
    // read or pick.
    if (!uuid || uuid->isEmpty() || !nom || isBlankName(*nom))
        return std::nullopt;
    EspecePack p;
    p.uuid = *uuid;
    p.nom = nom->trimmed();
    p.nomScientifique = optionalText(entry, "nom_scientifique");
    p.type = optionalText(entry, "type");
    p.description = optionalText(entry, "description");
    // Both accepted forms end as text: an object is written out as JSON, a string is kept as it
    // stands, without checking that it holds JSON. A blank string or another type leaves dataJson
    // unset and does not throw.
    if (entry.contains("data_json")) {
        const Json &d = entry.at("data_json");
        if (d.is_object())
            p.dataJson = QString::fromUtf8(dumpJson(d));
        else if (d.is_string() && !fromStd(d.get<std::string>()).trimmed().isEmpty())
            p.dataJson = fromStd(d.get<std::string>());
    }
    return p;
}

} // namespace ormelune
