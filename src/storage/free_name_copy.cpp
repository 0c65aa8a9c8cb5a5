#include "storage/free_name_copy.h"

#include "platform/clock.h"
#include "storage/app_file.h"
#include "utils/errors.h"

#include <QFileInfo>

namespace ormelune {

namespace {

// "notes.pdf" → ("notes", ".pdf"); "archive" → ("archive", "").
std::pair<QString, QString> splitExtension(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot)};
}

} // namespace

QString copyUnderFreeName(const QString &absSource, const QString &absFolder)
{
    const QString fileName = QFileInfo(absSource).fileName();
    if (fileName.isEmpty())
        throw AppError::forGrower(QStringLiteral("Fichier source invalide : ") + absSource);
    const auto [stem, ext] = splitExtension(fileName);
    const QString stamp = QString::number(Clock::nowMs());
    return AppFile::copyToFreeName(absSource, absFolder, [&](int attempt) {
        if (attempt == 0)
            return fileName;
        if (attempt == 1)
            return stem + QLatin1Char('_') + stamp + ext;
        return stem + QLatin1Char('_') + stamp + QLatin1Char('_') + QString::number(attempt) + ext;
    });
}

} // namespace ormelune
