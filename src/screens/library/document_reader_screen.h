#pragma once

#include "models/biblio_document.h"
#include "models/document_topic_type.h"
#include "models/espece.h"
#include "widgets/screen_page.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QTimer;
class QToolButton;

namespace ormelune {

class PdfPageListView;
class RefPanel;

// One library PDF read where the reader last stopped. Scrolling moves the
// current page; the page reached is saved 1.5 s after the last change and
// again at closing. The "Référencer cette page" button opens a panel over the
// bottom of the pages that records a page range about a theme or a species.
// Returns nothing.
class DocumentReaderScreen : public ScreenPage
{
    Q_OBJECT

public:
    DocumentReaderScreen(const BiblioDocument &document, const QString &absPath, QWidget *parent = nullptr);
    // Opens the document at a reference's page for a look: the book's saved
    // reading position stays as it was until the grower moves on to another
    // page from there.
    static DocumentReaderScreen *atReference(const BiblioDocument &document, const QString &absPath, qint64 page);
    ~DocumentReaderScreen() override;

    static constexpr int kSaveDelayMs = 1500;

    int currentPage() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    bool isNavigating() const { return m_navigating; }
    bool isPanelShown() const;
    PdfPageListView *viewer() const { return m_viewer; }

    // Shortens the debounce of the saved position in tests.
    static void setSaveDelayForTesting(int ms);

private:
    void onViewerReady(int pageCount);
    void onPageChanged(int page);
    void scheduleSave(int page);
    void doSave(int page);
    void safeGoToPage(int page);
    void goThere(int page);
    // Ends the navigation flag once the view's own report of the page
    // reached has passed, then runs `then`.
    void endNavigationLater(std::function<void()> then = {});
    void prevPage();
    void nextPage();
    void showPageJumpDialog();
    void addReference();
    void closePanel(const QString &savedText);
    void setCurrentPage(int page);
    bool wasDrawn(int page) const;
    void refreshBar();
    void placeOverlays();

    BiblioDocument m_document;
    int m_page = 1;
    int m_pageCount = 0;
    bool m_navigating = false;
    std::optional<int> m_pageAfterLoad;
    // Opened at a reference and not moved from it yet: nothing is saved.
    bool m_positionKept = false;
    int m_savedUndrawn = 0; // a page saved before it was drawn
    // The page the grower last had on screen drawn (0: none yet). It is what
    // the reading position records: the progress never claims a page that
    // never drew. Starts at the stored position unless the document was
    // never opened (its default page 1 was never seen).
    int m_lastShownPage = 0;
    QSet<int> m_drawnPages; // 1-based; drawn once, even if dropped from the cache since
    QTimer *m_saveTimer = nullptr;
    int m_savePage = 0;
    std::optional<QList<Espece>> m_especes;
    std::optional<QList<DocumentTopicType>> m_types;

    PdfPageListView *m_viewer = nullptr;
    QToolButton *m_prev = nullptr;
    QToolButton *m_pageLabel = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_refButton = nullptr;
    QFrame *m_zoomBar = nullptr;
    QPointer<RefPanel> m_panel;

    bool m_closingSaved = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

} // namespace ormelune
