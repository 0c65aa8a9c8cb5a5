#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

namespace ormelune {

// Rows of a list of drawn cards, as a page read them: each with the key it
// is known by (a uuid), the name it is read by (shown and spoken), the words
// a screen reader adds after the name, and the values its delegate draws,
// by role. A read replaces every row at once.
class CardRowsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        KeyRole = Qt::UserRole + 1,
        // The first role a page gives its own values.
        FirstValueRole = Qt::UserRole + 16,
    };

    struct Card
    {
        QString key;
        QString name;
        QString description;
        QHash<int, QVariant> values;
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<Card> rows);
    const Card &rowAt(int row) const { return m_rows.at(row); }
    // The row of `key`, or -1.
    int rowOf(const QString &key) const { return m_index.value(key, -1); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Card> m_rows;
    QHash<QString, int> m_index;
};

} // namespace ormelune
