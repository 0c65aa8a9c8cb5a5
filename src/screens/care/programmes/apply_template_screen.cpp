/*
 * Puts a care programme on one tree or on a ticked set of trees for a chosen year, and removes a
 * programme that a single tree follows. A worker reads trees, programmes, steps and links;
 * `showLoaded` stores them, builds the tree section once and calls `rebuild`, which remakes the
 * sections above it after each choice. `apply` checks that a programme with steps and at least one
 * tree are chosen, then writes in a long job that can go on after the page is left. `m_applying`
 * bars a second write and any unlinking until that job reports back.
 */
#include "screens/care/programmes/apply_template_screen.h"

#include "platform/clock.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "screens/care/programmes/apply_tree_list.h"
#include "screens/care/programmes/programme_look.h"
#include "services/care/culture_template_service.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "utils/helpers.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/screen_job.h"
#include "widgets/search_bar_field.h"
#include "widgets/snack_bar.h"
#include "widgets/tree_check_model.h"
#include "widgets/ui_helpers.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ormelune {

using namespace ProgrammeLook;

using UiHelpers::styledLabel;

namespace {

// The years offered, counted from the one in which the page was opened: in 2026 they run from 2026
// to 2035.
constexpr int kYears = 10;
constexpr auto kUnlinkNote =
    "Délier supprime les futurs travaux planifiés\nmais conserve les interventions déjà réalisées.";

// Has no parent yet: the layout it is added to gives it one, as with the section widgets built
// further down.
QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(AppTheme::css(QStringLiteral("color: @divider;")));
    return line;
}

// A step of the programme in its preview: its label in a chip that breaks
// its lines to the page's width, so that a long comment never widens the
// page past the window.
class StepChip : public QLabel
{
public:
    explicit StepChip(const QString &text) : QLabel(text)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        // No indent of its own beside the border: the text has the room its
        // size hint measured.
        setIndent(0);
    }
    // On one line when the page has room for it.
    QSize sizeHint() const override
    {
        // Measured with the style sheet's padding and font, which a chip not
        // yet shown has not taken: else it is given too little room and
        // wraps inside itself.
        const_cast<StepChip *>(this)->ensurePolished();
        // With word wrap on, QLabel's own hint may be narrower than the text on one line, so that
        // width is worked out here and the larger of the two is kept. A text 200 px wide in a
        // frame of 18 asks for at least 219.
        const int frame = width() - contentsRect().width() + 2 * margin();
        const int natural = qMax(QLabel::sizeHint().width(), fontMetrics().horizontalAdvance(text()) + frame + 1);
        return {natural, heightForWidth(natural)};
    }
    QSize minimumSizeHint() const override
    {
        // Lets the layout squeeze the chip down to 48 px and break its text; a chip whose own
        // minimum is smaller keeps that one.
        const QSize hint = QLabel::minimumSizeHint();
        return {qMin(hint.width(), 48), hint.height()};
    }
};

// One programme in the chooser: a ring that fills when chosen.
class ProgrammeOption : public QAbstractButton
{
public:
    // The state of the ring is fixed here. Choosing another programme does not change the options
    // on the page: `rebuild` makes them all again.
    ProgrammeOption(const CultureTemplate &programme, bool chosen, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_color(programmeColor(programme.couleur())), m_chosen(chosen)
    {
        setObjectName(QStringLiteral("templateOption"));
        setProperty("templateUuid", programme.uuid());
        setProperty("chosen", chosen);
        setCursor(Qt::PointingHandCursor);
        ClickableCard::install(this);
        auto *row = new QHBoxLayout(this);
        // The left margin of 40 keeps the texts and the avatar clear of the strip where paintEvent
        // draws the ring, from 12 to 30.
        row->setContentsMargins(40, 8, 8, 8);
        row->setSpacing(AppTheme::kGapLarge);
        row->addWidget(new Avatar(m_color, 40));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name =
            styledLabel(programme.nom(), AppTheme::css(QStringLiteral("color: @textPrimary; font-weight: 600;")));
        // Lets the mouse through to the button beneath, which takes the click and the hover.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        if (programme.description() && !programme.description()->isEmpty())
            texts->addWidget(elidedLabel(*programme.description(),
                                         AppTheme::css(QStringLiteral("color: @textMuted; font-size: @fontSmall;"))));
        row->addLayout(texts, 1);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The background is drawn for a chosen or hovered option, and chosen wins: an alpha of 15
        // out of 255 against 8. Otherwise the row stays bare.
        if (m_chosen || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(m_color.red(), m_color.green(), m_color.blue(), m_chosen ? 15 : 8));
            p.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        const QRectF ring(12, height() / 2.0 - 9, 18, 18);
        if (m_chosen) {
            p.setPen(QPen(m_color, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(ring);
            p.setPen(Qt::NoPen);
            p.setBrush(m_color);
            // Taking 4.5 off each side of the 18 px ring leaves a dot of 9 in its middle.
            p.drawEllipse(ring.adjusted(4.5, 4.5, -4.5, -4.5));
        } else {
            p.setPen(QPen(AppTheme::border, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(ring);
        }
    }

private:
    QColor m_color;
    bool m_chosen;
};

// The style names the card by its object name, so the border and background do not spread to the
// labels inside; the name must therefore be usable as a style sheet id. Cards may share a name,
// since each carries its own sheet with its own colour.
QFrame *tintedCard(const QString &objectName, const QColor &color, qreal borderOpacity)
{
    auto *card = new QFrame;
    card->setObjectName(objectName);
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                            .arg(objectName, css(color, 0.06), css(color, borderOpacity)));
    return card;
}

// " pour 2027" for a link of one year, nothing for a link without a year.
QString yearOf(const BonsaiCultureTemplate &link)
{
    return link.annee() ? QStringLiteral(" pour %1").arg(*link.annee()) : QString();
}

} // namespace

// Members are set in the order the class declares them, so the copy into `m_givenTemplate` must
// come before the move into `m_template`, and `m_year` before `m_firstYear`. A programme or a tree
// given here is settled for the whole life of the page; without one, the page offers the choice.
ApplyTemplateScreen::ApplyTemplateScreen(std::optional<CultureTemplate> programme, std::optional<Bonsai> bonsai,
                                         QWidget *parent)
    : ScreenPage(QStringLiteral("Appliquer un programme"), parent),
      m_givenTemplate(programme),
      m_bonsai(std::move(bonsai)),
      m_template(std::move(programme)),
      m_year(Clock::today().year()),
      m_firstYear(m_year)
{
    setObjectName(QStringLiteral("applyTemplateScreen"));
    m_treeModel = new TreeCheckModel(this);

    m_applyButton = new QPushButton(QStringLiteral("Appliquer"));
    m_applyButton->setObjectName(QStringLiteral("applyButton"));
    m_applyButton->setStyleSheet(
        AppTheme::css(QStringLiteral("QPushButton { background: @secondary; padding: 6px 16px; }")));
    connect(m_applyButton, &QPushButton::clicked, this, &ApplyTemplateScreen::apply);
    addAppBarAction(m_applyButton);
    setKeyAction(KeyAction::Save, m_applyButton);
    m_applyingLabel = styledLabel(QStringLiteral("Application…"), QStringLiteral("color: white;"));
    m_applyingLabel->setObjectName(QStringLiteral("applyingIndicator"));
    m_applyingLabel->hide();
    // The button has a parent with a layout once addAppBarAction has placed it, so this line
    // cannot move above that call. The label takes the button's place while `setApplying` hides
    // it.
    m_applyButton->parentWidget()->layout()->addWidget(m_applyingLabel);

    auto *scroll = new QScrollArea(body());
    scroll->setObjectName(QStringLiteral("applyScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page's controls take the keyboard, never the column around them
    // (its ring would go round the whole page while its content loads).
    scroll->setFocusPolicy(Qt::NoFocus);
    // Kept for the tree list, whose current line has to be scrolled into view when the keyboard
    // moves it.
    m_scroll = scroll;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("applyContent"));
    content->setStyleSheet(AppTheme::css(QStringLiteral("#applyContent { background: @surface; }")));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 80);
    layout->setSpacing(AppTheme::kGapLarge);
    m_status = styledLabel(QStringLiteral("Chargement…"), AppTheme::Role::Muted);
    m_status->setObjectName(QStringLiteral("applyStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    // `rebuild` empties this box and nothing else. The tree section stays outside it, so that the
    // search text and the lines survive a change of programme or year.
    auto *top = new QWidget;
    m_top = new QVBoxLayout(top);
    m_top->setContentsMargins(0, 0, 0, 0);
    m_top->setSpacing(AppTheme::kGapLarge);
    layout->addWidget(top);
    // The items are now the status at 0, the sections at 1 and this stretch at 2. `showLoaded`
    // inserts the tree section at 2, which puts it below the sections and above the stretch;
    // another item added here would shift that place.
    layout->addStretch(1);
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    loadData();
}

// ---------------------------------------------------------------- data

struct ApplyTemplateScreen::Loaded
{
    QList<Bonsai> bonsais;
    QList<CultureTemplate> templates;
    std::optional<QString> stepsOf; // the programme whose steps these are
    QList<CultureTemplateStep> steps;
    // Filled for a page opened on one tree; empty when the grower picks among the trees.
    QList<BonsaiCultureTemplate> active;
    // By the link's uuid and not the programme's, as a tree may follow one programme through
    // several links, one for each year.
    QHash<QString, CultureTemplate> linkTemplates;
};

// Runs on the worker with uuids copied beforehand, so it does not look at the page's members,
// which may change meanwhile. Without a programme the steps stay empty, without a tree the links
// do.
ApplyTemplateScreen::Loaded ApplyTemplateScreen::read(const std::optional<QString> &templateUuid,
                                                      const std::optional<QString> &bonsaiUuid)
{
    Loaded loaded;
    auto &repo = CultureTemplateRepository::instance();
    loaded.bonsais = BonsaiRepository::instance().fetchAllBonsaisByName(true);
    loaded.templates = repo.fetchAllTemplates();
    loaded.stepsOf = templateUuid;
    if (templateUuid)
        loaded.steps = repo.fetchStepsForTemplate(*templateUuid);
    if (bonsaiUuid) {
        for (const BonsaiCultureTemplate &link : repo.fetchLinksForBonsai(*bonsaiUuid)) {
            if (!link.isActive())
                continue;
            loaded.active.append(link);
            // A link whose programme is not found stays in `active` but gets no entry here, and
            // `buildActiveLinksSection` then leaves it out.
            if (const auto full = repo.fetchFullTemplate(link.templateUuid()))
                loaded.linkTemplates.insert(link.uuid(), full->first);
        }
    }
    return loaded;
}

void ApplyTemplateScreen::loadData()
{
    // Thousands of trees take longer to read than a frame lasts.
    ScreenJob::start<Loaded>(
        this,
        [programme = m_template ? std::optional<QString>(m_template->uuid()) : std::nullopt,
         tree = m_bonsai ? std::optional<QString>(m_bonsai->uuid()) : std::nullopt] { return read(programme, tree); },
        [this](ScreenJob::Outcome<Loaded> got) {
            if (!got.value) {
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ [ApplyTemplate] Lecture impossible : ") + got.error);
                const QString failure = failureText(got.failure, FailedAction::Read);
                // Until a first load succeeds, the status label is all the page has to show.
                // Afterwards the page keeps its content, and the failure passes in a snack bar.
                if (!m_loaded)
                    m_status->setText(QStringLiteral("Erreur : ") + failure);
                else
                    showErrorSnackBar(this, QStringLiteral("Erreur : ") + failure);
                return;
            }
            showLoaded(std::move(*got.value));
        });
}

void ApplyTemplateScreen::showLoaded(Loaded loaded)
{
    // When the grower picks among the trees, the list is refreshed at each load. On a page for one
    // tree the first load is enough, since that section shows the tree given at the start.
    const bool treesChanged = !m_loaded || !m_bonsai;
    m_bonsais = std::move(loaded.bonsais);
    m_templates = std::move(loaded.templates);
    m_activeLinks = std::move(loaded.active);
    m_linkTemplates = std::move(loaded.linkTemplates);
    // Another programme chosen while this was read reads its own steps.
    const std::optional<QString> chosen = m_template ? std::optional<QString>(m_template->uuid()) : std::nullopt;
    // `stepsOf` tells whose steps were read. If the read began with programme A and B was chosen
    // meanwhile, A's steps are dropped and B's are read. No programme on either side also matches,
    // and gives an empty list.
    if (chosen == loaded.stepsOf)
        m_steps = std::move(loaded.steps);
    else if (m_template)
        loadSteps(*m_template);
    // From here on `apply` accepts a press, and a failed load is told in a snack bar.
    m_loaded = true;
    m_status->hide();

    if (treesChanged) {
        // The ticks stay with their trees.
        m_treeModel->setTrees(m_bonsais);
        // The section is made once; later loads change the model behind it and leave the widgets
        // in place.
        if (!m_treeSection) {
            m_treeSection = m_bonsai ? buildSingleBonsaiInfo() : buildBonsaiSelector();
            // The climb goes from the sections' layout to its box, then to the page's content,
            // whose layout receives the section.
            static_cast<QVBoxLayout *>(m_top->parentWidget()->parentWidget()->layout())->insertWidget(2, m_treeSection);
        }
        // The search already typed is applied to the new trees, which also brings the heading and
        // the "no tree" text up to date.
        applySearch(m_search);
    }
    rebuild();
}

// Reads on the calling thread, unlike `loadData`. After a failure `m_steps` stays as it was; an
// option's handler has emptied it beforehand, so `apply` then finds no steps and refuses.
void ApplyTemplateScreen::loadSteps(const CultureTemplate &programme)
{
    try {
        const QList<CultureTemplateStep> steps =
            CultureTemplateRepository::instance().fetchStepsForTemplate(programme.uuid());
        if (m_template && m_template->uuid() == programme.uuid())
            m_steps = steps;
    } catch (const std::exception &e) {
        tellFailure(this, {.told = QStringLiteral("Erreur : "), .action = FailedAction::Read}, e);
    }
}

// On a page for one tree the ticks play no part: the answer is that tree, so it is not empty
// there.
QSet<QString> ApplyTemplateScreen::selection() const
{
    if (m_bonsai)
        return {m_bonsai->uuid()};
    return m_treeModel->ticked();
}

// With a month, the label is its short name, then the day and the comment when there are any: day
// 15 and the comment "engrais" add " j15 (engrais)". Without a month the day is left out, and the
// label is the comment, else the task type's slug, else "?".
QString ApplyTemplateScreen::stepLabel(const CultureTemplateStep &step)
{
    const auto filled = [](const std::optional<QString> &v) { return v && !v->isEmpty(); };
    if (!step.mois()) {
        if (filled(step.commentaire()))
            return *step.commentaire();
        if (filled(step.tacheTypeSlug()))
            return *step.tacheTypeSlug();
        return QStringLiteral("?");
    }
    QString text = FrenchDates::monthShortName(*step.mois());
    // A month without a name still leaves something to read before the day and the comment.
    if (text.isEmpty())
        text = QStringLiteral("?");
    if (step.jour())
        text += QStringLiteral(" j%1").arg(*step.jour());
    if (filled(step.commentaire()))
        text += QStringLiteral(" (") + *step.commentaire() + QLatin1Char(')');
    return text;
}

// ---------------------------------------------------------------- sections

void ApplyTemplateScreen::rebuild()
{
    // The click that led here may come from an option or a year chip inside this very layout.
    // Deleting it at once would destroy a button that is still sending its signal, so the widgets
    // are detached now and deleted later.
    UiHelpers::clearLayout(m_top, UiHelpers::LayoutWidgets::DetachThenDeleteLater);
    if (m_bonsai && !m_activeLinks.isEmpty()) {
        m_top->addWidget(buildActiveLinksSection());
        m_top->addWidget(divider());
    }
    m_top->addWidget(buildTemplateSelector());
    if (m_template) {
        // A programme without steps gives no preview, but its years are still offered.
        if (QWidget *preview = buildTemplatePreview())
            m_top->addWidget(preview);
        m_top->addWidget(buildYearSection());
    }
}

QLabel *ApplyTemplateScreen::buildSectionTitle(const QString &title)
{
    auto *l = styledLabel(title, AppTheme::css(QStringLiteral("font-size: @fontBodyLarge; font-weight: 700;")));
    l->setObjectName(QStringLiteral("sectionTitle"));
    return l;
}

QWidget *ApplyTemplateScreen::buildTemplateSelector()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("templateSelector"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Opened with a programme, the page has nothing to choose here: the title stands alone, and
    // the preview below carries the name when there are steps.
    if (m_givenTemplate) {
        layout->addWidget(buildSectionTitle(QStringLiteral("Programme sélectionné")));
        return box;
    }
    layout->addWidget(buildSectionTitle(QStringLiteral("Choisir un programme")));
    if (m_templates.isEmpty()) {
        auto *none =
            styledLabel(QStringLiteral("Aucun programme disponible. Créez-en un d’abord."), AppTheme::Role::Hint);
        none->setObjectName(QStringLiteral("noTemplate"));
        none->setWordWrap(true);
        layout->addWidget(none);
        return box;
    }
    for (const CultureTemplate &programme : m_templates) {
        const bool chosen = m_template && m_template->uuid() == programme.uuid();
        auto *option = new ProgrammeOption(programme, chosen);
        // The handler keeps its own copy of the programme, because a later load replaces
        // `m_templates`.
        connect(option, &QAbstractButton::clicked, this, [this, programme] {
            m_template = programme;
            // Emptied before the read, so that a read that fails cannot leave the former
            // programme's steps under the new one's name.
            m_steps.clear();
            loadSteps(programme);
            rebuild();
        });
        layout->addWidget(option);
    }
    return box;
}

QWidget *ApplyTemplateScreen::buildTemplatePreview()
{
    // A null pointer tells `rebuild` to add nothing.
    if (!m_template || m_steps.isEmpty())
        return nullptr;
    const QColor color = programmeColor(m_template->couleur());
    auto *card = tintedCard(QStringLiteral("templatePreview"), color, 0.30);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(AppTheme::kGap);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(LineIcons::calendar(color).pixmap(20, 20));
    head->addWidget(icon);
    auto *name = styledLabel(
        m_template->nom(),
        AppTheme::css(QStringLiteral("font-size: @fontBodyLarge; font-weight: 700; color: %1;")).arg(color.name()));
    name->setObjectName(QStringLiteral("previewName"));
    name->setWordWrap(true);
    head->addWidget(name, 1);
    layout->addLayout(head);
    if (m_template->description() && !m_template->description()->isEmpty()) {
        auto *desc = styledLabel(*m_template->description(), AppTheme::Role::Muted);
        desc->setWordWrap(true);
        layout->addWidget(desc);
    }
    auto *chips = new QWidget;
    auto *flow = new FlowLayout(chips, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const CultureTemplateStep &step : m_steps) {
        auto *chip = new StepChip(stepLabel(step));
        chip->setStyleSheet(
            AppTheme::css(QStringLiteral("background: %1; border: 1px solid %2; border-radius: @chipRadius;"
                                         " padding: 3px 8px; font-size: @fontSmall;"))
                .arg(css(color, 0.10), css(color, 0.30)));
        chip->setObjectName(QStringLiteral("previewChip"));
        flow->addWidget(chip);
    }
    layout->addWidget(chips);
    return card;
}

QWidget *ApplyTemplateScreen::buildYearSection()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("yearSection"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(buildSectionTitle(QStringLiteral("Année du programme")));
    auto *chips = new QWidget;
    auto *flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    const QColor color = m_template ? programmeColor(m_template->couleur()) : kDefaultColor;
    // Counted from the year the page was opened and not from the chosen one, so the chips do not
    // shift when another year is picked.
    for (int y = m_firstYear; y < m_firstYear + kYears; ++y) {
        auto *chip = new QPushButton(QString::number(y));
        chip->setObjectName(QStringLiteral("yearChip_%1").arg(y));
        chip->setCheckable(true);
        chip->setChecked(y == m_year);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(
            AppTheme::css(
                QStringLiteral("QPushButton { background: white; color: @textStrong; border: 1px solid @border;"
                               " border-radius: @chipRadius; padding: 6px 12px; font-weight: 500; }"
                               "QPushButton:checked { background: %1; color: %2; border: 1px solid %2;"
                               " font-weight: 700; }"))
                .arg(css(color, 0.15), color.name()));
        // A click toggles its own chip and leaves the others alone; `rebuild` makes the row again
        // with just the chip of `m_year` checked.
        connect(chip, &QPushButton::clicked, this, [this, y] {
            m_year = y;
            rebuild();
        });
        flow->addWidget(chip);
    }
    layout->addWidget(chips);
    return box;
}

// Called by `showLoaded` when the page was opened without a tree. The heading and the button start
// without text: `refreshSelectionHeading` fills them as soon as `applySearch` has run.
QWidget *ApplyTemplateScreen::buildBonsaiSelector()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("bonsaiSelector"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *head = new QHBoxLayout;
    m_selectionHeading = buildSectionTitle(QString());
    m_selectionHeading->setObjectName(QStringLiteral("selectionHeading"));
    head->addWidget(m_selectionHeading, 1);
    m_selectAll = new QPushButton;
    m_selectAll->setObjectName(QStringLiteral("selectAllButton"));
    m_selectAll->setCursor(Qt::PointingHandCursor);
    m_selectAll->setStyleSheet(
        AppTheme::css(QStringLiteral("QPushButton { background: transparent; color: @secondary; padding: 4px 8px; }"
                                     "QPushButton:hover { background: rgba(77, 96, 75, 20); }")));
    // One button does both: if a tree is ticked it clears the ticks, otherwise it ticks the trees
    // the search shows. With no tick and a search that shows 4 trees out of 50, those 4 are
    // ticked. `refreshSelectionHeading` uses the same test, so the button's text tells what the
    // next press does.
    connect(m_selectAll, &QPushButton::clicked, this, [this] {
        if (!m_treeModel->ticked().isEmpty())
            m_treeModel->untickAll();
        else
            m_treeModel->tickShown();
    });
    head->addWidget(m_selectAll);
    layout->addLayout(head);

    auto *search = new SearchBarField(QStringLiteral("Rechercher un bonsaï…"), QMargins(0, 0, 0, 4));
    search->setObjectName(QStringLiteral("bonsaiSearch"));
    setKeyAction(KeyAction::Find, search->lineEdit());
    connect(search, &SearchBarField::changed, this, &ApplyTemplateScreen::applySearch);
    layout->addWidget(search);

    // `applySearch` shows either this text or the frame with the lines, according to the number of
    // trees found.
    m_noTree = styledLabel(QStringLiteral("Aucun bonsaï trouvé"), AppTheme::Role::Hint);
    m_noTree->setObjectName(QStringLiteral("noBonsaiFound"));
    m_noTree->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_noTree);

    auto *list = new QFrame;
    list->setObjectName(QStringLiteral("bonsaiList"));
    list->setStyleSheet(QStringLiteral("#bonsaiList { background: white; border-radius: 12px; }"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(0);
    m_treeList = new ApplyTreeList(m_treeModel, list);
    m_treeList->setObjectName(QStringLiteral("bonsaiLines"));
    rows->addWidget(m_treeList);
    m_treeFrame = list;
    layout->addWidget(list);
    // A tick changes the heading and the button's text, without making any section again.
    connect(m_treeModel, &TreeCheckModel::tickedChanged, this, &ApplyTemplateScreen::refreshSelectionHeading);
    // The line the keyboard is on stays in sight as the arrows move it.
    connect(m_treeList, &ApplyTreeList::currentLineMoved, this, [this](const QRect &line) {
        // The middle of the line is turned into the coordinates of the scrolled content. The
        // margin is half the line's height plus 4: for a line of 40 that is 24 above and below the
        // middle, so the whole line is in sight with 4 px to spare.
        const QPoint at = m_treeList->mapTo(m_scroll->widget(), line.center());
        m_scroll->ensureVisible(at.x(), at.y(), 0, line.height() / 2 + 4);
    });
    return box;
}

void ApplyTemplateScreen::refreshSelectionHeading()
{
    // Null on a page for one tree: no selector is built there, though `applySearch` still comes
    // through here.
    if (!m_selectionHeading)
        return;
    // The same set as `selection` returns, so the heading gives the number of trees `apply` starts
    // from.
    const qsizetype n = m_treeModel->ticked().size();
    m_selectionHeading->setText(QStringLiteral("Bonsaïs (%1 sélectionné%2)").arg(n).arg(pluralEnding(n)));
    if (n > 0) {
        m_selectAll->setText(QStringLiteral("Tout désélectionner"));
        m_selectAll->show();
    } else if (m_treeModel->shownCount() > 0) {
        m_selectAll->setText(QStringLiteral("Tout sélectionner"));
        m_selectAll->show();
    } else {
        // Nothing is ticked and the search shows no tree: the button would have nothing to act on.
        m_selectAll->hide();
    }
}

void ApplyTemplateScreen::applySearch(const QString &text)
{
    m_search = text;
    m_treeModel->setSearch(text);
    // The frame and the text are made together in `buildBonsaiSelector`, so one test covers both;
    // neither exists on a page for one tree.
    if (m_treeFrame) {
        m_treeFrame->setVisible(m_treeModel->shownCount() > 0);
        m_noTree->setVisible(m_treeModel->shownCount() == 0);
    }
    refreshSelectionHeading();
}

QWidget *ApplyTemplateScreen::buildSingleBonsaiInfo()
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("singleBonsaiInfo"));
    box->setStyleSheet(QStringLiteral("#singleBonsaiInfo { background: white; border-radius: 12px; }"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(AppTheme::kGap);
    auto *leaf = new QLabel;
    leaf->setPixmap(LineIcons::flower(AppTheme::successLight).pixmap(20, 20));
    row->addWidget(leaf);
    // The theme colours are filled in before the name is, so an "@" in a name is not looked up as
    // a colour. The name is escaped because the label reads rich text: a "<" in it would otherwise
    // begin a tag.
    QString text = AppTheme::css(QStringLiteral("<span style='color:@textMuted'>Sera appliqué à : </span><b>%1</b>"))
                       .arg(m_bonsai->nom().toHtmlEscaped());
    if (m_bonsai->espece() && !m_bonsai->espece()->isEmpty())
        text += AppTheme::css(QStringLiteral("<span style='color:@textHint'>  •  %1</span>"))
                    .arg(m_bonsai->espece()->toHtmlEscaped());
    auto *line = new QLabel(text);
    line->setObjectName(QStringLiteral("singleBonsaiLine"));
    line->setTextFormat(Qt::RichText);
    line->setWordWrap(true);
    row->addWidget(line, 1);
    return box;
}

// Reads `m_bonsai` only through the confirmation that follows a click; `rebuild` calls it when a
// tree was given and has links.
QWidget *ApplyTemplateScreen::buildActiveLinksSection()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("activeLinks"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppTheme::kGap);
    layout->addWidget(buildSectionTitle(QStringLiteral("Programmes actifs")));
    layout->addWidget(styledLabel(QString::fromUtf8(kUnlinkNote), AppTheme::Role::Caption));
    for (const BonsaiCultureTemplate &link : m_activeLinks) {
        const auto found = m_linkTemplates.constFind(link.uuid());
        if (found == m_linkTemplates.constEnd())
            continue;
        // Copied, as the link is in the handler below, because a load may replace both lists
        // before the button is clicked.
        const CultureTemplate programme = *found;
        const QColor color = programmeColor(programme.couleur());
        auto *card = tintedCard(QStringLiteral("activeLinkCard"), color, 0.25);
        card->setProperty("linkUuid", link.uuid());
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 8, 10);
        row->setSpacing(AppTheme::kGapLarge);
        row->addWidget(new Avatar(color, 40));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = styledLabel(programme.nom(), QStringLiteral("font-weight: 600;"));
        name->setWordWrap(true);
        texts->addWidget(name);
        auto *year = styledLabel(QStringLiteral("Calendrier")
                                     + (link.annee() ? QStringLiteral(" · %1").arg(*link.annee()) : QString()),
                                 AppTheme::css(QStringLiteral("color: @textMuted; font-size: @fontSmall;")));
        year->setObjectName(QStringLiteral("activeLinkYear"));
        texts->addWidget(year);
        row->addLayout(texts, 1);
        auto *unlink = new QPushButton(LineIcons::unlink(kUnlinkRed), QStringLiteral("Délier"));
        unlink->setObjectName(QStringLiteral("unlinkButton"));
        // The programme's works are being written meanwhile.
        unlink->setEnabled(!m_applying);
        unlink->setCursor(Qt::PointingHandCursor);
        AppTheme::setRole(unlink, AppTheme::Role::DestructiveText);
        unlink->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 10px; }"));
        connect(unlink, &QPushButton::clicked, this, [this, link, programme] { confirmUnlink(link, programme); });
        row->addWidget(unlink);
        layout->addWidget(card);
    }
    return box;
}

// ---------------------------------------------------------------- actions

void ApplyTemplateScreen::confirmUnlink(const BonsaiCultureTemplate &link, const CultureTemplate &programme)
{
    // The tree may follow the programme for several years: only this year's
    // link goes, and the question says which.
    ConfirmDialog::confirm(this,
                           {QStringLiteral("Délier ce programme ?"),
                            QStringLiteral("« ") + programme.nom() + QStringLiteral(" » sera délié de ")
                                + m_bonsai->nom() + yearOf(link)
                                + QStringLiteral(".\nLes interventions planifiées à venir seront supprimées.\nLes "
                                                 "interventions déjà réalisées sont conservées."),
                            QStringLiteral("Délier"), QStringLiteral("Annuler"), ConfirmDialog::Tone::Destructive},
                           [this, link, programme] { unlinkProgramme(link, programme); });
}

void ApplyTemplateScreen::unlinkProgramme(const BonsaiCultureTemplate &link, const CultureTemplate &programme)
{
    // The answer to the question comes later than the click on the button, so the flag is looked
    // at again here.
    if (m_applying)
        return;
    QPointer<ApplyTemplateScreen> self(this);
    try {
        CultureTemplateService::unlinkBonsai(link);
    } catch (const std::exception &e) {
        // After a failure nothing is taken out of the section: the link stays shown, and can be
        // tried again.
        tellFailure(self,
                    {.told = QStringLiteral("Erreur : "),
                     .logged = QStringLiteral("❌ [ApplyTemplate] Déliaison impossible : ")},
                    e);
        return;
    }
    // The members are used from here on, so the page must still be there once the service returns.
    if (!self)
        return;
    // `m_bonsai` has a value here, since links are read and shown just for a page opened on one
    // tree.
    showSuccessSnackBar(
        this, QStringLiteral("« ") + programme.nom() + QStringLiteral(" » délié de ") + m_bonsai->nom() + yearOf(link));
    // The link leaves the section at once, before the screen is read again.
    m_activeLinks.removeIf([&link](const BonsaiCultureTemplate &l) { return l.uuid() == link.uuid(); });
    // The key is the link's uuid, so a link to the same programme for another year keeps its
    // entry.
    m_linkTemplates.remove(link.uuid());
    rebuild();
    loadData();
}

// The checks go from the programme to the trees to the steps, and the first that fails gives its
// message; nothing is changed before all have passed. Until a first load has succeeded a press
// does nothing, as there are no trees or steps to work with.
void ApplyTemplateScreen::apply()
{
    if (m_applying || !m_loaded)
        return;
    if (!m_template) {
        showErrorSnackBar(this, QStringLiteral("Choisissez un programme"));
        return;
    }
    const QSet<QString> selected = selection();
    if (selected.isEmpty()) {
        showErrorSnackBar(this, QStringLiteral("Sélectionnez au moins un bonsaï"));
        return;
    }
    // The list is also empty when the steps of the chosen programme could not be read.
    if (m_steps.isEmpty()) {
        showErrorSnackBar(this, QStringLiteral("Ce programme n’a pas d’étapes"));
        return;
    }
    // Trees removed since the list was read are left out.
    QList<Bonsai> chosen;
    // The selection holds uuids, while the service needs the trees themselves; they are taken in
    // the order of the list read.
    for (const Bonsai &b : std::as_const(m_bonsais))
        if (selected.contains(b.uuid()))
            chosen.append(b);
    if (chosen.isEmpty()) {
        showErrorSnackBar(this, QStringLiteral("Sélectionnez au moins un bonsaï"));
        return;
    }
    // Set before the job starts, so that a second press is turned away at the top of this method.
    setApplying(true);
    // The page that pushed this one reads again, even when the grower
    // leaves before the write is over.
    markChanged();
    // Thousands of trees take a second to write: the window keeps
    // answering and its indicator counts the trees done meanwhile, and the
    // grower may leave the page, the write going on to its end.
    const qsizetype n = chosen.size();
    // The job owns copies of the year, the steps and the programme, and the chosen trees are moved
    // into it, so the page may change or go while it writes. `n` has to be taken before that move,
    // after which `chosen` no longer holds the trees.
    const ScreenJob::Job job = ScreenJob::startLong<bool>(
        this,
        [year = m_year, chosen = std::move(chosen), steps = m_steps,
         programme = *m_template](ScreenJob::Progress &progress) {
            // The `true` returned below says no more than that this call ended without throwing.
            CultureTemplateService::applyTemplateToBonsais(year, chosen, steps, programme, progress);
            return true;
        },
        [this, n, name = m_template->nom()](ScreenJob::Outcome<bool> got) {
            // Logged before the page is looked at, so a failure is recorded even when the grower
            // has left.
            if (got.failed())
                LOG_CONSOLE(Critical, QStringLiteral("❌ [ApplyTemplate] Application impossible : ") + got.error);
            // A page the grower left waits for its deletion: it tells nothing.
            if (isHidden())
                return;
            // Comes before both endings: after a failure the page stays open, and its buttons have
            // to work again for another try.
            setApplying(false);
            if (got.failed()) {
                showErrorSnackBar(this, QStringLiteral("Erreur : ") + failureText(got.failure));
                return;
            }
            showSuccessSnackBar(this,
                                QStringLiteral("« ") + name + QStringLiteral(" » appliqué à ")
                                    + countText(n, QStringLiteral("bonsaï")));
            // The page closes itself only while it is the one in front: with another page opened
            // above it, pop would take that one away.
            if (Navigator *nav = Navigator::of(this); nav && nav->currentPage() == this)
                nav->pop(true);
        });
    // Shows the trees done against the number chosen, for example "Application… 120 / 3000".
    job.onProgress(this, [this, n](int done, const QString &) {
        m_applyingLabel->setText(QStringLiteral("Application… %1 / %2").arg(done).arg(n));
    });
}

void ApplyTemplateScreen::setApplying(bool applying)
{
    m_applying = applying;
    // Put back to the text without a count, so that a second run does not begin with the last
    // count of the one before.
    m_applyingLabel->setText(QStringLiteral("Application…"));
    m_applyButton->setVisible(!applying);
    m_applyingLabel->setVisible(applying);
    // Found by name, since `rebuild` makes these buttons again and no member holds them. Those
    // made while the job is writing take their state from `m_applying`, which is why it is set
    // first.
    for (QPushButton *unlink : findChildren<QPushButton *>(QStringLiteral("unlinkButton")))
        unlink->setEnabled(!applying);
}

} // namespace ormelune
