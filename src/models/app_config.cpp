/*
 * Turns the settings into the JSON of config.json and back, and derives changed copies of them.
 * Both readers go through readKeys, which holds the keys and their defaults; they differ only in
 * the callback that runs a key's body, one letting an AppError escape, the other catching it and
 * noting the key. The opt helpers take an absent key and a null alike. The SAF prefix is
 * normalised on reading and in copyWith, while toJson writes it as it stands.
 */
#include "models/app_config.h"

#include "utils/errors.h"

#include <QStringList>
#include <functional>

namespace ormelune {

namespace {

// Searched by readKeys to turn a stored name back into a mode. A mode missing here would still be
// written by toJson but read back as the default.
constexpr RootMode kAllModes[] = {RootMode::defaultLocation, RootMode::customFs, RootMode::androidSaf,
                                  RootMode::portable};

// Never returns, so the helpers below read the value straight after their type check without a
// branch of their own.
[[noreturn]] void wrongType(const char *key)
{
    throw AppError(QStringLiteral("Valeur de type inattendu pour « %1 » dans config.json").arg(QLatin1String(key)));
}

// None stands for both an absent key and a null, which lets a caller's value_or cover the two. An
// empty text is a value and comes back as one.
std::optional<QString> optText(const Json &json, const char *key)
{
    auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        wrongType(key);
    return fromStd(it->get<std::string>());
}

std::optional<bool> optBool(const Json &json, const char *key)
{
    auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_boolean())
        wrongType(key);
    return it->get<bool>();
}

std::optional<qint64> optInt(const Json &json, const char *key)
{
    auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    // A number written with a fraction, 2.0 included, is of the wrong type and is not rounded.
    if (!it->is_number_integer())
        wrongType(key);
    return it->get<qint64>();
}

// Keeps the key in the file with a null, which optText reads back as none, so an unset field
// survives a round trip.
Json textOrNull(const std::optional<QString> &v)
{
    return v ? Json(toStd(*v)) : Json(nullptr);
}

} // namespace

QString rootModeName(RootMode mode)
{
    switch (mode) {
    case RootMode::defaultLocation: return QStringLiteral("defaultLocation");
    case RootMode::customFs: return QStringLiteral("customFs");
    case RootMode::androidSaf: return QStringLiteral("androidSaf");
    case RootMode::portable: return QStringLiteral("portable");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("defaultLocation");
}

// Not the stored form: readKeys compares with the bare name, so a file holding this text would
// fall back to the default mode.
QString rootModeText(RootMode mode)
{
    return QStringLiteral("RootMode.") + rootModeName(mode);
}

QString normalizeSafPrefix(const std::optional<QString> &prefix)
{
    if (!prefix)
        return {};
    const QString trimmed = prefix->trimmed();
    if (trimmed.isEmpty())
        return {};
    QString s = trimmed;
    // Done before the split, which knows one separator only: "x\y//z" becomes "x/y//z", then
    // "x/y/z". The pieces themselves are not trimmed, and a prefix made of slashes alone ends up
    // empty.
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

Json AppConfig::toJson() const
{
    Json j = Json::object();
    j["root_mode"] = toStd(rootModeName(rootMode));
    j["root_path"] = textOrNull(rootPath);
    j["android_saf_uri"] = textOrNull(androidSafUri);
    j["android_saf_collection_prefix"] = toStd(androidSafCollectionPrefix);
    j["is_portable"] = isPortable;
    j["bonsai_grid_count"] = bonsaiGridCount;
    j["pot_grid_count"] = potGridCount;
    j["show_welcome_message"] = showWelcomeMessage;
    j["bonsai_sort_order"] = toStd(bonsaiSortOrder);
    j["selected_pdf_preset_uuid"] = textOrNull(selectedPdfPresetUuid);
    return j;
}

namespace {

// Reads every key through `read`, which runs the key's body (setting the
// field, or throwing for a value of the wrong type) and decides what a
// failing key does.
AppConfig readKeys(const Json &json, const std::function<void(const char *, const std::function<void()> &)> &read)
{
    // Checked outside `read`, so that neither reader's callback can swallow it: an array or a null
    // throws in both.
    if (!json.is_object())
        throw AppError(QStringLiteral("config.json ne contient pas un objet JSON"));
    AppConfig c;
    read("root_mode", [&] {
        if (auto mode = optText(json, "root_mode")) {
            // A text that names no mode is not an error: the loop ends without a match and the
            // default mode stays. The comparison is exact, case included.
            for (RootMode m : kAllModes) {
                if (rootModeName(m) == *mode) {
                    c.rootMode = m;
                    break;
                }
            }
        }
    });
    read("root_path", [&] { c.rootPath = optText(json, "root_path"); });
    read("android_saf_uri", [&] { c.androidSafUri = optText(json, "android_saf_uri"); });
    read("android_saf_collection_prefix",
         [&] { c.androidSafCollectionPrefix = normalizeSafPrefix(optText(json, "android_saf_collection_prefix")); });
    read("is_portable", [&] { c.isPortable = optBool(json, "is_portable").value_or(false); });
    read("bonsai_grid_count", [&] { c.bonsaiGridCount = optInt(json, "bonsai_grid_count").value_or(2); });
    read("pot_grid_count", [&] { c.potGridCount = optInt(json, "pot_grid_count").value_or(2); });
    read("show_welcome_message", [&] { c.showWelcomeMessage = optBool(json, "show_welcome_message").value_or(true); });
    read("bonsai_sort_order",
         [&] { c.bonsaiSortOrder = optText(json, "bonsai_sort_order").value_or(QStringLiteral("insertion")); });
    read("selected_pdf_preset_uuid", [&] { c.selectedPdfPresetUuid = optText(json, "selected_pdf_preset_uuid"); });
    return c;
}

} // namespace

AppConfig AppConfig::fromJson(const Json &json)
{
    // The first wrong value ends the reading, and no partly filled config reaches the caller.
    return readKeys(json, [](const char *, const std::function<void()> &body) { body(); });
}

AppConfig AppConfig::fromJsonKeyByKey(const Json &json, QStringList &wrongKeys)
{
    // A field is set only once its value has been read whole, so a key that
    // fails keeps the default it had.
    return readKeys(json, [&wrongKeys](const char *key, const std::function<void()> &body) {
        try {
            body();
        } catch (const AppError &) {
            // Names are added in the order readKeys visits the keys, after whatever the list
            // already held, since it is not cleared first. Exceptions other than AppError pass
            // through.
            wrongKeys.append(QLatin1String(key));
        }
    });
}

AppConfig AppConfig::copyWith(const AppConfigChanges &ch) const
{
    AppConfig c = *this;
    if (ch.rootMode)
        c.rootMode = *ch.rootMode;
    if (ch.rootPath)
        c.rootPath = *ch.rootPath;
    if (ch.androidSafUri)
        c.androidSafUri = *ch.androidSafUri;
    if (ch.androidSafCollectionPrefix)
        c.androidSafCollectionPrefix = normalizeSafPrefix(ch.androidSafCollectionPrefix);
    if (ch.isPortable)
        c.isPortable = *ch.isPortable;
    if (ch.bonsaiGridCount)
        c.bonsaiGridCount = *ch.bonsaiGridCount;
    if (ch.potGridCount)
        c.potGridCount = *ch.potGridCount;
    if (ch.showWelcomeMessage)
        c.showWelcomeMessage = *ch.showWelcomeMessage;
    if (ch.bonsaiSortOrder)
        c.bonsaiSortOrder = *ch.bonsaiSortOrder;
    // Tests the outer optional alone: one that holds an empty inner optional assigns none, which
    // toJson then writes as null.
    if (ch.selectedPdfPresetUuid)
        c.selectedPdfPresetUuid = *ch.selectedPdfPresetUuid;
    return c;
}

} // namespace ormelune
