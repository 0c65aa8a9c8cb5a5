/*
 * Builds the form for a personal reminder: title, optional comment, moment and repetition. The
 * chosen moment and repetition live in m_moment and m_repeat, and showMoment rewrites the labels
 * after either changes; the title and comment are read from their fields when asked for. Changing
 * the moment runs two dialogs in turn, day then time, each answering through a callback with an
 * empty value when given up.
 */
#include "screens/care/reminders/custom_reminder_dialog.h"

#include "platform/clock.h"
#include "storage/text_bounds.h"
#include "utils/french_dates.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/bounded_text_edit.h"
#include "widgets/french_date_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/ui_helpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace ormelune {

using UiHelpers::plainLabel;
using Repeat = CustomReminderSeries::Repeat;

namespace {

const QColor kInk(0x4D, 0x60, 0x4B);

// A drop-down whose arrow is drawn here: the theme's rounded field leaves
// the platform arrow with a stray frame.
class ChoiceBox : public QComboBox
{
public:
    explicit ChoiceBox(QWidget *parent) : QComboBox(parent)
    {
        // The style sheet removes the platform's arrow and keeps a 28 px strip on the right;
        // paintEvent draws the replacement over it.
        setStyleSheet(QStringLiteral("QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: "
                                     "center right; width: 28px; border: none; }"
                                     "QComboBox::down-arrow { image: none; }"));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base class paints first, or the field would cover the arrow.
        QComboBox::paintEvent(event);
        QPainter p(this);
        const QPixmap arrow = LineIcons::chevron(false, kInk)
                                  .pixmap(14, 14)
                                  .transformed(QTransform().rotate(90), Qt::SmoothTransformation);
        // In a box 200 px wide, a 14 px arrow starts at 200 - 14 - 7 - 8 = 171, so its centre lies
        // 22 px from the right edge.
        p.drawPixmap(width() - 14 - arrow.width() / 2 - 8, (height() - arrow.height()) / 2, arrow);
    }
};

// The time step after the day: hour and minute, or none when given up.
void pickTime(QWidget *context, const QTime &initial, std::function<void(std::optional<QTime>)> onResult)
{
    auto *dialog = new OverlayDialog(context);
    dialog->setObjectName(QStringLiteral("timeDialog"));
    dialog->setPanelSizer([](QSize window) { return QSize(qMin(300, window.width() - 24), 190); });
    auto *heading = plainLabel(QStringLiteral("Choisir l’heure"), dialog->panel(),
                               AppTheme::css(QStringLiteral("color: @secondary; font-size: @fontBody;")));
    auto *edit = new QTimeEdit(initial, dialog->panel());
    edit->setObjectName(QStringLiteral("timeDialogEdit"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontHeadline; font-weight: 600;")));
    auto *cancel = new QPushButton(QStringLiteral("Annuler"), dialog->panel());
    cancel->setObjectName(QStringLiteral("timeDialogCancel"));
    AppTheme::setRole(cancel, AppTheme::Role::TextButton);
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog->panel());
    ok->setObjectName(QStringLiteral("timeDialogOk"));
    dialog->setMainAction(ok);
    // Shared by the OK handler and the finished handler, which both run after this function has
    // returned. It stays empty unless OK is clicked.
    auto picked = std::make_shared<std::optional<QTime>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The time is stored before accept(), because accepting emits finished, which reads it.
    // Rebuilding it from hour and minute drops the seconds that the initial time may carry:
    // 14:35:42 becomes 14:35:00.
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, edit, picked] {
        *picked = QTime(edit->time().hour(), edit->time().minute());
        dialog->accept();
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(10);
    layout->addWidget(heading);
    layout->addWidget(edit);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // finished follows both accept and reject, so giving up also reaches onResult, with an empty
    // value. With context as receiver, the callback is not run once context is destroyed.
    QObject::connect(dialog, &QDialog::finished, context, [picked, onResult](int) { onResult(*picked); });
    dialog->setFocusProxy(edit);
    dialog->open();
}

} // namespace

// The first proposal is one hour from now, in whole seconds: dividing the milliseconds by 1000
// drops the fraction before 3600 is added.
CustomReminderDialog::CustomReminderDialog(QWidget *context)
    : OverlayDialog(context), m_moment(QDateTime::fromSecsSinceEpoch(Clock::nowMs() / 1000 + 3600))
{
    setObjectName(QStringLiteral("customReminderDialog"));
    // At most 460 by 400, with 24 px kept free in each direction: a 400 by 700 window gives 376 by
    // 400, and a 1000 by 360 window gives 460 by 336.
    setPanelSizer([](QSize window) { return QSize(qMin(460, window.width() - 24), qMin(400, window.height() - 24)); });

    auto *outer = new QVBoxLayout(panel());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Only the fields scroll. The buttons go straight into the outer layout below, so they stay in
    // view when the panel is short.
    auto *scroll = new QScrollArea(panel());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("customReminderContent"));
    // The selector names this one widget, so the transparent background does not spread to the
    // fields inside it.
    content->setStyleSheet(QStringLiteral("QWidget#customReminderContent { background: transparent; }"));
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(20, 18, 20, 8);
    form->setSpacing(6);
    // The content already has its layout here, as QScrollArea requires before setWidget.
    scroll->setWidget(content);

    auto *heading = plainLabel(QStringLiteral("🪴 Nouveau rappel personnalisé"), content,
                               AppTheme::css(QStringLiteral("font-size: @fontSectionTitle; font-weight: 700;")));
    heading->setObjectName(QStringLiteral("customReminderHeading"));
    form->addWidget(heading);
    form->addSpacing(6);

    auto fieldLabel = [content](const QString &text) {
        auto *label = new QLabel(text, content);
        label->setProperty("fieldLabel", true);
        return label;
    };
    QLabel *titleLabel = fieldLabel(QStringLiteral("Titre"));
    // The length limit is looked up under the notification's title, and the comment's under its
    // body, so each field has its own bound.
    m_title = new BoundedLineEdit(QStringLiteral("Titre"),
                                  TextBounds::of(QStringLiteral("notifications"), QStringLiteral("title")), content);
    m_title->setObjectName(QStringLiteral("reminderTitleField"));
    titleLabel->setBuddy(m_title);
    form->addWidget(titleLabel);
    form->addWidget(m_title);

    QLabel *commentLabel = fieldLabel(QStringLiteral("Commentaire (optionnel)"));
    m_comment = new BoundedTextEdit(QStringLiteral("Commentaire"), content,
                                    TextBounds::of(QStringLiteral("notifications"), QStringLiteral("body")));
    m_comment->setObjectName(QStringLiteral("reminderCommentField"));
    // Tab moves on to the next control instead of typing a tab character into the comment.
    m_comment->setTabChangesFocus(true);
    const int lineHeight = m_comment->fontMetrics().lineSpacing();
    // Between two and four lines high, plus 22 px around the text: a line spacing of 18 gives 58
    // to 94 px.
    m_comment->setMinimumHeight(2 * lineHeight + 22);
    m_comment->setMaximumHeight(4 * lineHeight + 22);
    commentLabel->setBuddy(m_comment);
    form->addWidget(commentLabel);
    form->addWidget(m_comment);
    form->addSpacing(4);

    auto *dateRow = new QHBoxLayout;
    m_dateLabel = plainLabel(QString(), content);
    m_dateLabel->setObjectName(QStringLiteral("reminderDateLabel"));
    // Called before the until label is made; the null check in showMoment lets this first call
    // fill the date alone.
    showMoment();
    auto *change = new QPushButton(QStringLiteral("Changer"), content);
    change->setObjectName(QStringLiteral("reminderChangeDate"));
    change->setCursor(Qt::PointingHandCursor);
    change->setStyleSheet(
        AppTheme::css(QStringLiteral("QPushButton { background: transparent; color: @secondary; padding: 6px 10px; }"
                                     "QPushButton:hover { background: @surfaceTint; }")));
    dateRow->addWidget(m_dateLabel, 1);
    dateRow->addWidget(change);
    form->addLayout(dateRow);

    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    AppTheme::setRole(divider, AppTheme::Role::Divider);
    form->addWidget(divider);

    QLabel *repeatLabel = fieldLabel(QStringLiteral("Répétition"));
    auto *repeat = new ChoiceBox(content);
    repeat->setObjectName(QStringLiteral("reminderRepeatCombo"));
    // Each entry carries its Repeat value as data, so the handler below does not depend on the
    // order of the list.
    for (Repeat choice : {Repeat::None, Repeat::Daily, Repeat::Weekly, Repeat::Fortnightly, Repeat::Monthly})
        repeat->addItem(CustomReminderSeries::repeatChoiceLabel(choice), int(choice));
    repeatLabel->setBuddy(repeat);
    // Connected after the entries are added, because adding the first one to an empty box already
    // changes the current index.
    connect(repeat, &QComboBox::currentIndexChanged, this, [this, repeat](int) {
        m_repeat = Repeat(repeat->currentData().toInt());
        showMoment();
    });
    form->addWidget(repeatLabel);
    form->addWidget(repeat);
    m_untilLabel = plainLabel(QString(), content, AppTheme::Role::Secondary);
    m_untilLabel->setObjectName(QStringLiteral("reminderUntilLabel"));
    // Hidden until showMoment has a text for it, so an empty label takes no room in the form.
    m_untilLabel->hide();
    form->addWidget(m_untilLabel);
    form->addStretch(1);

    auto *cancel = new QPushButton(QStringLiteral("Annuler"), panel());
    cancel->setObjectName(QStringLiteral("reminderCancel"));
    AppTheme::setRole(cancel, AppTheme::Role::TextButton);
    m_create = new QPushButton(QStringLiteral("Créer"), panel());
    m_create->setObjectName(QStringLiteral("reminderCreate"));
    setSaveAction(m_create);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 8, 20, 14);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_create);

    outer->addWidget(scroll, 1);
    outer->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(change, &QPushButton::clicked, this, &CustomReminderDialog::changeMoment);
    // Focus given to the dialog goes to the title, the first field to fill.
    setFocusProxy(m_title);
}

QString CustomReminderDialog::titleText() const
{
    return m_title->text();
}

QString CustomReminderDialog::commentText() const
{
    return m_comment->text();
}

void CustomReminderDialog::showMoment()
{
    m_dateLabel->setText(QStringLiteral("Date : ") + FrenchDates::momentOfMs(m_moment.toMSecsSinceEpoch()));
    if (!m_untilLabel)
        return;
    // A series has its six occurrences from the start: it says when it stops.
    const QString until = CustomReminderSeries::untilLabel(m_moment, m_repeat);
    // The end depends on both the moment and the repetition, so it is worked out again at each
    // call; an empty text hides the line.
    m_untilLabel->setText(until);
    m_untilLabel->setVisible(!until.isEmpty());
}

void CustomReminderDialog::changeMoment()
{
    // Days run from today to 1 January 2100, and the picker starts on the day now held.
    FrenchDateDialog::pick(this, m_moment.date(), Clock::today(), QDate(2100, 1, 1), [this](std::optional<QDate> day) {
        if (!day)
            return;
        // The time step opens only once a day is chosen, starting from the time now held. The day
        // is carried in the capture, not stored yet.
        pickTime(this, m_moment.time(), [this, day](std::optional<QTime> time) {
            if (!time)
                return;
            // Day and time are replaced together, so giving up at either step leaves the former
            // moment whole. The labels are refreshed after the change, since showMoment reads
            // m_moment.
            m_moment = QDateTime(*day, *time);
            showMoment();
        });
    });
}

} // namespace ormelune
