#pragma once

#include <QString>
#include <functional>

class ZipWriter;

// Writes the transfer archives (everything, a delta, one tree) into
// exports/ of the data root and returns each archive's absolute path. Work
// files live in a private temporary folder; the archive takes its final name
// only once complete. Advancement goes to `progress`, from 0 to 1.
class ArchiveExporter
{
public:
    explicit ArchiveExporter(std::function<void(double)> progress);

    QString exportAll();
    QString exportDelta();
    QString exportSingleBonsai(const QString &bonsaiUuid);

private:
    void _progress(double value);
    void _commitArchive(ZipWriter &zip);

    std::function<void(double)> m_progress;
};
