#pragma once

#include <QApplication>
#include <QPointer>
#include <atomic>

namespace ormelune {

// The program's application object. An exception that escapes a slot or an
// event handler stops here instead of ending the program: it is logged with
// what was being delivered to which object, the grower is told at the bottom
// of the window (a snack bar, once the event loop is back, never a dialog of
// its own), and the window stays open with what it showed.
class GuardedApplication : public QApplication
{
    Q_OBJECT

public:
    // What the grower reads.
    static const QString kMessage;

    GuardedApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void reportEscaped(QObject *receiver, const QEvent *event, const QString &what);
    void tellGrower(const QPointer<QWidget> &failed);

    // Events reach notify() on every thread that has objects.
    std::atomic<bool> m_tellPending = false;
};

} // namespace ormelune
