#pragma once

#include "models/bonsai.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

namespace ormelune {

// Trees to tick, for the lists that choose trees among the whole collection
// (group entry, a programme applied to trees): one model for thousands of
// trees, shown by a view that draws only the lines on screen.
//
// The model keeps every tree in its order, the search that narrows the
// lines shown, and the ticked trees, the hidden ones included.
class TreeCheckModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        UuidRole = Qt::UserRole + 1,
        SpeciesRole,
        CoverRole,
        LetterRole
    };

    explicit TreeCheckModel(QObject *parent = nullptr);

    void setTrees(QList<Bonsai> trees);
    const QList<Bonsai> &trees() const { return m_trees; }
    // Keeps the trees whose name or species holds `text` in any case, the
    // text used as typed (blanks count, accents are not folded); a text of
    // blanks only shows every tree.
    void setSearch(const QString &text);
    // The trees the search shows, in order.
    QList<Bonsai> shown() const;
    int shownCount() const { return int(m_shown.size()); }

    const QSet<QString> &ticked() const { return m_ticked; }
    void setTicked(const QString &uuid, bool on);
    void toggle(int row);
    // Ticks every tree the search shows, or unticks every tree.
    void tickShown();
    void untickAll();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

Q_SIGNALS:
    void tickedChanged();

private:
    void ticksChanged();

    QList<Bonsai> m_trees;
    QList<int> m_shown; // indices into m_trees
    QSet<QString> m_ticked;
};

} // namespace ormelune
