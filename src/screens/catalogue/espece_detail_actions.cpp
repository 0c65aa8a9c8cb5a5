// What the grower does from a species' sheet to its pictures and documents:
// view, add and delete pictures, attach, open and remove documents.
#include "screens/catalogue/espece_detail_screen.h"

#include "models/espece_expert_data.h"
#include "platform/external_opener.h"
#include "platform/pickers.h"
#include "repositories/biblio_document_repository.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_type_repository.h"
#include "repositories/espece_document_repository.h"
#include "repositories/espece_repository.h"
#include "repositories/photo_repository.h"
#include "screens/catalogue/espece_detail_sections.h"
#include "screens/catalogue/espece_detail_widgets.h"
#include "screens/catalogue/espece_edit_screen.h"
#include "screens/catalogue/espece_sheet_read.h"
#include "screens/catalogue/text_viewer_screen.h"
#include "services/catalogue/espece_attachments.h"
#include "services/catalogue/espece_service.h"
#include "services/photos/photo_deletion.h"
#include "services/photos/photo_service.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/photo_viewer.h"
#include "widgets/routes.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

// Opens the viewer on the sheet's pictures, starting at the one given. The viewer reports back
// through callbacks for a changed cover, a picture to delete and its closing. Each holds the sheet
// through a QPointer and does nothing once the sheet is gone.
void EspeceDetailScreen::openEspeceViewer(const QString &path, double aspect)
{
    Navigator *nav = Navigator::of(this);
    if (!m_espece || m_photos.isEmpty() || !nav)
        return;
    const QStringList paths = m_photos;
    // indexOf gives -1 for a path that is not in the list; qMax turns that into 0, the first
    // picture.
    const int first = qMax(0, int(paths.indexOf(path)));
    QPointer<EspeceDetailScreen> self(this);
    PhotoViewer::Options options;
    options.especeUuid = m_espece->uuid();
    options.aspectRatio = aspect;
    options.onCoverChanged = [self] {
        if (!self)
            return;
        self->markChanged();
        self->loadEspece();
        self->loadEspecePhotos();
        self->rebuild();
    };
    auto *viewer = new PhotoViewer(
        paths, first,
        [self](const QString &shownPath) {
            if (self)
                self->deletePhoto(shownPath);
        },
        options);
    nav->push(viewer, [self](bool changed) {
        if (!self)
            return;
        if (changed)
            self->markChanged();
        // Runs whether or not the viewer reports a change: deletePhoto() does not redraw the
        // sheet, so this brings it up to date.
        self->reloadAll();
    });
}

void EspeceDetailScreen::deletePhoto(const QString &path)
{
    // The row first (a failure reaches the viewer, which says so and keeps
    // the picture); the file only once nothing names it any more.
    PhotoDeletion::deleteByPath(path);
    // Reached only when the deletion did not throw, so a failed one leaves the sheet unmarked and
    // the cover as it was.
    markChanged();
    if (m_espece && m_espece->photoPath.value_or(QString()) == path) {
        EspeceService::updateEspeceCoverPhoto(m_espece->uuid(), std::nullopt);
        m_espece->photoPath = std::nullopt;
    }
}

// Picks pictures, saves them one by one and closes with a single message. m_savingPhotos bars a
// second run meanwhile; every way out while the sheet lives must lower it, or adding stays
// blocked.
void EspeceDetailScreen::addPhotos()
{
    if (!m_espece || m_savingPhotos)
        return;
    // With a limit of 5 and 3 pictures held, 2 may be added. A sheet at or above the limit stops
    // here, so further down remaining is at least 1.
    const int remaining = kMaxPhotos - int(m_photos.size());
    if (remaining <= 0) {
        showInfoSnackBar(this, QStringLiteral("Vous avez déjà 5 photos pour cette espèce (1 principale + vignettes)."));
        return;
    }
    m_savingPhotos = true;
    rebuild();
    QPointer<EspeceDetailScreen> self(this);
    auto finish = [self] {
        if (!self)
            return;
        self->m_savingPhotos = false;
        self->rebuild();
    };
    try {
        QStringList picked;
        for (const QString &path : Pickers::pickImages(true))
            if (!path.isEmpty())
                picked.append(path);
        // The sheet can go away while the picker is open; no member may be touched before this
        // test.
        if (!self)
            return;
        if (picked.isEmpty()) {
            finish();
            return;
        }
        // The first ones picked win: with 2 places left and 4 files picked, 2 are kept and dropped
        // becomes true. At least one file is kept here, so a size under 2 means exactly one.
        const QStringList kept = picked.mid(0, remaining);
        const QString limitText = kept.size() < 2
            ? QStringLiteral("Seule %1 a été ajoutée (limite : %2).")
                  .arg(countText(kept.size(), QStringLiteral("photo")))
                  .arg(kMaxPhotos)
            : QStringLiteral("Seules %1 photos ont été ajoutées (limite : %2).").arg(kept.size()).arg(kMaxPhotos);
        const bool dropped = picked.size() > kept.size();
        if (dropped)
            showInfoSnackBar(this, limitText);
        const bool hadCover = !m_espece->photoPath.value_or(QString()).isEmpty();
        const QString uuid = m_espece->uuid();
        const QString nom = m_espece->nom();
        QString firstPath;
        // Reasons for the files turned away, joined into one message at the end. It takes
        // precedence over the limit and success messages, so when nothing was added no success is
        // announced.
        QStringList refused;
        int added = 0;
        for (const QString &source : kept) {
            // A file the photo service refuses (not a picture that decodes
            // whole) is told with its reason; the others still go in.
            try {
                const QString rel = PhotoService::savePhoto(source, QStringLiteral("espece"), uuid, nom);
                ++added;
                // Marked per file, so pictures already saved still count as a change if a later
                // step throws.
                markChanged();
                if (firstPath.isEmpty())
                    firstPath = rel;
            } catch (const std::exception &e) {
                refused.append(failureText(e));
            }
        }
        // A species without a cover takes the first file that was saved, not the first picked: if
        // the first of three is refused and the second saved, the second becomes the cover. An
        // existing cover is not replaced.
        if (!hadCover && !firstPath.isEmpty()) {
            EspeceService::updateEspeceCoverPhoto(uuid, firstPath);
            m_espece->photoPath = firstPath;
        }
        m_savingPhotos = false;
        reloadAll();
        // The last word stays with the pictures left out, which the grower
        // would otherwise never learn about: the success line would replace it.
        if (!refused.isEmpty())
            showErrorSnackBar(
                this,
                QStringLiteral("Photo%1 non ajoutée%1 : ").arg(pluralEnding(refused.size()))
                    + refused.join(QStringLiteral(" ; "))
                    + (added == 0 ? QString()
                                  : QStringLiteral(" (%1 autre%2 ajoutée%2)").arg(added).arg(pluralEnding(added))));
        else if (dropped)
            showInfoSnackBar(this, limitText);
        else
            showSuccessSnackBar(this,
                                QStringLiteral("📸 %1 d’espèce ajoutée%2.")
                                    .arg(countText(added, QStringLiteral("photo")), pluralEnding(added)));
    } catch (const std::exception &e) {
        // Failures of the picker, the cover update or the reload end here; those of a single file
        // were caught in the loop. The flag is lowered first, then the failure is told.
        finish();
        tellFailure(self,
                    {.told = QStringLiteral("Erreur lors de l’ajout des photos : "),
                     .logged = QStringLiteral("❌ Erreur lors de l'ajout des photos : ")},
                    e);
    }
}

namespace {

// How far an attaching went: the files attached, and what stopped it.
struct Attached
{
    int count = 0;
    bool failed = false;
    // Carries the exception from the job to the result handler, where it is put into words; null
    // when nothing was caught.
    std::exception_ptr failure;
};

} // namespace

// Picks the files first, attaches them in a background job, then reports in the job's result
// handler. m_attaching stays up throughout, so a second call returns at once; it is lowered when
// the pick is empty or at the end of the handler.
void EspeceDetailScreen::attachDocuments()
{
    if (!m_espece || m_attaching)
        return;
    m_attaching = true;
    rebuild();
    QStringList picked;
    try {
        picked = Pickers::pickFiles(QStringLiteral("Joindre des documents"),
                                    {QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("docx"),
                                     QStringLiteral("doc"), QStringLiteral("epub"), QStringLiteral("odt")},
                                    true);
    } catch (const std::exception &e) {
        // No return here: picked is still empty, so the branch below lowers the flag and redraws.
        tellFailure(this, {.told = QStringLiteral("Erreur : "), .logged = QStringLiteral("❌ Erreur pièce jointe : ")},
                    e);
    }
    picked.removeAll(QString());
    if (picked.isEmpty()) {
        m_attaching = false;
        rebuild();
        return;
    }
    // Copies can be large: they are made off the interface thread, each with
    // its row, one after the other.
    ScreenJob::start<Attached>(
        this,
        [especeUuid = m_espece->uuid(), picked] {
            Attached attached;
            try {
                // The first failure ends the loop: with three files and the second failing, count
                // is 1 and the third is not tried.
                for (const QString &source : picked) {
                    EspeceAttachments::attach(especeUuid, source);
                    ++attached.count;
                }
            } catch (const std::exception &e) {
                LOG_CONSOLE(Critical, QStringLiteral("❌ Erreur pièce jointe : ") + errorText(e));
                attached.failed = true;
                // current_exception() has to be called inside the catch block; the pointer keeps
                // the exception alive after it.
                attached.failure = std::current_exception();
            }
            return attached;
        },
        [this](const ScreenJob::Outcome<Attached> &got) {
            // A job that ended without a value is treated as a failure with nothing attached, so
            // the code below serves both cases.
            const Attached attached = got.value.value_or(Attached{0, true, got.failure});
            if (attached.count > 0) {
                markChanged();
                loadDocuments(); // the files attached before a failure show too
            }
            if (attached.failed) {
                showErrorSnackBar(this, QStringLiteral("Erreur : ") + failureText(attached.failure));
            } else {
                showSuccessSnackBar(this,
                                    attached.count < 2
                                        ? QStringLiteral("Document joint à la fiche.")
                                        : QStringLiteral("%1 documents joints à la fiche.").arg(attached.count));
            }
            m_attaching = false;
            rebuild();
        });
}

// The checks run in order: the path must resolve, lie in the documents folder and name an existing
// file before its extension picks the way to open it. PDF and text are shown in the application,
// other types go to the external opener.
void EspeceDetailScreen::openDocument(int index)
{
    if (index < 0 || index >= m_documents.size())
        return;
    const EspeceDocument document = m_documents.at(index);
    QString absPath;
    try {
        // Absolute when attached here, root-relative after an import or a move.
        absPath = EspeceDocumentRepository::resolvePath(document.path());
    } catch (const std::exception &e) {
        // Not told at once: absPath stays empty, which skips the folder test and ends in the
        // missing file message.
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Chemin de document illisible : ") + errorText(e));
    }
    // An older collection may name a file anywhere: only the species'
    // documents folder of this collection is ever opened or read.
    if (!absPath.isEmpty() && !AppFile::isInside(absPath, AppPaths::getEspeceDocumentsDir())) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("🚨 Document d'espèce hors de espece_documents/, non ouvert : ") + document.path());
        showErrorSnackBar(this,
                          QStringLiteral("Ce document est rangé hors du dossier des documents d’espèce : il "
                                         "n’est pas ouvert."));
        return;
    }
    if (absPath.isEmpty() || !QFileInfo(absPath).isFile()) {
        showErrorSnackBar(this, QStringLiteral("Fichier introuvable."));
        return;
    }
    // Text after the last dot, in lower case: "Fiche.PDF" gives "pdf". Without a dot the extension
    // is empty and the file goes to the external opener.
    const int dot = document.path().lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? document.path().mid(dot + 1).toLower() : QString();
    Navigator *nav = Navigator::of(this);
    if (extension == QLatin1String("pdf") || extension == QLatin1String("txt")) {
        QFile file(absPath);
        if (!file.open(QIODevice::ReadOnly)) {
            showErrorSnackBar(this, QStringLiteral("Impossible de lire le fichier : ") + file.errorString());
            return;
        }
        const QByteArray bytes = file.readAll();
        if (!nav)
            return;
        if (extension == QLatin1String("pdf")) {
            nav->pushNamed(Routes::pdfPreview, {{Routes::argBytes, bytes}, {Routes::argTitle, document.displayName()}});
            return;
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The QString type matters: decode() returns a lazy object, and the conversion to QString
        // does the work. hasError() means something only after that.
        const QString text = decoder.decode(bytes);
        if (decoder.hasError()) {
            showErrorSnackBar(this,
                              QStringLiteral("Ce fichier texte n’est pas en UTF-8 : il ne peut pas être affiché."));
            return;
        }
        nav->push(new TextViewerScreen(document.displayName(), text));
        return;
    }
    if (!ExternalOpener::openFile(absPath))
        showErrorSnackBar(this,
                          QStringLiteral("Impossible d’ouvrir ce fichier. Aucune application compatible trouvée."));
}

void EspeceDetailScreen::deleteDocument(int index)
{
    if (index < 0 || index >= m_documents.size())
        return;
    // A copy, not the index: the list may be reloaded while the question is open, and the index
    // could then name another document.
    const EspeceDocument document = m_documents.at(index);
    ConfirmDialog::confirm(
        this,
        ConfirmDialog::deletion(
            QStringLiteral("Supprimer ce document ?"),
            QStringLiteral("Le fichier « %1 » sera supprimé définitivement.").arg(document.displayName())),
        [this, document] { deleteDocumentConfirmed(document); });
}

void EspeceDetailScreen::deleteDocumentConfirmed(const EspeceDocument &document)
{
    // Place of the document, found by its uuid before the reload takes it out of the list; it
    // equals the list's size if the document is not there. The focus step at the end needs it.
    qsizetype at = 0;
    while (at < m_documents.size() && m_documents.at(at).uuid() != document.uuid())
        ++at;
    try {
        // The stored path is resolved through the data root, so the file goes
        // whether it was stored absolute or root-relative.
        EspeceAttachments::remove(document);
    } catch (const std::exception &e) {
        tellFailure(this,
                    {.told = QStringLiteral("Erreur : "),
                     .action = FailedAction::Delete,
                     .logged = QStringLiteral("❌ Suppression du document impossible : ")},
                    e);
        return;
    }
    markChanged();
    loadDocuments();
    rebuild();
    showSuccessSnackBar(this, QStringLiteral("Document supprimé."));
    // The keyboard goes on to the document now in the deleted one's place,
    // else to the one before it, else to "Joindre"; never to the top of the
    // sheet. Once the question is gone, which hands the keyboard back as it
    // closes.
    QTimer::singleShot(0, this, [self = QPointer<EspeceDetailScreen>(this), at] {
        if (!self)
            return;
        // Names are tried in order. Deleting place 1 of 0 to 2 finds documentMenu_1, now the
        // former last; deleting place 2 falls back to documentMenu_1; with no document left, the
        // attach button takes the focus. A control that is not visible is passed over.
        for (const QString &name :
             {QStringLiteral("documentMenu_%1").arg(at), QStringLiteral("documentMenu_%1").arg(at - 1),
              QStringLiteral("attachDocumentButton")})
            if (auto *control = self->findChild<QWidget *>(name); control && control->isVisible()) {
                control->setFocus(Qt::OtherFocusReason);
                return;
            }
    });
}

// Opens the library document a topic refers to, at the topic's first page. A document that cannot
// be fetched ends the call here without a message; one whose file is not found is told to the
// grower.
void EspeceDetailScreen::openDocAtPage(const DocumentTopic &topic)
{
    const std::optional<BiblioDocument> document = fetchDoc(topic.documentUuid());
    if (!document)
        return;
    // Stays empty both when resolving throws and when it gives no path; the two cases share the
    // message below, and only the first is logged here.
    std::optional<QString> path;
    try {
        path = BiblioDocumentRepository::resolveToLocalPath(document->filePath());
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ PDF de bibliothèque introuvable : ") + errorText(e));
    }
    if (!path) {
        showErrorSnackBar(this,
                          QStringLiteral("Fichier PDF introuvable.\nPlacez le PDF dans le dossier bibliothèque."));
        return;
    }
    // A look at a reference: the book's reading position stays where it was.
    if (Navigator *nav = Navigator::of(this))
        nav->pushNamed(Routes::documentReader,
                       {{Routes::argDocument, QVariant::fromValue(*document)},
                        {Routes::argPath, *path},
                        {Routes::argPage, QVariant::fromValue(topic.pageStart())}});
}

} // namespace ormelune
