#include "models/db_snapshot.h"

#include "utils/errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace ormelune {

namespace {

Json texts(const QStringList &list)
{
    Json array = Json::array();
    for (const QString &s : list)
        array.push_back(toStd(s));
    return array;
}

[[noreturn]] void unreadable(const char *key)
{
    throw AppError(QStringLiteral("Rapport illisible : clé « %1 » absente ou invalide").arg(QLatin1String(key)));
}

const Json &member(const Json &j, const char *key)
{
    if (!j.is_object() || !j.contains(key))
        unreadable(key);
    return j.at(key);
}

QString textAt(const Json &j, const char *key)
{
    const Json &v = member(j, key);
    if (!v.is_string())
        unreadable(key);
    return fromStd(v.get<std::string>());
}

qint64 integerAt(const Json &j, const char *key)
{
    const Json &v = member(j, key);
    if (!v.is_number_integer()
        || (v.is_number_unsigned() && v.get<quint64>() > quint64(std::numeric_limits<qint64>::max())))
        unreadable(key);
    return v.get<qint64>();
}

const Json &objectAt(const Json &j, const char *key)
{
    const Json &v = member(j, key);
    if (!v.is_object())
        unreadable(key);
    return v;
}

// Absent or null reads as empty; any element that is not a text makes the
// whole list unreadable.
QStringList optionalTexts(const Json &j, const char *key)
{
    QStringList list;
    if (!j.contains(key) || j.at(key).is_null())
        return list;
    const Json &v = j.at(key);
    if (!v.is_array())
        unreadable(key);
    for (const Json &e : v) {
        if (!e.is_string())
            unreadable(key);
        list.append(fromStd(e.get<std::string>()));
    }
    return list;
}

// Builds the document like the library's own reader, except that an object's
// keys are appended without looking for an earlier copy: the ordered object
// searches every key it holds on each insertion, and a report's "rows" and
// "names" hold one key per row of a table, so the usual reader takes
// quadratic time on a large collection's report. A repeated key is kept
// twice; lookups find the first, and TableSnapshot::add keeps the later row.
class AppendingReader : public nlohmann::json_sax<Json>
{
public:
    explicit AppendingReader(Json &root) : m_root(root) { }

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool v) override { return put(Json(v)); }
    bool number_integer(number_integer_t v) override { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t &) override { return put(Json(v)); }
    bool string(string_t &v) override { return put(Json(std::move(v))); }
    bool binary(binary_t &) override { return false; }
    bool key(string_t &k) override
    {
        m_key = std::move(k);
        return true;
    }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &ex) override
    {
        m_error = QString::fromUtf8(ex.what());
        return false;
    }

    QString error() const { return m_error; }

private:
    // Pointers on the stack stay valid: only the innermost open container
    // grows, and it is never an element of a container that grows meanwhile.
    Json *place(Json value)
    {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json &top = *m_stack.back();
        if (top.is_array()) {
            top.get_ref<Json::array_t &>().push_back(std::move(value));
            return &top.get_ref<Json::array_t &>().back();
        }
        auto &object = top.get_ref<Json::object_t &>();
        object.emplace_back(std::move(m_key), std::move(value));
        return &object.back().second;
    }
    bool put(Json value)
    {
        place(std::move(value));
        return true;
    }
    bool open(Json container)
    {
        m_stack.push_back(place(std::move(container)));
        return true;
    }
    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    Json &m_root;
    std::vector<Json *> m_stack;
    std::string m_key;
    QString m_error;
};

QDateTime timeAt(const Json &j, const char *key)
{
    return QDateTime::fromMSecsSinceEpoch(integerAt(j, key));
}

} // namespace

bool ImportReport::hasErrors() const
{
    for (const TableDiff &d : diffs)
        if (d.hasErrors())
            return true;
    return !source.integrityErrors.isEmpty() || !after.integrityErrors.isEmpty();
}

bool ImportReport::hasWarnings() const
{
    for (const TableDiff &d : diffs)
        if (d.hasWarnings())
            return true;
    return !source.integrityWarnings.isEmpty() || !after.integrityWarnings.isEmpty() || !missingPictures.isEmpty()
        || !refusedRows.isEmpty();
}

qsizetype ImportReport::deletedHereCount() const
{
    qsizetype n = 0;
    for (const TableDiff &d : diffs)
        n += d.deletedHere.size();
    return n;
}

qsizetype ImportReport::discardedCount() const
{
    qsizetype n = 0;
    for (const TableDiff &d : diffs)
        n += d.discardedVersions.size();
    return n;
}

namespace {

// Writes compact JSON piece by piece: the same bytes as the tree's dump,
// without the tree.
class JsonPieces
{
public:
    explicit JsonPieces(const std::function<void(const QByteArray &)> &put) : m_put(put)
    {
        m_pending.reserve(kPiece * 2);
    }
    ~JsonPieces() = default;

    void raw(const char *text) { m_pending.append(text); }
    void key(const char *name)
    {
        text(QString::fromLatin1(name));
        m_pending.append(':');
    }
    void text(const QString &value)
    {
        // Most texts need no escape: they go as they are, the same bytes the
        // JSON writer would give. Plain ASCII (every uuid, hundreds of
        // thousands of them) is copied straight in.
        const qsizetype start = m_pending.size();
        m_pending.resize(start + value.size() + 2);
        char *out = m_pending.data() + start;
        *out++ = '"';
        for (const QChar c : value) {
            const char16_t u = c.unicode();
            if (u >= 0x80 || u < 0x20 || u == u'"' || u == u'\\') {
                m_pending.truncate(start);
                encodedText(value);
                return;
            }
            *out++ = char(u);
        }
        *out = '"';
    }
    void number(qint64 value)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        m_pending.append(digits, end - digits);
    }
    void value(const Json &j) { m_pending.append(dumpJson(j)); }
    // Hands what was gathered to the writer once it is large enough.
    void handOver(bool always = false)
    {
        if (always || m_pending.size() >= kPiece) {
            if (!m_pending.isEmpty())
                m_put(m_pending);
            m_pending.resize(0); // its room is kept for the next piece
        }
    }

private:
    static constexpr qsizetype kPiece = 1 << 16;

    void encodedText(const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        for (const char c : utf8) {
            if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') {
                m_pending.append(dumpJson(Json(toStd(value))));
                return;
            }
        }
        m_pending.append('"').append(utf8).append('"');
    }

    const std::function<void(const QByteArray &)> &m_put;
    QByteArray m_pending;
};

void writeTable(JsonPieces &out, const TableSnapshot &t)
{
    // One object of the table's uuids in their order, those `has` keeps,
    // each with what `write` puts after it.
    const auto byUuid = [&](const char *key, const auto &has, const auto &write) {
        out.raw(",");
        out.key(key);
        out.raw("{");
        bool first = true;
        for (const QString &uuid : t.order) {
            if (!has(uuid))
                continue;
            if (!first)
                out.raw(",");
            first = false;
            out.text(uuid);
            out.raw(":");
            write(uuid);
            out.handOver();
        }
        out.raw("}");
    };
    out.raw("{");
    out.key("table");
    out.text(t.table);
    byUuid(
        "rows", [](const QString &) { return true; }, [&](const QString &uuid) { out.number(t.rows.value(uuid)); });
    if (!t.names.isEmpty()) {
        // The name found when asking whether there is one is the one written.
        QHash<QString, QString>::const_iterator name;
        byUuid(
            "names", [&](const QString &uuid) { return (name = t.names.constFind(uuid)) != t.names.constEnd(); },
            [&](const QString &) { out.text(*name); });
    }
    out.raw("}");
}

// The compact JSON of a table's differences, its lists handed over as
// they are written: a large collection's lists hold hundreds of thousands
// of uuids.
void writeDiff(JsonPieces &out, const TableDiff &d)
{
    out.raw("{");
    out.key("table");
    out.text(d.table);
    for (const auto &[key, count] :
         {std::pair{"sourceCount", d.sourceCount}, {"beforeCount", d.beforeCount}, {"afterCount", d.afterCount}}) {
        out.raw(",");
        out.key(key);
        out.number(count);
    }
    for (const auto &[key, list] : {std::pair{"lostFromSource", &d.lostFromSource},
                                    {"mergedByName", &d.mergedByName},
                                    {"removedFromBefore", &d.removedFromBefore},
                                    {"addedFromSource", &d.addedFromSource},
                                    {"notMergedFromSource", &d.notMergedFromSource},
                                    {"updatedCorrectly", &d.updatedCorrectly},
                                    {"updateMissed", &d.updateMissed},
                                    {"localKept", &d.localKept},
                                    {"deletedHere", &d.deletedHere},
                                    {"returnedAfterDeletion", &d.returnedAfterDeletion},
                                    {"discardedVersions", &d.discardedVersions}}) {
        out.raw(",");
        out.key(key);
        out.raw("[");
        for (qsizetype i = 0; i < list->size(); ++i) {
            if (i > 0)
                out.raw(",");
            out.text(list->at(i));
            out.handOver();
        }
        out.raw("]");
    }
    out.raw(",");
    out.key("differingFields");
    Json fields = Json::object();
    for (const QString &uuid : d.discardedVersions)
        fields[toStd(uuid)] = texts(d.differingFields.value(uuid));
    out.value(fields);
    out.raw("}");
}

// A table equal to the same table of a snapshot written before it (an
// archive of the collection itself, a merge that changed nothing) is written
// as a reference to it: {"table":…,"sameAs":"source"}.
using Written = QList<std::pair<const char *, const DbSnapshot *>>;
// Each table written so far → the snapshot it was written as (its own, or
// the one its "sameAs" names).
using WrittenAs = QHash<const TableSnapshot *, const char *>;

bool sharesStorage(const TableSnapshot &a, const TableSnapshot &b)
{
    return a.table == b.table && a.order.isSharedWith(b.order) && a.rows.isSharedWith(b.rows)
        && a.names.isSharedWith(b.names);
}

void writeSnapshot(JsonPieces &out, const DbSnapshot &s, const char *name, const Written &earlier, WrittenAs &writtenAs)
{
    out.raw("{");
    out.key("label");
    out.text(s.label);
    out.raw(",");
    out.key("capturedAt");
    out.number(s.capturedAt.toMSecsSinceEpoch());
    out.raw(",");
    out.key("tables");
    out.raw("{");
    for (qsizetype i = 0; i < s.tables.size(); ++i) {
        if (i > 0)
            out.raw(",");
        const TableSnapshot &t = s.tables.at(i);
        out.text(t.table);
        out.raw(":");
        // The first earlier snapshot whose table is equal. A table that
        // shares its storage with one written before (the after snapshot of
        // a merge that changed nothing is the before one) is that one's
        // equal, and is not compared row by row again.
        const char *same = nullptr;
        for (const auto &[earlierName, snapshot] : earlier) {
            const TableSnapshot *other = snapshot->table(t.table);
            if (other && sharesStorage(*other, t)) {
                same = writtenAs.value(other, earlierName);
                break;
            }
        }
        for (const auto &[earlierName, snapshot] : earlier)
            if (const TableSnapshot *other = snapshot->table(t.table); !same && other && *other == t)
                same = earlierName;
        writtenAs.insert(&t, same ? same : name);
        if (same) {
            out.raw("{");
            out.key("table");
            out.text(t.table);
            out.raw(",");
            out.key("sameAs");
            out.text(QString::fromLatin1(same));
            out.raw("}");
        } else {
            writeTable(out, t);
        }
    }
    out.raw("},");
    out.key("integrityErrors");
    out.value(texts(s.integrityErrors));
    out.raw(",");
    out.key("integrityWarnings");
    out.value(texts(s.integrityWarnings));
    out.raw("}");
}

} // namespace

void ImportReport::writeJson(const std::function<void(const QByteArray &)> &put) const
{
    JsonPieces out(put);
    out.raw("{");
    out.key("id");
    out.text(id);
    out.raw(",");
    out.key("importedAt");
    out.number(importedAt.toMSecsSinceEpoch());
    Written written;
    WrittenAs writtenAs;
    for (const auto &[name, snapshot] : {std::pair{"source", &source}, {"before", &before}, {"after", &after}}) {
        out.raw(",");
        out.key(name);
        writeSnapshot(out, *snapshot, name, written, writtenAs);
        written.append({name, snapshot});
    }
    out.raw(",");
    out.key("diffs");
    out.raw("[");
    for (qsizetype i = 0; i < diffs.size(); ++i) {
        if (i > 0)
            out.raw(",");
        writeDiff(out, diffs.at(i));
        out.handOver();
    }
    out.raw("],");
    out.key("missingPictures");
    out.value(texts(missingPictures));
    out.raw(",");
    out.key("refusedRows");
    out.value(texts(refusedRows));
    out.raw(",");
    out.key("takenByName");
    out.value(texts(takenByName));
    out.raw("}");
    out.handOver(true);
}

QByteArray ImportReport::toJson() const
{
    QByteArray text;
    writeJson([&text](const QByteArray &piece) { text.append(piece); });
    return text;
}

TableSnapshot TableSnapshot::fromJson(const Json &j)
{
    TableSnapshot t;
    t.table = textAt(j, "table");
    const Json &rows = objectAt(j, "rows");
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        const Json &v = it.value();
        qint64 time = 0;
        if (v.is_number_integer() && !v.is_number_unsigned())
            time = v.get<qint64>();
        else if (v.is_number_unsigned())
            time = qint64(std::min(v.get<quint64>(), quint64(std::numeric_limits<qint64>::max())));
        else if (v.is_number_float() && std::isfinite(v.get<double>()))
            time = static_cast<qint64>(std::trunc(std::clamp(v.get<double>(), -9.0e18, 9.0e18)));
        else
            unreadable("rows");
        t.add(fromStd(it.key()), time);
    }
    if (j.contains("names") && !j.at("names").is_null()) {
        const Json &names = objectAt(j, "names");
        for (auto it = names.begin(); it != names.end(); ++it) {
            if (!it.value().is_string())
                unreadable("names");
            t.names.insert(fromStd(it.key()), fromStd(it.value().get<std::string>()));
        }
    }
    return t;
}

DbSnapshot DbSnapshot::fromJson(const Json &j)
{
    return fromJson(j, {});
}

DbSnapshot DbSnapshot::fromJson(const Json &j, const QHash<QString, const DbSnapshot *> &earlier)
{
    DbSnapshot s;
    s.label = textAt(j, "label");
    s.capturedAt = timeAt(j, "capturedAt");
    const Json &tables = objectAt(j, "tables");
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        if (!it.value().is_object())
            unreadable("tables");
        if (it.value().contains("sameAs")) {
            const DbSnapshot *other = earlier.value(textAt(it.value(), "sameAs"));
            const TableSnapshot *same = other ? other->table(textAt(it.value(), "table")) : nullptr;
            if (!same)
                unreadable("sameAs");
            s.tables.append(*same);
            continue;
        }
        s.tables.append(TableSnapshot::fromJson(it.value()));
    }
    s.integrityErrors = optionalTexts(j, "integrityErrors");
    s.integrityWarnings = optionalTexts(j, "integrityWarnings");
    return s;
}

TableDiff TableDiff::fromJson(const Json &j)
{
    TableDiff d;
    d.table = textAt(j, "table");
    const auto count = [&](const char *key) {
        const qint64 n = integerAt(j, key);
        if (n < 0 || n > std::numeric_limits<int>::max())
            unreadable(key);
        return int(n);
    };
    d.sourceCount = count("sourceCount");
    d.beforeCount = count("beforeCount");
    d.afterCount = count("afterCount");
    d.lostFromSource = optionalTexts(j, "lostFromSource");
    d.mergedByName = optionalTexts(j, "mergedByName");
    d.removedFromBefore = optionalTexts(j, "removedFromBefore");
    d.addedFromSource = optionalTexts(j, "addedFromSource");
    d.notMergedFromSource = optionalTexts(j, "notMergedFromSource");
    d.updatedCorrectly = optionalTexts(j, "updatedCorrectly");
    d.updateMissed = optionalTexts(j, "updateMissed");
    d.localKept = optionalTexts(j, "localKept");
    // Reports written before the merge told these apart have none.
    d.deletedHere = optionalTexts(j, "deletedHere");
    d.returnedAfterDeletion = optionalTexts(j, "returnedAfterDeletion");
    d.discardedVersions = optionalTexts(j, "discardedVersions");
    if (j.contains("differingFields") && !j.at("differingFields").is_null()) {
        const Json &fields = objectAt(j, "differingFields");
        for (auto it = fields.begin(); it != fields.end(); ++it)
            d.differingFields.insert(fromStd(it.key()), optionalTexts(fields, it.key().c_str()));
    }
    return d;
}

ImportReport ImportReport::fromJson(const QByteArray &text)
{
    Json j;
    AppendingReader reader(j);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(text.constBegin(), text.constEnd(), &reader);
    } catch (const std::exception &e) {
        throw AppError(QStringLiteral("Rapport illisible : ") + QString::fromUtf8(e.what()));
    }
    if (!parsed)
        throw AppError(QStringLiteral("Rapport illisible : ") + reader.error());
    ImportReport r;
    r.id = textAt(j, "id");
    r.importedAt = timeAt(j, "importedAt");
    r.source = DbSnapshot::fromJson(objectAt(j, "source"));
    r.before = DbSnapshot::fromJson(objectAt(j, "before"), {{QStringLiteral("source"), &r.source}});
    r.after = DbSnapshot::fromJson(objectAt(j, "after"),
                                   {{QStringLiteral("source"), &r.source}, {QStringLiteral("before"), &r.before}});
    const Json &diffs = member(j, "diffs");
    if (!diffs.is_array())
        unreadable("diffs");
    for (const Json &d : diffs) {
        if (!d.is_object())
            unreadable("diffs");
        r.diffs.append(TableDiff::fromJson(d));
    }
    // Reports written before these lists existed have neither.
    r.missingPictures = optionalTexts(j, "missingPictures");
    r.refusedRows = optionalTexts(j, "refusedRows");
    r.takenByName = optionalTexts(j, "takenByName");
    return r;
}

} // namespace ormelune
