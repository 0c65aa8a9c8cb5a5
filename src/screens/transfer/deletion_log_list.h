#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QListView>
#include <functional>

namespace ormelune {

// The entries of one tab of the deletion log, grouped under a heading per
// type, in the order the page shows them. Made whole off the interface
// thread, handed over in one reset.
class DeletionLogModel : public QAbstractListModel
{
    Q_OBJECT

public:
    struct Item
    {
        bool heading = false;
        QString type;
        // A heading's title, or the entry's name.
        QString text;
        QString uuid;
        QString deletedOn; // "Supprimé le …"
        bool changedSince = false;
        bool canApply = false;
    };
    enum Role
    {
        UuidRole = Qt::UserRole + 1,
        TypeRole,
        HeadingRole
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<Item> rows);
    const Item &itemAt(int row) const { return m_rows.at(row); }
    int rowOf(const QString &uuid, const QString &type) const;
    // While a deletion is being applied, no entry offers an action.
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<Item> m_rows;
    bool m_busy = false;
};

// One tab's entries drawn as cards by one view over a DeletionLogModel:
// each card shows its name cut to its width, its date and, when so, that it
// was changed since, with "Supprimer" (apply here) and "Ignorer" (forget
// the entry) at its right. A click on either presses it; from the
// keyboard, Delete applies the current entry and Return, the menu key or
// Shift+F10 open its menu of both.
class DeletionLogList : public QListView
{
    Q_OBJECT

public:
    enum class Action
    {
        Apply,
        Dismiss
    };

    // `iconOf` gives a heading's mark by the type it heads.
    DeletionLogList(DeletionLogModel *model, std::function<QIcon(const QString &)> iconOf, QWidget *parent = nullptr);

    DeletionLogModel *entries() const { return m_model; }
    // Where a card's button stands in the viewport; empty for a heading or a
    // row not shown.
    QRect buttonRect(int row, Action action) const;

Q_SIGNALS:
    void actionChosen(int row, DeletionLogList::Action action);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    class Delegate;
    void openMenu(int row, const QPoint &globalAt);
    bool offers(int row, Action action) const;

    DeletionLogModel *m_model;
    Delegate *m_delegate;
    // A click acts only on the row it was pressed on (a reading meanwhile
    // forgets it).
    QPersistentModelIndex m_pressed;
};

} // namespace ormelune
