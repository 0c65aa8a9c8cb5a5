/*
 * Builds a transfer archive on disk for tests, and digests a folder's files so that contents can
 * be compared. The constructor creates the tables in a new database file, a test fills them
 * through db and queues other files with add, and write packs it all with a manifest into one zip.
 * Rows must go in before write, which gives up the database.
 */
#pragma once

#include "platform/sqlite_database.h"
#include "storage/database_schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QPair>
#include <memory>
#include <zip.h>

namespace ormelune {

// An archive as another installation would write it: its database (current
// schema, the rows a test puts in) and files.
struct TransferArchiveBuilder
{
    QString dir;
    std::unique_ptr<SqliteDatabase> db;
    QList<QPair<QString, QByteArray>> files;

    explicit TransferArchiveBuilder(const QString &folder) : dir(folder)
    {
        QDir().mkpath(dir);
        db = std::make_unique<SqliteDatabase>(dir + "/ormelune.db");
        for (const QString &table : DatabaseSchema::tables())
            db->execute(DatabaseSchema::createTableSql(table, false));
        db->setUserVersion(DatabaseSchema::kVersion);
    }

    void add(const QString &name, const QByteArray &bytes) { files.append(qMakePair(name, bytes)); }

    QString write(const QString &zipPath)
    {
        // Destroyed before its file is read back below; db is null from here on.
        db.reset();
        QFile dbFile(dir + "/ormelune.db");
        dbFile.open(QIODevice::ReadOnly);
        QList<QPair<QString, QByteArray>> all = files;
        all.append(qMakePair(QString("ormelune.db"), dbFile.readAll()));
        all.append(qMakePair(QString("manifest.json"), QByteArray(R"({"format":"OrmeluneExport","version":1})")));
        int err = 0;
        zip_t *za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        for (const auto &[name, bytes] : all) {
            // libzip releases this buffer with free (last argument 1), hence malloc; at least 1
            // byte is asked for, since malloc(0) may return null.
            auto *copy = static_cast<char *>(malloc(size_t(qMax<qsizetype>(1, bytes.size()))));
            memcpy(copy, bytes.constData(), size_t(bytes.size()));
            zip_file_add(za, name.toUtf8().constData(), zip_source_buffer(za, copy, zip_uint64_t(bytes.size()), 1),
                         ZIP_FL_ENC_UTF_8);
        }
        // The archive is written only here, from the buffers queued above.
        zip_close(za);
        return zipPath;
    }
};

// Every file under `folder` (relative path) with its SHA-1.
inline QMap<QString, QByteArray> filesWithDigests(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // Relative keys let two folders in different places compare equal when names and contents
        // match.
        files.insert(QDir(folder).relativeFilePath(path),
                     QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1));
    }
    return files;
}

} // namespace ormelune
