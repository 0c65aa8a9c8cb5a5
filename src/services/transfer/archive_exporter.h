#pragma once

#include "utils/job_progress.h"

#include <QString>
#include <QStringList>

namespace ormelune {

class ZipWriter;

// Writes the transfer archives (everything, a delta, one tree) into
// exports/ of the data root and returns each archive's absolute path. Work
// files live in a private temporary folder; the archive takes its final name
// only once complete. `progress` is told the files gathered (the photos, the
// species' documents) and then the entries written into the archive, each
// stage counted.
class ArchiveExporter
{
public:
    explicit ArchiveExporter(const JobProgress &progress = JobProgress::none());

    // `leftOut`, when given, receives the files of photos/ and
    // espece_documents/ (root-relative) whose name no archive can carry.
    QString exportAll(QStringList *leftOut = nullptr);
    QString exportDelta();
    QString exportSingleBonsai(const QString &bonsaiUuid);

private:
    void commitArchive(ZipWriter &zip);

    const JobProgress &m_progress;
};

} // namespace ormelune
