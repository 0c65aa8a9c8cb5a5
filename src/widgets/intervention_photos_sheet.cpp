/*
 * Builds the photo sheet, places it over its opener's window and carries changes back through two
 * callbacks. The sheet works on its own copy of the rows, which refresh() turns into grid tiles.
 * Activating a tile hides the sheet and pushes a viewer on the main window's Navigator; the sheet
 * comes back when that viewer is popped. A deletion asked in the viewer goes through
 * deleteForViewer(), which updates the stored rows, then the sheet's copy, then the opener. Since
 * the sheet or the opening screen may be gone by the time a callback runs, each is watched through
 * a QPointer.
 */
#include "widgets/intervention_photos_sheet.h"

#include "services/photos/photo_deletion.h"
#include "widgets/navigator.h"
#include "widgets/photo_grid_view.h"
#include "widgets/photo_viewer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

InterventionPhotosSheet *InterventionPhotosSheet::show(QWidget *context, PathCallback onPhotoDeleted,
                                                       ChangedCallback onChanged, const QList<PhotoRecord> &photos,
                                                       const Travail &travail)
{
    QWidget *window = context ? context->window() : nullptr;
    auto *sheet = new InterventionPhotosSheet(window, std::move(onPhotoDeleted), std::move(onChanged), photos, travail);
    // Closing destroys the sheet, so the returned pointer must not be kept past that. A plain
    // hide(), as openPageViewer() uses, does not trigger it.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (window) {
        // A sheet rising from the bottom, 85 % of the window's height.
        const QRect w = window->geometry();
        const int h = int(w.height() * 0.85);
        // QRect::bottom() is top + height - 1, hence the + 1 that sets both lower edges level. For
        // a window at top 100 and 800 high, h is 680, bottom() is 899 and the sheet starts at 220,
        // ending on 899 too.
        sheet->setGeometry(w.left(), w.bottom() - h + 1, w.width(), h);
    }
    sheet->open();
    return sheet;
}

InterventionPhotosSheet *InterventionPhotosSheet::showForWork(QWidget *screen,
                                                              QHash<QString, QList<PhotoRecord>> &photosByWork,
                                                              const Travail &travail, std::function<void()> rebuild,
                                                              std::function<void()> reload)
{
    // The hash belongs to `screen`, so the raw pointer to it is valid just as long as this guard
    // is set. Both lambdas test the guard before they touch the hash or call back into the screen.
    QPointer<QWidget> guard(screen);
    QHash<QString, QList<PhotoRecord>> *photos = &photosByWork;
    const QString uuid = travail.uuid();
    return show(
        screen,
        [guard, photos, uuid, rebuild = std::move(rebuild)](const QString &path) {
            // The rows go before rebuild() runs, so the redraw already sees the list without the
            // photo. removeIf drops each row with this path, duplicates included.
            if (!guard)
                return;
            (*photos)[uuid].removeIf([&path](const PhotoRecord &photo) { return photo.path == path; });
            rebuild();
        },
        [guard, reload = std::move(reload)] {
            if (guard)
                reload();
        },
        photosByWork.value(uuid), travail);
}

InterventionPhotosSheet::InterventionPhotosSheet(QWidget *parent, PathCallback onPhotoDeleted,
                                                 ChangedCallback onChanged, const QList<PhotoRecord> &photos,
                                                 const Travail &travail)
    : QDialog(parent),
      m_onPhotoDeleted(std::move(onPhotoDeleted)),
      m_onChanged(std::move(onChanged)),
      m_photos(photos),
      m_travailUuid(travail.uuid())
{
    setObjectName(QStringLiteral("interventionPhotosSheet"));
    setWindowTitle(QStringLiteral("Photos de l’intervention"));
    setStyleSheet(QStringLiteral("#interventionPhotosSheet { background: white; }"));
    // The size kept when there is no opener window; otherwise show() sets the geometry afterwards.
    resize(600, 600);

    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setFixedHeight(56);
    auto *title = new QLabel(QStringLiteral("Photos de l’intervention"), bar);
    title->setObjectName(QStringLiteral("appBarTitle"));
    auto *close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("sheetCloseButton"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Fermer"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 0, 12, 0);
    barLayout->addWidget(title, 1);
    barLayout->addWidget(close);

    m_empty = new QLabel(QStringLiteral("Aucune photo pour cette intervention"), this);
    m_empty->setObjectName(QStringLiteral("sheetEmptyText"));
    m_empty->setAlignment(Qt::AlignCenter);

    m_grid = new PhotoGridView(this);
    m_grid->setObjectName(QStringLiteral("sheetGrid"));
    m_grid->setColumnCount(3);
    m_grid->setCellAspect(1.0);
    connect(m_grid, &PhotoGridView::tileActivated, this, &InterventionPhotosSheet::openPageViewer);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_empty, 1);
    layout->addWidget(m_grid, 1);
    // Needs m_grid and m_empty to exist already. It shows one of the two and hides the other, so
    // the visible one takes the whole height below the bar.
    refresh();
    // Opened to see the pictures: the keyboard starts on them, not on "✕".
    if (!m_photos.isEmpty())
        m_grid->setFocus(Qt::OtherFocusReason);
}

void InterventionPhotosSheet::refresh()
{
    // Tiles are appended in the order of m_photos, so a tile's index is also its row's index;
    // openPageViewer() relies on this.
    QList<PhotoGridView::Tile> tiles;
    for (const PhotoRecord &photo : m_photos)
        tiles.append({photo.path, {}, {}});
    m_grid->setTiles(tiles);
    m_empty->setVisible(m_photos.isEmpty());
    m_grid->setVisible(!m_photos.isEmpty());
}

void InterventionPhotosSheet::openPageViewer(int index)
{
    // The navigator is looked up from the parent, as the sheet is a window of its own. Without
    // one, or with an index outside the rows, nothing opens and the sheet stays visible.
    Navigator *nav = Navigator::of(parentWidget());
    if (!nav || index < 0 || index >= m_photos.size())
        return;
    QStringList paths;
    for (const PhotoRecord &photo : m_photos)
        paths.append(photo.path);
    // The viewer can outlive the sheet, so its callbacks check this pointer first.
    QPointer<InterventionPhotosSheet> self(this);
    PhotoViewer::Options options;
    options.travailUuid = m_travailUuid;
    options.onCoverChanged = m_onChanged;
    auto *viewer = new PhotoViewer(
        paths, index,
        [self, this](const QString &path) {
            if (self)
                deleteForViewer(path);
        },
        options);
    // The viewer lives in the main window, under this sheet: step aside
    // while it is shown.
    hide();
    // Runs when the viewer leaves the stack: the grid is rebuilt if the viewer reported a change,
    // then the sheet reappears.
    nav->push(viewer, [self](bool changed) {
        if (!self)
            return;
        if (changed)
            self->refresh();
        // Qualified because the static show() of this class hides the inherited one.
        self->QDialog::show();
    });
}

void InterventionPhotosSheet::deleteForViewer(const QString &path)
{
    // The rows first: a failure here leaves the file and the sheet untouched.
    PhotoDeletion::deleteByPath(path);
    // Removes each row with this path and keeps the order of the rest, so tile indexes match again
    // after refresh().
    m_photos.erase(
        std::remove_if(m_photos.begin(), m_photos.end(), [&](const PhotoRecord &photo) { return photo.path == path; }),
        m_photos.end());
    refresh();
    // The opener is told last, once the sheet's own rows and grid are up to date.
    if (m_onPhotoDeleted)
        m_onPhotoDeleted(path);
}

} // namespace ormelune
