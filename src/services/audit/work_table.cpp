#include "services/audit/work_table.h"

#include <algorithm>

namespace ormelune {

std::optional<WorkTable::Bits> WorkTable::bitsOf(const QString &uuid)
{
    if (uuid.size() != 36)
        return std::nullopt;
    quint64 half[2] = {0, 0};
    int digits = 0;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = uuid.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return std::nullopt;
            continue;
        }
        int v;
        if (c >= u'0' && c <= u'9')
            v = c - u'0';
        else if (c >= u'a' && c <= u'f')
            v = 10 + (c - u'a');
        else
            return std::nullopt;
        quint64 &h = half[digits / 16];
        h = (h << 4) | quint64(v);
        ++digits;
    }
    return Bits(half[0], half[1]);
}

quint32 WorkTable::textIndex(const QString &text)
{
    if (text.isNull())
        return 0;
    const auto it = m_textIndex.constFind(text);
    if (it != m_textIndex.cend())
        return *it;
    m_texts.append(text);
    const quint32 at = quint32(m_texts.size());
    m_textIndex.insert(text, at);
    return at;
}

QString WorkTable::textAt(quint32 index) const
{
    return index == 0 ? QString() : m_texts.at(index - 1);
}

void WorkTable::reserve(qsizetype count)
{
    m_entries.reserve(size_t(std::max<qsizetype>(0, count)));
}

void WorkTable::insert(const QString &uuid, const Work &work)
{
    const quint32 bonsai = textIndex(work.bonsaiUuid);
    const quint32 tacheType = textIndex(work.tacheTypeUuid);
    const auto bits = bitsOf(uuid);
    if (!bits) {
        m_byText.insert(uuid, {bonsai, tacheType, work.plannedDate});
        return;
    }
    Entry e;
    e.high = bits->first;
    e.low = bits->second;
    e.plannedDate = work.plannedDate.value_or(0);
    e.bonsai = bonsai;
    e.tacheType = tacheType;
    e.hasPlannedDate = work.plannedDate.has_value();
    m_entries.push_back(e);
}

// Sorted by bits, the later of two equal uuids kept. The order of insertion
// decides among equals: the entries are put in place through a list of
// their positions sorted by bits, then position, which costs a few bytes
// a work where a stable sort would hold half the table again.
void WorkTable::putInOrder() const
{
    if (m_sorted == m_entries.size())
        return;
    const size_t n = m_entries.size();
    std::vector<quint32> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = quint32(i);
    std::sort(order.begin(), order.end(), [this](quint32 a, quint32 b) {
        const Bits x = m_entries[a].bits(), y = m_entries[b].bits();
        return x != y ? x < y : a < b;
    });
    // Position k takes the entry at order[k]: each cycle of the permutation
    // is followed once, a position marked done by pointing at itself.
    for (size_t start = 0; start < n; ++start) {
        if (order[start] == start)
            continue;
        const Entry first = m_entries[start];
        size_t k = start;
        while (order[k] != start) {
            const size_t from = order[k];
            m_entries[k] = m_entries[from];
            order[k] = quint32(k);
            k = from;
        }
        m_entries[k] = first;
        order[k] = quint32(k);
    }
    std::vector<quint32>().swap(order);
    // Of each run of equal uuids, the last inserted stays.
    auto out = m_entries.begin();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        const auto next = std::next(it);
        if (next != m_entries.end() && next->bits() == it->bits())
            continue;
        *out++ = *it;
    }
    m_entries.erase(out, m_entries.end());
    m_sorted = m_entries.size();
}

bool WorkTable::contains(const QString &uuid) const
{
    const auto bits = bitsOf(uuid);
    if (!bits)
        return m_byText.contains(uuid);
    putInOrder();
    const auto it = std::lower_bound(m_entries.cbegin(), m_entries.cend(), *bits,
                                     [](const Entry &e, const Bits &b) { return e.bits() < b; });
    return it != m_entries.cend() && it->bits() == *bits;
}

std::optional<Work> WorkTable::find(const QString &uuid) const
{
    const auto bits = bitsOf(uuid);
    if (!bits) {
        const auto it = m_byText.constFind(uuid);
        if (it == m_byText.cend())
            return std::nullopt;
        return Work{textAt(it->bonsai), textAt(it->tacheType), it->plannedDate};
    }
    putInOrder();
    const auto it = std::lower_bound(m_entries.cbegin(), m_entries.cend(), *bits,
                                     [](const Entry &e, const Bits &b) { return e.bits() < b; });
    if (it == m_entries.cend() || it->bits() != *bits)
        return std::nullopt;
    return Work{textAt(it->bonsai), textAt(it->tacheType),
                it->hasPlannedDate ? std::optional<qint64>(it->plannedDate) : std::nullopt};
}

} // namespace ormelune
