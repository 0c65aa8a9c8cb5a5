/*
 * Shows one species as a scrolling page, redrawn as a whole from member fields instead of being
 * patched piece by piece. Data comes in two ways: one background read when the page opens, and
 * direct reads on the interface thread after an edit or a visit to a tree. Both fill the same
 * fields, and rebuild() then turns them into widgets, so a load has to come before the rebuild
 * meant to show it. Counters raised by the direct reads let a late background result be recognised
 * and dropped. A long expert text takes its own background trip with its own counter.
 */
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

namespace {
// Up to this many characters of expert JSON are read as the sheet is
// drawn; a longer text is read beside the interface.
constexpr qsizetype kReadHereUpTo = 64 * 1024;
} // namespace

using namespace EspeceDetailWidgets;
using namespace EspeceExpertData;

EspeceDetailScreen::EspeceDetailScreen(const Espece &espece, QWidget *parent)
    : ScreenPage(espece.nom(), parent), m_given(espece)
{
    setObjectName(QStringLiteral("especeDetailScreen"));

    auto *edit = new QToolButton(this);
    edit->setObjectName(QStringLiteral("editEspeceButton"));
    edit->setIcon(LineIcons::pencil(Qt::white));
    edit->setIconSize(QSize(22, 22));
    edit->setToolTip(QStringLiteral("Modifier la fiche"));
    connect(edit, &QToolButton::clicked, this, &EspeceDetailScreen::openEdit);
    addAppBarAction(edit);

    m_scroll = new QScrollArea(body());
    m_scroll->setObjectName(QStringLiteral("especeDetailScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(
        AppTheme::css(QStringLiteral("QScrollArea, #especeDetailContent { background: @surface; }")));
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    // The sheet is drawn once what it shows is read beside the window: the
    // stored record (which replaces the given one when it differs), its
    // pictures, trees, documents and references.
    showRecord(m_given);
    // Without a uuid there is no stored record to look up, so the given one is drawn at once and
    // m_loading stays false.
    if (m_given.uuid().isEmpty()) {
        rebuild();
        return;
    }
    // Set before the job starts, because rebuild() returns early while it is true. Until the
    // callback clears it, a resize or a finished expert text changes fields without drawing a
    // half-filled page.
    m_loading = true;
    // The work captures a copy of the given record and touches no member. The callback captures
    // both counters as they stand now, to compare them with their values on return.
    ScreenJob::start<EspeceSheetRead>(
        this, [given = m_given] { return EspeceSheetRead::read(given); },
        [this, records = m_recordReads, lists = m_listReads](const ScreenJob::Outcome<EspeceSheetRead> &got) {
            // Has to be cleared before either branch below, or their rebuild() would return
            // without drawing and the page would stay blank. After a failure the page is drawn
            // from the given record.
            m_loading = false;
            if (got.failed()) {
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur chargement espèce : ") + got.error);
                rebuild();
                return;
            }
            // Record and lists are judged apart. If openEdit() reads the record meanwhile,
            // m_recordReads goes from 0 to 1 while m_listReads stays 0: the record that arrives
            // here is ignored, but its lists are still taken.
            showRead(*got.value, records == m_recordReads, lists == m_listReads);
        });
}

// Merges the opening read into the fields, then draws once. Each part is optional, and a part that
// is absent leaves the field as it was.
void EspeceDetailScreen::showRead(const EspeceSheetRead &read, bool recordCurrent, bool listsCurrent)
{
    // A reload since (after an edit) has read later lists or a later record.
    if (listsCurrent) {
        if (read.photos)
            m_photos = *read.photos;
        if (read.bonsais)
            m_bonsais = *read.bonsais;
        if (read.documents)
            m_documents = *read.documents;
        if (read.refs) {
            m_refs = *read.refs;
            for (const DocumentTopicType &type : read.topicTypes)
                m_topicTypes.insert(type.uuid(), type);
            // Filling the cache here lets fetchDoc() answer for these documents without a database
            // query on the interface thread while the references card is drawn.
            for (auto it = read.referencedDocuments.cbegin(); it != read.referencedDocuments.cend(); ++it)
                m_docCache.insert(it.key(), it.value());
        }
    }
    // An identical record is skipped because showRecord() would parse the expert text again and,
    // for a long one, blank the expert values until a second job ended.
    if (recordCurrent && read.record && m_espece && !sameRecord(*read.record, *m_espece))
        showRecord(*read.record);
    rebuild();
}

void EspeceDetailScreen::reloadAll()
{
    // Raised before the loads so that an opening read still under way no longer counts as current
    // for the lists. If it is still under way, the rebuild() below does nothing and showRead()
    // draws these newer lists when it returns.
    ++m_listReads;
    loadEspece();
    // Each of these keeps what it showed when it fails; the others still load.
    loadEspecePhotos();
    loadBonsaisLies();
    loadDocuments();
    loadDocRefs();
    rebuild();
}

// Reads the record again on the interface thread and refills the sheet's fields without drawing;
// the caller decides whether to rebuild. When the row is not found or the query throws, the record
// already held is shown again, so m_espece has a value afterwards in each case.
void EspeceDetailScreen::loadEspece()
{
    Espece record = m_espece.value_or(m_given);
    m_loadError.clear();
    // Marks the record of an opening read still under way as outdated, so showRead() will not put
    // it over this one.
    ++m_recordReads;
    if (!record.uuid().isEmpty()) {
        try {
            if (std::optional<Espece> found = EspeceRepository::instance().fetchEspeceByUuid(record.uuid()))
                record = *found;
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur chargement espèce : ") + errorText(e));
            m_loadError = failureText(e, FailedAction::Read);
        }
    }
    showRecord(record);
}

// Decides whether a newly read record is worth showing again. A field left out of this comparison
// can change in the database without the sheet being refreshed, so a newly displayed column has to
// be added here too.
bool EspeceDetailScreen::sameRecord(const Espece &a, const Espece &b)
{
    return a.uuid() == b.uuid() && a.nom() == b.nom() && a.nomScientifique() == b.nomScientifique()
        && a.coverPhotoUuid() == b.coverPhotoUuid() && a.description == b.description && a.type == b.type
        && a.dataJson == b.dataJson && a.photoPath == b.photoPath;
}

// Makes `record` the current one and refills the fields drawn from it, but draws nothing itself on
// the direct path. Callers follow it with rebuild().
void EspeceDetailScreen::showRecord(const Espece &record)
{
    m_espece = record;
    setTitle(record.nom());
    // Raised for short texts as well, so that a long text still being read for an earlier record
    // cannot overwrite the values of this one.
    ++m_sheetReads;
    const std::optional<QString> &dataJson = record.dataJson;
    // The limit is 65,536 characters and is inclusive: a text of exactly that size is parsed here,
    // one of 65,537 goes to the job. A missing text also takes the direct path.
    if (!dataJson || dataJson->size() <= kReadHereUpTo) {
        showSheet(readSheet(dataJson));
        return;
    }
    // A sheet of millions of letters (from a pack) is read beside the
    // interface: its columns show meanwhile, its expert values when read.
    showSheet({});
    ScreenJob::start<SheetTexts>(
        this, [dataJson] { return readSheet(dataJson); },
        [this, reads = m_sheetReads](const ScreenJob::Outcome<SheetTexts> &got) {
            if (reads != m_sheetReads)
                return;
            // On failure the column values shown meanwhile stay in place.
            if (got.failed()) {
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur lecture dataJson: ") + got.error);
                return;
            }
            showSheet(*got.value);
            // If the opening read is still out this draws nothing, but the fields are already set
            // and the rebuild in showRead() will pick them up.
            rebuild();
        });
}

// Spreads parsed expert values over the display fields. Needs m_espece to be set, which
// showRecord() does first. Every field is assigned, so nothing from a previous record remains.
void EspeceDetailScreen::showSheet(const SheetTexts &read)
{
    const Espece &record = *m_espece;
    if (!read.error.isEmpty())
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur parsing dataJson: ") + read.error);
    m_hasExpertData = read.hasExpertData;
    m_nomScientifique = read.value("nomScientifique");
    m_famille = read.value("famille");
    m_origine = read.value("origine");
    m_categorie = read.value("categorie");
    m_typeFeuillage = read.value("typeFeuillage");
    m_typeSubstrat = read.value("typeSubstrat");
    m_arrosage = read.value("arrosage");
    m_exposition = read.value("exposition");
    m_rusticite = read.value("rusticite");
    m_croissance = read.value("croissance");
    // The columns come first; an empty column still keeps the expert value out.
    m_type = record.type ? record.type : read.value("type");
    // A description that is present but empty wins over the expert notes; infoRows() then drops
    // the blank row, so no notes appear at all.
    m_notes = record.description ? record.description : read.value("notes");
    m_calendar = read.calendar;
    m_tasks = read.tasks;
}

void EspeceDetailScreen::loadEspecePhotos()
{
    if (!m_espece) {
        m_photos.clear();
        return;
    }
    try {
        // Collected aside and assigned at the end, so an exception keeps the pictures shown
        // before. Blank paths are left out.
        QStringList paths;
        for (const QString &path : PhotoRepository::instance().fetchPathsByEspeceUuid(m_espece->uuid()))
            if (!path.trimmed().isEmpty())
                paths.append(path);
        m_photos = paths;
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur chargement photos espèce : ") + errorText(e));
    }
}

void EspeceDetailScreen::loadBonsaisLies()
{
    if (!m_espece)
        return;
    try {
        m_bonsais = EspeceRepository::instance().fetchBonsaisForEspece(*m_espece);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur loadBonsaisLies: ") + errorText(e));
    }
}

void EspeceDetailScreen::loadDocuments()
{
    if (!m_espece)
        return;
    try {
        m_documents = EspeceDocumentRepository::instance().fetchForEspece(m_espece->uuid());
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur chargement documents espèce : ") + errorText(e));
    }
}

void EspeceDetailScreen::loadDocRefs()
{
    if (!m_espece)
        return;
    try {
        // Assigned before the topic types are fetched: if that second query throws, the new
        // references stay and use the types already known.
        m_refs = DocumentTopicRepository::instance().fetchByEspece(m_espece->uuid());
        for (const DocumentTopicType &type : DocumentTopicTypeRepository::instance().fetchAll())
            m_topicTypes.insert(type.uuid(), type);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur chargement références espèce : ") + errorText(e));
    }
}

// Looks a library document up once and remembers the answer, including "no such document", which
// is stored as an empty optional. Hence the cache is tested for the key and not for a value.
std::optional<BiblioDocument> EspeceDetailScreen::fetchDoc(const QString &uuid)
{
    const auto it = m_docCache.constFind(uuid);
    if (it != m_docCache.constEnd())
        return *it;
    std::optional<BiblioDocument> document;
    try {
        document = BiblioDocumentRepository::instance().fetchByUuid(uuid);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Document de bibliothèque illisible : ") + errorText(e));
        return std::nullopt; // not cached: the next reload asks again
    }
    m_docCache.insert(uuid, document);
    return document;
}

QList<std::pair<QString, QString>> EspeceDetailScreen::infoRows() const
{
    // Pointers to the fields avoid copying each text just to test it. Below, `*value` is the
    // optional and `**value` its string; the order here is the order on the card.
    const std::pair<QString, const std::optional<QString> *> rows[] = {
        {QStringLiteral("Famille"), &m_famille},
        {QStringLiteral("Origine"), &m_origine},
        {QStringLiteral("Type"), &m_type},
        {QStringLiteral("Catégorie"), &m_categorie},
        {QStringLiteral("Type de feuillage"), &m_typeFeuillage},
        {QStringLiteral("Type de substrat"), &m_typeSubstrat},
        {QStringLiteral("Arrosage (résumé)"), &m_arrosage},
        {QStringLiteral("Exposition (résumé)"), &m_exposition},
        {QStringLiteral("Rusticité (résumé)"), &m_rusticite},
        {QStringLiteral("Croissance (résumé)"), &m_croissance},
        {QStringLiteral("Notes"), &m_notes},
    };
    QList<std::pair<QString, QString>> out;
    for (const auto &[title, value] : rows)
        if (*value && !(*value)->trimmed().isEmpty())
            out.append({title, **value});
    return out;
}

QString EspeceDetailScreen::pageChipText(qint64 pageStart, qint64 pageEnd)
{
    // 12 and 15 give "p.12–15". An end equal to the start, or below it such as 0, gives the single
    // page "p.12".
    if (pageStart < pageEnd)
        return QStringLiteral("p.%1–%2").arg(pageStart).arg(pageEnd);
    return QStringLiteral("p.%1").arg(pageStart);
}

void EspeceDetailScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    // The limit itself is narrow: 800 gives false, 801 gives true. Resizes that stay on one side
    // of it return below without touching any widget.
    const bool wide = width() > kSideBySideAbove;
    if (wide == m_wideHeader || !m_espece)
        return;
    // Only the pictures stand otherwise: the rest of the sheet (a long text
    // takes long to lay out) is kept.
    QWidget *content = m_scroll->widget();
    if (!m_header || !content || !content->layout()) {
        rebuild();
        return;
    }
    // Has to be updated before photoHeader(), which reads it to choose the arrangement.
    m_wideHeader = wide;
    QWidget *old = m_header;
    m_header = photoHeader(content);
    // replaceWidget() hands back the layout item that held the old header, and the caller owns it,
    // hence the delete. The old widget itself is not destroyed by this and is disposed of below.
    delete content->layout()->replaceWidget(old, m_header);
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
}

QWidget *EspeceDetailScreen::photoHeader(QWidget *content)
{
    QPointer<EspeceDetailScreen> self(this);
    return EspeceDetailSections::photoHeader(
        m_espece->photoPath.value_or(QString()), m_photos, m_wideHeader,
        [self](const QString &path, double aspect) {
            if (self)
                self->openEspeceViewer(path, aspect);
        },
        content);
}

void EspeceDetailScreen::rebuild()
{
    // Nothing is drawn before the first read is in: no empty list that is not.
    if (m_loading)
        return;
    // Taken before the content is replaced and put back at the end, so a redraw does not throw the
    // reader to the top.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    m_wideHeader = width() > kSideBySideAbove;
    m_header = nullptr;

    // Created without a parent; setContent() passes it to the scroll area, which then owns it.
    // Each path from here on has to reach setContent().
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("especeDetailContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 32);
    column->setSpacing(AppTheme::kGapLarge);

    if (!m_espece) {
        column->addWidget(
            label(QStringLiteral("❌ Impossible de lire cette espèce : ") + m_loadError, QString(), content));
        column->addStretch(1);
        setContent(content);
        return;
    }

    // The callbacks below hold a guarded pointer, so one that runs after the screen is gone does
    // nothing.
    QPointer<EspeceDetailScreen> self(this);
    m_header = photoHeader(content);
    column->addWidget(m_header);
    auto *addPhoto = new QPushButton(
        m_savingPhotos ? QStringLiteral("Enregistrement...") : QStringLiteral("Ajouter une photo"), content);
    addPhoto->setObjectName(QStringLiteral("addEspecePhotoButton"));
    addPhoto->setIcon(LineIcons::plus(Qt::white));
    addPhoto->setEnabled(!m_savingPhotos);
    connect(addPhoto, &QPushButton::clicked, this, &EspeceDetailScreen::addPhotos);
    column->addWidget(addPhoto, 0, Qt::AlignLeft);

    QLabel *name =
        label(m_espece->nom(), AppTheme::css(QStringLiteral("font-size: @fontHeadline; font-weight: 700;")), content);
    name->setObjectName(QStringLiteral("especeName"));
    column->addWidget(name);
    if (m_nomScientifique && !m_nomScientifique->trimmed().isEmpty()) {
        QLabel *sci =
            label(shown(*m_nomScientifique),
                  AppTheme::css(QStringLiteral("color: @textMuted; font-style: italic; font-size: @fontBodyLarge;")),
                  content);
        sci->setObjectName(QStringLiteral("especeScientificName"));
        column->addWidget(sci);
    }
    column->addWidget(EspeceDetailSections::bonsaisCard(
        m_bonsais,
        [self](const Bonsai &bonsai) {
            if (self)
                self->openBonsaiPage(bonsai);
        },
        content));
    EspeceDetailSections::DocumentActions documentActions;
    documentActions.attach = [self] {
        if (self)
            self->attachDocuments();
    };
    documentActions.open = [self](int index) {
        if (self)
            self->openDocument(index);
    };
    documentActions.remove = [self](int index) {
        if (self)
            self->deleteDocument(index);
    };
    column->addWidget(EspeceDetailSections::documentsCard(m_documents, m_attaching, documentActions, content));
    if (!m_refs.isEmpty()) {
        column->addWidget(EspeceDetailSections::docRefsCard(
            m_refs, [this](const QString &uuid) { return fetchDoc(uuid); }, m_topicTypes,
            [self](const DocumentTopic &topic) {
                if (self)
                    self->openDocAtPage(topic);
            },
            content));
    }
    column->addWidget(EspeceDetailSections::infoCard(infoRows(), content));
    if (!m_hasExpertData) {
        QLabel *note = label(
            QStringLiteral("Cette espèce a été créée manuellement.\nElle ne possède pas encore de fiche "
                           "« expert » complète (calendrier détaillé, tâches, etc.).\nVous pouvez utiliser "
                           "le bouton Modifier pour enrichir la fiche."),
            AppTheme::css(QStringLiteral(
                "background: @warningBackground; border-radius: @fieldRadius; padding: 12px; font-size: @fontSmall;")),
            content);
        note->setObjectName(QStringLiteral("manualSheetNote"));
        column->addWidget(note);
    } else {
        // advancedCard() may return null, in which case no card is added.
        if (QWidget *card =
                EspeceDetailSections::advancedCard(m_calendar, true, QStringLiteral("Calendrier d’entretien"), content))
            column->addWidget(card);
        if (QWidget *card =
                EspeceDetailSections::advancedCard(m_tasks, false, QStringLiteral("Tâches détaillées"), content))
            column->addWidget(card);
    }
    column->addStretch(1);

    setContent(content);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

void EspeceDetailScreen::setContent(QWidget *content)
{
    // The old content may hold the button or menu whose click led here: it
    // goes once that click is over.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(content);
}

void EspeceDetailScreen::openEdit()
{
    Navigator *nav = Navigator::of(this);
    if (!m_espece || !nav)
        return;
    // The editor saves what it is given: never a record the sheet has not
    // read again since it opened (its own reading may not be back yet).
    const Espece shown = *m_espece;
    loadEspece();
    if (!sameRecord(shown, *m_espece))
        rebuild();
    QPointer<EspeceDetailScreen> self(this);
    // A cancelled edit leaves the sheet alone. After a save, markChanged() comes along with a full
    // reload, which also outdates any background read still running.
    nav->push(new EspeceEditScreen(*m_espece), [self](bool saved) {
        if (!self || !saved)
            return;
        self->markChanged();
        self->reloadAll();
        showSuccessSnackBar(self, QStringLiteral("Fiche espèce mise à jour ✅"));
    });
}

void EspeceDetailScreen::openBonsaiPage(const Bonsai &bonsai)
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    // Whatever the tree's page returns, its species link may have changed.
    QPointer<EspeceDetailScreen> self(this);
    nav->pushNamed(Routes::bonsai, {{Routes::argBonsai, QVariant::fromValue(bonsai)}}, [self](bool) {
        if (!self)
            return;
        // The trees alone are read again; the rebuild then redraws the page around the new list.
        self->loadBonsaisLies();
        self->rebuild();
    });
}

} // namespace ormelune
