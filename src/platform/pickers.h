#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ormelune {

// File, folder and gallery pickers. The core only asks; the user interface
// installs the real dialogs at start-up, and tests queue the answers a user
// would give. With nothing installed and nothing queued, every pick is
// cancelled.
//
// Each kind of pick opens where the last one of its kind was made (kept
// through the folder memory the program installs, so across starts), else
// in the usual folder (Pictures, Documents), else in the home folder: a
// dialog given a folder that does not exist shows its name as a file name.
class Pickers
{
public:
    struct Request
    {
        enum class Kind
        {
            Folder,
            Files,
            Images
        } kind = Kind::Files;
        QString title;
        QStringList extensions; // lower-case, without dot; empty = any file
        bool multiple = false;
        QString startFolder; // an existing folder, filled in by Pickers
    };
    // Absent = cancelled; otherwise the chosen absolute paths (one for a folder).
    using Provider = std::function<std::optional<QStringList>(const Request &)>;
    // Reads and writes the last folder of a kind of pick by its key
    // ("folder", "files", "images"); an empty text is no folder.
    using FolderReader = std::function<QString(const QString &key)>;
    using FolderWriter = std::function<void(const QString &key, const QString &folder)>;

    static std::optional<QString> pickFolder(const QString &title);
    static QStringList pickFiles(const QString &title, const QStringList &extensions, bool multiple);
    static QStringList pickImages(bool multiple);

    static void setProvider(Provider provider);
    // Without one installed, the last folders are kept for this run only.
    static void setFolderMemory(FolderReader read, FolderWriter write);
    // The folder a pick of that kind opens in now.
    static QString startFolder(Request::Kind kind);

    // Test seam: the next picks answer these, in order (absent = cancel).
    static void queueAnswer(std::optional<QStringList> answer);
    static void clearQueuedAnswers();
    static QList<Request> requestsSeen();

private:
    static std::optional<QStringList> ask(Request request);
};

} // namespace ormelune
