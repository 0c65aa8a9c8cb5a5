#include "services/catalogue/espece_attachments.h"

#include "repositories/espece_document_repository.h"
#include "repositories/espece_document_writes.h"
#include "storage/free_name_copy.h"
#include "storage/safe_file.h"
#include "storage/unfinished_removals.h"
#include "storage/work_folder.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QDir>
#include <QFileInfo>

namespace ormelune {

namespace {

ORMELUNE_SEAM(StepHook, void(const char *step));

void reached(const char *step)
{
    StepHook::reached(step);
}

} // namespace

namespace EspeceAttachments {

EspeceDocument attach(const QString &especeUuid, const QString &sourcePath)
{
    const int dot = sourcePath.lastIndexOf(QLatin1Char('.'));
    const QString type = dot >= 0 ? sourcePath.mid(dot + 1).toLower() : QString();
    const QString fileName = QFileInfo(sourcePath).fileName();
    if (fileName.isEmpty())
        throw AppError::forGrower(QStringLiteral("Fichier source invalide : ") + sourcePath);
    const QString folder = EspeceDocumentRepository::folderFor(especeUuid);
    // Copied first into the collection's work folder, on the same disk: a
    // copy killed on the way stays there, which the next start empties.
    const std::unique_ptr<QTemporaryDir> work = WorkFolder::make(QStringLiteral("piece_jointe_"));
    const QString whole = work->path() + QLatin1Char('/') + fileName;
    SafeFile::createCopy(sourcePath, whole, work->path(), SafeFile::NewCopy::Copy, SafeFile::Flush::Now);
    reached("copie privée");
    // Noted before it takes its place beside the others and forgotten once
    // its row is written: a start after a kill in between removes it, as no
    // row names it.
    QString note;
    QString name;
    try {
        name = moveUnderFreeName(whole, fileName, folder, [&note](const QString &dest) {
            UnfinishedRemovals::forget(note);
            note = UnfinishedRemovals::note(UnfinishedRemovals::Kind::Attachments, {dest});
        });
    } catch (...) {
        UnfinishedRemovals::forget(note);
        throw;
    }
    reached("copie placée");
    const QString copy = QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
    LOG_DEV(Info, QStringLiteral("📎 Fichier copié : %1 → %2").arg(sourcePath, copy));
    const EspeceDocument document(especeUuid, copy, type);
    try {
        EspeceDocumentWrites::insertDocument(document);
    } catch (...) {
        // No row names the copy: it would stay in the folder for nothing.
        LOG_DEV(Warning,
                QStringLiteral("⚠️ [EspeceAttachments] pièce jointe non enregistrée, copie retirée : ") + copy);
        EspeceDocumentRepository::deleteFile(copy);
        UnfinishedRemovals::forget(note);
        throw;
    }
    reached("ligne écrite");
    UnfinishedRemovals::forget(note);
    return document;
}

void remove(const EspeceDocument &document)
{
    EspeceDocumentWrites::deleteDocument(document);
}

void removeByUuid(const QString &uuid)
{
    if (const auto document = EspeceDocumentRepository::instance().fetchByUuid(uuid))
        remove(*document);
}

void setStepHookForTesting(std::function<void(const char *step)> hook)
{
    StepHook::set(std::move(hook));
}

} // namespace EspeceAttachments

} // namespace ormelune
