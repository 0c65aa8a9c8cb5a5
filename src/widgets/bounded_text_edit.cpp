#include "widgets/bounded_text_edit.h"

#include "utils/visible_characters.h"
#include "widgets/snack_bar.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace ormelune {

BoundedTextEdit::BoundedTextEdit(const QString &fieldName, QWidget *parent, int limit)
    : QPlainTextEdit(parent), m_fieldName(fieldName), m_limit(limit)
{
    setToolTip(boundText());
}

QString BoundedTextEdit::boundText() const
{
    return TextBounds::boundText(m_limit);
}

void BoundedTextEdit::setStoredText(const QString &text)
{
    m_keeping = VisibleCharacters::count(text, m_limit, VisibleCharacters::kPictureWeight) > m_limit;
    m_kept = m_keeping ? text : QString();
    setReadOnly(m_keeping);
    if (!m_keeping) {
        setPlainText(text);
        setToolTip(boundText());
        return;
    }
    const QString note =
        QStringLiteral("Ce texte dépasse %1 : il est gardé tel quel et ne se modifie pas ici.").arg(boundText());
    setPlainText(VisibleCharacters::left(text, kKeptShown, VisibleCharacters::kPictureWeight) + QStringLiteral("…\n\n[")
                 + note + QLatin1Char(']'));
    setToolTip(note);
}

QString BoundedTextEdit::text() const
{
    return m_keeping ? m_kept : toPlainText();
}

qsizetype BoundedTextEdit::room() const
{
    const QTextCursor cursor = textCursor();
    QString rest = toPlainText();
    rest.remove(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
    return qMax<qsizetype>(0, m_limit - VisibleCharacters::count(rest, m_limit, VisibleCharacters::kPictureWeight));
}

QString BoundedTextEdit::fitted(const QString &incoming)
{
    // No code unit counts for more than a picture: a short text in a field
    // far from its bound fits without a count.
    const QTextCursor cursor = textCursor();
    const qsizetype units =
        document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart()) + incoming.size();
    if (units * VisibleCharacters::kPictureWeight <= m_limit)
        return incoming;
    // One reading of what comes in tells whether it fits and where to cut it.
    const qsizetype space = room();
    const qsizetype end = VisibleCharacters::fittingEnd(incoming, space, VisibleCharacters::kPictureWeight);
    if (end >= incoming.size())
        return incoming;
    // A character typed after another may join it (an accent, a skin tone):
    // what comes in is counted on its own, a little short rather than over.
    showInfoSnackBar(
        this, QStringLiteral("⚠️ « %1 » : %2, le reste n’a pas été pris.").arg(m_fieldName, boundText()));
    Q_EMIT inputCut();
    return incoming.left(end);
}

void BoundedTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !source || !source->hasText())
        return QPlainTextEdit::insertFromMimeData(source);
    const QString incoming = source->text();
    const QString kept = fitted(incoming);
    // A paste longer than the field shows brings its scroll bar: shown
    // before the text is laid out rather than after, which would lay the
    // whole text out again at the narrower width (an emoji takes long to
    // lay out). The bar then stays as it would have come.
    const bool barFirst = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !verticalScrollBar()->isVisible()
        && surelyOverflows(kept);
    if (barFirst)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (kept.size() == incoming.size()) {
        QPlainTextEdit::insertFromMimeData(source);
    } else {
        QTextCursor cursor = textCursor();
        cursor.insertText(kept);
        setTextCursor(cursor);
        ensureCursorVisible();
    }
    if (barFirst)
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

bool BoundedTextEdit::surelyOverflows(const QString &text) const
{
    // Each code unit at least as wide as an average letter, wrapped at the
    // field's width: more lines than the field shows. A guess wrong either
    // way costs time only, the bar ending as the text needs it.
    const QFontMetrics fm(font());
    const qint64 width = qMax(1, viewport()->width());
    const qint64 lines = text.size() * fm.averageCharWidth() / width + text.count(QLatin1Char('\n'));
    return lines * fm.lineSpacing() > viewport()->height();
}

void BoundedTextEdit::keyPressEvent(QKeyEvent *event)
{
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString typed = event->text();
    const bool writes = !isReadOnly() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        && (newLine || (!typed.isEmpty() && typed.at(0).isPrint()));
    if (writes && fitted(newLine ? QStringLiteral("\n") : typed).isEmpty()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void BoundedTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!isReadOnly() && !event->commitString().isEmpty()) {
        const QString kept = fitted(event->commitString());
        if (kept.size() != event->commitString().size())
            event->setCommitString(kept, event->replacementStart(), event->replacementLength());
    }
    QPlainTextEdit::inputMethodEvent(event);
}

} // namespace ormelune
