/*
 * Converts the cover layout tree to and from JSON and builds its nodes. Types and blocks are
 * stored by name, and both directions read the same two tables, where a name's position is its
 * enumerator's value. Writing recurses through the children and stores what the nodes hold without
 * checking it. Reading does the checking: it starts at depth 0, recurses one level per generation,
 * puts defaults in place of unusable values and limits nesting and child counts. The default cover
 * is put together with the same static builders that other code can call.
 */
#include "models/pdf_layout.h"

#include "models/pdf_json_read.h"

#include <array>
#include <cmath>

namespace ormelune {

using namespace PdfJsonRead;

namespace {

// Indexed by the enumerator's value, so the order must match PdfLayoutType, and likewise
// PdfBlockId for the table below. Renaming an entry makes stored settings with the old name
// unreadable: such a type falls back to col and such a block id to none.
const std::array<const char *, 4> kTypeNames = {"row", "col", "grid", "block"};
const std::array<const char *, 6> kBlockNames = {"coverTitle", "bonsaiInfo", "coverPhoto",
                                                 "facesGrid",  "potInfo",    "potPhoto"};

} // namespace

QString pdfLayoutTypeName(PdfLayoutType type)
{
    return QString::fromLatin1(kTypeNames[size_t(type)]);
}

std::optional<PdfLayoutType> pdfLayoutTypeFromName(const QString &name)
{
    for (size_t i = 0; i < kTypeNames.size(); ++i)
        if (name == QLatin1String(kTypeNames[i]))
            return PdfLayoutType(i);
    return std::nullopt;
}

QString pdfBlockIdName(PdfBlockId id)
{
    return QString::fromLatin1(kBlockNames[size_t(id)]);
}

std::optional<PdfBlockId> pdfBlockIdFromName(const QString &name)
{
    for (size_t i = 0; i < kBlockNames.size(); ++i)
        if (name == QLatin1String(kBlockNames[i]))
            return PdfBlockId(i);
    return std::nullopt;
}

QString toString(PdfLayoutType type)
{
    return QStringLiteral("PdfLayoutType.") + pdfLayoutTypeName(type);
}
QString toString(PdfBlockId id)
{
    return QStringLiteral("PdfBlockId.") + pdfBlockIdName(id);
}

QString pdfBlockIdLabel(PdfBlockId id)
{
    switch (id) {
    case PdfBlockId::coverTitle: return QStringLiteral("Titre (couverture)");
    case PdfBlockId::bonsaiInfo: return QStringLiteral("Infos bonsaï");
    case PdfBlockId::coverPhoto: return QStringLiteral("Photo principale");
    case PdfBlockId::facesGrid: return QStringLiteral("Grille faces");
    case PdfBlockId::potInfo: return QStringLiteral("Infos pot");
    case PdfBlockId::potPhoto: return QStringLiteral("Photo pot");
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return {};
}

PdfLayoutNode PdfLayoutNode::row(std::vector<PdfLayoutNode> children, int flex, double gap)
{
    PdfLayoutNode n;
    n.type = PdfLayoutType::row;
    n.children = std::move(children);
    n.flex = flex;
    n.gap = gap;
    return n;
}

PdfLayoutNode PdfLayoutNode::col(std::vector<PdfLayoutNode> children, int flex, double gap)
{
    // Shares the field setup with row() and then overrides the type; cols keeps its default of 2.
    PdfLayoutNode n = row(std::move(children), flex, gap);
    n.type = PdfLayoutType::col;
    return n;
}

PdfLayoutNode PdfLayoutNode::grid(std::vector<PdfLayoutNode> children, int flex, double gap)
{
    PdfLayoutNode n = row(std::move(children), flex, gap);
    n.type = PdfLayoutType::grid;
    return n;
}

PdfLayoutNode PdfLayoutNode::block(PdfBlockId id, int flex)
{
    PdfLayoutNode n;
    n.type = PdfLayoutType::block;
    n.flex = flex;
    n.blockId = id;
    return n;
}

Json PdfLayoutNode::toJson() const
{
    Json j = Json::object();
    j["type"] = toStd(pdfLayoutTypeName(type));
    j["cols"] = cols;
    j["flex"] = flex;
    j["gap"] = double(gap);
    // The key is written even without a block, as null, which member() treats like a missing key
    // when reading.
    j["blockId"] = blockId ? Json(toStd(pdfBlockIdName(*blockId))) : Json(nullptr);
    Json kids = Json::array();
    for (const PdfLayoutNode &c : children)
        kids.push_back(c.toJson());
    j["children"] = std::move(kids);
    return j;
}

PdfLayoutNode PdfLayoutNode::fromJson(const Json &json)
{
    return fromJsonAtDepth(json, 0);
}

// Reads one node and its subtree; depth is 0 for the root. JSON that is not an object has no
// members, so it yields an empty column with cols 2, flex 1 and gap 8.
PdfLayoutNode PdfLayoutNode::fromJsonAtDepth(const Json &json, int depth)
{
    PdfLayoutNode n;
    const Json *type = member(json, "type");
    n.type = pdfLayoutTypeFromName(type ? textForm(*type) : QStringLiteral("col")).value_or(PdfLayoutType::col);

    // Text "3" reads as 3, while 2.5 does not parse as an integer and gives the default. 5000 is
    // bounded to 1000; zero and negative values down to -1000 are kept.
    n.cols = boundedInt(readInteger(member(json, "cols")).value_or(2), -kMaxFlex, kMaxFlex);
    n.flex = boundedInt(readInteger(member(json, "flex")).value_or(1), -kMaxFlex, kMaxFlex);

    double gap = 8.0;
    if (const Json *g = member(json, "gap")) {
        if (g->is_number()) {
            gap = g->get<double>();
        } else {
            bool ok = false;
            const double parsed = textForm(*g).trimmed().toDouble(&ok);
            if (ok)
                gap = parsed;
        }
    }
    // A gap that is not a finite, non-negative number would break every
    // share of the page worked out from it.
    n.gap = std::isfinite(gap) && gap >= 0 ? gap : 8.0;

    if (const Json *b = member(json, "blockId")) {
        const QString name = textForm(*b);
        if (!name.isEmpty())
            n.blockId = pdfBlockIdFromName(name);
    }

    const Json *kids = member(json, "children");
    // A node at depth 12 is still read, but its children are dropped, which bounds the recursion.
    // Entries that are not objects are skipped and do not count towards the 64 children.
    if (kids && kids->is_array() && depth < kMaxDepth) {
        for (const Json &c : *kids) {
            if (!c.is_object())
                continue;
            if (int(n.children.size()) >= kMaxChildren)
                break;
            n.children.push_back(fromJsonAtDepth(c, depth + 1));
        }
    }
    return n;
}

PdfLayoutNode PdfCoverPresets::preset1()
{
    return PdfLayoutNode::col({
        PdfLayoutNode::row(
            {PdfLayoutNode::block(PdfBlockId::bonsaiInfo, 3), PdfLayoutNode::block(PdfBlockId::coverPhoto, 2)}),
        PdfLayoutNode::block(PdfBlockId::facesGrid, 1),
        PdfLayoutNode::row(
            {PdfLayoutNode::block(PdfBlockId::potInfo, 3), PdfLayoutNode::block(PdfBlockId::potPhoto, 2)}),
    });
}

} // namespace ormelune
