/*
 * Paints each tree line from the model's roles and turns a key press or a click into a tick. The
 * view keeps no tick state of its own: both ways of ticking end in toggle, which reads the check
 * state from the model and writes the opposite back, and the delegate reads it again when it
 * paints. The delegate keeps a pointer to the view, from which it takes the style, the focus, the
 * current line and the cover pictures.
 */
#include "screens/care/programmes/apply_tree_list.h"

#include "widgets/app_theme.h"
#include "widgets/cropped_pictures.h"
#include "widgets/focus_ring.h"
#include "widgets/shown_text.h"
#include "widgets/tree_check_model.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

namespace ormelune {

namespace {

constexpr int kAvatar = 36;
constexpr int kLeft = 8;
constexpr int kRight = 12;
constexpr int kSpacing = 12;

// Shift, Ctrl or Alt held down makes it another key, left to QListView. The keypad flag is let
// through, as it only tells where the key sits.
bool isTick(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Space || key->key() == Qt::Key_Select)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Whatever is not Checked, a partial tick included, becomes Checked. An invalid index, such as the
// current one of an empty list, changes nothing.
void toggle(QAbstractItemModel *model, const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const bool on = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

} // namespace

// --------------------------------------------------------------- delegate

class ApplyTreeList::Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(ApplyTreeList *view) : QStyledItemDelegate(view), m_view(view) { }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {100, kLineHeight}; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver) {
            QPainterPath line;
            line.addRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 8, 8);
            p->fillPath(line, AppTheme::surfaceTint);
        }

        QStyleOptionButton box;
        box.state = QStyle::State_Enabled
            | (index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On
                                                                                     : QStyle::State_Off);
        QStyle *style = m_view->style();
        const QSize boxSize(style->pixelMetric(QStyle::PM_IndicatorWidth, &box, m_view),
                            style->pixelMetric(QStyle::PM_IndicatorHeight, &box, m_view));
        box.rect = QRect(QPoint(r.left() + kLeft, r.center().y() - boxSize.height() / 2), boxSize);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, m_view);

        const QRect avatar(r.right() - kRight - kAvatar + 1, r.center().y() - kAvatar / 2, kAvatar, kAvatar);
        paintAvatar(p, avatar, index);

        const int left = box.rect.right() + 1 + kSpacing;
        // With a box 18 wide in that same line, the text starts at 8 + 18 + 12 = 38 and gets 352 -
        // 12 - 38 = 302 pixels. A line too narrow gives 0, not a negative width.
        const int width = qMax(0, avatar.left() - kSpacing - left);
        const QString name = index.data(Qt::DisplayRole).toString();
        const QString species = index.data(TreeCheckModel::SpeciesRole).toString();
        QFont nameFont = option.font;
        nameFont.setWeight(QFont::Medium);
        const QFontMetrics fm(nameFont);
        QFont small = option.font;
        small.setPixelSize(AppTheme::px(AppTheme::TextSize::Small));
        const QFontMetrics sfm(small);
        // Name and species are centred as one block: heights of 18 and 14 in a line of 50 start at
        // 9, and a name alone starts at 16.
        const int block = fm.height() + (species.isEmpty() ? 0 : sfm.height());
        const int top = r.top() + (r.height() - block) / 2;
        p->setFont(nameFont);
        p->setPen(AppTheme::textPrimary);
        p->drawText(QRect(left, top, width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    ShownText::elided(fm, name, width));
        if (!species.isEmpty()) {
            p->setFont(small);
            p->setPen(AppTheme::textMuted);
            p->drawText(QRect(left, top + fm.height(), width, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        ShownText::elided(sfm, species, width));
        }
        if (m_view->hasFocus() && m_view->currentIndex() == index)
            FocusRing::paint(*p, QRectF(r), 8);
        p->restore();
    }

private:
    // The cover cut round at the size it is drawn, else the first letter.
    void paintAvatar(QPainter *p, const QRect &area, const QModelIndex &index) const
    {
        const QString cover = index.data(TreeCheckModel::CoverRole).toString();
        bool unreadable = cover.isEmpty();
        if (!cover.isEmpty()) {
            // Three answers are told apart: an image is drawn, an empty optional is a picture
            // still awaited, and a null image is one that cannot be read. Only the last brings the
            // letter.
            const std::optional<QImage> disc =
                m_view->pictures()->picture(cover, area.size(), m_view->devicePixelRatioF(), area.width() / 2.0);
            if (disc && !disc->isNull()) {
                p->drawImage(area.topLeft(), *disc);
                return;
            }
            unreadable = disc.has_value();
        }
        QPainterPath round;
        round.addEllipse(QRectF(area));
        p->fillPath(round, AppTheme::tintStrong);
        if (!unreadable)
            return; // the picture is on its way
        // The bold font and the pen stay on the painter; paint sets its own before it draws the
        // texts.
        QFont bold = p->font();
        bold.setBold(true);
        p->setFont(bold);
        p->setPen(AppTheme::secondary);
        const QString letter = index.data(TreeCheckModel::LetterRole).toString();
        p->drawText(area, Qt::AlignCenter, letter.isEmpty() ? QStringLiteral("?") : letter);
    }

    ApplyTreeList *m_view;
};

// ------------------------------------------------------------------- view

ApplyTreeList::ApplyTreeList(TreeCheckModel *model, QWidget *parent) : TreeTickView(model, kLineHeight, parent)
{
    // The view does not own a delegate set on it; as its parent, it still deletes this one.
    setItemDelegate(new Delegate(this));
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::setMarkedInside(this);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
}

void ApplyTreeList::keyPressEvent(QKeyEvent *event)
{
    // A key held down ticks once: its repeats are accepted but do nothing, or the tick would
    // flicker on and off.
    if (isTick(event)) {
        if (!event->isAutoRepeat())
            toggle(m_model, currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ApplyTreeList::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    // A click anywhere on the line ticks it, as on its box (and so does the
    // second click of a double click).
    if (event->button() == Qt::LeftButton) {
        // Below the last line the index is invalid and nothing is ticked.
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && index == currentIndex())
            toggle(m_model, index);
    }
}

} // namespace ormelune
