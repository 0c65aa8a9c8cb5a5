#pragma once

#include "models/audit_report.h"
#include "services/audit/photo_folder_relink.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// One walk of photos/, links never followed. The files found answer the
// file-on-disk test without a stat each (a path not found is still tested on
// disk), and the folder scan takes its folders from it. A folder that cannot
// be read ends the walk; the error waits for the folder scan to report it.
struct PhotoFolderScan
{
    struct Folder
    {
        QString name;
        QString path;
        QStringList files;
    };

    bool rootExists = false;
    QList<Folder> folders;  // the scanned folders in listing order, up to a failure
    QSet<QString> files;    // every regular file found, as listed
    std::optional<QString> error;

    void build();

    // Appends the findings of the scanned folders against `absRefs`, every
    // absolute form of every stored picture path: empty folders, folders
    // nothing names, picture files nothing names. A folder is never offered
    // for deletion when its name carries the key of an existing owner (a
    // key of `owners`, which gives the owner's label) or when it holds files
    // that `missing` rows of its owner name elsewhere: the latter is offered
    // to relink, and its files are not listed as unreferenced. Then throws
    // the walk's error, if any.
    void reportFolders(const QSet<QString> &absRefs, QList<AuditIssue> &issues,
                       const QList<PhotoFolderRelink::MissingRef> &missing = {},
                       const QHash<QString, QString> &owners = {}) const;

    // Every file below `dir`, links left out and never followed. A folder
    // that cannot be listed stops the scan: an incomplete answer must not
    // pass as a clean one.
    static void listFiles(const QString &dir, QStringList &out);

    // Test seam: stands for the check that a folder can be listed (empty
    // function = the real check).
    static void setReadableCheckForTesting(std::function<bool(const QString &folder)> check);
};
