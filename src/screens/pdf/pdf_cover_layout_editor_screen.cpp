/*
 * Edits the tree of blocks that makes up a cover page, with a rendered picture of the page above
 * and an inspector for the selected box below. Most edits build a new state and pass it to
 * apply(); the spacing slider and the proportion bar write m_state themselves. Either way
 * layoutBoxes() recomputes the frames at once, while regenCoverPdf() fetches a new picture in the
 * background, so the picture may lag behind the frames. Clicks and keys on the canvas only move
 * the selection. The layout is handed back at most once, guarded by m_returned.
 */
#include "screens/pdf/pdf_cover_layout_editor_screen.h"

#include "platform/render_helper.h"
#include "platform/render_helper_protocol.h"
#include "screens/pdf/flex_proportion_bar.h"
#include "screens/pdf/pdf_preview_screen.h"
#include "screens/pdf/stepper_int.h"
#include "services/pdf/pdf_cover_page.h"
#include "services/pdf/pdf_service.h"
#include "services/pdf/pdf_sheet_job.h"
#include "utils/background_pools.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/flow_layout.h"
#include "widgets/leave_guard.h"
#include "widgets/navigator.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"
#include "widgets/ui_helpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

namespace ormelune {

using namespace PdfLayoutEdit;

// ---------------------------------------------------------------- canvas

class PdfCoverLayoutEditorScreen::Canvas : public QWidget
{
public:
    // The canvas owns no data: it paints the screen's picture, boxes and selection, and passes
    // clicks and keys back to it.
    explicit Canvas(PdfCoverLayoutEditorScreen *screen) : m_screen(screen)
    {
        setObjectName("pdfLayoutCanvas");
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The blocks are chosen by keys as by the mouse.
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(QStringLiteral("Choisissez un bloc d’un clic ou avec les flèches"));
    }
    // The width limit and, with kH, the proportions of the page: 735.384 / 520 is about 1.414.
    static constexpr double kW = 520.0;
    static constexpr double kH = 735.384;
    static constexpr int kFrame = 12;
    // The page picture keeps the page's proportions inside the frame, so
    // that the boxes drawn over it fall on its blocks.
    void fitTo(int available)
    {
        // At least 120 pixels, even in a narrower window. With 320 available the page is 320 - 24
        // = 296 wide and 296 * 1.4142 = 419 high, which makes the canvas 320 by 443. Scaling the
        // whole canvas instead of the part inside the frame would distort the page.
        const double w = std::min(kW, double(std::max(120, available)));
        setFixedSize(int(w), int(std::lround((int(w) - 2 * kFrame) * kH / kW)) + 2 * kFrame);
    }
    // The page inside the frame, in canvas coordinates. The boxes in m_boxes are measured from its
    // top left corner, so painting adds that corner and a click subtracts it.
    QRectF area() const { return QRectF(rect()).adjusted(kFrame, kFrame, -kFrame, -kFrame); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF a = area();
        p.fillRect(a, AppTheme::subtle);
        p.setPen(AppTheme::border);
        p.drawRect(a);
        // The last picture stays up while a new one is made. The hourglass shows before the first
        // one, or when drawing gave no image.
        if (!m_screen->m_preview.isNull())
            p.drawImage(a, m_screen->m_preview);
        else
            p.drawText(a, Qt::AlignCenter, QString::fromUtf8("⏳"));
        const QString selected = pathKey(m_screen->m_state.selection);
        // A selected block that the page does not draw has no entry in m_boxes, and then no frame
        // is painted.
        for (const auto &[key, box] : m_screen->m_boxes) {
            if (key != selected)
                continue;
            p.setPen(QPen(AppTheme::warningLight, 3));
            p.setBrush(Qt::NoBrush);
            // Half of the 3 pixel pen falls on each side of the line, so moving the line in by 1.5
            // keeps the whole stroke inside the box.
            p.drawRect(box.translated(a.topLeft()).adjusted(1.5, 1.5, -1.5, -1.5));
        }
        if (m_screen->m_rendering) {
            // An 18 pixel arc, 10 pixels from the bottom right corner. Qt counts angles in
            // sixteenths of a degree: it starts at the top and runs 270 degrees clockwise, the
            // negative direction.
            const QRectF ring(a.right() - 10 - 18, a.bottom() - 10 - 18, 18, 18);
            p.setPen(QPen(AppTheme::teal, 2.5));
            p.drawArc(ring, 90 * 16, -270 * 16);
        }
    }
    void mousePressEvent(QMouseEvent *e) override { m_screen->tapAt(e->position() - area().topLeft()); }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Arrows on the number pad carry KeypadModifier and must still count; with Ctrl, Shift or
        // Alt the key goes on to QWidget.
        if ((e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // A step of the whole list's length reaches either end from any block, because
            // walkBlocks() clamps the target. An empty list gives -1, which walkBlocks() ignores.
            const qsizetype last = qsizetype(m_screen->m_boxes.size()) - 1;
            switch (e->key()) {
            case Qt::Key_Left:
            case Qt::Key_Up: m_screen->walkBlocks(-1); return;
            case Qt::Key_Right:
            case Qt::Key_Down: m_screen->walkBlocks(1); return;
            case Qt::Key_Home: m_screen->walkBlocks(-last); return;
            case Qt::Key_End: m_screen->walkBlocks(last); return;
            default: break;
            }
        }
        QWidget::keyPressEvent(e);
    }

private:
    PdfCoverLayoutEditorScreen *m_screen;
};

// ---------------------------------------------------------------- screen

PdfCoverLayoutEditorScreen::PdfCoverLayoutEditorScreen(const PdfLayoutNode &initialLayout, const QString &bonsaiUuid,
                                                       const PdfConfig &baseConfig, bool hasPot, QWidget *parent)
    : ScreenPage(QStringLiteral("Mise en page de la couverture"), parent),
      m_initial(initialLayout),
      m_bonsaiUuid(bonsaiUuid),
      m_baseConfig(baseConfig),
      m_hasPot(hasPot)
{
    setObjectName("pdfCoverLayoutEditorScreen");
    // The edits work on a clone, so m_initial can still be returned as it was received.
    m_state.root = clone(initialLayout);
    // Dropping the pot blocks does not set m_edited: on its own it is no edit, and result() still
    // returns the initial layout.
    if (!hasPot)
        m_state.root = normalize(removePotBlocks(m_state.root));
    try {
        m_cover = PdfService::coverOutline(bonsaiUuid, baseConfig);
    } catch (const std::exception &e) {
        // Every block is then framed; the page itself says what went wrong.
        LOG_DEV(Warning, QStringLiteral("⚠️ [pdf] couverture non lue : ") + errorText(e));
    }

    auto *validate = new QToolButton;
    validate->setObjectName("pdfLayoutValidate");
    validate->setText(QString::fromUtf8("✓ Valider"));
    validate->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(validate, &QToolButton::clicked, this, [this] {
        // The layout is sent before the screen is popped. That also sets m_returned, so if leaving
        // runs the guard's callback, it does not send the initial layout as well.
        finish();
        if (auto *nav = Navigator::of(this))
            nav->pop(true);
    });
    addAppBarAction(validate);
    auto *real = new QToolButton;
    real->setObjectName("pdfLayoutRealPreview");
    real->setText(QString::fromUtf8("📄"));
    real->setToolTip("Aperçu PDF (réel)");
    connect(real, &QToolButton::clicked, this, &PdfCoverLayoutEditorScreen::openRealPdfPreview);
    addAppBarAction(real);
    // Back drops the edits (after the question): the layout goes back as it came.
    auto *guard = new LeaveGuard(this);
    guard->setEdits([this] { return hasUnsavedEdits(); });
    guard->setOnLeave([this] {
        if (m_returned)
            return;
        m_returned = true;
        Q_EMIT layoutReturned(m_initial);
    });

    auto *outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_previewScroll = new QScrollArea;
    m_previewScroll->setFrameShape(QFrame::NoFrame);
    m_previewScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_canvas = new Canvas(this);
    // The scroll area does not resize its widget, so the canvas needs a size of its own from the
    // start; eventFilter() adjusts it later.
    m_canvas->fitTo(520);
    m_previewScroll->setWidget(m_canvas);
    outer->addWidget(m_previewScroll, 1);

    m_inspectorScroll = new QScrollArea;
    m_inspectorScroll->setObjectName("pdfLayoutInspector");
    m_inspectorScroll->setWidgetResizable(true);
    m_inspectorScroll->setFixedHeight(320);
    m_inspectorScroll->setStyleSheet(
        AppTheme::css(QStringLiteral("#pdfLayoutInspector { border-top: 1px solid @borderLight; }")));
    m_inspectorHost = new QWidget;
    m_inspectorLayout = new QVBoxLayout(m_inspectorHost);
    m_inspectorLayout->setContentsMargins(12, 10, 12, 10);
    m_inspectorLayout->setSpacing(AppTheme::kGap);
    m_inspectorScroll->setWidget(m_inspectorHost);
    outer->addWidget(m_inspectorScroll);

    // The viewports are watched, not the scroll areas, because their width is what remains beside
    // a scroll bar. The filter uses the canvas and the inspector layout, so both must exist by
    // now.
    m_previewScroll->viewport()->installEventFilter(this);
    m_inspectorScroll->viewport()->installEventFilter(this);
    m_inspectorScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layoutBoxes();
    rebuildInspector();
    // The first rendering starts from the event loop, after the constructor has returned. With
    // this as context, the call is dropped if the screen is deleted first.
    QTimer::singleShot(0, this, [this] { regenCoverPdf(); });
}

PdfCoverLayoutEditorScreen::~PdfCoverLayoutEditorScreen() = default;

QWidget *PdfCoverLayoutEditorScreen::overlay() const
{
    return m_canvas;
}

PdfLayoutNode PdfCoverLayoutEditorScreen::result() const
{
    // Untouched, the layout goes back as it came: the pot blocks hidden for
    // this tree must not vanish from a preset that other trees share.
    return m_edited ? m_state.root : m_initial;
}

// A second call does nothing, and neither does one after the guard has already returned the
// initial layout.
void PdfCoverLayoutEditorScreen::finish()
{
    if (m_returned)
        return;
    m_returned = true;
    Q_EMIT layoutReturned(result());
}

void PdfCoverLayoutEditorScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    // Judged by the shorter side. At a height of 500 the inspector gets 200 pixels; at 350, 40 %
    // would be 140, so the minimum of 160 applies.
    const bool narrow = std::min(width(), height()) < 600;
    m_inspectorScroll->setFixedHeight(narrow ? std::max(160, int(height() * 0.4)) : 320);
}

bool PdfCoverLayoutEditorScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == m_previewScroll->viewport()) {
            // The 8 pixels to spare keep the canvas narrower than the viewport, so no horizontal
            // scroll bar appears unless the 120 pixel minimum takes over.
            m_canvas->fitTo(m_previewScroll->viewport()->width() - 8);
            layoutBoxes();
        } else if (watched == m_inspectorScroll->viewport()) {
            const bool wide = m_inspectorScroll->viewport()->width() >= 420;
            // Rebuilding replaces each inspector widget, so it is done only when the width crosses
            // 420 pixels and not at every resize.
            if (wide != m_inspectorWide) {
                m_inspectorWide = wide;
                rebuildInspector();
            }
        }
    }
    return ScreenPage::eventFilter(watched, event);
}

// Takes over a new state and brings frames and inspector in line with it. A change of selection
// alone neither marks the layout as edited nor renders; render = false suppresses the picture even
// for a changed tree.
void PdfCoverLayoutEditorScreen::apply(const State &next, bool render)
{
    // Has to be compared before m_state is overwritten, or the two trees would always be equal.
    const bool treeChanged = !(next.root == m_state.root);
    m_state = next;
    // Stays set even if later edits lead back to the first tree.
    if (treeChanged)
        m_edited = true;
    layoutBoxes();
    rebuildInspector();
    if (render && treeChanged)
        regenCoverPdf();
}

// One rendering runs at a time and requests made meanwhile collapse into a single flag. Five edits
// during one run lead to one further run, which reads m_state when it starts and so shows the
// latest tree. The follow-up passes force to get past the check.
void PdfCoverLayoutEditorScreen::regenCoverPdf(bool force)
{
    if (m_rendering && !force) {
        m_renderPending = true;
        return;
    }
    m_rendering = true;
    m_canvas->update();
    // Created and connected once, then reused; connecting at each call would run the handlers
    // several times for one result.
    if (!m_job) {
        m_job = new PdfSheetJob(this);
        connect(m_job, &PdfSheetJob::finished, this, [this](const QByteArray &bytes) {
            // Drawn by a helper, off the interface thread.
            ScreenJob::startOn<QImage>(
                BackgroundPools::jobs(), this,
                [bytes] { return RenderHelper::drawFirstPage(bytes, 160, RenderHelperProtocol::kPageTimeLimit); },
                [this](ScreenJob::Outcome<QImage> got) {
                    m_preview = got.value.value_or(QImage());
                    // Cleared only after the image is drawn, not when the PDF bytes arrive, so the
                    // arc and the queueing cover both stages.
                    m_rendering = false;
                    ++m_renderCount;
                    m_canvas->update();
                    Q_EMIT renderDone();
                    if (m_renderPending) {
                        m_renderPending = false;
                        // Started from the event loop, so that the job's own signal handling has
                        // unwound before start() is called again.
                        QTimer::singleShot(0, this, [this] { regenCoverPdf(true); });
                    }
                });
        });
        // Ends the run like a success, with the counter, renderDone and any waiting request, but
        // leaves the previous picture in place.
        connect(m_job, &PdfSheetJob::failed, this, [this](const QString &message) {
            LOG_DEV(Critical,
                    QStringLiteral("❌ Erreur rendu PDF cover: ") + message + QStringLiteral("\nroot=")
                        + QString::fromStdString(m_state.root.toJson().dump()));
            m_rendering = false;
            ++m_renderCount;
            m_canvas->update();
            showErrorSnackBar(this, QStringLiteral("Erreur de rendu de la couverture : ") + message);
            Q_EMIT renderDone();
            if (m_renderPending) {
                m_renderPending = false;
                QTimer::singleShot(0, this, [this] { regenCoverPdf(true); });
            }
        });
    }
    if (!m_job->start(m_bonsaiUuid, m_baseConfig.copyWith(m_state.root), true, true)) {
        // The previous run is still reporting: try again once it is done.
        m_renderPending = true;
    }
}

// Opens the PDF of the layout as it stands, validated or not. It has a job of its own, so the
// cover rendering in m_job is not disturbed.
void PdfCoverLayoutEditorScreen::openRealPdfPreview()
{
    auto *job = new PdfSheetJob(this);
    connect(job, &PdfSheetJob::finished, this, [this, job](const QByteArray &bytes) {
        // deleteLater() and not delete, since the job is still sending this signal. Each of the
        // two handlers frees it.
        job->deleteLater();
        if (auto *nav = Navigator::of(this))
            nav->push(new PdfPreviewScreen(bytes, QStringLiteral("Aperçu PDF")));
    });
    connect(job, &PdfSheetJob::failed, this, [this, job](const QString &message) {
        job->deleteLater();
        showErrorSnackBar(this, QStringLiteral("Erreur aperçu PDF : ") + message);
    });
    job->start(m_bonsaiUuid, m_baseConfig.copyWith(m_state.root), false, false);
}

namespace {

// The stored type names are English keys; the grower reads French.
QString typeLabel(PdfLayoutType type)
{
    switch (type) {
    case PdfLayoutType::row: return QStringLiteral("Ligne");
    case PdfLayoutType::col: return QStringLiteral("Colonne");
    case PdfLayoutType::grid: return QStringLiteral("Grille");
    case PdfLayoutType::block: break;
    }
    // Reached by block, and by a value outside the enumeration. Having no default case lets the
    // compiler warn when a type is added.
    return QStringLiteral("Bloc");
}

// Lays the tree out as the cover page does, `scale` pixels to the point:
// a box the page does not draw (`shown` false) gets no frame and leaves its
// space to its siblings, as on the page.
void layoutNode(const PdfLayoutNode &node, const Path &path, const QRectF &r, double scale,
                const std::function<bool(const PdfLayoutNode &)> &shown, std::vector<std::pair<QString, QRectF>> &out)
{
    // A box is listed before its children, so the list starts with the root and follows reading
    // order down the tree; walkBlocks() steps through it in that order.
    out.emplace_back(pathKey(path), r);
    const double gap = std::max(0.0, node.gap) * scale;
    if (node.type == PdfLayoutType::block)
        return;
    // The indexes are kept because paths count hidden children too. If only children 0 and 2 are
    // drawn, the second box must get path index 2, or a click on it would select the hidden child
    // 1.
    std::vector<int> drawn; // the children's indexes in the tree
    for (int i = 0; i < int(node.children.size()); ++i)
        if (shown(node.children[size_t(i)]))
            drawn.push_back(i);
    const int n = int(drawn.size());
    if (n == 0)
        return;
    auto flexOf = [](const PdfLayoutNode &c) { return c.flex <= 0 ? 1 : c.flex; };
    double total = 0;
    for (const int i : drawn)
        total += flexOf(node.children[size_t(i)]);
    const auto child = [&](int k, const QRectF &cr) {
        Path p = path;
        p.append(drawn[size_t(k)]);
        layoutNode(node.children[size_t(drawn[size_t(k)])], p, cr, scale, shown, out);
    };
    if (node.type == PdfLayoutType::row || node.type == PdfLayoutType::col) {
        const bool row = node.type == PdfLayoutType::row;
        // The gaps are taken off first and the rest is shared by flex. For a width of 400, a gap
        // of 10 and flexes 1, 2, 1 there are 380 to share: parts of 95, 190 and 95 starting at 0,
        // 105 and 305. If the gaps exceed the length, each part is 0.
        const double free = std::max(0.0, (row ? r.width() : r.height()) - gap * (n - 1));
        double pos = row ? r.left() : r.top();
        for (int k = 0; k < n; ++k) {
            const double part = free * flexOf(node.children[size_t(drawn[size_t(k)])]) / total;
            child(k, row ? QRectF(pos, r.top(), part, r.height()) : QRectF(r.left(), pos, r.width(), part));
            pos += part + gap;
        }
        return;
    }
    // An unset column count means 2, and there are never more columns than drawn children: 3
    // columns with 2 children become 2.
    const int cols = std::clamp(node.cols <= 0 ? 2 : node.cols, 1, std::clamp(n, 1, 99));
    double cw = (r.width() - (cols - 1) * gap) / cols;
    // Gaps wider than the box leave no positive width, and the cells then get a fixed 200. Written
    // as a negation so that NaN is caught too.
    if (!(cw > 0) || !std::isfinite(cw))
        cw = 200;
    // Rounds up: 5 children in 2 columns give (5 + 1) / 2 = 3 rows, the last one half empty.
    const int rows = (n + cols - 1) / cols;
    const double ch = std::max(1.0, (r.height() - (rows - 1) * gap) / rows);
    // Cells fill row by row: with 2 columns, child 3 lands in column 1 of row 1. Flexes play no
    // part in a grid.
    for (int k = 0; k < n; ++k)
        child(k, QRectF(r.left() + (k % cols) * (cw + gap), r.top() + (k / cols) * (ch + gap), cw, ch));
}

} // namespace

// Depends on the tree and on the canvas size, so it has to run again after either changes.
void PdfCoverLayoutEditorScreen::layoutBoxes()
{
    m_boxes.clear();
    const QRectF a = m_canvas->area();
    // The blocks stand inside the page's margin and its inner space.
    const double scale = a.width() / PdfDocumentBuilder::pageSize().width();
    const double inset = 2 * PdfCoverPage::kPageMargin * scale;
    // Without a cover outline everything counts as shown. The test is applied to children, so the
    // root is listed in any case.
    const auto shown = [this](const PdfLayoutNode &node) {
        return !m_cover || PdfCoverPage(*m_cover, PdfSheetStyle{}).nodeVisible(node);
    };
    layoutNode(m_state.root, {}, QRectF(0, 0, a.width(), a.height()).adjusted(inset, inset, -inset, -inset), scale,
               shown, m_boxes);
    m_canvas->update();
}

void PdfCoverLayoutEditorScreen::walkBlocks(qsizetype step)
{
    if (m_boxes.empty())
        return;
    const QString current = pathKey(m_state.selection);
    // If the selection has no box, counting starts at the root.
    qsizetype at = 0;
    for (size_t i = 0; i < m_boxes.size(); ++i)
        if (m_boxes[i].first == current)
            at = qsizetype(i);
    at = std::clamp<qsizetype>(at + step, 0, qsizetype(m_boxes.size()) - 1);
    // This refills m_boxes. The index is used again below and still fits, because only the
    // selection was changed.
    apply(select(m_state, pathFromKey(m_boxes[size_t(at)].first)), false);
    // On a short window the page scrolls to the block chosen.
    const QRectF box = m_boxes[size_t(at)].second.translated(m_canvas->area().topLeft());
    // Aims just below the top edge, not at the middle, so a block taller than the window shows its
    // beginning.
    m_previewScroll->ensureVisible(int(box.center().x()), int(box.top()) + 20, 20, 20);
}

// Picks the smallest box under the pointer first, then the next larger one at each further click
// on the same spot. For a block in a column in the root the clicks give block, column, root and
// block again, so containers covered by their children stay reachable.
void PdfCoverLayoutEditorScreen::tapAt(const QPointF &pos)
{
    std::vector<std::pair<QString, QRectF>> hits;
    // Boxes count as hit up to 8 pixels outside their edge, which also makes very thin ones
    // selectable.
    for (const auto &b : m_boxes)
        if (b.second.adjusted(-8, -8, 8, 8).contains(pos))
            hits.push_back(b);
    if (hits.empty())
        return;
    // Boxes of equal area, such as a container and its only child, keep their tree order because
    // the sort is stable.
    std::stable_sort(hits.begin(), hits.end(), [](const auto &a, const auto &b) {
        return a.second.width() * a.second.height() < b.second.width() * b.second.height();
    });
    const QString current = pathKey(m_state.selection);
    size_t chosen = 0;
    for (size_t i = 0; i < hits.size(); ++i)
        if (hits[i].first == current) {
            chosen = (i + 1) % hits.size();
            break;
        }
    apply(select(m_state, pathFromKey(hits[chosen].first)), false);
}

namespace {

QLabel *semiBoldLabel(const QString &text)
{
    auto *l = new QLabel(text);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

// The receiver is the context of the connection, which ends when it is destroyed. The button has
// no parent until it is added to a layout.
template <typename Fn>
QPushButton *actionButton(QObject *receiver, const QString &name, const QString &text, bool enabled, Fn fn)
{
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setEnabled(enabled);
    QObject::connect(b, &QPushButton::clicked, receiver, fn);
    return b;
}

} // namespace

void PdfCoverLayoutEditorScreen::rebuildInspector()
{
    // The bar is removed along with the other widgets, so the pointer is cleared before it can
    // dangle.
    m_bar = nullptr;
    // This often runs inside a signal of one of these widgets, for instance a clicked button.
    // Deleting later keeps the sender alive until its signal has returned.
    UiHelpers::clearLayout(m_inspectorLayout, UiHelpers::LayoutWidgets::DetachThenDeleteLater);
    // Used only while building. The handlers read m_state when they run and do not capture node,
    // since an edit in between may have replaced the tree.
    const PdfLayoutNode &node = getAt(m_state.root, m_state.selection);
    addSelectionTools(node);
    addSizeRows(node);
    // A single child takes the whole length, so there is no proportion to set.
    if ((node.type == PdfLayoutType::row || node.type == PdfLayoutType::col) && node.children.size() >= 2)
        addProportionRows(node);
    if (node.type == PdfLayoutType::block)
        addBlockRow(node);
    m_inspectorLayout->addStretch();
}

// The selection, the tools that change the tree's shape and the moves
// within the parent.
void PdfCoverLayoutEditorScreen::addSelectionTools(const PdfLayoutNode &node)
{
    // Without a parent the buttons for going up, removing and moving are disabled.
    const auto parent = parentPath(m_state.selection);
    const auto semi = semiBoldLabel;
    const auto button = [this](const QString &name, const QString &text, bool enabled, auto fn) {
        return actionButton(this, name, text, enabled, fn);
    };

    // selection
    auto *sel = new QHBoxLayout;
    auto *selTitle = semi("Sélection : ");
    QFont bf = selTitle->font();
    bf.setBold(true);
    selTitle->setFont(bf);
    sel->addWidget(selTitle);
    auto *selText = new QLabel(typeLabel(node.type) + "  •  emplacement " + pathKey(m_state.selection));
    selText->setObjectName("pdfLayoutSelection");
    AppTheme::setRole(selText, AppTheme::Role::Muted);
    sel->addWidget(selText, 1);
    auto *up = new QToolButton;
    up->setObjectName("pdfLayoutSelectParent");
    up->setText(QString::fromUtf8("↩"));
    up->setEnabled(parent.has_value());
    connect(up, &QToolButton::clicked, this, [this] {
        if (auto p = parentPath(m_state.selection))
            apply(select(m_state, *p), false);
    });
    sel->addWidget(up);
    m_inspectorLayout->addLayout(sel);

    // tools
    auto *toolsHost = new QWidget;
    auto *tools = new FlowLayout(toolsHost, 8, 8);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->addWidget(button("pdfLayoutSplitRow", "Diviser en largeur", true, [this] { apply(splitRow(m_state)); }));
    tools->addWidget(button("pdfLayoutSplitCol", "Diviser en hauteur", true, [this] { apply(splitCol(m_state)); }));
    tools->addWidget(button("pdfLayoutGrid", "Grille", true, [this] { apply(convertToGrid(m_state)); }));
    tools->addWidget(
        button("pdfLayoutAdd", "+ Ajouter", node.type != PdfLayoutType::block, [this] { apply(addChild(m_state)); }));
    tools->addWidget(
        button("pdfLayoutRemove", "Supprimer", parent.has_value(), [this] { apply(removeSelected(m_state)); }));
    m_inspectorLayout->addWidget(toolsHost);

    // move
    const bool inRow = parent && getAt(m_state.root, *parent).type == PdfLayoutType::row;
    // Side by side from 420 pixels on, stacked below that. The casts give both branches of the
    // conditional a common type.
    QBoxLayout *move =
        m_inspectorWide ? static_cast<QBoxLayout *>(new QHBoxLayout) : static_cast<QBoxLayout *>(new QVBoxLayout);
    move->setSpacing(AppTheme::kGap);
    move->addWidget(button("pdfLayoutMoveBack", QStringLiteral("Déplacer ") + (inRow ? "←" : "↑"), parent.has_value(),
                           [this] { apply(moveInParent(m_state, -1)); }),
                    1);
    move->addWidget(button("pdfLayoutMoveForward", QStringLiteral("Déplacer ") + (inRow ? "→" : "↓"),
                           parent.has_value(), [this] { apply(moveInParent(m_state, 1)); }),
                    1);
    m_inspectorLayout->addLayout(move);
}

// The selected box's proportion, columns and spacing.
void PdfCoverLayoutEditorScreen::addSizeRows(const PdfLayoutNode &node)
{
    const auto semi = semiBoldLabel;

    // flex / cols
    auto *flexRow = new QHBoxLayout;
    flexRow->addWidget(semi("Proportion : "));
    auto *flex = new StepperInt(node.flex, 1, 8);
    flex->setObjectName("pdfLayoutFlex");
    flex->setSubject(QStringLiteral("Proportion"));
    connect(flex, &StepperInt::changed, this, [this](int v) { apply(setFlex(m_state, v)); });
    flexRow->addWidget(flex);
    if (node.type == PdfLayoutType::grid) {
        flexRow->addSpacing(16);
        flexRow->addWidget(semi("Colonnes : "));
        auto *cols = new StepperInt(node.cols, 1, 6);
        cols->setObjectName("pdfLayoutCols");
        cols->setSubject(QStringLiteral("Colonnes"));
        connect(cols, &StepperInt::changed, this, [this](int v) { apply(setCols(m_state, v)); });
        flexRow->addWidget(cols);
    }
    flexRow->addStretch();
    m_inspectorLayout->addLayout(flexRow);

    // gap
    if (node.type != PdfLayoutType::block) {
        auto *gapRow = new QHBoxLayout;
        gapRow->addWidget(semi("Espacement : "));
        auto *slider = new QSlider(Qt::Horizontal);
        slider->setObjectName("pdfLayoutGap");
        slider->setRange(0, 30);
        // Set before the signal is connected, so showing the value is no edit: a stored gap of 7.6
        // appears as 8 but stays 7.6 until the slider moves.
        slider->setValue(int(std::lround(std::clamp(node.gap, 0.0, 30.0))));
        auto *value = new QLabel(QString::number(slider->value()));
        value->setFixedWidth(40);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(slider, &QSlider::valueChanged, this, [this, value, slider](int v) {
            value->setText(QString::number(v));
            // Bypasses apply(), whose rebuild would remove the slider while it is being dragged.
            // The frames follow at each step.
            m_state = setGap(m_state, v);
            m_edited = true;
            layoutBoxes();
            // Moved by keys or the wheel, there is no release to wait for.
            if (!slider->isSliderDown())
                regenCoverPdf();
        });
        // During a drag the picture waits for the release, so intermediate values are not
        // rendered.
        connect(slider, &QSlider::sliderReleased, this, [this] { regenCoverPdf(); });
        gapRow->addWidget(slider, 1);
        gapRow->addWidget(value);
        m_inspectorLayout->addLayout(gapRow);
    }
}

// The widths or heights of a row's or column's children.
void PdfCoverLayoutEditorScreen::addProportionRows(const PdfLayoutNode &node)
{
    const auto semi = semiBoldLabel;
    const bool row = node.type == PdfLayoutType::row;
    auto *head = new QHBoxLayout;
    head->addWidget(semi(row ? "Largeurs (colonnes)" : "Hauteurs (lignes)"), 1);
    auto *equal = new QPushButton("Égaliser");
    equal->setObjectName("pdfLayoutEqualize");
    equal->setFlat(true);
    const int n = int(node.children.size());
    // The number of children is captured as a value; apply() then rebuilds the bar with the equal
    // flexes.
    connect(equal, &QPushButton::clicked, this, [this, n] { apply(setChildrenFlexes(m_state, QList<int>(n, 1))); });
    head->addWidget(equal);
    m_inspectorLayout->addLayout(head);
    m_bar = new FlexProportionBar(row ? Qt::Horizontal : Qt::Vertical);
    // Children the page does not draw have a segment too, so the bar can show more parts than the
    // canvas has boxes. Values of 0 or less count as 1, as in layoutNode().
    QList<int> flexes;
    for (const auto &c : node.children)
        flexes.append(c.flex <= 0 ? 1 : c.flex);
    m_bar->setFlexes(flexes);
    // While dragging, the bar keeps its own weights: only the tree and
    // the picture follow, so the handle under the pointer stays alive.
    connect(m_bar, &FlexProportionBar::changed, this, [this](const QList<int> &f) {
        // Small flexes give way to large ones here: with a total of 1000, moving the handle
        // between two equal children by 1 % turns 1 and 1 into 510 and 490 or the reverse.
        m_state = setChildrenFlexes(m_state, f);
        m_edited = true;
        layoutBoxes();
        // Called at each step of a drag; the pending flag in regenCoverPdf() keeps this from
        // piling up renderings.
        regenCoverPdf();
    });
    connect(m_bar, &FlexProportionBar::dragFinished, this, [this](const QList<int> &f) {
        m_state = setChildrenFlexes(m_state, f);
        layoutBoxes();
        regenCoverPdf();
    });
    m_inspectorLayout->addWidget(m_bar);
    auto *hint = new QLabel("Astuce : faites glisser les points, ou atteignez-les avec Tab et déplacez-les avec "
                            "les flèches, pour changer les proportions.");
    hint->setWordWrap(true);
    hint->setStyleSheet(AppTheme::css(QStringLiteral("color: @textHint; font-size: @fontTiny;")));
    m_inspectorLayout->addWidget(hint);
}

// Which block a leaf shows.
void PdfCoverLayoutEditorScreen::addBlockRow(const PdfLayoutNode &node)
{
    const auto semi = semiBoldLabel;
    auto *blockRow = new QHBoxLayout;
    blockRow->addWidget(semi("Bloc : "));
    auto *combo = new QComboBox;
    combo->setObjectName("pdfLayoutBlock");
    // The order of the menu. A block kind missing here cannot be chosen, and a leaf that has it
    // would show an empty box, as findData() returns -1.
    const QList<PdfBlockId> ids{PdfBlockId::coverTitle, PdfBlockId::bonsaiInfo, PdfBlockId::coverPhoto,
                                PdfBlockId::facesGrid,  PdfBlockId::potInfo,    PdfBlockId::potPhoto};
    for (PdfBlockId id : ids)
        combo->addItem(pdfBlockIdLabel(id), int(id));
    // A leaf without a block shows bonsaiInfo in the menu, but nothing is written to the tree
    // until the user picks an entry.
    combo->setCurrentIndex(combo->findData(int(node.blockId.value_or(PdfBlockId::bonsaiInfo))));
    // activated is sent for a choice by the user and not for setCurrentIndex(), so filling the
    // menu causes no edit.
    connect(combo, &QComboBox::activated, this,
            [this, combo](int i) { apply(setBlock(m_state, PdfBlockId(combo->itemData(i).toInt()))); });
    blockRow->addWidget(combo, 1);
    m_inspectorLayout->addLayout(blockRow);
}

} // namespace ormelune
