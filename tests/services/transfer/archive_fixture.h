#pragma once

#include "platform/sqlite_database.h"
#include "support/db_fixture.h"
#include "utils/json_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <zip.h>

namespace ormelune {

// One entry of a written archive, as libzip reads it back.
struct ArchiveEntry
{
    QString name;
    quint16 method = 0;
    time_t mtime = 0;
    QByteArray data;
};

// Every entry of the archive at `path`, in archive order; fails the test when
// the archive does not open.
inline QList<ArchiveEntry> readArchive(const QString &path)
{
    QList<ArchiveEntry> entries;
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za) {
        qWarning("archive %s does not open (libzip error %d)", qPrintable(path), err);
        return entries;
    }
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        ArchiveEntry e;
        e.name = QString::fromUtf8(st.name);
        e.method = st.comp_method;
        e.mtime = st.mtime;
        e.data.resize(qsizetype(st.size));
        if (zip_file_t *f = zip_fopen_index(za, zip_uint64_t(i), 0)) {
            zip_fread(f, e.data.data(), st.size);
            zip_fclose(f);
        }
        entries.append(e);
    }
    zip_close(za);
    return entries;
}

inline QStringList sortedNames(const QList<ArchiveEntry> &entries)
{
    QStringList names;
    for (const ArchiveEntry &e : entries)
        names.append(e.name);
    names.sort();
    return names;
}

inline QByteArray entryData(const QList<ArchiveEntry> &entries, const QString &name)
{
    for (const ArchiveEntry &e : entries)
        if (e.name == name)
            return e.data;
    return "<absent>";
}

inline QStringList manifestKeys(const QByteArray &manifest)
{
    QStringList keys;
    const Json j = parseJson(manifest);
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

// A data root with its database, a private temporary folder standing for the
// system one (so a test sees what an export leaves there), and helpers to
// look into the archives written.
struct ArchiveFixture : DbFixture
{
    QTemporaryDir tmp;
    QByteArray oldTmpDir = qgetenv("TMPDIR");
    QString exports = root + "/exports";

    ArchiveFixture() { qputenv("TMPDIR", QFile::encodeName(tmp.path())); }
    ~ArchiveFixture()
    {
        if (oldTmpDir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmpDir);
    }

    void put(const QString &rel, const QByteArray &bytes) { TestEnv::writeFile(root + "/" + rel, bytes); }

    QStringList exportsContent() const
    {
        return QDir(exports).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    QStringList leftInTemp() const
    {
        return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // The database copy of an archive, opened from a file of its own.
    std::unique_ptr<SqliteDatabase> archiveDb(const QList<ArchiveEntry> &entries, const QString &name = "db")
    {
        const QString path = env.home() + "/read_" + name + ".db";
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return nullptr;
        f.write(entryData(entries, "ormelune.db"));
        f.close();
        return std::make_unique<SqliteDatabase>(path);
    }

    static QStringList column(SqliteDatabase &db, const QString &sql)
    {
        QStringList values;
        for (const Row &r : db.query(sql))
            values.append(r.entries().first().second.toString());
        values.sort();
        return values;
    }
};

} // namespace ormelune
