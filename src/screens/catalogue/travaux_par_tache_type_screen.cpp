/*
 * Shows the works of one task type as cards, from which they are edited or deleted. loadAll starts
 * a read on a worker; the first one may hand over the latest works on its way, for showFirstWorks
 * to draw, and its end puts the whole list in their place. A load takes its number from m_loads,
 * and results bearing an older number are dropped. m_loaded, m_partial and m_error tell what is
 * known so far, and rebuild turns them into a title and a visible widget. Edits and deletions
 * change the model first, then the list is read again where needed.
 */
#include "screens/catalogue/travaux_par_tache_type_screen.h"

#include "repositories/bonsai_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/seam.h"
#include "widgets/app_theme.h"
#include "widgets/edited_work_save.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/first_cards.h"
#include "widgets/line_icons.h"
#include "widgets/refresh_key.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"
#include "widgets/travail_edit_dialog.h"
#include "widgets/ui_helpers.h"
#include "widgets/work_card_actions.h"
#include "widgets/work_card_model.h"
#include "widgets/work_follow_up.h"

#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

namespace ormelune {

using UiHelpers::plainLabel;

namespace {

// loadAll fetches the hook when it starts the job and passes it along by value, so a hook set
// later does not touch a read under way.
ORMELUNE_SEAM(ReadHook, void());

} // namespace

TravauxParTacheTypeScreen::TravauxParTacheTypeScreen(const TacheType &tacheType, QWidget *parent)
    : ScreenPage(QString(), parent), m_tacheType(tacheType)
{
    setObjectName(QStringLiteral("travauxParTacheTypeScreen"));
    auto *refresh = new QToolButton(this);
    refresh->setObjectName(QStringLiteral("reloadWorksAction"));
    refresh->setText(QStringLiteral("⟳"));
    refresh->setToolTip(QStringLiteral("Actualiser"));
    connect(refresh, &QToolButton::clicked, this, [this] {
        if (m_error.isEmpty())
            loadAll();
    });
    RefreshKey::addAction(this, refresh);
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(body());
    layout->addWidget(m_stack);
    m_state =
        plainLabel(QStringLiteral("Chargement…"), m_stack, AppTheme::css(QStringLiteral("font-size: @fontBodyLarge;")));
    m_state->setAlignment(Qt::AlignCenter);
    m_state->setWordWrap(true);
    m_state->setContentsMargins(24, 24, 24, 24);
    // The first widget added to a QStackedWidget becomes the current one, so the loading text
    // shows until rebuild picks another.
    m_stack->addWidget(m_state);
    m_model = new WorkCardModel(this);
    m_view = new WorkCardList(m_model,
                              {.partNames = {QStringLiteral("workThumbnail"), QStringLiteral("openBonsaiButton"),
                                             QStringLiteral("substratButton"), QStringLiteral("editWorkButton"),
                                             QStringLiteral("deleteWorkButton")},
                               .openIcon = LineIcons::openInNew(AppTheme::secondary),
                               .substratIcon = LineIcons::leaf(AppTheme::successBright),
                               .substratTip = QStringLiteral("Voir / modifier le substrat"),
                               .editIcon = LineIcons::pencil(AppTheme::tealBright),
                               .deleteIcon = LineIcons::dustbin(AppTheme::error),
                               .dateColor = AppTheme::textMuted,
                               .largeName = true},
                              m_stack);
    m_view->setObjectName(QStringLiteral("worksList"));
    connect(m_view, &WorkCardList::partActivated, this, &TravauxParTacheTypeScreen::onPart);
    m_stack->addWidget(m_view);
    updateTitle();
    // Comes last: it takes the font of m_view for the cards, and its results go to m_model and
    // m_stack.
    loadAll();
}

// With 60 cards drawn out of 2500 works, m_partial makes the title say 2500. Once the whole list
// is in, the model's own count serves, and it follows deletions by itself.
void TravauxParTacheTypeScreen::updateTitle()
{
    // Until the whole list is in, only the count of every work of the type is known.
    const qsizetype count = m_partial ? m_total : m_model->shownCount();
    setTitle(QStringLiteral("%1 (%2)").arg(m_tacheType.libelle()).arg(count));
}

// What a read brings back, filled on the worker and then moved into the page. The whole read
// leaves total at 0, since the title counts the cards by then.
struct TravauxParTacheTypeScreen::Loaded
{
    QList<WorkCard> cards;
    QList<TacheType> types;
    QHash<QString, Bonsai> bonsais;
    // Every work of the type, for the latest works read alone.
    qsizetype total = 0;
};

// Runs on the worker, so it is static and gets what it needs as arguments instead of reading
// members the page may change meanwhile. It returns the whole list; when page is set, it also
// hands over the latest works before starting on that list. A failure to read the types, the trees
// or the whole list is not caught here.
TravauxParTacheTypeScreen::Loaded TravauxParTacheTypeScreen::read(const QString &tacheTypeUuid, const QFont &font,
                                                                  const QPointer<TravauxParTacheTypeScreen> &page,
                                                                  int load, const std::function<void()> &hook)
{
    Loaded loaded;
    loaded.types = TacheTypeRepository::instance().fetchAllTacheTypes();
    const QList<Bonsai> trees = BonsaiRepository::instance().fetchAllBonsais();
    loaded.bonsais.reserve(trees.size());
    for (const Bonsai &b : trees)
        loaded.bonsais.insert(b.uuid(), b);
    if (page) {
        // The busiest type's thousands of records and cards take hundreds of
        // milliseconds to make on a busy machine; its first screen, one pass
        // over the table keeping the latest, a fraction of it. The same
        // worker reads the whole list next, so the latest works always come
        // first.
        Loaded first;
        try {
            TravailRepository::LatestOfType latest =
                TravailRepository::instance().fetchLatestTravauxOfTacheType(tacheTypeUuid, kFirstWorks);
            // A short list is read whole at once below.
            if (latest.total > kFirstWorks) {
                // Copied and not moved, because the cards of the whole list need the same types
                // and trees below. With kFirstWorks at 60, a type of 61 works comes through here
                // and one of 60 does not.
                first.types = loaded.types;
                first.bonsais = loaded.bonsais;
                first.total = latest.total;
                first.cards = WorkCardModel::makeCards(std::move(latest.travaux), first.bonsais, first.types,
                                                       QStringLiteral("Autre"), font);
            }
        } catch (const std::exception &) {
            first.cards.clear(); // the whole list's read tells what failed
        }
        // After a short list or a failed read, first gets here without cards. The load number
        // travels with it so that showFirstWorks can tell whether it still matters.
        FirstCards::handOver(page, std::move(first), [load](TravauxParTacheTypeScreen *shown, Loaded got) {
            shown->showFirstWorks(load, std::move(got));
        });
    }
    // Read in the table's order and sorted here, the latest planned first:
    // the date index would visit the table's pages at random.
    QList<Travail> travaux = TravailRepository::instance().fetchTravauxByTacheTypeUuidUnordered(tacheTypeUuid);
    if (hook)
        hook();
    // Row numbers are sorted instead of the records, which stay in place until makeCards takes
    // them with the order. Works planned on the 3rd, the 9th and the 9th give 1, 2, 0: the sort is
    // stable, so equal dates keep the table's order.
    QList<int> order(travaux.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&travaux](int a, int b) { return travaux.at(a).plannedDate > travaux.at(b).plannedDate; });
    // A card's photos are read once it is drawn (WorkCardModel::askPictures).
    loaded.cards = WorkCardModel::makeCards(std::move(travaux), order, loaded.bonsais, loaded.types,
                                            QStringLiteral("Autre"), font);
    return loaded;
}

// May be called while another load runs: the new number makes the older result void, and nothing
// waits for it.
void TravauxParTacheTypeScreen::loadAll()
{
    const int load = ++m_loads;
    m_reading = true;
    // Only the first load shows its latest works alone: a later one keeps
    // the cards shown until the new ones replace them.
    const QPointer<TravauxParTacheTypeScreen> page(!m_loaded && !m_partial ? this : nullptr);
    // The captures are made here, on the page's thread: the job gets its own uuid, font and hook
    // and does not reach into the page for them.
    ScreenJob::start<Loaded>(
        this,
        [uuid = m_tacheType.uuid(), font = m_view->font(), page, load, hook = ReadHook::get()] {
            return read(uuid, font, page, load, hook);
        },
        [this, load](ScreenJob::Outcome<Loaded> got) {
            // With loads 3 and 4 under way, m_loads is 4 and the result of 3 stops here. It must
            // not clear m_reading either, as load 4 is still reading.
            if (load != m_loads)
                return;
            m_reading = false;
            m_partial = false;
            if (got.value) {
                m_types = std::move(got.value->types);
                m_bonsais = std::move(got.value->bonsais);
                // These lists are kept by work uuid and date from the load before, so they go with
                // its cards.
                m_photos.clear();
                m_model->setCards(std::move(got.value->cards));
                m_error.clear();
            } else {
                // The cards already in the model are kept, but rebuild puts the message in front
                // of them.
                m_error = failureText(got.failure, FailedAction::Read);
                LOG_DEV(
                    Warning,
                    QStringLiteral("⚠️ Interventions du type %1 illisibles : %2").arg(m_tacheType.uuid(), m_error));
            }
            // Set after a failure too: the loading is over, rebuild may then show the error, and
            // later loads no longer hand over the latest works alone.
            m_loaded = true;
            rebuild();
        });
}

void TravauxParTacheTypeScreen::setReadHookForTesting(std::function<void()> hook)
{
    ReadHook::set(std::move(hook));
}

// Leaves m_reading set, since the same worker is still on the whole list: a deletion made now goes
// through afterWrite and starts a new load. m_total and m_partial are set before rebuild, which
// writes the title from them.
void TravauxParTacheTypeScreen::showFirstWorks(int load, Loaded first)
{
    // The whole list may be in already, or a later load started.
    if (load != m_loads || m_loaded)
        return;
    m_types = std::move(first.types);
    m_bonsais = std::move(first.bonsais);
    m_total = first.total;
    m_partial = true;
    m_model->setCards(std::move(first.cards));
    rebuild();
}

// With no read under way there is nothing to do, the callers having changed the cards themselves.
// Otherwise loadAll raises m_loads, which voids the running read.
void TravauxParTacheTypeScreen::afterWrite()
{
    if (m_reading)
        loadAll();
}

// Copies the works in the order of the cards. While m_partial holds, these are the latest works
// and not the whole list.
QList<Travail> TravauxParTacheTypeScreen::travaux() const
{
    QList<Travail> out;
    out.reserve(m_model->shownCount());
    for (int row = 0; row < m_model->shownCount(); ++row)
        out.append(m_model->cardAt(row).travail);
    return out;
}

// The pointer leads into m_types and is void once a load replaces that list, so it must not be
// kept. typeOf returns a copy for longer use.
const TacheType *TravauxParTacheTypeScreen::loadedType(const std::optional<QString> &uuid) const
{
    if (!uuid)
        return nullptr;
    for (const TacheType &t : m_types)
        if (t.uuid() == *uuid)
            return &t;
    return nullptr;
}

TacheType TravauxParTacheTypeScreen::typeOf(const Travail &travail, const QString &missingLabel) const
{
    if (const TacheType *t = loadedType(travail.tacheTypeUuid()))
        return *t;
    // The stand-in keeps the work's own reference, none included.
    TacheTypeOptions options;
    options.uuid = travail.tacheTypeUuid().value_or(QString());
    return TacheType(missingLabel, options);
}

void TravauxParTacheTypeScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    const bool narrow = width() <= kNarrowMaxWidth;
    // The view is told only when the limit is crossed: from 700 to 650 nothing happens, from 601
    // to 600 the cards become narrow.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        m_view->setNarrow(narrow);
    }
}

// To be called after any change of the cards or of the loading state. An error wins over cards
// still in the model. The first branch needs no text of its own: m_loaded never goes back to
// false, so m_state still holds the loading text there.
void TravauxParTacheTypeScreen::rebuild()
{
    updateTitle();
    if (!m_loaded && !m_partial) {
        m_stack->setCurrentWidget(m_state);
        return;
    }
    if (m_error.isEmpty() && m_model->shownCount() > 0) {
        m_stack->setCurrentWidget(m_view);
        return;
    }
    m_state->setText(m_error.isEmpty() ? QStringLiteral("Aucune intervention liée à ce type.")
                                       : QStringLiteral("Erreur : ") + m_error);
    // One label serves both cases, and its object name tells which of them is shown.
    m_state->setObjectName(m_error.isEmpty() ? QStringLiteral("worksEmpty") : QStringLiteral("worksError"));
    m_stack->setCurrentWidget(m_state);
}

void TravauxParTacheTypeScreen::onPart(int row, WorkCardList::Part part)
{
    if (row < 0 || row >= m_model->shownCount())
        return;
    // A copy, because the actions below outlive this call and a reload may replace the cards in
    // the meantime.
    const Travail travail = m_model->cardAt(row).travail;
    const auto reload = [this] { loadAll(); };
    switch (part) {
    case WorkCardList::Part::Picture: WorkCardActions::showPhotos(this, m_photos, m_model, travail, reload); return;
    case WorkCardList::Part::Tree: WorkCardActions::openTree(this, m_bonsais, travail, reload); return;
    case WorkCardList::Part::Substrat:
        WorkCardActions::openMix(this, travail, typeOf(travail, QStringLiteral("Autre")), reload);
        return;
    case WorkCardList::Part::Edit: editTravail(travail); return;
    case WorkCardList::Part::Delete:
        WorkCardActions::confirmRemoval(this, travail, [this, travail] { deleteTravailConfirmed(travail); });
        return;
    }
}

// When the removal is refused, the page stays as it was. Otherwise the card goes at once, without
// waiting for a read.
void TravauxParTacheTypeScreen::deleteTravailConfirmed(const Travail &travail)
{
    if (!WorkCardActions::remove(this, travail))
        return;
    m_model->removeCard(travail.uuid());
    m_photos.remove(travail.uuid());
    // The title counts from m_total while the list is partial, so 2500 has to become 2499 by hand;
    // later the model's count is enough.
    if (m_partial)
        --m_total;
    rebuild();
    showInfoSnackBar(this, QStringLiteral("Intervention supprimée"));
    afterWrite();
}

// Returns as soon as the dialog is open; the saving happens later, in the handlers connected here.
// The dialog gets the types of the last load, and a tree that is not among the loaded ones is
// called by a general name.
EntryDialog *TravauxParTacheTypeScreen::editTravail(const Travail &travail)
{
    const auto tree = m_bonsais.constFind(travail.bonsaiUuid());
    const QString treeName = tree != m_bonsais.constEnd() ? tree->nom() : QStringLiteral("Bonsaï");
    auto *dialog = new TravailEditDialog(this, travail, m_types,
                                         {.title = QStringLiteral("Modifier l’intervention"),
                                          .typePickerTitle = QStringLiteral("Type d’intervention"),
                                          .plannedDateWhenDone = true,
                                          .keepTimeOfDay = true});
    // The handlers below may run after the page is gone, so they hold this guarded pointer.
    QPointer<TravauxParTacheTypeScreen> self(this);
    // Moving to a type without substrate removes the work's mix: say so first.
    dialog->askBeforeDroppingComposition([self](const std::exception &e) { tellFailure(self, {}, e); });
    connect(dialog, &TravailEditDialog::saveRequested, this, [self, dialog, treeName] {
        if (!self)
            return;
        EditedWorkSave::save(
            self, dialog, treeName, [self] { self->loadAll(); },
            [self](const Travail &saved, const TacheType &chosen, bool askForMix) {
                // The card shows what was saved at once (a work moved to
                // another type leaves the list), before the list is read again.
                if (saved.tacheTypeUuid() != self->m_tacheType.uuid()) {
                    self->m_model->removeCard(saved.uuid());
                    if (self->m_partial)
                        --self->m_total;
                    self->rebuild();
                } else {
                    self->m_model->replaceTravail(saved, chosen);
                }
                // Without a mix to enter, the work is complete and the list can be read again now.
                // With one, the reading waits for the callback given to enterMix.
                if (!askForMix) {
                    self->loadAll();
                    return;
                }
                // A read under way would bring the work back as it was until
                // the mix is entered.
                self->afterWrite();
                // The works of one type offer no pot: the tree page and the
                // planned-works list do.
                WorkFollowUp::enterMix(self, saved, chosen, {.offerPot = false}, [self] {
                    if (self)
                        self->loadAll();
                });
            });
    });
    dialog->open();
    return dialog;
}

} // namespace ormelune
