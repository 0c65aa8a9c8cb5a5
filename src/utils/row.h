#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <initializer_list>

namespace ormelune {

// One table row as column name → value, in column order. Order matters: rows
// become INSERT column lists and JSON objects whose key order is kept.
// Values: invalid QVariant = NULL, qint64 = INTEGER, double = REAL,
// QString = TEXT, QByteArray = BLOB.
class Row
{
public:
    using Entry = QPair<QString, QVariant>;

    Row() = default;
    Row(std::initializer_list<Entry> entries)
    {
        for (const auto &e : entries)
            insert(e.first, e.second);
    }

    bool contains(const QString &key) const { return indexOf(key) >= 0; }
    QVariant value(const QString &key, const QVariant &fallback = {}) const
    {
        const int i = indexOf(key);
        return i >= 0 ? m_entries.at(i).second : fallback;
    }
    QVariant operator[](const QString &key) const { return value(key); }

    // Replaces the value in place, or appends the key at the end.
    void insert(const QString &key, const QVariant &v)
    {
        const int i = indexOf(key);
        if (i >= 0)
            m_entries[i].second = v;
        else
            m_entries.append({key, v});
    }
    // Appends without looking for the key: for a caller that knows it is new.
    void appendNew(const QString &key, const QVariant &v) { m_entries.append({key, v}); }
    void reserve(qsizetype n) { m_entries.reserve(n); }
    bool remove(const QString &key)
    {
        const int i = indexOf(key);
        if (i < 0)
            return false;
        m_entries.removeAt(i);
        return true;
    }

    QStringList keys() const
    {
        QStringList k;
        k.reserve(m_entries.size());
        for (const auto &e : m_entries)
            k.append(e.first);
        return k;
    }
    QVariantList values() const
    {
        QVariantList v;
        v.reserve(m_entries.size());
        for (const auto &e : m_entries)
            v.append(e.second);
        return v;
    }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<Entry> &entries() const { return m_entries; }
    auto begin() const { return m_entries.cbegin(); }
    auto end() const { return m_entries.cend(); }

    bool operator==(const Row &other) const { return m_entries == other.m_entries; }

private:
    int indexOf(const QString &key) const
    {
        for (int i = 0; i < m_entries.size(); ++i)
            if (m_entries.at(i).first == key)
                return i;
        return -1;
    }

    QList<Entry> m_entries;
};

} // namespace ormelune
