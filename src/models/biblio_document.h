#pragma once

#include "utils/row.h"

#include <QString>
#include <optional>

namespace ormelune {

// Reading status of a library document, stored as "to_read", "reading",
// "done".
enum class ReadStatus
{
    toRead,
    reading,
    done
};

struct ReadStatusExt
{
    // Exactly "reading" or "done"; anything else, none included, is toRead.
    static ReadStatus fromValue(const std::optional<QString> &stored);
    static QString value(ReadStatus status); // stored text
    static QString text(ReadStatus status);  // "ReadStatus.toRead", for logs
};

// Optional fields of a new BiblioDocument: a missing uuid becomes a fresh
// one, a missing time the current time.
struct BiblioDocumentOptions
{
    std::optional<QString> uuid;
    std::optional<QString> author;
    std::optional<QString> description;
    std::optional<QString> thumbnailPath;
    std::optional<qint64> pageCount;
    std::optional<QString> docCategory;
    qint64 lastPage = 1;
    ReadStatus status = ReadStatus::toRead;
    bool isFavorite = false;
    std::optional<qint64> createdAt;
    std::optional<qint64> updatedAt;
};

// One library document (table `documents`). The document page edits the
// public fields in place and the repository stamps `updatedAt` before
// writing; the other fields are fixed at construction.
class BiblioDocument
{
public:
    BiblioDocument(QString title, QString filePath, QString fileType, std::optional<qint64> fileSize,
                   BiblioDocumentOptions options = {});

    // Times missing from the row read as 0. Throws AppError on a value of
    // the wrong kind; an unknown status reads as toRead.
    static BiblioDocument fromMap(const Row &row);
    Row toMap() const;
    // The same document with its reading position at `page`.
    BiblioDocument withLastPage(qint64 page) const;

    // Share read as a whole percentage (0 … 100), none without a page count.
    std::optional<qint64> progressPercent() const;

    const QString &uuid() const { return m_uuid; }
    // File name inside biblio_documents/.
    const QString &filePath() const { return m_filePath; }
    const QString &fileType() const { return m_fileType; }
    const std::optional<QString> &thumbnailPath() const { return m_thumbnailPath; }
    std::optional<qint64> pageCount() const { return m_pageCount; }
    // Bytes.
    std::optional<qint64> fileSize() const { return m_fileSize; }
    // Page where reading stopped, from 1.
    qint64 lastPage() const { return m_lastPage; }
    qint64 createdAt() const { return m_createdAt; }

    QString title;
    std::optional<QString> author;
    std::optional<QString> description;
    std::optional<QString> docCategory;
    ReadStatus status;
    bool isFavorite;
    qint64 updatedAt;

private:
    QString m_uuid;
    QString m_filePath;
    QString m_fileType;
    std::optional<QString> m_thumbnailPath;
    std::optional<qint64> m_pageCount;
    std::optional<qint64> m_fileSize;
    qint64 m_lastPage;
    qint64 m_createdAt;
};

} // namespace ormelune
