/*
 * Shows the photos of one tree in a grid, filtered by task type and sorted by date, and opens them
 * in a viewer that can delete them. Rows read from the repositories stay in memory; each change of
 * filter, sort or column count goes through refresh(), which rebuilds the tiles from them without
 * reading again. A deletion or a change made in the viewer reloads the photos first. Grid and
 * viewer both take their order from filteredPhotos(), so a tile's index names the same photo in
 * each.
 */
#include "screens/collection/bonsai_gallery_screen.h"

#include "repositories/photo_repository.h"
#include "repositories/tache_type_repository.h"
#include "services/photos/photo_deletion.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "utils/log.h"
#include "widgets/navigator.h"
#include "widgets/photo_grid_view.h"
#include "widgets/photo_viewer.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

BonsaiGalleryScreen::BonsaiGalleryScreen(const QString &bonsaiUuid, QWidget *parent)
    : ScreenPage(QStringLiteral("Galerie du bonsaï"), parent), m_bonsaiUuid(bonsaiUuid)
{
    setObjectName(QStringLiteral("bonsaiGalleryScreen"));

    auto *options = new QToolButton(this);
    options->setObjectName(QStringLiteral("galleryOptionsButton"));
    options->setText(QStringLiteral("⚙"));
    options->setToolTip(QStringLiteral("Options d’affichage"));
    options->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(options);
    m_menu->setObjectName(QStringLiteral("galleryOptionsMenu"));
    for (int n : {2, 4, 6}) {
        QAction *a = m_menu->addAction(QStringLiteral("%1 colonnes").arg(n));
        a->setData(QStringLiteral("cols_%1").arg(n));
    }
    m_menu->addSeparator();
    // Left without text here: refresh() writes the label, which depends on the current order.
    m_sortAction = m_menu->addAction(QString());
    m_sortAction->setData(QStringLiteral("sort"));
    connect(m_menu, &QMenu::triggered, this, [this](QAction *a) { onOption(a->data().toString()); });
    options->setMenu(m_menu);
    addAppBarAction(options);

    m_empty = new QLabel(QStringLiteral("Aucune photo enregistrée pour ce bonsaï."), body());
    m_empty->setObjectName(QStringLiteral("galleryEmptyText"));
    m_empty->setAlignment(Qt::AlignCenter);

    m_content = new QWidget(body());
    m_filter = new QComboBox(m_content);
    m_filter->setObjectName(QStringLiteral("galleryFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Filtrer par type de tâche"));
    m_filter->setAccessibleName(QStringLiteral("Filtrer par type"));
    // QComboBox emits activated for a choice by the user only, so refilling the list in loadAll()
    // does not come through here. The "Toutes les photos" entry carries an empty uuid, which
    // becomes no filter at all.
    connect(m_filter, &QComboBox::activated, this, [this](int i) {
        const QString uuid = m_filter->itemData(i).toString();
        m_selectedTacheTypeUuid = uuid.isEmpty() ? std::nullopt : std::optional<QString>(uuid);
        refresh();
    });
    m_grid = new PhotoGridView(m_content);
    m_grid->setObjectName(QStringLiteral("galleryGrid"));
    m_grid->setCellAspect(4.0 / 3.0);
    m_grid->setCaptions(true);
    connect(m_grid, &PhotoGridView::tileActivated, this, &BonsaiGalleryScreen::openViewer);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    auto *filterBox = new QVBoxLayout;
    filterBox->setContentsMargins(8, 8, 8, 8);
    filterBox->addWidget(m_filter);
    contentLayout->addLayout(filterBox);
    contentLayout->addWidget(m_grid, 1);

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_empty, 1);
    layout->addWidget(m_content, 1);

    // Comes last because it ends in refresh(), which uses the sort action, the empty text, the
    // content and the grid.
    loadAll();
}

void BonsaiGalleryScreen::loadAll()
{
    // A failed read is logged and the page goes on: the filter then offers the types already held,
    // none on a first load, and the photos are still read.
    try {
        m_tacheTypes = TacheTypeRepository::instance().fetchAllTacheTypes();
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Galerie : types de tâche illisibles : ") + errorText(e));
    }
    m_filter->clear();
    m_filter->addItem(QStringLiteral("Toutes les photos"), QString());
    for (const TacheType &t : m_tacheTypes)
        m_filter->addItem(t.libelle(), t.uuid());
    // QComboBox selects the first item added to an empty list, which would hide the placeholder.
    m_filter->setCurrentIndex(-1); // the hint until a choice is made
    loadPhotos();
}

void BonsaiGalleryScreen::loadPhotos()
{
    try {
        m_allPhotos = PhotoRepository::instance().fetchBonsaiPhotosWithFaces(m_bonsaiUuid);
    } catch (const std::exception &e) {
        // What was shown stays; the reason goes to the log.
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Galerie : photos illisibles : ") + errorText(e));
    }
    refresh();
}

QList<PhotoRecord> BonsaiGalleryScreen::filteredPhotos() const
{
    QList<PhotoRecord> out;
    // With a type chosen, a photo that has no type is left out, since the chosen uuid is never
    // empty.
    for (const PhotoRecord &photo : m_allPhotos)
        if (!m_selectedTacheTypeUuid || photo.tacheTypeUuid == *m_selectedTacheTypeUuid)
            out.append(photo);
    // Stable, so photos with the same createdAt keep the order of the repository whichever way the
    // sort goes.
    std::stable_sort(out.begin(), out.end(), [this](const PhotoRecord &a, const PhotoRecord &b) {
        const qint64 x = a.createdAt, y = b.createdAt;
        return m_newestFirst ? x > y : x < y;
    });
    return out;
}

void BonsaiGalleryScreen::refresh()
{
    m_sortAction->setText(m_newestFirst ? QStringLiteral("↓ Trier : récent → ancien")
                                        : QStringLiteral("↑ Trier : ancien → récent"));
    // Tested on all the photos, not the filtered ones: when a type matches none, the filter stays
    // on screen and another can be picked.
    m_empty->setVisible(m_allPhotos.isEmpty());
    m_content->setVisible(!m_allPhotos.isEmpty());
    QHash<QString, QString> labels;
    for (const TacheType &t : m_tacheTypes)
        labels.insert(t.uuid(), t.libelle());
    QList<PhotoGridView::Tile> tiles;
    for (const PhotoRecord &photo : filteredPhotos()) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(photo.createdAt);
        // A photo whose type is not in the table gets an empty label, as value() returns a default
        // string.
        tiles.append({photo.path, FrenchDates::day(at), labels.value(photo.tacheTypeUuid)});
    }
    m_grid->setColumnCount(m_columnCount);
    m_grid->setTiles(tiles);
}

void BonsaiGalleryScreen::onOption(const QString &value)
{
    // The number follows the five characters of "cols_": "cols_4" gives 4 columns.
    if (value.startsWith(QLatin1String("cols_")))
        m_columnCount = value.mid(5).toInt();
    else if (value == QLatin1String("sort"))
        m_newestFirst = !m_newestFirst;
    refresh();
}

void BonsaiGalleryScreen::openViewer(int index)
{
    Navigator *nav = Navigator::of(this);
    // Computed afresh from the same state as the tiles, so the index received still fits; the test
    // below turns away one that is out of range.
    const QList<PhotoRecord> shown = filteredPhotos();
    if (!nav || index < 0 || index >= shown.size())
        return;
    QStringList paths;
    for (const PhotoRecord &photo : shown)
        paths.append(photo.path);
    // The callbacks are held by the viewer and the navigator, so they check that this page still
    // exists before using it.
    QPointer<BonsaiGalleryScreen> self(this);
    PhotoViewer::Options options;
    options.aspectRatio = 4.0 / 3.0;
    auto *viewer = new PhotoViewer(
        paths, index,
        [self](const QString &path) {
            if (!self)
                return;
            // The viewer hands back only a path, so the row's uuid is looked up here, among all
            // the photos; the first row with that path is taken. Returning at once matters,
            // because deletePhoto() reloads the list being walked.
            for (const PhotoRecord &photo : self->m_allPhotos) {
                if (photo.path == path) {
                    self->deletePhoto(photo.uuid, path);
                    return;
                }
            }
        },
        options);
    nav->push(viewer, [self](bool changed) {
        // A cropped picture was evicted by the viewer; the grid reads it again.
        if (self && changed)
            self->loadPhotos();
    });
}

void BonsaiGalleryScreen::deletePhoto(const QString &uuid, const QString &path)
{
    // The row first, then the file unless another row or a cover still
    // names it: a failure never leaves a row pointing at nothing.
    try {
        PhotoDeletion::deleteByUuid(uuid, path);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur suppression photo %1 : %2").arg(path, errorText(e)));
        // Read again before the exception leaves, so the grid shows the rows as they are now even
        // after a failure.
        loadPhotos();
        // The viewer reports it to the grower and stays on the picture: a
        // deletion that did not happen must not pass for one.
        throw;
    }
    LOG_CONSOLE(Info, QStringLiteral("🗑️ Photo supprimée : ") + path);
    loadPhotos();
}

} // namespace ormelune
