#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace ormelune {

// Holds a whole window still while a job that writes to the collection runs
// on a worker: no key, click, wheel or shortcut reaches any of its widgets
// (the app bar's back button and the pages under the current one included),
// and Tab cannot move the focus anywhere. Dialogs opened meanwhile (the
// question asked when the window is closed) still answer. Everything works
// again once the block is deleted.
//
// Usage:
//   auto *block = new WindowInputBlock(window());   // lives with the window
//   ...when the job is over: delete block;
class WindowInputBlock : public QObject
{
    Q_OBJECT

public:
    explicit WindowInputBlock(QWidget *window);
    ~WindowInputBlock() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool inBlockedWindow(QObject *object) const;

    QPointer<QWidget> m_window;
};

} // namespace ormelune
