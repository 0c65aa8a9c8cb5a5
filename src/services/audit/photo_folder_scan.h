#pragma once

#include "models/audit_report.h"
#include "services/audit/photo_folder_relink.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace ormelune {

// One walk of photos/, links never followed. The private files that writes
// killed on the way left there (a photo import, a cover change) are taken
// away as the walk meets them, never one a writer still holds. The files found answer the
// file-on-disk test without a stat each, and so do most paths below photos/
// that name no file (the others are still tested on disk); the folder scan
// takes its folders from it. A folder that cannot be read ends the walk; the
// error waits for the folder scan to report it.
//
// The stored paths are then handed over one at a time, as the rows are
// read: each marks the files it names, and each path whose file is missing
// marks the files of its owner's folders that it finds again.
//
// A file is held as a few digests of its path and name and a few marks,
// under thirty bytes whatever its name: a collection of a million pictures
// is audited in a few tens of megabytes. The walk gathers them in blocks
// given back as they are sorted into place, so that no table is ever held
// twice; the files of a folder are put in order by name only once a missing
// path comes to look for its picture there. Only the folders that hold
// pictures nothing names are listed again, to name those pictures. Two
// different paths with the same 64-bit digest (about one chance in 10^9
// for a million files) could only make a file pass as named or present:
// never a folder offered for deletion that holds a named picture.
class PhotoFolderScan
{
public:
    // An owner of a stored path: its kind ("bonsai", "pot", "travail") and
    // its uuid as its row holds it (empty: none).
    struct Owner
    {
        const char *kind;
        const QVariant &uuid;
    };

    bool rootExists = false;
    std::optional<QString> error;

    void build();

    // True when the walk found a regular file at `absPath`.
    bool listed(const QString &absPath) const { return find(absPath) >= 0; }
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
    // its files are not listed as unreferenced. A folder nothing here names
    // that a kept copy of the collection uses (`keptCopyUsing` names the
    // copy) is told as such, never as a plain orphan. Then throws the walk's
    // error, if any.
    void
    reportFolders(QList<AuditIssue> &issues,
                  const std::function<std::optional<QString>(const QString &ownerKey)> &ownerLabel,
                  const std::function<std::optional<QString>(const QString &folderName)> &keptCopyUsing = {}) const;

    // The private files of killed writes the walk took away, one finding
    // each.
    void reportTidied(QList<AuditIssue> &issues) const;

    // Every file below `dir`, links left out and never followed (each one
    // added to `links` when given). A folder that cannot be listed stops the
    // scan: an incomplete answer must not pass as a clean one.
    static void listFiles(const QString &dir, QStringList &out, QStringList *links = nullptr);

    // Test seam: stands for the check that a folder can be listed (empty
    // function = the real check).
    static void setReadableCheckForTesting(std::function<bool(const QString &folder)> check);

private:
    // A folder of photos/ the scan reports on.
    struct Folder
    {
        QString name;
        QString path;
        bool owned = false; // named "<kind>_<uuid>…" for a tree, pot or work
        int counted = 0;    // its files with an extension
        int awaited = 0;    // its files that missing paths of its owner find here
    };
    // A regular file found by the walk.
    struct File
    {
        quint64 path = 0;   // digest of its normalised absolute path
        quint64 name = 0;   // digest of its name
        qint32 folder = -1; // -1: a file outside the scanned folders
        quint32 marks = 0;
    };
    enum Mark : quint32
    {
        Named = 1,
        Awaited = 2,
        HasExtension = 4,
        Picture = 8
    };
    // A file of a scanned folder, found by its name.
    struct NameKey
    {
        qint32 folder;
        quint32 file; // its position in m_files
        quint64 name;
        static bool before(const NameKey &a, const NameKey &b)
        {
            return a.folder != b.folder ? a.folder < b.folder : a.name < b.name;
        }
    };

    std::vector<File> m_files; // by path digest once the walk has ended
    // Files of scanned folders, by folder then name digest; made at the
    // first missing path that looks in a folder.
    mutable std::vector<NameKey> m_byName;
    mutable bool m_byNameMade = false;
    QList<Folder> m_folders;              // the scanned folders in listing order, up to a failure
    QHash<QString, QList<int>> m_byOwner; // owner uuid → its scanned folders (of any kind)
    QString m_rootPrefix;
    // The normalised photos folder with a trailing separator, and, once the
    // walk has read every folder, the folded forms (see surelyAbsent) of the
    // paths below it: of every file found, and of the links and the folders
    // whose content is not known for certain.
    QString m_photosPrefix;
    bool m_complete = false;
    // Half of each folded digest is enough: two paths sharing it only send
    // the test to the disk.
    std::vector<quint32> m_foldedFiles;
    QSet<quint64> m_unsure;
    // What the walk gathers, in blocks of a fixed size, until index() puts
    // it in m_files and m_foldedFiles: a table grown in one piece would be
    // held twice each time it grows.
    std::vector<std::vector<File>> m_fileBlocks;
    std::vector<std::vector<quint32>> m_foldedBlocks;
    size_t m_gatheredFiles = 0, m_gatheredFolded = 0;

    QStringList m_tidied; // absolute paths

    void add(const QString &file, int folder);
    // True when `file` was the private file of a killed write, now removed.
    bool tidied(const QFileInfo &file);
    // Forgets what the walk gathered beyond the first `files` files and
    // `folded` folded digests.
    void dropGatheredFrom(size_t files, size_t folded);
    void walkFolder(const QString &dir, int folder, QStringList &links);
    void index(const QStringList &links, const QStringList &unread);
    // The position in m_files of the file at `absPath`, or -1.
    qsizetype find(const QString &absPath) const;
    // The position of the folder's file that a missing path `rel`
    // (root-relative) names, or -1.
    qsizetype fileFor(int folder, const QString &rel) const;
    void makeByName() const;
};

} // namespace ormelune
