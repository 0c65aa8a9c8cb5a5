/*
 * Runs the works list as one cycle: a control changes the page's state, updateFilters() shows that
 * state on the bar, and rebuildCards() takes a new list from the page and starts the cards again.
 * Cards are made only in addCards(), in the order of the list, so the card at an index belongs to
 * the work at the same index. The first page, cardFor() and the queued filling all go through it.
 * The constructor builds the bar and an empty list, which stay without filter label, sort icon or
 * cards until updateFilters() and rebuildCards() are called.
 */
#include "screens/collection/travaux_section.h"

#include "models/tache_categorie.h"
#include "screens/collection/bonsai_detail_look.h"
#include "screens/collection/hidden_types_sheet.h"
#include "screens/collection/intervention_card.h"
#include "utils/color_text.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/filter_chip_button.h"
#include "widgets/line_icons.h"
#include "widgets/search_picker_sheet.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

using BonsaiDetailLook::iconButton;
using BonsaiDetailLook::kGrey;

BonsaiDetailScreen::TravauxSection::TravauxSection(BonsaiDetailScreen *page) : QWidget(page), m_page(page)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // filter bar
    auto *filters = new QWidget(this);
    filters->setObjectName(QStringLiteral("filterBar"));
    m_typeChip = new FilterChipButton(filters);
    m_typeChip->setObjectName(QStringLiteral("typeFilterChip"));
    m_typeChip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_typeChip, &QAbstractButton::clicked, this, [this] { showTypeFilterPicker(); });
    // Clearing takes the same path as a choice in the picker: state first, then bar, then cards.
    connect(m_typeChip, &FilterChipButton::clearRequested, this, [this] {
        m_page->m_filterTacheTypeUuid.reset();
        updateFilters();
        rebuildCards();
    });
    m_hiddenTypesButton = iconButton(LineIcons::tuning(AppTheme::secondary),
                                     QStringLiteral("Configurer les types affichés"), filters, 40);
    m_hiddenTypesButton->setObjectName(QStringLiteral("hiddenTypesButton"));
    connect(m_hiddenTypesButton, &QToolButton::clicked, this, [this] { showTypeFilterSheet(); });
    m_hiddenDot = new QWidget(m_hiddenTypesButton);
    m_hiddenDot->setObjectName(QStringLiteral("hiddenTypesDot"));
    m_hiddenDot->setGeometry(27, 5, 9, 9);
    // Lets a click on the dot reach the button under it.
    m_hiddenDot->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hiddenDot->setStyleSheet(AppTheme::css(QStringLiteral("background: @warningVivid; border-radius: 4px;")));
    m_hiddenDot->hide();
    // Icon and tooltip depend on the order and come from updateFilters().
    m_sortButton = iconButton(QIcon(), QString(), filters, 40);
    m_sortButton->setObjectName(QStringLiteral("sortButton"));
    connect(m_sortButton, &QToolButton::clicked, this, [this] {
        m_page->m_sortDesc = !m_page->m_sortDesc;
        updateFilters();
        rebuildCards();
    });
    auto *controls = new QHBoxLayout;
    controls->setSpacing(6);
    controls->addWidget(m_typeChip, 1);
    controls->addWidget(m_hiddenTypesButton);
    controls->addWidget(m_sortButton);

    m_doneToggle = new QPushButton(QStringLiteral("Réalisées"), filters);
    m_doneToggle->setObjectName(QStringLiteral("modeDoneButton"));
    m_plannedToggle = new QPushButton(QStringLiteral("Planifiées"), filters);
    m_plannedToggle->setObjectName(QStringLiteral("modePlannedButton"));
    const QString toggleStyle = AppTheme::css(QStringLiteral(
        "QPushButton { background: white; color: @secondary; border: 1px solid @primary; padding: 7px 18px;"
        " %1 }"
        "QPushButton:checked { background: @primary; color: white; }"
        "QPushButton:hover:!checked { background: @tintLight; }"));
    // The left half drops its right border, so that the line between the halves is drawn once, by
    // the right one.
    m_doneToggle->setStyleSheet(toggleStyle.arg(
        QStringLiteral("border-top-left-radius: 16px; border-bottom-left-radius: 16px; border-top-right-radius: 0px;"
                       " border-bottom-right-radius: 0px; border-right: none;")));
    m_plannedToggle->setStyleSheet(toggleStyle.arg(
        QStringLiteral("border-top-right-radius: 16px; border-bottom-right-radius: 16px; border-top-left-radius: 0px;"
                       " border-bottom-left-radius: 0px;")));
    auto *group = new QButtonGroup(filters);
    // A click on the checked half leaves it checked but still emits clicked(), and so builds the
    // list again.
    group->setExclusive(true);
    for (QPushButton *b : {m_doneToggle, m_plannedToggle}) {
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        group->addButton(b);
    }
    m_doneToggle->setChecked(true);
    connect(m_doneToggle, &QPushButton::clicked, this, [this] {
        m_page->m_mode = TravauxMode::done;
        updateFilters();
        rebuildCards();
    });
    connect(m_plannedToggle, &QPushButton::clicked, this, [this] {
        m_page->m_mode = TravauxMode::planned;
        updateFilters();
        rebuildCards();
    });
    auto *toggles = new QHBoxLayout;
    toggles->setSpacing(0);
    toggles->addWidget(m_doneToggle);
    toggles->addWidget(m_plannedToggle);
    toggles->addStretch(1);

    auto *filtersLayout = new QVBoxLayout(filters);
    filtersLayout->setContentsMargins(12, 10, 12, 6);
    filtersLayout->setSpacing(AppTheme::kGap);
    filtersLayout->addLayout(controls);
    filtersLayout->addLayout(toggles);
    layout->addWidget(filters);

    // Holds one box for each page of cards, not the cards themselves.
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setContentsMargins(12, 4, 12, 0);
    m_cardsLayout->setSpacing(10);
    layout->addLayout(m_cardsLayout);
}

void BonsaiDetailScreen::TravauxSection::updateFilters()
{
    QString label = QStringLiteral("Tous les types");
    if (m_page->m_filterTacheTypeUuid) {
        // Stays when the filtered type is not among the loaded ones; the loop replaces it with the
        // type's own label.
        label = QStringLiteral("Autre");
        for (const TacheType &t : std::as_const(m_page->m_tacheTypes))
            if (t.uuid() == *m_page->m_filterTacheTypeUuid)
                label = t.libelle();
    }
    m_typeChip->setLabel(label);
    m_typeChip->setActive(m_page->m_filterTacheTypeUuid.has_value());
    m_hiddenDot->setVisible(!m_page->m_hiddenTypeUuids.isEmpty());
    m_sortButton->setIcon(LineIcons::arrow(m_page->m_sortDesc ? Qt::DownArrow : Qt::UpArrow, AppTheme::secondary));
    m_sortButton->setToolTip(m_page->m_sortDesc ? QStringLiteral("Tri : récents → anciens")
                                                : QStringLiteral("Tri : anciens → récents"));
    // setChecked() does not emit clicked(), so showing the mode does not set off the handlers that
    // rebuild the list.
    m_doneToggle->setChecked(m_page->m_mode == TravauxMode::done);
    m_plannedToggle->setChecked(m_page->m_mode == TravauxMode::planned);
}

void BonsaiDetailScreen::TravauxSection::rebuildCards()
{
    // Hidden at once, but deleted only back in the event loop, so that a handler still running in
    // a card can finish. The cards go with their pages: pointers taken from cards() or cardFor()
    // must not be kept past a rebuild.
    for (QWidget *page : std::as_const(m_cardPages)) {
        page->hide();
        page->deleteLater();
    }
    m_cardPages.clear();
    m_cards.clear();
    // A list fixed until the next rebuild; cards added later still match it by index, whatever has
    // changed on the page since.
    m_shown = m_page->filteredSortedTravaux();
    // The first page comes with the list, the rest as it is needed.
    addCards(kCardPage);
    fillAhead();
}

// Builds every card up to the one asked for, since cards can only be appended in order.
QWidget *BonsaiDetailScreen::TravauxSection::cardFor(const QString &travailUuid)
{
    const auto at =
        std::find_if(m_shown.cbegin(), m_shown.cend(), [&](const Travail &t) { return t.uuid() == travailUuid; });
    if (at == m_shown.cend())
        return nullptr;
    const int index = int(at - m_shown.cbegin());
    // With 20 cards built and the work at index 34, 34 + 1 - 20 = 15 more are added, the last
    // being the one wanted.
    if (index >= m_cards.size())
        addCards(index + 1 - int(m_cards.size()));
    return m_cards.value(index);
}

void BonsaiDetailScreen::TravauxSection::addCards(int count)
{
    // Capped at the end of the list: with 45 cards built out of 50, a count of 10 adds 5.
    const int to = qMin<int>(m_shown.size(), m_cards.size() + count);
    for (int i = int(m_cards.size()); i < to; ++i) {
        // Each page of cards has its own box: adding a card lays out that
        // page only, not the whole list again.
        if (m_cards.size() % kCardPage == 0) {
            auto *page = new QWidget(this);
            page->setObjectName(QStringLiteral("cardsPage"));
            auto *pageLayout = new QVBoxLayout(page);
            pageLayout->setContentsMargins(0, 0, 0, 0);
            // The same 10 px as between the pages, so that the gaps look even across a page's end.
            pageLayout->setSpacing(10);
            m_cardsLayout->addWidget(page);
            m_cardPages.append(page);
        }
        // A new page is opened whenever the card count is a multiple of kCardPage, so the last
        // page has room here.
        QWidget *page = m_cardPages.last();
        const Travail &t = m_shown.at(i);
        // Made in its page: a card moved there afterwards would take its
        // style a second time.
        auto *card =
            new InterventionCard(m_page, t, m_page->tacheTypeOf(t), m_page->cardPicturePath(t), m_page->m_wide, page);
        page->layout()->addWidget(card);
        // Shown, and so styled, now rather than at a later turn beside the
        // next cards.
        if (page->isVisible())
            card->show();
        m_cards.append(card);
    }
}

// False while the scroll area is hidden, which ends the filling; it takes another fillAhead() to
// start it again.
bool BonsaiDetailScreen::TravauxSection::wantsMoreCards() const
{
    const QScrollArea *scroll = m_page->m_scroll;
    if (!hasMoreCards() || !scroll->isVisible())
        return false;
    const QScrollBar *bar = scroll->verticalScrollBar();
    // What remains below the view, in pixels: with a viewport 700 high, cards are wanted while
    // less than 1400 are left.
    return bar->maximum() - bar->value() < 2 * scroll->viewport()->height();
}

void BonsaiDetailScreen::TravauxSection::fillAhead()
{
    // One turn at most is pending, however many scroll or resize events call this meanwhile.
    if (m_fillQueued || !hasMoreCards())
        return;
    // At the next turn, once the cards just added are laid out and the
    // scroll's range knows them.
    m_fillQueued = true;
    QPointer<TravauxSection> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the call to fillAhead() below, which would otherwise return at once and
        // stop after a single turn.
        self->m_fillQueued = false;
        // Asked again here, as the layout and the scroll position may have changed since the turn
        // was queued.
        if (!self->wantsMoreCards())
            return;
        self->addCards(kCardsPerTurn);
        // Queues the next turn rather than looping, so that input and painting are handled between
        // the cards.
        self->fillAhead();
    });
}

// Offers the loaded types with the current filter marked; the answer comes through a callback that
// replaces the filter, then refreshes bar and cards.
void BonsaiDetailScreen::TravauxSection::showTypeFilterPicker()
{
    std::optional<TacheType> selected;
    if (m_page->m_filterTacheTypeUuid) {
        // A filter on a type no longer loaded marks no entry.
        selected = TacheType(QString());
        for (const TacheType &t : std::as_const(m_page->m_tacheTypes))
            if (t.uuid() == *m_page->m_filterTacheTypeUuid)
                selected = t;
    }
    // The callback is handed to the picker and could outlast this section, hence the guarded
    // pointer.
    QPointer<TravauxSection> self(this);
    SearchPickerSheet::show<TacheType>(
        m_page, m_page->m_tacheTypes, [](const TacheType &t) { return t.libelle(); },
        [](const TacheType &t) { return TacheCategorie::label(t.categorie()); }, QStringLiteral("Filtrer par type"),
        [self](const std::optional<TacheType> &chosen) {
            if (!self)
                return;
            // "Tous les types" and a dismissal both answer none: no filter.
            self->m_page->m_filterTacheTypeUuid = chosen ? std::optional<QString>(chosen->uuid()) : std::nullopt;
            self->updateFilters();
            self->rebuildCards();
        },
        {.leadingBuilder = [](const TacheType &t) { return LineIcons::disc(colorFromText(t.couleur(), kGrey)); },
         .selected = selected,
         .showAllOption = true,
         .allOptionLabel = QStringLiteral("Tous les types")});
}

// Opens the sheet on the page's hidden types and takes its set back only once it is accepted.
void BonsaiDetailScreen::TravauxSection::showTypeFilterSheet()
{
    auto *sheet = new HiddenTypesSheet(m_page, m_page->m_tacheTypes, m_page->m_hiddenTypeUuids);
    QPointer<TravauxSection> self(this);
    connect(sheet, &QDialog::finished, this, [self, sheet](int result) {
        // Only "Appliquer" writes; any other way out discards the changes.
        if (!self || result != QDialog::Accepted)
            return;
        const QSet<QString> hidden = sheet->hiddenTypeUuids();
        // Saved before the page's own set changes: if saving throws, the state, the bar and the
        // cards all stay as they were.
        try {
            self->m_page->saveHiddenTypes(hidden);
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Types masqués non enregistrés : ") + errorText(e));
            return;
        }
        self->m_page->m_hiddenTypeUuids = hidden;
        self->updateFilters();
        self->rebuildCards();
    });
    // Returns at once; the result is handled in the finished() handler above.
    sheet->open();
}

} // namespace ormelune
