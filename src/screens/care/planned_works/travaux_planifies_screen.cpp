/*
 * Shows the planned works not yet done as cards, which the grower filters by tree, task type and
 * origin, and edits or deletes in place. A worker reads the tables; the first load hands over the
 * earliest works ahead of the full list, and the cards go into the model together with the present
 * filter. `rebuild` then picks the page to show from the load and error state. Loads are numbered,
 * and the outcome of one that is no longer the latest is dropped. A write changes the model at
 * once, and a read that overlaps it is started again.
 */
#include "screens/care/planned_works/travaux_planifies_screen.h"

#include "models/tache_categorie.h"
#include "repositories/bonsai_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "services/care/travail_status_service.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/french_collation.h"
#include "utils/helpers.h"
#include "utils/log.h"
#include "utils/seam.h"
#include "widgets/app_theme.h"
#include "widgets/edited_work_save.h"
#include "widgets/failure_text.h"
#include "widgets/first_cards.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icons.h"
#include "widgets/screen_job.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/shown_text.h"
#include "widgets/snack_bar.h"
#include "widgets/tool_buttons.h"
#include "widgets/travail_edit_dialog.h"
#include "widgets/work_card_actions.h"
#include "widgets/work_card_model.h"
#include "widgets/work_follow_up.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

namespace ormelune {

namespace {

const QColor kInk(0x4D, 0x60, 0x4B);
const QColor kRed(0xF4, 0x43, 0x36);

// A work counts as coming from a programme when it names a template step; an absent step and an
// empty one both count as manual.
bool isProgrammeWork(const Travail &t)
{
    return t.templateStepUuid() && !t.templateStepUuid()->isEmpty();
}

QString chipStyle(bool selected)
{
    return selected
        ? AppTheme::css(
            QStringLiteral("QPushButton { background:@tintStrong; color:@secondaryDark; border:1px solid @primary;"
                           " border-radius:11px; padding:4px 12px; font-weight:600; }"))
        : AppTheme::css(QStringLiteral("QPushButton { background:white; color:@secondaryDark; border:1px solid @border;"
                                       " border-radius:11px; padding:4px 12px; font-weight:normal; }"));
}

// Run by `read` on the worker once the works are read and before they are sorted. `loadAll` takes
// it when a load starts, so a hook set later applies to the next load.
ORMELUNE_SEAM(ReadHook, void());

// `refreshFilters` looks for the exact text "color:black;" in this style to grey the field.
// Written otherwise here, the replacement would find nothing and the field would stay black.
const QString kFieldStyle =
    AppTheme::css(QStringLiteral("QPushButton { text-align:left; padding:8px 10px; border:1px solid @textHint;"
                                 " border-radius:6px; background:white; color:black; font-weight:normal; }"));

} // namespace

// The tree given by the caller becomes the filter before the first read, so the first cards shown
// are already those of that tree.
TravauxPlanifiesScreen::TravauxPlanifiesScreen(std::optional<QString> initialBonsaiUuid, QWidget *parent)
    : ScreenPage(QStringLiteral("Interventions planifiées (0)"), parent), m_treeFilter(std::move(initialBonsaiUuid))
{
    setObjectName(QStringLiteral("travauxPlanifiesScreen"));
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    // `rebuild` picks the pages of this stack by number: 0 is the loading text, 1 the error, 2 the
    // filters with the list. The addWidget calls below must keep that order.
    m_stack = new QStackedWidget(body());
    layout->addWidget(m_stack);

    auto *loading = new QLabel(QStringLiteral("Chargement…"), m_stack);
    loading->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(loading);
    m_errorLabel = new QLabel(m_stack);
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    // The failure is shown as it is written: a "<" in it is not taken for rich text.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_stack->addWidget(m_errorLabel);

    auto *main = new QWidget(m_stack);
    auto *ml = new QVBoxLayout(main);
    ml->setContentsMargins(0, 10, 0, 0);
    ml->setSpacing(0);
    auto *filters = new QWidget(main);
    auto *fl = new QVBoxLayout(filters);
    fl->setContentsMargins(12, 0, 12, 0);
    fl->setSpacing(AppTheme::kGap);
    auto *treeRow = new QHBoxLayout;
    m_treeField = new QPushButton(main);
    m_treeField->setObjectName(QStringLiteral("treeFilterField"));
    m_treeField->setIcon(LineIcons::magnifier(AppTheme::textSecondary));
    m_treeField->setToolTip(QStringLiteral("Recherche bonsaï"));
    // The field ignores the width its text asks for, so a long tree name cannot widen the page;
    // `refreshFilters` elides the name to the width the field gets.
    m_treeField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_treeField->setStyleSheet(kFieldStyle);
    connect(m_treeField, &QPushButton::clicked, this, &TravauxPlanifiesScreen::pickBonsaiFilter);
    treeRow->addWidget(m_treeField, 1);
    m_treeClear = ToolButtons::iconButton(QStringLiteral("treeFilterClear"), LineIcons::cross(AppTheme::textSecondary),
                                          QStringLiteral("Afficher tous les bonsaïs"), main);
    connect(m_treeClear, &QToolButton::clicked, this, [this] { setTreeFilter(std::nullopt); });
    treeRow->addWidget(m_treeClear);
    fl->addLayout(treeRow);

    auto *chips = new QWidget(filters);
    auto *flow = new FlowLayout(chips, 8, 8);
    m_typeChip = new QPushButton(chips);
    m_typeChip->setObjectName(QStringLiteral("typeFilterChip"));
    m_typeChip->setIcon(LineIcons::grid(2, kInk));
    m_typeChip->setStyleSheet(chipStyle(false));
    connect(m_typeChip, &QPushButton::clicked, this, &TravauxPlanifiesScreen::pickTacheTypeFilter);
    flow->addWidget(m_typeChip);
    m_typeClear = new QPushButton(LineIcons::cross(kInk), QStringLiteral("Effacer type"), chips);
    m_typeClear->setObjectName(QStringLiteral("typeFilterClear"));
    m_typeClear->setStyleSheet(chipStyle(false));
    connect(m_typeClear, &QPushButton::clicked, this, [this] { setTypeFilter(std::nullopt); });
    flow->addWidget(m_typeClear);
    // Same order as `values` in `refreshFilters`, which matches chips and filters by their
    // position.
    const QList<QPair<QString, OriginFilter>> origins{{QStringLiteral("Tous"), OriginFilter::all},
                                                      {QStringLiteral("Manuels"), OriginFilter::manual},
                                                      {QStringLiteral("Programmes"), OriginFilter::template_}};
    for (const auto &[label, value] : origins) {
        auto *chip = new QPushButton(label, chips);
        chip->setObjectName(QStringLiteral("originChip_") + label);
        const OriginFilter v = value;
        connect(chip, &QPushButton::clicked, this, [this, v] { setOriginFilter(v); });
        flow->addWidget(chip);
        m_originChips.append(chip);
    }
    fl->addWidget(chips);
    ml->addWidget(filters);

    m_listStack = new QStackedWidget(main);
    m_listStack->setObjectName(QStringLiteral("listStack"));
    m_model = new WorkCardModel(this);
    m_view = new WorkCardList(
        m_model,
        {.partNames = {QStringLiteral("thumbnail"), QStringLiteral("openBonsaiButton"),
                       QStringLiteral("substratButton"), QStringLiteral("editButton"), QStringLiteral("deleteButton")},
         .openIcon = LineIcons::openInNew(kInk),
         .substratIcon = LineIcons::grass(AppTheme::successLight),
         .substratTip = QStringLiteral("Substrat"),
         .editIcon = LineIcons::pencil(kInk),
         .deleteIcon = LineIcons::dustbin(kRed),
         .dateColor = QColor(0, 0, 0, 138)},
        m_listStack);
    m_view->setObjectName(QStringLiteral("plannedList"));
    connect(m_view, &WorkCardList::partActivated, this, &TravauxPlanifiesScreen::onPart);
    m_listStack->addWidget(m_view);
    m_empty = new QLabel(QStringLiteral("Aucune intervention planifiée trouvée."), m_listStack);
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_listStack->addWidget(m_empty);
    ml->addWidget(m_listStack, 1);
    m_stack->addWidget(main);

    // Comes last: the load takes its font from `m_view`, and its outcome goes into the model and
    // the widgets made above.
    loadAll();
}

// Serves both readings. The whole list fills `cards` and `order` and leaves `total` at 0; the
// earliest works fill `cards` and `total` and leave `order` empty, as they go to the model in the
// order they come.
struct TravauxPlanifiesScreen::Loaded
{
    // In the order read; `order` gives the order shown.
    QList<WorkCard> cards;
    // Places in `cards`, the earliest planned first: a 7 in front means that the eighth card read
    // is the first shown.
    QList<int> order;
    QList<TacheType> types;
    QHash<QString, Bonsai> bonsais;
    // The works not done, for the earliest works read alone.
    qsizetype total = 0;
};

// Runs on the worker, so it gets what it needs as arguments and reaches the page through
// FirstCards alone. A failure to read the types, the trees or the whole list leaves by exception
// and gives the load a failed outcome; a failure among the earliest works is swallowed.
TravauxPlanifiesScreen::Loaded TravauxPlanifiesScreen::read(const QFont &font,
                                                            const QPointer<TravauxPlanifiesScreen> &page, int load,
                                                            const std::function<void()> &hook)
{
    Loaded loaded;
    loaded.types = TacheTypeRepository::instance().fetchAllTacheTypes();
    const QList<Bonsai> trees = BonsaiRepository::instance().fetchAllBonsais();
    loaded.bonsais.reserve(trees.size());
    for (const Bonsai &b : trees)
        loaded.bonsais.insert(b.uuid(), b);
    if (page) {
        // The whole list's records and cards take hundreds of milliseconds
        // to make; its first screen, one pass over the table keeping the
        // earliest, a fraction of it. The same worker reads the whole list
        // next, so the earliest works always come first.
        Loaded first;
        first.types = loaded.types;
        first.bonsais = loaded.bonsais;
        try {
            // Counted apart, because the cards read here are just the first ones while the title
            // gives the number of all works not done.
            first.total = TravailRepository::instance().countTravauxNotDone();
            first.cards =
                WorkCardModel::makeCards(TravailRepository::instance().fetchEarliestTravauxNotDone(kFirstWorks),
                                         first.bonsais, first.types, QStringLiteral("Autre"), font);
        } catch (const std::exception &) {
            first.cards.clear(); // the whole list's read tells what failed
        }
        // Handed over even after a failure, then without cards: `rebuild` keeps the loading text
        // until a card passes the filters.
        FirstCards::handOver(page, std::move(first), [load](TravauxPlanifiesScreen *shown, Loaded got) {
            shown->showFirstWorks(load, std::move(got));
        });
    }
    // Each work becomes its card as it is read, in the table's order: the
    // date index would visit the table's pages at random. A card's photos
    // are read once it is drawn (WorkCardModel::askPictures).
    WorkCardModel::Maker maker(loaded.bonsais, loaded.types, QStringLiteral("Autre"), font);
    // The count serves to reserve room and need not equal the number of cards kept.
    TravailRepository::instance().readTravauxNotDone([&loaded](qsizetype count) { loaded.cards.reserve(count); },
                                                     [&](Travail &&t) {
                                                         // A work already done gets no card, even if the read
                                                         // hands it over.
                                                         if (t.done != 1)
                                                             loaded.cards.append(maker.make(std::move(t)));
                                                     });
    if (hook)
        hook();
    // The earliest first, ordered by their places, not by moving the cards.
    loaded.order.resize(loaded.cards.size());
    std::iota(loaded.order.begin(), loaded.order.end(), 0);
    // Stable, so works planned for the same date stay in the order read. Cards dated 5 May, 2
    // March and 2 March give the order 1, 2, 0.
    std::stable_sort(loaded.order.begin(), loaded.order.end(), [&cards = loaded.cards](int a, int b) {
        return cards.at(a).travail.plannedDate < cards.at(b).travail.plannedDate;
    });
    return loaded;
}

// May be called while another load is running: nothing is cancelled, the newer number simply makes
// the older outcome worthless.
void TravauxPlanifiesScreen::loadAll()
{
    const int load = ++m_loads;
    m_reading = true;
    // Only the first load shows its earliest works alone: a later one keeps
    // the cards shown until the new ones replace them.
    const QPointer<TravauxPlanifiesScreen> page(m_loading && !m_partial ? this : nullptr);
    // The font and the hook are taken here and copied into the job, so the worker need not ask the
    // view for them. The cards are made with the font of the list that draws them.
    ScreenJob::start<Loaded>(
        this, [font = m_view->font(), page, load, hook = ReadHook::get()] { return read(font, page, load, hook); },
        [this, load](ScreenJob::Outcome<Loaded> got) {
            // With loads 3 and 4 under way, the outcome of 3 is dropped whichever ends first, and
            // `m_reading` stays true until 4 is in.
            if (load != m_loads)
                return;
            m_reading = false;
            m_partial = false;
            if (got.value) {
                m_types = std::move(got.value->types);
                m_bonsais = std::move(got.value->bonsais);
                m_photos.clear();
                // The filter is made now and not when the load began, so a choice changed during
                // the read counts.
                m_model->setOrderedCards(std::move(got.value->cards), std::move(got.value->order), filter());
                m_error.reset();
            } else {
                LOG_DEV(Warning, QStringLiteral("⚠️ Interventions planifiées illisibles : ") + got.error);
                // The model keeps its former cards, but `rebuild` shows the error page in their
                // place until a later load succeeds and clears `m_error`.
                m_error = failureText(got.failure, FailedAction::Read);
            }
            // Cleared after a failure too, else `rebuild` would stay on the loading text and the
            // error would not be seen.
            m_loading = false;
            rebuild();
        });
}

void TravauxPlanifiesScreen::setReadHookForTesting(std::function<void()> hook)
{
    ReadHook::set(std::move(hook));
}

void TravauxPlanifiesScreen::showFirstWorks(int load, Loaded first)
{
    // The whole list may be in already, or a later load started.
    if (load != m_loads || !m_loading)
        return;
    m_types = std::move(first.types);
    m_bonsais = std::move(first.bonsais);
    // Kept for the title while the list is partial; a deletion or a work marked as done lowers it
    // by one.
    m_totalNotDone = first.total;
    m_partial = true;
    // A prefix of the whole list in its order: the filters keep from it the
    // same first cards as from the whole.
    m_model->setCards(std::move(first.cards), filter());
    rebuild();
}

// The caller has already changed the model. A read still running may have seen the table before
// the write and would bring the old card back, so a new load is started that outnumbers it. With
// no read running there is nothing to do.
void TravauxPlanifiesScreen::afterWrite()
{
    if (m_reading)
        loadAll();
}

// Gives the works in the order shown, including those the filters hide, whereas `filteredTravaux`
// goes through the shown rows alone. While the list is partial, both know just the earliest works.
QList<Travail> TravauxPlanifiesScreen::travaux() const
{
    QList<Travail> out;
    out.reserve(m_model->cards().size());
    m_model->forEachInOrder([&out](const WorkCard &card) { out.append(card.travail); });
    return out;
}

QList<Travail> TravauxPlanifiesScreen::filteredTravaux() const
{
    QList<Travail> out;
    out.reserve(m_model->shownCount());
    for (int row = 0; row < m_model->shownCount(); ++row)
        out.append(m_model->cardAt(row).travail);
    return out;
}

// No value clears the filter, here and in `setTypeFilter`.
void TravauxPlanifiesScreen::setTreeFilter(const std::optional<QString> &uuid)
{
    m_treeFilter = uuid;
    applyFilters();
}

void TravauxPlanifiesScreen::setTypeFilter(const std::optional<QString> &uuid)
{
    m_typeFilter = uuid;
    applyFilters();
}

void TravauxPlanifiesScreen::setOriginFilter(OriginFilter filter)
{
    m_origin = filter;
    applyFilters();
}

// No uuid and an unknown uuid both give nothing; the callers then put their own default in place,
// "Tous les types" on the chip or a type "Autre" for the mix.
std::optional<TacheType> TravauxPlanifiesScreen::typeOf(const std::optional<QString> &uuid) const
{
    if (!uuid)
        return std::nullopt;
    for (const TacheType &t : m_types)
        if (t.uuid() == *uuid)
            return t;
    return std::nullopt;
}

void TravauxPlanifiesScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    const bool narrow = width() <= kNarrowMaxWidth;
    // The list is told when the width crosses the limit and not at each step of a resize. A width
    // of exactly kNarrowMaxWidth still counts as narrow.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        m_view->setNarrow(narrow);
    }
}

void TravauxPlanifiesScreen::refreshFilters()
{
    if (m_treeFilter) {
        const auto it = m_bonsais.constFind(*m_treeFilter);
        // A filter on a tree that is not among those read stays in force and is shown under the
        // plain word "Bonsaï".
        const QString name = it != m_bonsais.constEnd() ? it->nom() : QStringLiteral("Bonsaï");
        // The name gets the field's width less 60, but at least 80: a field of 300 leaves 240, a
        // field of 100 leaves 80.
        m_treeField->setText(
            ShownText::elided(m_treeField->fontMetrics(), name, std::max(80, m_treeField->width() - 60)));
        m_treeField->setStyleSheet(kFieldStyle);
    } else {
        m_treeField->setText(QStringLiteral("Tous les bonsaïs"));
        m_treeField->setStyleSheet(
            QString(kFieldStyle)
                .replace(QStringLiteral("color:black;"), AppTheme::css(QStringLiteral("color:@textSecondary;"))));
    }
    m_treeClear->setVisible(m_treeFilter.has_value());
    const auto type = typeOf(m_typeFilter);
    m_typeChip->setText(type ? type->libelle() : QStringLiteral("Tous les types"));
    m_typeClear->setVisible(m_typeFilter.has_value());
    const OriginFilter values[] = {OriginFilter::all, OriginFilter::manual, OriginFilter::template_};
    for (int i = 0; i < m_originChips.size(); ++i) {
        // A checkable button toggles itself when clicked, so a click on the chosen chip would
        // leave it off; setting each chip from `m_origin` puts it back.
        m_originChips[i]->setCheckable(true);
        m_originChips[i]->setChecked(values[i] == m_origin);
        m_originChips[i]->setStyleSheet(chipStyle(values[i] == m_origin));
    }
}

// The loading page comes before the error, and the error before the list. `m_loading` goes false
// with the first outcome and is not set again, so a later read leaves the page shown as it is
// until its outcome arrives.
void TravauxPlanifiesScreen::rebuild()
{
    // The earliest works show once one of them passes the filters.
    if (m_loading && !(m_partial && m_model->shownCount() > 0)) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_error) {
        m_errorLabel->setText(QStringLiteral("Erreur : ") + *m_error);
        m_stack->setCurrentIndex(1);
        return;
    }
    m_stack->setCurrentIndex(2);
    refreshFilters();
    showCount();
}

// The three choices are copied into the function, so changing a member afterwards does not alter a
// filter the model already holds: the setters go through `applyFilters` for that. The conditions
// add up: a tree together with "manual" keeps the works of that tree that name no template step.
std::function<bool(const WorkCard &)> TravauxPlanifiesScreen::filter() const
{
    return [tree = m_treeFilter, type = m_typeFilter, origin = m_origin](const WorkCard &card) {
        const Travail &t = card.travail;
        if (tree && t.bonsaiUuid() != *tree)
            return false;
        if (type && t.tacheTypeUuid() != type)
            return false;
        if (origin == OriginFilter::template_ && !isProgrammeWork(t))
            return false;
        return !(origin == OriginFilter::manual && isProgrammeWork(t));
    };
}

void TravauxPlanifiesScreen::applyFilters()
{
    // The model filters first, because `rebuild` decides from the number of cards it then shows.
    m_model->setFilter(filter());
    rebuild();
}

void TravauxPlanifiesScreen::showCount()
{
    if (m_partial) {
        // Only the count of every work not done is known yet.
        if (!m_treeFilter && !m_typeFilter && m_origin == OriginFilter::all)
            setTitle(QStringLiteral("Interventions planifiées (%1)").arg(m_totalNotDone));
        // With a filter set, the title keeps its former text, since the number that will pass is
        // not known. The empty text waits for the whole list, where later works may still pass.
        m_listStack->setCurrentWidget(m_view);
        return;
    }
    const int shown = m_model->shownCount();
    setTitle(QStringLiteral("Interventions planifiées (%1)").arg(shown));
    if (shown > 0) {
        m_listStack->setCurrentWidget(m_view);
        return;
    }
    // The list had the keyboard: it stays among the filters above it.
    if (m_view->hasFocus()) {
        // Done while the list is still shown: if it were hidden with the focus, Qt would choose
        // the next widget itself.
        for (QPushButton *chip : std::as_const(m_originChips))
            if (chip->isChecked())
                chip->setFocus(Qt::OtherFocusReason);
    }
    m_listStack->setCurrentWidget(m_empty);
}

void TravauxPlanifiesScreen::onPart(int row, WorkCardList::Part part)
{
    // The row counts among the cards that pass the filters, not among all those in the model.
    if (row < 0 || row >= m_model->shownCount())
        return;
    // A copy, because the actions below may remove the card or read the list again while they
    // still use the work.
    const Travail t = m_model->cardAt(row).travail;
    const auto reload = [this] { loadAll(); };
    switch (part) {
    case WorkCardList::Part::Picture: WorkCardActions::showPhotos(this, m_photos, m_model, t, reload); return;
    case WorkCardList::Part::Tree: WorkCardActions::openTree(this, m_bonsais, t, reload); return;
    case WorkCardList::Part::Substrat:
        WorkCardActions::openMix(this, t, typeOf(t.tacheTypeUuid()).value_or(TacheType(QStringLiteral("Autre"))),
                                 reload);
        return;
    case WorkCardList::Part::Edit: editTravail(t); return;
    case WorkCardList::Part::Delete:
        WorkCardActions::confirmRemoval(this, t, [this, t] { deleteTravailConfirmed(t); });
        return;
    }
}

void TravauxPlanifiesScreen::pickBonsaiFilter()
{
    QList<Bonsai> trees = m_bonsais.values();
    std::sort(trees.begin(), trees.end(),
              [](const Bonsai &a, const Bonsai &b) { return FrenchCollation::less(a.nom(), b.nom()); });
    std::optional<Bonsai> current;
    // A filter on a tree no longer known leaves no tree marked in the sheet.
    if (m_treeFilter)
        if (const auto it = m_bonsais.constFind(*m_treeFilter); it != m_bonsais.constEnd())
            current = *it;
    QPointer<TravauxPlanifiesScreen> self(this);
    SearchPickerSheet::show<Bonsai>(
        this, trees, [](const Bonsai &b) { return b.nom(); },
        [](const Bonsai &b) {
            // Species and age, joined by a bullet; when one of them is missing or blank, no stray
            // bullet is left.
            QStringList parts;
            const QString espece = b.espece().value_or(QString()).trimmed();
            if (!espece.isEmpty())
                parts.append(espece);
            if (const auto age = b.ageActuel())
                parts.append(countText(*age, QStringLiteral("an")));
            return parts.join(QStringLiteral(" • "));
        },
        QStringLiteral("Choisir un bonsaï"),
        [self](const std::optional<Bonsai> &chosen) {
            // An empty choice clears the filter. The check is there because the sheet may answer
            // after the page is gone.
            if (self)
                self->setTreeFilter(chosen ? std::optional<QString>(chosen->uuid()) : std::nullopt);
        },
        {.selected = current, .showAllOption = true, .allOptionLabel = QStringLiteral("Tous les bonsaïs")});
}

void TravauxPlanifiesScreen::pickTacheTypeFilter()
{
    QList<TacheType> types = m_types;
    std::sort(types.begin(), types.end(),
              [](const TacheType &a, const TacheType &b) { return FrenchCollation::less(a.libelle(), b.libelle()); });
    QPointer<TravauxPlanifiesScreen> self(this);
    SearchPickerSheet::show<TacheType>(
        this, types, [](const TacheType &t) { return t.libelle(); },
        [](const TacheType &t) { return TacheCategorie::label(t.categorie()); },
        QStringLiteral("Filtrer par type de tâche"),
        [self](const std::optional<TacheType> &chosen) {
            if (self)
                self->setTypeFilter(chosen ? std::optional<QString>(chosen->uuid()) : std::nullopt);
        },
        {.selected = typeOf(m_typeFilter), .showAllOption = true, .allOptionLabel = QStringLiteral("Tous les types")});
}

void TravauxPlanifiesScreen::deleteTravailConfirmed(const Travail &t)
{
    // When the removal did not take place, the card and the count stay as they are.
    if (!WorkCardActions::remove(this, t))
        return;
    m_model->removeCard(t.uuid());
    m_photos.remove(t.uuid());
    // The partial title shows this total and not the model's count, so it is lowered by hand.
    if (m_partial)
        --m_totalNotDone;
    showCount();
    afterWrite();
}

// ------------------------------------------------------------- edit dialog

void TravauxPlanifiesScreen::editTravail(const Travail &travail)
{
    auto *dialog = new TravailEditDialog(this, travail, m_types,
                                         {.title = QStringLiteral("Modifier l’intervention"),
                                          .typePickerTitle = QStringLiteral("Choisir un type d’intervention"),
                                          .plannedDateWhenDone = true});
    QPointer<TravauxPlanifiesScreen> self(this);
    const auto tree = m_bonsais.constFind(travail.bonsaiUuid());
    // The name is taken now, since a read that ends while the dialog is open replaces `m_bonsais`.
    const QString treeName = tree != m_bonsais.constEnd() ? tree->nom() : QStringLiteral("Bonsaï");
    connect(dialog, &TravailEditDialog::saveRequested, this, [self, dialog, treeName] {
        if (!self)
            return;
        // The first function reads the list again; the second receives the saved work, its type
        // and whether a mix is still to be entered.
        EditedWorkSave::save(
            self, dialog, treeName, [self] { self->loadAll(); },
            [self](const Travail &saved, const TacheType &type, bool askForMix) {
                // The card shows what was saved at once (a work done leaves
                // the list), before the list is read again.
                if (saved.done == 1) {
                    self->m_model->removeCard(saved.uuid());
                    if (self->m_partial)
                        --self->m_totalNotDone;
                    self->showCount();
                } else {
                    self->m_model->replaceTravail(saved, type);
                }
                // The list is read again below, at once or after the mix.
                if (askForMix)
                    self->afterWrite();
                self->afterEditSave(saved, type, askForMix);
            });
    });
    dialog->open();
}

// Without a mix the list is read at once. With one, this read waits until the entry of the mix is
// over, so that the list takes in what was entered.
void TravauxPlanifiesScreen::afterEditSave(const Travail &saved, const TacheType &type, bool askForMix)
{
    if (!askForMix) {
        loadAll();
        return;
    }
    QPointer<TravauxPlanifiesScreen> self(this);
    WorkFollowUp::enterMix(this, saved, type, {}, [self] {
        if (self)
            self->loadAll();
    });
}

} // namespace ormelune
