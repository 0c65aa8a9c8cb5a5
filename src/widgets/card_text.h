#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace ormelune {

// The words a drawn card shows of a stored text.
namespace CardText {

// The lines `text` takes at `width` in `font`, `maxLines` at most, the last
// one ending with "…" when the text goes on. Only the start of the text
// that such lines can hold is laid out, however long the stored text: a
// description stored before its field had a bound never stalls the list.
// Line breaks in the text start a new line.
QStringList shownLines(const QString &text, const QFont &font, int width, int maxLines);

} // namespace CardText

} // namespace ormelune
