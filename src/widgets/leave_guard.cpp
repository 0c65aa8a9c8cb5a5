#include "widgets/leave_guard.h"

#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <memory>

namespace ormelune {

namespace {

bool ignored(const QWidget *w, const QWidget *root)
{
    for (; w && w != root; w = w->parentWidget())
        if (w->property("leaveGuardIgnored").toBool())
            return true;
    return false;
}

// What a grower typed or chose in each field under `root`, in creation
// order. A part marked with the property "leaveGuardIgnored" (a search box,
// a brush that is not part of the record) is left out.
QStringList fieldValues(const QWidget *root)
{
    QStringList values;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        if (ignored(w, root))
            continue;
        QString value;
        if (auto *line = qobject_cast<const QLineEdit *>(w)) {
            // The line inside a spin box or a combo box is read through its owner.
            if (qobject_cast<QAbstractSpinBox *>(w->parentWidget()) || qobject_cast<QComboBox *>(w->parentWidget()))
                continue;
            value = line->text();
        } else if (auto *plain = qobject_cast<const QPlainTextEdit *>(w)) {
            value = plain->toPlainText();
        } else if (auto *rich = qobject_cast<const QTextEdit *>(w)) {
            value = rich->toPlainText();
        } else if (auto *spin = qobject_cast<const QAbstractSpinBox *>(w)) {
            value = spin->text();
        } else if (auto *combo = qobject_cast<const QComboBox *>(w)) {
            value = QString::number(combo->currentIndex()) + QLatin1Char('|') + combo->currentText();
        } else if (auto *slider = qobject_cast<const QAbstractSlider *>(w)) {
            if (w->inherits("QScrollBar"))
                continue;
            value = QString::number(slider->value());
        } else if (auto *button = qobject_cast<const QAbstractButton *>(w); button && button->isCheckable()) {
            value = button->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        } else {
            continue;
        }
        values << w->objectName() + QLatin1Char('=') + value;
    }
    return values;
}

} // namespace

LeaveGuard::LeaveGuard(ScreenPage *page) : QObject(page), m_page(page)
{
    setObjectName(QStringLiteral("leaveGuard"));
    rememberFields();
}

void LeaveGuard::rememberFields()
{
    m_saved = fieldValues(m_page->body());
}

bool LeaveGuard::fieldsChanged() const
{
    return fieldValues(m_page->body()) != m_saved;
}

bool LeaveGuard::hasUnsavedEdits() const
{
    if (m_edits)
        return m_edits();
    return fieldsChanged() || (m_extra && m_extra());
}

void LeaveGuard::whenMayLeave(std::function<void()> leave)
{
    // A second request while the question is open (the mouse's back button
    // pressed twice) does not ask again on top of it.
    if (m_asking)
        return;
    auto go = [this, leave = std::move(leave)] {
        if (m_onLeave)
            m_onLeave();
        if (leave)
            leave();
    };
    if (!hasUnsavedEdits())
        return go();
    m_asking = true;
    const bool asked = ConfirmDialog::open(
        m_page,
        {QStringLiteral("Abandonner les modifications ?"),
         QStringLiteral("Les modifications de cette page n’ont pas été enregistrées."), QStringLiteral("Abandonner"),
         QStringLiteral("Continuer l’édition"), ConfirmDialog::Tone::Destructive},
        [this, go](bool yes) {
            m_asking = false;
            if (yes)
                go();
        });
    if (!asked)
        m_asking = false;
}

LeaveGuard *LeaveGuard::of(const QWidget *page)
{
    return page ? page->findChild<LeaveGuard *>(QStringLiteral("leaveGuard"), Qt::FindDirectChildrenOnly) : nullptr;
}

bool LeaveGuard::goBack(Navigator *navigator)
{
    if (!navigator || !navigator->canPop())
        return false;
    const QPointer<ScreenPage> page = navigator->currentPage();
    LeaveGuard *guard = of(page);
    if (!guard)
        return navigator->pop(page ? page->hasChanged() : false);
    auto popped = std::make_shared<bool>(false);
    guard->whenMayLeave([nav = QPointer<Navigator>(navigator), page, popped] {
        // Answered later: the page may have gone from the top meanwhile.
        if (!nav || !page || !nav->canPop() || nav->currentWidget() != page)
            return;
        *popped = nav->pop(page->hasChanged());
    });
    return *popped;
}

} // namespace ormelune
