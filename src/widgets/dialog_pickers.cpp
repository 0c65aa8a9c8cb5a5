#include "widgets/dialog_pickers.h"

#include "platform/pickers.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>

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

} // namespace

void installDialogPickers()
{
    Pickers::setProvider([](const Pickers::Request &request) -> std::optional<QStringList> {
        QWidget *parent = QApplication::activeWindow();
        switch (request.kind) {
        case Pickers::Request::Kind::Folder: {
            const QString dir = QFileDialog::getExistingDirectory(
                parent, request.title.isEmpty() ? QStringLiteral("Choisir un dossier") : request.title,
                QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
            if (dir.isEmpty())
                return std::nullopt;
            return QStringList{dir};
        }
        case Pickers::Request::Kind::Files:
        case Pickers::Request::Kind::Images: {
            const QString title = request.title.isEmpty()
                                      ? (request.kind == Pickers::Request::Kind::Images
                                             ? QStringLiteral("Choisir des photos")
                                             : QStringLiteral("Choisir un fichier"))
                                      : request.title;
            const QString start = QStandardPaths::writableLocation(
                request.kind == Pickers::Request::Kind::Images ? QStandardPaths::PicturesLocation
                                                               : QStandardPaths::DocumentsLocation);
            QStringList files;
            if (request.multiple)
                files = QFileDialog::getOpenFileNames(parent, title, start, nameFilter(request));
            else if (QString f = QFileDialog::getOpenFileName(parent, title, start, nameFilter(request)); !f.isEmpty())
                files << f;
            if (files.isEmpty())
                return std::nullopt;
            return files;
        }
        }
        return std::nullopt;
    });
}
