/*
 * Judges a picture file by its bytes. JPEG data goes to JpegCheck, and other formats are fully
 * decoded by QImageReader under the image provider's memory limit. Each refusal passes through one
 * helper, which logs the path and technical detail and returns only the reason, and require turns
 * that reason into an AppError.
 */
#include "services/photos/picture_check.h"

#include "platform/jpeg_check.h"
#include "services/photos/app_image_provider.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace ormelune {

namespace {

QString quoted(const QString &path)
{
    return QStringLiteral("« %1 »").arg(QFileInfo(path).fileName());
}

std::optional<QString> refusedForTheLog(const QString &path, const QString &reason, const QString &detail)
{
    LOG_CONSOLE(Warning,
                QStringLiteral("⚠️ Photo refusée (%1) : %2%3")
                    .arg(reason, path, detail.isEmpty() ? QString() : QStringLiteral(" — ") + detail));
    return reason;
}

} // namespace

std::optional<QString> PictureCheck::refusal(const QString &path)
{
    const QFileInfo info(path);
    // A folder fails this test too, so it gets the same reason as a missing path.
    if (!info.isFile())
        return refusedForTheLog(
            path, QStringLiteral("la photo choisie est introuvable (%1), choisissez-la de nouveau").arg(quoted(path)),
            {});
    if (info.size() == 0)
        return refusedForTheLog(path, QStringLiteral("%1 est un fichier vide").arg(quoted(path)), {});
    const QString notPicture = QStringLiteral("%1 n’est pas une image lisible").arg(quoted(path));
    const QString damaged = QStringLiteral("%1 est une image incomplète ou endommagée").arg(quoted(path));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refusedForTheLog(path, QStringLiteral("%1 ne peut pas être lu").arg(quoted(path)), file.errorString());
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format.isEmpty() || !reader.canRead())
        return refusedForTheLog(path, notPicture, reader.errorString());
    // Comes from the header, before any pixel is decoded, and is invalid when the format does not
    // tell it.
    const QSize size = reader.size();

    if (format == "jpeg") {
        // Mapped, not read: a photo of tens of megabytes costs no memory.
        const uchar *bytes = file.map(0, file.size());
        // Declared outside the fallback because bytes may point into it until the check ends.
        QByteArray copy;
        if (!bytes) {
            // Reading the header may have moved the position, and readAll from there would miss
            // the start of the file.
            file.seek(0);
            copy = file.readAll();
            bytes = reinterpret_cast<const uchar *>(copy.constData());
        }
        QString detail;
        const JpegCheck::Outcome outcome = JpegCheck::check(bytes, file.size(), &detail);
        if (outcome == JpegCheck::Outcome::Whole)
            return std::nullopt;
        return refusedForTheLog(path, outcome == JpegCheck::Outcome::Damaged ? damaged : notPicture, detail);
    }

    // Other kinds are decoded as the views decode them, within the same
    // memory: what passes here can be shown.
    reader.setAllocationLimit(AppImageProvider::kAllocationLimitMb);
    // Counts four bytes per pixel. Widening to qint64 first matters: 30000 × 30000 × 4 is 3.6
    // billion, past a 32-bit int. Testing before the decode also gives size its own reason instead
    // of "damaged".
    if (size.isValid()
        && qint64(size.width()) * size.height() * 4 > qint64(AppImageProvider::kAllocationLimitMb) * 1024 * 1024)
        return refusedForTheLog(path, QStringLiteral("%1 est une image trop grande pour être lue").arg(quoted(path)),
                                QStringLiteral("%1×%2").arg(size.width()).arg(size.height()));
    const QImage image = reader.read();
    // A header that gave a size but pixels that fail means a damaged picture; without a size, the
    // file is not called a picture at all.
    if (image.isNull())
        return refusedForTheLog(path, size.isValid() ? damaged : notPicture, reader.errorString());
    return std::nullopt;
}

void PictureCheck::require(const QString &path)
{
    if (const std::optional<QString> why = refusal(path))
        throw AppError::forGrower(*why);
}

} // namespace ormelune
