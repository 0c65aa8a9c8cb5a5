#pragma once

// Not for use outside src/services/audit/.

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace ormelune {

// A work as the audit's labels need it; NULL text is a null QString.
struct Work
{
    QString bonsaiUuid, tacheTypeUuid;
    std::optional<qint64> plannedDate;
};

// Every work of the audited collection by its uuid, a few dozen bytes each:
// a uuid written the usual way (36 lower-case hexadecimal digits and dashes)
// is held as its 128 bits, the texts works repeat (their tree, their task
// type) once for all. Any other uuid keeps its text, so that two uuids
// differing in any character stay two works.
class WorkTable
{
public:
    // A uuid already held takes the new work, as the last row counts.
    void insert(const QString &uuid, const Work &work);
    bool contains(const QString &uuid) const;
    std::optional<Work> find(const QString &uuid) const;

private:
    struct Entry
    {
        qint32 bonsai = -1;      // into m_texts; -1: NULL
        qint32 tacheType = -1;
        qint64 plannedDate = 0;
        bool hasPlannedDate = false;
    };
    using Bits = std::pair<quint64, quint64>;

    static std::optional<Bits> bitsOf(const QString &uuid);
    qint32 textIndex(const QString &text);
    Work workOf(const Entry &e) const;

    QHash<Bits, Entry> m_byBits;
    QHash<QString, Entry> m_byText;
    QList<QString> m_texts;
    QHash<QString, qint32> m_textIndex;
};

} // namespace ormelune
