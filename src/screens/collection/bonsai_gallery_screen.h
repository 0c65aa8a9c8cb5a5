#pragma once

#include "models/tache_type.h"
#include "repositories/photo_repository.h"
#include "widgets/screen_page.h"

#include <QList>
#include <optional>

class QComboBox;
class QLabel;
class QMenu;
class QToolButton;

namespace ormelune {

class PhotoGridView;

// Every photo of one tree (cover, faces, works) in one grid, newest first,
// with a task-type filter, 2, 4 or 6 columns and a sort toggle. A tile opens
// the photo viewer on the grid's current list.
class BonsaiGalleryScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit BonsaiGalleryScreen(const QString &bonsaiUuid, QWidget *parent = nullptr);

    // The rows the grid shows, in grid order.
    QList<PhotoRecord> filteredPhotos() const;
    int columnCount() const { return m_columnCount; }
    bool newestFirst() const { return m_newestFirst; }
    QMenu *optionsMenu() const { return m_menu; }
    PhotoGridView *grid() const { return m_grid; }
    void openViewer(int index);

private:
    void loadAll();
    void loadPhotos();
    void deletePhoto(const QString &uuid, const QString &path);
    void onOption(const QString &value);
    void refresh();

    QString m_bonsaiUuid;
    QList<PhotoRecord> m_allPhotos;
    QList<TacheType> m_tacheTypes;
    std::optional<QString> m_selectedTacheTypeUuid;
    bool m_newestFirst = true;
    int m_columnCount = 3;
    QMenu *m_menu = nullptr;
    QAction *m_sortAction = nullptr;
    QComboBox *m_filter = nullptr;
    PhotoGridView *m_grid = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace ormelune
