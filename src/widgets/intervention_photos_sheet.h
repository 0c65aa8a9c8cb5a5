#pragma once

#include "models/travail.h"
#include "repositories/photo_repository.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <functional>

class QLabel;

namespace ormelune {

class PhotoGridView;

// The photos of one work, as a sheet over its opener: a 3-column grid of
// square thumbnails; a tile opens the photo viewer with the work-cover star.
// Deleting through the viewer removes the rows and, when nothing else names
// it, the file, then tells the opener.
class InterventionPhotosSheet : public QDialog
{
    Q_OBJECT

public:
    using PathCallback = std::function<void(const QString &path)>;
    using ChangedCallback = std::function<void()>;

    // Opens the sheet over the window of `context` (not blocking); it deletes
    // itself when closed (`finished` tells the opener).
    static InterventionPhotosSheet *show(QWidget *context, PathCallback onPhotoDeleted, ChangedCallback onChanged,
                                         const QList<PhotoRecord> &photos, const Travail &travail);

    // The same for a screen that keeps its works' photo rows by work uuid in
    // `photosByWork` (a member of `screen`): a photo deleted in the sheet
    // leaves those rows at once and `rebuild` redraws, any other change runs
    // `reload`; neither runs once `screen` is gone.
    static InterventionPhotosSheet *showForWork(QWidget *screen, QHash<QString, QList<PhotoRecord>> &photosByWork,
                                                const Travail &travail, std::function<void()> rebuild,
                                                std::function<void()> reload);

    InterventionPhotosSheet(QWidget *parent, PathCallback onPhotoDeleted, ChangedCallback onChanged,
                            const QList<PhotoRecord> &photos, const Travail &travail);

    QList<PhotoRecord> photos() const { return m_photos; }
    PhotoGridView *grid() const { return m_grid; }
    // Opens the viewer on the tile at `index`.
    void openPageViewer(int index);

private:
    void refresh();
    void deleteForViewer(const QString &path);

    PathCallback m_onPhotoDeleted;
    ChangedCallback m_onChanged;
    QList<PhotoRecord> m_photos;
    QString m_travailUuid;
    PhotoGridView *m_grid = nullptr;
    QLabel *m_empty = nullptr;
};

} // namespace ormelune
