#pragma once

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class SqliteDatabase;

// Unpacks a transfer archive into a private temporary folder and checks what
// came out of it before anything of the live collection is touched. Entries
// that would land outside the folder (absolute names, "..", links) are
// refused; the manifest and the database must come from this program at a
// version it knows. Refusals raise AppError with a message beginning "❌".
class ArchiveReader
{
public:
    // What an archive may unpack to before it is refused: a deflate bomb or
    // a flood of entries stops before the disk fills. The size is also held
    // to the free space of the temporary folder.
    struct ExtractionLimits
    {
        qint64 maxEntries = 1000000;
        qint64 maxEntryBytes = qint64(8) << 30;
        qint64 maxTotalBytes = qint64(256) << 30;
    };
    static void setExtractionLimitsForTesting(const ExtractionLimits &limits);
    static void resetExtractionLimitsForTesting();

    // An archive unpacked into a private temporary folder, removed with it.
    struct Extracted
    {
        std::unique_ptr<QTemporaryDir> work;
        QString folder;
    };

    // Unpacking reports its advancement to `progress`, from 0 to 0.2.
    explicit ArchiveReader(std::function<void(double)> progress);

    Extracted unzipToTemp(const QString &archivePath);
    // Refuses an archive from another program or a newer version.
    static void checkManifest(const QString &folder);
    // The archive's database, opened so that nothing in it runs.
    static std::unique_ptr<SqliteDatabase> openArchiveDatabase(const QString &folder);

private:
    void _progress(double value);

    std::function<void(double)> m_progress;
};
