#pragma once

#include "models/bonsai.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QSet>
#include <QString>

namespace ormelune {

class CroppedPictures;

// The trees of group entry as a list of lines to tick: a box, the tree's
// cover in a small round (or its first letter), its name and its species.
// One model and one view for the whole collection: a line is drawn only
// while it is on screen, so thousands of trees open at once.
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

// The list itself, as tall as its lines so that it scrolls with the page
// around it. A click anywhere on a line, or Space on the current one, ticks
// it.
class TreeCheckList : public QListView
{
    Q_OBJECT

public:
    static constexpr int kLineHeight = 52;

    explicit TreeCheckList(TreeCheckModel *model, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the line of the tree `uuid` stands, in this view's coordinates
    // (empty when the search hides it).
    QRect lineRect(const QString &uuid) const;
    // The round covers of the lines, made at their size.
    CroppedPictures *pictures() const { return m_pictures; }

Q_SIGNALS:
    // The current line moved: the page around should bring it into view.
    void currentLineMoved(const QRect &line);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    class Delegate;
    TreeCheckModel *m_model;
    CroppedPictures *m_pictures = nullptr;
};

} // namespace ormelune
