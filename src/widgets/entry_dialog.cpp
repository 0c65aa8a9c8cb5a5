/*
 * Builds a form card from a heading, a scrolling column of fields and a row of buttons that stays
 * in place below it. The constructor lays these out and gives the base class a sizer that measures
 * them within the window's limits. The add methods append to the column or to the button row, in
 * call order. When the column's layout changes, an event filter queues one new measure for the
 * next turn of the event loop.
 */
#include "widgets/entry_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/tab_chain.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace ormelune {

EntryDialog::EntryDialog(QWidget *context, const QString &title, int preferredWidth) : OverlayDialog(context)
{
    auto *heading = new QLabel(title, panel());
    heading->setObjectName(QStringLiteral("entryDialogTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    AppTheme::setRole(heading, AppTheme::Role::SectionTitle);

    auto *scroll = new QScrollArea(panel());
    // The content follows the viewport's width, so with the horizontal bar off long texts wrap
    // instead of running out of reach.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_contentWidget = new QWidget(scroll);
    m_contentWidget->setObjectName(QStringLiteral("entryDialogContent"));
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #entryDialogContent { background: white; }"));
    m_content = new QVBoxLayout(m_contentWidget);
    m_content->setContentsMargins(0, 0, 4, 0);
    m_content->setSpacing(AppTheme::kGap);
    scroll->setWidget(m_contentWidget);
    m_scroll = scroll;

    m_buttons = new QWidget(panel());
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(AppTheme::kGap);
    // The stretch comes before the buttons and takes the spare width, which keeps them at the
    // right edge.
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(AppTheme::kGapLarge);
    layout->addWidget(heading);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_buttons);

    // Local copies let the sizer capture the widgets themselves rather than reach them through
    // `this`.
    QWidget *content = m_contentWidget;
    QWidget *buttonRow = m_buttons;
    m_fit = [=](QSize window) {
        // Style-sheet fonts apply at polish time; measure with them.
        heading->ensurePolished();
        content->ensurePolished();
        const QList<QWidget *> children = content->findChildren<QWidget *>();
        for (QWidget *child : children)
            child->ensurePolished();
        // The card leaves at least 32 pixels of the window's width free: a preferred 480 in a
        // window 400 wide becomes 368. The content is measured 4 pixels narrower than the two side
        // margins of 20 leave, here at 324, so wrapped lines are not undercounted.
        const int width = qMin(preferredWidth, window.width() - 32);
        const int inner = width - 44;
        int contentHeight = content->layout()->totalHeightForWidth(inner);
        // A negative height means that nothing in the layout depends on its width, so the plain
        // size hint serves.
        if (contentHeight < 0)
            contentHeight = content->layout()->totalSizeHint().height();
        // The 20 and 16 repeat the panel layout's top and bottom margins and must change with
        // them. A heading of 24, content of 300 and buttons of 36 give 432. Beyond the window's
        // height less 32, the card stops growing and the content scrolls.
        const int height = 20 + heading->heightForWidth(width - 40) + 12 + contentHeight + 12
            + buttonRow->sizeHint().height() + 16 + 12;
        return QSize(width, qMin(height, window.height() - 32));
    };
    setPanelSizer(m_fit);
    // Fields added or hidden later (a reminder row, a switched section) resize the card.
    m_contentWidget->installEventFilter(this);
}

bool EntryDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Adding several fields in a row raises many layout requests; the flag folds them into one
    // refit, run once the current events are handled. With `this` as its context, the timer's call
    // is dropped if the dialog is destroyed first.
    if (watched == m_contentWidget && event->type() == QEvent::LayoutRequest && !m_refitQueued) {
        m_refitQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before refit(), so that a layout request arriving from then on can queue
            // another measure.
            m_refitQueued = false;
            refit();
        });
    }
    return OverlayDialog::eventFilter(watched, event);
}

void EntryDialog::setVisible(bool visible)
{
    // A question's words are no stop of their own: the keyboard opens on its
    // first button (its ring would sit over the first letters of each line).
    if (visible && TabChain::controls(m_contentWidget).isEmpty())
        m_scroll->setFocusPolicy(Qt::NoFocus);
    // Comes after the policy change, so the scroll area is already out of the focus order when the
    // card is shown.
    OverlayDialog::setVisible(visible);
}

void EntryDialog::refit()
{
    // The sizer is unchanged; handing it over again is how a new measure is requested.
    setPanelSizer(m_fit);
}

void EntryDialog::addCaptioned(const QString &label, QWidget *field, const QString &objectName)
{
    auto *caption = new QLabel(label, m_contentWidget);
    caption->setProperty("fieldLabel", true);
    caption->setTextFormat(Qt::PlainText);
    field->setObjectName(objectName);
    // The caption names its field for a screen reader.
    caption->setBuddy(field);
    m_content->addWidget(caption);
    m_content->addWidget(field);
}

QLineEdit *EntryDialog::addField(const QString &label, const QString &objectName, const QString &text)
{
    auto *field = new QLineEdit(text, m_contentWidget);
    addCaptioned(label, field, objectName);
    return field;
}

BoundedLineEdit *EntryDialog::addBoundedField(const QString &label, const QString &objectName, int bound,
                                              const QString &text)
{
    auto *field = new BoundedLineEdit(label, bound, m_contentWidget);
    field->setStoredText(text);
    addCaptioned(label, field, objectName);
    return field;
}

QLabel *EntryDialog::addText(const QString &text, const QString &objectName)
{
    auto *label = new QLabel(text, m_contentWidget);
    label->setObjectName(objectName);
    // Plain text keeps a "<" or "&" in the words from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    m_content->addWidget(label);
    return label;
}

QPushButton *EntryDialog::addButton(const QString &text, const QString &objectName, Style style,
                                    const std::function<void()> &onClick)
{
    auto *button = new QPushButton(text, m_buttons);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    if (style == Style::Flat)
        AppTheme::setRole(button, AppTheme::Role::TextButton);
    else if (style == Style::Danger)
        button->setStyleSheet(AppTheme::css(QStringLiteral("QPushButton { background: @error; color: white; }"
                                                           "QPushButton:hover { background: @errorDeep; }")));
    m_buttons->layout()->addWidget(button);
    // The raised button stores the form: Return in a field and Ctrl+S press it.
    if (style == Style::Raised)
        setSaveAction(button);
    connect(button, &QPushButton::clicked, this, [onClick] {
        // `onClick` may be empty, and calling an empty std::function would throw. Nothing here
        // closes the dialog; that is left to the callback.
        if (onClick)
            onClick();
    });
    return button;
}

} // namespace ormelune
