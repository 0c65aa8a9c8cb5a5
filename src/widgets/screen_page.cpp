#include "widgets/screen_page.h"

#include "widgets/elided_label.h"
#include "widgets/ui_helpers.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

ScreenPage::ScreenPage(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *appBar = new QFrame(this);
    appBar->setObjectName(QStringLiteral("appBar"));
    appBar->setFixedHeight(56);

    m_back = new QToolButton(appBar);
    m_back->setObjectName(QStringLiteral("appBarBack"));
    m_back->setText(QStringLiteral("←"));
    m_back->setToolTip(QStringLiteral("Retour"));
    m_back->setAccessibleName(QStringLiteral("Retour"));
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setVisible(false);
    // Reached with Tab, but a click leaves it no focus that a space typed
    // afterwards would press again.
    m_back->setFocusPolicy(Qt::TabFocus);
    connect(m_back, &QToolButton::clicked, this, &ScreenPage::backRequested);

    m_title = new ElidedLabel(title, appBar);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    m_title->setTextFormat(Qt::PlainText);
    // A long title (a name of hundreds of characters) is cut with "…" at the
    // bar's end instead of widening the whole window.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The window names the page it shows: it follows the page's own title.
    setWindowTitle(m_title->text());

    m_actions = new QWidget(appBar);
    m_actions->setObjectName(QStringLiteral("appBarActions"));
    auto *actionsLayout = new QHBoxLayout(m_actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(4);

    auto *barLayout = new QHBoxLayout(appBar);
    barLayout->setContentsMargins(12, 0, 12, 0);
    barLayout->setSpacing(8);
    barLayout->addWidget(m_back);
    barLayout->addWidget(m_title, 1);
    barLayout->addWidget(m_actions);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("pageBody"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar);
    layout->addWidget(m_body, 1);
}

QString ScreenPage::title() const
{
    return m_title->text();
}
void ScreenPage::setTitle(const QString &title)
{
    // Made an ElidedLabel in the constructor: it holds only the beginning of
    // a long name, and the window's title follows it.
    static_cast<ElidedLabel *>(m_title)->setFullText(title);
    setWindowTitle(m_title->text());
}

void ScreenPage::addAppBarAction(QAbstractButton *button)
{
    button->setProperty("appBarAction", true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    m_actions->layout()->addWidget(button);
}

void ScreenPage::setBackVisible(bool visible)
{
    m_back->setVisible(visible);
}
bool ScreenPage::isBackVisible() const
{
    return !m_back->isHidden();
}

void ScreenPage::setKeyAction(KeyAction action, QWidget *control)
{
    m_keyActions.insert(int(action), control);
    switch (action) {
    case KeyAction::Save: UiHelpers::nameKeyInToolTip(control, QKeySequence::Save); break;
    case KeyAction::Find: UiHelpers::nameKeyInToolTip(control, QKeySequence::Find); break;
    case KeyAction::New: UiHelpers::nameKeyInToolTip(control, QKeySequence::New); break;
    }
}

QWidget *ScreenPage::keyAction(KeyAction action) const
{
    return m_keyActions.value(int(action)).data();
}

} // namespace ormelune
