/*
 * Holds back a window's close event until the grower agrees to it. The constructor puts the guard
 * on the window as an event filter; the filter swallows the close event and opens the question.
 * Agreeing sets a flag before the window is closed again, so that second close event passes the
 * filter instead of asking once more.
 */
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
    if (watched == m_window && event->type() == QEvent::Close && !m_closeAgreed) {
        // The window stays until the answer; "Fermer" closes it again, then
        // for good.
        event->ignore();
        ConfirmDialog::confirm(m_window,
                               {QStringLiteral("Travail en cours"), m_question, QStringLiteral("Fermer"),
                                QStringLiteral("Attendre"), ConfirmDialog::Tone::Destructive},
                               [self = QPointer<CloseQuestionGuard>(this), window = m_window] {
                                   // The work may have ended meanwhile, and its guard with it.
                                   if (self)
                                       self->m_closeAgreed = true;
                                   // The window is tested apart from the guard, so the agreed
                                   // close goes ahead even when the guard was deleted while the
                                   // question was open.
                                   if (window)
                                       window->close();
                               });
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ormelune
