#pragma once

#include "screens/care/reminders/reminder_tree_model.h"

#include <QTreeView>

namespace ormelune {

// The reminders drawn by one view over a ReminderTreeModel: a card opens
// and closes with a click or Return, Space, Right and Left; a reminder's
// line carries its bin, which a click, Delete or the line's menu (the menu
// key or a right click) press. Only the rows in sight are drawn, each text
// on one line cut to the row's width.
class ReminderTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit ReminderTreeView(ReminderTreeModel *model, QWidget *parent = nullptr);

    ReminderTreeModel *reminders() const { return m_model; }
    // Where the bin of the line at `index` stands in the viewport; empty for
    // a card or a block, or a row not shown.
    QRect binRect(const QModelIndex &index) const;

Q_SIGNALS:
    // The grower asked to delete the reminder (or the series) of this line.
    void deleteAsked(const QModelIndex &index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    class Delegate;
    void toggle(const QModelIndex &index);

    ReminderTreeModel *m_model;
    // A click acts only on the row it was pressed on (a reading meanwhile
    // forgets it).
    QPersistentModelIndex m_pressed;
};

} // namespace ormelune
