/*
 * Builds the widgets the card pages share and turns their signals into the virtual calls that each
 * page answers. A page's constructor calls buildPage first, since the search field, the grid and
 * the line for an empty grid do not exist before it. Typing updates m_query and then calls
 * queryChanged; choosing a size updates m_gridCount, then calls refresh and storeGridCount. A page
 * hands its cards back through showCards, which applies the current size.
 */
#include "screens/collection/collection_grid_page.h"

#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/floating_button_stack.h"
#include "widgets/grid_column_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/search_bar_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

CollectionGridPage::CollectionGridPage(const QString &title, QWidget *parent) : ScreenPage(title, parent) { }

QToolButton *CollectionGridPage::addBarButton(const QString &name, const QString &tip, const QIcon &icon)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    addAppBarAction(button);
    return button;
}

// Derived constructors can call this although it leads to pure virtual methods: those calls sit in
// lambdas that run on later signals, when the page is fully built.
void CollectionGridPage::buildPage(const Look &look, const std::function<void(QVBoxLayout *layout)> &afterSearch)
{
    QToolButton *columns =
        addBarButton(QStringLiteral("gridColumnsButton"), QStringLiteral("Changer la taille des miniatures"),
                     LineIcons::grid(2, Qt::white));
    connect(columns, &QToolButton::clicked, this, &CollectionGridPage::chooseGridColumns);

    m_search = new SearchBarField(look.searchPlaceholder, QMargins(12, 12, 12, 4), body());
    m_search->setObjectName(look.searchName);
    connect(m_search, &SearchBarField::changed, this, [this](const QString &text) {
        m_query = text;
        queryChanged();
    });
    connect(m_search, &SearchBarField::cleared, this, [this] {
        m_query.clear();
        queryChanged();
    });

    m_layout = new QVBoxLayout(body());
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_search);
    if (afterSearch)
        afterSearch(m_layout);

    m_empty = new QLabel(body());
    m_empty->setObjectName(look.emptyName);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setStyleSheet(
        AppTheme::css(QStringLiteral("color: @textMuted; font-size: @fontBodyLarge; padding: 24px;")));

    m_grid = new CollectionGridView(body());
    m_grid->setObjectName(look.gridName);
    m_grid->setPlaceholderIcon(look.placeholderIcon);
    connect(m_grid, &CollectionGridView::activated, this, [this](int index) { openCard(index); });
    connect(m_grid, &CollectionGridView::deleteRequested, this, [this](int index) { askDelete(index); });

    // Both get the same stretch, and showCards leaves one of them visible, so whichever it is
    // fills the room under the search field.
    m_layout->addWidget(m_empty, 1);
    m_layout->addWidget(m_grid, 1);

    auto *fabs = new FloatingButtonStack(body());
    QPushButton *add = fabs->addButton(LineIcons::plus(Qt::white), QStringLiteral("Ajouter"), AppTheme::primary,
                                       QStringLiteral("Ajouter"));
    add->setObjectName(look.addName);
    setKeyAction(KeyAction::New, add);
    setKeyAction(KeyAction::Find, m_search->lineEdit());
    connect(add, &QPushButton::clicked, this, [this] { openAdd(); });
}

void CollectionGridPage::takeStoredGridCount(qint64 count)
{
    // Compared before the narrowing to int, so a huge stored number cannot wrap into a valid size.
    // A stored 3 leaves the default of 2.
    if (count == 2 || count == 4 || count == 6)
        m_gridCount = int(count);
}

void CollectionGridPage::showCards(const QList<CollectionGridView::Item> &items, const QString &emptyText)
{
    if (items.isEmpty())
        m_empty->setText(emptyText);
    m_empty->setVisible(items.isEmpty());
    m_grid->setVisible(!items.isEmpty());
    m_grid->setColumnCount(m_gridCount);
    // Also run with an empty list, so that the hidden grid does not keep the cards of the previous
    // one.
    m_grid->setItems(items);
}

void CollectionGridPage::chooseGridColumns()
{
    // The answer comes through a callback, by which time the page may be gone.
    QPointer<CollectionGridPage> self(this);
    showGridColumnDialog(this, [self](std::optional<int> n) {
        if (!self || !n || *n == self->m_gridCount)
            return;
        self->m_gridCount = *n;
        // Shown before it is stored: if storing fails, the new size still holds for as long as
        // this page lives.
        self->refresh();
        try {
            self->storeGridCount(*n);
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Taille des miniatures non enregistrée : ") + errorText(e));
        }
    });
}

} // namespace ormelune
