#pragma once

#include "platform/sqlite_database.h"
#include "services/photos/photo_folder_mover.h"
#include "services/photos/photo_service.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace ormelune {

// A data root with a fresh database and a folder of pictures to store; the
// pauses of the photo service are recorded instead of slept.
struct PhotoFixture : DbFixture
{
    QString photos = root + "/photos";
    QList<int> pauses;

    PhotoFixture()
    {
        PhotoService::setPauseForTesting([this](int ms) { pauses.append(ms); });
    }
    ~PhotoFixture()
    {
        PhotoService::setPauseForTesting({});
        PhotoService::setImageEvictionHook({});
        PhotoFolderMover::clearFaultsForTesting();
    }

    // A picture outside the data root, as a picker would give it.
    QString picture(const QString &name, const QByteArray &bytes)
    {
        return TestEnv::writeFile(env.home() + "/pictures/" + name, bytes);
    }
    // A file under the data root (root-relative path).
    void put(const QString &rel, const QByteArray &bytes) { TestEnv::writeFile(root + "/" + rel, bytes); }
    QByteArray bytesAt(const QString &rel) const
    {
        QFile f(root + "/" + rel);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    bool existsAt(const QString &rel) const { return QFileInfo::exists(root + "/" + rel); }

    void addTree(const QString &uuid, const QVariant &nom, const QString &coverPath = {})
    {
        db->insert("bonsai",
                   Row{{"uuid", uuid},
                       {"nom", nom},
                       {"cover_photo_path", coverPath.isEmpty() ? QVariant() : coverPath},
                       {"created_at", qint64(1)},
                       {"updated_at", qint64(111)}});
    }
    void addPot(const QString &uuid, const QString &nom)
    {
        db->insert("pot", Row{{"uuid", uuid}, {"nom", nom}, {"created_at", qint64(1)}, {"updated_at", qint64(111)}});
    }
    void addTaskType(const QString &uuid, const QString &libelle)
    {
        db->insert("tache_type", Row{{"uuid", uuid}, {"libelle", libelle}});
    }
    void addWork(const QString &uuid, const QString &tree, const QVariant &type, const QString &coverPath = {})
    {
        db->insert("travail",
                   Row{{"uuid", uuid},
                       {"bonsai_uuid", tree},
                       {"tache_type_uuid", type},
                       {"planned_date", qint64(5)},
                       {"cover_photo_path", coverPath.isEmpty() ? QVariant() : coverPath},
                       {"created_at", qint64(1)},
                       {"updated_at", qint64(111)}});
    }
    void addPhoto(const QString &uuid, const QString &path, const QString &type, const Row &owners)
    {
        Row row{{"uuid", uuid}, {"path", path}, {"type", type}, {"created_at", qint64(1)}, {"updated_at", qint64(111)}};
        for (const QString &k : owners.keys())
            row.insert(k, owners.value(k));
        db->insert("photo", row);
    }
    QVariant value(const QString &sql, const QVariantList &params = {}) { return db->scalar(sql, params); }
    qint64 count(const QString &sql, const QVariantList &params = {}) { return value(sql, params).toLongLong(); }
    QString pathOf(const QString &photoUuid)
    {
        return value("SELECT path FROM photo WHERE uuid = ?", {photoUuid}).toString();
    }
    // Every picture file under photos/, root-relative, sorted.
    QStringList filesUnderPhotos() const
    {
        QStringList out;
        QDirIterator it(photos, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(QDir(root).relativeFilePath(it.next()));
        out.sort();
        return out;
    }
};

} // namespace ormelune
