#pragma once

#include "utils/row.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace ormelune {

// How much text a grower's text column takes, stated once beside the schema:
// the service that saves a column refuses more, and every field that edits
// it takes no more. Counted as the grower sees characters, a picture
// character (an emoji) for VisibleCharacters::kPictureWeight letters: a
// bound stands for the time a text takes to lay out, so that no field nor
// page ever freezes on one. A text stored longer (before the bound, by an
// older collection, a pack or an archive) is kept whole while it is not
// edited.
namespace TextBounds {

// A one-line text: a name, a label.
inline constexpr int kLine = 500;
// A text of several lines: notes, a comment, a description.
inline constexpr int kText = 10000;

// The bound of `table`.`column`; 0 for a column that holds no grower's text.
int of(const QString &table, const QString &column);
// The same, named "table.column".
int of(const QString &tableColumn);

// Whether `text` holds more than `bound` allows.
bool exceeds(const QString &text, int bound);
// "10 000 caractères au plus (un émoji compte pour 20)"
QString boundText(int bound);
// Refuses a text over the bound of `table`.`column`, unless it is the one
// already stored (`stored`), which is kept as it is: AppError for the grower,
// "« Commentaire » : 10 000 caractères au plus (un émoji compte pour 20)."
void require(const QString &fieldName, const QString &table, const QString &column, const std::optional<QString> &text,
             const std::optional<QString> &stored = std::nullopt);
// require() for each text of a record saved from a form: `labels` pairs a
// column of `table` with its field's label; `stored` is the record as the
// form opened it (none for a new one).
void requireRow(const QString &table, const QList<QPair<QString, QString>> &labels, const Row &edited,
                const std::optional<Row> &stored = std::nullopt);

} // namespace TextBounds

} // namespace ormelune
