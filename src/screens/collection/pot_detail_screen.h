#pragma once

#include "models/bonsai.h"
#include "models/photo_model.h"
#include "models/pot.h"
#include "services/photos/photo_covers.h"
#include "widgets/screen_page.h"

#include <QList>
#include <QStringList>
#include <optional>

class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ormelune {

class ImageBox;
class PhotoGridView;

// The page of one pot: its main picture (replaceable), its descriptive
// fields, the tree that holds it, and the gallery of its other pictures,
// each opening the full-screen viewer. Pictures are added from files; the
// pot is edited in its form or deleted with all its pictures, after which
// the page pops `true`.
class PotDetailScreen : public ScreenPage
{
    Q_OBJECT

public:
    // Main picture and information card side by side above this window width.
    static constexpr int kSideBySideAbove = 800;

    explicit PotDetailScreen(const Pot &pot, QWidget *parent = nullptr);

    const Pot &pot() const { return m_pot; }
    const QList<PhotoModel> &photos() const { return m_photos; }
    // True while the pot, its pictures and its tree are being read.
    bool isLoading() const { return m_loading; }
    // The pictures of the gallery: every picture but the cover, newest first.
    QList<PhotoModel> galleryPhotos() const;
    int galleryColumns() const { return m_galleryColumns; }
    bool headerSideBySide() const;
    QMenu *columnsMenu() const { return m_columnsMenu; }

    // "\" turned into "/"; empty for a missing or blank path.
    static QString normalizePhotoPath(const std::optional<QString> &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Header;
    // What the page shows, read beside the window.
    struct Loaded
    {
        std::optional<Pot> record;
        QList<PhotoModel> photos;
        PhotoCovers::PotCover cover;
        std::optional<Bonsai> linked;
    };
    // Reads the pot and its pictures, and records the cover it finds when
    // none is recorded; on a worker thread.
    static Loaded readAll(const QString &uuid);

    void loadAll();
    void showLoaded(const Loaded &read);
    void rebuild();
    QWidget *infoCard();
    QWidget *kv(const QString &label, const QString &value);
    void fitGallery();
    void openViewer(const QStringList &paths, int index);
    void deleteViewedPhoto(const QString &path);
    void addPhoto();
    void changeMainPhoto();
    void editPot();
    void deletePot();
    void deletePotConfirmed();

    // The screens this one opens, each pushed from its own function.
    void openBonsaiDetail(const Bonsai &bonsai);
    void openAddPot(const std::optional<Pot> &pot);

    Pot m_pot;
    QList<PhotoModel> m_photos;
    std::optional<Bonsai> m_linked;
    bool m_loading = false;
    int m_readSerial = 0; // a read is shown only if none started after it
    int m_galleryColumns = 4;

    QScrollArea *m_scroll = nullptr;
    Header *m_header = nullptr;
    ImageBox *m_mainImage = nullptr;
    QToolButton *m_cameraButton = nullptr;
    QWidget *m_card = nullptr;
    PhotoGridView *m_gallery = nullptr;
    QLabel *m_noPhoto = nullptr;
    QMenu *m_columnsMenu = nullptr;
};

} // namespace ormelune
