#pragma once

#include "models/app_config.h"
#include "utils/errors.h"

#include <QString>
#include <functional>
#include <optional>

namespace ormelune {

// The configured folder of the collection cannot serve as it stands: a
// chosen folder that is not there (a disk not plugged in, a folder moved),
// or a portable folder that cannot take files. Nothing was created or opened
// in its place: the grower decides.
class CollectionFolderError : public AppError
{
public:
    enum class Kind
    {
        Missing,
        PortableUnusable
    };
    // `cause`: why a portable folder cannot serve, French, without mark.
    CollectionFolderError(Kind kind, QString folder, QString cause = {});

    Kind kind() const noexcept { return m_kind; }
    const QString &folder() const noexcept { return m_folder; }
    const QString &cause() const noexcept { return m_cause; }

private:
    Kind m_kind;
    QString m_folder;
    QString m_cause;
};

// The collection's folder has gone while the program runs (its disk
// unplugged, the folder moved away): nothing is created in its place. For
// the log; the grower is told the disk problem.
class CollectionGoneError : public AppError
{
public:
    explicit CollectionGoneError(const QString &root);
};

// Resolves the data root once at start-up, hands out its standard folders and
// converts between absolute paths and the root-relative paths stored in the
// database ("/" separators; stored "\" are read as "/").
class AppPaths
{
public:
    // What init() does with a chosen folder (customFs) that is not there.
    enum class MissingRoot
    {
        refuse, // CollectionFolderError: it may be a disk not plugged in
        create, // the grower asked for a new collection there
    };
    // Throws CollectionFolderError when the configured folder cannot serve,
    // AppError for a configuration that names no usable folder.
    static void init(MissingRoot missing = MissingRoot::refuse);
    static QString getRoot();
    static QString getDefaultRoot();
    static QString getDatabasePath();
    static QString getPhotosDir();
    static QString getHomePhotosDir();
    static QString getExportDir();
    static QString getBiblioDocumentsDir();
    static QString getEspeceDocumentsDir();
    static void ensureAllFoldersExist();
    // Throws CollectionGoneError when the data root, once resolved, is no
    // longer a folder: the folders of a collection are made only inside it,
    // never again at an empty mount point.
    static void requireRoot();

    static QString toAbsPath(const QString &relPath);
    static QString toRelPath(const QString &path);
    static bool isRelative(const QString &path);

    // The cached root, when one is known (no resolution, no side effect).
    static std::optional<QString> cachedRoot();

    static void resetForTesting();
    // Test seam: stands for the check that a folder can take files (empty
    // function = the real check), so a folder that refuses writing can be
    // played whoever runs the tests.
    static void setWritableCheckForTesting(std::function<bool(const QString &folder)> check);

private:
    static QString resolveRootFromConfig(MissingRoot missing);
};

} // namespace ormelune
