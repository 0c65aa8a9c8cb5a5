#pragma once

#include <QListView>
#include <QString>

class QStandardItemModel;

namespace ormelune {

// A grid of picture tiles with a fixed number of columns and a fixed cell
// shape. Only the tiles on screen are painted, each from a thumbnail decoded
// at the tile's size on a worker thread (AppImageProvider); a picture that
// cannot be shown gets the broken-picture placeholder.
class PhotoGridView : public QListView
{
    Q_OBJECT

public:
    struct Tile
    {
        QString path;
        QString date;  // caption line 1 (empty: no caption)
        QString label; // caption line 2 (task type)
    };

    explicit PhotoGridView(QWidget *parent = nullptr);

    void setColumnCount(int columns);
    int columnCount() const { return m_columns; }
    // Width over height of a cell (caption included).
    void setCellAspect(double widthOverHeight);
    void setCaptions(bool shown);
    void setTiles(const QList<Tile> &tiles);
    int tileCount() const;
    Tile tile(int index) const;
    QSize cellSize() const { return m_cell; }

Q_SIGNALS:
    void tileActivated(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Delegate;
    void relayout();

    QStandardItemModel *m_model = nullptr;
    int m_columns = 3;
    double m_aspect = 1.0;
    bool m_captions = false;
    QSize m_cell{100, 100};
};

} // namespace ormelune
