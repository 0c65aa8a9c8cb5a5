/*
 * Builds a framed, focusable field that shows a caption, a task type and its category, and passes
 * clicks and keys to one callback. The field opens no picker and makes no choice itself: the
 * callback receives the character typed, or no text for a click, Space or Return, and the owner
 * calls setShown when there is a new type to display. The callback may be empty, so both event
 * handlers test it before calling.
 */
#include "widgets/tache_type_selector_field.h"

#include "models/tache_categorie.h"
#include "widgets/app_theme.h"
#include "widgets/line_icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace ormelune {

TacheTypeSelectorField::TacheTypeSelectorField(const QString &caption, OnClick onClick, QWidget *parent)
    : QFrame(parent), m_onClick(std::move(onClick))
{
    setObjectName(QStringLiteral("tacheTypeSelectorField"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(
        AppTheme::css(QStringLiteral("#tacheTypeSelectorField { background: white; border: 1px solid @primaryOutline;"
                                     " border-radius: @chipRadius; }"
                                     "#tacheTypeSelectorField:focus { border: 2px solid @secondary; }")));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 6, 10, 8);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *captionLabel = new QLabel(caption, this);
    captionLabel->setObjectName(QStringLiteral("tacheTypeCaption"));
    captionLabel->setTextFormat(Qt::PlainText);
    captionLabel->setStyleSheet(AppTheme::css(QStringLiteral("color: @secondary; font-size: @fontSmall;")));
    column->addWidget(captionLabel);
    // Read as its caption, like a field by its label; the type shown is the
    // description that follows.
    setAccessibleName(caption);
    auto *line = new QHBoxLayout;
    line->setSpacing(AppTheme::kGap);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("tacheTypeName"));
    // The name comes from the type's data, so plain text keeps any markup characters in it
    // literal.
    m_name->setTextFormat(Qt::PlainText);
    m_category = new QLabel(this);
    m_category->setObjectName(QStringLiteral("tacheTypeCategory"));
    m_category->setTextFormat(Qt::PlainText);
    AppTheme::setRole(m_category, AppTheme::Role::Caption);
    // A long label or category is cut rather than widening the dialog past the window.
    m_name->setMinimumWidth(1);
    m_category->setMinimumWidth(1);
    line->addWidget(m_name);
    line->addWidget(m_category);
    line->addStretch(1);
    column->addLayout(line);
    outer->addLayout(column, 1);
    auto *icon = new QLabel(this);
    icon->setPixmap(LineIcons::magnifier(AppTheme::textMuted).pixmap(20, 20));
    outer->addWidget(icon, 0, Qt::AlignVCenter);
    // The name and category labels have no text until setShown runs, so the field starts in its
    // no-type state, accessible description included.
    setShown(std::nullopt);
}

void TacheTypeSelectorField::setShown(const std::optional<TacheType> &type)
{
    if (type) {
        m_name->setText(type->libelle());
        AppTheme::setRole(m_name, AppTheme::Role::None);
        m_category->setText(TacheCategorie::label(type->categorie()));
        // The raw category decides this, not its label: a type without a category hides the label
        // whatever text TacheCategorie::label gave.
        m_category->setVisible(!type->categorie().isEmpty());
    } else {
        m_name->setText(QStringLiteral("Choisir un type…"));
        AppTheme::setRole(m_name, AppTheme::Role::Hint);
        m_category->clear();
        m_category->hide();
    }
    setAccessibleDescription(m_name->text());
}

QString TacheTypeSelectorField::shownText() const
{
    return m_name->text();
}

void TacheTypeSelectorField::mouseReleaseEvent(QMouseEvent *event)
{
    // Acting on release, and only inside the field, lets the user withdraw a press by dragging off
    // before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
        m_onClick({});
}

void TacheTypeSelectorField::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && m_onClick) {
        m_onClick({});
        return;
    }
    // Shift, keypad and group switch only help to type a character, so they are masked out. Ctrl+F
    // keeps its Control bit, fails the test below and goes to the base class.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const QString text = event->text();
    // Keys without text, such as the arrows, and control characters such as Escape's fall through
    // to QFrame, so the dialog around can still handle them.
    if (m_onClick && mods == Qt::NoModifier && !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()) {
        m_onClick(text);
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace ormelune
