/*
 * Keeps the cards in a flat list beside a hash from key to row, both replaced within one model
 * reset.
 */
#include "widgets/card_rows_model.h"

namespace ormelune {

void CardRowsModel::setRows(QList<Card> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_index.clear();
    // A repeated key keeps its last row: for keys A, B, A, the hash gives 2 for A.
    for (int i = 0; i < m_rows.size(); ++i)
        m_index.insert(m_rows.at(i).key, i);
    endResetModel();
}

int CardRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CardRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Card &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return row.name;
    case Qt::AccessibleDescriptionRole: return row.description;
    case KeyRole: return row.key;
    // A role the card has no value for gives an invalid QVariant.
    default: return row.values.value(role);
    }
}

} // namespace ormelune
