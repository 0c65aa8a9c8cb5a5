#pragma once

#include "models/audit_report.h"
#include "services/audit/photo_folder_relink.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

// One walk of photos/, links never followed. The files found answer the
// file-on-disk test without a stat each, and so do most paths below photos/
// that name no file (the others are still tested on disk); the folder scan
// takes its folders from it. A folder that cannot be read ends the walk; the
// error waits for the folder scan to report it.
//
// The stored paths are then handed over one at a time, as the rows are
// read: each marks the files it names, and each path whose file is missing
// marks the files of its owner's folders that it finds again. Only the
// walk's files are held, however many rows name them.
class PhotoFolderScan
{
public:
    struct Folder
    {
        QString name;
        QString path;
        QStringList files;
        QString ownerKey;           // the owner key its name carries, or empty
        QList<bool> named;          // per file: a stored path names it
        QSet<QString> awaited;      // its files (normalised) that missing paths of its owner find here
        // Of a large folder, made when first needed: file name → its one
        // file, or -1 when several files have that name.
        std::shared_ptr<const QHash<QString, int>> byName;
    };

    // An owner of a stored path: its kind ("bonsai", "pot", "travail") and
    // its uuid as its row holds it (empty: none).
    struct Owner
    {
        const char *kind;
        const QVariant &uuid;
    };

    bool rootExists = false;
    QList<Folder> folders;  // the scanned folders in listing order, up to a failure
    std::optional<QString> error;

    void build();

    // True when the walk found a regular file at `absPath`.
    bool listed(const QString &absPath) const { return m_files.contains(absPath); }
    // True when the walk tells for certain that no regular file is at
    // `absPath`, a normalised path below photos/ that is not listed: no file
    // found has its name under any folding of case or accents a file system
    // may apply, and no link or folder left unread lies on its way. False
    // means only that the disk must be asked.
    bool surelyAbsent(const QString &absPath) const;

    // A stored picture path, in any of its written forms: the files it names
    // are referenced.
    void addReference(const QVariant &stored);
    // A stored path whose file is missing, of `owners`: the folders of those
    // owners (and of the owner its top folder names) that hold its picture
    // are to be relinked, never deleted.
    void addMissing(const QString &stored, std::initializer_list<Owner> owners);

    // Appends the findings of the scanned folders: empty folders, folders
    // nothing names, picture files nothing names. A folder is never offered
    // for deletion when its name carries the key of an existing owner (for
    // which `ownerLabel` gives a label) or when it holds files that missing
    // paths of its owner name elsewhere: the latter is offered to relink, and
    // its files are not listed as unreferenced. Then throws the walk's
    // error, if any.
    void reportFolders(QList<AuditIssue> &issues,
                       const std::function<std::optional<QString>(const QString &ownerKey)> &ownerLabel) const;

    // Every file below `dir`, links left out and never followed (each one
    // added to `links` when given). A folder that cannot be listed stops the
    // scan: an incomplete answer must not pass as a clean one.
    static void listFiles(const QString &dir, QStringList &out, QStringList *links = nullptr);

    // Test seam: stands for the check that a folder can be listed (empty
    // function = the real check).
    static void setReadableCheckForTesting(std::function<bool(const QString &folder)> check);

private:
    struct Place
    {
        int folder = -1;   // -1: a file outside the scanned folders
        int file = -1;
    };
    QHash<QString, Place> m_files;        // every regular file found, normalised
    QHash<QString, QList<int>> m_byOwner; // owner uuid → its scanned folders (of any kind)
    QString m_rootPrefix;
    // The normalised photos folder with a trailing separator, and, once the
    // walk has read every folder, the folded forms (see surelyAbsent) of the
    // paths below it: of every file found, and of the links and the folders
    // whose content is not known for certain.
    QString m_photosPrefix;
    bool m_complete = false;
    QSet<quint64> m_foldedFiles, m_unsure;

    void add(const QString &file, Place place);
    void foldListing(const QStringList &links, const QStringList &unread);
    // The folder's file that a missing path `rel` (root-relative) names, as
    // its key in m_files, or nothing.
    std::optional<QString> fileFor(int folder, const QString &rel);
};
