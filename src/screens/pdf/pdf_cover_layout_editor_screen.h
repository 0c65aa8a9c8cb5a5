#pragma once

#include "models/pdf_config.h"
#include "models/pdf_layout_edit.h"
#include "services/pdf/pdf_cover_page.h"
#include "widgets/screen_page.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ormelune {

class FlexProportionBar;
class PdfSheetJob;

// Visual editor of the cover layout tree over a live picture of the real
// cover page. Leaving it (by "Valider" or back) hands the tree back through
// `layoutReturned`; it stores nothing itself.
class PdfCoverLayoutEditorScreen : public ScreenPage
{
    Q_OBJECT

public:
    PdfCoverLayoutEditorScreen(const PdfLayoutNode &initialLayout, const QString &bonsaiUuid,
                               const PdfConfig &baseConfig, bool hasPot, QWidget *parent = nullptr);
    ~PdfCoverLayoutEditorScreen() override;

    const PdfLayoutNode &root() const { return m_state.root; }
    const PdfLayoutEdit::Path &selection() const { return m_state.selection; }
    // What leaving now hands back.
    PdfLayoutNode result() const;
    bool isRendering() const { return m_rendering; }
    bool isRenderPending() const { return m_renderPending; }
    int renderCount() const { return m_renderCount; }
    QImage previewImage() const { return m_preview; }
    // Boxes in the overlay's coordinates, by path key, in recording order.
    const std::vector<std::pair<QString, QRectF>> &boxes() const { return m_boxes; }
    QWidget *overlay() const;
    bool hasUnsavedEdits() const { return m_edited && !m_returned; }

    // Runs one edit of the tree and asks for a render when it changes.
    void apply(const PdfLayoutEdit::State &next, bool render = true);
    void tapAt(const QPointF &overlayPos);
    // Selects the box `step` places on in the boxes' order (a container
    // before its contents), held to the first and the last.
    void walkBlocks(qsizetype step);
    void regenCoverPdf(bool force = false);

Q_SIGNALS:
    void layoutReturned(const PdfLayoutNode &layout);
    void renderDone();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Canvas;
    void finish();
    void rebuildInspector();
    // The inspector's parts for the selected box `node`.
    void addSelectionTools(const PdfLayoutNode &node);
    void addSizeRows(const PdfLayoutNode &node);
    void addProportionRows(const PdfLayoutNode &node);
    void addBlockRow(const PdfLayoutNode &node);
    void openRealPdfPreview();
    void layoutBoxes();

    // What the page shows of this tree: the frames follow the blocks drawn.
    std::optional<PdfCoverData> m_cover;
    PdfLayoutNode m_initial;
    QString m_bonsaiUuid;
    PdfConfig m_baseConfig;
    bool m_hasPot;
    bool m_inspectorWide = true;
    bool m_edited = false;
    bool m_returned = false;
    PdfLayoutEdit::State m_state;
    bool m_rendering = false;
    bool m_renderPending = false;
    int m_renderCount = 0;
    QImage m_preview;
    std::vector<std::pair<QString, QRectF>> m_boxes;
    PdfSheetJob *m_job = nullptr;
    Canvas *m_canvas = nullptr;
    QScrollArea *m_previewScroll = nullptr;
    QWidget *m_inspectorHost = nullptr;
    QVBoxLayout *m_inspectorLayout = nullptr;
    QScrollArea *m_inspectorScroll = nullptr;
    FlexProportionBar *m_bar = nullptr;
};

} // namespace ormelune
