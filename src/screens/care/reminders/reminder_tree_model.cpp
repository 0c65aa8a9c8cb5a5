/*
 * Turns a flat list of reminders into a tree of at most three levels and serves it to a view.
 * build sorts the reminders into cards, blocks and lines with their texts already made; setTree
 * then swaps the result in under a model reset. Nodes live in one flat list and refer to each
 * other by position in it, and a QModelIndex carries that same position as its internal id, so
 * index, parent and data are plain lookups. Positions hold only until the next setTree; afterwards
 * a row is found again by its key, through indexOfKey.
 */
#include "screens/care/reminders/reminder_tree_model.h"

#include "services/care/custom_reminder_series.h"
#include "utils/french_dates.h"

#include <algorithm>

namespace ormelune {

namespace {

// Stands in for the group of reminders that have none, so that they gather in a single block.
// build also compares against it to keep those rows from being deleted as a series.
const QString kNoGroup = QStringLiteral("no_group");
// A row shows one line of each text: more than a wide window holds is
// never handed to the painter, which would lay it all out to elide it.
constexpr int kMostShown = 300;

QString oneLine(QString text)
{
    // The cut falls after 300 UTF-16 units. If an emoji's two halves sit at positions 299 and 300,
    // counted from zero, the cut would leave the first half alone, so that half goes too and 299
    // units remain.
    if (text.size() > kMostShown) {
        text.truncate(kMostShown);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

QString seriesOf(const Reminder &reminder)
{
    return reminder.groupUuid.isEmpty() ? kNoGroup : reminder.groupUuid;
}

// Used with a stable sort, so reminders at the same moment keep the order they came in.
bool byMoment(const Reminder &a, const Reminder &b)
{
    return a.dateTime < b.dateTime;
}

QString titleOr(const QString &title, const QString &fallback)
{
    return title.trimmed().isEmpty() ? fallback : title.trimmed();
}

// Names the bin of one row, as a screen reader reads it among many.
QString deleteNameOf(const Reminder &reminder, bool asSeries)
{
    const QString title = oneLine(titleOr(reminder.title, QStringLiteral("Rappel")));
    return asSeries
        ? QStringLiteral("Supprimer la série « %1 »").arg(title)
        : QStringLiteral("Supprimer le rappel « %1 » du %2").arg(title, FrenchDates::momentOfMs(reminder.dateTime));
}

// Grows the tree from the top down: a parent has to be added before its children, since they name
// it by the position add returned. Nodes are only appended, so those positions stay good.
class Builder
{
public:
    ReminderTreeModel::Tree tree;

    int add(int parent, ReminderTreeModel::Node node)
    {
        node.parent = parent;
        const int at = int(tree.nodes.size());
        // This reference may point inside tree.nodes, and appending a node can move that list's
        // storage. The child is therefore entered among its siblings first, and the reference
        // isn't used after the append. With two siblings already there, the new node gets row 2.
        QList<int> &siblings = parent < 0 ? tree.roots : tree.nodes[parent].children;
        node.row = int(siblings.size());
        siblings.append(at);
        tree.nodes.append(std::move(node));
        return at;
    }

    int card(const QString &key, const QString &title, bool open)
    {
        ReminderTreeModel::Node node;
        node.kind = ReminderTreeModel::Kind::Card;
        node.key = key;
        node.title = oneLine(title);
        node.strongTitle = true;
        node.openByDefault = open;
        node.spoken = node.title;
        return add(-1, std::move(node));
    }

    // Adds the row of one reminder. `main` and `under` are what is drawn, while the spoken text
    // and the delete name come from the reminder's own title and moment: a row that shows only a
    // date would say too little when read aloud.
    void line(int parent, const Reminder &reminder, ReminderTreeModel::Mark mark, const QString &main,
              const QString &under, bool strong, bool asSeries, const QString &seriesId)
    {
        ReminderTreeModel::Node node;
        node.kind = ReminderTreeModel::Kind::Line;
        node.key = QStringLiteral("reminder_%1").arg(reminder.id);
        node.title = oneLine(main);
        node.strongTitle = strong;
        if (!under.isEmpty())
            node.under.append({oneLine(under), ReminderTreeModel::Tone::Secondary});
        node.mark = mark;
        node.reminderId = reminder.id;
        node.deletesSeries = asSeries;
        node.seriesId = seriesId;
        node.spoken = QStringLiteral("Rappel « %1 » du %2")
                          .arg(oneLine(titleOr(reminder.title, QStringLiteral("Rappel"))),
                               FrenchDates::momentOfMs(reminder.dateTime));
        node.deleteName = deleteNameOf(reminder, asSeries);
        add(parent, std::move(node));
    }
};

} // namespace

ReminderTreeModel::Tree ReminderTreeModel::build(const QList<Reminder> &reminders,
                                                 const QHash<QString, QString> &treeNames,
                                                 const QHash<QString, qint64> &plannedDates,
                                                 const std::optional<QString> &highlightId, qint64 nowMs)
{
    Builder b;
    if (highlightId) {
        // The id may name one reminder or a whole group, and the first match in the list decides.
        // An id that matches nothing only sets highlightMissed; the tree is built all the same.
        auto found = std::find_if(reminders.cbegin(), reminders.cend(), [&](const Reminder &reminder) {
            return reminder.uuid == *highlightId || reminder.groupUuid == *highlightId;
        });
        if (found == reminders.cend())
            b.tree.highlightMissed = true;
        else
            b.tree.highlightedSeries = seriesOf(*found);
    }

    QList<Reminder> programmes;
    QList<Reminder> customs;
    QStringList treeOrder;
    QHash<QString, QList<Reminder>> byTree;
    for (const Reminder &reminder : reminders) {
        const QString &payload = reminder.payload;
        const QString tree = reminder.bonsaiUuid.value_or(QString());
        // The order of the tests matters. A "template:" payload makes a programme day even when
        // the reminder names a tree. Without a tree, any other reminder is a custom one, whatever
        // its payload. With a tree, it needs a work or a payload to go on that tree's card; tied
        // to a tree and nothing more, it joins the customs.
        if (payload.startsWith(QLatin1String("template:"))) {
            programmes.append(reminder);
        } else if (tree.isEmpty()) {
            customs.append(reminder);
        } else if (!reminder.travailUuid.value_or(QString()).isEmpty() || !payload.isEmpty()) {
            // QHash keeps no order of its own, so treeOrder remembers the trees as they first
            // appear in the list.
            if (!byTree.contains(tree))
                treeOrder.append(tree);
            byTree[tree].append(reminder);
        } else {
            customs.append(reminder);
        }
    }

    for (const QString &treeUuid : std::as_const(treeOrder)) {
        // A tree gone, or whose row cannot be read: the card still lists its reminders.
        const QString name = treeNames.value(treeUuid, QStringLiteral("Bonsaï inconnu"));
        const int card = b.card(QStringLiteral("treeCard_") + treeUuid, QStringLiteral("🌳 ") + name, false);
        QStringList order;
        QHash<QString, QList<Reminder>> byWork;
        for (const Reminder &reminder : byTree.value(treeUuid)) {
            const QString travail = reminder.travailUuid.value_or(QString());
            // The work's uuid if there is one, else the payload. The same value groups the rows,
            // ends the block's key and looks up the planned date, so plannedDates has to be keyed
            // by it too.
            const QString reference = travail.isEmpty() ? reminder.payload : travail;
            if (!byWork.contains(reference))
                order.append(reference);
            byWork[reference].append(reminder);
        }
        for (const QString &reference : std::as_const(order)) {
            // A reference enters `order` only along with a reminder, so there is at least one row
            // for first() to return. After the sort it is the earliest, and its title and repeat
            // speak for the whole block.
            QList<Reminder> rows = byWork.value(reference);
            std::stable_sort(rows.begin(), rows.end(), byMoment);
            const Reminder &first = rows.first();
            Node block;
            block.kind = Kind::Block;
            block.key = QStringLiteral("workBlock_") + reference;
            block.title = oneLine(first.title.isEmpty() ? QStringLiteral("Travail") : first.title);
            block.strongTitle = true;
            const auto planned = plannedDates.constFind(reference);
            block.under.append({planned == plannedDates.cend()
                                    ? QStringLiteral("Date prévue introuvable")
                                    : QStringLiteral("Prévu le ") + FrenchDates::momentOfMs(*planned),
                                Tone::Secondary});
            if (first.repeatEveryMs)
                block.under.append({CustomReminderSeries::repeatLabel(first.repeatEveryMs), Tone::Repeat});
            block.spoken = block.title;
            const int at = b.add(card, std::move(block));
            for (const Reminder &reminder : std::as_const(rows))
                b.line(at, reminder, Mark::Clock, FrenchDates::momentOfMs(reminder.dateTime), QString(), false, false,
                       QString());
        }
    }

    if (!programmes.isEmpty()) {
        const int card = b.card(QStringLiteral("programmeCard"), QStringLiteral("🌿 Programmes de soins"), false);
        // Programme days hang straight from their card, with no block between, and keep the order
        // of the incoming list.
        for (const Reminder &reminder : std::as_const(programmes))
            b.line(card, reminder, Mark::Calendar, reminder.title, FrenchDates::momentOfMs(reminder.dateTime), true,
                   false, QString());
    }

    if (!customs.isEmpty()) {
        // Opens whenever highlightId matched a reminder; a highlighted block would otherwise stay
        // hidden inside a closed card.
        const int card = b.card(QStringLiteral("customCard"), QStringLiteral("🔧 Rappels personnalisés"),
                                b.tree.highlightedSeries.has_value());
        QStringList order;
        QHash<QString, QList<Reminder>> bySeries;
        for (const Reminder &reminder : std::as_const(customs)) {
            const QString series = seriesOf(reminder);
            if (!bySeries.contains(series))
                order.append(series);
            bySeries[series].append(reminder);
        }
        for (const QString &seriesId : std::as_const(order)) {
            QList<Reminder> rows = bySeries.value(seriesId);
            std::stable_sort(rows.begin(), rows.end(), byMoment);
            const Reminder &first = rows.first();
            const bool highlighted = b.tree.highlightedSeries && *b.tree.highlightedSeries == seriesId;
            Node block;
            block.kind = Kind::Block;
            block.key = QStringLiteral("seriesBlock_") + seriesId;
            block.title = oneLine(first.title.isEmpty() ? QStringLiteral("Rappel") : first.title);
            block.strongTitle = true;
            block.highlighted = highlighted;
            block.openByDefault = highlighted;
            const QString body = first.body.trimmed();
            if (!body.isEmpty())
                block.under.append({oneLine(body), Tone::Plain});
            // The rows of a repeating series stay once past: the header names
            // the next one still to come, or when the series ended.
            QList<qint64> moments;
            for (const Reminder &reminder : std::as_const(rows))
                moments.append(reminder.dateTime);
            block.under.append({CustomReminderSeries::nextOccurrenceLabel(moments, nowMs), Tone::Secondary});
            if (first.repeatEveryMs)
                block.under.append({CustomReminderSeries::repeatLabel(first.repeatEveryMs), Tone::Repeat});
            if (highlighted)
                block.under.append({QStringLiteral("Ouvert depuis un rappel"), Tone::Opened});
            block.spoken = block.title;
            const int at = b.add(card, std::move(block));
            for (const Reminder &reminder : std::as_const(rows)) {
                // A repeating row goes with its whole series; rows left without
                // a series (by an import) have no group to delete and go one by one.
                const bool asSeries = reminder.repeatEveryMs.has_value() && seriesId != kNoGroup;
                // The block's head already carries a title, so each row leads with its moment and
                // puts its own body beneath, if it has one.
                b.line(at, reminder, Mark::Timer, FrenchDates::momentOfMs(reminder.dateTime), reminder.body.trimmed(),
                       false, asSeries, seriesId);
            }
        }
    }
    // b.tree is a member of a local, which a plain return would copy rather than move.
    return std::move(b.tree);
}

void ReminderTreeModel::setTree(Tree tree)
{
    // Old indexes carry positions in the old list, so the swap has to sit between the two reset
    // calls. m_byKey is rebuilt before endResetModel, so that whoever reacts to the reset can call
    // indexOfKey at once. If two nodes shared a key, the later one would be found.
    beginResetModel();
    m_tree = std::move(tree);
    m_byKey.clear();
    m_byKey.reserve(m_tree.nodes.size());
    for (int i = 0; i < m_tree.nodes.size(); ++i)
        m_byKey.insert(m_tree.nodes.at(i).key, i);
    endResetModel();
}

// The index must be valid and made since the last setTree. An invalid one carries id 0 and would
// be taken for the first node, so validity has to be checked before the call.
const ReminderTreeModel::Node &ReminderTreeModel::nodeAt(const QModelIndex &index) const
{
    return m_tree.nodes.at(qsizetype(index.internalId()));
}

QModelIndex ReminderTreeModel::indexOfKey(const QString &key) const
{
    const auto found = m_byKey.constFind(key);
    if (found == m_byKey.cend())
        return {};
    return createIndex(m_tree.nodes.at(*found).row, 0, quintptr(*found));
}

QModelIndex ReminderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const QList<int> &rows = parent.isValid() ? nodeAt(parent).children : m_tree.roots;
    if (row >= rows.size())
        return {};
    return createIndex(row, 0, quintptr(rows.at(row)));
}

QModelIndex ReminderTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const int up = nodeAt(child).parent;
    if (up < 0)
        return {};
    return createIndex(m_tree.nodes.at(up).row, 0, quintptr(up));
}

int ReminderTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(parent.isValid() ? nodeAt(parent).children.size() : m_tree.roots.size());
}

int ReminderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant ReminderTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node &node = nodeAt(index);
    switch (role) {
    case Qt::DisplayRole: return node.title;
    case Qt::AccessibleTextRole: return node.spoken;
    case Qt::AccessibleDescriptionRole: {
        QStringList said;
        // The texts under the title come first, in order, then what the Delete key does. Only a
        // reminder's line has a deleteName, so cards and blocks get no key hint.
        for (const Text &text : node.under)
            said.append(text.text);
        if (!node.deleteName.isEmpty())
            said.append(node.deleteName + QStringLiteral(" : touche Suppr"));
        return said.join(QStringLiteral(", "));
    }
    case KeyRole: return node.key;
    case ReminderIdRole: return node.reminderId;
    default: return {};
    }
}

Qt::ItemFlags ReminderTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace ormelune
