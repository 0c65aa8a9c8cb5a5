#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace ormelune {

// Keeps a window open while work that must not be cut short is running: a
// request to close it asks the question first (yes/no through
// ConfirmDialog, so tests queue the answer), and "no" leaves it open.
// The guard watches the window from its creation until it is deleted.
//
// Usage:
//   auto *guard = new CloseQuestionGuard(window(), QStringLiteral("Fermer quand même ?"));
//   ...when the work is over: delete guard;
class CloseQuestionGuard : public QObject
{
    Q_OBJECT

public:
    CloseQuestionGuard(QWidget *window, const QString &question);
    ~CloseQuestionGuard() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    QString m_question;
    bool m_closeAgreed = false;
};

} // namespace ormelune
