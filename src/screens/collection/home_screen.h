#pragma once

#include "widgets/screen_page.h"

#include <QByteArray>
#include <QPointer>

class QLabel;

namespace ormelune {

class OverlayDialog;

// The first page, at the bottom of the stack for the whole run: shortcuts to
// the main screens in the app bar, the two collection tiles (trees and
// pots) with their pictures from photos/home/, each replaceable through the
// crop page, the maker's link at the foot, and the welcome dialog until the
// grower asks not to see it again.
class HomeScreen : public ScreenPage
{
    Q_OBJECT

public:
    // Tiles stand side by side above this tile-area width, stacked at or below.
    static constexpr int kSideBySideAbove = 600;

    explicit HomeScreen(QWidget *parent = nullptr);

    QString bonsaiPicturePath() const { return m_bonsaiPath; }
    QString potPicturePath() const { return m_potPath; }
    // Raised by one at each replacement of that tile's picture.
    int pictureVersion(const QString &kind) const;
    int tileSide() const;
    bool tilesStacked() const;
    // The welcome dialog while it is shown.
    OverlayDialog *welcomeDialog() const;

    // Side of the square tiles in a tile area of that size.
    static int tileSideFor(const QSize &area);

protected:
    void showEvent(QShowEvent *event) override;

private:
    class Tile;
    class TileArea;

    // Copies the shipped pictures into photos/home/ where they are missing;
    // a picture already there (perhaps the grower's own) is never replaced.
    void ensureDefaultHomeImages();
    // The tiles' pictures read from the data root in use now.
    void followDataRoot();
    void maybeShowWelcomeMessage();
    Tile *buildHomeTile(const QString &path, const QString &title, const QString &kind);
    void pickNewImage(const QString &kind);
    void storeHomePicture(const QString &kind, const QByteArray &bytes);
    void openTileScreen(const QString &kind);

    QString m_bonsaiPath;
    QString m_potPath;
    int m_bonsaiVersion = 0;
    int m_potVersion = 0;
    Tile *m_bonsaiTile = nullptr;
    Tile *m_potTile = nullptr;
    TileArea *m_tileArea = nullptr;
    QPointer<OverlayDialog> m_welcome;
    bool m_welcomeAsked = false;
};

} // namespace ormelune
