#include "services/audit/photo_folder_scan.h"

#include "services/audit/audit_internal.h"
#include "storage/app_paths.h"
#include "utils/count_text.h"
#include "utils/errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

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

// Stands in for the readability test in tests (see setReadableCheckForTesting).
std::function<bool(const QString &)> &readableCheck()
{
    static std::function<bool(const QString &)> check;
    return check;
}

bool isReadableFolder(const QString &dir)
{
    if (readableCheck())
        return readableCheck()(dir);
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

// The uuid part of an owner key ("bonsai_<uuid>"…).
QString uuidOf(const QString &ownerKey)
{
    return ownerKey.mid(ownerKey.indexOf(QLatin1Char('_')) + 1);
}

// Folders with more files than this get an index of their file names.
constexpr qsizetype kIndexedFolder = 32;

} // namespace

void PhotoFolderScan::setReadableCheckForTesting(std::function<bool(const QString &)> check)
{
    readableCheck() = std::move(check);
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

void PhotoFolderScan::add(const QString &file, Place place)
{
    m_files.insert(normAbs(file), place);
}

void PhotoFolderScan::build()
{
    m_rootPrefix = plainRootPrefix();
    try {
        const QString root = photosRoot();
        rootExists = QFileInfo(root).isDir();
        if (!rootExists)
            return;
        if (!isReadableFolder(root))
            throw std::runtime_error(QStringLiteral("dossier illisible : %1").arg(root).toStdString());
        m_photosPrefix = normAbs(root) + QDir::separator();
        QList<QFileInfo> skipped;
        QStringList links, unread;
        QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            const QFileInfo e = it.nextFileInfo();
            if (e.isSymLink()) {
                links.append(e.filePath());
                continue;
            }
            if (e.isFile()) {
                add(e.filePath(), {});
            } else if (e.isDir()) {
                if (isSkippedFolder(e.fileName())) {
                    skipped << e;
                    continue;
                }
                Folder folder;
                folder.name = e.fileName();
                folder.path = e.filePath();
                folder.ownerKey = PhotoFolderRelink::ownerKeyOf(folder.name);
                listFiles(folder.path, folder.files, &links);
                folder.named.fill(false, folder.files.size());
                const int at = int(folders.size());
                for (int i = 0; i < folder.files.size(); ++i)
                    add(folder.files.at(i), {at, i});
                if (!folder.ownerKey.isEmpty())
                    m_byOwner[uuidOf(folder.ownerKey)].append(at);
                folders << std::move(folder);
            }
        }
        // Never reported, but their pictures exist all the same.
        for (const QFileInfo &e : std::as_const(skipped)) {
            try {
                QStringList found;
                listFiles(e.filePath(), found, &links);
                for (const QString &f : std::as_const(found))
                    add(f, {});
            } catch (const std::exception &) {
                unread.append(e.filePath());
            }
        }
        foldListing(links, unread);
    } catch (const std::exception &e) {
        error = errorText(e);
    }
}

void PhotoFolderScan::foldListing(const QStringList &links, const QStringList &unread)
{
    // The folding reads "/" as the separator, as the stored paths have it.
    if (QDir::separator() != QLatin1Char('/'))
        return;
    const qsizetype from = m_photosPrefix.size();
    m_foldedFiles.reserve(m_files.size());
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        if (it.key().startsWith(m_photosPrefix))
            m_foldedFiles.insert(FoldedPath::of(QStringView(it.key()).mid(from)));
    for (const QStringList *list : {&links, &unread})
        for (const QString &path : *list) {
            const QString norm = normAbs(path);
            if (norm.startsWith(m_photosPrefix))
                m_unsure.insert(FoldedPath::of(QStringView(norm).mid(from)));
        }
    m_complete = true;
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
    return !m_foldedFiles.contains(path.value());
}

void PhotoFolderScan::addReference(const QVariant &stored)
{
    if (m_files.isEmpty())
        return;
    forEachReferenceForm(stored, m_rootPrefix, [this](const QString &form) {
        const auto it = m_files.constFind(form);
        if (it != m_files.cend() && it->folder >= 0)
            folders[it->folder].named[it->file] = true;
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
        const auto owned = m_byOwner.constFind(uuid);
        if (owned == m_byOwner.cend())
            return;
        for (const int at : *owned) {
            const QString &key = folders.at(at).ownerKey;
            if (key.size() != kind.size() + 1 + uuid.size() || !key.startsWith(kind) || key.at(kind.size()) != QLatin1Char('_'))
                continue;
            if (std::optional<QString> file = fileFor(at, rel))
                folders[at].awaited.insert(std::move(*file));
        }
    };
    for (const Owner &owner : owners)
        visit(QLatin1String(owner.kind), owner.uuid.toString());
    // And the owner its top folder below photos/ names.
    if (!rel.startsWith(QLatin1String("photos/")))
        return;
    const qsizetype end = rel.indexOf(QLatin1Char('/'), 7);
    const QStringView top = QStringView(rel).mid(7, end < 0 ? -1 : end - 7);
    for (const char *kind : {"bonsai", "pot", "travail"}) {
        const QLatin1String k(kind);
        if (!top.startsWith(k) || top.size() <= k.size() || top.at(k.size()) != QLatin1Char('_'))
            continue;
        const QStringView rest = top.mid(k.size() + 1);
        const qsizetype cut = rest.indexOf(QLatin1Char('_'));
        visit(k, (cut < 0 ? rest : rest.left(cut)).toString());
        return;
    }
}

std::optional<QString> PhotoFolderScan::fileFor(int at, const QString &rel)
{
    Folder &folder = folders[at];
    // Below the owner folder the layout is kept (faces/, travaux/…).
    if (rel.startsWith(QLatin1String("photos/"))) {
        const qsizetype slash = rel.indexOf(QLatin1Char('/'), 7);
        if (slash > 0) {
            const QStringView tail = QStringView(rel).mid(slash + 1);
            // The folder's path is clean: a plain tail keeps the whole so.
            QString joined;
            joined.reserve(folder.path.size() + 1 + tail.size());
            joined.append(folder.path).append(QLatin1Char('/')).append(tail);
            const auto it = m_files.constFind(isPlainRelative(tail) ? QDir::toNativeSeparators(joined) : normAbs(joined));
            if (it != m_files.cend() && it->folder == at)
                return it.key();
        }
    }
    // Else the one file of that name in the folder.
    const QStringView name = QStringView(rel).mid(rel.lastIndexOf(QLatin1Char('/')) + 1);
    qsizetype found = -1;
    if (folder.files.size() > kIndexedFolder) {
        if (!folder.byName) {
            auto byName = std::make_shared<QHash<QString, int>>();
            for (int i = 0; i < folder.files.size(); ++i) {
                QString f = folder.files.at(i);
                f.replace(QLatin1Char('\\'), QLatin1Char('/'));
                const QString n = fileNameOf(f);
                const auto it = byName->find(n);
                if (it == byName->end())
                    byName->insert(n, i);
                else
                    *it = -1;
            }
            folder.byName = std::move(byName);
        }
        found = folder.byName->value(name.toString(), -1);
    } else {
        for (qsizetype i = 0; i < folder.files.size(); ++i) {
            const QString &f = folder.files.at(i);
            const qsizetype before = f.size() - name.size() - 1;
            if (!f.endsWith(name) || (before >= 0 && f.at(before) != QLatin1Char('/') && f.at(before) != QLatin1Char('\\')))
                continue;
            if (found >= 0) {
                found = -1;
                break;
            }
            found = i;
        }
    }
    if (found < 0)
        return std::nullopt;
    return normAbs(folder.files.at(found));
}

void PhotoFolderScan::reportFolders(QList<AuditIssue> &issues,
                                    const std::function<std::optional<QString>(const QString &)> &ownerLabel) const
{
    for (const Folder &folder : folders) {
        qsizetype counted = 0, referencedCount = 0;
        for (qsizetype i = 0; i < folder.files.size(); ++i) {
            const QString &f = folder.files.at(i);
            if (extensionOf(f.mid(f.lastIndexOf(QLatin1Char('/')) + 1)).isEmpty())
                continue;
            ++counted;
            if (folder.named.at(i))
                ++referencedCount;
        }
        const std::optional<QString> owner =
            folder.ownerKey.isEmpty() ? std::nullopt : ownerLabel(folder.ownerKey);
        if (!folder.awaited.isEmpty()) {
            // Pictures found again, with rows naming another place: a rename
            // cut short. Their rows are to follow them; nothing is deleted.
            AuditIssue issue(Sev::warning, QStringLiteral("Dossier à relier"),
                             QStringLiteral("Dossier « %1 » (%2) : %3 de %4 enregistrée%5 à un autre emplacement, "
                                            "introuvable%5, se trouve%6 ici — à relier à ce dossier")
                                 .arg(folder.name, countText(counted, QStringLiteral("fichier")),
                                      countText(folder.awaited.size(), QStringLiteral("photo")), owner ? *owner : folder.name,
                                      pluralEnding(folder.awaited.size()), pluralEnding(folder.awaited.size(), QStringLiteral("nt"))));
            issue.setRelinkFolder(folder.path);
            issues.append(issue);
        } else if (counted == 0) {
            issues.append(AuditIssue(Sev::info, QStringLiteral("Dossier vide"),
                                     QStringLiteral("Dossier « %1 » est vide").arg(folder.name)));
        } else if (referencedCount == 0 && owner) {
            issues.append(AuditIssue(Sev::warning, QStringLiteral("Dossier sans référence"),
                                     QStringLiteral("Dossier « %1 » (%2) sans aucune référence en base, mais il "
                                                    "porte l’identifiant de %3 : il est conservé")
                                         .arg(folder.name, countText(counted, QStringLiteral("fichier")), *owner)));
        } else if (referencedCount == 0) {
            AuditIssue issue(Sev::warning, QStringLiteral("Dossier orphelin"),
                             QStringLiteral("Dossier « %1 » (%2) sans aucune référence en base")
                                 .arg(folder.name, countText(counted, QStringLiteral("fichier"))));
            issue.setFolderPath(folder.path);
            issues.append(issue);
        }
        for (qsizetype i = 0; i < folder.files.size(); ++i) {
            const QString &f = folder.files.at(i);
            const QString name = f.mid(f.lastIndexOf(QLatin1Char('/')) + 1);
            const QString ext = extensionOf(name).toLower();
            if ((ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("png")
                 || ext == QLatin1String("webp"))
                && !folder.named.at(i) && !folder.awaited.contains(normAbs(f))) {
                AuditIssue issue(Sev::info, QStringLiteral("Fichier photo non référencé"), name);
                issue.setFilePath(f);
                issues.append(issue);
            }
        }
    }
    // The folders after one that could not be read are not scanned.
    if (error)
        throw std::runtime_error(error->toStdString());
}
