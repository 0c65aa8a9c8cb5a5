#pragma once

#include <QObject>

class QApplication;

namespace ormelune {

// The mouse wheel changes a value only in the control the user is working
// in. Over a combo box, spin box, slider or tab bar that does not have the
// keyboard focus it scrolls the page around it instead, so that scrolling
// down a long form never changes a month tab or a reminder's lead on the way.
//
// Usage: WheelGuard::install(app);   // once, before the first window
class WheelGuard : public QObject
{
    Q_OBJECT

public:
    static void install(QApplication &app);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelGuard(QApplication &app);
};

} // namespace ormelune
