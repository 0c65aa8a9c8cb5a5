/*
 * Maps a library document to and from its row in `documents` and works out its reading progress.
 * fromMap reads the columns through a RowReader, fills gaps with defaults and hands everything to
 * the constructor, which supplies a uuid and times where the options hold none. toMap writes the
 * same columns back, and ReadStatusExt translates the status text in both directions.
 */
#include "models/biblio_document.h"

#include "models/row_reader.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>

namespace ormelune {

// An empty optional never equals a text, so a missing status falls through to toRead without a
// test of its own. Case counts: "Done" is toRead too.
ReadStatus ReadStatusExt::fromValue(const std::optional<QString> &stored)
{
    if (stored == QLatin1String("reading"))
        return ReadStatus::reading;
    if (stored == QLatin1String("done"))
        return ReadStatus::done;
    return ReadStatus::toRead;
}

QString ReadStatusExt::value(ReadStatus status)
{
    switch (status) {
    case ReadStatus::reading: return QStringLiteral("reading");
    case ReadStatus::done: return QStringLiteral("done");
    case ReadStatus::toRead: break;
    }
    // Must stay a text that fromValue does not take for another status, or unread documents would
    // change status when read back.
    return QStringLiteral("to_read");
}

QString ReadStatusExt::text(ReadStatus status)
{
    switch (status) {
    case ReadStatus::reading: return QStringLiteral("ReadStatus.reading");
    case ReadStatus::done: return QStringLiteral("ReadStatus.done");
    case ReadStatus::toRead: break;
    }
    return QStringLiteral("ReadStatus.toRead");
}

// The two default times come from separate clock calls, so those of a new document may differ
// slightly; do not rely on their being equal.
BiblioDocument::BiblioDocument(QString title_, QString filePath, QString fileType, std::optional<qint64> fileSize,
                               BiblioDocumentOptions o)
    : title(std::move(title_)),
      author(std::move(o.author)),
      description(std::move(o.description)),
      docCategory(std::move(o.docCategory)),
      status(o.status),
      isFavorite(o.isFavorite),
      updatedAt(o.updatedAt ? *o.updatedAt : Clock::nowMs()),
      m_uuid(o.uuid ? *o.uuid : RowReader::freshUuid()),
      m_filePath(std::move(filePath)),
      m_fileType(std::move(fileType)),
      m_thumbnailPath(std::move(o.thumbnailPath)),
      m_pageCount(o.pageCount),
      m_fileSize(fileSize),
      m_lastPage(o.lastPage),
      m_createdAt(o.createdAt ? *o.createdAt : Clock::nowMs())
{
}

BiblioDocument BiblioDocument::fromMap(const Row &row)
{
    const RowReader r(row, "documents");
    // Left as none when absent: the constructor then makes a fresh uuid, a different one at each
    // reading of such a row.
    auto uuid = r.text("uuid");
    auto title = r.text("title").value_or(QString());
    auto author = r.text("author");
    auto description = r.text("description");
    auto filePath = r.text("file_path").value_or(QString());
    auto fileType = r.text("file_type").value_or(QStringLiteral("pdf"));
    auto thumbnailPath = r.text("thumbnail_path");
    const auto pageCount = r.integer("page_count");
    const auto fileSize = r.integer("file_size");
    // Both times are passed as set values, 0 when missing, so the constructor never stamps a
    // loaded row with the current time. Only a stored 1 makes a favourite, the value toMap writes
    // for one.
    return BiblioDocument(title, filePath, fileType, fileSize,
                          {.uuid = uuid,
                           .author = author,
                           .description = description,
                           .thumbnailPath = thumbnailPath,
                           .pageCount = pageCount,
                           .docCategory = r.text("doc_category"),
                           .lastPage = r.integer("last_page", 1),
                           .status = ReadStatusExt::fromValue(r.text("status")),
                           .isFavorite = r.integer("is_favorite", 0) == 1,
                           .createdAt = r.integer("created_at", 0),
                           .updatedAt = r.integer("updated_at", 0)});
}

Row BiblioDocument::toMap() const
{
    return Row{
        {"uuid", m_uuid},
        {"title", title},
        {"author", RowReader::nullable(author)},
        {"description", RowReader::nullable(description)},
        {"file_path", m_filePath},
        {"file_type", m_fileType},
        {"thumbnail_path", RowReader::nullable(m_thumbnailPath)},
        {"page_count", RowReader::nullable(m_pageCount)},
        {"file_size", RowReader::nullable(m_fileSize)},
        {"doc_category", RowReader::nullable(docCategory)},
        {"last_page", m_lastPage},
        {"status", ReadStatusExt::value(status)},
        {"is_favorite", qint64(isFavorite ? 1 : 0)},
        {"created_at", m_createdAt},
        {"updated_at", updatedAt},
    };
}

std::optional<qint64> BiblioDocument::progressPercent() const
{
    // A count of zero or less is treated as unknown, which also keeps the division below from
    // dividing by zero.
    if (!m_pageCount || *m_pageCount <= 0)
        return std::nullopt;
    // Divided as doubles, since whole numbers would give 0 for every page before the last: page 30
    // of 40 gives 75. A position past the end, 12 of 10, gives 120 and is cut to 100.
    const double percent = double(m_lastPage) / double(*m_pageCount) * 100.0;
    // std::round takes halves away from zero: 1 of 8 pages shows 13 %.
    return qint64(std::clamp(std::round(percent), 0.0, 100.0));
}

BiblioDocument BiblioDocument::withLastPage(qint64 page) const
{
    // `updatedAt` is copied unchanged, and the page is not compared with the page count.
    BiblioDocument document = *this;
    document.m_lastPage = page;
    return document;
}

} // namespace ormelune
