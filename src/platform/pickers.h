#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// File, folder and gallery pickers. The core only asks; the user interface
// installs the real dialogs at start-up, and tests queue the answers a user
// would give. With nothing installed and nothing queued, every pick is
// cancelled.
class Pickers
{
public:
    struct Request
    {
        enum class Kind { Folder, Files, Images } kind = Kind::Files;
        QString title;
        QStringList extensions;   // lower-case, without dot; empty = any file
        bool multiple = false;
    };
    // Absent = cancelled; otherwise the chosen absolute paths (one for a folder).
    using Provider = std::function<std::optional<QStringList>(const Request &)>;

    static std::optional<QString> pickFolder(const QString &title);
    static QStringList pickFiles(const QString &title, const QStringList &extensions, bool multiple);
    static QStringList pickImages(bool multiple);

    static void setProvider(Provider provider);

    // Test seam: the next picks answer these, in order (absent = cancel).
    static void queueAnswer(std::optional<QStringList> answer);
    static void clearQueuedAnswers();
    static QList<Request> requestsSeen();

private:
    static std::optional<QStringList> ask(const Request &request);
};
