#pragma once

#include "models/pdf_layout.h"
#include "utils/json_util.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace ormelune {

// Order of the intervention cards.
enum class PdfSortMode
{
    dateDesc,
    dateAsc,
    typeThenDateDesc,
    typeThenDateCustomCats,
    typeThenCustomCustomCats,
    custom
};
// Density factor 1.25, 1.0 and 0.7.
enum class PdfDensity
{
    comfy,
    normal,
    dense
};
// How a group of photos is laid out in a card.
enum class PdfPhotoLayoutMode
{
    grid,
    band,
    fullWidth
};
// Tile height 55, 80 and 120 points before the density factor.
enum class PdfPhotoSize
{
    small,
    medium,
    large
};

QString pdfEnumName(PdfSortMode v);
QString pdfEnumName(PdfDensity v);
QString pdfEnumName(PdfPhotoLayoutMode v);
QString pdfEnumName(PdfPhotoSize v);
// Exact, case-sensitive match of a stored value name.
template <class E>
std::optional<E> pdfEnumFromName(const QString &name);
// "PdfSortMode.dateDesc"…
QString toString(PdfSortMode v);
QString toString(PdfDensity v);
QString toString(PdfPhotoLayoutMode v);
QString toString(PdfPhotoSize v);

// Switches of the parts of the cover page. Copy and change a field to vary it.
struct PdfCoverOptions
{
    bool showCover = true;
    bool showLeft = true;
    bool showRight = true;
    bool showBack = true;
    bool showNebari = false;
    bool showLabels = true;
    bool showBonsaiInfo = true;
    bool showBonsaiNotes = true;
    bool showPotPhoto = true;
    bool showPotInfo = true;

    Json toJson() const;
    // Only JSON booleans count; anything else keeps the field's default.
    static PdfCoverOptions fromJson(const Json &json);
    bool operator==(const PdfCoverOptions &) const = default;
};

// The photo choices of one intervention in the sheet.
struct PdfTravailPhotoBlock
{
    static constexpr double kDefaultAspectRatio = 4.0 / 3.0;

    QStringList order;
    QStringList before;
    QStringList after;
    QStringList hidden;
    PdfPhotoLayoutMode mode = PdfPhotoLayoutMode::grid;
    PdfPhotoSize size = PdfPhotoSize::medium;
    double aspectRatio = kDefaultAspectRatio;
    int maxImages = 0; // 0 or less: no cap

    Json toJson() const;
    // Accepts any JSON value. After reading no list holds an empty or a
    // repeated uuid and every uuid of before, after and hidden is in order.
    static PdfTravailPhotoBlock fromJson(const Json &json);
    PdfTravailPhotoBlock copyWith(const QStringList &order, const QStringList &before, const QStringList &after,
                                  const QStringList &hidden, int maxImages) const;
    bool operator==(const PdfTravailPhotoBlock &) const = default;
};

// Intervention uuid → its photo block, in insertion order.
using PdfTravailPhotoMap = std::vector<std::pair<QString, PdfTravailPhotoBlock>>;

// The settings of one tree's PDF sheet.
struct PdfConfig
{
    static QStringList defaultCategoryOrder();
    static constexpr quint32 kDefaultTitleColor = 0xFF00897B;
    static QString defaultCoverTitle();

    QStringList selectedTravailUuids;
    PdfSortMode sortMode = PdfSortMode::dateDesc;
    QStringList customOrderTravailUuids;
    QStringList customCategoryOrder = defaultCategoryOrder();
    PdfDensity density = PdfDensity::normal;
    quint32 titleColorArgb = kDefaultTitleColor;
    QString titleFontFamily = QStringLiteral("GreatVibes");
    QString bodyFontFamily = QStringLiteral("Merriweather");
    QString coverTitleText = defaultCoverTitle();
    PdfCoverOptions coverOptions;
    PdfLayoutNode coverLayout = PdfCoverPresets::preset1();
    double fontScale = 1.0;
    double titleScale = 1.0;
    double bodyScale = 1.0;
    PdfTravailPhotoMap travailPhotos;

    // The fifteen keys, always present, in their stored order.
    Json toJson() const;
    // Never fails: a wrong type, or a name that matches no value, yields
    // that field's default.
    static PdfConfig fromJson(const Json &json);
    PdfConfig copyWith(const PdfLayoutNode &newCoverLayout) const;

    // The intervention's photo block, or null.
    const PdfTravailPhotoBlock *photoBlockFor(const QString &travailUuid) const;

    bool operator==(const PdfConfig &) const = default;
};

// The tree's own choices (bonsai.pdf_settings_json).
struct PdfBonsaiSettings
{
    QStringList selectedTravailUuids;
    QStringList customOrderTravailUuids;
    PdfTravailPhotoMap travailPhotos;

    Json toJson() const;
    static PdfBonsaiSettings fromJson(const Json &json);
};

} // namespace ormelune
