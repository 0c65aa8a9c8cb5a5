/*
 * Fills a TravailTable row by row and tells whether a work read again still matches its entry.
 * Reader::read turns the four shared texts of a row into keys, a key being the text's index in
 * m_texts, which TextKeys finds again from the raw UTF-8 bytes. The Reader writes into the table
 * it refers to, so the table has to outlive it. A table is filled through a single Reader: a
 * second one would know none of the texts already held and give a repeated one a second key.
 */
#include "models/travail_table.h"

#include "models/row_reader.h"

#include <algorithm>

namespace ormelune {

namespace {

// The columns in the order Travail::fromMap reads them, so that a row with
// several damaged values is refused for the same one.
enum Field
{
    // These numbers also index m_columns, declared with 8 places in the header, so a new field
    // means enlarging that array.
    RowId,
    BonsaiUuid,
    TacheTypeUuid,
    Done,
    PlannedDate,
    DoneDate,
    GroupUuid,
    TemplateStepUuid,
    kFieldCount
};

constexpr const char *kColumnNames[kFieldCount] = {"_rowid",     "bonsai_uuid",       "tache_type_uuid",
                                                   "done",       "planned_date",      "done_date",
                                                   "group_uuid", "template_step_uuid"};

// None equals none, but none and an empty text differ.
bool sameText(const std::optional<QString> &stored, const std::optional<QString> &read)
{
    return stored.has_value() == read.has_value() && (!stored || *stored == *read);
}

} // namespace

TravailTable::Reader::Reader(TravailTable &table) : m_table(table)
{
    for (int f = 0; f < kFieldCount; ++f)
        m_columns[f] = {kColumnNames[f]};
}

// Gives -1 for an absent column or a null, while an empty text gets a real key.
qint32 TravailTable::Reader::key(const StatementRow &row, int field)
{
    const PositionalRowReader::Column &c = m_columns[field];
    if (c.index < 0)
        return -1;
    switch (row.kind(c.index)) {
    case StatementRow::Kind::Null: return -1;
    case StatementRow::Kind::Text: break;
    default: RowReader::throwWrongKind("travail", c.name, "un texte", row.value(c.index));
    }
    const QByteArrayView utf8 = row.utf8(c.index);
    const std::string_view text(utf8.data(), size_t(utf8.size()));
    const size_t hash = std::hash<std::string_view>{}(text);
    if (const qint32 found = m_keys.find(text, hash); found >= 0)
        return found;
    // Taken before the append, so it is the index the new text receives: 0 for the first, 1 for
    // the next.
    const auto k = qint32(m_table.m_texts.size());
    m_table.m_texts.append(QString::fromUtf8(utf8.data(), utf8.size()));
    m_keys.insert(text, hash, k);
    return k;
}

qint32 TravailTable::Reader::TextKeys::find(std::string_view text, size_t hash) const
{
    if (m_slots.empty())
        return -1;
    // The slot count is a power of two (64, then doubled), so the mask wraps like a modulo: hash
    // 130 among 64 slots starts at 2.
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot &s = m_slots[i];
        if (s.key < 0)
            return -1;
        if (s.hash == hash) {
            const auto &[offset, length] = m_spans[size_t(s.key)];
            if (std::string_view(m_bytes.data() + offset, length) == text)
                return s.key;
        }
    }
}

void TravailTable::Reader::TextKeys::insert(std::string_view text, size_t hash, qint32 key)
{
    // Kept at most half full, so that a look-up meets an empty slot soon.
    if ((m_count + 1) * 2 > m_slots.size())
        grow();
    if (m_spans.size() <= size_t(key))
        m_spans.resize(size_t(key) + 1);
    // An offset, not a pointer, since appending to m_bytes may move its buffer.
    m_spans[size_t(key)] = {m_bytes.size(), text.size()};
    m_bytes.append(text);
    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (m_slots[i].key >= 0)
        i = (i + 1) & mask;
    m_slots[i] = {hash, key};
    ++m_count;
}

void TravailTable::Reader::TextKeys::grow()
{
    const size_t size = std::max<size_t>(64, m_slots.size() * 2);
    const std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
    const size_t mask = m_slots.size() - 1;
    for (const Slot &s : old) {
        if (s.key < 0)
            continue;
        // The stored hash is enough to place a slot again without its bytes: hash 70 starts at 6
        // among 64 slots and at 70 among 128.
        size_t i = s.hash & mask;
        while (m_slots[i].key >= 0)
            i = (i + 1) & mask;
        m_slots[i] = s;
    }
}

void TravailTable::Reader::read(const StatementRow &row)
{
    if (!m_located) {
        PositionalRowReader::locate(row, m_columns);
        m_located = true;
    }
    const PositionalRowReader r(row, "travail");
    Work w;
    w.rowid = m_columns[RowId].index < 0 ? -1 : row.integer(m_columns[RowId].index);
    w.keys[kBonsai] = key(row, BonsaiUuid);
    w.keys[kTacheType] = key(row, TacheTypeUuid);
    const qint64 done = r.lenientInteger(m_columns[Done]).value_or(0);
    w.done = done == 1;
    w.plannedDate = r.lenientInteger(m_columns[PlannedDate]).value_or(0);
    // A done work without its own date counts as done on its planned day.
    std::optional<qint64> doneDate;
    if (r.isMissing(m_columns[DoneDate]))
        doneDate = w.done ? std::optional<qint64>(w.plannedDate) : std::nullopt;
    else
        doneDate = r.lenientInteger(m_columns[DoneDate]).value_or(w.plannedDate);
    // A done date below 1 counts as unknown: planned 1000 and done on 2000 gives 2000, done on 0
    // gives 1000. A work not done keeps its planned date even if a done date is stored.
    w.effectiveDate = (w.done && doneDate && *doneDate >= 1) ? *doneDate : w.plannedDate;
    w.keys[kGroup] = key(row, GroupUuid);
    w.keys[kStep] = key(row, TemplateStepUuid);
    m_table.m_works.append(w);
}

// Has to follow the same rule as read(), or matches() would report unchanged works as changed.
qint64 TravailTable::effectiveDateOf(const Travail &t)
{
    return (t.done == 1 && t.doneDate && *t.doneDate >= 1) ? *t.doneDate : t.plannedDate;
}

// Compares effective dates, not raw done dates, so a new done date on a planned work makes no
// difference, nor does a new comment, cover or reminder.
bool TravailTable::matches(qsizetype i, const Travail &t) const
{
    const Work &w = m_works.at(i);
    const auto text = [this](qint32 key) { return key < 0 ? std::nullopt : std::optional<QString>(m_texts.at(key)); };
    return t.bonsaiUuid() == text(w.keys[kBonsai]).value_or(QString())
        && sameText(text(w.keys[kTacheType]), t.tacheTypeUuid()) && sameText(text(w.keys[kGroup]), t.groupUuid())
        && sameText(text(w.keys[kStep]), t.templateStepUuid()) && t.plannedDate == w.plannedDate
        && (t.done == 1) == w.done && effectiveDateOf(t) == w.effectiveDate;
}

} // namespace ormelune
