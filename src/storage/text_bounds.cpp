/*
 * Holds the length limit of each text column in one in-memory table and turns a text over its
 * limit into an error worded for the grower. requireRow takes a record's labelled columns one by
 * one to require, which looks up the bound, measures the text and spares it when it equals the
 * stored one. A column missing from the table has the bound 0, which require reads as no limit. No
 * database is read here: the caller supplies both the edited and the stored values.
 */
#include "storage/text_bounds.h"

#include "utils/errors.h"
#include "utils/french_locale.h"
#include "utils/visible_characters.h"

#include <QHash>
#include <QLocale>

namespace ormelune {

namespace {

const QHash<QString, int> &bounds()
{
    // Every column a grower types into. Uuids, paths, JSON, slugs, dates,
    // colours and values picked from a list are not texts of theirs; a
    // copy the program makes of a bounded text (a mix line's substrate
    // name) is bounded where it is typed.
    using TextBounds::kLine;
    using TextBounds::kText;
    // Built at the first call and shared by later ones. A key must match the table and column
    // names exactly: a misspelt one raises no error, it just leaves its column without a limit.
    static const QHash<QString, int> table = {
        {QStringLiteral("bonsai.nom"), kLine},
        {QStringLiteral("bonsai.espece"), kLine},
        {QStringLiteral("bonsai.notes"), kText},
        {QStringLiteral("espece.nom"), kLine},
        {QStringLiteral("espece.nom_scientifique"), kLine},
        {QStringLiteral("espece.description"), kText},
        {QStringLiteral("tache_type.libelle"), kLine},
        {QStringLiteral("travail.commentaire"), kText},
        {QStringLiteral("substrat.nom"), kLine},
        {QStringLiteral("substrat.description"), kText},
        {QStringLiteral("pot.nom"), kLine},
        {QStringLiteral("pot.forme"), kLine},
        {QStringLiteral("pot.taille"), kLine},
        {QStringLiteral("pot.couleur"), kLine},
        {QStringLiteral("pot.materiau"), kLine},
        {QStringLiteral("pot.notes"), kText},
        {QStringLiteral("notifications.title"), kLine},
        {QStringLiteral("notifications.body"), kText},
        {QStringLiteral("pdf_presets.name"), kLine},
        {QStringLiteral("culture_template.nom"), kLine},
        {QStringLiteral("culture_template.description"), kText},
        {QStringLiteral("culture_template_step.commentaire"), kText},
        {QStringLiteral("culture_template_step.note"), kText},
        {QStringLiteral("bonsai_culture_template.notes"), kText},
        {QStringLiteral("espece_document.nom"), kLine},
        {QStringLiteral("documents.title"), kLine},
        {QStringLiteral("documents.author"), kLine},
        {QStringLiteral("documents.doc_category"), kLine},
        {QStringLiteral("documents.description"), kText},
        {QStringLiteral("document_topic_types.label"), kLine},
        {QStringLiteral("document_topics.title"), kLine},
        {QStringLiteral("document_topics.note"), kText},
    };
    return table;
}

} // namespace

int TextBounds::of(const QString &table, const QString &column)
{
    return of(table + QLatin1Char('.') + column);
}

int TextBounds::of(const QString &tableColumn)
{
    // 0 means no bound to require(), but exceeds() gives it no such meaning: a caller that pairs
    // the two must test for 0 first.
    return bounds().value(tableColumn, 0);
}

// With a weight of 20 and a bound of 500, a text of up to 25 UTF-16 units passes on its size
// alone; at 26 the product is 520 and the characters are counted.
bool TextBounds::exceeds(const QString &text, int bound)
{
    // No character counts for more than a picture: a short text is never
    // read through.
    if (text.size() * VisibleCharacters::kPictureWeight <= bound)
        return false;
    return VisibleCharacters::count(text, bound, VisibleCharacters::kPictureWeight) > bound;
}

QString TextBounds::boundText(int bound)
{
    return QStringLiteral("%1 caractères au plus (un émoji compte pour %2)")
        .arg(FrenchLocale::locale().toString(bound))
        .arg(VisibleCharacters::kPictureWeight);
}

void TextBounds::require(const QString &fieldName, const QString &table, const QString &column,
                         const std::optional<QString> &text, const std::optional<QString> &stored)
{
    const int bound = of(table, column);
    // An unchanged text passes even when too long, but an edit must fit: 12 000 letters of notes
    // cut to 11 000 are still refused.
    if (bound <= 0 || !text || !exceeds(*text, bound) || (stored && *stored == *text))
        return;
    // Both values are filled in by one arg() call, so a "%2" inside a field's label is not taken
    // for a placeholder.
    throw AppError::forGrower(QStringLiteral("« %1 » : %2.").arg(fieldName, boundText(bound)));
}

void TextBounds::requireRow(const QString &table, const QList<QPair<QString, QString>> &labels, const Row &edited,
                            const std::optional<Row> &stored)
{
    const auto text = [](const Row &row, const QString &column) {
        // A null value becomes an absent text, which require() lets through, and not an empty
        // string.
        const QVariant value = row.value(column);
        return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
    };
    // The first text over its bound throws, so the order of `labels` decides which field the
    // grower is told about.
    for (const auto &[column, label] : labels)
        require(label, table, column, text(edited, column), stored ? text(*stored, column) : std::optional<QString>());
}

} // namespace ormelune
