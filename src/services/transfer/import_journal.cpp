#include "services/transfer/import_journal.h"

#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/sqlite_database.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/safe_file.h"
#include "storage/stored_path_columns.h"
#include "utils/errors.h"
#include "utils/json_util.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Lines are forced to the disk at least this often while files are brought
// in; a killed process loses nothing already written, only a power cut could.
constexpr int kSyncEvery = 500;

QString normalised(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!AppPaths::isRelative(path))
        path = AppPaths::toRelPath(path);
    return path;
}

QString absoluteOf(const QString &rel) { return AppPaths::getRoot() + QLatin1Char('/') + rel; }

// The one folder a journaled file may be removed from.
QString confiningFolder(const QString &rel)
{
    if (rel.startsWith(QLatin1String("espece_documents/")))
        return AppPaths::getEspeceDocumentsDir();
    return AppPaths::getPhotosDir();
}

bool removeListed(const QString &rel)
{
    const QString abs = absoluteOf(rel);
    const QFileInfo info(abs);
    if (!info.exists() && !info.isSymLink())
        return false;
    return AppFile::deleteFileWithin(abs, confiningFolder(rel));
}

// Gives `to` the picture of `from` again: a second name on the same disk,
// else a copy written whole.
void bringBack(const QString &fromRel, const QString &toRel)
{
    const QString from = absoluteOf(fromRel);
    const QString to = absoluteOf(toRel);
    QDir().mkpath(QFileInfo(to).absolutePath());
    if (!SafeFile::createCopy(from, to, confiningFolder(toRel), SafeFile::NewCopy::LinkOrCopy, SafeFile::Flush::Now))
        throw AppError(QStringLiteral("❌ « %1 » est déjà pris").arg(toRel));
    Log::console(QStringLiteral("🔧 Photo remise à sa place : ") + toRel);
}

bool exists(const QString &rel) { return QFileInfo(absoluteOf(rel)).isFile(); }

} // namespace

QString ImportJournal::markerPath()
{
    return AppPaths::getRoot() + QStringLiteral("/import_en_cours.journal");
}

bool ImportJournal::forEachEntry(const EntryVisitor &visit, Content *header)
{
    QFile file(markerPath());
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        Log::console(QStringLiteral("⚠️ Marqueur d'import illisible : ") + file.errorString());
        return true;
    }
    bool first = true;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.endsWith('\n'))
            break; // cut by a crash: nothing was created after it
        try {
            const Json j = parseJson(line);
            if (first) {
                if (header) {
                    header->startedAt = j.value("started_at", qint64(0));
                    header->archive = fromStd(j.value("archive", std::string()));
                    header->backup = fromStd(j.value("backup", std::string()));
                }
            } else if (j.is_array() && !j.empty()) {
                const std::string kind = j.at(0).get<std::string>();
                if (kind == "N" && j.size() == 2)
                    visit('N', fromStd(j.at(1).get<std::string>()), QString());
                else if (kind == "L" && j.size() == 3)
                    visit('L', fromStd(j.at(1).get<std::string>()), fromStd(j.at(2).get<std::string>()));
                else if (kind == "C")
                    visit('C', QString(), QString());
            }
        } catch (const std::exception &e) {
            Log::console(QStringLiteral("⚠️ Ligne illisible dans le marqueur d'import : ") + errorText(e));
        }
        first = false;
    }
    return true;
}

std::optional<ImportJournal::Content> ImportJournal::read()
{
    Content content;
    const bool found = forEachEntry(
        [&content](char kind, const QString &first, const QString &second) {
            if (kind == 'N')
                content.newFiles.append(first);
            else if (kind == 'L')
                content.links.append({first, second});
            else
                content.committed = true;
        },
        &content);
    if (!found)
        return std::nullopt;
    return content;
}

ImportJournal::ImportJournal(const QString &archive, const QString &backup)
{
    m_content.startedAt = Clock::nowMs();
    m_content.archive = archive;
    m_content.backup = backup;
    Json header = Json::object();
    header["started_at"] = m_content.startedAt;
    header["archive"] = toStd(archive);
    header["backup"] = toStd(backup);
    SafeFile::write(markerPath(), dumpJson(header) + '\n');
    m_fd = ::open(QFile::encodeName(markerPath()).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_fd < 0)
        throw AppError(QStringLiteral("❌ Marqueur d'import impossible à ouvrir : %1").arg(DurableFile::reasonText(errno)));
}

ImportJournal::~ImportJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ImportJournal::append(const QByteArray &line)
{
    if (m_fd < 0)
        throw AppError(QStringLiteral("❌ Marqueur d'import fermé"));
    const QByteArray bytes = line + '\n';
    if (const int error = DurableFile::writeAll(m_fd, bytes.constData(), bytes.size()))
        throw FileWriteError::forWrite(error, markerPath());
    if (++m_unsynced >= kSyncEvery)
        sync();
}

void ImportJournal::addNewFile(const QString &relPath)
{
    append(dumpJson(Json::array({"N", toStd(relPath)})));
}

void ImportJournal::addLink(const QString &oldRelPath, const QString &newRelPath)
{
    append(dumpJson(Json::array({"L", toStd(oldRelPath), toStd(newRelPath)})));
    m_content.links.append({oldRelPath, newRelPath});
}

void ImportJournal::markCommitted()
{
    append(dumpJson(Json::array({"C"})));
    m_content.committed = true;
    sync();
}

void ImportJournal::sync()
{
    if (m_fd >= 0 && ::fdatasync(m_fd) != 0)
        throw FileWriteError::forWrite(errno, markerPath());
    m_unsynced = 0;
}

void ImportJournal::finish()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    QFile::remove(markerPath());
}

NamedPaths ImportJournal::namedPaths(SqliteDatabase &db)
{
    NamedPaths named;
    static const QString sql = [] {
        QStringList selects;
        for (const StoredPathColumn &pc : StoredPathColumns::all())
            if (pc.broughtByImport())
                selects.append(QStringLiteral("SELECT %1 FROM %2").arg(pc.column, pc.table));
        return selects.join(QStringLiteral(" UNION "));
    }();
    db.forEachRow(sql, {}, [&named](const StatementRow &row) {
        const QString path = row.text(0);
        if (!path.isEmpty())
            named.insert(normalised(path));
    });
    return named;
}

int ImportJournal::reconcile(SqliteDatabase &db, const Content &content)
{
    return reconcileWith(db, content.links, [&content](const std::function<void(const QString &)> &visit) {
        for (const QString &rel : content.newFiles)
            visit(rel);
    });
}

int ImportJournal::reconcileOwn(SqliteDatabase &db) const
{
    return reconcileWith(db, m_content.links, [](const std::function<void(const QString &)> &visit) {
        forEachEntry(
            [&visit](char kind, const QString &first, const QString &) {
                if (kind == 'N')
                    visit(first);
            },
            nullptr);
    });
}

int ImportJournal::reconcileWith(SqliteDatabase &db, const QList<Link> &links,
                                 const std::function<void(const std::function<void(const QString &)> &)> &newFiles)
{
    const NamedPaths named = namedPaths(db);
    int removed = 0;
    const auto tryRemove = [&](const QString &rel) {
        try {
            if (removeListed(rel))
                ++removed;
        } catch (const std::exception &e) {
            Log::console(QStringLiteral("⚠️ Fichier d'import non retiré %1 : %2").arg(rel, errorText(e)));
        }
    };
    for (const Link &link : links) {
        try {
            const bool oldNamed = named.mayContain(link.oldPath);
            const bool newNamed = named.mayContain(link.newPath);
            if (oldNamed && !exists(link.oldPath) && exists(link.newPath))
                bringBack(link.newPath, link.oldPath);
            if (newNamed && !exists(link.newPath) && exists(link.oldPath))
                bringBack(link.oldPath, link.newPath);
            if (!newNamed && exists(link.oldPath))
                tryRemove(link.newPath);
            if (!oldNamed && exists(link.newPath))
                tryRemove(link.oldPath);
        } catch (const std::exception &e) {
            Log::console(QStringLiteral("⚠️ Photo déplacée par l'import non rétablie %1 : %2").arg(link.oldPath, errorText(e)));
        }
    }
    newFiles([&](const QString &rel) {
        if (!named.mayContain(rel))
            tryRemove(rel);
    });
    if (removed > 0)
        Log::console(QStringLiteral("🧹 Import inachevé : %1 fichier(s) sans ligne retiré(s)").arg(removed));
    return removed;
}
