#include "screens/shell/guarded_application.h"

#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/failure_text.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QMetaEnum>
#include <QThread>
#include <exception>

namespace ormelune {

namespace {

// "MouseButtonRelease", or the number of an event type Qt does not name.
QString eventName(const QEvent *event)
{
    if (!event)
        return QStringLiteral("aucun événement");
    const char *name = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    return name ? QString::fromLatin1(name) : QStringLiteral("événement %1").arg(int(event->type()));
}

// "QPushButton « saveButton »", or the class alone for an unnamed object.
QString receiverName(const QObject *receiver)
{
    if (!receiver)
        return QStringLiteral("aucun objet");
    const QString className = QString::fromLatin1(receiver->metaObject()->className());
    return receiver->objectName().isEmpty() ? className
                                            : QStringLiteral("%1 « %2 »").arg(className, receiver->objectName());
}

} // namespace

const QString GuardedApplication::kMessage =
    QStringLiteral("Une erreur inattendue a interrompu cette action. Vous pouvez continuer à utiliser Ormelune.");

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) { }

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportEscaped(receiver, event, failureLogText(e));
    } catch (...) {
        reportEscaped(receiver, event, QStringLiteral("exception d’un type inconnu"));
    }
    return false;
}

void GuardedApplication::reportEscaped(QObject *receiver, const QEvent *event, const QString &what)
{
    LOG_DEV(Warning,
            QStringLiteral("🚨 [application] Exception non rattrapée pendant la livraison de %1 à %2 : %3")
                .arg(eventName(event), receiverName(receiver), what));
    // Told from the event loop: the exception may have left a paint or a
    // layout half done, or come from another thread, where no widget may be
    // made. One message for a burst of failures.
    if (m_tellPending.exchange(true))
        return;
    QPointer<QWidget> failed;
    if (receiver && receiver->isWidgetType() && QThread::currentThread() == thread())
        failed = static_cast<QWidget *>(receiver);
    QMetaObject::invokeMethod(
        this, [this, failed] { tellGrower(failed); }, Qt::QueuedConnection);
}

void GuardedApplication::tellGrower(const QPointer<QWidget> &failed)
{
    m_tellPending = false;
    // The main window's strip when there is one; else that of the window
    // where it failed, or of the one in front.
    QWidget *context = nullptr;
    if (Navigator *nav = Navigator::instance())
        context = nav;
    else if (failed)
        context = failed;
    else
        context = activeWindow();
    if (context)
        showErrorSnackBar(context, kMessage);
}

} // namespace ormelune
