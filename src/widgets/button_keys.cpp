/*
 * Tells a plain Return from other keys, picks the button it may press, and presses it.
 */
#include "widgets/button_keys.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QMenu>
#include <QRadioButton>
#include <QToolButton>

namespace ormelune {

namespace ButtonKeys {

bool isReturn(const QKeyEvent *key)
{
    // Keypad Enter carries KeypadModifier, so that flag is masked out before checking that no
    // modifier is held.
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

QAbstractButton *pressable(QWidget *focused, bool dialogHasMainAction)
{
    auto *button = qobject_cast<QAbstractButton *>(focused);
    // The cast gives null for a null `focused` as well.
    if (!button || !button->isEnabled() || qobject_cast<QCheckBox *>(focused))
        return nullptr;
    if (qobject_cast<QRadioButton *>(focused) && dialogHasMainAction)
        return nullptr;
    return button;
}

void press(QAbstractButton *button)
{
    // Such a button opens its menu on a mouse press, which click() does not imitate.
    if (auto *tool = qobject_cast<QToolButton *>(button);
        tool && tool->menu() && tool->popupMode() == QToolButton::InstantPopup) {
        tool->showMenu();
        return;
    }
    button->click();
}

} // namespace ButtonKeys

} // namespace ormelune
