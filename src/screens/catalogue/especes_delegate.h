#pragma once

#include <QStyledItemDelegate>

namespace ormelune {

class EspecesScreen;

// What each species item of the list carries besides its display text.
namespace EspecesItem {
enum Role
{
    UuidRole = Qt::UserRole + 1,
    NameRole,
    SubtitleRole,
    PathRole
};
} // namespace EspecesItem

// Paints the grid tiles and the list rows of the species screen; only the
// visible ones are drawn, each cover decoded at the tile's size on a worker
// thread. A click opens the species, or asks to delete it from a row's bin.
class EspecesDelegate : public QStyledItemDelegate
{
public:
    explicit EspecesDelegate(EspecesScreen *screen);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where a row's delete button sits within the row `row`.
    static QRect deleteRect(const QRect &row);

private:
    void paintTile(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintRow(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    EspecesScreen *m_screen;
};

} // namespace ormelune
