#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QSizeF>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QPushButton;
class QTimer;
class QVariantAnimation;
class QThreadPool;

namespace ormelune {

class PdfPageSource;

// A PDF shown page under page on a grey ground, each sheet white with a soft
// shadow, zoomable and pannable in both directions. The file is opened by a
// helper process, never by the program; `ready` follows with the page count,
// or the view shows "Erreur : <reason>" in place of the pages.
//
// Only the pages in view and their neighbours are drawn, at the size shown
// (capped), by helper processes of the view's own (PdfPageSource): a hostile
// page costs its process's capped memory, a page still running long after
// the view moved on is abandoned with its helper, and closing the view kills
// them without waiting. A page still running at its time limit is abandoned
// too and says so on the sheet, with a button that tries again with a longer
// limit; it is not tried again otherwise, whatever the zoom or scrolling.
// Tried again, it is drawn to its end at the size asked then, whatever the
// view does meanwhile, and drawn again afterwards at the size shown. A
// page that could not be drawn at all says so as well. The drawings kept are bounded in
// bytes: the ones farthest from the view go first. The content is painted
// straight into the viewport, so thousands of tall pages at a high zoom
// never need a giant widget.
//
// Usage:
//   auto *view = new PdfPageListView(parent);
//   connect(view, &PdfPageListView::ready, ...);        // page count
//   connect(view, &PdfPageListView::pageChanged, ...);  // 1-based, queued
//   view->openFile(absPath);
//   view->goToPage(12, [](bool ok) { ... });            // 200 ms scroll
class PdfPageListView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr double kMinZoom = 0.1;
    static constexpr double kMaxZoom = 8.0;
    static constexpr int kMargin = 8;
    // Width of the pages at zoom 1 is the view's width, up to this.
    static constexpr int kMaxFitWidth = 900;
    // Largest side of one drawing; beyond it a page is shown enlarged.
    static constexpr int kMaxRenderSide = 4096;
    // Bytes of drawings kept at most.
    static constexpr qint64 kCacheBudget = 192LL * 1024 * 1024;

    explicit PdfPageListView(QWidget *parent = nullptr);
    ~PdfPageListView() override;

    void openFile(const QString &absPath);
    void openData(const QByteArray &bytes);

    // Loaded, with at least one page.
    bool isReady() const { return m_ready; }
    bool isLoading() const { return m_loading; }
    int pageCount() const { return int(m_pageSizes.size()); }
    // Every page's size in points, as the helper read it (an unusable page
    // as an A4 sheet); empty until ready.
    QList<QSizeF> pageSizes() const { return m_pageSizes; }
    QString errorText() const { return m_error; }

    // 1-based page at the top of the view (the last one once scrolled to
    // the end); 0 before the document is ready.
    int currentPage() const;
    // Scrolls so that the page's top shows, in 200 ms; `done` gets false when
    // the view is not ready. The page reached is reported by pageChanged.
    void goToPage(int page, std::function<void(bool ok)> done = {});
    // The same at once, without the scroll movement.
    void showPage(int page);

    double zoom() const { return m_zoom; }
    // Keeps the content point under `anchor` (viewport coordinates; by
    // default the top middle, so the page read stays the current one) where
    // it is.
    void setZoom(double zoom, QPoint anchor = QPoint(-1, -1));

    enum class PageState
    {
        Waiting, // not drawn yet (or being drawn)
        Drawn,
        TooSlow, // ran out of time; waits for "Réessayer"
        Failed,  // could not be drawn (refused, or its helper died)
    };
    PageState pageState(int index) const; // 0-based
    // Draws a page that ran out of time again, with the next longer limit.
    void retryPage(int index);
    // The time a page is given at first, then at each "Réessayer" (the
    // last one again when all are spent).
    static QList<std::chrono::milliseconds> timeLimits();
    static void setTimeLimitsForTesting(const QList<std::chrono::milliseconds> &limits); // empty: the usual

    // Test and measuring seams.
    QList<int> renderedPages() const; // 0-based
    // Pages in view still waiting for their first picture, drawn as a blank
    // sheet with a turning spinner (0-based).
    QList<int> placeholderPages() const;
    qint64 cachedBytes() const { return m_cachedBytes; }
    QRect pageRect(int index) const { return m_rects.value(index); }
    static void setAnimationMsForTesting(int ms);
    // A render still running this long after the view moved away from its
    // page (or changed size) is abandoned: its helper is killed and started
    // again for the pages now shown.
    static constexpr int kStaleGraceMs = 1000;
    static QThreadPool *renderPool();

Q_SIGNALS:
    void ready(int pageCount);
    void pageChanged(int page);
    void loadFailed(const QString &error);
    void pageRendered(int index);
    void pageFailed(int index); // TooSlow or Failed
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    bool scrollWithinPage(int key, int direction);
    struct Source
    {
        QString path;
        QByteArray bytes;
    };
    void open(Source source);
    void layOut(int keepPage, double keepFraction);
    void requestVisible();
    void noteFailure(int index, int failure);
    void placeRetryButtons();
    // Where a page that could not be drawn shows why, and its button (in
    // content coordinates).
    QRect troubleTextRect(int index) const;
    QString troubleText(int index) const;
    void trimCache();
    void noticePage();
    QRect contentView() const;
    int pageAt(int y) const;

    Source m_source;
    QList<QSizeF> m_pageSizes; // points
    QList<QRect> m_rects;      // content coordinates
    int m_contentWidth = 0;
    int m_contentHeight = 0;
    double m_zoom = 1.0;
    bool m_ready = false;
    bool m_loading = false;
    QString m_error;
    int m_lastReported = 1;

    QHash<int, QImage> m_images;
    qint64 m_cachedBytes = 0;
    QHash<int, quint64> m_pending;    // page → generation asked
    QHash<int, PageState> m_troubles; // pages TooSlow or Failed, not asked again by themselves
    QHash<int, int> m_limitSteps;     // page → its entry in timeLimits(), once tried again
    QSet<int> m_retryAsked;           // pages "Réessayer" was pressed for, not yet asked again
    QSet<int> m_retrying;             // those being drawn again, to their end
    QHash<int, QPushButton *> m_retryButtons;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic<quint64>> m_liveGeneration;
    std::shared_ptr<std::atomic_bool> m_alive;
    std::shared_ptr<PdfPageSource> m_pages; // the helpers drawing this document
    // First and last page near the view (first << 32 | last), for renders
    // on their way to tell whether they are still wanted.
    std::shared_ptr<std::atomic<qint64>> m_nearPages;

    QVariantAnimation *m_scrollAnimation = nullptr;
    int m_scrollTargetPage = 0; // the page the running scroll goes to
    std::function<void(bool)> m_pendingDone;
    QPoint m_dragStart;
    QPoint m_dragScroll;
    bool m_dragging = false;
    QTimer *m_spinner = nullptr;
    int m_spinAngle = 0;
};

} // namespace ormelune
