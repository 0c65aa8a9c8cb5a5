/*
 * Converts the PDF settings to and from JSON, with enums stored by name. Reading starts from a
 * default object and replaces a field when the stored value can be used, so a partial object still
 * gives a complete configuration. PdfConfig nests the cover options, the cover layout and photo
 * blocks keyed by travail uuid; PdfBonsaiSettings holds a subset of the same keys and shares the
 * photo helpers. Reading a photo block also makes its lists consistent, which toJson and copyWith
 * leave to their callers.
 */
#include "models/pdf_config.h"

#include "models/pdf_json_read.h"

#include <array>

namespace ormelune {

using namespace PdfJsonRead;

namespace {

// The position of a name is the numeric value of its enumerator, in both directions. Reordering a
// table or its enum alone would change the meaning of stored settings, and a new enumerator needs
// its name at the same position.
const std::array<const char *, 6> kSortNames = {
    "dateDesc", "dateAsc", "typeThenDateDesc", "typeThenDateCustomCats", "typeThenCustomCustomCats", "custom"};
const std::array<const char *, 3> kDensityNames = {"comfy", "normal", "dense"};
const std::array<const char *, 3> kModeNames = {"grid", "band", "fullWidth"};
const std::array<const char *, 3> kSizeNames = {"small", "medium", "large"};

template <size_t N>
std::optional<size_t> indexOfName(const std::array<const char *, N> &names, const QString &name)
{
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return i;
    return std::nullopt;
}

template <class E, size_t N>
E enumFromJson(const Json &obj, const char *key, const std::array<const char *, N> &names, E fallback)
{
    const Json *v = member(obj, key);
    if (!v)
        return fallback;
    // The match is exact, case included: dense sits at index 2 and becomes E(2), while Dense gives
    // the fallback.
    const auto i = indexOfName(names, textForm(*v));
    return i ? E(*i) : fallback;
}

// Keeps the first occurrence of each non-empty entry.
QStringList cleaned(const QStringList &list)
{
    QStringList out;
    for (const QString &s : list)
        if (!s.isEmpty() && !out.contains(s))
            out.append(s);
    return out;
}

PdfTravailPhotoMap readPhotoMap(const Json *v)
{
    PdfTravailPhotoMap map;
    if (!v || !v->is_object())
        return map;
    // Blocks follow the order of the JSON object. A value that is not an object still gets an
    // entry, holding a default block.
    for (auto it = v->begin(); it != v->end(); ++it)
        map.emplace_back(fromStd(it.key()), PdfTravailPhotoBlock::fromJson(it.value()));
    return map;
}

Json photoMapToJson(const PdfTravailPhotoMap &map)
{
    Json j = Json::object();
    for (const auto &[uuid, block] : map)
        j[toStd(uuid)] = block.toJson();
    return j;
}

std::optional<double> readNumber(const Json *v)
{
    if (v && v->is_number())
        return v->get<double>();
    return std::nullopt;
}

} // namespace

QString pdfEnumName(PdfSortMode v)
{
    // Indexes the table without a range check, so v must be a declared enumerator. The overloads
    // below rely on the same rule.
    return QString::fromLatin1(kSortNames[size_t(v)]);
}
QString pdfEnumName(PdfDensity v)
{
    return QString::fromLatin1(kDensityNames[size_t(v)]);
}
QString pdfEnumName(PdfPhotoLayoutMode v)
{
    return QString::fromLatin1(kModeNames[size_t(v)]);
}
QString pdfEnumName(PdfPhotoSize v)
{
    return QString::fromLatin1(kSizeNames[size_t(v)]);
}

template <>
std::optional<PdfSortMode> pdfEnumFromName<PdfSortMode>(const QString &n)
{
    // An unknown name gives none and leaves the choice to the caller, where enumFromJson takes a
    // fallback instead.
    const auto i = indexOfName(kSortNames, n);
    return i ? std::optional(PdfSortMode(*i)) : std::nullopt;
}
template <>
std::optional<PdfDensity> pdfEnumFromName<PdfDensity>(const QString &n)
{
    const auto i = indexOfName(kDensityNames, n);
    return i ? std::optional(PdfDensity(*i)) : std::nullopt;
}
template <>
std::optional<PdfPhotoLayoutMode> pdfEnumFromName<PdfPhotoLayoutMode>(const QString &n)
{
    const auto i = indexOfName(kModeNames, n);
    return i ? std::optional(PdfPhotoLayoutMode(*i)) : std::nullopt;
}
template <>
std::optional<PdfPhotoSize> pdfEnumFromName<PdfPhotoSize>(const QString &n)
{
    const auto i = indexOfName(kSizeNames, n);
    return i ? std::optional(PdfPhotoSize(*i)) : std::nullopt;
}

QString toString(PdfSortMode v)
{
    return QStringLiteral("PdfSortMode.") + pdfEnumName(v);
}
QString toString(PdfDensity v)
{
    return QStringLiteral("PdfDensity.") + pdfEnumName(v);
}
QString toString(PdfPhotoLayoutMode v)
{
    return QStringLiteral("PdfPhotoLayoutMode.") + pdfEnumName(v);
}
QString toString(PdfPhotoSize v)
{
    return QStringLiteral("PdfPhotoSize.") + pdfEnumName(v);
}

// ---- PdfCoverOptions

Json PdfCoverOptions::toJson() const
{
    Json j = Json::object();
    j["showCover"] = showCover;
    j["showLeft"] = showLeft;
    j["showRight"] = showRight;
    j["showBack"] = showBack;
    j["showNebari"] = showNebari;
    j["showLabels"] = showLabels;
    j["showBonsaiInfo"] = showBonsaiInfo;
    j["showBonsaiNotes"] = showBonsaiNotes;
    j["showPotPhoto"] = showPotPhoto;
    j["showPotInfo"] = showPotInfo;
    return j;
}

PdfCoverOptions PdfCoverOptions::fromJson(const Json &json)
{
    PdfCoverOptions o;
    // Accepts a JSON boolean and nothing else: 1 or the text "true" leaves the default of the
    // field in place.
    const auto flag = [&json](const char *key, bool &field) {
        if (const Json *v = member(json, key); v && v->is_boolean())
            field = v->get<bool>();
    };
    flag("showCover", o.showCover);
    flag("showLeft", o.showLeft);
    flag("showRight", o.showRight);
    flag("showBack", o.showBack);
    flag("showNebari", o.showNebari);
    flag("showLabels", o.showLabels);
    flag("showBonsaiInfo", o.showBonsaiInfo);
    flag("showBonsaiNotes", o.showBonsaiNotes);
    flag("showPotPhoto", o.showPotPhoto);
    flag("showPotInfo", o.showPotInfo);
    return o;
}

// ---- PdfTravailPhotoBlock

Json PdfTravailPhotoBlock::toJson() const
{
    Json j = Json::object();
    j["order"] = toJsonArray(order);
    j["before"] = toJsonArray(before);
    j["after"] = toJsonArray(after);
    j["hidden"] = toJsonArray(hidden);
    j["mode"] = toStd(pdfEnumName(mode));
    j["size"] = toStd(pdfEnumName(size));
    j["aspectRatio"] = double(aspectRatio);
    j["maxImages"] = maxImages;
    return j;
}

PdfTravailPhotoBlock PdfTravailPhotoBlock::fromJson(const Json &json)
{
    PdfTravailPhotoBlock b;
    if (!json.is_object())
        return b;

    // A ratio of zero, below zero or not finite would give tiles of no width
    // or of infinite width.
    const double ratio = readNumber(member(json, "aspectRatio")).value_or(kDefaultAspectRatio);
    b.aspectRatio = std::isfinite(ratio) && ratio > 0 ? ratio : kDefaultAspectRatio;
    b.maxImages = boundedInt(readInteger(member(json, "maxImages")).value_or(0), std::numeric_limits<int>::min(),
                             std::numeric_limits<int>::max());

    // The presence of the key decides, whatever its value. Without it the order is before followed
    // by after, and a stored hidden list is ignored.
    const bool explicitOrder = json.contains("order");
    const QStringList before = textList(member(json, "before"));
    const QStringList after = textList(member(json, "after"));
    QStringList order;
    QStringList hidden;
    if (explicitOrder) {
        order = textList(member(json, "order"));
        hidden = textList(member(json, "hidden"));
    } else {
        order = before + after;
    }
    // For a block without an order key, before a, b and after b, c join as a, b, b, c, which is
    // cleaned to a, b, c.
    b.order = cleaned(order);
    b.before = cleaned(before);
    b.after = cleaned(after);
    b.hidden = cleaned(hidden);
    // Ensures that order names every photo the other lists name. With order b, before a, b, after
    // c and hidden d, the result is b, a, c, d. It has to follow the cleaning, or empty entries
    // would be appended to order.
    for (const QStringList *list : {&b.before, &b.after, &b.hidden})
        for (const QString &uuid : *list)
            if (!b.order.contains(uuid))
                b.order.append(uuid);

    b.mode = enumFromJson(json, "mode", kModeNames, PdfPhotoLayoutMode::grid);
    b.size = enumFromJson(json, "size", kSizeNames, PdfPhotoSize::medium);
    return b;
}

PdfTravailPhotoBlock PdfTravailPhotoBlock::copyWith(const QStringList &newOrder, const QStringList &newBefore,
                                                    const QStringList &newAfter, const QStringList &newHidden,
                                                    int newMaxImages) const
{
    // Mode, size and aspect ratio carry over. The new lists are taken as given: the caller must
    // see to it that order holds each uuid of before, after and hidden, as fromJson does.
    PdfTravailPhotoBlock b = *this;
    b.order = newOrder;
    b.before = newBefore;
    b.after = newAfter;
    b.hidden = newHidden;
    b.maxImages = newMaxImages;
    return b;
}

// ---- PdfConfig

QStringList PdfConfig::defaultCategoryOrder()
{
    return {QStringLiteral("acquisition"), QStringLiteral("mise_en_forme"), QStringLiteral("rempotage"),
            QStringLiteral("entretien"),   QStringLiteral("sante"),         QStringLiteral("divers")};
}

QString PdfConfig::defaultCoverTitle()
{
    return QStringLiteral("Rapport de suivi du bonsaï");
}

Json PdfConfig::toJson() const
{
    Json j = Json::object();
    j["selectedTravailUuids"] = toJsonArray(selectedTravailUuids);
    j["sortMode"] = toStd(pdfEnumName(sortMode));
    j["customOrderTravailUuids"] = toJsonArray(customOrderTravailUuids);
    j["customCategoryOrder"] = toJsonArray(customCategoryOrder);
    // Widened so that a colour with a high alpha stays positive: 0xFF000000 is written as
    // 4278190080, which a signed 32-bit integer cannot hold.
    j["titleColorArgb"] = qint64(titleColorArgb);
    j["titleFontFamily"] = toStd(titleFontFamily);
    j["bodyFontFamily"] = toStd(bodyFontFamily);
    j["coverOptions"] = coverOptions.toJson();
    j["coverLayout"] = coverLayout.toJson();
    j["density"] = toStd(pdfEnumName(density));
    j["fontScale"] = double(fontScale);
    j["titleScale"] = double(titleScale);
    j["bodyScale"] = double(bodyScale);
    j["coverTitleText"] = toStd(coverTitleText);
    j["travailPhotos"] = photoMapToJson(travailPhotos);
    return j;
}

PdfConfig PdfConfig::fromJson(const Json &json)
{
    PdfConfig c;
    c.density = enumFromJson(json, "density", kDensityNames, PdfDensity::normal);
    c.sortMode = enumFromJson(json, "sortMode", kSortNames, PdfSortMode::dateDesc);
    if (const Json *v = member(json, "coverOptions"); v && v->is_object())
        c.coverOptions = PdfCoverOptions::fromJson(*v);
    // Read before the two other scales because it is their fallback: with fontScale 1.2, bodyScale
    // 0.9 and no titleScale, the title scale becomes 1.2.
    c.fontScale = readNumber(member(json, "fontScale")).value_or(1.0);
    c.titleScale = readNumber(member(json, "titleScale")).value_or(c.fontScale);
    c.bodyScale = readNumber(member(json, "bodyScale")).value_or(c.fontScale);
    if (const Json *v = member(json, "coverLayout"); v && v->is_object())
        c.coverLayout = PdfLayoutNode::fromJson(*v);
    c.travailPhotos = readPhotoMap(member(json, "travailPhotos"));
    c.selectedTravailUuids = textList(member(json, "selectedTravailUuids"));
    c.customOrderTravailUuids = textList(member(json, "customOrderTravailUuids"));
    if (const QStringList cats = textList(member(json, "customCategoryOrder")); !cats.isEmpty())
        c.customCategoryOrder = cats;

    if (const Json *v = member(json, "titleColorArgb")) {
        // The cast keeps the low 32 bits, so a colour stored as a signed number comes back as the
        // same bits: -16777216 becomes 4278190080, that is 0xFF000000.
        if (v->is_number_integer()) {
            c.titleColorArgb = quint32(integerOf(*v));
        } else {
            // The text may be hexadecimal or decimal: 0xFF000000 loses its prefix and is read in
            // base 16. Text that is not a number leaves the default colour.
            const QString text = textForm(*v).trimmed();
            bool ok = false;
            const qint64 n =
                text.startsWith(QLatin1String("0x")) ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
            if (ok)
                c.titleColorArgb = quint32(n);
        }
    }
    // An empty family name keeps the default font, while an empty cover title further down is
    // accepted, so a title can be cleared.
    if (const Json *v = member(json, "titleFontFamily"); v && !textForm(*v).isEmpty())
        c.titleFontFamily = textForm(*v);
    if (const Json *v = member(json, "bodyFontFamily"); v && !textForm(*v).isEmpty())
        c.bodyFontFamily = textForm(*v);
    if (const Json *v = member(json, "coverTitleText"))
        c.coverTitleText = textForm(*v);
    return c;
}

PdfConfig PdfConfig::copyWith(const PdfLayoutNode &newCoverLayout) const
{
    PdfConfig c = *this;
    c.coverLayout = newCoverLayout;
    return c;
}

const PdfTravailPhotoBlock *PdfConfig::photoBlockFor(const QString &travailUuid) const
{
    // Searches in list order and the first match wins. The pointer refers into travailPhotos, so
    // it must not outlive this object or a change to that list; null means the travail has no
    // stored block.
    for (const auto &entry : travailPhotos)
        if (entry.first == travailUuid)
            return &entry.second;
    return nullptr;
}

// ---- PdfBonsaiSettings

Json PdfBonsaiSettings::toJson() const
{
    // The keys are those PdfConfig uses, so fromJson below can also take these three values out of
    // a full PdfConfig object.
    Json j = Json::object();
    j["selectedTravailUuids"] = toJsonArray(selectedTravailUuids);
    j["customOrderTravailUuids"] = toJsonArray(customOrderTravailUuids);
    j["travailPhotos"] = photoMapToJson(travailPhotos);
    return j;
}

PdfBonsaiSettings PdfBonsaiSettings::fromJson(const Json &json)
{
    PdfBonsaiSettings s;
    s.selectedTravailUuids = textList(member(json, "selectedTravailUuids"));
    s.customOrderTravailUuids = textList(member(json, "customOrderTravailUuids"));
    s.travailPhotos = readPhotoMap(member(json, "travailPhotos"));
    return s;
}

} // namespace ormelune
