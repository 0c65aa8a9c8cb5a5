#pragma once

#include "screens/collection/bonsai_detail_screen.h"

#include <QHash>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;

namespace ormelune {

class ImageBox;
class TapArea;

// The cover (three fifths of the width, 4:3) beside the four faces (two
// columns of square tiles), or, when the tree has no picture at all, a grey
// panel and "Ajouter une photo". Its cameras replace the tree's pictures
// (the cover at once, a face after asking when it has one already); a tap
// on a picture opens it in the viewer, where it may be cropped or deleted.
class BonsaiDetailScreen::PhotosSection : public QWidget
{
public:
    static constexpr int kMargin = 12;
    static constexpr int kGap = 8;

    // Whether a photo row's `type` names the tree's cover: none, an empty
    // one, or one of the cover kinds.
    static bool isCoverType(const QString &type);

    explicit PhotosSection(BonsaiDetailScreen *page);

    void show(const QString &cover, const QMap<QString, std::optional<QString>> &faces, int version);
    // Reads every picture again (after one was cropped in place).
    void reloadAll();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Tile
    {
        TapArea *area = nullptr;
        ImageBox *image = nullptr;
        QLabel *icon = nullptr;
        QLabel *label = nullptr;
        QToolButton *badge = nullptr;
    };

    Tile makeTile(const QString &name, qreal radius);
    static void setTileShown(Tile &tile, bool shown);
    static void fill(Tile &tile, const QString &path, bool reread);
    static void placeTile(Tile &tile, const QRect &r);
    void place();

    void setMainPhoto();
    void askReplaceFace(const QString &face);
    void setFacePhoto(const QString &face);
    std::optional<QString> pickSinglePhotoPath();
    // Says so and answers true when the chosen file does not read as a picture.
    bool refusedAsPicture(const QString &file);
    void openViewerSingle(const std::optional<QString> &path, double ratio);

    BonsaiDetailScreen *m_page;
    QWidget *m_empty = nullptr;
    Tile m_cover;
    QHash<QString, Tile> m_faces;
    int m_version = -1;
};

} // namespace ormelune
