#pragma once

#include "models/positional_row_reader.h"
#include "models/travail.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ormelune {

// What a screen that lays out every work of the collection at once (the
// global calendar) needs of each: its row, its dates, whether it is done,
// and the tree, task type, group and programme step it belongs to, held
// compactly. The texts works share are held once and named by a key; the
// rest of a work (its uuid, comment, reminders) is read when it is shown.
class TravailTable
{
public:
    // Fills a table from the rows of a statement over `travail` that names
    // the row as `_rowid` beside the work's columns, read by position with
    // the rules of Travail::fromMap: a value of the wrong kind throws the
    // same AppError.
    class Reader
    {
    public:
        explicit Reader(TravailTable &table);
        void read(const StatementRow &row);

    private:
        qint32 key(const StatementRow &row, int field);

        // The key of each shared text met so far, by its UTF-8 bytes: an
        // open-addressed table of hashes and keys, the bytes held in one
        // buffer, so that the look-up done for most columns of every row
        // touches no node and copies no text.
        class TextKeys
        {
        public:
            // -1 when `text` was not met yet.
            qint32 find(std::string_view text, size_t hash) const;
            void insert(std::string_view text, size_t hash, qint32 key);

        private:
            struct Slot
            {
                size_t hash = 0;
                qint32 key = -1; // -1: empty
            };
            void grow();
            std::vector<Slot> m_slots;
            std::vector<std::pair<size_t, size_t>> m_spans; // by key: offset and length in m_bytes
            std::string m_bytes;
            size_t m_count = 0;
        };

        TravailTable &m_table;
        std::array<PositionalRowReader::Column, 8> m_columns;
        bool m_located = false;
        TextKeys m_keys;
    };

    void reserve(qsizetype works) { m_works.reserve(works); }
    qsizetype size() const { return m_works.size(); }

    qint64 rowid(qsizetype i) const { return m_works.at(i).rowid; }
    qint64 plannedDate(qsizetype i) const { return m_works.at(i).plannedDate; }
    // done == 1, as the calendar reads it.
    bool isDone(qsizetype i) const { return m_works.at(i).done; }
    // The moment the work falls on: the day it was done when known, else
    // its planned day.
    qint64 effectiveDate(qsizetype i) const { return m_works.at(i).effectiveDate; }
    // A shared text is named by its key; -1 for none (a work read without a
    // tree has the tree uuid "").
    int bonsaiKey(qsizetype i) const { return m_works.at(i).keys[kBonsai]; }
    int tacheTypeKey(qsizetype i) const { return m_works.at(i).keys[kTacheType]; }
    int groupKey(qsizetype i) const { return m_works.at(i).keys[kGroup]; }
    int templateStepKey(qsizetype i) const { return m_works.at(i).keys[kStep]; }
    const QString &sharedText(int key) const { return m_texts.at(key); }
    // The key of a text the works share; -1 when no work holds it.
    int keyOf(const QString &text) const { return int(m_texts.indexOf(text)); }

    // True when `t`, read again, still is what work `i` was when the table
    // was read: same tree, task type, group, step, dates and state.
    bool matches(qsizetype i, const Travail &t) const;

    // The moment a work falls on, by the rule effectiveDate() follows.
    static qint64 effectiveDateOf(const Travail &t);

private:
    enum SharedField
    {
        kBonsai,
        kTacheType,
        kGroup,
        kStep,
        kSharedCount
    };

    struct Work
    {
        qint64 rowid = 0;
        qint64 plannedDate = 0;
        qint64 effectiveDate = 0;
        std::array<qint32, kSharedCount> keys{};
        bool done = false;
    };

    QList<Work> m_works;
    QList<QString> m_texts;
};

} // namespace ormelune
