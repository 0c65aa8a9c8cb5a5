#pragma once

#include "models/bonsai.h"
#include "utils/errors.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace ormelune {

// The trees the collection's search looks through, with the keys it compares
// (name, typed species, linked species' name) normalised once when the list
// is read: a keystroke then only compares, instead of reading every tree and
// normalising three texts a tree again.
class BonsaiSearchIndex
{
public:
    // Room for `count` trees, so that a whole collection's entries are not
    // moved again and again while the index grows.
    void reserve(qsizetype count) { m_entries.reserve(count); }
    // Adds a tree of the search's read: its stored name and typed species,
    // the linked species' name, and `read`, which makes its record (an
    // AppError it throws is kept for the searches that match the tree).
    // Trees come in the order that ranks equal names, and that trees() gives.
    void add(const QString &nom, const QString &espece, const QString &linkedEspeceNom,
             const std::function<Bonsai()> &read);

    // Accent- and case-insensitive: names starting with the text first, then
    // names holding it, then matches through a species; within a rank the
    // stored names in code-unit order, then the read's order. A row that
    // cannot be read fails the search only when it is a match, with the
    // error it gave.
    QList<Bonsai> search(const QString &query) const;

    // Every tree in the read's order, as a list read would give them: the
    // first row that cannot be read fails it with the error it gave.
    QList<Bonsai> trees() const;

    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry
    {
        QString nom; // as stored
        QString nomKey;
        QString especeKey;
        QString especeNomKey;
        std::optional<Bonsai> bonsai;
        std::optional<AppError> unreadable;
    };
    QList<Entry> m_entries;
};

} // namespace ormelune
