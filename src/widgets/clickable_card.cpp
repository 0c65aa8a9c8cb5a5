#include "widgets/clickable_card.h"

#include "widgets/accessible_names.h"
#include "widgets/focus_ring.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace ormelune {

namespace {

bool isActivationKey(const QKeyEvent *key)
{
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
}

// A left click at `at`, as the pointer would give it. The card alone sees
// it: a press it leaves unused must not reach what lies under it (a
// dialog's ground closes on a click).
void clickAt(QWidget *target, const QPoint &at)
{
    QPointer<QWidget> alive(target);
    const bool kept = target->testAttribute(Qt::WA_NoMousePropagation);
    target->setAttribute(Qt::WA_NoMousePropagation);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    if (alive) {
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    }
    if (alive)
        alive->setAttribute(Qt::WA_NoMousePropagation, kept);
}

} // namespace

void ClickableCard::install(QWidget *card)
{
    if (!card || card->findChild<ClickableCard *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new ClickableCard(card);
}

ClickableCard::ClickableCard(QWidget *card) : QObject(card)
{
    card->setFocusPolicy(Qt::StrongFocus);
    if (qobject_cast<QAbstractItemView *>(card))
        FocusRing::setMarkedInside(card);
    card->installEventFilter(this);
}

bool ClickableCard::eventFilter(QObject *watched, QEvent *event)
{
    // Its words are labels inside it: a screen reader reads the card by them.
    if (event->type() == QEvent::Show && watched == parent())
        AccessibleNames::nameFromLabels(static_cast<QWidget *>(watched));
    if (event->type() != QEvent::KeyPress || watched != parent())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!isActivationKey(key))
        return false;
    auto *card = static_cast<QWidget *>(watched);
    // A button presses itself on Space and clicks when it is let go.
    if (key->key() == Qt::Key_Space && qobject_cast<QAbstractButton *>(card))
        return false;
    // A key held down opens once.
    if (!key->isAutoRepeat())
        activate(card);
    return true;
}

void ClickableCard::activate(QWidget *card)
{
    if (!card->isEnabled())
        return;
    if (auto *button = qobject_cast<QAbstractButton *>(card)) {
        button->click();
        return;
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(card)) {
        const QModelIndex current = view->currentIndex();
        if (!current.isValid())
            return;
        view->scrollTo(current);
        clickAt(view->viewport(), view->visualRect(current).center());
        return;
    }
    clickAt(card, card->rect().center());
}

} // namespace ormelune
