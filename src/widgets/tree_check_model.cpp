/*
 * Keeps a checkable list of trees in which searching and ticking are independent. Rows are
 * positions in m_shown, which holds indices into m_trees, while ticks are stored by uuid and so
 * survive a search or a new list. Changes to the rows are announced as model resets; changes to
 * the ticks go through ticksChanged, which refreshes the rows and tells listeners.
 */
#include "widgets/tree_check_model.h"

#include "utils/helpers.h"

namespace ormelune {

namespace {

// Turns backslashes into slashes, so "a\b.jpg" becomes "a/b.jpg"; a missing or blank path gives an
// empty string.
QString coverOf(const Bonsai &b)
{
    QString path = b.coverPhotoPath().value_or(QString());
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.trimmed().isEmpty() ? QString() : path;
}

} // namespace

// ------------------------------------------------------------------ model

TreeCheckModel::TreeCheckModel(QObject *parent) : QAbstractListModel(parent) { }

void TreeCheckModel::setTrees(QList<Bonsai> trees)
{
    beginResetModel();
    m_trees = std::move(trees);
    // The old indices refer to the previous list, so they are rebuilt to show every tree. This
    // also drops the current search, which the caller must apply again if it should last.
    m_shown.clear();
    m_shown.reserve(m_trees.size());
    for (int i = 0; i < m_trees.size(); ++i)
        m_shown.append(i);
    endResetModel();
}

void TreeCheckModel::setSearch(const QString &text)
{
    beginResetModel();
    m_shown.clear();
    const bool all = text.trimmed().isEmpty();
    // With trees Acer, Pinus and Ficus, searching "us" leaves m_shown as [1, 2], so row 0 is then
    // Pinus.
    const QString needle = normalizeForCompare(text);
    for (int i = 0; i < m_trees.size(); ++i) {
        const Bonsai &b = m_trees.at(i);
        if (all || normalizeForCompare(b.nom()).contains(needle)
            || normalizeForCompare(b.espece().value_or(QString())).contains(needle))
            m_shown.append(i);
    }
    endResetModel();
}

QList<Bonsai> TreeCheckModel::shown() const
{
    QList<Bonsai> out;
    out.reserve(m_shown.size());
    for (const int i : m_shown)
        out.append(m_trees.at(i));
    return out;
}

void TreeCheckModel::setTicked(const QString &uuid, bool on)
{
    // An unchanged tick emits nothing, which spares listeners needless updates.
    if (on == m_ticked.contains(uuid))
        return;
    if (on)
        m_ticked.insert(uuid);
    else
        m_ticked.remove(uuid);
    ticksChanged();
}

void TreeCheckModel::toggle(int row)
{
    if (row < 0 || row >= m_shown.size())
        return;
    const QString &uuid = m_trees.at(m_shown.at(row)).uuid();
    setTicked(uuid, !m_ticked.contains(uuid));
}

void TreeCheckModel::tickShown()
{
    for (const int i : std::as_const(m_shown))
        m_ticked.insert(m_trees.at(i).uuid());
    // One notification covers the whole batch, where calling setTicked for each tree would send
    // one per tree.
    ticksChanged();
}

void TreeCheckModel::untickAll()
{
    m_ticked.clear();
    ticksChanged();
}

void TreeCheckModel::ticksChanged()
{
    // With no rows there is no valid range to report, but ticks on hidden trees may still have
    // changed, so tickedChanged goes out regardless.
    if (!m_shown.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1), {Qt::CheckStateRole});
    Q_EMIT tickedChanged();
}

int TreeCheckModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has children only under the invalid root index.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant TreeCheckModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const Bonsai &b = m_trees.at(m_shown.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return b.nom();
    case Qt::CheckStateRole: return m_ticked.contains(b.uuid()) ? Qt::Checked : Qt::Unchecked;
    case UuidRole: return b.uuid();
    case SpeciesRole: return b.espece().value_or(QString());
    case CoverRole: return coverOf(b);
    case LetterRole: return b.nom().left(1).toUpper();
    default: return {};
    }
}

Qt::ItemFlags TreeCheckModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
}

bool TreeCheckModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= m_shown.size())
        return false;
    // Anything other than Checked, a partial state included, unticks the tree.
    setTicked(m_trees.at(m_shown.at(index.row())).uuid(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

} // namespace ormelune
