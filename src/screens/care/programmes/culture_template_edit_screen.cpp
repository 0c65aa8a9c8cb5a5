/*
 * Edits one care programme: its name, description, colour and reminders, and the steps placed on
 * days of the year. The constructor builds the frame and loadData reads the types and steps, then
 * builds the cards and the months; until that succeeds, m_loading keeps refresh and save from
 * running. The steps live in m_steps and the colour in m_couleur, and a change to either ends in
 * refresh, which redraws the swatches, the palette, the month marks and the calendar. A tap on a
 * day moves a step between the calendar and the palette, which acts as a brush. Nothing is stored
 * before save, which writes the programme with its whole list of steps and, for one stored
 * earlier, has its works brought up to date.
 */
#include "screens/care/programmes/culture_template_edit_screen.h"

#include "models/tache_categorie.h"
#include "platform/clock.h"
#include "repositories/culture_template_repository.h"
#include "repositories/tache_type_repository.h"
#include "screens/care/programmes/day_cell.h"
#include "screens/care/programmes/month_tab_bar.h"
#include "screens/care/programmes/programme_look.h"
#include "services/care/culture_template_service.h"
#include "storage/collection_database.h"
#include "storage/text_bounds.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/bounded_text_edit.h"
#include "widgets/colour_names.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/labelled_field.h"
#include "widgets/leave_guard.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/shown_text.h"
#include "widgets/snack_bar.h"
#include "widgets/toggle_switch.h"
#include "widgets/ui_helpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace ormelune {

using namespace ProgrammeLook;

using UiHelpers::styledLabel;

namespace {

// The colour and what the steps say, as one text, to tell whether either
// changed. A step taken back and placed again as it was is no change: its
// new identity, times and place in the list are left out.
QString stepsSignature(const QString &couleur, const QList<CultureTemplateStep> &steps)
{
    QStringList described;
    for (const CultureTemplateStep &step : steps)
        described << step.contentSignature();
    // Sorted so that the order of placing does not count: steps A then B give the same text as B
    // then A.
    described.sort();
    return couleur + QLatin1Char('\n') + described.join(QLatin1Char('\n'));
}

constexpr int kMargin = 16;
const QColor kOrange(0xF5, 0x7C, 0x00);

// Days before the work, with the text shown for them. The number is kept as the data of the
// combo's item and is what save stores; a lead missing from this list gets an item of its own in
// buildNotifSection.
const QList<QPair<qint64, QString>> kLeads{{0, QStringLiteral("Le jour même")},
                                           {1, QStringLiteral("1 jour avant")},
                                           {2, QStringLiteral("2 jours avant")},
                                           {3, QStringLiteral("3 jours avant")},
                                           {7, QStringLiteral("1 semaine avant")}};

// Blank text is stored as no value, not as an empty one: "  " gives nothing, while " aliette "
// gives "aliette".
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Made without a parent; the layout it is added to gives it one, which then owns it.
ToggleSwitch *toggle(const QString &objectName)
{
    auto *box = new ToggleSwitch;
    box->setObjectName(objectName);
    return box;
}

QFrame *card(const QString &objectName)
{
    auto *frame = new QFrame;
    frame->setObjectName(objectName);
    frame->setProperty("card", true);
    return frame;
}

} // namespace

// The base class is initialised before the members, so the title is chosen while the programme is
// still in the parameter; only then is it moved into m_programme. The identity of a new programme
// is drawn once here rather than in save, so that a save tried again after a failure writes the
// same programme and not a second one.
CultureTemplateEditScreen::CultureTemplateEditScreen(std::optional<CultureTemplate> programme, QWidget *parent)
    : ScreenPage(programme ? QStringLiteral("Modifier le programme") : QStringLiteral("Nouveau programme"), parent),
      m_programme(std::move(programme)),
      m_newUuid(CollectionDatabase::newUuid()),
      m_year(Clock::today().year())
{
    setObjectName(QStringLiteral("cultureTemplateEditScreen"));
    m_couleur = m_programme ? m_programme->couleur() : AppTheme::hex(AppTheme::slate);

    m_saveButton = new QPushButton(LineIcons::check(Qt::white), QStringLiteral("Enregistrer"));
    m_saveButton->setObjectName(QStringLiteral("saveTemplateButton"));
    m_saveButton->setStyleSheet(
        AppTheme::css(QStringLiteral("QPushButton { background: @secondary; padding: 6px 14px; }")));
    connect(m_saveButton, &QPushButton::clicked, this, &CultureTemplateEditScreen::save);
    addAppBarAction(m_saveButton);
    setKeyAction(KeyAction::Save, m_saveButton);
    m_savingLabel = styledLabel(QStringLiteral("Enregistrement…"), QStringLiteral("color: white;"));
    m_savingLabel->setObjectName(QStringLiteral("savingIndicator"));
    m_savingLabel->hide();
    // Must come after addAppBarAction: the button is made without a parent, and its place in the
    // bar is what gives it the layout the label joins. In save the two take turns, one hidden
    // while the other shows.
    m_saveButton->parentWidget()->layout()->addWidget(m_savingLabel);

    m_scroll = new QScrollArea(body());
    m_scroll->setObjectName(QStringLiteral("templateEditScroll"));
    // The content takes the width of the viewport, so there is nothing to scroll sideways and the
    // horizontal bar can stay off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("templateEditContent"));
    content->setStyleSheet(AppTheme::css(QStringLiteral("#templateEditContent { background: @surface; }")));
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_content->setSpacing(AppTheme::kGapLarge);
    m_scroll->setWidget(content);
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    m_loadingLabel = styledLabel(QStringLiteral("Chargement…"), AppTheme::Role::Muted);
    m_content->addWidget(m_loadingLabel, 0, Qt::AlignCenter);

    // Kept last, as it fills m_content, replaces or deletes the loading label and may disable the
    // save button.
    loadData();
}

// ---------------------------------------------------------------- loading

void CultureTemplateEditScreen::loadData()
{
    // Both reads come before any card is built, so a failure in either leaves the page with its
    // message alone. m_loading is then still set, and save returns at once even if it is reached
    // some other way than by the button.
    try {
        m_types = TacheTypeRepository::instance().fetchAllTacheTypes();
        m_steps = m_programme ? CultureTemplateRepository::instance().fetchStepsForTemplate(m_programme->uuid())
                              : QList<CultureTemplateStep>();
    } catch (const std::exception &e) {
        // Shown in place of the editor: saving a programme whose steps could
        // not be read would remove them.
        m_loadingLabel->setText(QStringLiteral("Erreur : ") + failureText(e, FailedAction::Read));
        m_loadingLabel->setObjectName(QStringLiteral("loadError"));
        m_saveButton->setEnabled(false);
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ [CultureTemplateEdit] Lecture impossible : ") + errorText(e));
        return;
    }
    // The first type is the brush to begin with. With no types at all the palette stays empty, and
    // a tap on a free day places nothing.
    m_paletteType = m_types.isEmpty() ? std::nullopt : std::optional<TacheType>(m_types.first());
    m_loading = false;
    delete m_loadingLabel;
    // Deleting the label also takes it out of the layout; the pointer is cleared so that it cannot
    // be used afterwards.
    m_loadingLabel = nullptr;

    m_content->addWidget(buildHeader());
    m_content->addWidget(buildNotifSection());
    m_content->addWidget(buildPaletteSection());

    // There are two bars for one choice of month: m_tabs scrolls with the content, while
    // m_pinnedTabs lies over the scroll area and takes its place once it has gone out of sight.
    m_tabs = new MonthTabBar(nullptr);
    m_tabs->setObjectName(QStringLiteral("monthTabs"));
    m_content->addWidget(m_tabs);
    m_pinnedTabs = new MonthTabBar(body());
    m_pinnedTabs->setObjectName(QStringLiteral("pinnedMonthTabs"));
    m_pinnedTabs->hide();
    // The two bars drive each other. This does not loop, because QTabBar reports a change only
    // when the index differs: a click on the pinned bar moves m_tabs, which sets the pinned bar to
    // the index it already has. The calendar is built from m_tabs alone, so once per change. Tabs
    // count from 0 and months from 1.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_pinnedTabs->setCurrentIndex(index);
        buildMonthCalendar(index + 1);
    });
    connect(m_pinnedTabs, &QTabBar::currentChanged, m_tabs, &QTabBar::setCurrentIndex);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placePinnedTabs(); });

    // Made before a month is selected below, since selecting one calls buildMonthCalendar.
    m_monthPage = new QWidget;
    m_monthPage->setObjectName(QStringLiteral("monthPage"));
    new QVBoxLayout(m_monthPage);
    m_monthPage->layout()->setContentsMargins(0, 0, 0, 0);
    m_content->addWidget(m_monthPage);
    m_content->addStretch(1);

    const int month = Clock::today().month();
    m_tabs->setCurrentIndex(month - 1);
    m_pinnedTabs->setCurrentIndex(month - 1);
    // Needed even after the selection above: if the month's tab was already the current one, as
    // index 0 may be in January, no signal came and no calendar was built.
    refresh();
    // The palette is a brush and the month shown a view, neither part of the
    // programme: the steps placed are compared instead.
    for (QWidget *view : {m_palette, m_monthPage, static_cast<QWidget *>(m_tabs)})
        view->setProperty("leaveGuardIgnored", true);
    // Taken once the steps are loaded, as the state to compare with. The colour and the steps are
    // held in members and not in input fields, so the guard is given this comparison as an extra
    // check.
    m_savedSteps = stepsSignature(m_couleur, m_steps);
    auto *guard = new LeaveGuard(this);
    guard->setExtraEdits([this] { return stepsSignature(m_couleur, m_steps) != m_savedSteps; });
}

// The guard is made at the end of a successful load. Where none is found the answer is false, as
// there is nothing to lose.
bool CultureTemplateEditScreen::hasUnsavedEdits() const
{
    const LeaveGuard *guard = LeaveGuard::of(this);
    return guard && guard->hasUnsavedEdits();
}

// From 1 to 12, or 0 while the tabs are not built.
int CultureTemplateEditScreen::shownMonth() const
{
    return m_tabs ? m_tabs->currentIndex() + 1 : 0;
}

// A month out of range, or a call before the tabs exist, is ignored. The calendar follows through
// the tab bar's signal, so it need not be built here.
void CultureTemplateEditScreen::showMonth(int month)
{
    if (m_tabs && month >= 1 && month <= 12)
        m_tabs->setCurrentIndex(month - 1);
}

// Runs at each move of the vertical scroll bar.
void CultureTemplateEditScreen::placePinnedTabs()
{
    if (!m_tabs || !m_pinnedTabs)
        return;
    // The bar stays at the top once the cards above it have scrolled away.
    const int top = m_tabs->mapTo(m_scroll->viewport(), QPoint(0, 0)).y();
    // The position is measured from the top of the visible part: a bar 600 pixels down the
    // content, scrolled by 640, is at -40 and gets pinned; at 0 it is still wholly in sight.
    const bool pin = top < 0;
    if (pin) {
        // The pinned bar and the scroll area are both children of body(), so the scroll area's top
        // can be used as it is. Taking the margin off both sides lines the bar up with the cards:
        // a viewport of 400 gives a width of 368. It is raised because it would otherwise lie
        // under its sibling.
        const QRect viewport = m_scroll->viewport()->geometry();
        m_pinnedTabs->setGeometry(kMargin, m_scroll->geometry().top(), viewport.width() - 2 * kMargin,
                                  m_tabs->sizeHint().height());
        m_pinnedTabs->raise();
    }
    m_pinnedTabs->setVisible(pin);
}

// ---------------------------------------------------------------- header and reminders

QWidget *CultureTemplateEditScreen::buildHeader()
{
    auto *frame = card(QStringLiteral("templateHeader"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(AppTheme::kPageMargin, AppTheme::kPageMargin, AppTheme::kPageMargin,
                               AppTheme::kPageMargin);
    layout->setSpacing(10);

    // The limit on the text is looked up by table and column, so the two names must match the
    // stored ones.
    m_nom = new BoundedLineEdit(QStringLiteral("Nom du programme"),
                                TextBounds::of(QStringLiteral("culture_template"), QStringLiteral("nom")));
    m_nom->setStoredText(m_programme ? m_programme->nom() : QString());
    m_nom->setObjectName(QStringLiteral("templateNameEdit"));
    m_nom->setPlaceholderText(QStringLiteral("Ex : Fertilisation feuillus…"));
    m_nomField = new LabelledField(QStringLiteral("Nom du programme *"), m_nom, frame);
    // A name typed after a refused save takes the complaint away at once.
    connect(m_nom, &QLineEdit::textChanged, m_nomField, [this](const QString &text) {
        // Spaces alone do not clear the complaint, since save trims the name and would refuse it
        // again.
        if (!text.trimmed().isEmpty())
            m_nomField->setError({});
    });
    m_nomField->setObjectName(QStringLiteral("templateNameField"));
    layout->addWidget(m_nomField);

    m_desc = new BoundedTextEdit(QStringLiteral("Description"), nullptr,
                                 TextBounds::of(QStringLiteral("culture_template"), QStringLiteral("description")));
    m_desc->setObjectName(QStringLiteral("templateDescriptionEdit"));
    m_desc->setStoredText(m_programme ? m_programme->description().value_or(QString()) : QString());
    // Tab moves on to the next field instead of writing a tab into the description.
    m_desc->setTabChangesFocus(true);
    // Room for two lines of text, plus 26 pixels for what surrounds them.
    m_desc->setFixedHeight(m_desc->fontMetrics().lineSpacing() * 2 + 26);
    layout->addWidget(new LabelledField(QStringLiteral("Description (optionnel)"), m_desc, frame));

    layout->addWidget(styledLabel(QStringLiteral("Couleur"), QStringLiteral("color: rgba(77, 96, 75, 0.90);")));
    auto *swatches = new QWidget;
    auto *flow = new FlowLayout(swatches, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &text : AppTheme::swatches()) {
        auto *swatch = new QPushButton;
        swatch->setObjectName(QStringLiteral("colorSwatch_") + text.mid(1));
        swatch->setFixedSize(32, 32);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setToolTip(text);
        swatch->setAccessibleName(ColourNames::of(QColor(text)));
        // refreshSwatches compares this text with m_couleur, and a click stores the same text, so
        // it must stay exactly as the theme gives it.
        swatch->setProperty("couleur", text);
        connect(swatch, &QPushButton::clicked, this, [this, text] {
            m_couleur = text;
            refresh();
        });
        flow->addWidget(swatch);
        m_swatches.append(swatch);
    }
    layout->addWidget(swatches);
    return frame;
}

// The choice is found by comparing texts, so a programme whose colour is not among the swatches
// shows none of them ticked; its own colour is kept until a swatch is clicked.
void CultureTemplateEditScreen::refreshSwatches()
{
    for (QPushButton *swatch : m_swatches) {
        const QString text = swatch->property("couleur").toString();
        const bool chosen = text == m_couleur;
        swatch->setIcon(chosen ? LineIcons::check(Qt::white) : QIcon());
        swatch->setIconSize(QSize(16, 16));
        swatch->setProperty("chosen", chosen);
        // A radius of 16 is half of the 32 pixel side, which makes the button round. The style is
        // set again for each swatch, so the one chosen before loses its border.
        swatch->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 16px; padding: 0; %2 }")
                                  .arg(text,
                                       chosen ? QStringLiteral("border: 3px solid %1;").arg(AppTheme::primary.name())
                                              : QStringLiteral("border: none;")));
    }
}

// A new programme starts with reminders on and a lead of one day; a stored one shows its own
// values.
QWidget *CultureTemplateEditScreen::buildNotifSection()
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("notifCard"));
    frame->setStyleSheet(AppTheme::css(
        QStringLiteral("#notifCard { background: white; border: 1px solid @divider; border-radius: @fieldRadius; }")));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(AppTheme::kGap);

    auto *row = new QHBoxLayout;
    m_bell = new QLabel;
    m_bell->setFixedWidth(28);
    row->addWidget(m_bell);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(styledLabel(QStringLiteral("Rappels"), QStringLiteral("font-weight: 600;")));
    auto *subtitle = styledLabel(QStringLiteral("Une alerte groupée par date d’occurrence"), AppTheme::Role::Caption);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    m_notifSwitch = toggle(QStringLiteral("notifSwitch"));
    m_notifSwitch->setAccessibleName(QStringLiteral("Rappels"));
    m_notifSwitch->setChecked(m_programme ? m_programme->notifEnabled() : true);
    row->addWidget(m_notifSwitch);
    layout->addLayout(row);

    m_delaiRow = new QWidget;
    m_delaiRow->setObjectName(QStringLiteral("notifDelaiRow"));
    auto *delai = new QHBoxLayout(m_delaiRow);
    delai->setContentsMargins(0, 6, 0, 0);
    auto *clock = styledLabel(QStringLiteral("🕒"), AppTheme::css(QStringLiteral("font-size: @fontSubtitle;")));
    clock->setFixedWidth(28);
    delai->addWidget(clock);
    delai->addWidget(styledLabel(QStringLiteral("Rappel"), QString()), 1);
    m_notifDelai = new QComboBox;
    m_notifDelai->setObjectName(QStringLiteral("notifDelaiCombo"));
    for (const auto &[days, text] : kLeads)
        m_notifDelai->addItem(text, days);
    const qint64 lead = m_programme ? m_programme->notifDelaiJours() : 1;
    // For a stored lead of 5 days, findData gives -1; an item for 5 is added at the end and
    // selected, so saving without touching the combo stores 5 again.
    int index = m_notifDelai->findData(lead);
    if (index < 0) {
        // A lead chosen elsewhere stays as it is unless another is picked.
        m_notifDelai->addItem(countText(lead, QStringLiteral("jour")) + QStringLiteral(" avant"), lead);
        index = m_notifDelai->count() - 1;
    }
    m_notifDelai->setCurrentIndex(index);
    delai->addWidget(m_notifDelai);
    layout->addWidget(m_delaiRow);

    // Shows the lead only while reminders are on, and changes the bell to match. Hiding the row
    // leaves the combo's choice alone, so it is back when reminders are switched on again.
    auto follow = [this] {
        const bool on = m_notifSwitch->isChecked();
        m_delaiRow->setVisible(on);
        m_bell->setText(on ? QStringLiteral("🔔") : QStringLiteral("🔕"));
        m_bell->setStyleSheet(on ? AppTheme::css(QStringLiteral("font-size: @fontSectionTitle; color: @warningBright;"))
                                 : AppTheme::css(QStringLiteral("font-size: @fontSectionTitle; color: @textHint;")));
    };
    connect(m_notifSwitch, &QCheckBox::toggled, this, follow);
    // The switch got its state before the signal was connected, so the first display has to be set
    // by hand.
    follow();
    return frame;
}

// ---------------------------------------------------------------- palette

QWidget *CultureTemplateEditScreen::buildPaletteSection()
{
    // Only the frame of the palette is made here; refreshPalette fills in the colours, the type,
    // the count of steps and the texts about the anchor.
    m_palette = new QFrame;
    m_palette->setObjectName(QStringLiteral("paletteCard"));
    auto *layout = new QVBoxLayout(m_palette);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);

    auto *title = new QHBoxLayout;
    m_paletteTitle = styledLabel(QStringLiteral("🖌  Palette  —  choisissez un jour pour placer"), QString());
    m_paletteTitle->setObjectName(QStringLiteral("paletteTitle"));
    m_paletteTitle->setWordWrap(true);
    title->addWidget(m_paletteTitle, 1);
    m_paletteTotal = styledLabel(QString(), AppTheme::Role::Note);
    m_paletteTotal->setObjectName(QStringLiteral("paletteTotal"));
    title->addWidget(m_paletteTotal, 0, Qt::AlignTop);
    layout->addLayout(title);

    m_typeChooser = new QPushButton;
    m_typeChooser->setObjectName(QStringLiteral("paletteTypeButton"));
    m_typeChooser->setCursor(Qt::PointingHandCursor);
    connect(m_typeChooser, &QPushButton::clicked, this, &CultureTemplateEditScreen::pickPaletteTache);
    layout->addWidget(m_typeChooser);

    m_comment =
        new BoundedLineEdit(QStringLiteral("Produit / commentaire"),
                            TextBounds::of(QStringLiteral("culture_template_step"), QStringLiteral("commentaire")));
    m_comment->setObjectName(QStringLiteral("paletteCommentEdit"));
    m_comment->setPlaceholderText(QStringLiteral("Produit / commentaire (ex : aliette, organique 3-7-5)"));
    m_comment->setAccessibleName(QStringLiteral("Produit / commentaire"));
    layout->addWidget(m_comment);

    auto *anchor = new QHBoxLayout;
    m_anchorIcon = styledLabel(QString(), AppTheme::css(QStringLiteral("font-size: @fontSectionTitle;")));
    m_anchorIcon->setFixedWidth(28);
    anchor->addWidget(m_anchorIcon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_anchorTitle = styledLabel(QString(), QStringLiteral("font-weight: 600;"));
    m_anchorTitle->setObjectName(QStringLiteral("anchorTitle"));
    m_anchorExample = styledLabel(QString(), AppTheme::Role::Caption);
    m_anchorExample->setObjectName(QStringLiteral("anchorExample"));
    m_anchorExample->setWordWrap(true);
    texts->addWidget(m_anchorTitle);
    texts->addWidget(m_anchorExample);
    anchor->addLayout(texts, 1);
    m_anchor = toggle(QStringLiteral("anchorSwitch"));
    // Read as what it does when on; the title beside it follows its state.
    m_anchor->setAccessibleName(QStringLiteral("Ancrer sur le jour de semaine"));
    // The anchor changes only what the palette says and how the next step is placed, so the
    // calendar need not be redrawn. Steps already placed keep the mode they were given.
    connect(m_anchor, &QCheckBox::toggled, this, [this] { refreshPalette(); });
    anchor->addWidget(m_anchor);
    layout->addLayout(anchor);
    return m_palette;
}

// Shows the brush as it stands: the programme's colour on the card, the chosen type's colour on
// its button. It also reaches the reminder switch, so it may run only once both cards are built;
// refresh and the signals leave it until then.
void CultureTemplateEditScreen::refreshPalette()
{
    const QColor c = chosenColor();
    m_palette->setStyleSheet(
        QStringLiteral("#paletteCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(css(c, 0.06), css(c, 0.30)));
    m_paletteTitle->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(c.name()));
    m_paletteTotal->setText(m_steps.isEmpty() ? QString() : countText(m_steps.size(), QStringLiteral("étape")));

    // Without a type the button turns grey and its text asks for one.
    const QColor type = m_paletteType ? typeColor(m_paletteType->couleur()) : kGrey;
    m_typeChooser->setIcon(LineIcons::disc(type));
    m_typeChooser->setText((m_paletteType ? ShownText::head(m_paletteType->libelle(), ShownText::kMostOnOneLine)
                                          : QStringLiteral("Choisir un type…"))
                           + QStringLiteral("   ▾"));
    m_typeChooser->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px; color: %3;"
                       " text-align: left; padding: 10px 12px; font-weight: 500; }")
            .arg(css(type, 0.10), css(type, 0.40),
                 m_paletteType ? QStringLiteral("black") : AppTheme::hex(AppTheme::textMuted)));

    // The casts hold because both switches were made by toggle(), which returns a ToggleSwitch.
    static_cast<ToggleSwitch *>(m_anchor)->setAccent(c);
    static_cast<ToggleSwitch *>(m_notifSwitch)->setAccent(AppTheme::warningBright);
    // On means anchored to the weekday, off to the date; tapDay reads the switch the same way.
    const bool weekday = m_anchor->isChecked();
    m_anchorIcon->setText(weekday ? QStringLiteral("↻") : QStringLiteral("📅"));
    m_anchorTitle->setText(weekday ? QStringLiteral("Ancrer sur le jour de semaine")
                                   : QStringLiteral("Ancrer sur la date du mois"));
    m_anchorExample->setText(weekday ? QStringLiteral("Ex : toujours le 2e dimanche — la date varie")
                                     : QStringLiteral("Ex : toujours le 15 — le jour varie"));
}

// The answer comes through a callback, by which time the page may be gone, hence the guarded
// pointer. Closing the sheet without a choice keeps the type the palette had.
void CultureTemplateEditScreen::pickPaletteTache()
{
    QPointer<CultureTemplateEditScreen> self(this);
    SearchPickerSheet::show<TacheType>(
        this, m_types, [](const TacheType &t) { return t.libelle(); },
        [](const TacheType &t) { return TacheCategorie::label(t.categorie()); }, QStringLiteral("Type d’intervention"),
        [self](const std::optional<TacheType> &chosen) {
            if (!self || !chosen)
                return;
            self->m_paletteType = chosen;
            self->refreshPalette();
        },
        {.leadingBuilder = [](const TacheType &t) { return LineIcons::disc(typeColor(t.couleur())); },
         .selected = m_paletteType,
         .showAllOption = false});
}

// ---------------------------------------------------------------- calendar

QColor CultureTemplateEditScreen::chosenColor() const
{
    return programmeColor(m_couleur);
}

// Gives nothing when the step has no type or when its type is not among those loaded, so callers
// must be ready for both. The copy returned stays valid whatever happens to m_types.
std::optional<TacheType> CultureTemplateEditScreen::typeOf(const CultureTemplateStep &step) const
{
    if (!step.tacheTypeUuid())
        return std::nullopt;
    for (const TacheType &t : m_types)
        if (t.uuid() == *step.tacheTypeUuid())
            return t;
    return std::nullopt;
}

// Changes m_steps and redraws the page, so no reference to a step may be used after the call.
void CultureTemplateEditScreen::removeStep(const QString &uuid)
{
    m_steps.removeIf([&](const CultureTemplateStep &s) { return s.uuid() == uuid; });
    refresh();
}

// Acts as a switch: a day that holds a step gives it up, a free day gets one made from the
// palette. Only the month and the day are compared, since a step belongs to no year. A tap takes
// off one step, the first found, so a day with two steps needs two taps to be freed.
void CultureTemplateEditScreen::tapDay(const QDate &day)
{
    for (const CultureTemplateStep &step : m_steps) {
        if (step.mois() != day.month() || step.jour() != day.day())
            continue;
        // Taken off: the step goes back into the palette, note and all gone.
        if (const auto type = typeOf(step))
            m_paletteType = type;
        // The palette takes on the step's comment and anchor, so that tapping another day moves
        // the step with both intact. If its type is not known, the palette keeps the type it had.
        m_comment->setStoredText(step.commentaire().value_or(QString()));
        m_anchor->setChecked(step.anchorMode() == QLatin1String("weekday"));
        // Copied before the removal, as the step is a reference into the list about to change; the
        // return then leaves the loop before it takes another step from that list.
        m_takenOff = step;
        removeStep(step.uuid());
        return;
    }
    if (!m_paletteType)
        return;
    // Reads the switch, which taking a step off may have just set.
    const bool weekday = m_anchor->isChecked();
    // The step taken off last and placed again is the same step edited: it
    // keeps its identity, so its works already written (done ones included)
    // stay its own and are not planned a second time.
    const std::optional<CultureTemplateStep> edited = std::exchange(m_takenOff, std::nullopt);
    // The date and the weekday are both stored whatever the mode, and anchorMode tells which one
    // counts. Qt numbers weekdays from 1 for Monday, so a Sunday gives 7. The position may repeat
    // one in use: with steps 0, 1 and 2, taking off 1 leaves two, and the next also gets 2. Save
    // numbers them afresh, and also gives them the programme's uuid, which a new programme does
    // not pass here.
    m_steps.append(
        CultureTemplateStep(m_programme ? m_programme->uuid() : QString(), day.month(),
                            {.uuid = edited ? edited->uuid() : CollectionDatabase::newUuid(),
                             .ordre = m_steps.size(),
                             .tacheTypeUuid = m_paletteType->uuid(),
                             .tacheTypeSlug = m_paletteType->slug(),
                             .commentaire = trimmedOrNone(m_comment->value()),
                             .note = std::nullopt,
                             .jour = day.day(),
                             .anchorMode = weekday ? QStringLiteral("weekday") : QStringLiteral("fixed"),
                             .weekday = day.dayOfWeek(),
                             .weekdayNth = computeWeekdayNth(day),
                             .createdAt = edited ? std::optional<qint64>(edited->createdAt()) : std::nullopt}));
    refresh();
}

// The one place to call after a change to the colour or the steps. It does nothing while m_loading
// is set, as the widgets it touches may not exist yet.
void CultureTemplateEditScreen::refresh()
{
    if (m_loading)
        return;
    refreshSwatches();
    refreshPalette();
    // Twelve entries in month order, so that entry 0 stands for January, like tab 0. Both bars get
    // the same marks, or they would differ when one takes over from the other.
    QList<bool> marked;
    for (int m = 1; m <= 12; ++m)
        marked.append(!stepsForMonth(m).isEmpty());
    for (QTabBar *bar : {m_tabs, m_pinnedTabs})
        static_cast<MonthTabBar *>(bar)->setMarks(chosenColor(), marked);
    buildMonthCalendar(shownMonth());
}

// ---------------------------------------------------------------- saving

void CultureTemplateEditScreen::save()
{
    // A second call while one is under way is dropped, or the same steps could be written twice.
    if (m_loading || m_saving)
        return;
    // The name is checked and stored in its trimmed form, so one made of spaces counts as missing.
    // Both checks come before m_saving is set, which lets a refused save leave the button in
    // place.
    const QString nom = m_nom->value().trimmed();
    if (nom.isEmpty()) {
        m_nomField->setError(QStringLiteral("Nom requis"));
        return;
    }
    m_nomField->setError({});
    if (m_steps.isEmpty()) {
        showErrorSnackBar(this, QStringLiteral("Ajoutez au moins une intervention"));
        return;
    }
    m_saving = true;
    m_saveButton->hide();
    m_savingLabel->show();

    // Tells later whether the page still exists, before its widgets are touched again.
    QPointer<CultureTemplateEditScreen> self(this);
    try {
        auto &repo = CultureTemplateRepository::instance();
        const std::optional<QString> description = trimmedOrNone(m_desc->text());
        const bool notif = m_notifSwitch->isChecked();
        // Read even when reminders are off, so the lead last chosen is kept for when they are
        // turned on again.
        const qint64 lead = m_notifDelai->currentData().toLongLong();
        // Stored before this save (by an earlier visit, or by a save of this
        // visit that failed after writing the programme).
        const std::optional<CultureTemplate> before = m_stored ? m_stored : m_programme;
        // A programme stored before keeps its uuid and its creation time, so it is replaced and
        // not added beside the old one. A new one takes m_newUuid.
        CultureTemplate saved = before ? CultureTemplate(nom, description, m_couleur, notif, lead,
                                                         {.uuid = before->uuid(), .createdAt = before->createdAt()})
                                       : CultureTemplate(nom, description, m_couleur, notif, lead, {.uuid = m_newUuid});
        // The steps are rebuilt to carry the programme's uuid and a position without gaps: the
        // place in m_steps becomes 0, 1, 2 and so on. All else is copied, the step's own uuid
        // above all, as that ties it to its works.
        QList<CultureTemplateStep> toStore;
        toStore.reserve(m_steps.size());
        for (qsizetype i = 0; i < m_steps.size(); ++i) {
            const CultureTemplateStep &s = m_steps.at(i);
            toStore.append(CultureTemplateStep(saved.uuid(), s.mois(),
                                               {.uuid = s.uuid(),
                                                .ordre = i,
                                                .tacheTypeUuid = s.tacheTypeUuid(),
                                                .tacheTypeSlug = s.tacheTypeSlug(),
                                                .commentaire = s.commentaire(),
                                                .note = s.note(),
                                                .jour = s.jour(),
                                                .anchorMode = s.anchorMode(),
                                                .weekday = s.weekday(),
                                                .weekdayNth = s.weekdayNth(),
                                                .createdAt = s.createdAt(),
                                                .updatedAt = s.updatedAt()}));
        }
        const QList<CultureTemplateStep> replaced =
            CultureTemplateService::saveTemplateWithSteps(saved, !before, toStore);
        // From here on the programme counts as stored, so another save from this same page takes
        // the path of an edit. If it cannot be found again, the values just written serve, as only
        // the uuid and the creation time are used later.
        if (!before)
            m_stored = repo.fetchTemplateByUuid(saved.uuid()).value_or(saved);

        if (before) {
            // Steps stored by a save whose regeneration failed are compared
            // with what was there before that save, so the works of steps it
            // changed are still redone.
            if (!m_unregeneratedOldSteps)
                m_unregeneratedOldSteps = replaced;
            // Say a first save turns steps A into B but the regeneration throws, and a second
            // turns B into C: the comparison is then between A and C, not B and C. The old steps
            // are forgotten only after a call that succeeds.
            CultureTemplateService::onTemplateEdited(saved.uuid(), *m_unregeneratedOldSteps);
            m_unregeneratedOldSteps.reset();
        }

        if (self) {
            showSuccessSnackBar(this, QStringLiteral("« ") + nom + QStringLiteral(" » enregistré"));
            m_saving = false;
            // The page closes itself only if it is the one in front; otherwise it stays, and the
            // code below brings the button back. The return matters: after the pop, the page's
            // widgets must not be touched.
            if (Navigator *nav = Navigator::of(this); nav && nav->currentPage() == this) {
                nav->pop(true);
                return;
            }
        }
    } catch (const std::exception &e) {
        tellFailure(self,
                    {.told = QStringLiteral("Erreur : "),
                     .logged = QStringLiteral("❌ [CultureTemplateEdit] Enregistrement impossible : ")},
                    e);
    }
    // Reached after a failure, or after a save whose page was not closed. The steps and fields are
    // as they were, so the user can go on editing and save again.
    if (self) {
        m_saving = false;
        m_savingLabel->hide();
        m_saveButton->show();
    }
}

} // namespace ormelune
