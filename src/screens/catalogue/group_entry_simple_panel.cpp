/*
 * Builds the form for one new action and carries it through to the write. Each input lands in a
 * member (`m_tacheType`, `m_chosenDay`, `m_search`) or in the ticks of `m_treeModel`, and a small
 * refresh method then redraws the widgets from that state. `saveSimple` checks the type and the
 * ticks, copies what it needs and hands the work to `write()`. `m_treeModel` and `m_chosenDay` are
 * read while the panel is being built, so both must be set before `buildSimplePanel` runs.
 */
#include "screens/catalogue/group_entry_screen.h"

#include "models/tache_categorie.h"
#include "platform/clock.h"
#include "screens/catalogue/group_entry_widgets.h"
#include "screens/catalogue/tree_check_list.h"
#include "services/catalogue/group_entry_service.h"
#include "storage/text_bounds.h"
#include "utils/color_text.h"
#include "utils/count_text.h"
#include "utils/french_dates.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/french_date_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/search_bar_field.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ormelune {

// The simple mode of the group entry screen: one new action, its type,
// comment and day, for the trees ticked.

using namespace GroupEntryWidgets;

namespace {

// Handed to `colorFromText` by both the picker and the type field, so that a type gets the same
// disc in both places.
const QColor kTypeFallback(0x9E, 0x9E, 0x9E);

} // namespace

// A new action: its type, comment and day, and the trees it is done on.
void GroupEntryScreen::buildSimplePanel(QWidget *column)
{
    // Set before anything else: `addTypeField` and `addTreeSelection` take no parent and hang
    // their widgets on this member.
    m_simplePanel = new QWidget(column);
    m_simplePanel->setObjectName(QStringLiteral("simplePanel"));
    auto *s = new QVBoxLayout(m_simplePanel);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(AppTheme::kGap);
    addTypeField(s);
    QLabel *commentLabel = plain(QStringLiteral("Commentaire / produit (optionnel)"), m_simplePanel,
                                 AppTheme::css(QStringLiteral("color: @textSecondary;")));
    s->addWidget(commentLabel);
    // The bound is looked up for `travail` / `commentaire` instead of being repeated here as a
    // number.
    m_comment =
        new BoundedLineEdit(QStringLiteral("Commentaire"),
                            TextBounds::of(QStringLiteral("travail"), QStringLiteral("commentaire")), m_simplePanel);
    // Ties the words above to the field, so that assistive tools can name it; the placeholder is
    // only an example.
    commentLabel->setBuddy(m_comment);
    m_comment->setObjectName(QStringLiteral("commentField"));
    m_comment->setPlaceholderText(QStringLiteral("Ex : fongicide, organique 3-7-5…"));
    m_comment->setMinimumHeight(34);
    s->addWidget(m_comment);

    s->addWidget(sectionTitle(QStringLiteral("Date"), m_simplePanel));
    m_dayButton = new QPushButton(LineIcons::calendar(Qt::white), QString(), m_simplePanel);
    m_dayButton->setObjectName(QStringLiteral("dayButton"));
    connect(m_dayButton, &QPushButton::clicked, this, [this] {
        // Read at each click, not when the panel is built, so a screen left open past midnight
        // offers the right range. With today at 15 March 2025, the days run from 15 March 2024 to
        // 14 April 2025.
        const QDate today = Clock::today();
        FrenchDateDialog::pick(this, m_chosenDay.date(), today.addDays(-365), today.addDays(30),
                               [this](std::optional<QDate> picked) {
                                   // No day picked: the day chosen before stays.
                                   if (!picked)
                                       return;
                                   // The first moment of the day in local time. `saveSimple` sends
                                   // this as milliseconds since the epoch, so the number written
                                   // depends on the machine's time zone.
                                   m_chosenDay = picked->startOfDay();
                                   showChosenDay();
                               });
    });
    s->addWidget(m_dayButton, 0, Qt::AlignLeft);
    showChosenDay();
    addTreeSelection(s);
}

void GroupEntryScreen::addTypeField(QVBoxLayout *s)
{
    s->addWidget(sectionTitle(QStringLiteral("Type d’intervention"), m_simplePanel));
    m_typeField = new QPushButton(m_simplePanel);
    m_typeField->setObjectName(QStringLiteral("tacheTypeField"));
    m_typeField->setMinimumHeight(44);
    m_typeField->setCursor(Qt::PointingHandCursor);
    m_typeField->setStyleSheet(AppTheme::css(QStringLiteral(
        "QPushButton#tacheTypeField { border: 1px solid @border; border-radius: @chipRadius; background: white; }")));
    {
        auto *h = new QHBoxLayout(m_typeField);
        h->setContentsMargins(12, 6, 12, 6);
        auto *icon = new QLabel(m_typeField);
        icon->setObjectName(QStringLiteral("tacheTypeMark"));
        auto *text = plain(QString(), m_typeField);
        text->setObjectName(QStringLiteral("tacheTypeText"));
        auto *chevron = new QLabel(m_typeField);
        chevron->setPixmap(LineIcons::arrow(Qt::DownArrow, kGrey).pixmap(16, 16));
        // The labels cover most of the button. Letting the mouse through makes the whole surface
        // one target, with the button's own press and hover.
        for (QWidget *w : {static_cast<QWidget *>(icon), static_cast<QWidget *>(text), static_cast<QWidget *>(chevron)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(icon);
        // The text takes all the spare width, which keeps the chevron at the right edge.
        h->addWidget(text, 1);
        h->addWidget(chevron);
    }
    // Its words are drawn by labels inside it: a screen reader reads it by
    // its section's title, and the type chosen as its description.
    m_typeField->setAccessibleName(QStringLiteral("Type d’intervention"));
    // The form reads from its type: the page opens there, not on the
    // comment below it.
    m_typeField->setProperty("initialFocus", true);
    connect(m_typeField, &QPushButton::clicked, this, &GroupEntryScreen::pickTacheType);
    s->addWidget(m_typeField);
    // Said under the field when "Enregistrer" finds no type; gone once one is chosen.
    m_typeError = plain(QStringLiteral("Type requis"), m_simplePanel,
                        AppTheme::css(QStringLiteral("color: @errorDark; font-size: @fontSmall;")));
    m_typeError->setObjectName(QStringLiteral("tacheTypeError"));
    // Hidden explicitly, so that showing the panel does not show it too.
    m_typeError->hide();
    s->addWidget(m_typeError);
    // Must come after the labels are made and named, since `showTacheType` finds them by object
    // name.
    showTacheType();
}

// The trees to tick: a header with the count and "select all", a search
// field and the list.
void GroupEntryScreen::addTreeSelection(QVBoxLayout *s)
{
    auto *header = new QWidget(m_simplePanel);
    auto *hh = new QHBoxLayout(header);
    hh->setContentsMargins(0, 0, 0, 0);
    // Left empty here: the `applyFilter` call at the end fills in the title and the button's
    // words.
    m_selectionTitle = sectionTitle(QString(), header);
    m_selectionTitle->setObjectName(QStringLiteral("selectionTitle"));
    m_selectAllButton = new QPushButton(header);
    m_selectAllButton->setObjectName(QStringLiteral("selectAllButton"));
    m_selectAllButton->setFlat(true);
    // A text button: the olive ground of ordinary buttons would leave its
    // dark green text unreadable.
    AppTheme::setRole(m_selectAllButton, AppTheme::Role::TextButton);
    m_selectAllButton->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 8px; }"));
    connect(m_selectAllButton, &QPushButton::clicked, this, &GroupEntryScreen::selectOrDeselectAll);
    hh->addWidget(m_selectionTitle, 1);
    hh->addWidget(m_selectAllButton);
    s->addWidget(header);

    m_searchField = new SearchBarField(QStringLiteral("Rechercher un bonsaï…"), QMargins(0, 0, 0, 0), m_simplePanel);
    m_searchField->setObjectName(QStringLiteral("bonsaiSearch"));
    setKeyAction(KeyAction::Find, m_searchField->lineEdit());
    connect(m_searchField, &SearchBarField::changed, this, [this](const QString &text) {
        m_search = text;
        applyFilter();
    });
    s->addWidget(m_searchField);

    m_noTree = plain(QStringLiteral("Aucun bonsaï trouvé"), m_simplePanel,
                     AppTheme::css(QStringLiteral("color: @textMuted;")));
    m_noTree->setObjectName(QStringLiteral("noTreeLabel"));
    m_noTree->setAlignment(Qt::AlignCenter);
    m_noTree->setContentsMargins(0, 16, 0, 16);
    s->addWidget(m_noTree);

    m_treeList = new TreeCheckList(m_treeModel, m_simplePanel);
    m_treeList->setObjectName(QStringLiteral("treeList"));
    // Ticks reach the header through this signal; `selectOrDeselectAll` changes the model and
    // makes no refresh call of its own.
    connect(m_treeModel, &TreeCheckModel::tickedChanged, this, &GroupEntryScreen::updateSelectionHeader);
    // The keyboard's current line is brought into the page's view.
    connect(m_treeList, &TreeCheckList::currentLineMoved, this,
            [this](const QRect &line) { bringLineIntoView(m_treeList, line); });
    s->addWidget(m_treeList);
    // Last, because it touches the empty label, the list and the header, which must all exist by
    // then.
    applyFilter();
}

void GroupEntryScreen::pickTacheType()
{
    // The sheet answers later, when this screen may be gone; the guarded pointer is null by then
    // and the answer is dropped.
    QPointer<GroupEntryScreen> self(this);
    SearchPickerSheet::show<TacheType>(
        this, m_types, [](const TacheType &t) { return t.libelle(); },
        [](const TacheType &t) { return TacheCategorie::label(t.categorie()); }, QStringLiteral("Type d’intervention"),
        [self](const std::optional<TacheType> &chosen) {
            // Without a choice, the type and any error under the field stay as they were.
            if (!self || !chosen)
                return;
            self->m_tacheType = *chosen;
            self->m_typeError->hide();
            self->showTacheType();
        },
        {.leadingBuilder =
             [](const TacheType &t) { return LineIcons::disc(colorFromText(t.couleur(), kTypeFallback)); },
         .selected = m_tacheType,
         .showAllOption = false});
}

void GroupEntryScreen::showTacheType()
{
    // These names must match the ones given in `addTypeField`.
    auto *mark = m_typeField->findChild<QLabel *>(QStringLiteral("tacheTypeMark"));
    auto *text = m_typeField->findChild<QLabel *>(QStringLiteral("tacheTypeText"));
    if (m_tacheType) {
        mark->setPixmap(LineIcons::disc(colorFromText(m_tacheType->couleur(), kTypeFallback)).pixmap(16, 16));
        text->setText(m_tacheType->libelle());
        text->setStyleSheet(AppTheme::css(QStringLiteral("color: @textPrimary;")));
    } else {
        mark->setPixmap(LineIcons::plus(kGrey).pixmap(18, 18));
        text->setText(QStringLiteral("Choisir un type…"));
        text->setStyleSheet(AppTheme::css(QStringLiteral("color: @textMuted;")));
    }
    // Taken from the label, so a screen reader hears what is shown, including the prompt while no
    // type is chosen.
    m_typeField->setAccessibleDescription(text->text());
}

void GroupEntryScreen::showChosenDay()
{
    m_dayButton->setText(FrenchDates::day(m_chosenDay));
}

void GroupEntryScreen::applyFilter()
{
    // The search goes in first: the count below is that of the trees it leaves.
    m_treeModel->setSearch(m_search);
    const bool none = m_treeModel->shownCount() == 0;
    m_noTree->setVisible(none);
    m_treeList->setVisible(!none);
    // A search can change the number of trees shown without changing a tick, and the button
    // depends on both.
    updateSelectionHeader();
}

void GroupEntryScreen::updateSelectionHeader()
{
    const qsizetype n = selection().size();
    m_selectionTitle->setText(QStringLiteral("Bonsaïs (%1 sélectionné%2)").arg(n).arg(pluralEnding(n)));
    // Any tick wins over the number shown. With 12 trees shown, 3 ticks offer to deselect and 0
    // ticks offer to select; with no tree shown, the button remains only while something is
    // ticked.
    if (n > 0) {
        m_selectAllButton->setText(QStringLiteral("Tout désélectionner"));
        m_selectAllButton->show();
    } else if (m_treeModel->shownCount() > 0) {
        m_selectAllButton->setText(QStringLiteral("Tout sélectionner"));
        m_selectAllButton->show();
    } else {
        m_selectAllButton->hide();
    }
}

void GroupEntryScreen::selectOrDeselectAll()
{
    // The same test as in `updateSelectionHeader`, so that the click does what the button says.
    // One tick among 12 trees is enough to make it clear them; a second click then ticks.
    if (!selection().isEmpty())
        m_treeModel->untickAll();
    else
        m_treeModel->tickShown();
}

void GroupEntryScreen::saveSimple()
{
    // The type is checked before the trees, so when both are missing only the type is asked for,
    // with the focus moved to its field.
    if (!m_tacheType) {
        m_typeError->show();
        m_typeField->setFocus(Qt::OtherFocusReason);
        showErrorSnackBar(this, QStringLiteral("Choisissez un type d’intervention"));
        return;
    }
    if (selection().isEmpty()) {
        showErrorSnackBar(this, QStringLiteral("Sélectionnez au moins un bonsaï"));
        return;
    }
    // Spaces at the ends are dropped, and a comment made only of spaces counts as none: "
    // fongicide " gives "fongicide", "   " gives no value.
    const std::optional<QString> comment =
        m_comment->text().trimmed().isEmpty() ? std::nullopt : std::optional<QString>(m_comment->text().trimmed());
    // Walking the model's trees gives the uuids in its order, where the set has none that can be
    // relied on.
    QStringList trees;
    for (const Bonsai &b : m_treeModel->trees())
        if (selection().contains(b.uuid()))
            trees.append(b.uuid());
    // Copied now, so that the message names the type that was saved.
    const QString label = m_tacheType->libelle();
    // The first function runs on a worker thread, so it captures copies only and must not reach
    // for `this` or a widget.
    write(
        [trees, type = m_tacheType->uuid(), comment, day = m_chosenDay.toMSecsSinceEpoch()] {
            // The number returned here comes back as `written`, and is the count of trees told in
            // the message.
            return GroupEntryService::recordGroupTravaux(trees, type, comment, day);
        },
        [this, label](int written) {
            // One arg() call: a label holding "%2" must stay as typed.
            showSuccessSnackBar(this,
                                QStringLiteral("Intervention « %1 » enregistrée pour %2 bonsaï%3")
                                    .arg(label, QString::number(written), pluralEnding(written)));
            markChanged();
            // Leaving comes last, after the message and the change mark, which both need this
            // screen.
            if (Navigator *nav = Navigator::of(this))
                nav->pop(true);
        });
}

} // namespace ormelune
