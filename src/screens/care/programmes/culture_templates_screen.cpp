#include "screens/care/programmes/culture_templates_screen.h"

#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "screens/care/programmes/apply_template_screen.h"
#include "screens/care/programmes/culture_template_edit_screen.h"
#include "screens/care/programmes/programme_look.h"
#include "services/care/culture_template_service.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_text.h"
#include "widgets/floating_button_stack.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/ui_helpers.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QStyleOption>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

using namespace ProgrammeLook;

using UiHelpers::styledLabel;

namespace {

// Keeps a card's menu inside the window: Qt keeps it inside the screen
// only, so from a card at the window's right edge it would open past it.
class MenuInWindow : public QObject
{
public:
    MenuInWindow(QMenu *menu, QWidget *anchor) : QObject(menu), m_anchor(anchor) { menu->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && m_anchor) {
            auto *menu = static_cast<QWidget *>(watched);
            const QWidget *window = m_anchor->window();
            const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
            QRect shown = menu->geometry();
            if (shown.right() > inside.right())
                shown.moveRight(inside.right());
            if (shown.bottom() > inside.bottom()) // above the button rather than below
                shown.moveBottom(m_anchor->mapToGlobal(QPoint(0, 0)).y() - 1);
            shown.moveLeft(qMax(shown.left(), inside.left()));
            shown.moveTop(qMax(shown.top(), inside.top()));
            menu->move(shown.topLeft());
        }
        return false;
    }

private:
    QPointer<QWidget> m_anchor;
};

const QColor kNotifOrange(0xF5, 0x7C, 0x00);
constexpr auto kSheetName = "linkedBonsaisSheet";
constexpr auto kUnlinkNote =
    "Délier supprime les futurs travaux planifiés\nmais conserve les interventions déjà réalisées.";

// A card the whole of which opens the programme; its menu button keeps its
// own clicks.
class ProgrammeCard : public QAbstractButton
{
public:
    explicit ProgrammeCard(const QColor &color, QWidget *parent = nullptr) : QAbstractButton(parent), m_color(color)
    {
        setCursor(Qt::PointingHandCursor);
        ClickableCard::install(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return layout() ? layout()->totalHeightForWidth(w) : -1; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(m_color.red(), m_color.green(), m_color.blue(), underMouse() ? 110 : 60), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

private:
    QColor m_color;
};

// The menu's marks are drawn, like its pencil and cross, so the four
// entries' words start on one line: an emoji inside the text pushed two of
// them to the right.
QIcon playlistAddIcon(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color));
        for (int y : {6, 11})
            p.drawLine(QPointF(3, y), QPointF(14, y));
        p.drawLine(QPointF(3, 16), QPointF(10, 16));
        p.drawLine(QPointF(17, 12), QPointF(17, 21));
        p.drawLine(QPointF(12.5, 16.5), QPointF(21.5, 16.5));
    });
}

QIcon linkIcon(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color));
        p.drawRoundedRect(QRectF(2, 8, 11, 8), 4, 4);
        p.drawRoundedRect(QRectF(11, 8, 11, 8), 4, 4);
    });
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    AppTheme::setRole(line, AppTheme::Role::Divider);
    return line;
}

} // namespace

CultureTemplatesScreen::CultureTemplatesScreen(QWidget *parent)
    : ScreenPage(QStringLiteral("Programmes de soins"), parent)
{
    setObjectName(QStringLiteral("cultureTemplatesScreen"));
    // Every card's menu shows the same four marks: drawn once.
    m_menuMarks = {playlistAddIcon(AppTheme::textSecondary), linkIcon(AppTheme::textSecondary),
                   LineIcons::pencil(AppTheme::textSecondary), LineIcons::cross(kUnlinkRed)};

    m_stack = new QStackedWidget(body());
    m_status = styledLabel(QStringLiteral("Chargement…"), AppTheme::Role::Muted);
    m_status->setObjectName(QStringLiteral("templatesStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_stack->addWidget(m_status);
    m_stack->addWidget(buildEmpty());

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("templatesScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("templatesList"));
    m_list->setStyleSheet(AppTheme::css(QStringLiteral("#templatesList { background: @surface; }")));
    m_cards = new QVBoxLayout(m_list);
    m_cards->setContentsMargins(16, 16, 16, 100); // the floating button never hides the last card
    m_cards->setSpacing(AppTheme::kGap);
    scroll->setWidget(m_list);
    m_stack->addWidget(scroll);

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    auto *fabs = new FloatingButtonStack(body());
    QPushButton *add = fabs->addButton(LineIcons::plus(Qt::white), QStringLiteral("Nouveau programme"),
                                       AppTheme::primary, QStringLiteral("Nouveau programme"));
    setKeyAction(KeyAction::New, add);
    add->setObjectName(QStringLiteral("newTemplateButton"));
    connect(add, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });

    loadTemplates();
}

QWidget *CultureTemplatesScreen::buildEmpty()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("templatesEmpty"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(AppTheme::kGapLarge);
    layout->addStretch(1);
    auto *icon = new QLabel;
    icon->setPixmap(LineIcons::grid(2, AppTheme::border).pixmap(72, 72));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *title = styledLabel(
        QStringLiteral("Aucun programme de soins"),
        AppTheme::css(QStringLiteral("font-size: @fontSectionTitle; color: @textSecondary; font-weight: 600;")));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *text = styledLabel(QStringLiteral("Créez un programme pour planifier\nvos fertilisations, traitements…"),
                             AppTheme::Role::Muted);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto *create = new QPushButton(LineIcons::plus(Qt::white), QStringLiteral("Créer un programme"));
    create->setObjectName(QStringLiteral("createTemplateButton"));
    connect(create, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    layout->addWidget(create, 0, Qt::AlignHCenter);
    layout->addStretch(2);
    return page;
}

void CultureTemplatesScreen::loadTemplates()
{
    try {
        m_templates = CultureTemplateRepository::instance().fetchAllTemplates();
    } catch (const std::exception &e) {
        // The last list read stays; a first read that fails says why instead
        // of loading for ever.
        Log::console(QStringLiteral("⚠️ [CultureTemplates] Lecture impossible : ") + errorText(e));
        if (m_stack->currentIndex() == 0)
            m_status->setText(QStringLiteral("Erreur : ") + failureText(e, FailedAction::Read));
        else
            showErrorSnackBar(this, QStringLiteral("Erreur : ") + failureText(e, FailedAction::Read));
        return;
    }
    UiHelpers::clearLayout(m_cards, UiHelpers::LayoutWidgets::DetachThenDeleteLater);
    for (const CultureTemplate &programme : m_templates)
        m_cards->addWidget(buildCard(programme));
    m_cards->addStretch(1);
    m_stack->setCurrentIndex(m_templates.isEmpty() ? 1 : 2);
}

QLabel *CultureTemplatesScreen::makePill(const QString &text, const QColor &color)
{
    auto *pill =
        styledLabel(text,
                    AppTheme::css(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 0 8px;"
                                                 " font-size: @fontTiny; font-weight: 600;"))
                        .arg(color.name(), css(color, 0.12)));
    pill->setFixedHeight(20);
    pill->setObjectName(QStringLiteral("templatePill"));
    return pill;
}

QWidget *CultureTemplatesScreen::buildCard(const CultureTemplate &programme)
{
    const QColor color = programmeColor(programme.couleur());
    auto *card = new ProgrammeCard(color);
    card->setObjectName(QStringLiteral("templateCard"));
    card->setProperty("templateUuid", programme.uuid());
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 6, 12);
    row->setSpacing(AppTheme::kGapLarge);
    row->addWidget(new Avatar(color, 44), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name =
        styledLabel(programme.nom(),
                    AppTheme::css(QStringLiteral("color: @textPrimary; font-weight: 700; font-size: @fontBodyLarge;")));
    name->setObjectName(QStringLiteral("templateCardName"));
    name->setWordWrap(true);
    texts->addWidget(name);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(6);
    pills->addWidget(makePill(QStringLiteral("Calendrier"), color));
    if (programme.notifEnabled())
        pills->addWidget(makePill(QStringLiteral("🔔 Rappel J-%1").arg(programme.notifDelaiJours()), kNotifOrange));
    pills->addStretch(1);
    texts->addLayout(pills);
    if (programme.description() && !programme.description()->isEmpty()) {
        auto *desc = elidedLabel(*programme.description(),
                                 AppTheme::css(QStringLiteral("color: @textMuted; font-size: @fontSmall;")));
        desc->setObjectName(QStringLiteral("templateCardDescription"));
        texts->addWidget(desc);
    }
    row->addLayout(texts, 1);

    auto *more = new QToolButton;
    more->setObjectName(QStringLiteral("templateMenuButton"));
    more->setText(QStringLiteral("⋮"));
    more->setToolTip(QStringLiteral("Actions"));
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(AppTheme::css(QStringLiteral(
        "QToolButton { font-size: @fontPageTitle; color: @textSecondary; padding: 4px 10px; border: none; }"
        "QToolButton::menu-indicator { image: none; }")));
    auto *menu = new QMenu(more);
    menu->setObjectName(QStringLiteral("templateMenu"));
    QAction *apply = menu->addAction(m_menuMarks.at(0), QStringLiteral("Appliquer à des bonsaïs"));
    apply->setObjectName(QStringLiteral("apply"));
    QAction *links = menu->addAction(m_menuMarks.at(1), QStringLiteral("Bonsaïs liés"));
    links->setObjectName(QStringLiteral("links"));
    QAction *edit = menu->addAction(m_menuMarks.at(2), QStringLiteral("Modifier"));
    edit->setObjectName(QStringLiteral("edit"));
    QAction *remove = menu->addAction(m_menuMarks.at(3), QStringLiteral("Supprimer"));
    remove->setObjectName(QStringLiteral("delete"));
    connect(apply, &QAction::triggered, this, [this, programme] { applyTemplate(programme); });
    connect(links, &QAction::triggered, this, [this, programme] { showLinkedBonsais(programme); });
    connect(edit, &QAction::triggered, this, [this, programme] { openEditor(programme); });
    connect(remove, &QAction::triggered, this, [this, programme] { deleteTemplate(programme); });
    new MenuInWindow(menu, more);
    more->setMenu(menu);
    row->addWidget(more, 0, Qt::AlignTop);

    connect(card, &QAbstractButton::clicked, this, [this, programme] { openEditor(programme); });
    return card;
}

// ---------------------------------------------------------------- navigation

void CultureTemplatesScreen::openEditor(const std::optional<CultureTemplate> &programme)
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    QPointer<CultureTemplatesScreen> self(this);
    QSet<QString> before;
    for (const CultureTemplate &known : std::as_const(m_templates))
        before.insert(known.uuid());
    nav->push(new CultureTemplateEditScreen(programme), [self, before, creating = !programme.has_value()](bool) {
        if (!self)
            return;
        self->loadTemplates();
        // A programme just created: the keyboard goes to its card, where
        // the grower looks for it.
        if (creating)
            for (QWidget *card : self->m_list->findChildren<QWidget *>(QStringLiteral("templateCard")))
                if (!before.contains(card->property("templateUuid").toString())) {
                    card->setFocus(Qt::OtherFocusReason);
                    if (auto *scroll = self->findChild<QScrollArea *>(QStringLiteral("templatesScroll")))
                        scroll->ensureWidgetVisible(card);
                    break;
                }
    });
}

void CultureTemplatesScreen::applyTemplate(const CultureTemplate &programme)
{
    if (Navigator *nav = Navigator::of(this))
        nav->push(new ApplyTemplateScreen(programme, std::nullopt));
}

// ---------------------------------------------------------------- deletion

void CultureTemplatesScreen::deleteTemplate(const CultureTemplate &programme)
{
    ConfirmDialog::confirm(
        this,
        ConfirmDialog::deletion(QStringLiteral("Supprimer ce programme ?"),
                                QStringLiteral("Le programme « ") + programme.nom()
                                    + QStringLiteral(" » sera supprimé.\nLes interventions planifiées à venir, non "
                                                     "effectuées, seront également supprimées.")),
        [this, programme] { deleteTemplateConfirmed(programme); });
}

void CultureTemplatesScreen::deleteTemplateConfirmed(const CultureTemplate &programme)
{
    QPointer<CultureTemplatesScreen> self(this);
    qsizetype at = 0;
    while (at < m_templates.size() && m_templates.at(at).uuid() != programme.uuid())
        ++at;
    try {
        CultureTemplateService::deleteTemplate(programme.uuid());
        CultureTemplateService::cancelTemplateNotifications(programme.uuid());
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("❌ [CultureTemplates] Suppression impossible : ") + errorText(e));
        if (self) {
            showErrorSnackBar(this, QStringLiteral("Erreur : ") + failureText(e, FailedAction::Delete));
            loadTemplates();
        }
        return;
    }
    if (!self)
        return;
    showSuccessSnackBar(this, QStringLiteral("« ") + programme.nom() + QStringLiteral(" » supprimé"));
    loadTemplates();
    // The keyboard goes on to the card that took the deleted one's place,
    // else to the "⋮" of the card before it, else to "Créer un programme";
    // never to "←", where the next Tab or Space would leave. Once the
    // question is gone, which hands the keyboard back as it closes.
    QTimer::singleShot(0, this, [self, at] {
        if (!self)
            return;
        QList<QWidget *> cards;
        for (int i = 0; i < self->m_cards->count(); ++i)
            if (QWidget *card = self->m_cards->itemAt(i)->widget())
                cards.append(card);
        QWidget *target = nullptr;
        if (at < cards.size())
            target = cards.at(at);
        else if (!cards.isEmpty())
            target = cards.last()->findChild<QToolButton *>(QStringLiteral("templateMenuButton"));
        else
            target = self->findChild<QPushButton *>(QStringLiteral("createTemplateButton"));
        if (target && target->isVisible())
            target->setFocus(Qt::OtherFocusReason);
    });
}

// ---------------------------------------------------------------- linked trees

OverlayDialog *CultureTemplatesScreen::linkedSheet() const
{
    for (auto *sheet : window()->findChildren<OverlayDialog *>(QLatin1String(kSheetName)))
        if (sheet->isVisible())
            return sheet;
    return nullptr;
}

void CultureTemplatesScreen::showLinkedBonsais(const CultureTemplate &programme)
{
    QList<BonsaiCultureTemplate> links;
    QHash<QString, QString> names;
    try {
        for (const BonsaiCultureTemplate &link :
             CultureTemplateRepository::instance().fetchLinksForTemplate(programme.uuid()))
            if (link.isActive())
                links.append(link);
        for (const BonsaiCultureTemplate &link : links) {
            if (names.contains(link.bonsaiUuid()))
                continue;
            const auto tree = BonsaiRepository::instance().fetchBonsaiByUuid(link.bonsaiUuid());
            names.insert(link.bonsaiUuid(), tree ? tree->nom() : link.bonsaiUuid());
        }
    } catch (const std::exception &e) {
        showErrorSnackBar(this, QStringLiteral("Erreur : ") + failureText(e));
        return;
    }

    const QColor color = programmeColor(programme.couleur());
    auto *sheet = new OverlayDialog(this);
    sheet->setObjectName(QLatin1String(kSheetName));
    sheet->setPlacement(OverlayDialog::Placement::BottomSheet);
    sheet->setPanelSizer([](QSize window) { return QSize(window.width(), qMax(240, window.height() / 2)); });
    auto *layout = new QVBoxLayout(sheet->panel());
    layout->setContentsMargins(20, 18, 20, 12);
    layout->setSpacing(6);
    auto *title = styledLabel(QStringLiteral("Bonsaïs liés — ") + programme.nom(),
                              AppTheme::css(QStringLiteral("font-weight: 700; font-size: @fontSubtitle;")));
    title->setObjectName(QStringLiteral("linkedSheetTitle"));
    title->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(styledLabel(QString::fromUtf8(kUnlinkNote), AppTheme::Role::Caption));
    layout->addWidget(divider());

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("linkedRows"));
    rows->setStyleSheet(QStringLiteral("#linkedRows { background: white; }"));
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 4, 0, 4);
    rowsLayout->setSpacing(2);
    scroll->setWidget(rows);
    layout->addWidget(scroll, 1);

    if (links.isEmpty()) {
        auto *none = styledLabel(QStringLiteral("Aucun bonsaï lié à ce programme."), AppTheme::Role::Hint);
        none->setObjectName(QStringLiteral("linkedEmpty"));
        none->setAlignment(Qt::AlignCenter);
        rowsLayout->addWidget(none);
    }
    for (const BonsaiCultureTemplate &link : links) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("linkedRow"));
        row->setProperty("linkUuid", link.uuid());
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 6, 0, 6);
        h->setSpacing(AppTheme::kGapLarge);
        h->addWidget(new Avatar(color, 36, nullptr, true));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        const QString name = names.value(link.bonsaiUuid());
        auto *nameLabel = styledLabel(name, QStringLiteral("font-weight: 600;"));
        nameLabel->setWordWrap(true);
        nameLabel->setObjectName(QStringLiteral("linkedName"));
        texts->addWidget(nameLabel);
        auto *year = styledLabel(QStringLiteral("Calendrier")
                                     + (link.annee() ? QStringLiteral(" · %1").arg(*link.annee()) : QString()),
                                 AppTheme::css(QStringLiteral("color: @textMuted; font-size: @fontSmall;")));
        year->setObjectName(QStringLiteral("linkedYear"));
        texts->addWidget(year);
        h->addLayout(texts, 1);
        auto *unlink = new QPushButton(LineIcons::unlink(kUnlinkRed), QStringLiteral("Délier"));
        unlink->setObjectName(QStringLiteral("unlinkButton"));
        AppTheme::setRole(unlink, AppTheme::Role::DestructiveText);
        unlink->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 10px; }"));
        connect(unlink, &QPushButton::clicked, this,
                [this, sheet, link, name] { confirmUnlinkFromTemplate(sheet, link, name); });
        h->addWidget(unlink);
        rowsLayout->addWidget(row);
    }
    rowsLayout->addStretch(1);
    sheet->open();
}

void CultureTemplatesScreen::confirmUnlinkFromTemplate(OverlayDialog *sheet, const BonsaiCultureTemplate &link,
                                                       const QString &name)
{
    QPointer<OverlayDialog> guard(sheet);
    // A tree may follow the programme for several years: only this year's
    // link goes, and the question says which.
    const QString year = link.annee() ? QStringLiteral(" pour %1").arg(*link.annee()) : QString();
    ConfirmDialog::confirm(this,
                           {QStringLiteral("Délier ce bonsaï ?"),
                            QStringLiteral("« ") + name + QStringLiteral(" » sera délié de ce programme") + year
                                + QStringLiteral(".\nLes interventions planifiées à venir seront supprimées.\n"
                                                 "Les interventions déjà réalisées sont conservées."),
                            QStringLiteral("Délier"), QStringLiteral("Annuler"), ConfirmDialog::Tone::Destructive},
                           [this, link, name, guard] { unlinkFromTemplate(link, name, guard); });
}

void CultureTemplatesScreen::unlinkFromTemplate(const BonsaiCultureTemplate &link, const QString &name,
                                                const QPointer<OverlayDialog> &guard)
{
    QPointer<CultureTemplatesScreen> self(this);
    try {
        CultureTemplateService::unlinkBonsai(link);
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("❌ [CultureTemplates] Déliaison impossible : ") + errorText(e));
        if (self)
            showErrorSnackBar(this, QStringLiteral("Erreur : ") + failureText(e));
        return;
    }
    if (!guard)
        return;
    int left = 0;
    for (QWidget *row : guard->panel()->findChildren<QWidget *>(QStringLiteral("linkedRow"))) {
        if (row->property("linkUuid").toString() == link.uuid()) {
            discard(row);
        } else {
            ++left;
        }
    }
    if (left == 0)
        guard->reject();
    if (self)
        showSuccessSnackBar(this,
                            QStringLiteral("« ") + name + QStringLiteral(" » délié du programme")
                                + (link.annee() ? QStringLiteral(" pour %1").arg(*link.annee()) : QString()));
}

} // namespace ormelune
