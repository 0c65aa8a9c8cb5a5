#pragma once

#include "models/pdf_layout.h"

#include <QList>
#include <QString>
#include <optional>

namespace ormelune {

// The edits of the cover layout editor, as pure functions of the current
// tree and selection. A selection is a path of child indices from the root
// (empty = the root); it is never rewritten by normalisation, so it is always
// read through getAt, which stops at the deepest node that exists.
namespace PdfLayoutEdit {

using Path = QList<int>;

struct State
{
    PdfLayoutNode root;
    Path selection;
    bool operator==(const State &) const = default;
};

// "root" for the empty path, else the indices joined with ".".
QString pathKey(const Path &path);
Path pathFromKey(const QString &key);

std::optional<Path> parentPath(const Path &path);
const PdfLayoutNode &getAt(const PdfLayoutNode &root, const Path &path);
PdfLayoutNode replaceAt(const PdfLayoutNode &node, const Path &path, const PdfLayoutNode &newNode);
template <class F>
PdfLayoutNode updateAt(const PdfLayoutNode &root, const Path &path, F &&fn)
{
    return replaceAt(root, path, fn(getAt(root, path)));
}
PdfLayoutNode copyNode(const PdfLayoutNode &node, std::optional<std::vector<PdfLayoutNode>> children = std::nullopt,
                       std::optional<int> cols = std::nullopt, std::optional<int> flex = std::nullopt,
                       std::optional<double> gap = std::nullopt);
PdfLayoutNode clone(const PdfLayoutNode &node);
PdfLayoutNode defaultChild();

// Rows never directly hold rows, columns never hold columns, and a
// container with one child gives way to it.
PdfLayoutNode normalize(const PdfLayoutNode &node);

State splitRow(const State &s);
State splitCol(const State &s);
State addChild(const State &s);
State convertToGrid(const State &s);
State removeSelected(const State &s);
State moveInParent(const State &s, int step);
State setFlex(const State &s, int flex);
State setCols(const State &s, int cols);
State setGap(const State &s, double gap);
State setBlock(const State &s, PdfBlockId id);
State setChildrenFlexes(const State &s, const QList<int> &flexes);
State select(const State &s, const Path &path);
// Drops the pot blocks (for a tree without a pot); not normalised.
PdfLayoutNode removePotBlocks(const PdfLayoutNode &node);

} // namespace PdfLayoutEdit

} // namespace ormelune
