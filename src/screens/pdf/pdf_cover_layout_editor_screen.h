#pragma once

#include "models/pdf_config.h"
#include "models/pdf_layout_edit.h"
#include "widgets/screen_page.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QWidget>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class PdfSheetJob;

// How the children of a row or column share its length: coloured segments
// with their percentages and a handle between neighbours. Dragging a handle
// reports whole-number flexes that add up to a fixed total (at least 1000),
// so fine proportions survive as integers.
class FlexProportionBar : public QWidget
{
    Q_OBJECT

public:
    explicit FlexProportionBar(Qt::Orientation axis, QWidget *parent = nullptr);

    // Flexes of 0 or less count as 1; always resynchronises the weights.
    void setFlexes(const QList<int> &flexes);
    QList<double> weights() const { return m_w; }
    int targetSum() const { return m_targetSum; }
    // Moves handle k by d pixels along a bar `length` pixels long; returns
    // whether the weights changed (and `changed` was sent).
    bool dragDivider(int k, double d, double length);
    // Whole numbers adding up to `targetSum` by largest remainder.
    static QList<int> toIntFlexes(const QList<double> &weights, int targetSum);

    QSize sizeHint() const override;

Q_SIGNALS:
    void changed(const QList<int> &flexes);
    void dragFinished(const QList<int> &flexes);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double length() const;
    double handlePos(int k) const;

    Qt::Orientation m_axis;
    QList<double> m_w;
    int m_targetSum = 1000;
    int m_dragHandle = -1;
    double m_lastPos = 0;
};

// A whole number between a minus and a plus button; keeps no value of its
// own beyond what it was last given.
class StepperInt : public QWidget
{
    Q_OBJECT

public:
    StepperInt(int value, int min, int max, QWidget *parent = nullptr);
    int value() const { return m_value; }
    QToolButton *minusButton() const { return m_minus; }
    QToolButton *plusButton() const { return m_plus; }

Q_SIGNALS:
    void changed(int value);

private:
    int m_value, m_min, m_max;
    QToolButton *m_minus = nullptr;
    QToolButton *m_plus = nullptr;
};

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

    // Runs one edit of the tree and asks for a render when it changes.
    void apply(const PdfLayoutEdit::State &next, bool render = true);
    void tapAt(const QPointF &overlayPos);
    void regenCoverPdf(bool force = false);

Q_SIGNALS:
    void layoutReturned(const PdfLayoutNode &layout);
    void renderDone();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Canvas;
    void _finish();
    void _rebuildInspector();
    void _openRealPdfPreview();
    void _layoutBoxes();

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
