#include "models/app_config.h"

#include "utils/errors.h"

#include <QStringList>

namespace {

constexpr RootMode kAllModes[] = {RootMode::defaultLocation, RootMode::customFs, RootMode::androidSaf,
                                  RootMode::portable};

[[noreturn]] void wrongType(const char *key)
{
    throw AppError(QStringLiteral("Valeur de type inattendu pour « %1 » dans config.json").arg(QLatin1String(key)));
}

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
    if (!it->is_number_integer())
        wrongType(key);
    return it->get<qint64>();
}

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
    return QStringLiteral("defaultLocation");
}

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

AppConfig AppConfig::fromJson(const Json &json)
{
    if (!json.is_object())
        throw AppError(QStringLiteral("config.json ne contient pas un objet JSON"));
    AppConfig c;
    if (auto mode = optText(json, "root_mode")) {
        for (RootMode m : kAllModes) {
            if (rootModeName(m) == *mode) {
                c.rootMode = m;
                break;
            }
        }
    }
    c.rootPath = optText(json, "root_path");
    c.androidSafUri = optText(json, "android_saf_uri");
    c.androidSafCollectionPrefix = normalizeSafPrefix(optText(json, "android_saf_collection_prefix"));
    c.isPortable = optBool(json, "is_portable").value_or(false);
    c.bonsaiGridCount = optInt(json, "bonsai_grid_count").value_or(2);
    c.potGridCount = optInt(json, "pot_grid_count").value_or(2);
    c.showWelcomeMessage = optBool(json, "show_welcome_message").value_or(true);
    c.bonsaiSortOrder = optText(json, "bonsai_sort_order").value_or(QStringLiteral("insertion"));
    c.selectedPdfPresetUuid = optText(json, "selected_pdf_preset_uuid");
    return c;
}

AppConfig AppConfig::copyWith(const AppConfigChanges &ch) const
{
    AppConfig c = *this;
    if (ch.rootMode) c.rootMode = *ch.rootMode;
    if (ch.rootPath) c.rootPath = *ch.rootPath;
    if (ch.androidSafUri) c.androidSafUri = *ch.androidSafUri;
    if (ch.androidSafCollectionPrefix) c.androidSafCollectionPrefix = normalizeSafPrefix(ch.androidSafCollectionPrefix);
    if (ch.isPortable) c.isPortable = *ch.isPortable;
    if (ch.bonsaiGridCount) c.bonsaiGridCount = *ch.bonsaiGridCount;
    if (ch.potGridCount) c.potGridCount = *ch.potGridCount;
    if (ch.showWelcomeMessage) c.showWelcomeMessage = *ch.showWelcomeMessage;
    if (ch.bonsaiSortOrder) c.bonsaiSortOrder = *ch.bonsaiSortOrder;
    if (ch.selectedPdfPresetUuid) c.selectedPdfPresetUuid = *ch.selectedPdfPresetUuid;
    return c;
}
