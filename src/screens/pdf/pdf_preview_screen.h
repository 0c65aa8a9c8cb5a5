#pragma once

#include "widgets/screen_page.h"
#include "widgets/zoom_buttons.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPrinter;
class QToolButton;

namespace ormelune {

class PdfPageListView;

// A finished PDF shown page below page in the shared page-list view, with
// paging, zoom and printing through the system's print dialog. The bytes are
// opened and drawn by helper processes, for printing too: a PDF attached to
// a species may come from anywhere. Bytes that cannot be read show the
// reason in place of the pages, once the helper has told it. Returns
// nothing.
class PdfPreviewScreen : public ScreenPage
{
    Q_OBJECT

public:
    PdfPreviewScreen(const QByteArray &bytes, const QString &title, QWidget *parent = nullptr);
    ~PdfPreviewScreen() override;

    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 4.0;

    // 0 until the document is read.
    int pageCount() const { return m_pageSizes.size(); }
    // 0-based page at the top of the view.
    int currentPage() const;
    // Width of the pages as a share of the width that fits the view.
    double zoom() const { return m_zoom; }
    // Empty while the document is read, and for a readable one.
    QString errorText() const;
    bool canPrint() const;
    // Pages drawn and kept now (0-based), for the tests of lazy drawing.
    QList<int> renderedPages() const;
    // Pixel rectangle of a page inside the scrolling content.
    QRect pageRect(int index) const;

    // Test seams: whether a printer exists (none = ask the system), and the
    // print dialog (given the printer to set up; answers whether to print).
    static void setPrintingAvailableForTesting(std::optional<bool> available);
    static void setPrintDialogForTesting(std::function<bool(QPrinter &)> dialog);

public Q_SLOTS:
    void goToPage(int index);
    void nextPage();
    void previousPage();
    void zoomIn();
    void zoomOut();
    void fitWidth();
    void print();

Q_SIGNALS:
    // A page finished drawing (tests wait on it).
    void pageRendered(int index);
    void printFinished(bool ok);

private:
    void updatePager();
    void showError(const QString &error);
    void setZoom(double zoom);
    void startPrint(std::shared_ptr<QPrinter> printer);

    QByteArray m_bytes;
    QList<QSizeF> m_pageSizes; // points
    QString m_error;
    double m_zoom = 1.0;
    bool m_printing = false;

    PdfPageListView *m_view = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_pageLabel = nullptr;
    ZoomButtons m_zoomButtons;
    QToolButton *m_printButton = nullptr;
    QWidget *m_actionBar = nullptr;
};

} // namespace ormelune
