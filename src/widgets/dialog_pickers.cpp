#include "widgets/dialog_pickers.h"

#include "platform/pickers.h"
#include "storage/settings_service.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QApplication>
#include <QFileDialog>

namespace ormelune {

namespace {

QString nameFilter(const Pickers::Request &request)
{
    if (request.extensions.isEmpty())
        return QStringLiteral("Tous les fichiers (*)");
    QStringList patterns;
    for (const QString &ext : request.extensions) {
        patterns << QStringLiteral("*.") + ext.toLower() << QStringLiteral("*.") + ext.toUpper();
    }
    const QString label = request.kind == Pickers::Request::Kind::Images ? QStringLiteral("Images")
                                                                          : QStringLiteral("Fichiers");
    return QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
}

// The last folders live in the per-user settings, so the next start opens
// where the grower left off. Neither reading nor writing them may stop a pick.
void installFolderMemory()
{
    Pickers::setFolderMemory(
        [](const QString &key) {
            try {
                return SettingsService::lastPickerFolder(key);
            } catch (const std::exception &e) {
                Log::console(QStringLiteral("⚠️ Dernier dossier illisible : ") + errorText(e));
                return QString();
            }
        },
        [](const QString &key, const QString &folder) {
            try {
                SettingsService::setLastPickerFolder(key, folder);
            } catch (const std::exception &e) {
                Log::console(QStringLiteral("⚠️ ") + errorText(e));
            }
        });
}

} // namespace

void installDialogPickers()
{
    installFolderMemory();
    Pickers::setProvider([](const Pickers::Request &request) -> std::optional<QStringList> {
        QWidget *parent = QApplication::activeWindow();
        switch (request.kind) {
        case Pickers::Request::Kind::Folder: {
            const QString dir = QFileDialog::getExistingDirectory(
                parent, request.title.isEmpty() ? QStringLiteral("Choisir un dossier") : request.title,
                request.startFolder);
            if (dir.isEmpty())
                return std::nullopt;
            return QStringList{dir};
        }
        case Pickers::Request::Kind::Files:
        case Pickers::Request::Kind::Images: {
            const QString title = request.title.isEmpty() ? QStringLiteral("Choisir un fichier") : request.title;
            QStringList files;
            if (request.multiple)
                files = QFileDialog::getOpenFileNames(parent, title, request.startFolder, nameFilter(request));
            else if (QString f = QFileDialog::getOpenFileName(parent, title, request.startFolder, nameFilter(request));
                     !f.isEmpty())
                files << f;
            if (files.isEmpty())
                return std::nullopt;
            return files;
        }
        }
        return std::nullopt;
    });
}

} // namespace ormelune
