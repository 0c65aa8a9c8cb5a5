#pragma once

#include "models/biblio_document.h"
#include "models/bonsai.h"
#include "models/document_topic.h"
#include "models/document_topic_type.h"
#include "models/espece.h"
#include "models/espece_document.h"
#include "models/espece_expert_data.h"
#include "widgets/screen_page.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <optional>
#include <utility>

class QScrollArea;
class QVBoxLayout;
class QPushButton;

namespace ormelune {

struct EspeceSheetRead;

// The sheet of one species: its photos, names, the trees and documents tied
// to it, its library references, its general information and expert cards.
// From here the grower adds photos, attaches and opens files, and opens the
// expert editor. Pops `true` once anything was changed, so the list reloads.
class EspeceDetailScreen : public ScreenPage
{
    Q_OBJECT

public:
    static constexpr int kMaxPhotos = 5;
    // Window width above which the thumbnails stand beside the cover.
    static constexpr int kSideBySideAbove = 800;

    explicit EspeceDetailScreen(const Espece &espece, QWidget *parent = nullptr);

    const std::optional<Espece> &espece() const { return m_espece; }
    bool hasExpertData() const { return m_hasExpertData; }
    const QStringList &photoPaths() const { return m_photos; }
    const QList<EspeceDocument> &documents() const { return m_documents; }
    // True while picked files are being copied in and recorded.
    bool isAttaching() const { return m_attaching; }
    // True until what the sheet shows is first read.
    bool isLoading() const { return m_loading; }
    // Label and value of each row of the information card, in order.
    QList<std::pair<QString, QString>> infoRows() const;
    const QList<std::pair<QString, QString>> &calendarEntries() const { return m_calendar; }
    const QList<std::pair<QString, QString>> &taskEntries() const { return m_tasks; }
    std::optional<QString> scientificName() const { return m_nomScientifique; }
    // Chip text of a library reference ("p.12–15").
    static QString pageChipText(qint64 pageStart, qint64 pageEnd);

public Q_SLOTS:
    void reloadAll();
    void addPhotos();
    void attachDocuments();
    void openDocument(int index);
    void deleteDocument(int index);
    void deleteDocumentConfirmed(const EspeceDocument &document);
    void openEdit();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadEspece();
    // The sheet's fields from `record`; its expert values read beside the
    // interface when they are long.
    void showRecord(const Espece &record);
    void showSheet(const EspeceExpertData::SheetTexts &read);
    void showRead(const EspeceSheetRead &read, bool recordCurrent, bool listsCurrent);
    static bool sameRecord(const Espece &a, const Espece &b);
    void loadEspecePhotos();
    void loadBonsaisLies();
    void loadDocuments();
    void loadDocRefs();
    std::optional<BiblioDocument> fetchDoc(const QString &uuid);
    void rebuild();
    // The pictures at the top, beside each other on a wide window.
    QWidget *photoHeader(QWidget *content);
    void setContent(QWidget *content);
    void openEspeceViewer(const QString &path, double aspect);
    void deletePhoto(const QString &path);
    void openDocAtPage(const DocumentTopic &topic);
    // Screens of other parts of the program, each opened in one place.
    void openBonsaiPage(const Bonsai &bonsai);

    Espece m_given;
    std::optional<Espece> m_espece;
    std::optional<QString> m_nomScientifique, m_famille, m_origine, m_type, m_categorie, m_typeFeuillage,
        m_typeSubstrat, m_arrosage, m_exposition, m_rusticite, m_croissance, m_notes;
    QList<std::pair<QString, QString>> m_calendar;
    QList<std::pair<QString, QString>> m_tasks;
    bool m_hasExpertData = false;
    int m_sheetReads = 0; // a sheet read beside the interface is shown only if none came after
    QStringList m_photos;
    bool m_savingPhotos = false;
    QList<Bonsai> m_bonsais;
    QList<EspeceDocument> m_documents;
    bool m_attaching = false;
    QList<DocumentTopic> m_refs;
    QHash<QString, std::optional<BiblioDocument>> m_docCache;
    QHash<QString, DocumentTopicType> m_topicTypes;
    QString m_loadError;
    int m_recordReads = 0; // the record read again on the interface
    int m_listReads = 0;   // the lists read again on the interface
    bool m_loading = false;
    bool m_wideHeader = false;

    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_header;
};

} // namespace ormelune
