/*
 * Edits a cover layout tree through functions that take a state, made of a root and a selected
 * path, and return a new one, leaving their input untouched. A path lists child indexes from the
 * root down. An edit finds its target with getAt, rebuilds the nodes along the path and usually
 * passes the result through normalize, which may collapse or merge containers. Because that can
 * shift positions, edits that add, remove or move nodes also work out which path to select next.
 * removePotBlocks stands apart and filters a whole tree.
 */
#include "models/pdf_layout_edit.h"

#include <QStringList>
#include <functional>

namespace ormelune {

namespace PdfLayoutEdit {

namespace {

bool isContainer(const PdfLayoutNode &n)
{
    return n.type != PdfLayoutType::block;
}

// An empty container with flex 0, which removePotBlocks returns to tell its caller that nothing is
// left of a subtree.
PdfLayoutNode removalMarker()
{
    PdfLayoutNode n = PdfLayoutNode::col({}, 0, 0);
    n.cols = 1;
    return n;
}

// The larger half of a flex, with splitSecond giving the rest: 5 becomes 3 and 2. A flex of 1
// cannot be divided, so both parts are 1 and the total grows to 2.
int splitFirst(int f)
{
    return f > 1 ? (f + 1) / 2 : 1;
}
int splitSecond(int f)
{
    return f > 1 ? std::max(f - splitFirst(f), 1) : 1;
}

// Puts a default block next to the selected node in the given direction. If the parent already
// runs that way, the block becomes a sibling; otherwise a new container wraps the two.
State split(const State &s, PdfLayoutType type)
{
    const PdfLayoutNode &selected = getAt(s.root, s.selection);
    const auto parent = parentPath(s.selection);
    if (parent && getAt(s.root, *parent).type == type) {
        const PdfLayoutNode &p = getAt(s.root, *parent);
        const int index = s.selection.last();
        if (index < 0 || index >= int(p.children.size()))
            return s;
        // A zero or negative flex counts as 1 here, so both halves are at least 1. The new block
        // goes right after the selected one and becomes the selection.
        const int f = std::max(selected.flex, 1);
        std::vector<PdfLayoutNode> kids = p.children;
        kids[size_t(index)] = copyNode(selected, std::nullopt, std::nullopt, splitFirst(f));
        kids.insert(kids.begin() + index + 1, copyNode(defaultChild(), std::nullopt, std::nullopt, splitSecond(f)));
        Path sel = *parent;
        sel.append(index + 1);
        return {normalize(replaceAt(s.root, *parent, copyNode(p, kids))), sel};
    }
    // The wrapper takes over the selected node's flex and gap, so the share it has among its
    // siblings does not change. The node itself moves one level down, to child 0, hence the 0
    // appended to the selection.
    PdfLayoutNode wrapper = PdfLayoutNode::row({clone(selected), defaultChild()}, selected.flex, selected.gap);
    wrapper.type = type;
    Path sel = s.selection;
    sel.append(0);
    return {normalize(replaceAt(s.root, s.selection, wrapper)), sel};
}

State withSelected(const State &s, const std::function<PdfLayoutNode(const PdfLayoutNode &)> &fn)
{
    return {normalize(updateAt(s.root, s.selection, fn)), s.selection};
}

} // namespace

// The path 0, 2, 1 becomes "0.2.1". The empty path, which is the root, gets a word of its own so
// that its key is not empty.
QString pathKey(const Path &path)
{
    if (path.isEmpty())
        return QStringLiteral("root");
    QStringList parts;
    for (int i : path)
        parts.append(QString::number(i));
    return parts.join(QLatin1Char('.'));
}

Path pathFromKey(const QString &key)
{
    Path path;
    if (key == QLatin1String("root") || key.isEmpty())
        return path;
    // A part that is not a number reads as index 0, because toInt returns 0 on failure.
    for (const QString &part : key.split(QLatin1Char('.')))
        path.append(part.toInt());
    return path;
}

std::optional<Path> parentPath(const Path &path)
{
    if (path.isEmpty())
        return std::nullopt;
    return path.mid(0, path.size() - 1);
}

// Stops at the deepest node it can reach when an index is out of range, so it returns a node for
// any path. The reference points into root and lasts only as long as that tree is neither changed
// nor destroyed.
const PdfLayoutNode &getAt(const PdfLayoutNode &root, const Path &path)
{
    const PdfLayoutNode *node = &root;
    for (int i : path) {
        if (i < 0 || i >= int(node->children.size()))
            break;
        node = &node->children[size_t(i)];
    }
    return *node;
}

// Copies the nodes along the path and swaps in the new one at its end. An index out of range
// returns the tree unchanged, unlike getAt, which settles for an ancestor.
PdfLayoutNode replaceAt(const PdfLayoutNode &node, const Path &path, const PdfLayoutNode &newNode)
{
    if (path.isEmpty())
        return newNode;
    const int first = path.first();
    if (first < 0 || first >= int(node.children.size()))
        return node;
    PdfLayoutNode copy = node;
    copy.children[size_t(first)] = replaceAt(node.children[size_t(first)], path.mid(1), newNode);
    return copy;
}

// An empty optional keeps the node's own value; type and blockId are always kept.
PdfLayoutNode copyNode(const PdfLayoutNode &node, std::optional<std::vector<PdfLayoutNode>> children,
                       std::optional<int> cols, std::optional<int> flex, std::optional<double> gap)
{
    PdfLayoutNode copy = node;
    if (children)
        copy.children = std::move(*children);
    if (cols)
        copy.cols = *cols;
    if (flex)
        copy.flex = *flex;
    if (gap)
        copy.gap = *gap;
    return copy;
}

// Goes through JSON, so the copy also gets the reader's limits: a flex of 5000 comes back as 1000
// and a negative gap as 8.
PdfLayoutNode clone(const PdfLayoutNode &node)
{
    return PdfLayoutNode::fromJson(node.toJson());
}

PdfLayoutNode defaultChild()
{
    return PdfLayoutNode::block(PdfBlockId::bonsaiInfo, 1);
}

// Simplifies from the leaves up, so a container sees children that are already simplified.
// Collapsing can therefore lead to merging: in col[row[col[a, b]], c] the row gives way to its
// inner column, which then merges, leaving col[a, b, c].
PdfLayoutNode normalize(const PdfLayoutNode &node)
{
    if (node.type == PdfLayoutType::block)
        return node;
    std::vector<PdfLayoutNode> kids;
    kids.reserve(node.children.size());
    for (const PdfLayoutNode &c : node.children)
        kids.push_back(normalize(c));
    // The only child takes the container's flex, since it now fills the container's slot. This
    // applies to grids and to the root too, so the root can end up as a block.
    if (kids.size() == 1)
        return copyNode(kids.front(), std::nullopt, std::nullopt, node.flex);
    if (node.type == PdfLayoutType::grid)
        return copyNode(node, kids);
    std::vector<PdfLayoutNode> merged;
    for (PdfLayoutNode &c : kids) {
        // The nested container's own flex and gap are lost, while its children keep theirs. Grids
        // returned earlier, so a grid within a grid stays nested.
        if (c.type == node.type)
            merged.insert(merged.end(), c.children.begin(), c.children.end());
        else
            merged.push_back(std::move(c));
    }
    return copyNode(node, merged);
}

State splitRow(const State &s)
{
    return split(s, PdfLayoutType::row);
}
State splitCol(const State &s)
{
    return split(s, PdfLayoutType::col);
}

State addChild(const State &s)
{
    const PdfLayoutNode &selected = getAt(s.root, s.selection);
    if (!isContainer(selected))
        return s;
    State added = withSelected(s, [](const PdfLayoutNode &n) {
        std::vector<PdfLayoutNode> kids = n.children;
        kids.push_back(defaultChild());
        return copyNode(n, kids);
    });
    // The new block is selected, ready to be changed; a container that gave
    // way to it (it was empty) is replaced by it, so the selection stays.
    // (A selection that leads past the tree changed nothing.)
    const PdfLayoutNode &container = getAt(added.root, added.selection);
    // The appended block is the last child: adding to a column of two blocks at path 1 selects
    // path 1, 2.
    if (!(added.root == s.root) && isContainer(container) && !container.children.empty())
        added.selection.append(int(container.children.size()) - 1);
    return added;
}

State convertToGrid(const State &s)
{
    return withSelected(s, [](const PdfLayoutNode &n) {
        std::vector<PdfLayoutNode> kids;
        if (n.children.empty())
            kids.push_back(clone(n));
        else
            for (const PdfLayoutNode &c : n.children)
                kids.push_back(clone(c));
        // The grid is a new node: it keeps flex and gap, but cols starts again at the default of
        // 2.
        return PdfLayoutNode::grid(kids, n.flex, n.gap);
    });
}

// The root cannot be removed. When one of two siblings goes, normalize collapses the parent, so
// the returned parent path then holds the remaining sibling.
State removeSelected(const State &s)
{
    const auto parent = parentPath(s.selection);
    if (!parent)
        return s;
    const PdfLayoutNode &p = getAt(s.root, *parent);
    const int index = s.selection.last();
    if (p.children.size() >= 2) {
        if (index < 0 || index >= int(p.children.size()))
            return s;
        std::vector<PdfLayoutNode> kids = p.children;
        kids.erase(kids.begin() + index);
        return {normalize(replaceAt(s.root, *parent, copyNode(p, kids))), *parent};
    }
    // An only child is replaced by the default block, so its parent is not left empty.
    return {replaceAt(s.root, s.selection, defaultChild()), s.selection};
}

// Swaps the node with the one step places away instead of shifting those between; the selection
// follows the moved node. A target outside the parent changes nothing.
State moveInParent(const State &s, int step)
{
    const auto parent = parentPath(s.selection);
    if (!parent)
        return s;
    const PdfLayoutNode &p = getAt(s.root, *parent);
    const int index = s.selection.last();
    const int target = index + step;
    if (index < 0 || index >= int(p.children.size()) || target < 0 || target >= int(p.children.size()))
        return s;
    std::vector<PdfLayoutNode> kids = p.children;
    std::swap(kids[size_t(index)], kids[size_t(target)]);
    Path sel = *parent;
    sel.append(target);
    return {normalize(replaceAt(s.root, *parent, copyNode(p, kids))), sel};
}

State setFlex(const State &s, int flex)
{
    return withSelected(s, [flex](const PdfLayoutNode &n) { return copyNode(n, std::nullopt, std::nullopt, flex); });
}

State setCols(const State &s, int cols)
{
    return withSelected(s, [cols](const PdfLayoutNode &n) { return copyNode(n, std::nullopt, cols); });
}

State setGap(const State &s, double gap)
{
    return withSelected(
        s, [gap](const PdfLayoutNode &n) { return copyNode(n, std::nullopt, std::nullopt, std::nullopt, gap); });
}

State setBlock(const State &s, PdfBlockId id)
{
    // Replaces the whole node, including any children it had; only its flex survives.
    return withSelected(s, [id](const PdfLayoutNode &n) { return PdfLayoutNode::block(id, n.flex); });
}

State setChildrenFlexes(const State &s, const QList<int> &flexes)
{
    return withSelected(s, [&flexes](const PdfLayoutNode &n) {
        if (n.children.empty())
            return n;
        std::vector<PdfLayoutNode> kids = n.children;
        for (size_t i = 0; i < kids.size(); ++i) {
            // Flexes apply by position: 3, 0 on three children gives 3 and 1 and leaves the third
            // as it was. Extra values are ignored.
            if (int(i) < flexes.size())
                kids[i].flex = flexes.at(int(i)) > 0 ? flexes.at(int(i)) : 1;
        }
        return copyNode(n, kids);
    });
}

// The path is not checked here; getAt and replaceAt cope with one that leads nowhere.
State select(const State &s, const Path &path)
{
    return {s.root, path};
}

// Drops the pot's blocks and the containers they leave empty. In the default cover the last row
// loses both blocks and disappears, leaving the first row and the faces. If nothing remains at
// all, the result is the empty marker node itself.
PdfLayoutNode removePotBlocks(const PdfLayoutNode &node)
{
    if (node.type == PdfLayoutType::block) {
        if (node.blockId == PdfBlockId::potInfo || node.blockId == PdfBlockId::potPhoto)
            return removalMarker();
        return node;
    }
    std::vector<PdfLayoutNode> kids;
    for (const PdfLayoutNode &c : node.children) {
        PdfLayoutNode r = removePotBlocks(c);
        if (r.type != PdfLayoutType::block && r.children.empty() && r.flex == 0)
            continue;
        kids.push_back(std::move(r));
    }
    if (kids.empty())
        return removalMarker();
    // As in normalize, the survivor takes the container's flex; nested containers of the same type
    // are not merged here.
    if (kids.size() == 1)
        return copyNode(kids.front(), std::nullopt, std::nullopt, node.flex);
    return copyNode(node, kids);
}

} // namespace PdfLayoutEdit

} // namespace ormelune
