/*
 * Shows two picture tiles, side by side or stacked by the page's width, and a settings button in
 * the app bar. The constructor first makes sure the home folder holds both pictures, because the
 * tiles are given paths built from that folder. Each tile decodes its picture when resized and
 * only draws the decoded image when painted, so a repaint never reads the file.
 */
#include "screens/home_screen.h"

#include "services/app_paths.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QtMath>
#include <QVBoxLayout>

namespace {

// The strip under the picture; painting and decoding both subtract it from the tile's height.
constexpr int kCaptionHeight = 56;
constexpr int kRadius = 16;

// A large card showing a picture above its caption. The picture is decoded
// at the size the tile needs (never the full file), again only when the tile
// grows past what was decoded.
class HomeTile : public QAbstractButton
{
public:
    HomeTile(const QString &caption, const QString &picturePath, QWidget *parent)
        : QAbstractButton(parent), m_picturePath(picturePath)
    {
        setText(caption);
        setCursor(Qt::PointingHandCursor);
        setMinimumSize(220, 200);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setProperty("picturePath", picturePath);
    }

    QSize sizeHint() const override { return {420, 380}; }

protected:
    void resizeEvent(QResizeEvent *) override { decodeIfNeeded(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Drawn 1 px inside the edge, so that the 2 px focus border, centred on the outline, is
        // not cut off.
        const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath shape;
        shape.addRoundedRect(card, kRadius, kRadius);
        p.fillPath(shape, underMouse() ? QColor(0xFB, 0xFA, 0xF6) : QColor(Qt::white));

        const QRectF pictureArea(card.left(), card.top(), card.width(), card.height() - kCaptionHeight);
        p.save();
        // Keeps the picture within the rounded corners; the restore below lifts the clip before
        // the caption and border are drawn.
        p.setClipPath(shape);
        // Nothing decoded, as when the file is missing or unreadable: a plain ground takes the
        // picture's place.
        if (m_picture.isNull()) {
            p.fillRect(pictureArea, QColor(0xE6, 0xE1, 0xD5));
        } else {
            p.drawImage(pictureArea, m_picture, coverSource(m_picture.size(), pictureArea.size()));
        }
        p.restore();

        QFont f = font();
        f.setPixelSize(20);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(QColor(0x4D, 0x60, 0x4B));
        p.drawText(QRectF(card.left(), pictureArea.bottom(), card.width(), kCaptionHeight), Qt::AlignCenter, text());
        p.setPen(QPen(hasFocus() ? QColor(0x8A, 0x9A, 0x5B) : QColor(0xE2, 0xDD, 0xD0), hasFocus() ? 2 : 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }

private:
    // The part of the picture that fills `area` without distortion.
    static QRectF coverSource(const QSizeF &image, const QSizeF &area)
    {
        // The larger ratio covers both sides: a 400 × 300 picture in a 200 × 200 area is scaled by
        // 2/3, which shows its middle 300 × 300, from x = 50. Neither size of the picture may be
        // zero.
        const qreal scale = std::max(area.width() / image.width(), area.height() / image.height());
        const QSizeF shown(area.width() / scale, area.height() / scale);
        return {(image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2, shown.width(),
                shown.height()};
    }

    // Leaves the picture already held in place whenever a new one is not needed or cannot be read.
    void decodeIfNeeded()
    {
        const qreal dpr = devicePixelRatioF();
        // In device pixels: a 400 × 356 tile at a ratio of 2 needs 800 × 600.
        const QSize needed(qCeil(width() * dpr), qCeil((height() - kCaptionHeight) * dpr));
        // Empty when the tile is no taller than its caption. Once decoded at the file's full size,
        // the picture has no more detail to give.
        if (needed.isEmpty() || m_fullyDecoded)
            return;
        if (!m_picture.isNull() && m_picture.width() >= needed.width() && m_picture.height() >= needed.height())
            return;

        QImageReader reader(m_picturePath);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        if (!full.isValid())
            return;
        // The larger ratio again, so that the picture covers the area: 4000 × 3000 for 1000 × 600
        // gives 0.25, hence 1000 × 750. From 1.0 up the file's own size is kept, as enlarging adds
        // nothing.
        const qreal scale = std::max(qreal(needed.width()) / full.width(), qreal(needed.height()) / full.height());
        QSize target = full;
        if (scale < 1.0)
            target = QSize(qCeil(full.width() * scale), qCeil(full.height() * scale));
        reader.setScaledSize(target);
        QImage image = reader.read();
        if (image.isNull()) {
            Log::dev(QStringLiteral("⚠️ Image d'accueil illisible : ") + m_picturePath + QStringLiteral(" (")
                     + reader.errorString() + QStringLiteral(")"));
            return;
        }
        // Set only after a successful read, so a failed one is tried again at the next resize.
        m_fullyDecoded = target == full;
        m_picture = std::move(image);
        setProperty("decodedSize", m_picture.size());
        update();
    }

    QString m_picturePath;
    QImage m_picture;
    bool m_fullyDecoded = false;
};

// The pictures are looked up beside the executable, not in the working directory.
QString shippedPicture(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/images/") + name;
}

} // namespace

HomeScreen::HomeScreen(QWidget *parent) : ScreenPage(QStringLiteral("Ormelune"), parent)
{
    setObjectName(QStringLiteral("homeScreen"));
    // Must come before the tiles, since it sets the folder their paths start with.
    _ensureHomePictures();

    auto *settings = new QToolButton(this);
    settings->setObjectName(QStringLiteral("settingsButton"));
    settings->setText(QStringLiteral("⚙"));
    settings->setToolTip(QStringLiteral("Réglages"));
    connect(settings, &QToolButton::clicked, this, [this] {
        // Without a navigator around the page, the click does nothing.
        if (Navigator *nav = Navigator::of(this))
            nav->pushNamed(QStringLiteral("/settings"));
    });
    addAppBarAction(settings);

    m_bonsaiTile = new HomeTile(QStringLiteral("Bonsaïs"), bonsaiPicturePath(), body());
    m_bonsaiTile->setObjectName(QStringLiteral("bonsaiTile"));
    m_potTile = new HomeTile(QStringLiteral("Pots"), potPicturePath(), body());
    m_potTile->setObjectName(QStringLiteral("potTile"));

    m_tiles = new QGridLayout;
    m_tiles->setSpacing(24);
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addLayout(m_tiles, 1);
    _placeTiles();
}

QString HomeScreen::bonsaiPicturePath() const { return m_homeDir + QStringLiteral("/bonsai.jpg"); }
QString HomeScreen::potPicturePath() const { return m_homeDir + QStringLiteral("/pot.jpg"); }

void HomeScreen::_ensureHomePictures()
{
    // A folder that cannot be had is logged and nothing is copied, but the page still opens.
    try {
        m_homeDir = AppPaths::getHomePhotosDir();
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Dossier des images d'accueil indisponible : ") + errorText(e));
        return;
    }
    // Each picture is handled alone: one that fails to copy does not hold back the other.
    for (const QString &name : {QStringLiteral("bonsai.jpg"), QStringLiteral("pot.jpg")}) {
        const QString target = m_homeDir + QLatin1Char('/') + name;
        if (QFileInfo::exists(target))
            continue;
        // QFile::copy refuses an existing target and goes through a
        // temporary file, so a grower's picture is never overwritten.
        if (!QFile::copy(shippedPicture(name), target))
            Log::console(QStringLiteral("⚠️ Image d'accueil non copiée : ") + shippedPicture(name) + QStringLiteral(" → ")
                         + target);
    }
}

void HomeScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    _placeTiles();
}

void HomeScreen::_placeTiles()
{
    // Side by side from 600 px on, one above the other below.
    const bool stacked = width() < 600;
    // The count matters on the first call, when the grid is still empty and must be filled even if
    // the arrangement equals the initial one.
    if (stacked == m_stacked && m_tiles->count() == 2)
        return;
    m_stacked = stacked;
    // Takes the tiles out of the grid without deleting them, so they keep their decoded pictures
    // as they change cells.
    m_tiles->removeWidget(m_bonsaiTile);
    m_tiles->removeWidget(m_potTile);
    m_tiles->addWidget(m_bonsaiTile, 0, 0);
    if (stacked)
        m_tiles->addWidget(m_potTile, 1, 0);
    else
        m_tiles->addWidget(m_potTile, 0, 1);
}
