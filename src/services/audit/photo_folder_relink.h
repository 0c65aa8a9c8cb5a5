#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ormelune {

class SqliteDatabase;

// Pictures whose rows name a place where they are not, found again in a
// folder of the photos root. A rename cut short leaves exactly that: the
// files in the new folder, the rows naming the old one. Such a folder must
// never pass for an orphan to delete; its rows are linked to the files.
//
// Owners are told by keys: "bonsai_<uuid>", "pot_<uuid>", "travail_<uuid>",
// the start of their folder names.
namespace PhotoFolderRelink {

// A stored path naming a missing file, with the owners it belongs to.
struct MissingRef
{
    QString stored;
    QString rel; // its root-relative form, "/" separators
    QSet<QString> ownerKeys;
    QString table; // where it is stored, for the fix
    QString column;
    qint64 rowid = 0;
};
struct Match
{
    MissingRef ref;
    QString file; // the absolute path of the file found for it
};

// The files of one folder, indexed to find there the pictures that
// missing references name.
class FolderFiles
{
public:
    FolderFiles(const QString &folderPath, const QStringList &files);
    // The file (as listed) for the root-relative path `rel`: at the same
    // place below the owner folder, else the one file of that name.
    std::optional<QString> find(const QString &rel) const;

private:
    QString m_path;
    QHash<QString, QString> m_byPlace; // normalised path → as listed
    QHash<QString, QStringList> m_byName;
};

// The owner keys a folder name can be read with ("bonsai_a_b_Pin" is
// tree "a"'s or tree "a_b"'s), shortest uuid first and the whole rest
// of the name last; none for a folder that is not an owner's. A uuid is
// always compared whole.
QStringList ownerKeysOf(const QString &folderName);
QString ownerKey(const QString &kind, const QString &uuid);

// `ref` with the owner key of its path's top folder under photos/ added.
MissingRef missingRef(const QString &stored, QSet<QString> ownerKeys);

// The references of `missing` that find their file in folder
// `folderName`, whose files (absolute, as listed) are `files`: only those
// of the owner the folder name carries, at the same place below the
// owner folder, else under the same name when one file alone has it.
QList<Match> matchesIn(const QString &folderName, const QString &folderPath, const QStringList &files,
                       const QList<MissingRef> &missing);

// Every stored path of the photo rows and of the covers of trees, pots
// and works whose file `onDisk` does not find.
QList<MissingRef> missingRefs(SqliteDatabase &db, const std::function<bool(const QString &stored)> &onDisk);

// The fix: links the rows that name missing files of the folder's owner
// to the files found in it (one transaction); deletes nothing. Returns
// the number of pictures whose paths were rewritten.
int relink(SqliteDatabase &db, const QString &folderPath);

} // namespace PhotoFolderRelink

} // namespace ormelune
