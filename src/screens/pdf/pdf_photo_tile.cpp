/*
 * Paints one picture, with the marks of its state in a child widget above it, and tells a tap from
 * a long press. A press starts a timer of 500 ms: released sooner it is a tap, otherwise
 * startDrag() lets a small copy follow the pointer and the release reports where it ended. The
 * tile changes no order or state by itself; it calls the two functions given to it.
 */
#include "screens/pdf/pdf_photo_tile.h"

#include "services/photos/app_image_provider.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/cropped_pictures.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace ormelune {

// The marks of a photo's state, drawn above its picture.
class PdfPhotoTile::Marks : public QWidget
{
public:
    // The marks cover the whole tile, so they let the mouse through to it.
    explicit Marks(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QString pill;
    bool hidden = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hidden) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 46));
            p.drawRoundedRect(rect(), 12, 12);
            p.setBrush(QColor(0, 0, 0, 140));
            const QRect badge(width() - 6 - 24, 6, 24, 24);
            p.drawEllipse(badge);
            p.setPen(Qt::white);
            p.drawText(badge, Qt::AlignCenter, QString::fromUtf8("⊘"));
        }
        if (!pill.isEmpty()) {
            QFont f = font();
            f.setPixelSize(11);
            p.setFont(f);
            // 7 on either side of the text; a height of 20 with corners of 10 gives fully round
            // ends.
            const int w = QFontMetrics(f).horizontalAdvance(pill) + 14;
            const QRect box(6, height() - 6 - 20, w, 20);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 140));
            p.drawRoundedRect(box, 10, 10);
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter, pill);
        }
    }
};

namespace {

// The veil in Marks writes the same 12 out by hand: change both, or its corners will not match the
// picture's.
constexpr qreal kRadius = 12;

} // namespace

// Both functions are called without a check and must not be empty. `pictures` may be null: the
// tile then shows the broken-picture mark.
PdfPhotoTile::PdfPhotoTile(const QString &path, CroppedPictures *pictures, std::function<void()> tapped,
                           std::function<void(QPoint)> dropped)
    : m_path(path), m_pictures(pictures), m_tapped(std::move(tapped)), m_dropped(std::move(dropped))
{
    m_hold = new QTimer(this);
    m_hold->setSingleShot(true);
    m_hold->setInterval(500);
    connect(m_hold, &QTimer::timeout, this, &PdfPhotoTile::startDrag);
    // The signal tells of any picture made, so a tile repaints for its own path alone.
    if (m_pictures)
        connect(m_pictures, &CroppedPictures::ready, this, [this](const QString &done) {
            if (done == m_path)
                update();
        });
    m_marks = new Marks(this);
    setMinimumSize(80, 76);
    setCursor(Qt::PointingHandCursor);
    ClickableCard::install(this);
}

PdfPhotoTile::~PdfPhotoTile() = default;

void PdfPhotoTile::setState(const QString &pill, bool hidden)
{
    m_marks->pill = pill;
    m_marks->hidden = hidden;
    m_marks->update();
}

QString PdfPhotoTile::pill() const
{
    return m_marks->pill;
}

void PdfPhotoTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // No value means the picture is still being made, and the plain ground is drawn until `ready`
    // repaints the tile. A null image means there is none to show, and adds the mark.
    const std::optional<QImage> shown =
        m_pictures ? m_pictures->picture(m_path, size(), devicePixelRatioF(), kRadius) : QImage();
    if (shown && !shown->isNull()) {
        p.drawImage(QPoint(0, 0), *shown);
        return;
    }
    // The ground while the picture is made, with the broken-picture mark
    // when it cannot be read.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::divider);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    if (shown) {
        const int side = qMin(48, qMin(width(), height()) / 2);
        const QImage mark = AppImageProvider::placeholder(QSize(side, side));
        p.drawImage(QPoint((width() - mark.width()) / 2, (height() - mark.height()) / 2), mark);
    }
}

void PdfPhotoTile::resizeEvent(QResizeEvent *)
{
    // No layout holds the marks, so they are fitted to the tile by hand.
    m_marks->setGeometry(rect());
    m_marks->raise();
}

void PdfPhotoTile::mousePressEvent(QMouseEvent *)
{
    m_hold->start();
}

void PdfPhotoTile::mouseMoveEvent(QMouseEvent *e)
{
    if (m_follower)
        m_follower->move(m_follower->parentWidget()->mapFromGlobal(e->globalPosition().toPoint()) - QPoint(60, 60));
}

void PdfPhotoTile::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_dragging) {
        // Without the stop, the timer would start a drag after the button is up.
        m_hold->stop();
        m_tapped();
        return;
    }
    m_dragging = false;
    delete m_follower;
    setGraphicsEffect(nullptr);
    // Called last, once the copy and the fade are gone and the tile is back to rest.
    m_dropped(e->globalPosition().toPoint());
}

void PdfPhotoTile::startDrag()
{
    m_dragging = true;
    // Taken before the fade below is set, or the copy would be pale too.
    const QPixmap copy = grab().scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto *fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0.35);
    setGraphicsEffect(fade);
    // A small copy of the picture follows the pointer until the drop.
    m_follower = new QLabel(window());
    m_follower->setPixmap(copy);
    m_follower->setFixedSize(120, 120);
    auto *faint = new QGraphicsOpacityEffect(m_follower);
    faint->setOpacity(0.9);
    m_follower->setGraphicsEffect(faint);
    m_follower->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A timer brought us here, with no mouse event to read, so the pointer is asked for its
    // position. 60 is half the copy's side and centres it there.
    m_follower->move(window()->mapFromGlobal(QCursor::pos()) - QPoint(60, 60));
    m_follower->show();
    m_follower->raise();
}

} // namespace ormelune
