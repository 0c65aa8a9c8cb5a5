#include "widgets/bounded_line_edit.h"

#include "storage/text_bounds.h"
#include "utils/visible_characters.h"
#include "widgets/snack_bar.h"

#include <QValidator>
#include <algorithm>
#include <functional>

namespace ormelune {

namespace {

// Keeps the line within its bound. What goes past it is cut from what was
// just put in, before the cursor; a half of a character drawn with two code
// units goes too.
class WithinBound : public QValidator
{
public:
    WithinBound(int bound, std::function<void()> onCut, QObject *parent)
        : QValidator(parent), m_bound(bound), m_onCut(std::move(onCut))
    {
    }
    State validate(QString &input, int &pos) const override
    {
        if (TextBounds::exceeds(input, m_bound)
            && VisibleCharacters::cutBeforeCursor(input, pos, m_bound, VisibleCharacters::kPictureWeight))
            m_onCut();
        return Acceptable;
    }

private:
    int m_bound;
    std::function<void()> m_onCut;
};

} // namespace

BoundedLineEdit::BoundedLineEdit(const QString &fieldName, int bound, QWidget *parent)
    : QLineEdit(parent), m_fieldName(fieldName), m_bound(bound)
{
    // The line's own cut comes first, at a length no text within the bound
    // reaches: what the validator then reads stays short.
    setMaxLength(int(qMin<qint64>(qint64(bound) * VisibleCharacters::kMaxUnitsEach, 32767)));
    setValidator(new WithinBound(
        bound, [this] { tellCut(); }, this));
    connect(this, &QLineEdit::inputRejected, this, &BoundedLineEdit::tellCut);
    setToolTip(TextBounds::boundText(bound));
}

void BoundedLineEdit::tellCut()
{
    showInfoSnackBar(this,
                     QStringLiteral("⚠️ « %1 » : %2, le reste n’a pas été pris.")
                         .arg(m_fieldName, TextBounds::boundText(m_bound)));
    Q_EMIT inputCut();
}

void BoundedLineEdit::setStoredText(const QString &text)
{
    m_keeping = TextBounds::exceeds(text, m_bound);
    m_kept = m_keeping ? text : QString();
    setReadOnly(m_keeping);
    if (!m_keeping) {
        setText(text);
        setToolTip(TextBounds::boundText(m_bound));
        return;
    }
    const QString note = QStringLiteral("Ce texte dépasse %1 : il est gardé tel quel et ne se modifie pas ici.")
                             .arg(TextBounds::boundText(m_bound));
    QString shown = VisibleCharacters::left(text, kKeptShown, VisibleCharacters::kPictureWeight);
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    setText(shown + QStringLiteral("…"));
    setCursorPosition(0);
    setToolTip(note);
}

QString BoundedLineEdit::value() const
{
    return m_keeping ? m_kept : text();
}

} // namespace ormelune
