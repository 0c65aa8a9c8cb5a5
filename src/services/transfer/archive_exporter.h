#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace ormelune {

class ZipWriter;

// Writes the transfer archives (everything, a delta, one tree) into
// exports/ of the data root and returns each archive's absolute path. Work
// files live in a private temporary folder; the archive takes its final name
// only once complete. Advancement goes to `progress`, from 0 to 1.
class ArchiveExporter
{
public:
    explicit ArchiveExporter(std::function<void(double)> progress);

    // `leftOut`, when given, receives the files of photos/ and
    // espece_documents/ (root-relative) whose name no archive can carry.
    QString exportAll(QStringList *leftOut = nullptr);
    QString exportDelta();
    QString exportSingleBonsai(const QString &bonsaiUuid);

private:
    void reportProgress(double value);
    void commitArchive(ZipWriter &zip);

    std::function<void(double)> m_progress;
};

} // namespace ormelune
