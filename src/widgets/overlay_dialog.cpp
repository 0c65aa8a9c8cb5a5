#include "widgets/overlay_dialog.h"

#include "widgets/accessible_names.h"
#include "widgets/button_keys.h"
#include "widgets/input_events.h"
#include "widgets/tab_chain.h"
#include "widgets/ui_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace ormelune {

namespace {

// The dialogs open in each window, the last opened on top, and the one
// filter that holds everything behind the top one still: a control of the
// page (or of a dialog that opened another) neither takes the keyboard nor
// answers a key, a click or a shortcut until the dialogs above it close.
class OpenDialogs : public QObject
{
public:
    static OpenDialogs &instance()
    {
        static QPointer<OpenDialogs> one;
        if (!one)
            one = new OpenDialogs;
        return *one;
    }

    void opened(OverlayDialog *dialog)
    {
        // Those deleted while open (with their window) are forgotten.
        m_open.removeIf([dialog](const QPointer<OverlayDialog> &d) { return d.isNull() || d.data() == dialog; });
        m_open.append(dialog);
    }
    void closed(OverlayDialog *dialog)
    {
        m_open.removeIf([dialog](const QPointer<OverlayDialog> &d) { return d.isNull() || d.data() == dialog; });
    }

    OverlayDialog *top(const QWidget *window) const
    {
        for (auto it = m_open.crbegin(); it != m_open.crend(); ++it)
            if (OverlayDialog *dialog = it->data(); dialog && dialog->window() == window && dialog != window)
                return dialog;
        return nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!InputEvents::isUserInput(event->type()))
            return false;
        // Shortcuts and actions are plain objects: the widget they belong to decides.
        QWidget *widget = InputEvents::owningWidget(watched);
        if (!widget)
            return false;
        const OverlayDialog *dialog = top(widget->window());
        if (!dialog)
            return false;
        if (dialog == widget || dialog->isAncestorOf(widget)) {
            // Alt+Left goes back as Escape does: it closes the dialog as
            // "no" rather than walking its buttons as a plain Left would
            // (unless the control moves things with Alt and the arrows).
            if (event->type() == QEvent::KeyPress) {
                const auto *key = static_cast<QKeyEvent *>(event);
                if (key->key() == Qt::Key_Left && (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier
                    && !widget->property("usesAltArrows").toBool()) {
                    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QCoreApplication::sendEvent(widget, &escape);
                    return true;
                }
                // Ctrl+S is the dialog's, whatever control has the keyboard:
                // a drop-down list would take it as a letter to search.
                if (key->matches(QKeySequence::Save) && widget != dialog) {
                    QCoreApplication::sendEvent(const_cast<OverlayDialog *>(dialog), event);
                    return true;
                }
            }
            return false;
        }
        event->accept();
        return true;
    }

private:
    OpenDialogs() : QObject(qApp)
    {
        qApp->installEventFilter(this);
        // Whatever gives the keyboard to a control behind the dialog (a
        // closing picker, a page that reloads), the dialog takes it back.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (!now)
                return;
            OverlayDialog *dialog = top(now->window());
            if (dialog && dialog != now && !dialog->isAncestorOf(now))
                dialog->takeFocus();
        });
    }

    QList<QPointer<OverlayDialog>> m_open;
};

constexpr int kHandleStrip = 32; // top strip of a sheet that drags it

// The name nameByTitle() gave, kept as bytes: a text property would count
// in what tells a control apart (ControlIdentity).
constexpr const char *kTitleName = "accessibleNameFromTitle";

// Names the dialog for a screen reader by its title: the window title when
// set, else the first words its panel shows, reading from the top. A name
// given on purpose stays; one taken from an earlier title follows the new one.
void nameByTitle(QDialog *dialog, const QWidget *panel)
{
    const QString given = QString::fromUtf8(dialog->property(kTitleName).toByteArray());
    if (!dialog->accessibleName().isEmpty() && dialog->accessibleName() != given)
        return;
    QString title = dialog->windowTitle();
    if (!AccessibleNames::isWords(title)) {
        title.clear();
        QPoint best;
        for (const QLabel *label : panel->findChildren<QLabel *>()) {
            if (!label->isVisibleTo(panel))
                continue;
            const QString text = label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())
                ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                : label->text();
            if (!AccessibleNames::isWords(text))
                continue;
            const QPoint at = label->mapTo(panel, QPoint(0, 0));
            if (title.isEmpty() || at.y() < best.y() || (at.y() == best.y() && at.x() < best.x())) {
                title = text.simplified();
                best = at;
            }
        }
    }
    dialog->setProperty(kTitleName, title.toUtf8());
    dialog->setAccessibleName(title);
}

QString panelStyle(OverlayDialog::Placement placement)
{
    if (placement == OverlayDialog::Placement::BottomSheet)
        return QStringLiteral("#overlayPanel { background: white; border-top-left-radius: 16px;"
                              " border-top-right-radius: 16px; }");
    return QStringLiteral("#overlayPanel { background: white; border-radius: 16px; }");
}

} // namespace

OverlayDialog::OverlayDialog(QWidget *context)
    : QDialog(context ? context->window() : nullptr), m_window(context ? context->window() : nullptr)
{
    // A child of the window rather than a window of its own: it is drawn
    // with the page (screenshots and grabs included) and follows its size.
    if (m_window) {
        setWindowFlags(Qt::Widget);
        m_window->installEventFilter(this);
    }
    setObjectName(QStringLiteral("overlayDialog"));
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("overlayPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(panelStyle(m_placement));
    m_sizer = [](QSize window) { return QSize(qMin(480, window.width() - 48), qMin(400, window.height() - 48)); };
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
}

void OverlayDialog::setPlacement(Placement placement)
{
    m_placement = placement;
    m_panel->setStyleSheet(panelStyle(placement));
    place();
}

void OverlayDialog::setPanelSizer(PanelSizer sizer)
{
    m_sizer = std::move(sizer);
    place();
}

void OverlayDialog::setPlacementChooser(std::function<Placement(QSize window)> chooser)
{
    m_chooser = std::move(chooser);
    place();
}

QRect OverlayDialog::panelGeometry() const
{
    return m_panel->geometry();
}

void OverlayDialog::setMainAction(QPushButton *button)
{
    m_mainAction = button;
    if (button)
        button->setDefault(true); // drawn and announced as the default one
}

void OverlayDialog::setSaveAction(QPushButton *button)
{
    m_saveAction = button;
    if (!button)
        return;
    setMainAction(button);
    UiHelpers::nameKeyInToolTip(button, QKeySequence::Save);
}

OverlayDialog *OverlayDialog::topIn(const QWidget *window)
{
    return window ? OpenDialogs::instance().top(window) : nullptr;
}

void OverlayDialog::takeFocus()
{
    QWidget *last = focusWidget();
    if (last && last != this && isAncestorOf(last) && last->isVisible() && last->isEnabled()) {
        last->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget *target = focusProxy();
    if (!target)
        target = TabChain::initialFocus(this);
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
    // No control: the dialog takes the keys itself (Escape).
    if (focusPolicy() == Qt::NoFocus)
        setFocusPolicy(Qt::ClickFocus);
    setFocus(Qt::OtherFocusReason);
}

void OverlayDialog::giveFocusBack()
{
    OverlayDialog *below = topIn(window());
    QWidget *opener = m_opener;
    const bool openerUsable = opener && opener->isVisible() && opener->isEnabled() && !isAncestorOf(opener)
        && (below ? below->isAncestorOf(opener) : topIn(opener->window()) == nullptr);
    if (openerUsable)
        opener->setFocus(Qt::OtherFocusReason);
    else if (below)
        below->takeFocus();
    // Else the page takes the keyboard back where it left it.
}

void OverlayDialog::setVisible(bool visible)
{
    if (visible) {
        if (!isVisible()) {
            QWidget *focused = QApplication::focusWidget();
            m_opener = focused && focused != this && !isAncestorOf(focused) ? focused : nullptr;
        }
        OpenDialogs::instance().opened(this);
        // A scrolling column around controls takes no focus of its own (its
        // ring would sit over its first line and left edge): the keyboard
        // goes to what it holds, and Tab scrolls that into view.
        for (QScrollArea *area : findChildren<QScrollArea *>())
            if (area->widget() && !TabChain::controls(area->widget()).isEmpty())
                area->setFocusPolicy(Qt::NoFocus);
        // Tab and Shift+Tab leave a multi-line field as any other: a tab
        // typed in a note would keep the dialog's buttons out of reach.
        for (QPlainTextEdit *text : findChildren<QPlainTextEdit *>())
            text->setTabChangesFocus(true);
        for (QTextEdit *text : findChildren<QTextEdit *>())
            text->setTabChangesFocus(true);
        place();
        raise();
        QDialog::setVisible(true);
        nameByTitle(this, m_panel);
        if (!isAncestorOf(QApplication::focusWidget()))
            takeFocus();
        return;
    }
    QWidget *focused = QApplication::focusWidget();
    const bool heldKeyboard = isVisible() && (!focused || focused == this || isAncestorOf(focused));
    OpenDialogs::instance().closed(this);
    // Moved before hiding, so that the focus never falls on the page for a
    // moment while a dialog below is still open.
    if (heldKeyboard)
        giveFocusBack();
    QDialog::setVisible(false);
}

void OverlayDialog::place()
{
    if (!m_window)
        return;
    const QSize window = m_window->size();
    setGeometry(QRect(QPoint(0, 0), window));
    if (m_chooser) {
        const Placement chosen = m_chooser(window);
        if (chosen != m_placement) {
            m_placement = chosen;
            m_panel->setStyleSheet(panelStyle(chosen));
        }
    }
    const QSize wanted = m_sizer ? m_sizer(window) : QSize(400, 300);
    QRect r;
    if (m_placement == Placement::BottomSheet) {
        const int h = qBound(0, wanted.height(), window.height());
        r = QRect(0, window.height() - h, window.width(), h);
    } else {
        const int w = qBound(0, wanted.width(), window.width());
        const int h = qBound(0, wanted.height(), window.height());
        r = QRect((window.width() - w) / 2, (window.height() - h) / 2, w, h);
    }
    r.translate(0, m_dragOffset);
    m_panel->setGeometry(r);
}

bool OverlayDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    return QDialog::eventFilter(watched, event);
}

void OverlayDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 100));
}

void OverlayDialog::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QRect panelRect = m_panel->geometry();
    if (!panelRect.contains(pos)) {
        event->accept();
        reject();
        return;
    }
    if (m_placement == Placement::BottomSheet && event->button() == Qt::LeftButton
        && pos.y() < panelRect.top() + kHandleStrip)
        m_dragStartY = pos.y() - m_dragOffset;
    event->accept();
}

void OverlayDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragStartY < 0)
        return;
    m_dragOffset = qMax(0, int(event->position().y()) - m_dragStartY);
    place();
}

void OverlayDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragStartY < 0)
        return;
    const bool close = m_dragOffset > kDragCloseDistance;
    m_dragStartY = -1;
    m_dragOffset = 0;
    place();
    if (close)
        reject();
    event->accept();
}

bool OverlayDialog::focusNextPrevChild(bool next)
{
    // Tab walks the dialog's own controls only, as they read, never the page
    // below. Once hidden, it has no control to offer.
    if (!isVisible())
        return false;
    QWidget *from = QApplication::focusWidget();
    TabChain::walk(this, isAncestorOf(from) ? from : nullptr, next);
    return true;
}

void OverlayDialog::keyPressEvent(QKeyEvent *event)
{
    // Left by the control holding the keyboard (a field, a check box, a
    // button that does not take it itself): the button holding the keyboard,
    // else the main action. Qt's own default-button rules expect a dialog
    // window of its own, which this one is not.
    if (ButtonKeys::isReturn(event)) {
        event->accept();
        QWidget *focused = QApplication::focusWidget();
        QAbstractButton *button =
            isAncestorOf(focused) ? ButtonKeys::pressable(focused, !m_mainAction.isNull()) : nullptr;
        if (!button && m_mainAction && m_mainAction->isVisible() && m_mainAction->isEnabled())
            button = m_mainAction;
        if (button && !event->isAutoRepeat())
            ButtonKeys::press(button);
        return;
    }
    if (event->matches(QKeySequence::Save)) {
        event->accept();
        if (m_saveAction && m_saveAction->isVisible() && m_saveAction->isEnabled())
            m_saveAction->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace ormelune
