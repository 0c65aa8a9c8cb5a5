#pragma once

#include "utils/json_util.h"

#include <QString>
#include <optional>
#include <vector>

namespace ormelune {

// The kinds of node of the cover layout tree, stored by name.
enum class PdfLayoutType
{
    row,
    col,
    grid,
    block
};
// The content blocks a cover can show, stored by name.
enum class PdfBlockId
{
    coverTitle,
    bonsaiInfo,
    coverPhoto,
    facesGrid,
    potInfo,
    potPhoto
};

QString pdfLayoutTypeName(PdfLayoutType type);
std::optional<PdfLayoutType> pdfLayoutTypeFromName(const QString &name);
QString pdfBlockIdName(PdfBlockId id);
std::optional<PdfBlockId> pdfBlockIdFromName(const QString &name);
// "PdfLayoutType.row", "PdfBlockId.facesGrid".
QString toString(PdfLayoutType type);
QString toString(PdfBlockId id);
// The label the cover layout editor shows ("Infos bonsaï"…).
QString pdfBlockIdLabel(PdfBlockId id);

// One node of the cover layout tree: rows, columns and grids share out the
// page, blocks show one piece of content. A plain value: every edit builds
// new nodes, so trees may share subtrees freely.
struct PdfLayoutNode
{
    PdfLayoutType type = PdfLayoutType::col;
    std::vector<PdfLayoutNode> children;
    int cols = 2;
    int flex = 1;
    double gap = 8.0;
    std::optional<PdfBlockId> blockId;

    // Archives can carry any tree: deeper nesting than this is cut, longer
    // child lists are shortened, flex and cols are bounded.
    static constexpr int kMaxDepth = 12;
    static constexpr int kMaxChildren = 64;
    static constexpr int kMaxFlex = 1000;

    static PdfLayoutNode row(std::vector<PdfLayoutNode> children, int flex = 1, double gap = 8.0);
    static PdfLayoutNode col(std::vector<PdfLayoutNode> children, int flex = 1, double gap = 8.0);
    static PdfLayoutNode grid(std::vector<PdfLayoutNode> children, int flex, double gap);
    static PdfLayoutNode block(PdfBlockId id, int flex = 1);

    Json toJson() const;
    // Never fails: a value of the wrong kind gives that field's default.
    static PdfLayoutNode fromJson(const Json &json);

    bool operator==(const PdfLayoutNode &other) const = default;

private:
    static PdfLayoutNode fromJsonAtDepth(const Json &json, int depth);
};

class PdfCoverPresets
{
public:
    // The default cover: facts and cover photo side by side, the faces, then
    // the pot's facts and photo. A new tree on every call.
    static PdfLayoutNode preset1();
};

} // namespace ormelune
