/*
 * Lists the pots by reading them from the repository on the calling thread, at construction, at
 * each change of the search text and after a pot page or a deletion. Every read goes through
 * loadPots, which fills m_pots and then calls refresh to make one card per pot. Cards and m_pots
 * share the same order, so the index the grid reports is an index into m_pots.
 */
#include "screens/collection/collection_pot_screen.h"

#include "repositories/pot_repository.h"
#include "screens/collection/add_pot_screen.h"
#include "screens/collection/grid_delete.h"
#include "screens/collection/pot_detail_screen.h"
#include "services/catalogue/pot_service.h"
#include "storage/app_config_service.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"

namespace ormelune {

CollectionPotScreen::CollectionPotScreen(QWidget *parent)
    : CollectionGridPage(QStringLiteral("Collection de Pots"), parent)
{
    setObjectName(QStringLiteral("collectionPotScreen"));
    buildPage({.searchPlaceholder = QStringLiteral("Rechercher un pot (nom, forme, couleur...)"),
               .searchName = QStringLiteral("potSearch"),
               .emptyName = QStringLiteral("potEmptyText"),
               .gridName = QStringLiteral("potGrid"),
               .addName = QStringLiteral("addPotButton"),
               .placeholderIcon = LineIcons::storageBox(AppTheme::textHint)});
    // m_grid is null until buildPage has run, and the stored size must be taken before loadPots
    // shows the first cards.
    m_grid->setSubtitleItalic(true);
    m_grid->setCaptionDivider(true);

    loadGridPreference();
    loadPots();
}

void CollectionPotScreen::loadGridPreference()
{
    takeStoredGridCount(AppConfigService::load().potGridCount);
}

void CollectionPotScreen::loadPots()
{
    // A text of spaces alone counts as no search and lists all the pots.
    const QString q = m_query.trimmed();
    try {
        m_pots = q.isEmpty() ? PotRepository::instance().fetchAllPots() : PotRepository::instance().searchPots(q);
    } catch (const std::exception &e) {
        // What was shown stays; the reason goes to the console.
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Collection de pots illisible : ") + errorText(e));
    }
    refresh();
}

void CollectionPotScreen::refresh()
{
    QList<CollectionGridView::Item> items;
    items.reserve(m_pots.size());
    for (const Pot &pot : m_pots)
        items.append({pot.coverPhotoPath().value_or(QString()), pot.nom(), pot.forme().value_or(QString())});
    showCards(items,
              m_query.isEmpty() ? QStringLiteral("Aucun pot enregistré pour le moment 🏺")
                                : QStringLiteral("Aucun pot ne correspond à cette recherche."));
}

void CollectionPotScreen::storeGridCount(int count)
{
    // The configuration is loaded anew and copied with one field changed, so the other settings
    // are written back as they stand.
    AppConfigService::save(AppConfigService::load().copyWith({.potGridCount = count}));
}

void CollectionPotScreen::openCard(int index)
{
    if (index >= 0 && index < m_pots.size())
        openPotDetail(m_pots.at(index));
}

void CollectionPotScreen::askDelete(int index)
{
    if (index < 0 || index >= m_pots.size())
        return;
    // A copy, with the uuid captured below instead of the index: m_pots may be read again while
    // the question is open, and the index could then mean another pot.
    const Pot pot = m_pots.at(index);
    confirmGridDelete(
        this,
        {QStringLiteral("Supprimer ce pot ?"), pot.nom(), QStringLiteral("❌ Erreur lors de la suppression du pot : "),
         QStringLiteral("Erreur lors de la suppression du pot")},
        [uuid = pot.uuid()] { PotService::deletePot(uuid); }, [this] { loadPots(); });
}

void CollectionPotScreen::openPotDetail(const Pot &pot)
{
    // The pot page returns true after deleting its pot and nothing
    // otherwise: the grid reloads either way.
    Navigator::pushAndReload(
        this, new PotDetailScreen(pot), [this] { loadPots(); }, Navigator::Reload::Always);
}

// Uses the default reload mode, unlike the pot page above, which asks for a reload in all cases.
void CollectionPotScreen::openAddPotScreen()
{
    Navigator::pushAndReload(this, new AddPotScreen, [this] { loadPots(); });
}

} // namespace ormelune
