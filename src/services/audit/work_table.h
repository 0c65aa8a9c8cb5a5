#pragma once

// Not for use outside src/services/audit/.

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace ormelune {

// A work as the audit's labels need it; NULL text is a null QString.
struct Work
{
    QString bonsaiUuid, tacheTypeUuid;
    std::optional<qint64> plannedDate;
};

// Every work of the audited collection by its uuid, in 32 bytes each: a
// uuid written the usual way (36 lower-case hexadecimal digits and dashes)
// is held as its 128 bits in a table sorted by them, the texts works repeat
// (their tree, their task type) once for all. Any other uuid keeps its
// text, so that two uuids differing in any character stay two works.
//
// Works are inserted first, then looked up: the table is put in order at
// the first look-up after an insertion.
class WorkTable
{
public:
    // Room for `count` works, so that the table is not held twice while it
    // grows.
    void reserve(qsizetype count);
    // A uuid already held takes the new work, as the last row counts.
    void insert(const QString &uuid, const Work &work);
    bool contains(const QString &uuid) const;
    std::optional<Work> find(const QString &uuid) const;

private:
    using Bits = std::pair<quint64, quint64>;
    struct Entry
    {
        quint64 high = 0, low = 0; // the uuid's bits
        qint64 plannedDate = 0;
        quint32 bonsai = 0;         // into m_texts, plus one; 0: NULL
        quint32 tacheType : 31 = 0; // likewise
        quint32 hasPlannedDate : 1 = 0;
        Bits bits() const { return {high, low}; }
    };
    struct Text
    {
        quint32 bonsai = 0, tacheType = 0;
        std::optional<qint64> plannedDate;
    };

    static std::optional<Bits> bitsOf(const QString &uuid);
    quint32 textIndex(const QString &text);
    QString textAt(quint32 index) const;
    void putInOrder() const;

    mutable std::vector<Entry> m_entries; // sorted by bits up to m_sorted
    mutable size_t m_sorted = 0;
    QHash<QString, Text> m_byText;
    QList<QString> m_texts;
    QHash<QString, quint32> m_textIndex;
};

} // namespace ormelune
