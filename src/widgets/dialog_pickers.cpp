/*
 * Puts Qt's file dialogs behind the Pickers interface. Installation registers a pair of callbacks
 * that read and write the remembered folders through SettingsService, then a provider that turns a
 * request into a dialog and returns the chosen paths, or nothing. Folder, file and image requests
 * share one routine and differ in mode, title and filter. That routine sizes the dialog, runs it
 * modally and gives the keyboard back before it reports the choice.
 */
#include "widgets/dialog_pickers.h"

#include "platform/pickers.h"
#include "storage/settings_service.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QScreen>
#include <algorithm>

namespace ormelune {

namespace {

QString nameFilter(const Pickers::Request &request)
{
    // Without extensions, no file is filtered out. Otherwise each one is listed in lower and upper
    // case, for systems where name matching depends on case: "jpg" in an image request gives
    // "Images (*.jpg *.JPG)". Extensions come without their dot, which is added here.
    if (request.extensions.isEmpty())
        return QStringLiteral("Tous les fichiers (*)");
    QStringList patterns;
    for (const QString &ext : request.extensions) {
        patterns << QStringLiteral("*.") + ext.toLower() << QStringLiteral("*.") + ext.toUpper();
    }
    const QString label =
        request.kind == Pickers::Request::Kind::Images ? QStringLiteral("Images") : QStringLiteral("Fichiers");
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
                // An unreadable setting counts as no remembered folder: the exception ends here
                // and Pickers receives an empty string.
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Dernier dossier illisible : ") + errorText(e));
                return QString();
            }
        },
        [](const QString &key, const QString &folder) {
            try {
                SettingsService::setLastPickerFolder(key, folder);
            } catch (const std::exception &e) {
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ ") + errorText(e));
            }
        });
}

// Qt's own dialog opens at a fixed small size whatever the screen: sized
// here, then run.
std::optional<QStringList> runFileDialog(QWidget *parent, const QString &title, const QString &startFolder,
                                         const QString &filter, QFileDialog::FileMode mode)
{
    QFileDialog dialog(parent, title, startFolder, filter);
    dialog.setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        dialog.resize(fileDialogSize(dialog.sizeHint(), screen->availableGeometry()));
    // Both are noted before exec(), which moves the focus to the dialog. Its nested event loop can
    // also delete widgets, hence pointers that turn null.
    const QPointer<QWidget> window = parent ? parent->window() : nullptr;
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const int result = dialog.exec();
    const QStringList chosen = dialog.selectedFiles();
    dialog.hide();
    // The window the pick came from takes the keyboard back at once, chosen
    // or not: what the choice opens next (a page, a job) must not find it
    // still with a dialog that is gone.
    if (window && window->isVisible()) {
        window->activateWindow();
        if (focused && focused->window() == window && focused->isVisible() && focused->isEnabled())
            focused->setFocus(Qt::OtherFocusReason);
    }
    // The result decides, not the list: selectedFiles() can hold a path even after a cancel.
    if (result != QDialog::Accepted)
        return std::nullopt;
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen;
}

} // namespace

QSize fileDialogSize(const QSize &hint, const QRect &available)
{
    // The lower bound is applied first and the screen's limit last, so the limit wins. With a hint
    // of 640×480, a free area of 1920×1040 gives 1344×780, while one of 600×400 gives 600×400.
    const int width = std::min(std::max(hint.width(), available.width() * 7 / 10), available.width());
    const int height = std::min(std::max(hint.height(), available.height() * 3 / 4), available.height());
    return {width, height};
}

void installDialogPickers()
{
    installFolderMemory();
    Pickers::setProvider([](const Pickers::Request &request) -> std::optional<QStringList> {
        // Null when no window of the program is active; the dialog then has no parent and is sized
        // for the primary screen.
        QWidget *parent = QApplication::activeWindow();
        switch (request.kind) {
        case Pickers::Request::Kind::Folder: {
            const std::optional<QStringList> dir =
                runFileDialog(parent, request.title.isEmpty() ? QStringLiteral("Choisir un dossier") : request.title,
                              request.startFolder, QString(), QFileDialog::Directory);
            if (!dir)
                return std::nullopt;
            return QStringList{dir->first()};
        }
        case Pickers::Request::Kind::Files:
        case Pickers::Request::Kind::Images: {
            const QString title = request.title.isEmpty() ? QStringLiteral("Choisir un fichier") : request.title;
            return runFileDialog(parent, title, request.startFolder, nameFilter(request),
                                 request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        }
        }
        return std::nullopt;
    });
}

} // namespace ormelune
