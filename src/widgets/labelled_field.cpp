/*
 * Stacks a caption, a caller's editor and an error line into one form field. The constructor takes
 * the editor over and hides the empty error label; setError() then drives both its text and its
 * visibility.
 */
#include "widgets/labelled_field.h"
#include "widgets/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ormelune {

LabelledField::LabelledField(const QString &label, QWidget *editor, QWidget *parent) : QWidget(parent), m_editor(editor)
{
    auto *title = new QLabel(label, this);
    title->setProperty("fieldLabel", true);
    title->setObjectName(QStringLiteral("formFieldLabel"));
    title->setWordWrap(true);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("formFieldError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(AppTheme::css(QStringLiteral("color: @errorDark; font-size: @fontSmall;")));
    m_error->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(title);
    // The field becomes the editor's Qt parent and destroys it with itself; `editor` must not be
    // null.
    editor->setParent(this);
    // The label names its field for a screen reader, as Qt does with a buddy.
    title->setBuddy(editor);
    layout->addWidget(editor);
    layout->addWidget(m_error);
    // Focus given to the field lands in the editor.
    setFocusProxy(editor);
}

void LabelledField::setError(const QString &text)
{
    m_error->setText(text);
    // A hidden label takes no room in the layout, so an empty text closes the gap as well.
    m_error->setVisible(!text.isEmpty());
}

QString LabelledField::error() const
{
    return m_error->text();
}

} // namespace ormelune
