/*
 * Copies a file into a folder without overwriting what is there, and returns the name it ended up
 * with, not the full path. Each candidate name is claimed by creating an empty file, which the
 * copy then replaces; a failed copy gives the name back.
 */
#include "repositories/free_name_copy.h"

#include "platform/clock.h"
#include "services/app_file.h"
#include "utils/errors.h"

#include <QFile>
#include <QFileInfo>

namespace {

// "notes.pdf" → ("notes", ".pdf"); "archive" → ("archive", "").
std::pair<QString, QString> splitExtension(const QString &fileName)
{
    // The last dot counts, so "a.tar.gz" splits into "a.tar" and ".gz". A dot in first place
    // starts a hidden file's name and no extension: ".profile" stays whole.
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
        throw AppError(QStringLiteral("❌ Fichier source invalide : ") + absSource);
    if (!QFileInfo(absSource).isFile())
        throw AppError(QStringLiteral("❌ Fichier introuvable : ") + absSource);

    const auto [stem, ext] = splitExtension(fileName);
    // Read once, so that all attempts share it: "notes.pdf", then "notes_1700000000000.pdf", then
    // "notes_1700000000000_2.pdf".
    const QString stamp = QString::number(Clock::nowMs());
    for (int attempt = 0; attempt < 10000; ++attempt) {
        QString candidate = fileName;
        if (attempt == 1)
            candidate = stem + QLatin1Char('_') + stamp + ext;
        else if (attempt > 1)
            candidate = stem + QLatin1Char('_') + stamp + QLatin1Char('_') + QString::number(attempt) + ext;
        const QString dest = absFolder + QLatin1Char('/') + candidate;
        // exists() is false for a link whose target is missing, yet the name is taken.
        if (QFileInfo::exists(dest) || QFileInfo(dest).isSymLink())
            continue;
        // Creating the file exclusively claims the name.
        QFile claim(dest);
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(dest))
                continue;   // taken in the meantime
            throw AppError(QStringLiteral("❌ Impossible d'écrire « %1 » : %2").arg(dest, claim.errorString()));
        }
        claim.close();
        try {
            AppFile::copyFileAtomically(absSource, dest);
        } catch (...) {
            // Removes the empty claim, which would otherwise pass for a copied file.
            QFile::remove(dest);
            throw;
        }
        return candidate;
    }
    throw AppError(QStringLiteral("❌ Aucun nom libre pour « %1 » dans %2").arg(fileName, absFolder));
}
