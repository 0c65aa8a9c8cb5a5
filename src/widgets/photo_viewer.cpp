/*
 * Shows one picture of a list at a time on a black page, with zoom, panning, arrows, and bar
 * actions to crop it, delete it or make it a cover. showPage() is the one way to change the
 * picture: it loads the image, resets the zoom and updates the counter. The nested view holds the
 * real zoom and offset, while the page keeps m_scale and m_isZoomed for double-click and for
 * blocking navigation. Each cover or delete action captures the path, asks for confirmation, then
 * runs its "Confirmed" half, which reports a failure and stays open, or marks the page changed and
 * closes it.
 */
#include "widgets/photo_viewer.h"

#include "platform/clock.h"
#include "services/catalogue/espece_service.h"
#include "services/photos/app_image_provider.h"
#include "services/photos/photo_covers.h"
#include "services/photos/photo_crop.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/crop_screen.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QWheelEvent>

namespace ormelune {

namespace {

// Decoded once at a size that stays sharp when enlarged on a large screen,
// far below the full size of a modern camera's photo.
const QSize kViewerBox(2560, 2560);
constexpr double kWheelStep = 1.25;

QToolButton *barButton(const QString &name, const QString &text, const QString &color, const QString &tip)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setStyleSheet(
        AppTheme::css(QStringLiteral("QToolButton { color: %1; font-size: @fontPageTitle; background: transparent; }"))
            .arg(color));
    // The tip doubles as the accessible name; a button made with an empty tip needs its name set
    // by the caller.
    b->setAccessibleName(tip);
    return b;
}

// "de l’intervention", "du pot": the owner's name after "vignette".
QString ofThe(const QString &owner)
{
    // Any other word gets the masculine form, so an owner's name that does not take "du" needs a
    // case of its own here and in ofThis().
    return owner == QStringLiteral("intervention") ? QStringLiteral("de l’intervention")
                                                   : QStringLiteral("du ") + owner;
}

// "de cette intervention", "de ce pot".
QString ofThis(const QString &owner)
{
    return owner == QStringLiteral("intervention") ? QStringLiteral("de cette intervention")
                                                   : QStringLiteral("de ce ") + owner;
}

} // namespace

// One page: the picture fitted whole (contain), enlarged about a point and
// panned by dragging while enlarged.
class PhotoViewer::ImageView : public QWidget
{
public:
    explicit ImageView(PhotoViewer *viewer) : QWidget(viewer), m_viewer(viewer)
    {
        setObjectName(QStringLiteral("viewerImage"));
        setFocusPolicy(Qt::StrongFocus);
    }

    void setImage(const QImage &image)
    {
        // A new picture starts whole and centred; showPage() resets the page's own zoom state to
        // match.
        m_image = image;
        m_zoom = 1.0;
        m_offset = {};
        update();
    }
    const QImage &image() const { return m_image; }
    double zoom() const { return m_zoom; }

    // Zooms to `z` keeping the picture point under `anchor` in place.
    void setZoom(double z, QPointF anchor = {})
    {
        z = qBound(kMinZoom, z, kMaxZoom);
        // A null point stands for the middle of the view, which is what the keyboard zoom uses.
        if (anchor.isNull())
            anchor = rect().center();
        const QPointF centre = QRectF(rect()).center();
        // The offset runs from the view's centre to the picture's centre. The distance from the
        // anchor to the picture's centre is scaled, then turned back into an offset. In a view 800
        // px wide, going from 1 to 2 about x = 600 gives (0 + 400 - 600) * 2 - (400 - 600) = -200:
        // the point 200 px right of the picture's centre is now 400 px right of x = 200, still at
        // 600.
        m_offset = (m_offset + centre - anchor) * (z / m_zoom) - (centre - anchor);
        m_zoom = z;
        // Comes after the new zoom is stored, because the limits depend on it. Near an edge this
        // may shift the anchored point.
        clampOffset();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (m_image.isNull()) {
            // The mark of a picture that cannot be shown: 60 px, white at 54 %.
            QFont f = font();
            f.setPixelSize(60);
            p.setFont(f);
            p.setPen(QColor(255, 255, 255, 138));
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("🖼"));
            return;
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target(), m_image);
    }

    void wheelEvent(QWheelEvent *e) override
    {
        // Qt counts 120 per usual wheel notch. Finer devices send fractions, and the power below
        // makes two half steps equal to one whole step. A purely sideways scroll gives 0 and
        // leaves the zoom alone.
        const double steps = e->angleDelta().y() / 120.0;
        if (steps != 0)
            setZoom(m_zoom * std::pow(kWheelStep, steps), e->position());
        e->accept();
    }

    // Goes through the viewer rather than straight to setZoom(), because the viewer must also
    // update the state that blocks page changes.
    void mouseDoubleClickEvent(QMouseEvent *e) override { m_viewer->toggleZoom(e->position()); }

    void mousePressEvent(QMouseEvent *e) override { m_drag = e->position(); }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // At 1.0 the picture is fully visible, so there is nothing to pan.
        if (!(e->buttons() & Qt::LeftButton) || m_zoom <= 1.0)
            return;
        // Moves by the distance since the last event, not since the press, so a drag pushed past
        // the limit answers at once when it turns back.
        m_offset += e->position() - m_drag;
        m_drag = e->position();
        clampOffset();
        update();
    }

    // A new view size changes how far the picture overhangs, so an offset that was allowed may now
    // be too large.
    void resizeEvent(QResizeEvent *) override { clampOffset(); }

private:
    QRectF fitted() const
    {
        // The size at zoom 1.0: a 4000 x 3000 picture in an 800 x 800 view becomes 800 x 600, with
        // 100 px of black above and below.
        const QSizeF s = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        return QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    }
    QRectF target() const
    {
        const QRectF f = fitted();
        const QSizeF s = f.size() * m_zoom;
        // Scales about the picture's own centre, then shifts it; paintEvent() draws into this
        // rectangle.
        const QPointF c = QRectF(rect()).center() + m_offset;
        return QRectF(c - QPointF(s.width() / 2, s.height() / 2), s);
    }
    // The enlarged picture never leaves an empty band where it could fill.
    void clampOffset()
    {
        const QSizeF s = fitted().size() * m_zoom;
        // Half of the overhang is the farthest the centre may move. An 800 x 600 fit in an 800 x
        // 800 view at zoom 1.2 is 960 x 720: 80 px either way across, and 0 in height, where it
        // stays centred.
        const double mx = qMax(0.0, (s.width() - width()) / 2);
        const double my = qMax(0.0, (s.height() - height()) / 2);
        m_offset.setX(qBound(-mx, m_offset.x(), mx));
        m_offset.setY(qBound(-my, m_offset.y(), my));
    }

    PhotoViewer *m_viewer;
    QImage m_image;
    // Relative to the fitted size, not to the picture's own pixels: 1.0 is the whole picture in
    // view.
    double m_zoom = 1.0;
    // From the view's centre to the picture's centre, in view pixels; kept within bounds by
    // clampOffset().
    QPointF m_offset;
    // Last pointer position seen during a drag.
    QPointF m_drag;
};

PhotoViewer::PhotoViewer(const QStringList &paths, int initialIndex, DeleteCallback onDelete, Options options,
                         QWidget *parent)
    : ScreenPage(QString(), parent),
      m_paths(paths),
      m_currentIndex(initialIndex),
      m_onDelete(std::move(onDelete)),
      m_options(std::move(options))
{
    setObjectName(QStringLiteral("photoViewer"));
    setStyleSheet(
        AppTheme::css(QStringLiteral("QFrame#appBar { background: black; border: none; }"
                                     "QFrame#appBar QToolButton { color: @sandLight; background: transparent; }"
                                     "#pageBody { background: black; }")));
    // A plain widget paints a style sheet background only with this attribute set.
    body()->setAttribute(Qt::WA_StyledBackground);

    // Each cover button exists only when its owner's uuid was given, so the bar offers no cover
    // that could not be saved.
    if (!m_options.travailUuid.isEmpty()) {
        auto *b = barButton(QStringLiteral("viewerTravailCoverButton"), QStringLiteral("★"),
                            AppTheme::hex(AppTheme::amber), QStringLiteral("Definir comme vignette de l’intervention"));
        connect(b, &QToolButton::clicked, this, [this] {
            setAsCoverFor(QStringLiteral("intervention"),
                          [this](const QString &path) { PhotoCovers::setTravailCover(m_options.travailUuid, path); });
        });
        addAppBarAction(b);
    }
    if (!m_options.potUuid.isEmpty()) {
        auto *b = barButton(QStringLiteral("viewerPotCoverButton"), QStringLiteral("★"),
                            AppTheme::hex(AppTheme::starPot), QStringLiteral("Définir comme vignette du pot"));
        connect(b, &QToolButton::clicked, this, [this] {
            setAsCoverFor(QStringLiteral("pot"),
                          [this](const QString &path) { PhotoCovers::setPotCover(m_options.potUuid, path); });
        });
        addAppBarAction(b);
    }
    if (!m_options.especeUuid.isEmpty()) {
        auto *b = barButton(QStringLiteral("viewerEspeceCoverButton"), QStringLiteral("★"),
                            AppTheme::hex(AppTheme::starSpecies),
                            QStringLiteral("Définir comme photo principale de l’espèce"));
        connect(b, &QToolButton::clicked, this, [this] { setAsCoverForEspece(m_options.especeUuid); });
        addAppBarAction(b);
    }
    auto *crop = barButton(QStringLiteral("viewerCropButton"), QStringLiteral("✂"), QStringLiteral("white"),
                           QStringLiteral("Recadrer cette photo"));
    connect(crop, &QToolButton::clicked, this, &PhotoViewer::cropCurrentPhoto);
    addAppBarAction(crop);
    auto *del = barButton(QStringLiteral("viewerDeleteButton"), QStringLiteral("🗑"),
                          AppTheme::hex(AppTheme::errorAccent), QString());
    // Set by hand because the empty tip above left the button without an accessible name.
    del->setAccessibleName(QStringLiteral("Supprimer cette photo"));
    connect(del, &QToolButton::clicked, this, &PhotoViewer::deleteCurrentPhoto);
    addAppBarAction(del);

    m_view = new ImageView(this);
    // Moved into the body so that it shares coordinates with the counter and arrows, which
    // placeOverlays() lays over it.
    m_view->setParent(body());

    m_counter = new QLabel(body());
    m_counter->setObjectName(QStringLiteral("viewerCounter"));
    m_counter->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 102);"
                                            " border-radius: 15px; padding: 6px 14px; }"));
    // Wheel turns, drags and double clicks over the counter reach the picture beneath it.
    m_counter->setAttribute(Qt::WA_TransparentForMouseEvents);

    const QString chevron = QStringLiteral("QToolButton { color: rgba(255, 255, 255, 179); font-size: 36px;"
                                           " background: transparent; border: none; }");
    m_prev = new QToolButton(body());
    m_prev->setObjectName(QStringLiteral("viewerPrevButton"));
    m_prev->setText(QStringLiteral("‹"));
    m_prev->setAccessibleName(QStringLiteral("Photo précédente"));
    m_prev->setStyleSheet(chevron);
    connect(m_prev, &QToolButton::clicked, this, &PhotoViewer::goToPrev);
    m_next = new QToolButton(body());
    m_next->setObjectName(QStringLiteral("viewerNextButton"));
    m_next->setText(QStringLiteral("›"));
    m_next->setAccessibleName(QStringLiteral("Photo suivante"));
    m_next->setStyleSheet(chevron);
    connect(m_next, &QToolButton::clicked, this, &PhotoViewer::goToNext);
    // With a single picture there is nowhere to go, so both arrows stay hidden.
    m_prev->setVisible(m_paths.size() > 1);
    m_next->setVisible(m_paths.size() > 1);

    // The body has no layout for these widgets, so its resizes are watched to place them again.
    body()->installEventFilter(this);
    // Focus goes to the picture, which handles no keys itself; they travel up to keyPressEvent()
    // of this page.
    setFocusProxy(m_view);
    // Brings a bad starting index into range: 7 in a list of 3 shows the last picture, a negative
    // one the first. For an empty list it gives 0, which currentPath() turns into an empty path.
    showPage(qBound(0, initialIndex, qMax(0, int(m_paths.size()) - 1)));
}

PhotoViewer::~PhotoViewer() = default;

QString PhotoViewer::currentPath() const
{
    // Empty when the index is outside the list, so callers need no check of their own before
    // asking.
    return m_currentIndex >= 0 && m_currentIndex < m_paths.size() ? m_paths.at(m_currentIndex) : QString();
}

QString PhotoViewer::counterText() const
{
    return QStringLiteral("%1 / %2").arg(m_currentIndex + 1).arg(m_paths.size());
}

double PhotoViewer::zoom() const
{
    return m_view->zoom();
}
QImage PhotoViewer::shownImage() const
{
    return m_view->image();
}

void PhotoViewer::showPage(int index)
{
    // Set first, since currentPath() and counterText() both read it. The index is not checked
    // here: callers keep it in range.
    m_currentIndex = index;
    const QString path = currentPath();
    m_view->setImage(path.isEmpty() ? QImage() : AppImageProvider::instance().image(path, kViewerBox));
    // setImage() has put the view back to 1.0, and these must follow: a leftover m_isZoomed would
    // keep goToNext() and goToPrev() blocked on the new picture.
    m_scale = 1.0;
    m_isZoomed = false;
    m_counter->setText(counterText());
    // Comes after the text, because the counter is sized to it and then centred: going from "9 /
    // 12" to "10 / 12" changes its width.
    placeOverlays();
}

void PhotoViewer::placeOverlays()
{
    const QRect r = body()->rect();
    m_view->setGeometry(r);
    m_counter->adjustSize();
    m_counter->move((r.width() - m_counter->width()) / 2, r.height() - 20 - m_counter->height());
    m_prev->adjustSize();
    m_next->adjustSize();
    m_prev->move(16, (r.height() - m_prev->height()) / 2);
    m_next->move(r.width() - 16 - m_next->width(), (r.height() - m_next->height()) / 2);
    // The picture covers the whole body, so whatever must stay visible and clickable is raised
    // above it.
    m_counter->raise();
    m_prev->raise();
    m_next->raise();
}

bool PhotoViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == body() && event->type() == QEvent::Resize)
        placeOverlays();
    // The resize is only observed, and handling goes on as usual.
    return ScreenPage::eventFilter(watched, event);
}

void PhotoViewer::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Right: goToNext(); break;
    case Qt::Key_Left: goToPrev(); break;
    case Qt::Key_Plus:
    // Plus shares its key with equals on many keyboards, so zooming in works without Shift.
    case Qt::Key_Equal: zoomIn(); break;
    case Qt::Key_Minus: zoomOut(); break;
    case Qt::Key_Escape: Q_EMIT backRequested(); break;
    // Returns before accept() below, leaving the base class to decide whether the key was used.
    default: ScreenPage::keyPressEvent(event); return;
    }
    event->accept();
}

void PhotoViewer::goToNext()
{
    // Stops at the last picture without wrapping round, and does nothing while a double click has
    // the picture enlarged.
    if (!m_isZoomed && m_currentIndex + 1 < m_paths.size())
        showPage(m_currentIndex + 1);
}

void PhotoViewer::goToPrev()
{
    if (!m_isZoomed && m_currentIndex - 1 >= 0)
        showPage(m_currentIndex - 1);
}

void PhotoViewer::zoomIn()
{
    // No anchor is passed, so the zoom is about the centre; setZoom() keeps the result within its
    // limits.
    m_view->setZoom(m_view->zoom() * kWheelStep);
}
void PhotoViewer::zoomOut()
{
    m_view->setZoom(m_view->zoom() / kWheelStep);
}

void PhotoViewer::toggleZoom(const QPointF &at)
{
    // Switches between the whole picture and the one fixed enlargement. qFuzzyCompare() is
    // unreliable near zero, but these values are compared with 1.0.
    m_scale = qFuzzyCompare(m_scale, 1.0) ? kDoubleClickZoom : 1.0;
    m_isZoomed = !qFuzzyCompare(m_scale, 1.0);
    // The point clicked stays under the pointer as far as the view's edge limits allow.
    m_view->setZoom(m_scale, at);
}

void PhotoViewer::setAsCoverFor(const QString &label, const std::function<void(const QString &path)> &saveCover)
{
    // Taken before the question is asked, so the answer applies to the picture it was asked about.
    // The callback holds its own copies of the path, label and save function, as the references
    // passed in may be gone when it runs.
    const QString path = currentPath();
    ConfirmDialog::confirm(
        this,
        // A no-break space holds the question mark to its last word.
        {.title = QStringLiteral("Définir comme vignette %1\u00A0?").arg(ofThe(label)),
         .text = QStringLiteral("Souhaitez-vous utiliser cette photo comme image principale %1 ?").arg(ofThis(label)),
         .yesOnReturn = true},
        [this, label, saveCover, path] { setAsCoverForConfirmed(label, saveCover, path); });
}

void PhotoViewer::setAsCoverForConfirmed(const QString &label,
                                         const std::function<void(const QString &path)> &saveCover, const QString &path)
{
    // The save function differs by owner and may throw. A failure is told to the user and leaves
    // the page open, with no change marked and onCoverChanged not called.
    try {
        saveCover(path);
    } catch (const std::exception &e) {
        tellFailure(this, {QStringLiteral("Vignette non enregistrée : ")}, e);
        return;
    }
    showSuccessSnackBar(this, QStringLiteral("🌟 Vignette %1 mise à jour").arg(ofThe(label)));
    if (m_options.onCoverChanged)
        m_options.onCoverChanged();
    markChanged();
    // Closes only if this page is still the one on top; otherwise pop() would act on another page.
    if (Navigator *nav = Navigator::of(this); nav && nav->currentPage() == this)
        nav->pop(true);
}

void PhotoViewer::setAsCoverForEspece(const QString &especeUuid)
{
    // Same steps as setAsCoverFor(), kept apart because the wording speaks of a main photo rather
    // than a "vignette".
    const QString path = currentPath();
    ConfirmDialog::confirm(
        this,
        {.title = QStringLiteral("Définir comme photo principale de l’espèce\u00A0?"),
         .text = QStringLiteral("Souhaitez-vous utiliser cette photo comme image principale de cette espèce ?"),
         .yesOnReturn = true},
        [this, especeUuid, path] { setAsCoverForEspeceConfirmed(especeUuid, path); });
}

void PhotoViewer::setAsCoverForEspeceConfirmed(const QString &especeUuid, const QString &path)
{
    try {
        EspeceService::updateEspeceCoverPhoto(especeUuid, path);
    } catch (const std::exception &e) {
        // Two texts: one for the user's message, one for the log.
        tellFailure(this,
                    {.told = QStringLiteral("Photo principale de l’espèce non enregistrée : "),
                     .logged = QStringLiteral("❌ Photo principale de l'espèce non enregistrée : ")},
                    e);
        return;
    }
    showSuccessSnackBar(this, QStringLiteral("🌿 Photo principale de l’espèce mise à jour"));
    if (m_options.onCoverChanged)
        m_options.onCoverChanged();
    // Marked only after the save has succeeded, and before the page closes.
    markChanged();
    if (Navigator *nav = Navigator::of(this); nav && nav->currentPage() == this)
        nav->pop(true);
}

void PhotoViewer::cropCurrentPhoto()
{
    // One crop screen at a time: a second press while one is open is ignored, as is a press with
    // no current picture.
    if (m_cropOpen || m_currentIndex < 0 || m_currentIndex >= m_paths.size())
        return;
    const QString path = currentPath();
    bool exists = false;
    try {
        exists = !path.isEmpty() && AppFile::exists(path);
    } catch (const std::exception &) {
        // A file that cannot even be checked counts as missing; both cases are logged and end
        // here.
        exists = false;
    }
    if (!exists) {
        LOG_CONSOLE(Info, QStringLiteral("✂️ cropCurrentPhoto: chemin invalide ou fichier inexistant -> ") + path);
        return;
    }
    LOG_CONSOLE(Info, QStringLiteral("✂️ Début recadrage pour : ") + path);
    try {
        // Read by the crop screen from the file itself, as this viewer reads
        // it, so that every kind shown here can be cropped and written back
        // as the kind its name says.
        const QString absPath = AppPaths::toAbsPath(path);
        // The viewer may be destroyed before the crop screen answers; the callback then finds a
        // null pointer and does nothing.
        QPointer<PhotoViewer> self(this);
        // Set before the screen opens, because the callback clears it. Set afterwards, it would
        // stay true for good if the answer came during the call.
        m_cropOpen = true;
        const QString tag = QStringLiteral("viewer_") + QString::number(Clock::nowMs());
        CropScreen::openFile(this, absPath, tag, m_options.aspectRatio,
                             [self, path](const std::optional<QByteArray> &result) {
                                 if (self) {
                                     // Cleared for every answer, a cancelled crop included, so
                                     // that the button works again.
                                     self->m_cropOpen = false;
                                     self->onCropped(path, result);
                                 }
                             });
    } catch (const std::exception &e) {
        // If opening fails, the callback cannot be counted on to clear the flag, so it is cleared
        // here.
        m_cropOpen = false;
        tellFailure(this,
                    {.told = QStringLiteral("Erreur pendant le recadrage : "),
                     .logged = QStringLiteral("❌ Exception dans cropCurrentPhoto: ")},
                    e);
    }
}

void PhotoViewer::onCropped(const QString &path, const std::optional<QByteArray> &bytes)
{
    // No value or no bytes means there is nothing to write, and the file stays untouched.
    if (!bytes || bytes->isEmpty()) {
        LOG_CONSOLE(Info, QStringLiteral("✂️ Recadrage annulé ou bytes vides pour : ") + path);
        return;
    }
    try {
        // The new picture replaces the old one only once wholly written:
        // a full disk leaves the original as it was.
        PhotoCrop::replacePicture(path, *bytes);
    } catch (const std::exception &e) {
        tellFailure(this,
                    {.told = QStringLiteral("Erreur pendant le recadrage : "),
                     .logged = QStringLiteral("❌ Exception dans onCropped: ")},
                    e);
        return;
    }
    // Unlike a cover change, a crop keeps the viewer open: the change is marked, and the same page
    // is loaded again at its fitted size.
    markChanged();
    ++m_imageVersion;
    showPage(m_currentIndex);
}

void PhotoViewer::deleteCurrentPhoto()
{
    const QString path = currentPath();
    // The path read above is empty in this case, and no question is asked.
    if (m_currentIndex < 0 || m_currentIndex >= m_paths.size())
        return;
    ConfirmDialog::confirm(this,
                           ConfirmDialog::deletion(QStringLiteral("Supprimer cette photo ?"),
                                                   QStringLiteral("La photo sera définitivement supprimée.")),
                           [this, path] { deleteCurrentPhotoConfirmed(path); });
}

void PhotoViewer::deleteCurrentPhotoConfirmed(const QString &path)
{
    try {
        // The deletion itself belongs to whoever opened the viewer; an exception from it keeps the
        // page open with the picture still shown.
        if (m_onDelete)
            m_onDelete(path);
    } catch (const std::exception &e) {
        tellFailure(this, {QStringLiteral("Suppression de la photo impossible : "), FailedAction::Delete}, e);
        return;
    }
    markChanged();
    // The list still names the deleted picture, so the page closes instead of moving on to a
    // neighbour.
    if (Navigator *nav = Navigator::of(this); nav && nav->currentPage() == this)
        nav->pop(true);
}

} // namespace ormelune
