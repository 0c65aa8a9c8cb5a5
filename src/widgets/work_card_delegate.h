#pragma once

#include "widgets/work_card_list.h"

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QStyledItemDelegate>

namespace ormelune {

class WorkCardModel;
struct WorkCard;

// Where each thing of a card stands, for drawing, hit tests and heights alike.
struct WorkCardGeometry
{
    QRect card;
    QRect picture;
    QRect name;
    QRect badge;
    QRect type;
    QRect date;
    QRect comment;
    int commentLines = 0;
    int divider = -1; // its y, narrow cards only
    QList<QPair<WorkCardList::Part, QRect>> parts;
    int height = 0; // the whole line: the card and the room around it
};

// Draws and measures the cards of a WorkCardList: where each part of a card
// stands at a width (geometryOf), the line's height from the card's
// measures alone (heightOf: laying out tens of thousands of cards measures
// no name), and the card itself.
class WorkCardDelegate : public QStyledItemDelegate
{
public:
    using Part = WorkCardList::Part;
    using Look = WorkCardList::Look;

    WorkCardDelegate(WorkCardList *view, WorkCardModel *model, Look look);

    const Look &look() const { return m_look; }
    // Sizes are kept per width and font: a new width measures again.
    void forget() const;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    int heightOf(int row, int viewWidth) const;
    WorkCardGeometry geometryOf(int row, const QRect &item) const;
    QList<Part> partsOf(const WorkCard &card) const;
    QString shownName(const WorkCard &card, const WorkCardGeometry &g) const;
    QStringList commentLines(const WorkCard &card, const WorkCardGeometry &g) const;

private:
    int pictureRadius() const;
    void metrics() const;
    int actionsWidthOf(const QList<Part> &parts) const;
    void placeParts(WorkCardGeometry &g, const QList<Part> &parts, int right, int middle) const;
    int textsHeight(const WorkCard &card, int width, int maxLines) const;
    int placeTexts(WorkCardGeometry &g, const WorkCard &card, const QPoint &at, int width, int maxLines) const;
    int linesOf(const WorkCard &card, int width, int maxLines) const;
    void paintBadge(QPainter *p, const WorkCard &card, const QRect &r) const;
    void paintPicture(QPainter *p, const WorkCard &card, const QRect &box) const;
    void paintPart(QPainter *p, Part part, const QRect &r) const;
    QPixmap iconPixmap(const QIcon &icon, int side, qreal dpr) const;

    WorkCardList *m_view;
    WorkCardModel *m_model;
    Look m_look;
    const QIcon m_placeholder;
    mutable QFont m_metricsFont;
    mutable bool m_metricsValid = false;
    mutable int m_line = 0;
    mutable int m_lineSpacing = 0;
    mutable int m_badgeHeight = 0;
    mutable int m_nameRow = 0;
    mutable int m_openWidth = 0;
    // A comment's lines at a width, for those broken at their words.
    mutable QHash<QString, QPair<int, int>> m_wraps;
    mutable QHash<QString, int> m_badgeWidths;
    mutable QHash<QString, QPixmap> m_pixmaps;
};

} // namespace ormelune
