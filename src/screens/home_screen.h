#pragma once

#include "widgets/screen_page.h"

class QAbstractButton;
class QGridLayout;

// The first page: the two tiles of the collection (trees and pots), each
// with its picture from photos/home/, and the way to the settings.
class HomeScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit HomeScreen(QWidget *parent = nullptr);

    QString bonsaiPicturePath() const;
    QString potPicturePath() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Copies the shipped pictures into photos/home/ where they are missing;
    // a picture already there (perhaps the grower's own) is never replaced.
    void _ensureHomePictures();
    void _placeTiles();

    QString m_homeDir;
    QAbstractButton *m_bonsaiTile = nullptr;
    QAbstractButton *m_potTile = nullptr;
    QGridLayout *m_tiles = nullptr;
    bool m_stacked = false;
};
