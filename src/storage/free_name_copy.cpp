/*
 * Puts a file into a folder under the first name not yet taken, from a series that starts with the
 * wanted name and goes on with a time stamp and a counter. The copy hands the whole series to
 * AppFile, while the move walks it here and lets a rename that never replaces decide each attempt.
 */
#include "storage/free_name_copy.h"

#include "platform/clock.h"
#include "storage/app_file.h"
#include "storage/safe_file.h"
#include "utils/errors.h"

#include <QFileInfo>

namespace ormelune {

namespace {

// "notes.pdf" → ("notes", ".pdf"); "archive" → ("archive", "").
std::pair<QString, QString> splitExtension(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a leading dot (0), so ".profile" stays whole. Only the last dot
    // counts: "a.tar.gz" gives "a.tar" and ".gz".
    if (dot <= 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot)};
}

// The names tried for `fileName`, one per attempt: its own, then
// "<name>_<milliseconds><.ext>", "<name>_<milliseconds>_2<.ext>", …
std::function<QString(int)> nameSeries(const QString &fileName)
{
    const auto [stem, ext] = splitExtension(fileName);
    // Read once, so one series shares one stamp: at 1700 ms, "notes.pdf" is followed by
    // "notes_1700.pdf", then "notes_1700_2.pdf". The lambda outlives this call and therefore
    // captures copies.
    const QString stamp = QString::number(Clock::nowMs());
    return [fileName, stem, ext, stamp](int attempt) {
        if (attempt == 0)
            return fileName;
        if (attempt == 1)
            return stem + QLatin1Char('_') + stamp + ext;
        return stem + QLatin1Char('_') + stamp + QLatin1Char('_') + QString::number(attempt) + ext;
    };
}

} // namespace

QString copyUnderFreeName(const QString &absSource, const QString &absFolder)
{
    const QString fileName = QFileInfo(absSource).fileName();
    if (fileName.isEmpty())
        throw AppError::forGrower(QStringLiteral("Fichier source invalide : ") + absSource);
    return AppFile::copyToFreeName(absSource, absFolder, nameSeries(fileName));
}

QString moveUnderFreeName(const QString &absFile, const QString &fileName, const QString &absFolder,
                          const std::function<void(const QString &absDest)> &beforeTaking)
{
    const auto nameFor = nameSeries(fileName);
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const QString name = nameFor(attempt);
        const QString dest = absFolder + QLatin1Char('/') + name;
        // exists() is false for a link with a missing target, yet the name is taken; hence the
        // second test.
        if (QFileInfo::exists(dest) || QFileInfo(dest).isSymLink())
            continue;
        // Another file may take the name after the test above. The rename then returns false and
        // the loop goes on, so the callback can hear names that are not used in the end.
        beforeTaking(dest);
        if (SafeFile::renameWithoutReplacing(absFile, dest))
            return name;
    }
    throw AppError::forGrower(QStringLiteral("Aucun nom libre pour « %1 » dans « %2 »").arg(fileName, absFolder));
}

} // namespace ormelune
