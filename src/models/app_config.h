#pragma once

#include "utils/json_util.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ormelune {

// How the data root is chosen. Stored by its name.
enum class RootMode
{
    defaultLocation,
    customFs,
    androidSaf,
    portable
};

QString rootModeName(RootMode mode); // "customFs"
QString rootModeText(RootMode mode); // "RootMode.customFs"

// Fields of AppConfig::copyWith; an unset optional keeps the current value.
// `selectedPdfPresetUuid` alone can be cleared: set it to an empty optional
// inside the optional (`std::optional<QString>{}`).
struct AppConfigChanges
{
    std::optional<RootMode> rootMode;
    std::optional<QString> rootPath;
    std::optional<QString> androidSafUri;
    std::optional<QString> androidSafCollectionPrefix;
    std::optional<bool> isPortable;
    std::optional<int> bonsaiGridCount;
    std::optional<int> potGridCount;
    std::optional<bool> showWelcomeMessage;
    std::optional<QString> bonsaiSortOrder;
    std::optional<std::optional<QString>> selectedPdfPresetUuid;
};

// The machine-level settings kept in config.json.
struct AppConfig
{
    RootMode rootMode = RootMode::defaultLocation;
    std::optional<QString> rootPath;
    std::optional<QString> androidSafUri;
    QString androidSafCollectionPrefix; // always normalised
    bool isPortable = false;
    qint64 bonsaiGridCount = 2;
    qint64 potGridCount = 2;
    bool showWelcomeMessage = true;
    QString bonsaiSortOrder = QStringLiteral("insertion");
    std::optional<QString> selectedPdfPresetUuid;

    static AppConfig defaultConfig() { return AppConfig{}; }

    // The ten keys in file order.
    Json toJson() const;
    // Throws AppError on a value of the wrong type.
    static AppConfig fromJson(const Json &json);
    // Like fromJson, but a key holding a value of the wrong type takes its
    // default alone and is added to `wrongKeys`; the other keys are kept.
    // Throws AppError only when `json` is not an object.
    static AppConfig fromJsonKeyByKey(const Json &json, QStringList &wrongKeys);
    AppConfig copyWith(const AppConfigChanges &changes) const;

    bool operator==(const AppConfig &) const = default;
};

// Trims, turns "\" into "/", drops empty pieces: " /a//b/ " → "a/b".
QString normalizeSafPrefix(const std::optional<QString> &prefix);

} // namespace ormelune
