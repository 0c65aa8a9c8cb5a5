#pragma once

// The state one audit run shares between its check families: the small
// tables kept whole, what the large ones leave for the later checks, the
// walk of the photo folders and the findings. Not for use outside
// src/services/audit/.

#include "models/audit_report.h"
#include "services/audit/photo_folder_scan.h"
#include "services/audit/work_table.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <future>
#include <initializer_list>
#include <optional>

namespace ormelune {

class SqliteDatabase;

// The columns a check reads, by name as the tables have them; a NULL
// value is an invalid QVariant, as everywhere.
struct TreeRow
{
    QVariant uuid, nom, especeUuid, potUuid, coverPath, coverUuid;
};
struct PotRow
{
    QVariant uuid, nom, coverPath, coverUuid;
};
struct EspeceRow
{
    QVariant uuid, nom, photoPath, coverUuid;
};
// A photo row kept for the grouped checks.
struct GroupedPhoto
{
    QVariant uuid, path, stamp; // stamp: COALESCE(updated_at, created_at)
};
using Groups = QHash<QString, QList<GroupedPhoto>>;

class AuditRun
{
public:
    using Sev = AuditSeverity;

    explicit AuditRun(SqliteDatabase &db) : db(db) { }

    SqliteDatabase &db;
    QList<AuditIssue> issues;

    // The small tables are kept; the large ones (works, photos, reminders,
    // substrate lines) are read a row at a time and leave only what the
    // later checks need.
    QList<TreeRow> bonsais;
    QList<PotRow> pots;
    QList<EspeceRow> especes;
    QSet<QString> bonsaiUuids, especeUuids, potUuids, tacheTypeUuids, templateUuids;
    QHash<QString, QString> treeNames;           // nom, or "bonsaï inconnu"
    QHash<QString, qsizetype> treeRows, potRows; // uuid → its last row
    QHash<QString, QVariant> bonsaiNoms, potNoms, especeNoms;
    QHash<QString, QString> tacheLabels;
    WorkTable works;                    // every work with a uuid
    QSet<QString> coverUuids;           // the cover uuids of trees, pots and species
    QHash<QString, QString> photoPaths; // photo uuid → path, for those cover uuids
    Groups treeCovers, potCovers, especeCovers, especePhotos;
    QHash<QString, Groups> faces;
    qsizetype travailCount = 0, photoCount = 0, notificationCount = 0;

    // The walk of the photo folders works on the file system only (it reads,
    // and takes away what killed writes left): it runs beside the checks
    // that read only the database, and the first check that needs a file
    // waits for it.
    void startWalk();
    PhotoFolderScan &listing();
    // The first failure met while handing the stored paths to the folder
    // scan: it belongs to the folder checks, which report it.
    std::exception_ptr referenceError() const { return m_referenceError; }

    bool fileOnDisk(const QVariant &path);
    // The owners of a stored path, by kind ("bonsai", "pot", "travail") and
    // uuid; they are looked up only for a missing file.
    using Owners = std::initializer_list<PhotoFolderScan::Owner>;
    void storedPath(const QVariant &path, std::optional<bool> onDisk, std::optional<Owners> owners);
    void add(Sev sev, const QString &category, const QString &message);

    static QString treeLabel(const TreeRow &t);
    std::optional<QString> dayOf(const Work &w) const;
    QString travailDesc(const Work &w) const;
    QString travailCtx(const Work &w) const;
    QString lineCtx(const QVariant &travailUuid) const;
    std::optional<QString> ownerLabel(const QString &key) const;
    // The kept copy of the collection (backup_auto_conserve_…/latest.db or
    // previous.db, relative to the data root) whose photos lie in the folder
    // `folderName` of photos/: restoring it would need that folder.
    std::optional<QString> keptCopyUsing(const QString &folderName);
    static QStringList faceTypes();

private:
    std::optional<QHash<QString, QString>> m_keptCopyFolders; // photo folder → kept copy
    std::optional<PhotoFolderScan> m_listing;
    std::future<void> m_walk;
    std::exception_ptr m_referenceError;
};

} // namespace ormelune
