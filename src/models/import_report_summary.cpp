/*
 * Reads the few facts a report list needs by listening to parser events, so the report is never
 * held in memory as a tree. SummaryReader keeps a stack of open containers, whose depth and keys
 * say where an event belongs. Lists are judged when they close, because their item count is known
 * by then. fromJson runs the parser first and asks for the summary once that has succeeded;
 * summary then refuses a report whose required keys were not seen.
 */
#include "models/import_report_summary.h"

#include "utils/errors.h"
#include "utils/json_util.h"

#include <QStringList>
#include <limits>
#include <optional>
#include <vector>

namespace ormelune {

namespace {

[[noreturn]] void unreadable(const std::string &key)
{
    throw AppError(
        QStringLiteral("Rapport illisible : clé « %1 » absente ou invalide").arg(QString::fromStdString(key)));
}

// Follows the report's text without keeping it: only the path to the value
// being read, the summary's fields and the flags the lists give.
class SummaryReader : public nlohmann::json_sax<Json>
{
public:
    bool null() override { return value(Kind::Other); }
    bool boolean(bool) override { return value(Kind::Other); }
    bool number_integer(number_integer_t v) override
    {
        // The parser reports negative integers here and the others through number_unsigned, so a
        // time before 1970 is accepted too. A float or a string sets nothing, and summary then
        // refuses the report.
        if (atTop("importedAt"))
            m_importedAt = qint64(v);
        return value(Kind::Other);
    }
    bool number_unsigned(number_unsigned_t v) override
    {
        // A number above the qint64 range would turn negative in the cast. It is not stored, so
        // the key counts as missing.
        if (atTop("importedAt") && v <= quint64(std::numeric_limits<qint64>::max()))
            m_importedAt = qint64(v);
        return value(Kind::Other);
    }
    bool number_float(number_float_t, const string_t &) override { return value(Kind::Other); }
    bool string(string_t &v) override
    {
        if (atTop("id")) {
            m_id = QString::fromStdString(v);
            m_idSeen = true;
        }
        return value(Kind::Other);
    }
    bool binary(binary_t &) override { return false; }
    bool key(string_t &k) override
    {
        // Kept until the next key of the same object, because the value event that follows carries
        // no name.
        m_frames.back().key = std::move(k);
        return true;
    }
    bool start_object(std::size_t) override { return open(Kind::Object); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &ex) override
    {
        // Returning false ends the parse; the message is kept for fromJson to put in its
        // exception.
        m_error = QString::fromUtf8(ex.what());
        return false;
    }

    QString error() const { return m_error; }

    ImportReportSummary summary() const
    {
        // A text that is a single value, such as 42, parses without opening an object, so it is
        // caught here.
        if (!m_topSeen)
            unreadable("id");
        if (!m_idSeen)
            unreadable("id");
        if (!m_importedAt)
            unreadable("importedAt");
        // A value of the wrong type fails too: a list under source is filed in m_topArrays and is
        // not found here.
        for (const char *key : {"source", "before", "after"})
            if (!m_topObjects.contains(QLatin1String(key)))
                unreadable(key);
        if (!m_topArrays.contains(QStringLiteral("diffs")))
            unreadable("diffs");
        ImportReportSummary s;
        s.id = m_id;
        s.importedAt = QDateTime::fromMSecsSinceEpoch(*m_importedAt);
        s.hasErrors = m_errors;
        s.hasWarnings = m_warnings;
        return s;
    }

private:
    enum class Kind
    {
        Object,
        Array,
        Other
    };
    struct Frame
    {
        Kind kind;
        std::string at;  // the key (in an object) this container is the value of
        std::string key; // in an object: the key of the value being read
        int items = 0;
    };

    // A value directly in the report's top object, under `name`.
    bool atTop(const char *name) const { return m_frames.size() == 1 && m_frames.back().key == name; }

    bool value(Kind)
    {
        if (m_frames.empty())
            return true;
        ++m_frames.back().items;
        return true;
    }
    bool open(Kind kind)
    {
        std::string at;
        if (!m_frames.empty()) {
            // A nested container counts as an item of its parent, so a list of objects is not
            // taken for an empty one.
            ++m_frames.back().items;
            at = m_frames.back().kind == Kind::Object ? m_frames.back().key : std::string();
            if (m_frames.size() == 1) {
                const QString name = QString::fromStdString(at);
                (kind == Kind::Object ? m_topObjects : m_topArrays).append(name);
            }
        } else {
            // A list at the top stops the parse without a parser message, so fromJson falls back
            // on its own wording.
            if (kind != Kind::Object)
                return false;
            m_topSeen = true;
        }
        m_frames.push_back({kind, std::move(at), {}, 0});
        return true;
    }
    bool close()
    {
        // Popped before flag runs, so that the stack then ends with the parent of the list.
        const Frame done = std::move(m_frames.back());
        m_frames.pop_back();
        if (done.kind == Kind::Array && done.items > 0)
            flag(done.at);
        return true;
    }
    // A list that holds something: does the report count it?
    void flag(const std::string &list)
    {
        // For a non-empty lostFromSource list in an element of diffs, the stack holds the top
        // object, the diffs array and the element: depth 3, with m_frames[1].at equal to diffs.
        const std::size_t depth = m_frames.size(); // the list's parent is m_frames.back()
        // The report's own lists of what the archive promised.
        if (depth == 1 && (list == "missingPictures" || list == "refusedRows")) {
            m_warnings = true;
            return;
        }
        // A snapshot's findings: those of the archive and of the result
        // count, not those of the collection before.
        if (depth == 2 && (list == "integrityErrors" || list == "integrityWarnings")) {
            const std::string &snapshot = m_frames.back().at;
            if (snapshot == "source" || snapshot == "after")
                (list == "integrityErrors" ? m_errors : m_warnings) = true;
            return;
        }
        // One table's differences, in the array "diffs".
        if (depth == 3 && m_frames[1].kind == Kind::Array && m_frames[1].at == "diffs") {
            if (list == "lostFromSource" || list == "removedFromBefore" || list == "notMergedFromSource")
                m_errors = true;
            else if (list == "updateMissed")
                m_warnings = true;
        }
    }

    std::vector<Frame> m_frames;
    bool m_topSeen = false;
    QString m_id;
    bool m_idSeen = false;
    std::optional<qint64> m_importedAt;
    QStringList m_topObjects, m_topArrays;
    bool m_errors = false;
    bool m_warnings = false;
    QString m_error;
};

} // namespace

ImportReportSummary ImportReportSummary::fromJson(const char *begin, const char *end)
{
    SummaryReader reader;
    bool parsed = false;
    try {
        parsed = Json::sax_parse(begin, end, &reader);
    } catch (const std::exception &e) {
        throw AppError(QStringLiteral("Rapport illisible : ") + QString::fromUtf8(e.what()));
    }
    if (!parsed)
        throw AppError(QStringLiteral("Rapport illisible : ")
                       + (reader.error().isEmpty() ? QStringLiteral("ce n’est pas un rapport") : reader.error()));
    // Called outside the try block, so the AppError for a missing key keeps its own message and is
    // not wrapped a second time.
    return reader.summary();
}

} // namespace ormelune
