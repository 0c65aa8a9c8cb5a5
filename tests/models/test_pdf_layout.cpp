/*
 * Checks the tree that describes the cover page: reading it from JSON, writing it, and the editing
 * operations on it. An edit takes a State, made of a root and the path of the selected node, and
 * returns a new State; the tests compare both halves, since an edit that moves nodes must also
 * move the selection. Trees are compared as short text made by shape, and paths as keys such as
 * "0.1", the second child of the first child.
 */
#include "models/pdf_layout.h"
#include "models/pdf_layout_edit.h"

#include <QtTest>

namespace ormelune {

using namespace PdfLayoutEdit;

namespace {

// Compact picture of a tree: row(bonsaiInfo:3,coverPhoto:2) …
QString shape(const PdfLayoutNode &n)
{
    // Writes each node with its flex, and a block without an id as none. Gap and column count are
    // left out, so tests that care about them check them apart.
    if (n.type == PdfLayoutType::block)
        return (n.blockId ? pdfBlockIdName(*n.blockId) : QStringLiteral("none")) + ":" + QString::number(n.flex);
    QStringList parts;
    for (const auto &c : n.children)
        parts.append(shape(c));
    return pdfLayoutTypeName(n.type) + ":" + QString::number(n.flex) + "(" + parts.join(',') + ")";
}

PdfLayoutNode parse(const char *text)
{
    return PdfLayoutNode::fromJson(Json::parse(text));
}

} // namespace

class TestPdfLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A wrong value costs only its own field, which takes its default: type col, 2 columns, flex
    // 1, gap 8, no block id.
    void readingIsTolerant_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // type cols flex gap block children
        QTest::newRow("empty") << "{}"
                               << "col 2 1 8 none 0";
        // Type names are matched with their case, so ROW is unknown and reads as col.
        QTest::newRow("type upper case") << R"({"type":"ROW"})"
                                         << "col 2 1 8 none 0";
        QTest::newRow("type a number") << R"({"type":3})"
                                       << "col 2 1 8 none 0";
        // Columns may be written as text, but the next row shows that a float, even a whole one
        // like 4.0, is refused and gives 2.
        QTest::newRow("cols as text") << R"({"type":"grid","cols":"4"})"
                                      << "grid 4 1 8 none 0";
        QTest::newRow("cols as float") << R"({"cols":4.0})"
                                       << "col 2 1 8 none 0";
        // A negative flex is kept as read; only values that are too large are bounded.
        QTest::newRow("negative flex kept") << R"({"flex":-3})"
                                            << "col 2 -3 8 none 0";
        QTest::newRow("flex as garbage") << R"({"flex":"x"})"
                                         << "col 2 1 8 none 0";
        // Nine billion doesn't fit in 32 bits, so it must be bounded before it is narrowed to an
        // int; the result is 1000.
        QTest::newRow("absurd flex bounded") << R"({"flex":9000000000})"
                                             << "col 2 1000 8 none 0";
        QTest::newRow("gap as text") << R"({"gap":"12.5"})"
                                     << "col 2 1 12.5 none 0";
        QTest::newRow("gap integer") << R"({"gap":3})"
                                     << "col 2 1 3 none 0";
        QTest::newRow("gap boolean") << R"({"gap":true})"
                                     << "col 2 1 8 none 0";
        QTest::newRow("gap negative") << R"({"gap":-4})"
                                      << "col 2 1 8 none 0";
        // The text "inf" can be read as a floating-point number, so refusing negative gaps isn't
        // enough: the gap must be finite as well.
        QTest::newRow("gap infinite text") << R"({"gap":"inf"})"
                                           << "col 2 1 8 none 0";
        // A block whose id is empty or unknown stays a block without an id; it is not dropped from
        // the tree.
        QTest::newRow("block empty id") << R"({"type":"block","blockId":""})"
                                        << "block 2 1 8 none 0";
        QTest::newRow("block lower-case id") << R"({"type":"block","blockId":"facesgrid"})"
                                             << "block 2 1 8 none 0";
        // Children that aren't objects are skipped, so one of the three remains.
        QTest::newRow("children filtered") << R"({"children":[1,"x",{"type":"block","blockId":"potPhoto"}]})"
                                           << "col 2 1 8 none 1";
    }

    void readingIsTolerant()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const PdfLayoutNode n = PdfLayoutNode::fromJson(Json::parse(json.toStdString()));
        const QString got = QStringList({pdfLayoutTypeName(n.type), QString::number(n.cols), QString::number(n.flex),
                                         QString::number(n.gap), n.blockId ? pdfBlockIdName(*n.blockId) : "none",
                                         QString::number(n.children.size())})
                                .join(' ');
        QCOMPARE(got, expected);
    }

    // Reading must stop at a fixed depth, because recursion as deep as the file asks for could
    // exhaust the stack.
    void deepNestingIsCut()
    {
        // Builds the text from the inside out: one block wrapped in 5000 rows, each with a single
        // child.
        std::string text = R"({"type":"block","blockId":"coverPhoto"})";
        for (int i = 0; i < 5000; ++i)
            text = R"({"type":"row","children":[)" + text + "]}";
        const PdfLayoutNode n = PdfLayoutNode::fromJson(Json::parse(text));
        int depth = 0;
        // Follows the first child down and counts the steps from the root. The node at the limit
        // is kept but has lost its children, so the count equals kMaxDepth.
        for (const PdfLayoutNode *p = &n; !p->children.empty(); p = &p->children.front())
            ++depth;
        QCOMPARE(depth, PdfLayoutNode::kMaxDepth);
    }

    void writingAndPresetRoundTrip()
    {
        const Json row = PdfLayoutNode::row({}).toJson();
        // The whole text is compared, so key order, the null block id and the gap written as 8.0
        // are all part of the format.
        QCOMPARE(fromStd(row.dump()),
                 QStringLiteral(R"({"type":"row","cols":2,"flex":1,"gap":8.0,"blockId":null,"children":[]})"));
        const PdfLayoutNode preset = PdfCoverPresets::preset1();
        QCOMPARE(shape(preset),
                 QStringLiteral("col:1(row:1(bonsaiInfo:3,coverPhoto:2),facesGrid:1,row:1(potInfo:3,potPhoto:2))"));
        QVERIFY(PdfLayoutNode::fromJson(preset.toJson()) == preset);
        QCOMPARE(toString(PdfBlockId::facesGrid), QStringLiteral("PdfBlockId.facesGrid"));
    }

    // Selection and result use the same path keys, with "root" for the empty path. Trees are
    // written as shape prints them.
    void editing_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("start"); // "preset", "nopot" or a JSON tree
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("selected");

        // The parent is already a row, so the new block goes in right after the selected one, with
        // no extra level. The flex of 2 is shared as 1 and 1, and the selection moves to the new
        // block at 0.2.
        QTest::newRow("split row in a row") << "splitRow"
                                            << "nopot"
                                            << "0.1"
                                            << "col:1(row:1(bonsaiInfo:3,coverPhoto:1,bonsaiInfo:1),facesGrid:1)"
                                            << "0.2";
        // The root has no parent to hold a sibling. As it is already a col, the new block is added
        // as its last child.
        QTest::newRow("split col on root")
            << "splitCol"
            << "preset"
            << "root"
            << "col:1(row:1(bonsaiInfo:3,coverPhoto:2),facesGrid:1,row:1(potInfo:3,potPhoto:2),bonsaiInfo:1)"
            << "0";
        // The parent is a col, so the block is wrapped in a new row that takes its place. The path
        // to the original block grows from 1 to 1.0, and the selection follows it.
        QTest::newRow("split row on block in col")
            << "splitRow"
            << "preset"
            << "1"
            << "col:1(row:1(bonsaiInfo:3,coverPhoto:2),row:1(facesGrid:1,bonsaiInfo:1),row:1(potInfo:3,potPhoto:2))"
            << "1.0";
        // An odd flex gives the larger half to the original: 5 becomes 3 and 2, which leaves the
        // width of potPhoto beside them unchanged.
        QTest::newRow("split flex 5")
            << "splitRow"
            << R"({"type":"row","children":[{"type":"block","blockId":"potInfo","flex":5},{"type":"block","blockId":"potPhoto"}]})"
            << "0"
            << "row:1(potInfo:3,bonsaiInfo:2,potPhoto:1)"
            << "1";
        // A container left with one child is replaced by that child, which takes over the
        // container's flex: the col of 4 becomes a block of 4, now the root itself.
        QTest::newRow("add to empty col") << "addChild"
                                          << R"({"type":"col","flex":4})"
                                          << "root"
                                          << "bonsaiInfo:4"
                                          << "root";
        QTest::newRow("add to a row selects the new block")
            << "addChild"
            << "preset"
            << "0"
            << "col:1(row:1(bonsaiInfo:3,coverPhoto:2,bonsaiInfo:1),facesGrid:1,row:1(potInfo:3,potPhoto:2))"
            << "0.2";
        // A block can't hold children, so neither tree nor selection changes.
        QTest::newRow("add to block")
            << "addChild"
            << "preset"
            << "1"
            << "col:1(row:1(bonsaiInfo:3,coverPhoto:2),facesGrid:1,row:1(potInfo:3,potPhoto:2))"
            << "1";
        // Only the type changes; children, their flexes and the place in the parent stay.
        QTest::newRow("grid on row")
            << "grid"
            << "preset"
            << "0"
            << "col:1(grid:1(bonsaiInfo:3,coverPhoto:2),facesGrid:1,row:1(potInfo:3,potPhoto:2))"
            << "0";
        QTest::newRow("grid on block")
            << "grid"
            << "preset"
            << "1"
            << "col:1(row:1(bonsaiInfo:3,coverPhoto:2),facesGrid:1,row:1(potInfo:3,potPhoto:2))"
            << "1";
        // Removing bonsaiInfo leaves coverPhoto alone in its row, so it replaces the row and takes
        // the row's flex of 1 instead of its own 2. The selection goes to index 0, where the row
        // was.
        QTest::newRow("remove one of two") << "remove"
                                           << "preset"
                                           << "0.0"
                                           << "col:1(coverPhoto:1,facesGrid:1,row:1(potInfo:3,potPhoto:2))"
                                           << "0";
        // The root can't be removed, so there is always a tree to edit.
        QTest::newRow("remove root")
            << "remove"
            << "preset"
            << "root"
            << "col:1(row:1(bonsaiInfo:3,coverPhoto:2),facesGrid:1,row:1(potInfo:3,potPhoto:2))"
            << "root";
        // Removing the last child puts a new bonsaiInfo block in its place, so the container
        // doesn't end up empty.
        QTest::newRow("remove single child") << "remove"
                                             << R"({"type":"col","children":[{"type":"block","blockId":"potInfo"}]})"
                                             << "0"
                                             << "col:1(bonsaiInfo:1)"
                                             << "0";
        // A move past either end does nothing, and doesn't wrap around to the other end.
        QTest::newRow("move first back")
            << "back"
            << "preset"
            << "0"
            << "col:1(row:1(bonsaiInfo:3,coverPhoto:2),facesGrid:1,row:1(potInfo:3,potPhoto:2))"
            << "0";
        QTest::newRow("move last forward")
            << "forward"
            << "preset"
            << "2"
            << "col:1(row:1(bonsaiInfo:3,coverPhoto:2),facesGrid:1,row:1(potInfo:3,potPhoto:2))"
            << "2";
        // The flex travels with the block, and the selection follows it from 0.0 to 0.1.
        QTest::newRow("move forward")
            << "forward"
            << "preset"
            << "0.0"
            << "col:1(row:1(coverPhoto:2,bonsaiInfo:3),facesGrid:1,row:1(potInfo:3,potPhoto:2))"
            << "0.1";
        // The operation gets the list 3, 0: the first child takes 3, the 0 is raised to 1, and the
        // third child, beyond the list, keeps its 7.
        QTest::newRow("children flexes")
            << "flexes"
            << R"({"type":"row","children":[{"type":"block"},{"type":"block"},{"type":"block","flex":7}]})"
            << "root"
            << "row:1(none:3,none:1,none:7)"
            << "root";
        QTest::newRow("set block keeps flex")
            << "setBlock"
            << "preset"
            << "0.0"
            << "col:1(row:1(potPhoto:3,coverPhoto:2),facesGrid:1,row:1(potInfo:3,potPhoto:2))"
            << "0.0";
        // Index 5 names no child of this row, so the edit changes nothing and the selection is
        // returned as it came.
        QTest::newRow("path past the end") << "setFlex"
                                           << R"({"type":"row","children":[{"type":"block"},{"type":"block"}]})"
                                           << "5"
                                           << "row:1(none:1,none:1)"
                                           << "5";
    }

    void editing()
    {
        QFETCH(QString, op);
        QFETCH(QString, start);
        QFETCH(QString, selection);
        QFETCH(QString, tree);
        QFETCH(QString, selected);
        PdfLayoutNode root;
        // "nopot" is the preset without its pot blocks, normalised so that the row they leave
        // empty is gone before the edit starts.
        if (start == "preset")
            root = PdfCoverPresets::preset1();
        else if (start == "nopot")
            root = normalize(removePotBlocks(PdfCoverPresets::preset1()));
        else
            root = PdfLayoutNode::fromJson(Json::parse(start.toStdString()));
        const State s{root, pathFromKey(selection)};
        // An op without a branch below leaves this State at its defaults, so each op name in the
        // table needs its own.
        State r;
        if (op == "splitRow")
            r = splitRow(s);
        else if (op == "splitCol")
            r = splitCol(s);
        else if (op == "addChild")
            r = addChild(s);
        else if (op == "grid")
            r = convertToGrid(s);
        else if (op == "remove")
            r = removeSelected(s);
        else if (op == "back")
            r = moveInParent(s, -1);
        else if (op == "forward")
            r = moveInParent(s, 1);
        else if (op == "flexes")
            r = setChildrenFlexes(s, {3, 0});
        else if (op == "setBlock")
            r = setBlock(s, PdfBlockId::potPhoto);
        else if (op == "setFlex")
            r = setFlex(s, 9);
        QCOMPARE(shape(r.root), tree);
        QCOMPARE(pathKey(r.selection), selected);
    }

    void potBlockRemoval()
    {
        QCOMPARE(shape(normalize(removePotBlocks(PdfCoverPresets::preset1()))),
                 QStringLiteral("col:1(row:1(bonsaiInfo:3,coverPhoto:2),facesGrid:1)"));
        // When every block goes, an empty col with flex 0, 1 column and no gap comes back. These
        // values differ from the defaults of 1, 2 and 8, so they are checked one by one.
        const PdfLayoutNode onlyPot = removePotBlocks(parse(
            R"({"type":"row","children":[{"type":"block","blockId":"potInfo"},{"type":"block","blockId":"potPhoto"}]})"));
        QCOMPARE(shape(onlyPot), QStringLiteral("col:0()"));
        QCOMPARE(onlyPot.cols, 1);
        QCOMPARE(onlyPot.gap, 0.0);
    }

    void normalisationKeepsSingleChildBeforeMerging()
    {
        // The root has two children on entry, so it isn't replaced by a single child, although
        // only one is left after the merge. It stays a row with flex 2 around a block that keeps
        // its 5; a replacement would have given coverPhoto:2.
        const PdfLayoutNode n = normalize(parse(
            R"({"type":"row","flex":2,"children":[{"type":"row"},{"type":"block","blockId":"coverPhoto","flex":5}]})"));
        // The empty row is merged away (it has no children), leaving the block.
        QCOMPARE(shape(n), QStringLiteral("row:2(coverPhoto:5)"));
        // Addresses are compared: for a path that leads nowhere from the root, getAt returns the
        // root itself, not a copy. The reference is therefore valid only as long as the tree it
        // points into.
        QCOMPARE(&getAt(n, {7}), &n);
        // Replacing at a path that doesn't exist must leave the tree equal, and not put the new
        // node at the root.
        QVERIFY(replaceAt(n, {7}, PdfLayoutNode()) == n);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestPdfLayout)
#include "test_pdf_layout.moc"
