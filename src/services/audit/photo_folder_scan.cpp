#include "services/audit/photo_folder_scan.h"

#include "services/audit/audit_internal.h"
#include "storage/app_paths.h"
#include "storage/safe_file.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/seam.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

namespace ormelune {

using namespace AuditInternal;

namespace {

using Sev = AuditSeverity;

// The photos folder of the current root, found without creating anything:
// the audit only reads.
QString photosRoot()
{
    const std::optional<QString> root = AppPaths::cachedRoot();
    if (!root)
        throw StateError(QStringLiteral("racine des données inconnue"));
    return QDir::cleanPath(*root + QStringLiteral("/photos"));
}

// The text after the last dot; a name whose only dot leads it has none.
QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

ORMELUNE_SEAM(ReadableCheck, bool(const QString &folder));

bool isReadableFolder(const QString &dir)
{
    if (const auto check = ReadableCheck::get())
        return check(dir);
    const QFileInfo info(dir);
    return info.isReadable() && info.isExecutable();
}

bool isSkippedFolder(const QString &name)
{
    const QString lower = name.toLower();
    return lower == QLatin1String("home") || lower == QLatin1String("temp") || lower == QLatin1String("cache");
}

// A name as a file system blind to case, to accents or to their encoding
// may take it: decomposed, upper-cased then case-folded, its combining
// marks dropped. Coarser than any of them, never finer.
QString folded(QStringView name)
{
    const QString f = name.toString()
                          .normalized(QString::NormalizationForm_D)
                          .toUpper()
                          .toCaseFolded()
                          .normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(f.size());
    for (const QChar c : f)
        if (c.combiningClass() == 0)
            out.append(c);
    return out;
}

// A hash of a path below photos/, segment by segment, each segment folded.
// Equal paths under folding give equal hashes; two different ones may too,
// which only costs a look on disk.
class FoldedPath
{
public:
    void segment(QStringView name)
    {
        if (m_started)
            unit(u'/');
        m_started = true;
        // Letters of ASCII and signs folding leaves alone (a "°") are folded
        // here without a copy; they are most names.
        if (!std::all_of(name.cbegin(), name.cend(), isPlain)) {
            for (const QChar c : folded(name))
                unit(c.unicode());
            return;
        }
        for (const QChar c : name) {
            const char16_t u = c.unicode();
            unit(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
        }
    }
    quint64 value() const { return m_hash; }

    static quint64 of(QStringView rel)
    {
        FoldedPath path;
        for (const QStringView name : rel.tokenize(u'/'))
            path.segment(name);
        return path.value();
    }

private:
    quint64 m_hash = 14695981039346656037ULL;
    bool m_started = false;

    // A character `folded` turns into itself, or an ASCII letter it lowers.
    static bool isPlain(QChar c)
    {
        if (c.unicode() < 0x80)
            return true;
        if (c.isSurrogate() || c.isLetter() || c.isMark() || c.decompositionTag() != QChar::NoDecomposition)
            return false;
        return c.toUpper() == c && c.toLower() == c && c.toCaseFolded() == c;
    }
    void unit(char16_t u) { m_hash = (m_hash ^ u) * 1099511628211ULL; }
};

// A segment of a stored path that names one entry whatever the file system:
// not ".", "..", empty, nor a form some systems read as another name (a
// short "~" alias, a stream after ":", trailing dots or spaces).
bool isOrdinaryName(QStringView name)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.endsWith(u'.') || name.endsWith(u' '))
        return false;
    return !name.contains(u'~') && !name.contains(u':') && !name.contains(u'\\');
}

QString fileNameOf(QStringView path)
{
    return path.mid(path.lastIndexOf(u'/') + 1).toString();
}

// The pictures of one folder that nothing names, as one finding: its fix
// removes them all at once. The first few by name are named.
AuditIssue strayGroup(const QString &folderName, QStringList strays)
{
    strays.sort();
    constexpr qsizetype kNamed = 5;
    QStringList names;
    for (qsizetype i = 0; i < std::min(kNamed, strays.size()); ++i)
        names << fileNameOf(strays.at(i));
    AuditIssue issue(AuditSeverity::info, QStringLiteral("Fichier photo non référencé"),
                     QStringLiteral("Dossier « %1 » : %2 sans référence en base\n%3%4")
                         .arg(folderName, countText(strays.size(), QStringLiteral("photo")),
                              names.join(QStringLiteral(", ")),
                              strays.size() > kNamed ? QStringLiteral("…") : QString()));
    QList<AuditPhoto> files;
    for (const QString &path : strays)
        files.append({QString(), path});
    issue.setPhotos(files);
    return issue;
}

// The uuid part of an owner key ("bonsai_<uuid>"…).
QString uuidOf(const QString &ownerKey)
{
    return ownerKey.mid(ownerKey.indexOf(QLatin1Char('_')) + 1);
}

quint64 digestOf(QStringView text)
{
    return quint64(qHash(text, size_t(0x9E3779B97F4A7C15ULL)));
}

// Half of a folded digest, as the table of the files' folded paths keeps it.
quint32 halfOf(quint64 digest)
{
    return quint32(digest ^ (digest >> 32));
}

// Blocks of a couple of megabytes: large enough to be mapped pages of their
// own, given back as soon as they are emptied into their table.
template <typename T>
void gather(std::vector<std::vector<T>> &blocks, size_t &count, const T &value)
{
    constexpr size_t kPerBlock = (2u << 20) / sizeof(T);
    if (blocks.empty() || blocks.back().size() == kPerBlock) {
        blocks.emplace_back();
        blocks.back().reserve(kPerBlock);
    }
    blocks.back().push_back(value);
    ++count;
}

template <typename T>
void truncateGathered(std::vector<std::vector<T>> &blocks, size_t &count, size_t keep)
{
    while (count > keep) {
        std::vector<T> &last = blocks.back();
        const size_t drop = std::min(last.size(), count - keep);
        last.resize(last.size() - drop);
        count -= drop;
        if (last.empty())
            blocks.pop_back();
    }
}

// The gathered blocks as one table, each block freed once copied: the whole
// is never held twice.
template <typename T>
std::vector<T> drained(std::vector<std::vector<T>> &blocks, size_t count)
{
    std::vector<T> out;
    out.reserve(count);
    for (std::vector<T> &block : blocks) {
        out.insert(out.end(), block.cbegin(), block.cend());
        std::vector<T>().swap(block);
    }
    blocks.clear();
    return out;
}

bool isPictureExtension(const QString &ext)
{
    const QString lower = ext.toLower();
    return lower == QLatin1String("jpg") || lower == QLatin1String("jpeg") || lower == QLatin1String("png")
        || lower == QLatin1String("webp");
}

} // namespace

void PhotoFolderScan::setReadableCheckForTesting(std::function<bool(const QString &)> check)
{
    ReadableCheck::set(std::move(check));
}

void PhotoFolderScan::listFiles(const QString &dir, QStringList &out, QStringList *links)
{
    if (!isReadableFolder(dir))
        throw std::runtime_error(QStringLiteral("dossier illisible : %1").arg(dir).toStdString());
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QFileInfo e = it.nextFileInfo();
        if (e.isSymLink()) {
            if (links)
                links->append(e.filePath());
            continue;
        }
        if (e.isDir())
            listFiles(e.filePath(), out, links);
        else if (e.isFile())
            out.append(e.filePath());
    }
}

void PhotoFolderScan::add(const QString &file, int folder)
{
    const QString norm = normAbs(file);
    File f;
    f.path = digestOf(norm);
    const QString name = fileNameOf(file);
    f.name = digestOf(name);
    f.folder = folder;
    const QString ext = extensionOf(name);
    if (!ext.isEmpty())
        f.marks |= HasExtension;
    if (isPictureExtension(ext))
        f.marks |= Picture;
    gather(m_fileBlocks, m_gatheredFiles, f);
    if (folder >= 0 && f.marks & HasExtension)
        ++m_folders[folder].counted;
    // The folding reads "/" as the separator, as the stored paths have it.
    if (QDir::separator() == QLatin1Char('/') && norm.startsWith(m_photosPrefix))
        gather(m_foldedBlocks, m_gatheredFolded, halfOf(FoldedPath::of(QStringView(norm).mid(m_photosPrefix.size()))));
}

void PhotoFolderScan::dropGatheredFrom(size_t files, size_t folded)
{
    truncateGathered(m_fileBlocks, m_gatheredFiles, files);
    truncateGathered(m_foldedBlocks, m_gatheredFolded, folded);
}

// Every file below `dir` into the files of `folder`, as listFiles finds
// them, without a list of their names.
void PhotoFolderScan::walkFolder(const QString &dir, int folder, QStringList &links)
{
    if (!isReadableFolder(dir))
        throw std::runtime_error(QStringLiteral("dossier illisible : %1").arg(dir).toStdString());
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QFileInfo e = it.nextFileInfo();
        if (e.isSymLink())
            links.append(e.filePath());
        else if (e.isDir())
            walkFolder(e.filePath(), folder, links);
        else if (e.isFile() && !tidied(e))
            add(e.filePath(), folder);
    }
}

bool PhotoFolderScan::tidied(const QFileInfo &file)
{
    if (!SafeFile::isUnfinishedWriteName(file.fileName())
        || !SafeFile::removeUnfinishedWrite(file.absoluteFilePath(), photosRoot()))
        return false;
    m_tidied.append(file.absoluteFilePath());
    return true;
}

void PhotoFolderScan::reportTidied(QList<AuditIssue> &issues) const
{
    const QString root = AppPaths::cachedRoot().value_or(QString());
    for (const QString &path : m_tidied)
        issues.append(AuditIssue(Sev::info, QStringLiteral("Écriture interrompue"),
                                 QStringLiteral("« %1 » : fichier provisoire laissé par une écriture interrompue "
                                                "(programme arrêté pendant l’enregistrement d’une photo), retiré")
                                     .arg(root.isEmpty() ? path : QDir(root).relativeFilePath(path))));
}

void PhotoFolderScan::build()
{
    m_rootPrefix = plainRootPrefix();
    QStringList links, unread;
    try {
        const QString root = photosRoot();
        rootExists = QFileInfo(root).isDir();
        if (!rootExists)
            return;
        if (!isReadableFolder(root))
            throw std::runtime_error(QStringLiteral("dossier illisible : %1").arg(root).toStdString());
        m_photosPrefix = normAbs(root) + QDir::separator();
        QList<QFileInfo> skipped;
        QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            const QFileInfo e = it.nextFileInfo();
            if (e.isSymLink()) {
                links.append(e.filePath());
                continue;
            }
            if (e.isFile()) {
                if (!tidied(e))
                    add(e.filePath(), -1);
            } else if (e.isDir()) {
                if (isSkippedFolder(e.fileName())) {
                    skipped << e;
                    continue;
                }
                const int at = int(m_folders.size());
                const QStringList keys = PhotoFolderRelink::ownerKeysOf(e.fileName());
                m_folders.append({e.fileName(), e.filePath(), !keys.isEmpty()});
                const size_t files = m_gatheredFiles, folded = m_gatheredFolded;
                try {
                    walkFolder(e.filePath(), at, links);
                } catch (...) {
                    // A folder not read whole is not scanned at all.
                    dropGatheredFrom(files, folded);
                    m_folders.removeLast();
                    throw;
                }
                // Indexed by the uuid's part before any "_": a uuid holding
                // "_" finds the folder there and is then compared whole.
                if (!keys.isEmpty())
                    m_byOwner[uuidOf(keys.first())].append(at);
            }
        }
        // Never reported, but their pictures exist all the same.
        for (const QFileInfo &e : std::as_const(skipped)) {
            QStringList found;
            try {
                listFiles(e.filePath(), found, &links);
            } catch (const std::exception &) {
                unread.append(e.filePath());
                continue;
            }
            for (const QString &f : std::as_const(found))
                add(f, -1);
        }
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    index(links, unread);
}

void PhotoFolderScan::index(const QStringList &links, const QStringList &unread)
{
    m_files = drained(m_fileBlocks, m_gatheredFiles);
    std::sort(m_files.begin(), m_files.end(), [](const File &a, const File &b) { return a.path < b.path; });
    m_foldedFiles = drained(m_foldedBlocks, m_gatheredFolded);
    std::sort(m_foldedFiles.begin(), m_foldedFiles.end());
    // A walk cut short tells nothing for certain of what it did not read.
    if (error || QDir::separator() != QLatin1Char('/'))
        return;
    const qsizetype from = m_photosPrefix.size();
    for (const QStringList *list : {&links, &unread})
        for (const QString &path : *list) {
            const QString norm = normAbs(path);
            if (norm.startsWith(m_photosPrefix))
                m_unsure.insert(FoldedPath::of(QStringView(norm).mid(from)));
        }
    m_complete = true;
}

qsizetype PhotoFolderScan::find(const QString &absPath) const
{
    const quint64 digest = digestOf(absPath);
    const auto it =
        std::lower_bound(m_files.cbegin(), m_files.cend(), digest, [](const File &f, quint64 d) { return f.path < d; });
    return it != m_files.cend() && it->path == digest ? it - m_files.cbegin() : -1;
}

bool PhotoFolderScan::surelyAbsent(const QString &absPath) const
{
    if (!m_complete || !absPath.startsWith(m_photosPrefix))
        return false;
    const QStringView rel = QStringView(absPath).mid(m_photosPrefix.size());
    FoldedPath path;
    qsizetype start = 0;
    for (;;) {
        const qsizetype slash = rel.indexOf(u'/', start);
        const QStringView name = slash < 0 ? rel.mid(start) : rel.mid(start, slash - start);
        if (!isOrdinaryName(name))
            return false;
        path.segment(name);
        // A link (followed by the disk, not by the walk) or a folder not
        // wholly read on the way: only the disk can tell.
        if (!m_unsure.isEmpty() && m_unsure.contains(path.value()))
            return false;
        if (slash < 0)
            break;
        start = slash + 1;
    }
    // A file whose name differs only by case or accents may be this one on
    // this file system.
    return !std::binary_search(m_foldedFiles.cbegin(), m_foldedFiles.cend(), halfOf(path.value()));
}

void PhotoFolderScan::addReference(const QVariant &stored)
{
    if (m_files.empty())
        return;
    forEachReferenceForm(stored, m_rootPrefix, [this](const QString &form) {
        const qsizetype at = find(form);
        if (at >= 0 && m_files[at].folder >= 0)
            m_files[at].marks |= Named;
    });
}

void PhotoFolderScan::addMissing(const QString &stored, std::initializer_list<Owner> owners)
{
    if (m_byOwner.isEmpty() || stored.isEmpty())
        return;
    QString slashed = stored;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString rel = AppPaths::toRelPath(slashed);
    const auto visit = [&](QLatin1String kind, const QString &uuid) {
        if (uuid.isEmpty())
            return;
        const qsizetype cut = uuid.indexOf(QLatin1Char('_'));
        const auto owned = m_byOwner.constFind(cut < 0 ? uuid : uuid.left(cut));
        if (owned == m_byOwner.cend())
            return;
        for (const int at : *owned) {
            Folder &folder = m_folders[at];
            // The folder reads with this kind and this whole uuid.
            const QString &name = folder.name;
            const qsizetype end = kind.size() + 1 + uuid.size();
            if (!name.startsWith(kind) || name.size() < end || name.at(kind.size()) != QLatin1Char('_')
                || QStringView(name).mid(kind.size() + 1, uuid.size()) != uuid
                || (name.size() > end && name.at(end) != QLatin1Char('_')))
                continue;
            const qsizetype file = fileFor(at, rel);
            if (file >= 0 && !(m_files[file].marks & Awaited)) {
                m_files[file].marks |= Awaited;
                ++folder.awaited;
            }
        }
    };
    for (const Owner &owner : owners)
        visit(QLatin1String(owner.kind), owner.uuid.toString());
    // And the owner its top folder below photos/ names.
    if (!rel.startsWith(QLatin1String("photos/")))
        return;
    const qsizetype end = rel.indexOf(QLatin1Char('/'), 7);
    const QStringView top = QStringView(rel).mid(7, end < 0 ? -1 : end - 7);
    // Every uuid the folder name can be read with (as ownerKeysOf reads it),
    // without building the list for each missing path.
    for (const char *kind : {"bonsai", "pot", "travail"}) {
        const QLatin1String k(kind);
        if (!top.startsWith(k) || top.size() <= k.size() + 1 || top.at(k.size()) != QLatin1Char('_'))
            continue;
        const QStringView rest = top.mid(k.size() + 1);
        for (qsizetype i = 1; i < rest.size(); ++i)
            if (rest.at(i) == QLatin1Char('_'))
                visit(k, rest.left(i).toString());
        visit(k, rest.toString());
        return;
    }
}

qsizetype PhotoFolderScan::fileFor(int at, const QString &rel) const
{
    const Folder &folder = m_folders.at(at);
    // Below the owner folder the layout is kept (faces/, travaux/…).
    if (rel.startsWith(QLatin1String("photos/"))) {
        const qsizetype slash = rel.indexOf(QLatin1Char('/'), 7);
        if (slash > 0) {
            const QStringView tail = QStringView(rel).mid(slash + 1);
            // The folder's path is clean: a plain tail keeps the whole so.
            QString joined;
            joined.reserve(folder.path.size() + 1 + tail.size());
            joined.append(folder.path).append(QLatin1Char('/')).append(tail);
            const qsizetype found = find(isPlainRelative(tail) ? QDir::toNativeSeparators(joined) : normAbs(joined));
            if (found >= 0 && m_files[found].folder == at)
                return found;
        }
    }
    // Else the one file of that name in the folder.
    makeByName();
    const NameKey key{at, 0, digestOf(QStringView(rel).mid(rel.lastIndexOf(QLatin1Char('/')) + 1))};
    const auto range = std::equal_range(m_byName.cbegin(), m_byName.cend(), key, NameKey::before);
    return range.second - range.first == 1 ? qsizetype(range.first->file) : -1;
}

void PhotoFolderScan::makeByName() const
{
    if (m_byNameMade)
        return;
    m_byNameMade = true;
    m_byName.reserve(
        size_t(std::count_if(m_files.cbegin(), m_files.cend(), [](const File &f) { return f.folder >= 0; })));
    for (size_t i = 0; i < m_files.size(); ++i)
        if (m_files[i].folder >= 0)
            m_byName.push_back({m_files[i].folder, quint32(i), m_files[i].name});
    std::sort(m_byName.begin(), m_byName.end(), NameKey::before);
}

void PhotoFolderScan::reportFolders(QList<AuditIssue> &issues,
                                    const std::function<std::optional<QString>(const QString &)> &ownerLabel,
                                    const std::function<std::optional<QString>(const QString &)> &keptCopyUsing) const
{
    // Per folder: its files a stored path names, and its pictures nothing
    // names (found again to be listed by name).
    QList<int> referenced(m_folders.size(), 0), stray(m_folders.size(), 0);
    for (const File &f : m_files) {
        if (f.folder < 0)
            continue;
        if (f.marks & Named && f.marks & HasExtension)
            ++referenced[f.folder];
        if (f.marks & Picture && !(f.marks & (Named | Awaited)))
            ++stray[f.folder];
    }
    for (int at = 0; at < m_folders.size(); ++at) {
        const Folder &folder = m_folders.at(at);
        // Of the owners its name can be read with, the one that exists.
        std::optional<QString> owner;
        for (const QString &key : folder.owned ? PhotoFolderRelink::ownerKeysOf(folder.name) : QStringList())
            if ((owner = ownerLabel(key)))
                break;
        if (folder.awaited > 0) {
            // Pictures found again, with rows naming another place: a rename
            // cut short. Their rows are to follow them; nothing is deleted.
            AuditIssue issue(Sev::warning, QStringLiteral("Dossier à relier"),
                             QStringLiteral("Dossier « %1 » (%2) : %3 de %4 enregistrée%5 à un autre emplacement, "
                                            "introuvable%5, se trouve%6 ici — à relier à ce dossier")
                                 .arg(folder.name, countText(folder.counted, QStringLiteral("fichier")),
                                      countText(folder.awaited, QStringLiteral("photo")), owner ? *owner : folder.name,
                                      pluralEnding(folder.awaited),
                                      pluralEnding(folder.awaited, QStringLiteral("nt"))));
            issue.setRelinkFolder(folder.path);
            issues.append(issue);
        } else if (folder.counted == 0) {
            issues.append(AuditIssue(Sev::info, QStringLiteral("Dossier vide"),
                                     QStringLiteral("Dossier « %1 » est vide").arg(folder.name)));
        } else if (referenced.at(at) == 0 && owner) {
            issues.append(
                AuditIssue(Sev::warning, QStringLiteral("Dossier sans référence"),
                           QStringLiteral("Dossier « %1 » (%2) sans aucune référence en base, mais il "
                                          "porte l’identifiant de %3 : il est conservé")
                               .arg(folder.name, countText(folder.counted, QStringLiteral("fichier")), *owner)));
        } else if (const auto copy =
                       referenced.at(at) == 0 && keptCopyUsing ? keptCopyUsing(folder.name) : std::nullopt) {
            AuditIssue issue(Sev::warning, QStringLiteral("Dossier d’une copie conservée"),
                             QStringLiteral("Dossier « %1 » (%2) : la base actuelle ne lui connaît aucun propriétaire, "
                                            "mais la copie conservée « %3 » l’utilise encore")
                                 .arg(folder.name, countText(folder.counted, QStringLiteral("fichier")), *copy));
            issue.setFolderPath(folder.path);
            issue.setKeptCopy(*copy);
            issues.append(issue);
        } else if (referenced.at(at) == 0) {
            AuditIssue issue(Sev::warning, QStringLiteral("Dossier orphelin"),
                             QStringLiteral("Dossier « %1 » (%2) sans aucune référence en base")
                                 .arg(folder.name, countText(folder.counted, QStringLiteral("fichier"))));
            issue.setFolderPath(folder.path);
            issues.append(issue);
        }
        if (stray.at(at) == 0)
            continue;
        // The folder listed again, in its own order, for the names of the
        // pictures the walk found without a reference. Files come and go
        // meanwhile: only those the walk saw are told.
        QStringList files;
        try {
            listFiles(folder.path, files);
        } catch (const std::exception &) {
            continue;
        }
        QStringList strays;
        for (const QString &f : std::as_const(files)) {
            const qsizetype found = find(normAbs(f));
            if (found < 0 || m_files[found].folder != at)
                continue;
            const quint32 marks = m_files[found].marks;
            if (!(marks & Picture) || marks & (Named | Awaited))
                continue;
            strays << f;
        }
        if (strays.size() == 1) {
            AuditIssue issue(Sev::info, QStringLiteral("Fichier photo non référencé"), fileNameOf(strays.first()));
            issue.setFilePath(strays.first());
            issues.append(issue);
        } else if (!strays.isEmpty()) {
            issues.append(strayGroup(folder.name, strays));
        }
    }
    // The folders after one that could not be read are not scanned.
    if (error)
        throw std::runtime_error(error->toStdString());
}

} // namespace ormelune
