#pragma once

#include "models/biblio_document.h"
#include "platform/pdf_page_renderer.h"
#include "services/library/document_thumbnail_service.h"
#include "widgets/screen_page.h"

#include <QFutureWatcher>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;

namespace ormelune {

class BusySpinner;
class DocumentGridView;
class LibraryEmptyView;
class LibraryFilterChips;
class LibraryStatusStrips;
class ArticlesTab;
class SearchBarField;

// The library of PDF documents: a "Documents" tab (grid with search, status,
// favourite and category chips, three orders, 1/2/4 columns, import from the
// disk, discovery of PDFs dropped into biblio_documents/ and first-page
// thumbnails made in the background) and an "Articles" tab.
class BibliothequeScreen : public ScreenPage
{
    Q_OBJECT

public:
    enum class SortOrder
    {
        readingRecent,
        titleAZ,
        titleZA
    };

    struct Filters
    {
        QString search; // compared lower-cased, not trimmed
        std::optional<ReadStatus> status;
        bool favoritesOnly = false;
        std::optional<QString> category; // exact, case counts
        bool isActive() const { return !search.isEmpty() || status || favoritesOnly || category; }
    };

    explicit BibliothequeScreen(QWidget *parent = nullptr);
    ~BibliothequeScreen() override;

    // The documents kept by the filters, in the chosen order.
    static QList<BiblioDocument> filterAndSort(const QList<BiblioDocument> &all, const Filters &filters,
                                               SortOrder order);
    // The title a picked file gets: its name without a final ".pdf" (that
    // exact spelling; "Notes.PDF" stays whole), underscores read as spaces.
    static QString titleForFileName(const QString &fileName);

    void loadDocs();
    void importPdf();
    void importUnlinkedFiles(const QStringList &names);

    void setSortOrder(SortOrder order);
    SortOrder sortOrder() const { return m_sortOrder; }
    void setColumns(int columns);
    int columns() const { return m_columns; }

    const QList<BiblioDocument> &allDocuments() const { return m_allDocs; }
    const QList<BiblioDocument> &shownDocuments() const { return m_shownDocs; }
    const Filters &filters() const { return m_filters; }
    QStringList unlinkedFiles() const { return m_unlinked; }
    QStringList availableCategories() const;
    bool isLoading() const { return m_loading; }
    bool isScanning() const { return m_scanning; }
    bool isImporting() const { return m_importing; }
    int thumbnailsPending() const { return int(m_thumbnailsInFlight.size()); }
    DocumentGridView *grid() const { return m_grid; }
    QTabWidget *tabs() const { return m_tabs; }

Q_SIGNALS:
    void thumbnailsFinished();
    void importFinished();

private:
    struct CopyOutcome
    {
        QString source;
        QString title;
        QString storedName; // empty on failure
        qint64 size = 0;
        QString error;
        PdfPageRenderer::Error readable = PdfPageRenderer::Error::None; // what opening it gave
    };

    QWidget *buildDocumentsTab();
    void showArticles(int index);
    void buildAppBarActions();
    void updateAppBarActions();
    void applyFilters();
    void rebuildChips();
    void refreshStrips();
    void refreshEmptyView();
    void scanFolder();
    void onScanned(const QStringList &relinked, const QStringList &unlinked, const QString &error);
    void generateMissingThumbnails(const QList<BiblioDocument> &documents);
    void startThumbnails(const QList<DocumentThumbnailService::Request> &requests);
    void onThumbnailMade(const DocumentThumbnailService::Result &result);
    void startImport(int total);
    void onImported(const CopyOutcome &outcome);
    void addUnlinked(const QStringList &names, const QList<CopyOutcome> &probed);
    void countUnreadable(PdfPageRenderer::Error error);
    void finishImport(bool unlinkedMode);
    void openDocument(const BiblioDocument &document);
    QSet<QString> knownTitles() const;

    // state
    QList<BiblioDocument> m_allDocs;
    QList<BiblioDocument> m_shownDocs;
    bool m_loading = true;
    bool m_importing = false;
    int m_processed = 0;
    int m_total = 0;
    int m_importOk = 0;
    QStringList m_importErrors;
    QStringList m_importSkipped;
    int m_importUnreadable = 0;
    int m_importProtected = 0;
    bool m_scanning = false;
    QStringList m_unlinked;
    QString m_folder;
    Filters m_filters;
    SortOrder m_sortOrder = SortOrder::readingRecent;
    int m_columns = 2;
    QString m_loadError;

    // background work, never waited for: leaving the screen cancels it
    DocumentThumbnailService::CancelToken m_cancel;
    QSet<QString> m_thumbnailsInFlight;
    QList<QPointer<QFutureWatcher<DocumentThumbnailService::Result>>> m_thumbnailWatchers;
    QPointer<QFutureWatcher<CopyOutcome>> m_importWatcher;

    // widgets
    QTabWidget *m_tabs = nullptr;
    ArticlesTab *m_articles = nullptr;
    bool m_articlesLoaded = false;
    QToolButton *m_topicTypesButton = nullptr;
    QToolButton *m_sortButton = nullptr;
    QToolButton *m_columnsButton = nullptr;
    QToolButton *m_importButton = nullptr;
    LibraryStatusStrips *m_strips = nullptr;
    SearchBarField *m_search = nullptr;
    LibraryFilterChips *m_chips = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_loadingView = nullptr;
    QLabel *m_loadingText = nullptr;
    DocumentGridView *m_grid = nullptr;
    LibraryEmptyView *m_emptyView = nullptr;
};

} // namespace ormelune
