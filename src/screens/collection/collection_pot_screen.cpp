#include "screens/collection/collection_pot_screen.h"

#include "repositories/pot_repository.h"
#include "screens/collection/add_pot_screen.h"
#include "screens/collection/grid_delete.h"
#include "screens/collection/pot_detail_screen.h"
#include "services/catalogue/pot_deletion.h"
#include "storage/app_config_service.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/collection_grid_view.h"
#include "widgets/floating_button_stack.h"
#include "widgets/grid_column_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/search_bar_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

CollectionPotScreen::CollectionPotScreen(QWidget *parent) : ScreenPage(QStringLiteral("Collection de Pots"), parent)
{
    setObjectName(QStringLiteral("collectionPotScreen"));

    auto *columns = new QToolButton(this);
    columns->setObjectName(QStringLiteral("gridColumnsButton"));
    columns->setToolTip(QStringLiteral("Changer la taille des miniatures"));
    columns->setAccessibleName(columns->toolTip());
    columns->setIcon(LineIcons::grid(2, Qt::white));
    columns->setIconSize(QSize(24, 24));
    addAppBarAction(columns);
    connect(columns, &QToolButton::clicked, this, &CollectionPotScreen::chooseGridColumns);

    m_search = new SearchBarField(QStringLiteral("Rechercher un pot (nom, forme, couleur...)"), QMargins(12, 12, 12, 4),
                                  body());
    m_search->setObjectName(QStringLiteral("potSearch"));
    connect(m_search, &SearchBarField::changed, this, [this](const QString &text) {
        m_query = text;
        loadPots();
    });
    connect(m_search, &SearchBarField::cleared, this, [this] {
        m_query.clear();
        loadPots();
    });

    m_empty = new QLabel(body());
    m_empty->setObjectName(QStringLiteral("potEmptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setStyleSheet(
        AppTheme::css(QStringLiteral("color: @textMuted; font-size: @fontBodyLarge; padding: 24px;")));

    m_grid = new CollectionGridView(body());
    m_grid->setObjectName(QStringLiteral("potGrid"));
    m_grid->setPlaceholderIcon(LineIcons::storageBox(AppTheme::textHint));
    m_grid->setSubtitleItalic(true);
    m_grid->setCaptionDivider(true);
    connect(m_grid, &CollectionGridView::activated, this, [this](int index) {
        if (index >= 0 && index < m_pots.size())
            openPotDetail(m_pots.at(index));
    });
    connect(m_grid, &CollectionGridView::deleteRequested, this, &CollectionPotScreen::askDelete);

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_search);
    layout->addWidget(m_empty, 1);
    layout->addWidget(m_grid, 1);

    auto *fabs = new FloatingButtonStack(body());
    QPushButton *add = fabs->addButton(LineIcons::plus(Qt::white), QStringLiteral("Ajouter"), AppTheme::primary,
                                       QStringLiteral("Ajouter"));
    setKeyAction(KeyAction::New, add);
    setKeyAction(KeyAction::Find, m_search->lineEdit());
    add->setObjectName(QStringLiteral("addPotButton"));
    connect(add, &QPushButton::clicked, this, &CollectionPotScreen::openAddPotScreen);

    loadGridPreference();
    loadPots();
}

void CollectionPotScreen::loadGridPreference()
{
    const qint64 count = AppConfigService::load().potGridCount;
    if (count == 2 || count == 4 || count == 6)
        m_gridCount = int(count);
}

void CollectionPotScreen::loadPots()
{
    const QString q = m_query.trimmed();
    try {
        m_pots = q.isEmpty() ? PotRepository::instance().fetchAllPots() : PotRepository::instance().searchPots(q);
    } catch (const std::exception &e) {
        // What was shown stays; the reason goes to the console.
        Log::console(QStringLiteral("⚠️ Collection de pots illisible : ") + errorText(e));
    }
    refresh();
}

void CollectionPotScreen::refresh()
{
    if (m_pots.isEmpty())
        m_empty->setText(m_query.isEmpty() ? QStringLiteral("Aucun pot enregistré pour le moment 🏺")
                                           : QStringLiteral("Aucun pot ne correspond à cette recherche."));
    m_empty->setVisible(m_pots.isEmpty());
    m_grid->setVisible(!m_pots.isEmpty());
    QList<CollectionGridView::Item> items;
    items.reserve(m_pots.size());
    for (const Pot &pot : m_pots)
        items.append({pot.coverPhotoPath().value_or(QString()), pot.nom(), pot.forme().value_or(QString())});
    m_grid->setColumnCount(m_gridCount);
    m_grid->setItems(items);
}

void CollectionPotScreen::chooseGridColumns()
{
    QPointer<CollectionPotScreen> self(this);
    showGridColumnDialog(this, [self](std::optional<int> n) {
        if (!self || !n || *n == self->m_gridCount)
            return;
        self->m_gridCount = *n;
        self->refresh();
        self->saveGridPreference(*n);
    });
}

void CollectionPotScreen::saveGridPreference(int count)
{
    try {
        AppConfigService::save(AppConfigService::load().copyWith({.potGridCount = count}));
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Taille des miniatures non enregistrée : ") + errorText(e));
    }
}

void CollectionPotScreen::askDelete(int index)
{
    if (index < 0 || index >= m_pots.size())
        return;
    const Pot pot = m_pots.at(index);
    confirmGridDelete(
        this,
        {QStringLiteral("Supprimer ce pot ?"), pot.nom(), QStringLiteral("❌ Erreur lors de la suppression du pot : "),
         QStringLiteral("Erreur lors de la suppression du pot")},
        [uuid = pot.uuid()] { PotDeletion::deletePot(uuid); }, [this] { loadPots(); });
}

void CollectionPotScreen::openPotDetail(const Pot &pot)
{
    // The pot page returns true after deleting its pot and nothing
    // otherwise: the grid reloads either way.
    Navigator::pushAndReload(
        this, new PotDetailScreen(pot), [this] { loadPots(); }, Navigator::Reload::Always);
}

void CollectionPotScreen::openAddPotScreen()
{
    Navigator::pushAndReload(this, new AddPotScreen, [this] { loadPots(); });
}

} // namespace ormelune
