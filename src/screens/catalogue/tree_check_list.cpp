#include "screens/catalogue/tree_check_list.h"

#include "screens/catalogue/group_entry_widgets.h"
#include "screens/catalogue/tick_row.h"
#include "utils/helpers.h"
#include "widgets/app_theme.h"
#include "widgets/cropped_pictures.h"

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

QString coverOf(const Bonsai &b)
{
    QString path = b.coverPhotoPath().value_or(QString());
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.trimmed().isEmpty() ? QString() : path;
}

} // namespace

// ------------------------------------------------------------------ model

TreeCheckModel::TreeCheckModel(QObject *parent) : QAbstractListModel(parent) { }

void TreeCheckModel::setTrees(QList<Bonsai> trees)
{
    beginResetModel();
    m_trees = std::move(trees);
    m_shown.clear();
    m_shown.reserve(m_trees.size());
    for (int i = 0; i < m_trees.size(); ++i)
        m_shown.append(i);
    endResetModel();
}

void TreeCheckModel::setSearch(const QString &text)
{
    beginResetModel();
    m_shown.clear();
    const bool all = text.trimmed().isEmpty();
    const QString needle = normalizeForCompare(text);
    for (int i = 0; i < m_trees.size(); ++i) {
        const Bonsai &b = m_trees.at(i);
        if (all || normalizeForCompare(b.nom()).contains(needle)
            || normalizeForCompare(b.espece().value_or(QString())).contains(needle))
            m_shown.append(i);
    }
    endResetModel();
}

QList<Bonsai> TreeCheckModel::shown() const
{
    QList<Bonsai> out;
    out.reserve(m_shown.size());
    for (const int i : m_shown)
        out.append(m_trees.at(i));
    return out;
}

void TreeCheckModel::setTicked(const QString &uuid, bool on)
{
    if (on == m_ticked.contains(uuid))
        return;
    if (on)
        m_ticked.insert(uuid);
    else
        m_ticked.remove(uuid);
    ticksChanged();
}

void TreeCheckModel::toggle(int row)
{
    if (row < 0 || row >= m_shown.size())
        return;
    const QString &uuid = m_trees.at(m_shown.at(row)).uuid();
    setTicked(uuid, !m_ticked.contains(uuid));
}

void TreeCheckModel::tickShown()
{
    for (const int i : std::as_const(m_shown))
        m_ticked.insert(m_trees.at(i).uuid());
    ticksChanged();
}

void TreeCheckModel::untickAll()
{
    m_ticked.clear();
    ticksChanged();
}

void TreeCheckModel::ticksChanged()
{
    if (!m_shown.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1), {Qt::CheckStateRole});
    Q_EMIT tickedChanged();
}

int TreeCheckModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant TreeCheckModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const Bonsai &b = m_trees.at(m_shown.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return b.nom();
    case Qt::CheckStateRole: return m_ticked.contains(b.uuid()) ? Qt::Checked : Qt::Unchecked;
    case UuidRole: return b.uuid();
    case SpeciesRole: return b.espece().value_or(QString());
    case CoverRole: return coverOf(b);
    case LetterRole: return b.nom().left(1).toUpper();
    default: return {};
    }
}

Qt::ItemFlags TreeCheckModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
}

bool TreeCheckModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= m_shown.size())
        return false;
    setTicked(m_trees.at(m_shown.at(index.row())).uuid(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

// --------------------------------------------------------------- delegate

class TreeCheckList::Delegate : public QStyledItemDelegate
{
public:
    Delegate(CroppedPictures *pictures, QObject *parent) : QStyledItemDelegate(parent), m_pictures(pictures) { }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {100, kLineHeight}; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
            p->fillRect(r, AppTheme::surfaceTint);

        QStyleOptionButton box;
        box.state = QStyle::State_Enabled
            | (index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On
                                                                                     : QStyle::State_Off);
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        const QSize boxSize(style->pixelMetric(QStyle::PM_IndicatorWidth, &box, view),
                            style->pixelMetric(QStyle::PM_IndicatorHeight, &box, view));
        box.rect = QRect(QPoint(r.left() + 8, r.center().y() - boxSize.height() / 2), boxSize);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, view);

        const QRect avatar(box.rect.right() + 12, r.center().y() - kAvatar / 2, kAvatar, kAvatar);
        GroupEntryWidgets::paintAvatar(p, avatar, index.data(TreeCheckModel::CoverRole).toString(),
                                       index.data(TreeCheckModel::LetterRole).toString(), m_pictures, view);

        const int left = avatar.right() + 12;
        const int width = qMax(0, r.right() - 8 - left);
        const QString name = index.data(Qt::DisplayRole).toString();
        const QString species = index.data(TreeCheckModel::SpeciesRole).toString();
        const QFontMetrics fm(option.font);
        QFont small = option.font;
        small.setPointSizeF(option.font.pointSizeF() * 0.88);
        const QFontMetrics sfm(small);
        const int block = fm.height() + (species.isEmpty() ? 0 : sfm.height());
        const int top = r.top() + (r.height() - block) / 2;
        p->setFont(option.font);
        p->setPen(AppTheme::textPrimary);
        p->drawText(QRect(left, top, width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(name, Qt::ElideRight, width));
        if (!species.isEmpty()) {
            p->setFont(small);
            p->setPen(AppTheme::textMuted);
            p->drawText(QRect(left, top + fm.height(), width, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        sfm.elidedText(species, Qt::ElideRight, width));
        }
        p->restore();
    }

    // A click anywhere on the line ticks it, and so does Space.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        return TickRow::pressOf(event, option.rect) != TickRow::Press::None && TickRow::toggle(model, index);
    }

private:
    CroppedPictures *m_pictures;
};

// ------------------------------------------------------------------- view

TreeCheckList::TreeCheckList(TreeCheckModel *model, QWidget *parent) : QListView(parent), m_model(model)
{
    setModel(model);
    m_pictures = new CroppedPictures(this);
    setItemDelegate(new Delegate(m_pictures, this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The page around scrolls; the list takes the height of its lines.
    const auto fit = [this] {
        setFixedHeight(qMax(0, m_model->rowCount() * kLineHeight));
        updateGeometry();
    };
    connect(model, &QAbstractItemModel::modelReset, this, fit);
    connect(model, &QAbstractItemModel::rowsInserted, this, fit);
    connect(model, &QAbstractItemModel::rowsRemoved, this, fit);
    fit();
    // A cover made on a worker thread: draw the lines again.
    connect(m_pictures, &CroppedPictures::ready, viewport(), qOverload<>(&QWidget::update));
}

QSize TreeCheckList::sizeHint() const
{
    return {QListView::sizeHint().width(), m_model->rowCount() * kLineHeight};
}

QSize TreeCheckList::minimumSizeHint() const
{
    return {0, m_model->rowCount() * kLineHeight};
}

QRect TreeCheckList::lineRect(const QString &uuid) const
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->index(row).data(TreeCheckModel::UuidRole).toString() == uuid)
            return visualRect(m_model->index(row)).translated(viewport()->pos());
    return {};
}

void TreeCheckList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    if (current.isValid())
        Q_EMIT currentLineMoved(visualRect(current).translated(viewport()->pos()));
}

} // namespace ormelune
