#include "widgets/close_question_guard.h"

#include "widgets/confirm_dialog.h"

#include <QCloseEvent>
#include <QWidget>

namespace ormelune {

CloseQuestionGuard::CloseQuestionGuard(QWidget *window, const QString &question)
    : QObject(window), m_window(window), m_question(question)
{
    if (window)
        window->installEventFilter(this);
}

CloseQuestionGuard::~CloseQuestionGuard()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

bool CloseQuestionGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        const bool close = ConfirmDialog::ask(m_window, QStringLiteral("Travail en cours"), m_question,
                                              QStringLiteral("Fermer"), QStringLiteral("Attendre"), true);
        if (!close) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ormelune
