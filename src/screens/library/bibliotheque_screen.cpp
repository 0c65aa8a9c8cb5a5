/*
 * Shows the PDF library in two tabs, brings new PDFs in and fills in missing covers. m_allDocs is
 * the list the rest derives from: applyFilters() turns it into m_shownDocs and the grid, and the
 * chips and the title checks read it too. loadDocs() reads it, refreshes the views, then scans the
 * folder; onScanned() keeps the files to offer and queues covers. Both ways of importing share the
 * same counters and end in finishImport(), which calls loadDocs() again. Copies, checks of PDFs
 * and covers run on workers, and documents are recorded on the interface thread.
 */
#include "screens/library/bibliotheque_screen.h"

#include "platform/pickers.h"
#include "repositories/biblio_document_repository.h"
#include "screens/library/articles_tab.h"
#include "screens/library/document_detail_screen.h"
#include "screens/library/document_grid_view.h"
#include "screens/library/library_empty_view.h"
#include "screens/library/library_filter_chips.h"
#include "screens/library/library_parts.h"
#include "screens/library/library_status_strips.h"
#include "services/library/biblio_document_service.h"
#include "services/library/pdf_import_check.h"
#include "services/photos/app_image_provider.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "utils/background_pools.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/helpers.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/library_look.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/screen_job.h"
#include "widgets/search_bar_field.h"
#include "widgets/snack_bar.h"
#include "widgets/tool_buttons.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <memory>

namespace ormelune {

using LibraryParts::breakablePath;
using LibraryParts::smallLabel;
using LibraryParts::strip;

namespace {

// Titles compared for a document already there: letter case aside, and an
// underscore of an older title read as the space it stood for.
QString titleKey(const QString &title)
{
    // Works on a copy, as replace() changes its string in place. Runs of spaces count as one:
    // "Flore_des__Alpes" and "flore des Alpes" both give "flore des alpes".
    return QString(title).replace(QLatin1Char('_'), QLatin1Char(' ')).simplified().toLower();
}

// Relative to the data root; joined to a file name with a slash before being resolved or handed to
// the cover service.
const QString kLibraryFolder = QStringLiteral("biblio_documents");

// Takes either separator. An empty path, or one ending in a separator, gives an empty name, which
// isPlainFileName() then refuses.
QString lastSegment(const QString &stored)
{
    QString value = stored;
    value.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return value.split(QLatin1Char('/')).last();
}

// A stored thumbnail is usable when its file exists, a root-relative path
// being looked for under the data root.
bool hasThumbnailFile(const BiblioDocument &doc)
{
    const QString stored = doc.thumbnailPath().value_or(QString());
    if (stored.isEmpty())
        return false;
    // A path that resolves to nothing counts as no cover, and so does a folder of that name, so
    // the document is queued for a new one.
    const QString abs = AppImageProvider::resolve(stored);
    return !abs.isEmpty() && QFileInfo(abs).isFile();
}

// A name read from the library folder: one file directly inside it.
bool isPlainFileName(const QString &name)
{
    // With no separator and neither dot name, joining the name to the library folder cannot lead
    // to another folder.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

BibliothequeScreen::BibliothequeScreen(QWidget *parent) : ScreenPage(QStringLiteral("Bibliothèque"), parent)
{
    setObjectName(QStringLiteral("bibliothequeScreen"));
    // Shared ownership, because the cover batches are given this flag and may still read it after
    // the screen is destroyed.
    m_cancel = std::make_shared<std::atomic_bool>(false);

    m_tabs = new QTabWidget(body());
    m_tabs->setObjectName(QStringLiteral("libraryTabs"));
    m_tabs->setDocumentMode(true);
    // Must stay the first tab: updateAppBarActions() takes index 0 to mean the documents.
    m_tabs->addTab(buildDocumentsTab(), QStringLiteral("Documents"));
    m_articles = new ArticlesTab;
    m_articles->setObjectName(QStringLiteral("articlesTab"));
    m_tabs->addTab(m_articles, QStringLiteral("Articles"));
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);

    buildAppBarActions();
    // Connected once both tabs are in, so that adding them triggers neither slot. On a change of
    // tab the bar is updated first, then the references are read.
    connect(m_tabs, &QTabWidget::currentChanged, this, &BibliothequeScreen::updateAppBarActions);
    connect(m_tabs, &QTabWidget::currentChanged, this, &BibliothequeScreen::showArticles);
    updateAppBarActions();
    // Once the screen is in its window, so that a failure reaches its snack bar.
    QMetaObject::invokeMethod(this, &BibliothequeScreen::loadDocs, Qt::QueuedConnection);
}

BibliothequeScreen::~BibliothequeScreen()
{
    // Nothing waits here: nothing queued starts once the screen is gone, the
    // helpers drawing covers are killed by their workers within moments, and
    // a copy under way ends on its own (its file is offered at the next visit).
    m_cancel->store(true);
    for (const auto &watcher : m_thumbnailWatchers) {
        if (watcher) {
            // Disconnected before the cancel, since the handlers use members and widgets that are
            // about to go. The watchers themselves are children of the screen and are deleted with
            // it.
            watcher->disconnect(this);
            watcher->future().cancel();
        }
    }
    // Set only while picked files are being copied, as finishImport() clears it. The cancel makes
    // the copy loop stop before its next file.
    if (m_importWatcher) {
        m_importWatcher->disconnect(this);
        m_importWatcher->future().cancel();
    }
}

// The references are read when their tab is first shown, with the documents
// as the library holds them then; later visits read them again, since the
// reader or a document page may have added some meanwhile.
void BibliothequeScreen::showArticles(int index)
{
    // The signal also comes when the user goes back to the documents, where there is nothing to
    // read.
    if (m_tabs->widget(index) != m_articles)
        return;
    // Given before the references are read, since each reference looks for its document in this
    // list.
    m_articles->setDocuments(m_allDocs);
    if (m_articlesLoaded) {
        m_articles->reloadTopics();
    } else {
        // Records that the first load was asked for, not how it ended.
        m_articlesLoaded = true;
        m_articles->loadTopics();
    }
}

// Builds the page from top to bottom: strips, search field, chips, then a stack showing one of
// three views (loading, grid, empty). The two refreshes at the end need all of these widgets to
// exist.
QWidget *BibliothequeScreen::buildDocumentsTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("documentsTab"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_strips = new LibraryStatusStrips(page);
    // The list is copied on purpose: importUnlinkedFiles() takes its names by reference and clears
    // m_unlinked before it reads them, so passing the member itself would leave nothing to import.
    connect(m_strips, &LibraryStatusStrips::addUnlinkedRequested, this,
            [this] { importUnlinkedFiles(QStringList(m_unlinked)); });
    // Only the list in memory is emptied. The files stay in the folder, so the next scan can offer
    // them again.
    connect(m_strips, &LibraryStatusStrips::ignoreUnlinkedRequested, this, [this] {
        m_unlinked.clear();
        refreshStrips();
    });
    column->addWidget(m_strips);

    m_search = new SearchBarField(QStringLiteral("Rechercher…"), QMargins(10, 8, 10, 4), page);
    m_search->setObjectName(QStringLiteral("librarySearch"));
    connect(m_search, &SearchBarField::changed, this, [this](const QString &text) {
        m_filters.search = text;
        applyFilters();
    });
    column->addWidget(m_search);

    // The chips do not keep filters of their own: each click hands over a function that changes
    // m_filters, the one copy that both the list and the chips are drawn from.
    m_chips = new LibraryFilterChips(
        [this](const LibraryFilterChips::Edit &edit) {
            edit(m_filters);
            // Rebuilt after the click has been delivered to the button.
            QMetaObject::invokeMethod(
                this, [this] { rebuildChips(); }, Qt::QueuedConnection);
            applyFilters();
        },
        page);
    column->addWidget(m_chips);

    m_content = new QStackedWidget(page);
    m_content->setObjectName(QStringLiteral("documentsContent"));

    m_loadingView = new QWidget(m_content);
    {
        auto *l = new QVBoxLayout(m_loadingView);
        l->addStretch();
        // refreshEmptyView() finds this spinner by its type, so it has to remain the only
        // BusySpinner in the loading view.
        auto *spinner = new BusySpinner(28, m_loadingView);
        spinner->setObjectName(QStringLiteral("loadingSpinner"));
        l->addWidget(spinner, 0, Qt::AlignHCenter);
        // The loading view also serves for a failed read: this text then takes the place of the
        // spinner.
        m_loadingText = smallLabel({}, 13, m_loadingView, AppTheme::hex(AppTheme::error));
        m_loadingText->setObjectName(QStringLiteral("loadError"));
        m_loadingText->setWordWrap(true);
        m_loadingText->setAlignment(Qt::AlignCenter);
        m_loadingText->hide();
        l->addWidget(m_loadingText);
        l->addStretch();
    }
    m_content->addWidget(m_loadingView);

    m_grid = new DocumentGridView(m_content);
    m_grid->setObjectName(QStringLiteral("documentGrid"));
    m_grid->setColumnCount(m_columns);
    connect(m_grid, &DocumentGridView::documentActivated, this, &BibliothequeScreen::openDocument);
    m_content->addWidget(m_grid);

    m_emptyView = new LibraryEmptyView(m_content);
    m_content->addWidget(m_emptyView);
    column->addWidget(m_content, 1);

    rebuildChips();
    refreshStrips();
    return page;
}

// Creates the buttons of both tabs at once; updateAppBarActions() then shows those that suit the
// current one. It runs after the tabs are built because the actions reach into them.
void BibliothequeScreen::buildAppBarActions()
{
    const QColor white(Qt::white);
    m_sortButton = ToolButtons::barButton(QStringLiteral("sortButton"), LineIcons::sortLines(white),
                                          QStringLiteral("Trier"), this);
    m_sortButton->setPopupMode(QToolButton::InstantPopup);
    auto *sortMenu = new QMenu(m_sortButton);
    sortMenu->setObjectName(QStringLiteral("sortMenu"));
    // The second column becomes the object name by which updateAppBarActions() decides which entry
    // is ticked, so a new order has to be added there as well.
    const struct
    {
        SortOrder order;
        const char *name;
        const char *label;
    } sorts[] = {
        {SortOrder::readingRecent, "sortReadingRecent", "En cours (récent)"},
        {SortOrder::titleAZ, "sortTitleAZ", "Titre A → Z"},
        {SortOrder::titleZA, "sortTitleZA", "Titre Z → A"},
    };
    for (const auto &s : sorts) {
        QAction *a = sortMenu->addAction(QString::fromUtf8(s.label));
        a->setObjectName(QLatin1String(s.name));
        a->setCheckable(true);
        // Copied out of the table, which is local to this method and gone by the time an entry is
        // chosen.
        const SortOrder order = s.order;
        connect(a, &QAction::triggered, this, [this, order] { setSortOrder(order); });
    }
    m_sortButton->setMenu(sortMenu);
    addAppBarAction(m_sortButton);

    m_columnsButton = ToolButtons::barButton(QStringLiteral("columnsButton"), LineIcons::grid(2, white),
                                             QStringLiteral("Colonnes par ligne"), this);
    m_columnsButton->setPopupMode(QToolButton::InstantPopup);
    auto *colMenu = new QMenu(m_columnsButton);
    colMenu->setObjectName(QStringLiteral("columnsMenu"));
    // The number is part of the object name, which is compared with m_columns to tick the entry.
    // setColumns() accepts these same three values, so a new choice has to be added in both
    // places.
    for (int n : {1, 2, 4}) {
        QAction *a = colMenu->addAction(QStringLiteral("%1 par ligne").arg(n));
        a->setObjectName(QStringLiteral("columns%1").arg(n));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, n] { setColumns(n); });
    }
    m_columnsButton->setMenu(colMenu);
    addAppBarAction(m_columnsButton);

    m_importButton = ToolButtons::barButton(QStringLiteral("importButton"), LineIcons::plus(white),
                                            QStringLiteral("Importer un PDF"), this);
    connect(m_importButton, &QToolButton::clicked, this, &BibliothequeScreen::importPdf);
    addAppBarAction(m_importButton);
    setKeyAction(KeyAction::New, m_importButton);
    m_topicTypesButton = ToolButtons::barButton(QStringLiteral("manageTopicTypesButton"), LineIcons::gear(white),
                                                QStringLiteral("Gérer les thèmes"), this);
    connect(m_topicTypesButton, &QToolButton::clicked, this, [this] { m_articles->showManageTopicTypes(); });
    addAppBarAction(m_topicTypesButton);
}

void BibliothequeScreen::updateAppBarActions()
{
    // refreshStrips() already calls this while the documents tab is being built, when neither the
    // buttons nor the articles tab exist yet.
    if (!m_sortButton)
        return;
    const bool documents = m_tabs->currentIndex() == 0;
    setKeyAction(KeyAction::Find, documents ? m_search->lineEdit() : m_articles->searchInput());
    m_sortButton->setVisible(documents);
    m_columnsButton->setVisible(documents);
    // Hidden during an import, which is why refreshStrips() ends by calling this method: the
    // button has to follow m_importing.
    m_importButton->setVisible(documents && !m_importing);
    m_topicTypesButton->setVisible(!documents);
    // Ticks are set from the state rather than left to the click. Choosing the entry already in
    // use would untick it, and this pass ticks it again.
    for (QAction *a : m_sortButton->menu()->actions()) {
        const QString n = a->objectName();
        a->setChecked((n == QLatin1String("sortReadingRecent") && m_sortOrder == SortOrder::readingRecent)
                      || (n == QLatin1String("sortTitleAZ") && m_sortOrder == SortOrder::titleAZ)
                      || (n == QLatin1String("sortTitleZA") && m_sortOrder == SortOrder::titleZA));
    }
    for (QAction *a : m_columnsButton->menu()->actions())
        a->setChecked(a->objectName() == QStringLiteral("columns%1").arg(m_columns));
}

// "Guide_des_orchis.pdf" gives "Guide des orchis". A name made only of underscores, such as
// "___.pdf", would leave no words, so its stem "___" is kept and the title is not empty.
QString BibliothequeScreen::titleForFileName(const QString &fileName)
{
    // A file name stands for spaces with underscores: the title reads as words.
    const QString stem = fileName.endsWith(QStringLiteral(".pdf")) ? fileName.chopped(4) : fileName;
    const QString words = QString(stem).replace(QLatin1Char('_'), QLatin1Char(' ')).simplified();
    return words.isEmpty() ? stem : words;
}

// Uses nothing but its arguments. A document has to pass all the filters that are set, and an
// unset one lets everything through. The sorts are stable, so documents that compare equal keep
// their order from the list passed in.
QList<BiblioDocument> BibliothequeScreen::filterAndSort(const QList<BiblioDocument> &all, const Filters &f,
                                                        SortOrder order)
{
    const QString q = normalizeForCompare(f.search);
    QList<BiblioDocument> kept;
    // The search is satisfied by the title or by the author; a document without an author can
    // match by title only.
    for (const BiblioDocument &d : all) {
        if (!q.isEmpty() && !normalizeForCompare(d.title).contains(q)
            && !(d.author && normalizeForCompare(*d.author).contains(q)))
            continue;
        if (f.status && d.status != *f.status)
            continue;
        if (f.favoritesOnly && !d.isFavorite)
            continue;
        // A document with no category differs from any chosen one, so it is left out as soon as
        // this filter is set.
        if (f.category && d.docCategory != *f.category)
            continue;
        kept.append(d);
    }
    switch (order) {
    case SortOrder::readingRecent:
        // Documents being read come first, whatever their dates; inside each group the latest
        // change leads. One being read and changed on Monday thus precedes a finished one changed
        // on Friday.
        std::stable_sort(kept.begin(), kept.end(), [](const BiblioDocument &a, const BiblioDocument &b) {
            const bool ra = a.status == ReadStatus::reading;
            const bool rb = b.status == ReadStatus::reading;
            if (ra != rb)
                return ra;
            return a.updatedAt > b.updatedAt;
        });
        break;
    case SortOrder::titleAZ:
    case SortOrder::titleZA: {
        const bool up = order == SortOrder::titleAZ;
        // Equal titles, letter case aside, compare as "not before" in both directions, as the sort
        // requires; reversing the result with a plain negation would break that rule.
        std::stable_sort(kept.begin(), kept.end(), [up](const BiblioDocument &a, const BiblioDocument &b) {
            const int c = a.title.toLower().compare(b.title.toLower());
            return up ? c < 0 : c > 0;
        });
        break;
    }
    }
    return kept;
}

// Collected from all the documents and not from those shown, so that choosing one category does
// not make the chips of the others disappear. Each appears once, in sorted order.
QStringList BibliothequeScreen::availableCategories() const
{
    QStringList out;
    for (const BiblioDocument &d : m_allDocs)
        if (d.docCategory && !d.docCategory->isEmpty() && !out.contains(*d.docCategory))
            out.append(*d.docCategory);
    std::sort(out.begin(), out.end());
    return out;
}

// Holds keys made by titleKey(), so a title must go through the same function before it is looked
// up here.
QSet<QString> BibliothequeScreen::knownTitles() const
{
    QSet<QString> titles;
    for (const BiblioDocument &d : m_allDocs)
        titles.insert(titleKey(d.title));
    return titles;
}

void BibliothequeScreen::setSortOrder(SortOrder order)
{
    m_sortOrder = order;
    updateAppBarActions();
    applyFilters();
}

void BibliothequeScreen::setColumns(int columns)
{
    // Anything other than 1, 2 or 4 falls back to 2: a call with 3 gives two columns.
    m_columns = columns == 1 || columns == 4 ? columns : 2;
    m_grid->setColumnCount(m_columns);
    updateAppBarActions();
}

// Run when the screen opens, after each import and when a document page closes. It does everything
// on the interface thread, the folder scan included; only the covers queued at the end are still
// to come when it returns.
void BibliothequeScreen::loadDocs()
{
    try {
        // When the read throws, the assignment does not take place: the former list stays in
        // memory while the error text takes over the view.
        m_allDocs = BiblioDocumentRepository::instance().fetchAll();
        m_loadError.clear();
    } catch (const std::exception &e) {
        m_loadError = tellFailure(this,
                                  {.told = QStringLiteral("Erreur : "),
                                   .action = FailedAction::Read,
                                   .logged = QStringLiteral("⚠️ [Bibliothèque] Lecture impossible : ")},
                                  e);
    }
    // Cleared before applyFilters(), because refreshEmptyView() keeps to the loading view as long
    // as it is set.
    m_loading = false;
    rebuildChips();
    applyFilters();
    scanFolder();
}

void BibliothequeScreen::applyFilters()
{
    m_shownDocs = filterAndSort(m_allDocs, m_filters, m_sortOrder);
    // Kept across the change of list so that a refresh does not lose the user's place. If the new
    // list is shorter, the scroll bar limits the value to its own range.
    const int scroll = m_grid->verticalScrollBar()->value();
    m_grid->setDocuments(m_shownDocs);
    m_grid->verticalScrollBar()->setValue(scroll);
    refreshEmptyView();
}

void BibliothequeScreen::rebuildChips()
{
    m_chips->rebuild(m_filters, availableCategories());
}

// To be called after any change to the import progress, the scan, the offered files or the pending
// covers, since the strips are handed a snapshot and do not follow the members.
void BibliothequeScreen::refreshStrips()
{
    // Filled by position: the two counts sit side by side and would swap without a compile error.
    m_strips->showState(
        {m_importing, m_processed, m_total, m_scanning, m_unlinked.size(), m_folder, thumbnailsPending()});
    updateAppBarActions();
}

// The order of the tests sets the priority: loading or a failed read hides even a list that has
// documents, then the grid, then the empty view.
void BibliothequeScreen::refreshEmptyView()
{
    if (m_loading || !m_loadError.isEmpty()) {
        m_content->setCurrentWidget(m_loadingView);
        m_loadingView->findChild<BusySpinner *>()->setVisible(m_loadError.isEmpty());
        m_loadingText->setVisible(!m_loadError.isEmpty());
        m_loadingText->setText(m_loadError);
        return;
    }
    if (!m_shownDocs.isEmpty()) {
        m_content->setCurrentWidget(m_grid);
        return;
    }
    m_content->setCurrentWidget(m_emptyView);
    // Told whether a filter is on, since an empty result then does not mean an empty library.
    m_emptyView->showState(m_filters.isActive(), m_folder);
}

void BibliothequeScreen::scanFolder()
{
    // On the interface thread: the scan writes through the one database
    // connection, whose transactions must not interleave with the screen's
    // own statements. Listing a folder of hundreds of PDFs takes milliseconds.
    m_scanning = true;
    refreshStrips();
    // Stays empty when the scan throws. onScanned() is called in either case, as it is what clears
    // m_scanning and takes the strip away.
    BiblioDocumentRepository::ScanResult result;
    QString error;
    try {
        result = BiblioDocumentService::scanFolder();
    } catch (const std::exception &e) {
        error = failureText(e, FailedAction::Read);
    }
    onScanned(result.relinkedUuids, result.unlinked, error);
}

// Completes a scan whether it succeeded or not. After a failure the two lists are empty, so
// nothing is offered, but the folder, the strips and the covers are still brought up to date.
void BibliothequeScreen::onScanned(const QStringList &relinked, const QStringList &unlinked, const QString &error)
{
    if (!error.isEmpty()) {
        LOG_DEV(Warning, QStringLiteral("⚠️ [Bibliothèque] Analyse du dossier impossible : ") + error);
        showErrorSnackBar(this, QStringLiteral("Erreur : ") + error);
    }
    try {
        m_folder = AppPaths::getBiblioDocumentsDir();
    } catch (const std::exception &) {
        m_folder.clear();
    }
    // The scan has changed these documents in the database, so the copies in memory are out of
    // date and are read again before the titles and covers below rely on them.
    if (!relinked.isEmpty()) {
        try {
            m_allDocs = BiblioDocumentRepository::instance().fetchAll();
            applyFilters();
        } catch (const std::exception &e) {
            tellFailure(this, {QStringLiteral("Erreur : ")}, e);
        }
    }
    // A PDF whose title a document already has would only be skipped again:
    // it is not offered, so the banner does not come back for it forever.
    const QSet<QString> titles = knownTitles();
    // Rebuilt from scratch at each scan. With a document titled "Flore des Alpes", the file
    // "Flore_des_Alpes.pdf" has the same key and is only logged.
    m_unlinked.clear();
    for (const QString &name : unlinked) {
        if (titles.contains(titleKey(titleForFileName(name))))
            LOG_DEV(Info, QStringLiteral("📎 [Bibliothèque] Non proposé (titre déjà présent) : ") + name);
        else
            m_unlinked.append(name);
    }
    // Has to come before refreshStrips(), which passes the flag on to the strips.
    m_scanning = false;
    refreshStrips();
    refreshEmptyView();
    // Last, so that documents relinked by this scan are looked up with the paths just read.
    generateMissingThumbnails(m_allDocs);
}

void BibliothequeScreen::generateMissingThumbnails(const QList<BiblioDocument> &documents)
{
    QList<DocumentThumbnailService::Request> queue;
    for (const BiblioDocument &d : documents) {
        // A reload can come while covers are being drawn, as at the end of an import; without the
        // second test the same document would be queued twice.
        if (hasThumbnailFile(d) || m_thumbnailsInFlight.contains(d.uuid()))
            continue;
        // Only the file name of the stored path counts: whatever folder precedes it, the PDF is
        // looked for in the library folder.
        const QString name = lastSegment(d.filePath());
        if (!isPlainFileName(name))
            continue;
        const QString pdfRelPath = kLibraryFolder + QLatin1Char('/') + name;
        // Without its PDF there is nothing to draw, and one reported as having failed before is
        // not tried again here.
        if (!AppFile::exists(pdfRelPath) || DocumentThumbnailService::failedBefore(pdfRelPath, d.uuid()))
            continue;
        queue.append({pdfRelPath, d.uuid()});
    }
    if (queue.isEmpty()) {
        // With an earlier batch still running the signal is left to that batch, which emits it
        // when the last pending cover is done.
        if (m_thumbnailsInFlight.isEmpty())
            Q_EMIT thumbnailsFinished();
        return;
    }
    startThumbnails(queue);
}

// Starts one batch with its own watcher. Several can run side by side, since each imported file
// starts one; m_thumbnailsInFlight is common to them all.
void BibliothequeScreen::startThumbnails(const QList<DocumentThumbnailService::Request> &requests)
{
    QStringList uuids;
    for (const auto &r : requests) {
        // Marked before the batch starts, so that generateMissingThumbnails() passes over these
        // documents from now on.
        m_thumbnailsInFlight.insert(r.uuid);
        uuids.append(r.uuid);
    }
    auto *watcher = new QFutureWatcher<DocumentThumbnailService::Result>(this);
    m_thumbnailWatchers.append(watcher);
    connect(watcher, &QFutureWatcherBase::resultReadyAt, this,
            [this, watcher](int index) { onThumbnailMade(watcher->resultAt(index)); });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, uuids] {
        // Requests cancelled before they started leave nothing pending.
        for (const QString &uuid : uuids)
            m_thumbnailsInFlight.remove(uuid);
        m_thumbnailWatchers.removeAll(watcher);
        watcher->deleteLater();
        refreshStrips();
        // Other batches may still have covers pending; only the one that leaves the set empty
        // announces the end.
        if (m_thumbnailsInFlight.isEmpty())
            Q_EMIT thumbnailsFinished();
    });
    // Set after the signals are connected, so that results of a batch that ends at once are not
    // missed.
    watcher->setFuture(DocumentThumbnailService::generateBatch(requests, m_cancel));
    refreshStrips();
}

void BibliothequeScreen::onThumbnailMade(const DocumentThumbnailService::Result &result)
{
    m_thumbnailsInFlight.remove(result.uuid);
    // A result without a path means that no cover was made: the document is no longer pending and
    // nothing is stored.
    if (result.thumbnailPath) {
        try {
            const auto fresh = BiblioDocumentService::storeThumbnail(result.uuid, *result.thumbnailPath);
            // The file may have been rewritten in place under the same name.
            AppImageProvider::instance().evict(*result.thumbnailPath);
            if (fresh) {
                // Both lists hold their own copies, and the grid is told separately. Replacing the
                // one entry keeps order and scroll position, which a full applyFilters() for each
                // cover might disturb.
                for (auto *list : {&m_allDocs, &m_shownDocs})
                    for (BiblioDocument &d : *list)
                        if (d.uuid() == result.uuid)
                            d = *fresh;
                m_grid->replaceDocument(*fresh);
            }
        } catch (const std::exception &e) {
            // Tried again at the next load.
            LOG_DEV(Warning,
                    QStringLiteral("⚠️ [Bibliothèque] Miniature non enregistrée : %1 → %2")
                        .arg(result.uuid, errorText(e)));
        }
    }
    refreshStrips();
}

void BibliothequeScreen::importPdf()
{
    if (m_importing)
        return;
    const QStringList picked = Pickers::pickFiles(QStringLiteral("Importer un PDF"), {QStringLiteral("pdf")}, true);
    if (picked.isEmpty())
        return;
    // Grows as files are accepted below, so two picked files with the same title key count as
    // duplicates of each other: the first is copied, the second skipped.
    QSet<QString> titles = knownTitles();
    QList<CopyOutcome> toCopy;
    m_importOk = 0;
    m_importErrors.clear();
    m_importSkipped.clear();
    m_importUnreadable = 0;
    m_importProtected = 0;
    // Counts all the picked files. It sets m_processed to zero, so it has to precede the loop,
    // where refused files count as done at once: of 5 picked with 2 refused, progress starts at 2
    // and the 3 copies bring it to 5.
    startImport(int(picked.size()));
    for (const QString &path : picked) {
        const QString name = QFileInfo(path).fileName();
        if (path.isEmpty() || name.isEmpty()) {
            m_importErrors << QStringLiteral("fichier sans chemin");
            ++m_processed;
            continue;
        }
        if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
            m_importErrors << QStringLiteral("%1 : ce n’est pas un fichier PDF").arg(name);
            ++m_processed;
            continue;
        }
        const QString title = titleForFileName(name);
        if (titles.contains(titleKey(title))) {
            m_importSkipped << name;
            ++m_processed;
            continue;
        }
        titles.insert(titleKey(title));
        toCopy.append({path, title, {}, 0, {}});
    }
    refreshStrips();

    // Copies run off the interface thread (a PDF may weigh hundreds of MB);
    // each copied file is recorded as soon as it is there.
    auto *watcher = new QFutureWatcher<CopyOutcome>(this);
    m_importWatcher = watcher;
    connect(watcher, &QFutureWatcherBase::resultReadyAt, this,
            [this, watcher](int index) { onImported(watcher->resultAt(index)); });
    // Also reached when every file was refused and there is nothing to copy, so the message is
    // still shown and m_importing is cleared.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        finishImport(false);
    });
    // The worker has its own copy of the list and touches no member of the screen, which may be
    // destroyed while a file is being copied.
    watcher->setFuture(QtConcurrent::run(BackgroundPools::jobs(), [toCopy](QPromise<CopyOutcome> &promise) {
        for (CopyOutcome item : toCopy) {
            if (promise.isCanceled())
                return;
            try {
                item.storedName = BiblioDocumentRepository::copyToAppDir(item.source);
                const QString abs = AppPaths::toAbsPath(kLibraryFolder + QLatin1Char('/') + item.storedName);
                item.size = QFileInfo(abs).size();
                item.readable = PdfImportCheck::probe(abs);
            } catch (const std::exception &e) {
                // An empty stored name is how onImported() recognises a failure, so it is cleared
                // even if the copy succeeded and a later step threw.
                item.storedName.clear();
                item.error = failureText(e, FailedAction::Read);
            }
            promise.addResult(item);
        }
    }));
}

// Raising m_importing is what makes importPdf() and importUnlinkedFiles() return at once until
// finishImport() lowers it.
void BibliothequeScreen::startImport(int total)
{
    m_importing = true;
    m_processed = 0;
    m_total = total;
    refreshStrips();
}

void BibliothequeScreen::onImported(const CopyOutcome &outcome)
{
    ++m_processed;
    const QString name = QFileInfo(outcome.source).fileName();
    if (outcome.storedName.isEmpty()) {
        // Both texts are filled in by a single call: with two chained ones, a file name containing
        // "%2" would be taken for a placeholder.
        m_importErrors << QStringLiteral("%1 : %2").arg(name, outcome.error);
        refreshStrips();
        return;
    }
    try {
        const BiblioDocument doc = BiblioDocumentService::addDocument(outcome.title, outcome.storedName, outcome.size);
        // Placed first, in keeping with the newest-first list. The grid shows it only once
        // finishImport() has reloaded the documents.
        m_allDocs.prepend(doc);
        ++m_importOk;
        countUnreadable(outcome.readable);
        // Possible only now, as the cover is requested under the identifier the new document has
        // just received.
        startThumbnails({{kLibraryFolder + QLatin1Char('/') + outcome.storedName, doc.uuid()}});
    } catch (const std::exception &e) {
        m_importErrors << QStringLiteral("%1 : %2").arg(name, failureText(e));
    }
    refreshStrips();
}

// Registers files already in the library folder, so nothing is copied. The names must not refer to
// m_unlinked itself, which is cleared here before they are read.
void BibliothequeScreen::importUnlinkedFiles(const QStringList &names)
{
    if (m_importing)
        return;
    m_importOk = 0;
    m_importErrors.clear();
    m_importSkipped.clear();
    m_importUnreadable = 0;
    m_importProtected = 0;
    m_unlinked.clear();
    startImport(int(names.size()));
    QString folder;
    try {
        folder = AppPaths::getBiblioDocumentsDir();
    } catch (const std::exception &e) {
        m_importErrors << failureText(e);
        // No file can be handled without the folder, so all count as processed and the import ends
        // with this one error.
        m_processed = m_total;
        finishImport(true);
        return;
    }
    // Each file is opened (in a helper) off the interface thread, so that
    // the message can say how many the reader will refuse.
    QList<CopyOutcome> toProbe;
    // The title field holds the bare file name for now; addUnlinked() works out the real title.
    for (const QString &name : names)
        toProbe.append({QDir(folder).filePath(name), name, name, 0, {}});
    // A page closed meanwhile cancels the job: it stops after its file.
    ScreenJob::startOn<QList<CopyOutcome>>(
        BackgroundPools::jobs(), this,
        [toProbe](ScreenJob::Progress &progress) {
            QList<CopyOutcome> probed;
            for (CopyOutcome item : toProbe) {
                if (progress.cancelled())
                    break;
                // A file that fails this test is still appended, unprobed, because addUnlinked()
                // matches outcomes to names by position.
                if (isPlainFileName(item.storedName) && QFileInfo(item.source).isFile()) {
                    item.size = QFileInfo(item.source).size();
                    item.readable = PdfImportCheck::probe(item.source);
                }
                probed.append(item);
            }
            return probed;
        },
        [this, names](ScreenJob::Outcome<QList<CopyOutcome>> got) {
            // A job that yields no value passes an empty list, and each name is then reported as
            // not found.
            addUnlinked(names, got.value.value_or(QList<CopyOutcome>()));
        });
}

void BibliothequeScreen::addUnlinked(const QStringList &names, const QList<CopyOutcome> &probed)
{
    QSet<QString> titles = knownTitles();
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        ++m_processed;
        // Beyond the end of a shorter list this gives a default outcome, whose empty stored name
        // differs from the file's and leads to the error below.
        const CopyOutcome outcome = probed.value(i);
        // The file is looked for again, as it may have been moved or deleted since the worker
        // opened it.
        if (!isPlainFileName(name) || outcome.storedName != name || !QFileInfo(outcome.source).isFile()) {
            m_importErrors << QStringLiteral("%1 : introuvable dans le dossier bibliothèque").arg(name);
            continue;
        }
        const QString title = titleForFileName(name);
        if (titles.contains(titleKey(title))) {
            m_importSkipped << name;
            continue;
        }
        try {
            const BiblioDocument doc = BiblioDocumentService::addDocument(title, name, outcome.size);
            // Added only once the document is recorded: if that fails, another file with the same
            // title still has its chance.
            titles.insert(titleKey(title));
            m_allDocs.prepend(doc);
            ++m_importOk;
            countUnreadable(outcome.readable);
            startThumbnails({{kLibraryFolder + QLatin1Char('/') + name, doc.uuid()}});
        } catch (const std::exception &e) {
            m_importErrors << QStringLiteral("%1 : %2").arg(name, failureText(e));
        }
    }
    finishImport(true);
}

// These files are recorded all the same and are part of m_importOk too; the two counts only add a
// warning to the final message.
void BibliothequeScreen::countUnreadable(PdfPageRenderer::Error error)
{
    if (error == PdfPageRenderer::Error::Encrypted)
        ++m_importProtected;
    else if (error != PdfPageRenderer::Error::None)
        ++m_importUnreadable;
}

void BibliothequeScreen::finishImport(bool unlinkedMode)
{
    m_importWatcher = nullptr;
    // Lowered before loadDocs(), whose refreshes then take the progress away and bring the import
    // button back.
    m_importing = false;
    loadDocs();
    const int ok = m_importOk;
    QString message;
    // Errors decide the wording first and mention unreadable files as well; without errors,
    // unreadable files get their own summary; the plain count is for an import with neither.
    if (!m_importErrors.isEmpty()) {
        message = QStringLiteral("%1 %2%3, %4.")
                      .arg(ok)
                      .arg(unlinkedMode ? QStringLiteral("ajouté") : QStringLiteral("importé"), pluralEnding(ok),
                           countText(m_importErrors.size(), QStringLiteral("erreur")));
        if (m_importUnreadable + m_importProtected > 0)
            message += QStringLiteral("\nParmi eux : ")
                + PdfImportCheck::unreadableParts(m_importUnreadable, m_importProtected) + QLatin1Char('.');
        // Appended and not passed through arg(), so a percent sign in a file name stays as it is.
        message += QStringLiteral("\nErreur : ") + m_importErrors.join(QStringLiteral(" ; "));
    } else if (m_importUnreadable + m_importProtected > 0) {
        message = PdfImportCheck::summary(ok, m_importUnreadable, m_importProtected, unlinkedMode);
    } else if (unlinkedMode) {
        message = QStringLiteral("%1 PDF ajouté%2.").arg(ok).arg(pluralEnding(ok));
    } else {
        message = QStringLiteral("%1 PDF importé%2.").arg(ok).arg(pluralEnding(ok));
    }
    if (!m_importSkipped.isEmpty())
        message += QStringLiteral("\nDéjà dans la bibliothèque (même titre), non importé%1 : ")
                       .arg(pluralEnding(m_importSkipped.size()))
            + m_importSkipped.join(QStringLiteral(", "));
    // The most serious outcome picks the kind of message: 3 files added and 1 skipped give an
    // information, while a single error or unreadable file among them gives an error.
    if (!m_importErrors.isEmpty() || m_importUnreadable + m_importProtected > 0)
        showErrorSnackBar(this, message);
    else if (!m_importSkipped.isEmpty())
        showInfoSnackBar(this, message);
    else
        showSuccessSnackBar(this, message);
    refreshStrips();
    // Says only that the documents are recorded; their covers may still be under way and are
    // announced by thumbnailsFinished.
    Q_EMIT importFinished();
}

void BibliothequeScreen::openDocument(const BiblioDocument &document)
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    // The callback runs when the document page closes, by which time this screen may be gone; the
    // guarded pointer is then null.
    QPointer<BibliothequeScreen> self(this);
    // Reloads whatever the page returns, since the document may have been changed or deleted
    // there.
    nav->push(new DocumentDetailScreen(document), [self](bool) {
        if (self)
            self->loadDocs();
    });
}

} // namespace ormelune
