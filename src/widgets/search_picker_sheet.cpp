/*
 * Shows a searchable list in an overlay and records which entry was picked. Typed text goes
 * through applySearch() to the model, which rebuilds its rows as indices into the entries; the
 * delegate paints those rows from the model's roles. A click, an activated row and the keys handed
 * to PickerKeys meet in choose(), which turns the row back into an index of the given list, stores
 * it in m_chosen and accepts. The close button and the "all" option reject instead, without
 * touching m_chosen.
 */
#include "widgets/search_picker_sheet.h"

#include "utils/helpers.h"
#include "widgets/app_theme.h"
#include "widgets/line_icons.h"
#include "widgets/picker_keys.h"
#include "widgets/shown_text.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

namespace {

constexpr int kSubtitleRole = Qt::UserRole + 1;
constexpr int kCheckedRole = Qt::UserRole + 2;
constexpr int kLastRole = Qt::UserRole + 3;

const QColor kCheckGreen(0x43, 0xA0, 0x47);
const QColor kGreyText(0x61, 0x61, 0x61);
const QColor kDivider(0xE4, 0xE1, 0xD8);

} // namespace

// The entries as given, their search keys computed once, and the rows of
// the current filter as indices into them.
class SearchPickerSheet::Model : public QAbstractListModel
{
public:
    Model(QList<Entry> entries, std::optional<QString> selectedLabel, QObject *parent)
        : QAbstractListModel(parent), m_entries(std::move(entries)), m_selected(std::move(selectedLabel))
    {
        // Both lists share one index: m_keys[i] holds the normalized label and subtitle of
        // m_entries[i]. They must be filled before setQuery(), which reads m_keys[i] even for an
        // empty query.
        m_keys.reserve(m_entries.size());
        for (const Entry &e : m_entries)
            m_keys.append({normalizeForCompare(e.label), normalizeForCompare(e.subtitle)});
        setQuery(QString());
    }

    void setQuery(const QString &text)
    {
        // Normalized like the keys, so that typed text and entries compare on the same terms; text
        // that normalizes to nothing lists all entries in their given order.
        const QString q = normalizeForCompare(text);
        // A reset rather than row inserts and removals: the attached view drops its current index,
        // which is why applySearch() highlights again afterwards.
        beginResetModel();
        m_rows.clear();
        m_rows.reserve(m_entries.size());
        // The label typed whole first, then the labels that begin with it,
        // then the rest that holds it somewhere; each group in the given
        // order. So "ligature" puts "Ligature" above "Déligature", and the
        // first entry is the one the grower was typing.
        QList<int> starting, containing;
        for (int i = 0; i < m_entries.size(); ++i) {
            const QString &label = m_keys[i].first;
            if (q.isEmpty())
                m_rows.append(i);
            else if (label == q)
                m_rows.append(i);
            else if (label.startsWith(q))
                starting.append(i);
            else if (label.contains(q) || m_keys[i].second.contains(q))
                containing.append(i);
        }
        // Whole matches are already in m_rows. With the keys "grand pin", "pinson", "pin" and the
        // query "pin", m_rows starts as [2], then gains [1] and [0].
        m_rows += starting;
        m_rows += containing;
        endResetModel();
    }

    // Turns a row of the current filter into an index of the entries, or -1 when the row is
    // outside it, as with the row -1 of an invalid index.
    int entryIndex(int row) const { return row >= 0 && row < m_rows.size() ? m_rows[row] : -1; }
    // Looks at all entries, not just the filtered rows, so the answer holds for whatever is typed
    // later.
    bool anySubtitle() const
    {
        return std::any_of(m_entries.cbegin(), m_entries.cend(), [](const Entry &e) { return !e.subtitle.isEmpty(); });
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const int i = entryIndex(index.row());
        if (i < 0)
            return {};
        const Entry &e = m_entries[i];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return e.label;
        case Qt::DecorationRole: return e.leading.isNull() ? QVariant() : QVariant(e.leading);
        case kSubtitleRole: return e.subtitle;
        // The mark goes by label, so two entries with the same label are both checked. Without a
        // selected label none is, which differs from an empty one: that would check an entry whose
        // label is empty.
        case kCheckedRole: return m_selected.has_value() && *m_selected == e.label;
        case kLastRole: return index.row() == m_rows.size() - 1;
        default: return {};
        }
    }

private:
    QList<Entry> m_entries;
    QList<QPair<QString, QString>> m_keys;
    std::optional<QString> m_selected;
    QList<int> m_rows;
};

// One entry: its mark, label, optional second line and the check mark of
// the current choice, with a divider below all but the last.
class SearchPickerSheet::Delegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool twoLines = !index.data(kSubtitleRole).toString().isEmpty();
        const QFontMetrics fm(option.font);
        // With a font 16 pixels high, a single line asks for 16 + 26 = 42 and two lines for 32 +
        // 22 = 54. The width is nominal, since paint() works from the rectangle it is given.
        return {100, fm.height() * (twoLines ? 2 : 1) + (twoLines ? 22 : 26)};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus | QStyle::State_Selected))
            p->fillRect(r, AppTheme::surfaceTint);

        // left and right close in on the text as the icon and check mark take their room. In a row
        // 300 wide from x = 0, the text spans 16 to 283, or 56 to 249 with both, which leaves 193
        // for textWidth.
        int left = r.left() + 16;
        const QIcon leading = index.data(Qt::DecorationRole).value<QIcon>();
        if (!leading.isNull()) {
            leading.paint(p, QRect(left, r.center().y() - 12, 24, 24));
            left += 24 + 16;
        }
        int right = r.right() - 16;
        if (index.data(kCheckedRole).toBool()) {
            LineIcons::check(kCheckGreen).paint(p, QRect(right - 22, r.center().y() - 11, 22, 22));
            right -= 22 + 12;
        }

        const QString label = index.data(Qt::DisplayRole).toString();
        const QString subtitle = index.data(kSubtitleRole).toString();
        const QFontMetrics fm(option.font);
        const int textWidth = qMax(0, right - left);
        p->setFont(option.font);
        p->setPen(Qt::black);
        if (subtitle.isEmpty()) {
            p->drawText(QRect(left, r.top(), textWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                        ShownText::elided(fm, label, textWidth));
        } else {
            // Centres both lines and the 2-pixel gap as one block: a row 54 high with a 16-pixel
            // font gives (54 - 32 - 2) / 2 = 10 above the label.
            const int top = r.top() + (r.height() - 2 * fm.height() - 2) / 2;
            p->drawText(QRect(left, top, textWidth, fm.height()), Qt::AlignLeft,
                        ShownText::elided(fm, label, textWidth));
            QFont small = option.font;
            small.setPointSizeF(option.font.pointSizeF() * 0.9);
            const QFontMetrics sfm(small);
            p->setFont(small);
            p->setPen(kGreyText);
            p->drawText(QRect(left, top + fm.height() + 2, textWidth, fm.height()), Qt::AlignLeft,
                        ShownText::elided(sfm, subtitle, textWidth));
        }
        if (!index.data(kLastRole).toBool()) {
            p->setPen(kDivider);
            p->drawLine(r.left() + 16, r.bottom(), r.right() - 16, r.bottom());
        }
        p->restore();
    }
};

// Keeps the width within 300 to 480 and the height within 300 to 600. A 1000 by 700 window gives
// 904, held to 480, by 525; a window height of 350 gives 263, raised to 300.
QSize SearchPickerSheet::dialogSize(const QSize &window)
{
    return {qBound(300, window.width() - 96, 480), qBound(300, qRound(0.75 * window.height()), 600)};
}

int SearchPickerSheet::sheetHeight(const QSize &window)
{
    return qRound(0.8 * window.height());
}

SearchPickerSheet::SearchPickerSheet(QWidget *context, const QString &title, QList<Entry> entries,
                                     const std::optional<QString> &selectedLabel, bool showAllOption,
                                     const QString &allOptionLabel)
    : OverlayDialog(context)
{
    setObjectName(QStringLiteral("searchPickerSheet"));
    // Placement and size use the same threshold and have to move together: past it a centred
    // dialog, up to and including it a sheet as wide as the window.
    setPlacementChooser(
        [](QSize window) { return window.width() > kSheetMaxWidth ? Placement::Centered : Placement::BottomSheet; });
    setPanelSizer([](QSize window) {
        return window.width() > kSheetMaxWidth ? dialogSize(window) : QSize(window.width(), sheetHeight(window));
    });

    auto *handle = new QFrame(panel());
    handle->setObjectName(QStringLiteral("pickerHandle"));
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(
        AppTheme::css(QStringLiteral("#pickerHandle { background: @sandDark; border-radius: 2px; }")));

    auto *titleLabel = new QLabel(title, panel());
    titleLabel->setObjectName(QStringLiteral("pickerTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet(AppTheme::css(QStringLiteral("font-weight: 700; font-size: @fontCardTitle;")));

    auto *close = new QToolButton(panel());
    close->setObjectName(QStringLiteral("pickerCloseButton"));
    close->setIcon(LineIcons::cross(AppTheme::textStrong));
    close->setIconSize(QSize(20, 20));
    close->setToolTip(QStringLiteral("Fermer"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    auto *searchLabel = new QLabel(QStringLiteral("Recherche"), panel());
    searchLabel->setProperty("fieldLabel", true);

    m_search = new QLineEdit(panel());
    m_search->setObjectName(QStringLiteral("pickerSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Saisissez pour filtrer…"));
    m_search->addAction(LineIcons::magnifier(kGreyText), QLineEdit::LeadingPosition);
    auto *clear = m_search->addAction(LineIcons::cross(kGreyText), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("pickerSearchClear"));
    clear->setToolTip(QStringLiteral("Effacer"));
    clear->setVisible(false);
    connect(clear, &QAction::triggered, m_search, &QLineEdit::clear);
    connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString &text) {
        clear->setVisible(!text.isEmpty());
        applySearch(text);
    });

    m_model = new Model(std::move(entries), selectedLabel, this);
    m_list = new QListView(panel());
    m_list->setObjectName(QStringLiteral("pickerList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new Delegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Uniform sizes let the view measure one row and reuse the result, which suits a list without
    // subtitles; a mix would give rows of two heights.
    m_list->setUniformItemSizes(!m_model->anySubtitle());
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    // The highlighted entry is the one Return takes.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    // Some platform styles activate a row on a single click, so one click can send both signals;
    // choose() ignores the second.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) { choose(index.row()); });

    m_empty = new QLabel(QStringLiteral("Aucun résultat"), panel());
    m_empty->setObjectName(QStringLiteral("pickerEmptyLabel"));
    m_empty->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(m_empty, AppTheme::Role::Secondary);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(titleLabel, 1);
    header->addWidget(close, 0, Qt::AlignTop);

    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(16, 8, 16, 12);
    layout->setSpacing(AppTheme::kGap);
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    layout->addLayout(header);
    layout->addSpacing(2);
    layout->addWidget(searchLabel);
    layout->addWidget(m_search);

    if (showAllOption) {
        auto *all = new QPushButton(LineIcons::clearAll(AppTheme::textStrong), allOptionLabel, panel());
        all->setObjectName(QStringLiteral("pickerAllOption"));
        all->setCursor(Qt::PointingHandCursor);
        all->setIconSize(QSize(22, 22));
        all->setStyleSheet(AppTheme::css(
            QStringLiteral("QPushButton { background: transparent; color: black; font-weight: 400; text-align: left;"
                           " padding: 12px 16px; border-radius: @chipRadius; }"
                           "QPushButton:hover { background: @surfaceTint; }")));
        connect(all, &QPushButton::clicked, this, &QDialog::reject);
        auto *divider = new QFrame(panel());
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(AppTheme::css(QStringLiteral("color: @sandLight;")));
        layout->addWidget(all);
        layout->addWidget(divider);
    }
    layout->addWidget(m_list, 1);
    layout->addWidget(m_empty, 1);
    // The list and the label share the remaining height, and one of the two is shown at a time. No
    // row is highlighted yet, since applySearch() hasn't run.
    m_empty->setVisible(m_model->rowCount() == 0);
    m_list->setVisible(m_model->rowCount() > 0);

    setFocusProxy(m_search);
    // The callbacks query the model and the list when called, so they follow the current filter,
    // and take goes through choose() with the same checks as a click.
    new PickerKeys(m_search, m_list,
                   {.count = [this] { return m_model->rowCount(); },
                    .current = [this] { return m_list->currentIndex().row(); },
                    .setCurrent = [this](int row) { highlight(row); },
                    .take = [this](int row) { choose(row); }});
}

// Runs the filter, swaps the list and the empty label, then restores a highlight, since the
// model's reset has cleared it. Blank text leaves nothing highlighted.
void SearchPickerSheet::applySearch(const QString &text)
{
    m_model->setQuery(text);
    const bool empty = m_model->rowCount() == 0;
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    // The best match of what is typed stands out: Return takes it.
    if (!empty && !text.trimmed().isEmpty())
        highlight(0);
}

int SearchPickerSheet::highlightedRow() const
{
    return m_list->currentIndex().row();
}

void SearchPickerSheet::highlight(int row)
{
    const QModelIndex index = m_model->index(row);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index);
}

QStringList SearchPickerSheet::shownLabels() const
{
    QStringList labels;
    for (int row = 0; row < m_model->rowCount(); ++row)
        labels.append(m_model->index(row).data().toString());
    return labels;
}

bool SearchPickerSheet::isMarked(int row) const
{
    return m_model->index(row).data(kCheckedRole).toBool();
}

int SearchPickerSheet::shownCount() const
{
    return m_model->rowCount();
}

void SearchPickerSheet::choose(int row)
{
    // The row is resolved under the current filter: with m_rows at [4, 1], row 0 stores entry 4
    // and row 1 entry 1.
    const int index = m_model->entryIndex(row);
    // A row outside the filter, a second pick and a signal arriving while the sheet is hidden are
    // dropped, so the first choice stands.
    if (index < 0 || m_chosen >= 0 || !isVisible())
        return;
    // Set before accept(), whose signals may lead straight to code that reads the choice.
    m_chosen = index;
    accept();
}

} // namespace ormelune
