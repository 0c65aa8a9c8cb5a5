/*
 * Feeds and draws a list of tickable works: the model holds the rows and the set of ticked uuids,
 * the delegate paints a row and turns clicks and keys into ticks. A tick travels from editorEvent
 * to the model's setData, which updates the set, signals dataChanged for the row and then emits
 * toggled. A set pushed in by setSelected signals dataChanged too but never toggled, so an owner
 * can hand its state back without a loop. Painting and hit tests share checkRect and photosRect,
 * so both must pass the same rectangle: the item's rect less the gap.
 */
#include "screens/pdf/pdf_work_list.h"
#include "widgets/shown_text.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace ormelune {

namespace {

// Sizes in pixels. kGap is blank space at the foot of an item: sizeHint adds it, paint and
// editorEvent take it off again.
constexpr int kPad = 8;
constexpr int kGap = 6;
constexpr int kBox = 18;
constexpr int kPhotos = 28;

} // namespace

void PdfWorkListModel::setRows(const QList<Work> &rows, const QSet<QString> &selected)
{
    beginResetModel();
    m_rows = rows;
    m_selected = selected;
    m_index.clear();
    // Maps a uuid to its row for rowOf; if a uuid came twice, the later row would win.
    for (int i = 0; i < m_rows.size(); ++i)
        m_index.insert(m_rows.at(i).uuid, i);
    endResetModel();
}

void PdfWorkListModel::setSelected(const QSet<QString> &selected)
{
    // The old set is kept for the comparison while data() already answers from the new one, which
    // views read on dataChanged. With a and b ticked before and b and c now, only the rows of a
    // and c are signalled.
    const QSet<QString> before = m_selected;
    m_selected = selected;
    for (int i = 0; i < m_rows.size(); ++i) {
        const QString &uuid = m_rows.at(i).uuid;
        if (before.contains(uuid) != selected.contains(uuid))
            Q_EMIT dataChanged(index(i), index(i), {Qt::CheckStateRole, Qt::AccessibleTextRole});
    }
}

int PdfWorkListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, meaning one of its rows, has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PdfWorkListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Work &row = m_rows.at(index.row());
    const bool ticked = m_selected.contains(row.uuid);
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return row.title;
    case Qt::AccessibleTextRole:
        return row.title + (ticked ? QStringLiteral(", cochée") : QStringLiteral(", non cochée"));
    case Qt::CheckStateRole: return ticked ? Qt::Checked : Qt::Unchecked;
    case UuidRole: return row.uuid;
    case LabelRole: return row.label;
    case CategoryRole: return row.category;
    case CommentRole: return row.comment;
    case ColorRole: return row.color;
    case HasPhotosRole: return row.hasPhotos;
    default: return {};
    }
}

bool PdfWorkListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= m_rows.size())
        return false;
    // A copy, since a slot run by the signals below may call setRows and replace the row it came
    // from.
    const QString uuid = m_rows.at(index.row()).uuid;
    const bool on = value.toInt() == Qt::Checked;
    // Already in the wanted state: accepted without a signal, so toggled stands for a real change.
    if (m_selected.contains(uuid) == on)
        return true;
    if (on)
        m_selected.insert(uuid);
    else
        m_selected.remove(uuid);
    // The set is updated before either signal, so a slot that calls setSelected with the same set
    // finds no row to change.
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole, Qt::AccessibleTextRole});
    Q_EMIT toggled(uuid, on);
    return true;
}

Qt::ItemFlags PdfWorkListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

QRect PdfWorkDelegate::checkRect(const QRect &row)
{
    return QRect(row.left() + kPad, row.top() + kPad, kBox, kBox);
}

// QRect::right() is the last pixel inside, hence the + 1. In a row 200 wide starting at 0, right()
// is 199, so the mark covers 164 to 191 and leaves 8 pixels clear.
QRect PdfWorkDelegate::photosRect(const QRect &row)
{
    return QRect(row.right() - kPad - kPhotos + 1, row.top() + kPad / 2, kPhotos, kPhotos);
}

QSize PdfWorkDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int line = option.fontMetrics.lineSpacing();
    int lines = 1;
    if (!index.data(PdfWorkListModel::CategoryRole).toString().isEmpty())
        ++lines;
    if (!index.data(PdfWorkListModel::CommentRole).toString().isEmpty())
        ++lines;
    // The height must hold the lines paint draws. With a line of 16, a title alone gives max(36,
    // 32) + 6 = 42, and title, category and comment give max(36, 64) + 6 = 70.
    return QSize(200, std::max(kPhotos + kPad, 2 * kPad + lines * line) + kGap);
}

void PdfWorkDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect row = option.rect.adjusted(0, 0, 0, -kGap);
    const QPalette &pal = option.palette;
    QColor face = pal.color(QPalette::Base);
    if (option.state & QStyle::State_Selected)
        face = pal.color(QPalette::AlternateBase);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(pal.color(QPalette::Mid), 1));
    painter->setBrush(face);
    // Moved in by half a pixel so that the antialiased one-pixel outline falls on whole pixels
    // instead of blurring over two.
    painter->drawRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(pal.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(row).adjusted(1, 1, -1, -1), 8, 8);
    }

    QStyleOptionButton box;
    box.rect = checkRect(row);
    box.palette = pal;
    box.state = QStyle::State_Enabled
        | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);

    const QFontMetrics &fm = option.fontMetrics;
    const int line = fm.lineSpacing();
    const QRect photos = photosRect(row);
    // With the row at 0 the box ends at pixel 25, so the dot starts at 34 and the text, 18 further
    // on, at 52.
    int x = box.rect.right() + 1 + kPad;
    const int right = photos.left() - kPad;
    int y = row.top() + kPad;
    painter->setPen(Qt::NoPen);
    painter->setBrush(index.data(PdfWorkListModel::ColorRole).value<QColor>());
    painter->drawEllipse(QRect(x, y + (line - 10) / 2, 10, 10));
    x += 18;
    // The grower's words are drawn as text, never read as markup.
    painter->setPen(pal.color(QPalette::Text));
    // Draws one line and moves y down for the next. On a very narrow row the width stops at 0
    // instead of going negative.
    const auto drawLine = [&](const QString &text) {
        painter->drawText(QRect(x, y, std::max(0, right - x), line), Qt::AlignLeft | Qt::AlignVCenter,
                          ShownText::elided(fm, text, std::max(0, right - x)));
        y += line;
    };
    drawLine(index.data(PdfWorkListModel::TitleRole).toString());
    painter->setPen(pal.color(QPalette::PlaceholderText));
    for (int role : {int(PdfWorkListModel::CategoryRole), int(PdfWorkListModel::CommentRole)}) {
        const QString text = index.data(role).toString();
        // An empty text takes no line, as in sizeHint, and line breaks become spaces so that a
        // comment stays on the single line counted for it.
        if (!text.isEmpty())
            drawLine(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    painter->setPen(pal.color(QPalette::Text));
    painter->drawText(photos, Qt::AlignCenter,
                      index.data(PdfWorkListModel::HasPhotosRole).toBool() ? QStringLiteral("▣") : QStringLiteral("▢"));
    painter->restore();
}

bool PdfWorkDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    const QRect row = option.rect.adjusted(0, 0, 0, -kGap);
    // The release acts. A double click is only swallowed, because Qt sends another release after
    // it, and acting on both would count one click twice. A press falls through to false, which
    // leaves selection to the view.
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPoint at = mouse->position().toPoint();
        if (photosRect(row).contains(at)) {
            if (event->type() == QEvent::MouseButtonRelease)
                Q_EMIT photosClicked(index);
            return true;
        }
        // The target is the box grown by kPad on each side: 34 by 34 pixels from the row's corner.
        if (checkRect(row).adjusted(-kPad, -kPad, kPad, kPad).contains(at)) {
            if (event->type() == QEvent::MouseButtonRelease) {
                const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            }
            return true;
        }
        return false;
    }
    // The keyboard takes the same setData path as the mouse, so toggled is emitted either way.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Select) {
            const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
    }
    return false;
}

} // namespace ormelune
