#pragma once

#include "platform/sqlite_database.h"
#include "services/photos/photo_folder_mover.h"
#include "services/photos/photo_service.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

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

    // A picture outside the data root, as a picker would give it: a small
    // PNG that carries `marker`, so that each copy tells where it came from.
    QString picture(const QString &name, const QByteArray &marker)
    {
        return TestEnv::writeFile(env.home() + "/pictures/" + name, markedPicture(marker));
    }
    // A file outside the data root, its bytes as given.
    QString file(const QString &name, const QByteArray &bytes)
    {
        return TestEnv::writeFile(env.home() + "/pictures/" + name, bytes);
    }
    static QByteArray markedPicture(const QByteArray &marker)
    {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        image.setText("marker", QString::fromUtf8(marker));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(image);
        return bytes;
    }
    // A file under the data root (root-relative path).
    void put(const QString &rel, const QByteArray &bytes) { TestEnv::writeFile(root + "/" + rel, bytes); }
    // The bytes of a stored file; for a picture made by `picture`, the
    // marker it carries.
    QByteArray bytesAt(const QString &rel) const
    {
        QFile f(root + "/" + rel);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray("<missing>");
        const QByteArray bytes = f.readAll();
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        const QString marker = bytes.startsWith("\x89PNG") ? reader.text("marker") : QString();
        return marker.isEmpty() ? bytes : marker.toUtf8();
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
