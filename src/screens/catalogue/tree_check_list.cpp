/*
 * Draws the lines of the tree list and turns presses on them into ticks. The list itself only
 * installs a delegate, which holds no state of a line: it reads name, species, cover and tick from
 * the model at each paint, and a press writes the new tick back through TickRow.
 */
#include "screens/catalogue/tree_check_list.h"

#include "screens/catalogue/group_entry_widgets.h"
#include "screens/catalogue/tick_row.h"
#include "widgets/app_theme.h"
#include "widgets/cropped_pictures.h"
#include "widgets/shown_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

namespace ormelune {

namespace {

constexpr int kAvatar = 32;

} // namespace

// --------------------------------------------------------------- delegate

class TreeCheckList::Delegate : public QStyledItemDelegate
{
public:
    Delegate(CroppedPictures *pictures, QObject *parent) : QStyledItemDelegate(parent), m_pictures(pictures) { }

    // The width is nominal, as paint lays the line out from the rectangle it is given. The height
    // is the one passed to TreeTickView, and the two must agree.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {100, kLineHeight}; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The painter goes on to the next lines, so its font, pen and hints are put back at the
        // end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
            p->fillRect(r, AppTheme::surfaceTint);

        QStyleOptionButton box;
        box.state = QStyle::State_Enabled
            | (index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On
                                                                                     : QStyle::State_Off);
        // The style of the view draws the box, so it looks like the other check boxes; without a
        // view the application's style stands in.
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        const QSize boxSize(style->pixelMetric(QStyle::PM_IndicatorWidth, &box, view),
                            style->pixelMetric(QStyle::PM_IndicatorHeight, &box, view));
        box.rect = QRect(QPoint(r.left() + 8, r.center().y() - boxSize.height() / 2), boxSize);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, view);

        // Each part starts from the right edge of the one before. On a line starting at 0, a box
        // 16 wide covers 8 to 23, the avatar 35 to 66, and the text starts at 78.
        const QRect avatar(box.rect.right() + 12, r.center().y() - kAvatar / 2, kAvatar, kAvatar);
        GroupEntryWidgets::paintAvatar(p, avatar, index.data(TreeCheckModel::CoverRole).toString(),
                                       index.data(TreeCheckModel::LetterRole).toString(), m_pictures, view);

        const int left = avatar.right() + 12;
        // On a very narrow line the subtraction goes below zero, hence the floor.
        const int width = qMax(0, r.right() - 8 - left);
        const QString name = index.data(Qt::DisplayRole).toString();
        const QString species = index.data(TreeCheckModel::SpeciesRole).toString();
        const QFontMetrics fm(option.font);
        QFont small = option.font;
        small.setPointSizeF(option.font.pointSizeF() * 0.88);
        const QFontMetrics sfm(small);
        // Name and species are centred as one block. With heights of 17 and 15 on a line of 52,
        // the block is 32 and starts 10 below the top; a name alone starts at 17.
        const int block = fm.height() + (species.isEmpty() ? 0 : sfm.height());
        const int top = r.top() + (r.height() - block) / 2;
        p->setFont(option.font);
        p->setPen(AppTheme::textPrimary);
        p->drawText(QRect(left, top, width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    ShownText::elided(fm, name, width));
        if (!species.isEmpty()) {
            p->setFont(small);
            p->setPen(AppTheme::textMuted);
            p->drawText(QRect(left, top + fm.height(), width, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        ShownText::elided(sfm, species, width));
        }
        p->restore();
    }

    // A click anywhere on the line ticks it, and so does Space.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // The base class is left out, so its own handling of check boxes cannot flip the tick a
        // second time. The answer is false when the event is no press or the model refuses the
        // change.
        return TickRow::pressOf(event, option.rect) != TickRow::Press::None && TickRow::toggle(model, index);
    }

private:
    CroppedPictures *m_pictures;
};

// ------------------------------------------------------------------- view

TreeCheckList::TreeCheckList(TreeCheckModel *model, QWidget *parent) : TreeTickView(model, kLineHeight, parent)
{
    // The list is the delegate's parent because setItemDelegate does not take ownership.
    // m_pictures comes from the base class, which is already built here.
    setItemDelegate(new Delegate(m_pictures, this));
}

} // namespace ormelune
