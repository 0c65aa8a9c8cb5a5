/*
 * Lets the user frame part of a picture and hands back that part, encoded, to the caller. The page
 * opens at once while a background job decodes the picture; onDecoded() then gives the crop
 * control a reduced preview together with the full size. The frame is held in pixels of the full
 * picture, so cropImage() can cut it from the full image in a second background job without
 * converting. onCropped() writes the result to a temporary file, reads it back, stores it in the
 * shared result and closes the page, upon which the callback made in push() passes it on. Both
 * jobs work on copies and return to the page only through their finishing functions.
 */
#include "widgets/crop_screen.h"

#include "platform/clock.h"
#include "services/photos/app_image_provider.h"
#include "services/photos/picture_encoder.h"
#include "storage/app_file.h"
#include "storage/work_folder.h"
#include "utils/background_pools.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/navigator.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

namespace {

constexpr double kDefaultRatio = 4.0 / 3.0;
constexpr int kPreviewSide = 2048; // the picture on screen; the crop uses the full one
// Measured on screen, so a corner is as easy to grab on a large picture as on a small one.
constexpr qreal kHandle = 14;      // grab distance of a corner, in pixels
constexpr qreal kMinSide = 16;     // smallest rectangle, in picture pixels
constexpr qreal kHandleRadius = 5; // a corner handle as drawn
// The handle's radius plus a margin for its 2-pixel outline.
constexpr qreal kHandleRoom = kHandleRadius + 2;

} // namespace

// What the decoding job brings back to the page. A null `full` means failure, with the reason in
// `error`.
struct CropScreen::Decoded
{
    QImage full;
    QImage preview;
    // The format the crop is encoded in. When empty the picture can still be shown and framed, but
    // cropImage() refuses to go on.
    QByteArray format;
    QString error;
};

// The crop control: the picture fitted in the box, still, with a movable and
// resizable rectangle over it; the area outside the rectangle is darkened.
class CropScreen::Area : public QWidget
{
public:
    explicit Area(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("cropArea"));
        setMouseTracking(true);
        // The frame is moved and sized by keys as by the mouse: the page
        // opens with the keyboard on it.
        setFocusPolicy(Qt::StrongFocus);
        setProperty("initialFocus", true);
    }

    // The preview is only for drawing. Every position of the frame refers to `fullSize`, so the
    // two may differ in size but must have the same proportions.
    void setPicture(const QImage &preview, const QSize &fullSize)
    {
        m_preview = preview;
        m_fullSize = fullSize;
        resetSelection();
    }
    bool hasPicture() const { return m_fullSize.isValid() && !m_fullSize.isEmpty(); }
    QSize fullSize() const { return m_fullSize; }

    // A new ratio drops the frame the user had set and starts again from the largest centred one.
    void setRatio(std::optional<double> ratio)
    {
        m_ratio = ratio;
        resetSelection();
    }

    // Rounds outwards to whole pixels, then cuts what the rounding put past the edge. A frame from
    // 333.33 to 1666.67 becomes 333 to 1667, so the result can be off the exact ratio by a pixel.
    QRect selection() const { return m_sel.toAlignedRect().intersected(QRect(QPoint(0, 0), m_fullSize)); }
    void setSelection(const QRect &rect)
    {
        // Clipped to the picture but not brought to the ratio in force: a frame set from code
        // keeps the proportions it was given.
        m_sel = QRectF(rect).intersected(QRectF(QPointF(0, 0), QSizeF(m_fullSize)));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::surface);
        if (!hasPicture())
            return;
        const QRectF target = pictureRect();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_preview);
        const QRectF sel = toWidget(m_sel);
        // Two rectangles in one path, filled by the default odd-even rule: the part inside both
        // stays clear, so only the surroundings of the frame are darkened.
        QPainterPath outside;
        outside.addRect(target);
        outside.addRect(sel);
        p.fillPath(outside, QColor(0, 0, 0, 77));
        p.setPen(QPen(Qt::white, 2));
        p.drawRect(sel);
        // Set after the frame is drawn; a brush set earlier would fill the whole frame with white.
        p.setBrush(Qt::white);
        for (const QPointF &c : {sel.topLeft(), sel.topRight(), sel.bottomLeft(), sel.bottomRight()})
            p.drawEllipse(c, kHandleRadius, kHandleRadius);
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        if (!hasPicture() || e->button() != Qt::LeftButton)
            return;
        const QPointF pos = e->position();
        const QRectF sel = toWidget(m_sel);
        // The two arrays go in step: each corner, in widget pixels to compare with the mouse, has
        // at the same index the opposite corner, in picture pixels, which stays fixed while
        // resizing.
        const QPointF corners[] = {sel.topLeft(), sel.topRight(), sel.bottomLeft(), sel.bottomRight()};
        const QPointF anchors[] = {m_sel.bottomRight(), m_sel.bottomLeft(), m_sel.topRight(), m_sel.topLeft()};
        // Corners are tried before the inside, because a handle overlaps the frame and a press
        // there must resize rather than move.
        for (int i = 0; i < 4; ++i) {
            if (QLineF(pos, corners[i]).length() <= kHandle) {
                m_mode = Mode::Resize;
                m_anchor = anchors[i];
                return;
            }
        }
        if (sel.contains(pos)) {
            m_mode = Mode::Move;
            // Where inside the frame it was taken. Without this offset the frame's top left corner
            // would jump to the pointer at the first move.
            m_grab = toPicture(pos) - m_sel.topLeft();
        }
    }

    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (m_mode == Mode::None)
            return;
        const QPointF at = toPicture(e->position());
        if (m_mode == Mode::Move) {
            QPointF topLeft = at - m_grab;
            // Bounds the position, not the size, so the frame stops at the edge without shrinking:
            // one 1500 wide in a picture of 2000 can start anywhere from 0 to 500.
            topLeft.setX(qBound(0.0, topLeft.x(), m_fullSize.width() - m_sel.width()));
            topLeft.setY(qBound(0.0, topLeft.y(), m_fullSize.height() - m_sel.height()));
            m_sel.moveTopLeft(topLeft);
        } else {
            resizeTo(at);
        }
        update();
    }

    void mouseReleaseEvent(QMouseEvent *) override { m_mode = Mode::None; }

    // The arrows move the frame, Shift with the arrows moves its bottom right
    // corner (keeping the ratio in force), by a fiftieth of the picture.
    void keyPressEvent(QKeyEvent *e) override
    {
        // Arrow keys can carry the keypad modifier; it is masked so that they count as plain
        // arrows.
        const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
        int dx = 0;
        int dy = 0;
        switch (e->key()) {
        case Qt::Key_Left: dx = -1; break;
        case Qt::Key_Right: dx = 1; break;
        case Qt::Key_Up: dy = -1; break;
        case Qt::Key_Down: dy = 1; break;
        default: break;
        }
        if ((dx == 0 && dy == 0) || !hasPicture() || (mods != Qt::NoModifier && mods != Qt::ShiftModifier)) {
            // An ignored key climbs to the parents. This is how Enter, pressed while the frame has
            // the keyboard, reaches the page's eventFilter().
            e->ignore();
            return;
        }
        // A picture of 4000 x 3000 moves by 80 pixels a press; one under 50 pixels still moves by
        // 1.
        const qreal step = qMax<qreal>(1, qMax(m_fullSize.width(), m_fullSize.height()) / 50.0);
        if (mods == Qt::ShiftModifier) {
            // resizeTo() measures from the anchor, so fixing the top left makes the bottom right
            // the corner that moves.
            m_anchor = m_sel.topLeft();
            QPointF delta(dx * step, dy * step);
            // One arrow must change both sides, since resizeTo() trims to the shorter fit. At 4:3,
            // a 400 x 300 frame widened by 80 alone would be 480 x 300 and be cut back to 400 x
            // 300; with 60 added to the height it becomes 480 x 360.
            if (m_ratio && *m_ratio > 0)
                delta = dx != 0 ? QPointF(dx * step, dx * step / *m_ratio) : QPointF(dy * step * *m_ratio, dy * step);
            resizeTo(m_sel.bottomRight() + delta);
        } else {
            QPointF topLeft = m_sel.topLeft() + QPointF(dx * step, dy * step);
            topLeft.setX(qBound(0.0, topLeft.x(), m_fullSize.width() - m_sel.width()));
            topLeft.setY(qBound(0.0, topLeft.y(), m_fullSize.height() - m_sel.height()));
            m_sel.moveTopLeft(topLeft);
        }
        update();
        e->accept();
    }

private:
    enum class Mode
    {
        None,
        Move,
        Resize
    };

    QRectF pictureRect() const
    {
        // Room kept around the picture for the corner handles, drawn whole
        // over its edges when the frame takes the whole picture.
        const QSizeF room(qMax(1.0, width() - 2 * kHandleRoom), qMax(1.0, height() - 2 * kHandleRoom));
        // Keeps the proportions, which lets scale() serve both axes; the picture is then centred
        // in the widget.
        const QSizeF fitted = QSizeF(m_fullSize).scaled(room, Qt::KeepAspectRatio);
        return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    }
    // Widget pixels per picture pixel: a picture 4000 wide drawn 800 wide gives 0.2, so 10 pixels
    // of mouse travel are 50 in the picture. The qMax keeps the division valid before a picture is
    // set.
    qreal scale() const { return pictureRect().width() / qMax(1, m_fullSize.width()); }
    QRectF toWidget(const QRectF &r) const
    {
        const QRectF t = pictureRect();
        const qreal s = scale();
        return QRectF(t.topLeft() + r.topLeft() * s, r.size() * s);
    }
    // The inverse of toWidget(). A point beside the drawn picture gives coordinates outside it, so
    // the moving and resizing code bounds them itself.
    QPointF toPicture(const QPointF &p) const
    {
        const qreal s = scale();
        return s > 0 ? (p - pictureRect().topLeft()) / s : QPointF();
    }

    // The largest rectangle of the ratio in force, centred on the picture.
    void resetSelection()
    {
        // At 4:3 a picture of 4000 x 2000 gets a frame of about 2667 x 2000 starting at 667;
        // without a ratio the frame is the whole picture.
        const QSizeF full(m_fullSize);
        QSizeF s = full;
        if (m_ratio && *m_ratio > 0)
            s = QSizeF(*m_ratio, 1.0).scaled(full, Qt::KeepAspectRatio);
        m_sel = QRectF(QPointF((full.width() - s.width()) / 2, (full.height() - s.height()) / 2), s);
        update();
    }

    // Moves the grabbed corner to `at`, the opposite corner staying put,
    // keeping the ratio and staying inside the picture.
    void resizeTo(QPointF at)
    {
        at.setX(qBound(0.0, at.x(), qreal(m_fullSize.width())));
        at.setY(qBound(0.0, at.y(), qreal(m_fullSize.height())));
        // Which side of the anchor the pointer is on. Dragging a corner past the fixed one turns
        // the frame over to the other side.
        const qreal dx = at.x() >= m_anchor.x() ? 1 : -1;
        const qreal dy = at.y() >= m_anchor.y() ? 1 : -1;
        qreal w = qMax(kMinSide, std::abs(at.x() - m_anchor.x()));
        qreal h = qMax(kMinSide, std::abs(at.y() - m_anchor.y()));
        // The space from the anchor to the picture's edge in that direction. It outranks the
        // minimum size: with the anchor at 10 and the pointer to its left, 16 is cut to 10.
        const qreal maxW = dx > 0 ? m_fullSize.width() - m_anchor.x() : m_anchor.x();
        const qreal maxH = dy > 0 ? m_fullSize.height() - m_anchor.y() : m_anchor.y();
        w = qMin(w, maxW);
        h = qMin(h, maxH);
        // Only ever shortens the side that is too long, so the limits just applied still hold. At
        // 4:3, 500 x 300 becomes 400 x 300, and 300 x 300 becomes 300 x 225.
        if (m_ratio && *m_ratio > 0) {
            if (w / h > *m_ratio)
                w = h * *m_ratio;
            else
                h = w / *m_ratio;
        }
        const QPointF corner(m_anchor.x() + dx * w, m_anchor.y() + dy * h);
        // The moved corner may lie left of or above the anchor; normalizing keeps width and height
        // positive for the code that reads the frame.
        m_sel = QRectF(m_anchor, corner).normalized();
    }

    QImage m_preview;
    QSize m_fullSize;
    std::optional<double> m_ratio = kDefaultRatio;
    // In pixels of the full picture, with fractions; selection() rounds it for the cut.
    QRectF m_sel;
    Mode m_mode = Mode::None;
    // The corner that stays put during a resize, in picture pixels.
    QPointF m_anchor;
    QPointF m_grab;
};

CropScreen::CropScreen(const QByteArray &bytes, const QString &tag, std::optional<double> aspectRatio, QWidget *parent)
    : CropScreen(bytes, QString(), tag, aspectRatio, parent)
{
}

CropScreen *CropScreen::forFile(const QString &absPath, const QString &tag, std::optional<double> aspectRatio,
                                QWidget *parent)
{
    // The empty bytes are not read: a non-empty path makes the decoding job take the file.
    return new CropScreen(QByteArray(), absPath, tag, aspectRatio, parent);
}

// Common to both sources: the picture comes from `absPath` unless that is empty, else from
// `bytes`. A missing ratio means 4:3 here, not a free frame; the free frame is reached through
// toggleAspect().
CropScreen::CropScreen(const QByteArray &bytes, const QString &absPath, const QString &tag,
                       std::optional<double> aspectRatio, QWidget *parent)
    : ScreenPage(QString(), parent), m_bytes(bytes), m_tag(tag), m_aspectRatio(aspectRatio.value_or(kDefaultRatio))
{
    setObjectName(QStringLiteral("cropScreen"));
    body()->setStyleSheet(AppTheme::css(QStringLiteral("#pageBody { background: @surface; }")));
    body()->setAttribute(Qt::WA_StyledBackground);

    m_ratioButton = new QToolButton(this);
    m_ratioButton->setObjectName(QStringLiteral("cropRatioButton"));
    m_ratioButton->setText(QStringLiteral("⤢"));
    connect(m_ratioButton, &QToolButton::clicked, this, &CropScreen::toggleAspect);
    addAppBarAction(m_ratioButton);

    m_cropButton = new QToolButton(this);
    m_cropButton->setObjectName(QStringLiteral("cropConfirmButton"));
    m_cropButton->setText(QStringLiteral("✓"));
    // No tooltip: the mark says it to the eye, the name to a screen reader.
    m_cropButton->setAccessibleName(QStringLiteral("Recadrer"));
    connect(m_cropButton, &QToolButton::clicked, this, &CropScreen::cropImage);
    addAppBarAction(m_cropButton);

    m_area = new Area(body());
    m_area->setRatio(m_aspectRatio);

    m_overlay = new QWidget(body());
    m_overlay->setObjectName(QStringLiteral("cropBusyOverlay"));
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    m_overlay->setStyleSheet(QStringLiteral("#cropBusyOverlay { background: rgba(0, 0, 0, 115); }"));
    auto *busy = new QProgressBar(m_overlay);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(160);
    busy->setStyleSheet(AppTheme::css(QStringLiteral("QProgressBar::chunk { background: @primary; }")));
    auto *overlayLayout = new QVBoxLayout(m_overlay);
    overlayLayout->addWidget(busy, 0, Qt::AlignCenter);
    m_overlay->hide();

    m_hint = new QLabel(
        QStringLiteral("Faites glisser le cadre ou ses coins pour l’ajuster, ou les flèches (Maj : la taille)"),
        body());
    m_hint->setObjectName(QStringLiteral("cropHint"));
    m_hint->setStyleSheet(
        AppTheme::css(QStringLiteral("QLabel { color: white; font-size: @fontBody; background: rgba(77, 96, 75, 217);"
                                     " border-radius: @fieldRadius; padding: 10px 16px; }")));
    auto *shadow = new QGraphicsDropShadowEffect(m_hint);
    shadow->setBlurRadius(6);
    shadow->setColor(QColor(0, 0, 0, 38));
    shadow->setOffset(0, 2);
    m_hint->setGraphicsEffect(shadow);
    // The hint lies above the crop control and can cover its lower edge; drags started on it must
    // reach the frame.
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Two separate watches: the body for its resizing, as its children are placed by hand in
    // layoutBody(), and the page itself for Enter.
    body()->installEventFilter(this);
    installEventFilter(this);
    refreshTitle();

    // Decoding a large photo takes long: off the user-interface thread.
    ScreenJob::startOn<std::shared_ptr<Decoded>>(
        BackgroundPools::pictures(), this,
        [bytes, absPath] {
            // Runs on a pool thread, so it works from its copies of the bytes and the path and
            // touches no widget.
            auto d = std::make_shared<Decoded>();
            if (!absPath.isEmpty()) {
                // As the viewer reads it (by name too, which TGA needs), and
                // written back as its name says.
                d->format = PictureEncoder::formatForFileName(absPath);
                d->full = AppImageProvider::decodeFile(absPath, {}, &d->error);
            } else {
                QBuffer buffer;
                buffer.setData(bytes);
                buffer.open(QIODevice::ReadOnly);
                d->format = PictureEncoder::formatForSource(QImageReader::imageFormat(&buffer));
                d->full = AppImageProvider::decodeBytes(bytes, {}, &d->error);
            }
            // A picture of 6000 x 4000 is shown from a 2048 x 1365 copy, which keeps redrawing
            // quick while the frame is dragged. One that fits is used as it is.
            if (!d->full.isNull())
                d->preview = d->full.width() > kPreviewSide || d->full.height() > kPreviewSide
                    ? d->full.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    : d->full;
            return d;
        },
        [this](ScreenJob::Outcome<std::shared_ptr<Decoded>> got) {
            if (got.value) {
                onDecoded(*got.value);
                return;
            }
            // Out of memory for a very large photo, say: told like any
            // picture that cannot be read.
            auto failed = std::make_shared<Decoded>();
            failed->error = failureText(got.failure, FailedAction::Read);
            onDecoded(failed);
        });
}

CropScreen::~CropScreen() = default;

CropScreen *CropScreen::open(QWidget *context, const QByteArray &bytes, const QString &tag,
                             std::optional<double> aspectRatio, ResultCallback onResult)
{
    // Checked before the page is made: push() uses the navigator without testing it, and the new
    // page has no parent yet. In this case null is returned and `onResult` is not called.
    if (!Navigator::of(context))
        return nullptr;
    return push(context, new CropScreen(bytes, tag, aspectRatio), std::move(onResult));
}

CropScreen *CropScreen::openFile(QWidget *context, const QString &absPath, const QString &tag,
                                 std::optional<double> aspectRatio, ResultCallback onResult)
{
    if (!Navigator::of(context))
        return nullptr;
    return push(context, forFile(absPath, tag, aspectRatio), std::move(onResult));
}

CropScreen *CropScreen::push(QWidget *context, CropScreen *screen, ResultCallback onResult)
{
    Navigator *nav = Navigator::of(context);
    // The callback holds the result on its own rather than through the page, so it does not depend
    // on the page still being there when it runs.
    auto result = screen->m_result;
    nav->push(screen, [result, onResult = std::move(onResult)](bool) {
        if (onResult)
            onResult(*result);
    });
    return screen;
}

QString CropScreen::tempFolder()
{
    // A folder of our own, unguessable and private, on the collection's disk
    // rather than in the system's temporary folder; removed when the program
    // ends.
    return WorkFolder::runFolder(QStringLiteral("crop-"));
}

QString CropScreen::ratioLabel() const
{
    if (!m_aspectRatio)
        return QStringLiteral("Libre");
    return qFuzzyCompare(*m_aspectRatio, 1.0) ? QStringLiteral("1:1") : QStringLiteral("4:3");
}

bool CropScreen::isReady() const
{
    return m_area->hasPicture();
}
QSize CropScreen::pictureSize() const
{
    return m_area->fullSize();
}
QRect CropScreen::cropRect() const
{
    return m_area->selection();
}
void CropScreen::setCropRect(const QRect &rect)
{
    m_area->setSelection(rect);
}
QRect CropScreen::cropBox() const
{
    return m_area->geometry();
}

void CropScreen::refreshTitle()
{
    setTitle(QStringLiteral("Recadrer (%1)").arg(ratioLabel()));
    m_ratioButton->setToolTip(QStringLiteral("Changer le format (%1)").arg(ratioLabel()));
}

void CropScreen::toggleAspect()
{
    // The button goes round: 4:3, square, free, and back to 4:3. An opening ratio that is neither
    // square nor free goes to square first.
    if (!m_aspectRatio)
        m_aspectRatio = kDefaultRatio;
    else if (qFuzzyCompare(*m_aspectRatio, 1.0))
        m_aspectRatio = std::nullopt;
    else
        m_aspectRatio = 1.0;
    m_area->setRatio(m_aspectRatio);
    refreshTitle();
    // The shape of the crop control follows the ratio, so it has to be placed again.
    layoutBody();
}

bool CropScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == body() && event->type() == QEvent::Resize)
        layoutBody();
    // Enter that no control took crops, as the ✓ of the bar does.
    if (watched == this && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // The key is taken even when nothing can be cropped. Unlike the ✓, Enter then stays
            // silent while the picture loads, and a repeated key does not start a second crop.
            if (isReady() && !m_isCropping)
                cropImage();
            return true;
        }
    }
    return ScreenPage::eventFilter(watched, event);
}

void CropScreen::layoutBody()
{
    const QSize avail = body()->size();
    // A free frame still gets a 4:3 control; only the frame inside it is free.
    const double r = m_aspectRatio.value_or(kDefaultRatio);
    double w = avail.width() * 0.95;
    double h = w / r;
    // The width leads unless the height would pass 85 %. In a body of 1000 x 800 at 4:3, 950 wide
    // would need 712 of height, over the 680 allowed, so the control is 906 x 680.
    if (h > avail.height() * 0.85) {
        h = avail.height() * 0.85;
        w = r * h;
    }
    m_area->setGeometry(QRect(int((avail.width() - w) / 2), int((avail.height() - h) / 2), int(w), int(h)));
    m_overlay->setGeometry(body()->rect());
    m_hint->adjustSize();
    m_hint->move((avail.width() - m_hint->width()) / 2, avail.height() - 20 - m_hint->height());
    m_hint->raise();
    // Raised last, so that the busy layer covers both the hint and the crop control and keeps the
    // mouse off them during a crop.
    m_overlay->raise();
}

void CropScreen::onDecoded(const std::shared_ptr<Decoded> &decoded)
{
    // The page stays open without a picture: isReady() remains false and cropImage() answers with
    // an error.
    if (decoded->full.isNull()) {
        showErrorSnackBar(this, QStringLiteral("Erreur de recadrage : image illisible (%1)").arg(decoded->error));
        return;
    }
    m_full = decoded->full;
    m_format = decoded->format;
    // The full size goes with the reduced preview, so the frame's coordinates apply directly to
    // m_full.
    m_area->setPicture(decoded->preview, m_full.size());
    m_area->setRatio(m_aspectRatio);
    Q_EMIT ready();
}

void CropScreen::cropImage()
{
    if (m_isCropping)
        return;
    // Set before the checks below because each of them ends through onCropped(), which clears the
    // flag and hides the overlay again.
    m_isCropping = true;
    m_overlay->show();
    m_overlay->raise();
    if (!isReady()) {
        onCropped({}, QStringLiteral("l’image n’est pas encore prête"));
        return;
    }
    if (m_format.isEmpty()) {
        onCropped({}, QStringLiteral("ce type d’image ne peut pas être réenregistré"));
        return;
    }
    // Taken on this thread for the job, which must not read the page's members. Copying a QImage
    // shares its pixels, so this costs little even for a large photo.
    const QImage full = m_full;
    const QRect rect = cropRect();
    const QByteArray format = m_format;
    ScreenJob::startOn<std::pair<QByteArray, QString>>(
        BackgroundPools::pictures(), this,
        [full, rect, format] {
            QString error;
            // Must come before the copy: QImage::copy() takes a null rectangle to mean the whole
            // picture.
            if (rect.isEmpty())
                return std::make_pair(QByteArray(), QStringLiteral("cadre vide"));
            QByteArray bytes = PictureEncoder::encode(full.copy(rect), format, &error);
            return std::make_pair(bytes, error);
        },
        [this](ScreenJob::Outcome<std::pair<QByteArray, QString>> got) {
            // An exception in the job becomes the same pair as a failed encoding, no bytes and a
            // reason, which is how onCropped() recognises a failure.
            const auto [bytes, error] = got.value ? *got.value : std::make_pair(QByteArray(), failureText(got.failure));
            onCropped(bytes, error);
        });
}

// Ends a crop, good or failed. Success leaves from inside the try block; every failure runs on to
// the last lines, which free the page for another attempt.
void CropScreen::onCropped(const QByteArray &bytes, const QString &error)
{
    if (bytes.isEmpty()) {
        showErrorSnackBar(this, QStringLiteral("Erreur de recadrage : ") + error);
    } else {
        try {
            const QString folder = tempFolder();
            if (folder.isEmpty())
                throw AppError(QStringLiteral("dossier temporaire indisponible"));
            const QString out = folder
                + QStringLiteral("/crop_%1_%2.%3")
                      .arg(m_tag)
                      .arg(Clock::nowMs())
                      .arg(PictureEncoder::extensionFor(m_format));
            AppFile::writeFileAtomically(out, bytes);
            LOG_CONSOLE(Info, QStringLiteral("✅ Image recadrée sauvegardée à : ") + out);
            // Only our own earlier outputs, and only in our own folder.
            const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
            // Earlier results go whatever their tag, and only once the new file is written. A
            // caller must therefore keep the bytes it receives and not count on a file of this
            // folder lasting beyond the next crop.
            for (const QFileInfo &entry : entries) {
                if (entry.absoluteFilePath() == out || !entry.fileName().startsWith(QLatin1String("crop_")))
                    continue;
                // Has its own try so that an old file that cannot be deleted does not reach the
                // outer catch and turn a good crop into an error.
                try {
                    if (AppFile::deleteFileWithin(entry.absoluteFilePath(), folder))
                        LOG_CONSOLE(Info,
                                    QStringLiteral("🗑️ Ancienne image temporaire supprimée : ")
                                        + entry.absoluteFilePath());
                } catch (const std::exception &) {
                    // An old file that will not go is left for the next crop.
                }
            }
            // The caller gets what is really on the disk, not the bytes in memory, so a bad write
            // shows up here instead of later.
            QFile written(out);
            if (!written.open(QIODevice::ReadOnly))
                throw AppError(written.errorString());
            const QByteArray readBack = written.readAll();
            // readAll() reports no error of its own; a shorter length is the sign that the reading
            // stopped early.
            if (readBack.size() != bytes.size())
                throw AppError(QStringLiteral("relecture incomplète"));
            *m_result = readBack;
            m_isCropping = false;
            // Pops only when this page is on top, since pop() would otherwise close another one.
            // The result is stored beforehand because the callback reads it as the page closes,
            // and nothing after the pop touches the page.
            if (Navigator *nav = Navigator::of(this); nav && nav->currentPage() == this)
                nav->pop(true);
            return;
        } catch (const std::exception &e) {
            tellFailure(this,
                        {.told = QStringLiteral("Erreur lors de la sauvegarde : "),
                         .logged = QStringLiteral("⚠️ Erreur sauvegarde crop : ")},
                        e);
        }
    }
    // Reached after a failure only: the frame is still as the user left it, and cropping can be
    // tried again.
    m_isCropping = false;
    m_overlay->hide();
}

} // namespace ormelune
