/*
 * Shows a tree's cover and faces as tiles placed by hand, or one panel with an add button when
 * there is no picture, and runs the actions on them: choosing, replacing, viewing and deleting.
 * The tiles are built once; show() then fills them from the paths it is given, while the tap
 * handlers read the page's own data at the moment of the tap. A new cover makes the page load
 * everything again, whereas a new face is written into the page's map and shown directly. Geometry
 * and the section's height both come from its width in place(), which therefore runs after each
 * show() and each resize.
 */
#include "screens/collection/photos_section.h"

#include "platform/pickers.h"
#include "screens/collection/bonsai_detail_look.h"
#include "screens/collection/tap_area.h"
#include "services/catalogue/bonsai_service.h"
#include "services/photos/app_image_provider.h"
#include "services/photos/photo_deletion.h"
#include "services/photos/photo_service.h"
#include "services/photos/picture_check.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/image_box.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/photo_viewer.h"
#include "widgets/snack_bar.h"

#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

using BonsaiDetailLook::cameraBadge;
using BonsaiDetailLook::kGrey;
using BonsaiDetailLook::kPanelGrey;
using BonsaiDetailLook::text;

namespace {

// At the cover's 4:3 shape this is a width of 640.
constexpr int kMaxCoverHeight = 480;

// The face keys are stored without accents; the grower reads the word.
QString faceName(const QString &face)
{
    // Only this key differs from its word; the others are returned as they are.
    return face == QLatin1String("arriere") ? QStringLiteral("arrière") : face;
}

} // namespace

bool BonsaiDetailScreen::PhotosSection::isCoverType(const QString &type)
{
    // A photo without a type counts as a cover too.
    return type.isEmpty() || type == QLatin1String("cover") || type == QLatin1String("bonsai_cover");
}

BonsaiDetailScreen::PhotosSection::PhotosSection(BonsaiDetailScreen *page) : QWidget(page), m_page(page)
{
    setObjectName(QStringLiteral("photosSection"));
    // The height is not left to the layout around the section: place() works it out and fixes it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // empty state
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("photosEmptyState"));
    auto *panel = new QFrame(m_empty);
    panel->setObjectName(QStringLiteral("photosEmptyPanel"));
    panel->setStyleSheet(
        AppTheme::css(QStringLiteral("#photosEmptyPanel { background: @subtle; border-radius: @fieldRadius; }")));
    panel->setFixedHeight(150);
    auto *icon = new QLabel(panel);
    icon->setPixmap(LineIcons::brokenPicture(kGrey).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    auto *label = new QLabel(QStringLiteral("Aucune photo pour ce bonsaï"), panel);
    label->setObjectName(QStringLiteral("photosEmptyText"));
    label->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(label, AppTheme::Role::Muted);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->addStretch(1);
    panelLayout->addWidget(icon);
    panelLayout->addWidget(label);
    panelLayout->addStretch(1);
    auto *add = new QPushButton(LineIcons::addPhoto(Qt::white), QStringLiteral("Ajouter une photo"), m_empty);
    add->setObjectName(QStringLiteral("addMainPhotoButton"));
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QPushButton::clicked, this, [this] { setMainPhoto(); });
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    emptyLayout->setSpacing(AppTheme::kGapLarge);
    emptyLayout->addWidget(panel);
    emptyLayout->addWidget(add, 0, Qt::AlignHCenter);

    // cover
    m_cover = makeTile(QStringLiteral("coverPanel"), 12);
    m_cover.icon->setPixmap(LineIcons::addPhoto(kGrey).pixmap(56, 56));
    m_cover.badge->setObjectName(QStringLiteral("coverCameraButton"));
    m_cover.badge->setToolTip(QStringLiteral("Changer la photo principale"));
    // The path is read at the tap, so this handler, set once, follows each change of cover. A tap
    // on a tile without a picture does nothing.
    m_cover.area->onTap = [this, page] {
        if (!text(page->m_bonsai.coverPhotoPath()).isEmpty())
            openViewerSingle(page->m_bonsai.coverPhotoPath(), 4.0 / 3.0);
    };
    connect(m_cover.badge, &QToolButton::clicked, this, [this] { setMainPhoto(); });

    // faces
    static const QHash<QString, Qt::ArrowType> arrows{{QStringLiteral("nebari"), Qt::UpArrow},
                                                      {QStringLiteral("arriere"), Qt::DownArrow},
                                                      {QStringLiteral("gauche"), Qt::LeftArrow},
                                                      {QStringLiteral("droite"), Qt::RightArrow}};
    // The order of faceKeys() is also the order of the tiles in the grid, as place() goes by
    // index.
    for (const QString &face : faceKeys()) {
        Tile tile = makeTile(QStringLiteral("faceTile_") + face, 10);
        // A key absent from `arrows` would get Qt::NoArrow, the default value.
        tile.icon->setPixmap(LineIcons::arrow(arrows.value(face), AppTheme::textMuted).pixmap(28, 28));
        // The label shows the word, "ARRIÈRE", while the object names keep the key, "arriere". The
        // cover gets no label text, which is how fill() knows to leave its label hidden.
        tile.label->setText(faceName(face).toUpper());
        tile.label->setObjectName(QStringLiteral("faceLabel_") + face);
        tile.badge->setObjectName(QStringLiteral("faceCameraButton_") + face);
        tile.badge->setToolTip(QStringLiteral("Photo ") + faceName(face));
        tile.area->onTap = [this, page, face] {
            const QString path = text(page->m_facePhotos.value(face));
            if (!path.isEmpty())
                openViewerSingle(path, 1.0);
        };
        connect(tile.badge, &QToolButton::clicked, this, [this, face] { askReplaceFace(face); });
        // The tile is copied into the map, but its members are pointers, so the copy works on the
        // same widgets.
        m_faces.insert(face, tile);
    }
}

void BonsaiDetailScreen::PhotosSection::show(const QString &cover, const QMap<QString, std::optional<QString>> &faces,
                                             int version)
{
    bool anyFace = false;
    for (const QString &face : faceKeys())
        anyFace = anyFace || !text(faces.value(face)).isEmpty();
    // One picture anywhere ends the empty state. All tiles then appear, those without a picture
    // too, so that each can be filled from its badge.
    const bool empty = cover.isEmpty() && !anyFace;
    m_empty->setVisible(empty);
    setTileShown(m_cover, !empty);
    // A new version stands for files that may have changed under the same path. With an unchanged
    // version a tile gets only its path, and no forced reload.
    const bool reread = version != m_version;
    m_version = version;
    fill(m_cover, cover, reread);
    for (const QString &face : faceKeys()) {
        setTileShown(m_faces[face], !empty);
        fill(m_faces[face], text(faces.value(face)), reread);
    }
    // Comes last because the geometry depends on which parts were just shown or hidden.
    place();
}

// Reads the pictures again whatever the version, for use after the image cache has been cleared.
void BonsaiDetailScreen::PhotosSection::reloadAll()
{
    m_cover.image->reload();
    for (const Tile &tile : std::as_const(m_faces))
        tile.image->reload();
}

void BonsaiDetailScreen::PhotosSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

BonsaiDetailScreen::PhotosSection::Tile BonsaiDetailScreen::PhotosSection::makeTile(const QString &name, qreal radius)
{
    Tile tile;
    // All the other parts are children of the area: hiding it hides the whole tile, and their
    // positions count from its corner.
    tile.area = new TapArea(this);
    tile.area->setObjectName(name);
    tile.area->ground = kPanelGrey;
    tile.area->radius = radius;
    tile.image = new ImageBox(tile.area);
    tile.image->setObjectName(name + QStringLiteral("Image"));
    tile.image->setGround(kPanelGrey);
    tile.image->setCornerRadius(radius);
    // Image, icon and label let the mouse through, so a press anywhere on them reaches the area's
    // onTap; the badge keeps its own clicks.
    tile.image->setAttribute(Qt::WA_TransparentForMouseEvents);
    tile.icon = new QLabel(tile.area);
    tile.icon->setAlignment(Qt::AlignCenter);
    tile.icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    tile.label = new QLabel(tile.area);
    tile.label->setAlignment(Qt::AlignCenter);
    tile.label->setStyleSheet(
        AppTheme::css(QStringLiteral("color: @textSecondary; font-weight: 700; letter-spacing: 1px;")));
    tile.label->setAttribute(Qt::WA_TransparentForMouseEvents);
    tile.badge = cameraBadge(tile.area);
    return tile;
}

void BonsaiDetailScreen::PhotosSection::setTileShown(Tile &tile, bool shown)
{
    tile.area->setVisible(shown);
}

void BonsaiDetailScreen::PhotosSection::fill(Tile &tile, const QString &path, bool reread)
{
    const bool has = !path.isEmpty();
    tile.image->setPath(path);
    // Without a picture the grey ground shows the tile's own mark.
    tile.image->setVisible(has);
    if (reread && has)
        tile.image->reload();
    tile.icon->setVisible(!has);
    // Set before placeTile() runs, which leaves room for the label only when it is visible.
    tile.label->setVisible(!has && !tile.label->text().isEmpty());
    // The hand appears only where a tap would open the viewer.
    tile.area->setCursor(has ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void BonsaiDetailScreen::PhotosSection::placeTile(Tile &tile, const QRect &r)
{
    tile.area->setGeometry(r);
    // The image is a child of the area, so it starts at 0,0 and not at the tile's place in the
    // section.
    const QRect inside(QPoint(0, 0), r.size());
    tile.image->setGeometry(inside);
    // isVisibleTo() gives the tile's own state even while the page is not on screen, when
    // isVisible() would be false for everything.
    const bool labelled = tile.label->isVisibleTo(tile.area);
    const int iconH = tile.icon->sizeHint().height();
    const int labelH = labelled ? tile.label->sizeHint().height() : 0;
    // Centres icon and label as one block with 4 px between them. In a tile 120 high, an icon of
    // 28 and a label of 16 give (120 - 28 - 16 - 4) / 2 = 36, and the label starts at 68.
    const int top = (r.height() - iconH - labelH - (labelled ? 4 : 0)) / 2;
    tile.icon->setGeometry(0, top, r.width(), iconH);
    tile.label->setGeometry(0, top + iconH + 4, r.width(), labelH);
    const QSize b = tile.badge->size();
    tile.badge->move(r.width() - b.width() - 6, 6);
    // The badge must lie above the image, which covers the whole tile.
    tile.badge->raise();
}

void BonsaiDetailScreen::PhotosSection::place()
{
    const int w = width() - 2 * kMargin;
    int h = 0;
    if (m_empty->isVisibleTo(this)) {
        h = m_empty->sizeHint().height();
        m_empty->setGeometry(0, 0, width(), h);
    } else if (w > 0) {
        // The cover takes three fifths of the width at 4:3, and two columns of square faces share
        // the rest. With w = 510 and a gap of 10, the cover is 300 by 225 and a face is (510 - 10
        // - 300 - 10) / 2 = 95.
        int coverW = (w - kGap) * 3 / 5;
        int coverH = coverW * 3 / 4;
        int tile = (w - kGap - coverW - kGap) / 2;
        // In a large window the pictures stop growing, so that the works
        // below still start within the first screen; the block is centred.
        int left = kMargin;
        if (coverH > kMaxCoverHeight) {
            coverH = kMaxCoverHeight;
            coverW = coverH * 4 / 3;
            // Two rows of faces and their gap now match the cover's height: with a gap of 10, 2 *
            // 235 + 10 = 480.
            tile = (coverH - kGap) / 2;
            // Half the width left over goes to the left. With that gap the block is 640 + 10 + 470
            // + 10 = 1130 wide, so w = 1330 shifts it by 100.
            left += (w - (coverW + kGap + 2 * tile + kGap)) / 2;
        }
        placeTile(m_cover, QRect(left, kMargin, coverW, coverH));
        const int x0 = left + coverW + kGap;
        const QStringList &faces = faceKeys();
        for (int i = 0; i < faces.size(); ++i) {
            // Indexes 0 and 1 make the first row, 2 and 3 the second.
            const int col = i % 2, row = i / 2;
            placeTile(m_faces[faces[i]], QRect(x0 + col * (tile + kGap), kMargin + row * (tile + kGap), tile, tile));
        }
        // Reckons with two rows of faces, so the grid has room for four keys at most.
        h = qMax(coverH, 2 * tile + kGap) + 2 * kMargin;
    }
    // Setting the height causes another resize and so another place(); the comparison ends that
    // round. When there is no width to work with, h is 0 and the present height stays.
    if (h > 0 && height() != h)
        setFixedHeight(h);
}

// ----------------------------------------------------------------- photos

std::optional<QString> BonsaiDetailScreen::PhotosSection::pickSinglePhotoPath()
{
    // No file and an empty first path both come back as none, so callers have one case to test.
    const QStringList picked = Pickers::pickImages(false);
    if (picked.isEmpty() || picked.first().isEmpty())
        return std::nullopt;
    return picked.first();
}

void BonsaiDetailScreen::PhotosSection::setMainPhoto()
{
    const std::optional<QString> file = pickSinglePhotoPath();
    // A refusal has already been told by refusedAsPicture(), so there is nothing more to say here.
    if (!file || refusedAsPicture(*file))
        return;
    // Checked after the reloads, so the success message is shown only on a page that still exists.
    QPointer<BonsaiDetailScreen> self(m_page);
    try {
        BonsaiService::replaceCover(m_page->m_bonsai.uuid(), *file);
        // The page's copy of the tree still names the earlier cover, so it is read again before
        // the rest is loaded from it.
        m_page->reloadBonsai();
        m_page->loadAll();
        if (self)
            showSuccessSnackBar(m_page, QStringLiteral("🌿 Nouvelle photo principale enregistrée"));
    } catch (const std::exception &e) {
        tellFailure(self,
                    {.told = QStringLiteral("La photo principale n’a pas été enregistrée : "),
                     .logged = QStringLiteral("⚠️ Erreur setMainPhoto : ")},
                    e);
    }
}

// True means both refused and told; callers simply stop.
bool BonsaiDetailScreen::PhotosSection::refusedAsPicture(const QString &file)
{
    const std::optional<QString> why = PictureCheck::refusal(file);
    if (!why)
        return false;
    showErrorSnackBar(m_page, QStringLiteral("Photo non ajoutée : ") + *why);
    return true;
}

void BonsaiDetailScreen::PhotosSection::askReplaceFace(const QString &face)
{
    // A face without a picture has nothing to lose, so it goes straight to the file choice.
    if (text(m_page->m_facePhotos.value(face)).isEmpty())
        return setFacePhoto(face);
    ConfirmDialog::confirm(m_page,
                           {QStringLiteral("Remplacer '") + faceName(face).toUpper() + QStringLiteral("' ?"),
                            QStringLiteral("Souhaitez-vous remplacer cette photo ?"), QStringLiteral("Remplacer"),
                            QStringLiteral("Annuler")},
                           [this, face] { setFacePhoto(face); });
}

void BonsaiDetailScreen::PhotosSection::setFacePhoto(const QString &face)
{
    const std::optional<QString> file = pickSinglePhotoPath();
    if (!file || refusedAsPicture(*file))
        return;
    QPointer<BonsaiDetailScreen> self(m_page);
    try {
        // Taken before the save, because the page's map is overwritten below.
        const QString old = text(m_page->m_facePhotos.value(face));
        // The photo service records the new face first, then drops the
        // earlier pictures of that face (their files only when nothing else
        // names them).
        const QString rel = PhotoService::savePhoto(*file, face, m_page->m_bonsai.uuid(), m_page->m_bonsai.nom());
        // Drops the earlier picture from the image cache, but only when the path really changed.
        if (!old.isEmpty() && old != rel) {
            AppImageProvider::instance().evict(old);
            LOG_CONSOLE(Info,
                        QStringLiteral("🗑️ Ancienne photo (") + face + QStringLiteral(") supprimée : ") + old);
        }
        // The map is kept in step by hand, as nothing is loaded again here. show() gets the page's
        // current version, so the other tiles are not read again unless that version has moved on.
        m_page->m_facePhotos[face] = rel;
        show(text(m_page->m_bonsai.coverPhotoPath()), m_page->m_facePhotos, m_page->m_photoVersion);
        LOG_CONSOLE(Info,
                    QStringLiteral("✅ Photo enregistrée → ") + face + QStringLiteral(" pour bonsaï ")
                        + m_page->m_bonsai.uuid() + QStringLiteral(" : ") + rel);
    } catch (const std::exception &e) {
        tellFailure(self,
                    {.told = QStringLiteral("La photo « %1 » n’a pas été enregistrée : ").arg(faceName(face).toUpper()),
                     .logged = QStringLiteral("⚠️ Erreur setFacePhoto(") + face + QStringLiteral("): ")},
                    e);
    }
}

// `ratio` follows the shape of the tapped tile: 4:3 for the cover, 1:1 for a face. Nothing opens
// without a path or without a navigator.
void BonsaiDetailScreen::PhotosSection::openViewerSingle(const std::optional<QString> &path, double ratio)
{
    Navigator *nav = Navigator::of(m_page);
    if (!path || path->isEmpty() || !nav)
        return;
    PhotoViewer::Options options;
    options.aspectRatio = ratio;
    auto *viewer = new PhotoViewer(
        {*path}, 0,
        [](const QString &shown) {
            // The rows first (a failure keeps the viewer open on the picture),
            // then the file, only when nothing else names it.
            PhotoDeletion::deleteByPath(shown);
        },
        options);
    // The viewer closes at a later time, when the page may be gone.
    QPointer<BonsaiDetailScreen> self(m_page);
    nav->push(viewer, [self](bool changed) {
        if (!self || !changed)
            return;
        // A picture cropped in place is read again; a deleted cover is no
        // longer named by the tree, which is read again so that the page
        // never shows, nor later writes back, a path whose picture is gone.
        AppImageProvider::instance().clear();
        self->reloadBonsai();
        self->loadAll();
        // show() forces a reload only on a new version, so the tiles are told directly; the cache
        // was cleared above so that they do not get the old picture back.
        self->m_photos->reloadAll();
    });
}

} // namespace ormelune
