/*
 * Shows the care programmes as a list of painted cards and starts from them the editing, the
 * applying, the deletion and the unlinking of trees. A reading by loadTemplates fills m_templates
 * and the row model from the same result, and cards and menu then find their programme by uuid, so
 * a row number or an open menu never has to outlive a reload. Opening the editor or deleting ends
 * in a new reading; the wish to move the keyboard is left in m_focusAfterLoad beforehand and runs
 * once the new rows are in place. One menu serves all the cards, so its programme must be set
 * before it pops up. The linked trees appear in a bottom sheet, which is updated row by row
 * without reading the list again.
 */
#include "screens/care/programmes/culture_templates_screen.h"

#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "screens/care/programmes/apply_template_screen.h"
#include "screens/care/programmes/culture_template_edit_screen.h"
#include "screens/care/programmes/programme_look.h"
#include "services/care/culture_template_service.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/action_card_list.h"
#include "widgets/app_theme.h"
#include "widgets/card_rows_model.h"
#include "widgets/card_text.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/floating_button_stack.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"
#include "widgets/ui_helpers.h"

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
#include <QVBoxLayout>

namespace ormelune {

using namespace ProgrammeLook;

using UiHelpers::styledLabel;

namespace {

const QColor kNotifOrange(0xF5, 0x7C, 0x00);
constexpr auto kSheetName = "linkedBonsaisSheet";
constexpr auto kUnlinkNote =
    "Délier supprime les futurs travaux planifiés\nmais conserve les interventions déjà réalisées.";

constexpr int ColorRole = CultureTemplatesScreen::ColorRole;
constexpr int PillsRole = CultureTemplatesScreen::PillsRole;
constexpr int DescriptionRole = CultureTemplatesScreen::DescriptionRole;

// A programme's card, the whole of which opens the programme: its avatar,
// its name, its pills, its description on one line, and its "⋮" menu.
class ProgrammeRowDelegate : public ActionCardDelegate
{
public:
    using ActionCardDelegate::ActionCardDelegate;

    // The height has to match what paint draws, so both use the same fonts and gaps. The 24 is 12
    // pixels above and 12 below the contents. With a name line of 20 pixels and a small line of
    // 16, a card without description needs max(44, 20 + 4 + 20) + 24 = 68, and one with a
    // description 64 + 24 = 88.
    int cardHeight(const QModelIndex &index, const QStyleOptionViewItem &option) const override
    {
        int texts = QFontMetrics(nameFont(option.font)).height() + 4 + kPill;
        if (!index.data(DescriptionRole).toString().isEmpty())
            texts += 4 + QFontMetrics(smallFont(option.font)).height();
        return 24 + std::max(kAvatar, texts);
    }

    // The "⋮" button is the card's single part. paint also takes its rectangle from here to know
    // where the texts must stop, so moving the button moves that limit with it.
    QList<ActionCardPart> partsOf(const QModelIndex &index, const QRect &card) const override
    {
        return {{CultureTemplatesScreen::MenuPart, buttonRects(card, 1, 8, 6).first(),
                 QStringLiteral("Actions ") + index.data().toString(), QIcon(), QStringLiteral("⋮")}};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QColor color = index.data(ColorRole).value<QColor>();
        const auto *list = qobject_cast<const ActionCardList *>(option.widget);
        // The list reports kCard - 1 when no stop of the row is under the pointer, so any other
        // value, the button included, strengthens the card's colour from alpha 60 to 110. A widget
        // that is not an ActionCardList leaves `list` null and the card is drawn as not hovered.
        const bool hovered = list && list->hoveredStop(index.row()) != ActionCardList::kCard - 1;
        paintCard(painter, option, index, QColor(color.red(), color.green(), color.blue(), hovered ? 110 : 60), 14);
        const QRect card = cardOf(option.rect);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect avatar(card.left() + 14, card.top() + 12, kAvatar, kAvatar);
        QColor ground = color;
        ground.setAlphaF(0.15);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ground);
        painter->drawEllipse(avatar);
        const int side = kAvatar / 2;
        // The icon takes the middle half of the circle: `side` is 22, so 11 pixels come off each
        // edge of the 44 and a square of 22 remains.
        LineIcons::calendar(color).paint(painter, avatar.adjusted(side / 2, side / 2, -side / 2, -side / 2));

        const int left = avatar.right() + 1 + AppTheme::kGapLarge;
        // The texts end 4 pixels before the menu button. The floor of 0 keeps a very narrow card
        // from handing a negative width to the eliding and the drawing below.
        const int width = std::max(0, partsOf(index, card).first().rect.left() - 4 - left);
        int y = card.top() + 12;
        const QFont name = nameFont(option.font);
        const QFontMetrics nameMetrics(name);
        painter->setFont(name);
        painter->setPen(AppTheme::textPrimary);
        // The grower's words are drawn as text, never read as markup.
        painter->drawText(QRect(left, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(index.data().toString(), Qt::ElideRight, width));
        y += nameMetrics.height() + 4;

        QFont pillFont = option.font;
        pillFont.setPixelSize(AppTheme::px(AppTheme::TextSize::Tiny));
        pillFont.setWeight(QFont::DemiBold);
        const QFontMetrics pillMetrics(pillFont);
        painter->setFont(pillFont);
        int x = left;
        const QStringList pills = index.data(PillsRole).toStringList();
        for (int i = 0; i < pills.size(); ++i) {
            // The first pill carries the programme's colour and those after it the reminder's
            // orange, so the order in which loadTemplates builds PillsRole decides the colours.
            const QColor tone = i == 0 ? color : kNotifOrange;
            // The pill is as wide as its text plus 11 pixels on either side. The next one starts 6
            // pixels after it; the + 1 further down is there because QRect::right() is the last
            // pixel inside the rectangle, not the one after it.
            const QRect pill(x, y, pillMetrics.horizontalAdvance(pills.at(i)) + 22, kPill);
            QColor pale = tone;
            pale.setAlphaF(0.12);
            painter->setPen(Qt::NoPen);
            painter->setBrush(pale);
            painter->drawRoundedRect(pill, 10, 10);
            painter->setPen(tone);
            painter->drawText(pill, Qt::AlignCenter, pills.at(i));
            x = pill.right() + 1 + 6;
        }
        y += kPill;

        const QString description = index.data(DescriptionRole).toString();
        if (!description.isEmpty()) {
            y += 4;
            const QFont small = smallFont(option.font);
            painter->setFont(small);
            painter->setPen(AppTheme::textMuted);
            // One line at most is asked for, and value(0) gives an empty string rather than an
            // assertion should the list come back empty.
            const QStringList lines = CardText::shownLines(description, small, width, 1);
            painter->drawText(QRect(left, y, width, QFontMetrics(small).height()), Qt::AlignLeft | Qt::AlignVCenter,
                              lines.value(0));
        }
        // The painter goes back to its state from before the card, so the font, pen and brush set
        // here do not leak into the drawing of the button or the next card.
        painter->restore();
        paintParts(painter, option, index);
    }

private:
    static constexpr int kAvatar = 44;
    static constexpr int kPill = 20;

    // The font comes in by value, so the view's own font is left unchanged. cardHeight and paint
    // both get their fonts from these two helpers; a size changed in only one of them would cut
    // the texts or leave a gap.
    static QFont nameFont(QFont font)
    {
        font.setPixelSize(AppTheme::px(AppTheme::TextSize::BodyLarge));
        font.setBold(true);
        return font;
    }
    static QFont smallFont(QFont font)
    {
        font.setPixelSize(AppTheme::px(AppTheme::TextSize::Small));
        return font;
    }
};

// The menu's marks are drawn, like its pencil and cross, so the four
// entries' words start on one line: an emoji inside the text pushed two of
// them to the right.
QIcon playlistAddIcon(const QColor &color)
{
    // The third line stops at x = 10 while the two above run to 14: this leaves the lower right
    // corner to the plus sign, whose bar starts at 12.5. The colour is captured by copy because
    // the drawing function may be used after this call has returned.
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
        // The two rounded boxes span 2 to 13 and 11 to 22, so they overlap by 2 units and read as
        // two joined links.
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

// Keeps a card's menu inside the window: Qt keeps it inside the screen
// only, so from a card at the window's right edge it would open past it.
class CultureTemplatesScreen::MenuInWindow : public QObject
{
public:
    // The menu is both the parent and the watched object, so the filter lives exactly as long as
    // the menu and needs no separate deletion.
    explicit MenuInWindow(QMenu *menu) : QObject(menu) { menu->installEventFilter(this); }

    // The button the menu opens from, in global coordinates, in `window`.
    void anchor(QWidget *window, const QRect &button)
    {
        // Both values are read when the menu is shown, so this has to be called before each popup;
        // otherwise the menu would be placed against the button of an earlier card.
        m_window = window;
        m_button = button;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // popup() has already chosen a position when the Show event arrives, so the geometry read
        // here is the one to correct. Before the first call of anchor, or once the window is gone,
        // m_window is null and the menu stays where Qt put it.
        if (event->type() == QEvent::Show && m_window) {
            auto *menu = static_cast<QWidget *>(watched);
            const QRect inside(m_window->mapToGlobal(QPoint(0, 0)), m_window->size());
            QRect shown = menu->geometry();
            // With a window covering global x from 0 to 399, a menu 180 wide that opens at 300
            // would end at 479; its right edge moves to 399 and its left one to 220.
            if (shown.right() > inside.right())
                shown.moveRight(inside.right());
            if (shown.bottom() > inside.bottom()) // above the button rather than below
                shown.moveBottom(m_button.top() - 1);
            // The left and top limits come last, so they win when the menu is larger than the
            // window: its first entries stay in sight and the overflow goes to the right or below.
            shown.moveLeft(qMax(shown.left(), inside.left()));
            shown.moveTop(qMax(shown.top(), inside.top()));
            menu->move(shown.topLeft());
        }
        // The event is only observed: returning true would keep the menu from handling its own
        // showing.
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QRect m_button;
};

// The order matters in places: the marks exist before buildMenu takes them by position, the model
// before the list is given it, and the reading starts last because its result writes to the stack,
// the rows and the status label.
CultureTemplatesScreen::CultureTemplatesScreen(QWidget *parent)
    : ScreenPage(QStringLiteral("Programmes de soins"), parent)
{
    setObjectName(QStringLiteral("cultureTemplatesScreen"));
    // Every card's menu shows the same four marks: drawn once.
    m_menuMarks = {playlistAddIcon(AppTheme::textSecondary), linkIcon(AppTheme::textSecondary),
                   LineIcons::pencil(AppTheme::textSecondary), LineIcons::cross(kUnlinkRed)};

    // The pages are known by their index in loadTemplates: 0 is the status text, 1 the invitation
    // to create a programme, 2 the list. They must be added in this order.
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
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("templatesList"));
    content->setStyleSheet(AppTheme::css(QStringLiteral("#templatesList { background: @surface; }")));
    auto *cards = new QVBoxLayout(content);
    cards->setContentsMargins(16, 16, 16, 100); // the floating button never hides the last card
    cards->setSpacing(0);
    // The cards are drawn by one view, whatever their number.
    m_rows = new CardRowsModel(this);
    m_list = new ActionCardList(new ProgrammeRowDelegate, content);
    m_list->setObjectName(QStringLiteral("templatesView"));
    m_list->setAccessibleName(QStringLiteral("Programmes de soins"));
    m_list->setCardActivates(true);
    m_list->setModel(m_rows);
    connect(m_list, &ActionCardList::cardActivated, this, [this](int row) {
        if (const std::optional<CultureTemplate> programme = programmeAt(row))
            openEditor(*programme);
    });
    connect(m_list, &ActionCardList::partActivated, this, [this](int row, int part) {
        const std::optional<CultureTemplate> programme = programmeAt(row);
        if (!programme || part != MenuPart)
            return;
        QMenu *menu = menuFor(programme->uuid());
        // The button's rectangle is in the viewport's coordinates, whereas both the menu and its
        // placing work in global ones. Only the corner needs mapping, since the size is the same
        // in both.
        const QRect button = m_list->partsOf(row).value(0).rect;
        const QRect global(m_list->viewport()->mapToGlobal(button.topLeft()), button.size());
        m_menuPlace->anchor(window(), global);
        // popup() returns at once, unlike exec(), so nothing waits here: the choice arrives
        // through the actions' triggered signals, which read the uuid stored by menuFor.
        menu->popup(global.bottomLeft());
    });
    cards->addWidget(m_list);
    cards->addStretch(1);
    scroll->setWidget(content);
    m_stack->addWidget(scroll);
    buildMenu();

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
    // deleteTemplateConfirmed finds this button by its object name to give it the keyboard when
    // the last programme is gone, so the name must change in both places.
    create->setObjectName(QStringLiteral("createTemplateButton"));
    connect(create, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    layout->addWidget(create, 0, Qt::AlignHCenter);
    // One share of the free height goes above the contents and two below, which places them a
    // little higher than the middle.
    layout->addStretch(2);
    return page;
}

void CultureTemplatesScreen::loadTemplates()
{
    m_loading = true;
    // Each reading takes its own number and its result counts only if no other has started since.
    // If reading 1 is still running when a save starts reading 2, the result of 1 finds m_loads at
    // 2 and is dropped, even when it arrives last. m_loading then stays true until reading 2 ends.
    const int load = ++m_loads;
    ScreenJob::start<QList<CultureTemplate>>(
        this, [] { return CultureTemplateRepository::instance().fetchAllTemplates(); },
        [this, load](ScreenJob::Outcome<QList<CultureTemplate>> got) {
            // A later reading (after a save) has the last word.
            if (load != m_loads)
                return;
            m_loading = false;
            if (got.failed()) {
                // The last list read stays; a first read that fails says why
                // instead of loading for ever.
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ [CultureTemplates] Lecture impossible : ") + got.error);
                const QString text = QStringLiteral("Erreur : ") + failureText(got.failure, FailedAction::Read);
                // Page 0 is still in front only when no reading has yet succeeded, so the reason
                // can take the place of "Chargement…". Afterwards the cards or the empty page stay
                // as they are and the message passes over them.
                if (m_stack->currentIndex() == 0)
                    m_status->setText(text);
                else
                    showErrorSnackBar(this, text);
                // The focus wish belonged to the list that did not come. Kept, it would run after
                // some later reading and move the keyboard without warning.
                m_focusAfterLoad = {};
                return;
            }
            m_templates = std::move(*got.value);
            QList<CardRowsModel::Card> rows;
            rows.reserve(m_templates.size());
            for (const CultureTemplate &programme : std::as_const(m_templates)) {
                QStringList pills{QStringLiteral("Calendrier")};
                if (programme.notifEnabled())
                    pills << QStringLiteral("🔔 Rappel J-%1").arg(programme.notifDelaiJours());
                const QString description = programme.description().value_or(QString());
                // What a screen reader says is built apart from the pills: the reminder without
                // its bell, and no more than 200 characters of the description. A programme with a
                // reminder 3 days ahead is heard as "Calendrier, Rappel J-3", followed by its
                // description.
                QStringList heard{pills.first()};
                if (programme.notifEnabled())
                    heard << QStringLiteral("Rappel J-%1").arg(programme.notifDelaiJours());
                if (!description.isEmpty())
                    heard << description.left(200);
                // The uuid is the row's key: programmeAt and the focus after a creation recognise
                // the programme by it, not by its position.
                rows.append({programme.uuid(),
                             programme.nom(),
                             heard.join(QStringLiteral(", ")),
                             {{ColorRole, programmeColor(programme.couleur())},
                              {PillsRole, pills},
                              {DescriptionRole, description}}});
            }
            m_rows->setRows(std::move(rows));
            m_stack->setCurrentIndex(m_templates.isEmpty() ? 1 : 2);
            // The wish runs only now because it counts the new rows and may target a button of the
            // page just brought to the front. It is taken out and cleared before the call, so it
            // serves once and a new wish set during the call would not be erased.
            if (m_focusAfterLoad) {
                const std::function<void()> focus = std::move(m_focusAfterLoad);
                m_focusAfterLoad = {};
                focus();
            }
        });
}

std::optional<CultureTemplate> CultureTemplatesScreen::programmeAt(int row) const
{
    // A row outside the model gives nullopt, which the callers take as nothing to do. The
    // programme is returned as a copy, so it stays valid even if a reading replaces m_templates
    // while the caller is using it.
    if (row < 0 || row >= m_rows->rowCount())
        return std::nullopt;
    const QString uuid = m_rows->rowAt(row).key;
    for (const CultureTemplate &programme : m_templates)
        if (programme.uuid() == uuid)
            return programme;
    return std::nullopt;
}

void CultureTemplatesScreen::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("templateMenu"));
    // The marks are taken by position, so this order has to follow the one in which the
    // constructor fills m_menuMarks.
    QAction *apply = m_menu->addAction(m_menuMarks.at(0), QStringLiteral("Appliquer à des bonsaïs"));
    apply->setObjectName(QStringLiteral("apply"));
    QAction *links = m_menu->addAction(m_menuMarks.at(1), QStringLiteral("Bonsaïs liés"));
    links->setObjectName(QStringLiteral("links"));
    QAction *edit = m_menu->addAction(m_menuMarks.at(2), QStringLiteral("Modifier"));
    edit->setObjectName(QStringLiteral("edit"));
    QAction *remove = m_menu->addAction(m_menuMarks.at(3), QStringLiteral("Supprimer"));
    remove->setObjectName(QStringLiteral("delete"));
    // Each action acts on the programme whose card opened the menu.
    const auto chosen = [this]() -> std::optional<CultureTemplate> {
        // The programme is looked up when an action fires, not when the menu opens, because a
        // reading may have replaced the list in between. The action then works on the current
        // data, and does nothing if the programme has disappeared.
        for (const CultureTemplate &programme : std::as_const(m_templates))
            if (programme.uuid() == m_menuUuid)
                return programme;
        return std::nullopt;
    };
    connect(apply, &QAction::triggered, this, [this, chosen] {
        if (const auto programme = chosen())
            applyTemplate(*programme);
    });
    connect(links, &QAction::triggered, this, [this, chosen] {
        if (const auto programme = chosen())
            showLinkedBonsais(*programme);
    });
    connect(edit, &QAction::triggered, this, [this, chosen] {
        if (const auto programme = chosen())
            openEditor(*programme);
    });
    connect(remove, &QAction::triggered, this, [this, chosen] {
        if (const auto programme = chosen())
            deleteTemplate(*programme);
    });
    m_menuPlace = new MenuInWindow(m_menu);
}

QMenu *CultureTemplatesScreen::menuFor(const QString &uuid)
{
    // The shared menu has no programme of its own: this uuid is the only link between the card and
    // the chosen action, so it must be stored before each popup.
    m_menuUuid = uuid;
    return m_menu;
}

// ---------------------------------------------------------------- navigation

void CultureTemplatesScreen::openEditor(const std::optional<CultureTemplate> &programme)
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    // The callback runs when the editor is left, which may be after this screen has been
    // destroyed; the guarded pointer turns to null in that case.
    QPointer<CultureTemplatesScreen> self(this);
    // The uuids known before the editor opens are copied, since m_templates will have been
    // replaced by the time they are compared.
    QSet<QString> before;
    for (const CultureTemplate &known : std::as_const(m_templates))
        before.insert(known.uuid());
    nav->push(new CultureTemplateEditScreen(programme), [self, before, creating = !programme.has_value()](bool) {
        if (!self)
            return;
        // A programme just created: the keyboard goes to its card, where
        // the grower looks for it.
        if (creating)
            self->m_focusAfterLoad = [self, before] {
                // The first row whose uuid was not known before is the new programme, wherever the
                // order of the list puts it: with A and B before and A, C, B after, row 1 gets the
                // keyboard. If the creation was given up, no row is new and the focus is left
                // alone.
                for (int row = 0; self && row < self->m_rows->rowCount(); ++row)
                    if (!before.contains(self->m_rows->rowAt(row).key)) {
                        self->m_list->setFocus(Qt::OtherFocusReason);
                        self->m_list->setCurrent(row, ActionCardList::kCard);
                        break;
                    }
            };
        // The list is read again however the editor was left, since the callback ignores its
        // argument. This comes after the focus wish is set, so that the same reading carries it
        // out.
        self->loadTemplates();
    });
}

void CultureTemplatesScreen::applyTemplate(const CultureTemplate &programme)
{
    // No callback is passed, so coming back from this screen does not start a new reading.
    if (Navigator *nav = Navigator::of(this))
        nav->push(new ApplyTemplateScreen(programme, std::nullopt));
}

// ---------------------------------------------------------------- deletion

void CultureTemplatesScreen::deleteTemplate(const CultureTemplate &programme)
{
    // The answer comes after this function has returned, so the handler keeps its own copy of the
    // programme rather than the caller's reference.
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
    // The position is noted while the deleted programme is still in the list. It decides
    // afterwards which card receives the keyboard, and equals the size of the list if the
    // programme is no longer there.
    qsizetype at = 0;
    while (at < m_templates.size() && m_templates.at(at).uuid() != programme.uuid())
        ++at;
    try {
        CultureTemplateService::deleteTemplate(programme.uuid());
        CultureTemplateService::cancelTemplateNotifications(programme.uuid());
    } catch (const std::exception &e) {
        tellFailure(self,
                    {.told = QStringLiteral("Erreur : "),
                     .action = FailedAction::Delete,
                     .logged = QStringLiteral("❌ [CultureTemplates] Suppression impossible : ")},
                    e);
        // The two service calls share one try, so a failure may come from the second one, after
        // the deletion has gone through. Reading the list again shows what is really stored
        // instead of assuming that nothing changed.
        if (self)
            loadTemplates();
        return;
    }
    if (!self)
        return;
    showSuccessSnackBar(this, QStringLiteral("« ") + programme.nom() + QStringLiteral(" » supprimé"));
    // The keyboard goes on to the card that took the deleted one's place,
    // else to the "⋮" of the card before it, else to "Créer un programme";
    // never to "←", where the next Tab or Space would leave.
    m_focusAfterLoad = [self, at] {
        if (!self)
            return;
        // This is the count after the reading. Of three programmes, deleting the one at 1 leaves
        // two rows and selects card 1, formerly the third; deleting the one at 2 finds no card
        // there and goes to the button of row 1; deleting the only one leaves 0 and turns to the
        // empty page.
        const int count = self->m_rows->rowCount();
        if (at < count) {
            self->m_list->setFocus(Qt::OtherFocusReason);
            self->m_list->setCurrent(int(at), ActionCardList::kCard);
        } else if (count > 0) {
            self->m_list->setFocus(Qt::OtherFocusReason);
            self->m_list->setCurrent(count - 1, MenuPart);
        } else if (auto *create = self->findChild<QPushButton *>(QStringLiteral("createTemplateButton"));
                   create && create->isVisible()) {
            // The button can be visible here because loadTemplates switches to the empty page
            // before it runs this function.
            create->setFocus(Qt::OtherFocusReason);
        }
    };
    loadTemplates();
}

// ---------------------------------------------------------------- linked trees

OverlayDialog *CultureTemplatesScreen::linkedSheet() const
{
    // The whole window is searched by object name, and a sheet that exists but is no longer
    // visible is passed over. The result is null when no sheet is open.
    for (auto *sheet : window()->findChildren<OverlayDialog *>(QLatin1String(kSheetName)))
        if (sheet->isVisible())
            return sheet;
    return nullptr;
}

// Everything is read before the first widget is made, so a failed reading only shows its message
// and leaves no half-filled sheet behind. Links that are not active are left out.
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
            // A tree linked for several years appears in several links but is read only once. One
            // that is not found is shown by its uuid, so its row still has a text and can be
            // unlinked.
            if (names.contains(link.bonsaiUuid()))
                continue;
            const auto tree = BonsaiRepository::instance().fetchBonsaiByUuid(link.bonsaiUuid());
            names.insert(link.bonsaiUuid(), tree ? tree->nom() : link.bonsaiUuid());
        }
    } catch (const std::exception &e) {
        tellFailure(this, {QStringLiteral("Erreur : ")}, e);
        return;
    }

    const QColor color = programmeColor(programme.couleur());
    auto *sheet = new OverlayDialog(this);
    sheet->setObjectName(QLatin1String(kSheetName));
    sheet->setPlacement(OverlayDialog::Placement::BottomSheet);
    // The sheet takes the full width and half the height, but at least 240 pixels: 400 in a window
    // 800 high, and 240 rather than 200 in one 400 high.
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
        // The row is marked with the link's uuid, not the tree's: a tree followed for two years
        // has two rows, and unlinkFromTemplate must remove only one of them.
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
        // The link and the name are captured by copy because the loop and its lists are gone when
        // the button is pressed. The plain pointer to the sheet holds at that moment, since the
        // button is inside the sheet; from there on confirmUnlinkFromTemplate guards it.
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
    // The sheet may be closed and destroyed while the question is open, so the answer receives a
    // pointer that turns to null instead of dangling.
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
    // The stored link goes first and the row only afterwards. When the service throws, the message
    // is shown and the function returns with the sheet unchanged, so the tree is still listed and
    // the grower can try again.
    try {
        CultureTemplateService::unlinkBonsai(link);
    } catch (const std::exception &e) {
        tellFailure(self,
                    {.told = QStringLiteral("Erreur : "),
                     .logged = QStringLiteral("❌ [CultureTemplates] Déliaison impossible : ")},
                    e);
        return;
    }
    // Without the sheet there is no row to take away; the function ends here, before the success
    // message.
    if (!guard)
        return;
    int left = 0;
    // The remaining rows are counted in the same pass that removes the unlinked one, so the count
    // does not depend on when the discarded row is really destroyed. From three rows `left` is 2
    // and the sheet stays open; from one it is 0 and the sheet closes.
    for (QWidget *row : guard->panel()->findChildren<QWidget *>(QStringLiteral("linkedRow"))) {
        if (row->property("linkUuid").toString() == link.uuid()) {
            discard(row);
        } else {
            ++left;
        }
    }
    if (left == 0)
        guard->reject();
    // The list of programmes is not read again: its cards show the name, the reminder and the
    // description, none of which an unlinking changes.
    if (self)
        showSuccessSnackBar(this,
                            QStringLiteral("« ") + name + QStringLiteral(" » délié du programme")
                                + (link.annee() ? QStringLiteral(" pour %1").arg(*link.annee()) : QString()));
}

} // namespace ormelune
