/*
 * Shows short messages on a strip that is a direct child of the window and hides itself after a
 * delay. The free functions at the end go through forWindow(), which finds the window's strip by
 * object name or creates it, then showMessage() sets text and colour, places the strip and starts
 * the timer. An event filter on the window places it again when the window is resized while the
 * strip is visible.
 */
#include "widgets/snack_bar.h"
#include "utils/seam.h"
#include "widgets/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace ormelune {

namespace {

// Looked up by find() and matched by the QFrame#snackBar selector in showMessage(), which spells
// the name out: change both together.
constexpr auto kObjectName = "snackBar";
constexpr int kMargin = 16;
constexpr int kMaxWidth = 640;

ORMELUNE_SEAM(ShowMs, int);

} // namespace

void SnackBar::setShowMsForTesting(int ms)
{
    // A negative delay becomes 0, which hides the strip as soon as the event loop gets to the
    // timer.
    ShowMs::set(qMax(0, ms));
}

SnackBar::SnackBar(QWidget *window) : QFrame(window)
{
    setObjectName(QLatin1String(kObjectName));
    setAttribute(Qt::WA_StyledBackground, true);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("snackBarText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(m_label);

    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);

    window->installEventFilter(this);
    // A child not hidden explicitly would appear together with its window, before there is a
    // message.
    hide();
}

SnackBar *SnackBar::find(QWidget *context)
{
    if (!context)
        return nullptr;
    return context->window()->findChild<SnackBar *>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
}

SnackBar *SnackBar::forWindow(QWidget *context)
{
    if (!context)
        return nullptr;
    if (SnackBar *bar = find(context))
        return bar;
    return new SnackBar(context->window());
}

QColor SnackBar::colorFor(Kind kind)
{
    switch (kind) {
    case Kind::Success: return AppTheme::success;
    case Kind::Error: return AppTheme::error;
    case Kind::Info: break;
    }
    return AppTheme::textDark;
}

void SnackBar::showMessage(Kind kind, const QString &message)
{
    m_kind = kind;
    m_label->setText(message);
    setStyleSheet(
        AppTheme::css(
            QStringLiteral("QFrame#snackBar { background: %1; border-radius: @chipRadius; }"
                           "QLabel#snackBarText { color: white; font-size: @fontBody; background: transparent; }"))
            .arg(colorFor(kind).name()));
    // Placed after the text and font size are set, since both decide the height, and on every
    // message, since resizes are ignored while the strip is hidden.
    place();
    show();
    raise();
    m_hideTimer->start(ShowMs::valueOr(SnackBar::kShowMs));
}

QString SnackBar::text() const
{
    return m_label->text();
}
QColor SnackBar::backgroundColor() const
{
    return colorFor(m_kind);
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QFrame::eventFilter(watched, event);
}

void SnackBar::place()
{
    const QWidget *window = parentWidget();
    // A window 1000 wide gives min(640, 968) = 640 at x = 180; one 400 wide gives 368 at x = 16.
    const int width = std::min(kMaxWidth, window->width() - 2 * kMargin);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((window->width() - width) / 2, window->height() - height - kMargin, width, height);
}

void showInfoSnackBar(QWidget *context, const QString &message)
{
    if (SnackBar *bar = SnackBar::forWindow(context))
        bar->showMessage(SnackBar::Kind::Info, message);
}

void showSuccessSnackBar(QWidget *context, const QString &message)
{
    if (SnackBar *bar = SnackBar::forWindow(context))
        bar->showMessage(SnackBar::Kind::Success, message);
}

void showErrorSnackBar(QWidget *context, const QString &message)
{
    // The red strip already says it is a failure: a message written to be
    // read elsewhere too (a dialog, the log) loses its leading mark here.
    static const QString kMark = QStringLiteral("❌");
    // "❌ Échec" becomes "Échec"; a message without the mark is not trimmed.
    const QString shown = message.startsWith(kMark) ? message.mid(kMark.size()).trimmed() : message;
    if (SnackBar *bar = SnackBar::forWindow(context))
        bar->showMessage(SnackBar::Kind::Error, shown);
}

} // namespace ormelune
