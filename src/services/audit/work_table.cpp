#include "services/audit/work_table.h"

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

qint32 WorkTable::textIndex(const QString &text)
{
    if (text.isNull())
        return -1;
    const auto it = m_textIndex.constFind(text);
    if (it != m_textIndex.cend())
        return *it;
    const qint32 at = qint32(m_texts.size());
    m_texts.append(text);
    m_textIndex.insert(text, at);
    return at;
}

Work WorkTable::workOf(const Entry &e) const
{
    return {e.bonsai < 0 ? QString() : m_texts.at(e.bonsai), e.tacheType < 0 ? QString() : m_texts.at(e.tacheType),
            e.hasPlannedDate ? std::optional<qint64>(e.plannedDate) : std::nullopt};
}

void WorkTable::insert(const QString &uuid, const Work &work)
{
    Entry e;
    e.bonsai = textIndex(work.bonsaiUuid);
    e.tacheType = textIndex(work.tacheTypeUuid);
    e.hasPlannedDate = work.plannedDate.has_value();
    e.plannedDate = work.plannedDate.value_or(0);
    if (const auto bits = bitsOf(uuid))
        m_byBits.insert(*bits, e);
    else
        m_byText.insert(uuid, e);
}

bool WorkTable::contains(const QString &uuid) const
{
    const auto bits = bitsOf(uuid);
    return bits ? m_byBits.contains(*bits) : m_byText.contains(uuid);
}

std::optional<Work> WorkTable::find(const QString &uuid) const
{
    if (const auto bits = bitsOf(uuid)) {
        const auto it = m_byBits.constFind(*bits);
        return it == m_byBits.cend() ? std::nullopt : std::optional<Work>(workOf(*it));
    }
    const auto it = m_byText.constFind(uuid);
    return it == m_byText.cend() ? std::nullopt : std::optional<Work>(workOf(*it));
}

} // namespace ormelune
