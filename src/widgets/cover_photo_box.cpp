/*
 * Shows a form's cover picture in a 4:3 box and runs the choice of a new one. The box is computed
 * in one place, boxRect(), which the child picture, the add-photo drawing and the click test
 * share. Clicking only emits clicked(); the owner starts pickAndCrop(), which goes from the file
 * dialog through a full decoding check and the crop page to a file in the temporary folder. That
 * path comes back through a callback, and the box shows it only once it is given to setPath().
 */
#include "widgets/cover_photo_box.h"

#include "platform/clock.h"
#include "platform/pickers.h"
#include "services/photos/picture_check.h"
#include "services/photos/picture_encoder.h"
#include "storage/app_file.h"
#include "storage/work_folder.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/accessible_names.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/crop_screen.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/image_box.h"
#include "widgets/line_icons.h"
#include "widgets/snack_bar.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTemporaryDir>

namespace ormelune {

namespace {

const QColor kGround(0xEE, 0xEE, 0xEE);
// Shared by the box and the crop page, so a picture cropped here fills the box without bands at
// its sides.
constexpr double kRatio = 4.0 / 3.0;

} // namespace

CoverPhotoBox::CoverPhotoBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("coverPhotoBox"));
    setCursor(Qt::PointingHandCursor);
    ClickableCard::install(this);
    setToolTip(QStringLiteral("Choisir une photo"));
    AccessibleNames::followToolTip(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_image = new ImageBox(this);
    m_image->setObjectName(QStringLiteral("coverPhotoImage"));
    m_image->setGround(kGround);
    m_image->setCornerRadius(12);
    // The picture covers the whole box; letting the mouse through brings the click to
    // mouseReleaseEvent() of this widget.
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_image->hide();
}

// The path decides who draws: with one, the child picture is visible and paintEvent() does
// nothing; without, the child is hidden and paintEvent() draws the mark.
void CoverPhotoBox::setPath(const QString &path)
{
    m_path = path;
    m_image->setPath(path);
    m_image->setVisible(!path.isEmpty());
    update();
}

void CoverPhotoBox::setMaxBoxHeight(int pixels)
{
    m_maxHeight = pixels;
    // This only asks the layout to measure again. If the widget keeps its size no resize event
    // follows, so the picture is placed here as well.
    updateGeometry();
    m_image->setGeometry(boxRect());
}

int CoverPhotoBox::heightForWidth(int width) const
{
    // A width of 400 gives 300, or 200 when the maximum is 200.
    return qMin(m_maxHeight, int(width / kRatio));
}

QSize CoverPhotoBox::sizeHint() const
{
    return {400, heightForWidth(400)};
}

QRect CoverPhotoBox::boxRect() const
{
    // The height leads and the width gives way if it does not fit. In 500 x 240 the box is 320 x
    // 240 with its left edge at 90; in 200 x 400 the width of 533 is too much and the box becomes
    // 200 x 150, at the top.
    int h = qMin(height(), m_maxHeight);
    int w = int(h * kRatio);
    if (w > width()) {
        w = width();
        h = int(w / kRatio);
    }
    return {(width() - w) / 2, 0, w, h};
}

void CoverPhotoBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_image->setGeometry(boxRect());
}

void CoverPhotoBox::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget can be wider or taller than the box; a release on that empty margin is no click.
    if (event->button() == Qt::LeftButton && boxRect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void CoverPhotoBox::paintEvent(QPaintEvent *)
{
    if (!m_path.isEmpty())
        return; // the picture box draws itself
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box = boxRect();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), 12, 12);
    p.fillPath(clip, kGround);
    // A third of the shorter side, within 32 to 96: a box of 160 x 120 gets a mark of 40, one of
    // 400 x 300 is held at 96.
    const int side = qBound(32, qMin(box.width(), box.height()) / 3, 96);
    LineIcons::addPhoto(AppTheme::textMuted)
        .paint(&p, QRect(box.center().x() - side / 2, box.center().y() - side / 2, side, side));
}

QString CoverPhotoBox::tempFolder()
{
    // Private to this run and removed when it ends; a crop page's own
    // clean-up of its outputs never reaches the pictures chosen here.
    return WorkFolder::runFolder(QStringLiteral("covers-"));
}

void CoverPhotoBox::pickAndCrop(QWidget *context, const QString &cropTag, const QString &prefix,
                                std::function<void(const QString &absPath)> onPicked)
{
    const QStringList picked = Pickers::pickImages(false);
    if (picked.isEmpty() || picked.first().isEmpty())
        return;
    const QString source = picked.first();
    // Decoded whole before the crop: a picture cut short would otherwise
    // come back from it as a whole, grey-filled one.
    if (const std::optional<QString> why = PictureCheck::refusal(source)) {
        showErrorSnackBar(context, QStringLiteral("Photo non ajoutée : ") + *why);
        return;
    }
    // The crop page answers long after this function has returned, and the asking widget may be
    // deleted by then; the guard turns null in that case.
    QPointer<QWidget> guard(context);
    CropScreen::openFile(
        context, source, cropTag, kRatio, [guard, prefix, onPicked](const std::optional<QByteArray> &bytes) {
            if (!guard || !bytes || bytes->isEmpty())
                return;
            QBuffer buffer;
            buffer.setData(*bytes);
            buffer.open(QIODevice::ReadOnly);
            // Named for what the bytes hold, so the stored copy
            // carries the right extension.
            const QByteArray format = PictureEncoder::formatForSource(QImageReader::imageFormat(&buffer));
            QString out;
            try {
                const QString folder = tempFolder();
                if (folder.isEmpty())
                    throw AppError(QStringLiteral("dossier temporaire indisponible"));
                // A fresh name each time: a picture shown under a
                // path is cached by that path.
                const QString base = folder + QLatin1Char('/') + prefix + QString::number(Clock::nowMs());
                const QString ext = QLatin1Char('.') + PictureEncoder::extensionFor(format);
                out = base + ext;
                // Two choices within one millisecond would share a name: after cover_1000.jpg come
                // cover_1000_1.jpg, then cover_1000_2.jpg.
                for (int n = 1; QFileInfo::exists(out); ++n)
                    out = base + QLatin1Char('_') + QString::number(n) + ext;
                AppFile::writeFileAtomically(out, *bytes);
            } catch (const std::exception &e) {
                tellFailure(guard,
                            {.told = QStringLiteral("Photo non enregistrée : "),
                             .logged = QStringLiteral("⚠️ Erreur sauvegarde crop : ")},
                            e);
                // Leaves before onPicked, so a caller is not handed the path of a picture whose
                // saving threw.
                return;
            }
            if (onPicked)
                onPicked(out);
        });
}

} // namespace ormelune
