/*
 * Wraps a line edit with a magnifier and a cross, and splits its signals in two: textChanged
 * drives the cross whatever changed the text, while textEdited, which Qt sends for the user's
 * edits alone, is relayed as changed. The cross clears the edit in code, so its handler emits the
 * signals by hand.
 */
#include "widgets/search_bar_field.h"

#include "widgets/line_icons.h"

#include <QAction>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ormelune {

SearchBarField::SearchBarField(const QString &hintText, const QMargins &margins, QWidget *parent) : QWidget(parent)
{
    const QColor grey(0x61, 0x61, 0x61);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("searchBarEdit"));
    m_edit->setPlaceholderText(hintText);
    // Read as what it searches for; the hint, with what it searches in, follows.
    QString name = hintText.section(QStringLiteral(" ("), 0, 0).trimmed();
    // "Rechercher un bonsaï… (nom)" is cut at the bracket, then loses its ellipsis: "Rechercher un
    // bonsaï". A hint with nothing left falls back to the fixed word.
    while (name.endsWith(QChar(0x2026)) || name.endsWith(QLatin1Char('.')))
        name.chop(1);
    m_edit->setAccessibleName(name.isEmpty() ? QStringLiteral("Rechercher") : name);
    m_edit->setAccessibleDescription(hintText);
    // The icons' words are for a screen reader: the field draws only the icons.
    m_edit->addAction(LineIcons::magnifier(grey), QLineEdit::LeadingPosition)->setText(QStringLiteral("Rechercher"));
    m_clear = m_edit->addAction(LineIcons::cross(grey), QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("searchBarClear"));
    m_clear->setText(QStringLiteral("Effacer"));
    m_clear->setToolTip(QStringLiteral("Effacer"));
    m_clear->setVisible(false);

    connect(m_edit, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_clear->setVisible(!text.isEmpty()); });
    connect(m_edit, &QLineEdit::textEdited, this, &SearchBarField::changed);
    connect(m_clear, &QAction::triggered, this, [this] {
        m_edit->clear();
        Q_EMIT changed(QString());
        Q_EMIT cleared();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(margins);
    layout->addWidget(m_edit);
    setFocusProxy(m_edit);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString SearchBarField::text() const
{
    return m_edit->text();
}

void SearchBarField::setText(const QString &text)
{
    m_edit->setText(text);
}

QWidget *SearchBarField::clearButton() const
{
    // The action is associated with the line edit itself and with the button Qt makes for it
    // inside; skipping m_edit leaves the button.
    const auto objects = m_clear->associatedObjects();
    for (QObject *object : objects) {
        if (auto *w = qobject_cast<QWidget *>(object); w && w != m_edit)
            return w;
    }
    return nullptr;
}

} // namespace ormelune
