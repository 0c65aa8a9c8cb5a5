/*
 * Keeps trees in memory with their compare keys and answers text searches from them. add appends
 * one entry per tree in reading order; search and trees walk the entries and copy records out,
 * raising a kept read error only when they reach its entry.
 */
#include "models/bonsai_search_index.h"

#include "utils/helpers.h"

#include <algorithm>

namespace ormelune {

void BonsaiSearchIndex::add(const QString &nom, const QString &espece, const QString &linkedEspeceNom,
                            const std::function<Bonsai()> &read)
{
    // Made in place: an entry is a whole record and its keys.
    Entry &e = m_entries.emplaceBack();
    e.nom = nom;
    e.nomKey = normalizeForCompare(nom);
    e.especeKey = normalizeForCompare(espece);
    e.especeNomKey = normalizeForCompare(linkedEspeceNom);
    try {
        e.bonsai = read();
    } catch (const AppError &error) {
        e.unreadable = error;
    }
}

QList<Bonsai> BonsaiSearchIndex::search(const QString &query) const
{
    const QString q = normalizeForCompare(query);
    struct Hit
    {
        int rank;
        const Entry *entry;
    };
    QList<Hit> hits;
    for (const Entry &e : m_entries) {
        const bool inName = e.nomKey.contains(q);
        if (!inName && !e.especeKey.contains(q) && !e.especeNomKey.contains(q))
            continue;
        // For the key "pin", the name key "pin noir" ranks 0, "vieux pin" 1, and a tree matched
        // only through a species 2. An empty key puts every tree at rank 0.
        hits.append({e.nomKey.startsWith(q) ? 0 : inName ? 1 : 2, &e});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
        return a.rank != b.rank ? a.rank < b.rank : a.entry->nom < b.entry->nom;
    });
    QList<Bonsai> out;
    out.reserve(hits.size());
    for (const Hit &h : hits) {
        // Checked first, since an entry that kept an error has no record to copy.
        if (h.entry->unreadable)
            throw *h.entry->unreadable;
        out.append(*h.entry->bonsai);
    }
    return out;
}

QList<Bonsai> BonsaiSearchIndex::trees() const
{
    QList<Bonsai> out;
    out.reserve(m_entries.size());
    for (const Entry &e : m_entries) {
        if (e.unreadable)
            throw *e.unreadable;
        out.append(*e.bonsai);
    }
    return out;
}

} // namespace ormelune
