#include "services/audit/photo_folder_scan.h"

#include "services/audit/audit_internal.h"
#include "storage/app_paths.h"
#include "utils/errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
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

} // namespace

void PhotoFolderScan::setReadableCheckForTesting(std::function<bool(const QString &)> check)
{
    readableCheck() = std::move(check);
}

void PhotoFolderScan::listFiles(const QString &dir, QStringList &out)
{
    if (!isReadableFolder(dir))
        throw std::runtime_error(QStringLiteral("dossier illisible : %1").arg(dir).toStdString());
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QFileInfo e = it.nextFileInfo();
        if (e.isSymLink())
            continue;
        if (e.isDir())
            listFiles(e.filePath(), out);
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
        QList<QFileInfo> skipped;
        QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            const QFileInfo e = it.nextFileInfo();
            if (e.isSymLink())
                continue;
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
                listFiles(folder.path, folder.files);
                folder.named.fill(false, folder.files.size());
                const int at = int(folders.size());
                for (int i = 0; i < folder.files.size(); ++i)
                    add(folder.files.at(i), {at, i});
                if (!folder.ownerKey.isEmpty())
                    m_byOwner[folder.ownerKey].append(at);
                folders << std::move(folder);
            }
        }
        // Never reported, but their pictures exist all the same.
        for (const QFileInfo &e : std::as_const(skipped)) {
            try {
                QStringList found;
                listFiles(e.filePath(), found);
                for (const QString &f : std::as_const(found))
                    add(f, {});
            } catch (const std::exception &) {
            }
        }
    } catch (const std::exception &e) {
        error = errorText(e);
    }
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

void PhotoFolderScan::addMissing(const QString &stored, const QStringList &ownerKeys)
{
    if (m_byOwner.isEmpty() || stored.isEmpty())
        return;
    const PhotoFolderRelink::MissingRef ref =
        PhotoFolderRelink::missingRef(stored, QSet<QString>(ownerKeys.cbegin(), ownerKeys.cend()));
    for (const QString &key : ref.ownerKeys) {
        const auto owned = m_byOwner.constFind(key);
        if (owned == m_byOwner.cend())
            continue;
        for (const int at : *owned) {
            Folder &folder = folders[at];
            if (!folder.index)
                folder.index = std::make_shared<const PhotoFolderRelink::FolderFiles>(folder.path, folder.files);
            if (const std::optional<QString> file = folder.index->find(ref.rel))
                folder.awaited.insert(normAbs(*file));
        }
    }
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
                             QStringLiteral("Dossier « %1 » (%2 fichier(s)) : %3 photo(s) de %4 enregistrée(s) à un "
                                            "autre emplacement, introuvable(s), se trouvent ici — à relier à ce dossier")
                                 .arg(folder.name, QString::number(counted), QString::number(folder.awaited.size()),
                                      owner ? *owner : folder.name));
            issue.relinkFolder = folder.path;
            issues.append(issue);
        } else if (counted == 0) {
            issues.append(AuditIssue(Sev::info, QStringLiteral("Dossier vide"),
                                     QStringLiteral("Dossier « %1 » est vide").arg(folder.name)));
        } else if (referencedCount == 0 && owner) {
            issues.append(AuditIssue(Sev::warning, QStringLiteral("Dossier sans référence"),
                                     QStringLiteral("Dossier « %1 » (%2 fichier(s)) sans aucune référence en base, mais il "
                                                    "porte l’identifiant de %3 : il est conservé")
                                         .arg(folder.name, QString::number(counted), *owner)));
        } else if (referencedCount == 0) {
            AuditIssue issue(Sev::warning, QStringLiteral("Dossier orphelin"),
                             QStringLiteral("Dossier « %1 » (%2 fichier(s)) sans aucune référence en base")
                                 .arg(folder.name, QString::number(counted)));
            issue.folderPath = folder.path;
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
                issue.filePath = f;
                issues.append(issue);
            }
        }
    }
    // The folders after one that could not be read are not scanned.
    if (error)
        throw std::runtime_error(error->toStdString());
}
