#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;

namespace ormelune {

class CroppedPictures;

// One picture of a work in the photo choices, cut to cover its cell as the
// PDF cuts it (made at the cell's size by `pictures`): a tap reports itself,
// a long press starts a drag that a small copy of the picture follows until
// the button is released, where the drop is reported (global position).
class PdfPhotoTile : public QWidget
{
public:
    PdfPhotoTile(const QString &path, CroppedPictures *pictures, std::function<void()> tapped,
                 std::function<void(QPoint)> dropped);
    ~PdfPhotoTile() override;

    // `pill` ("Avant", "Après" or empty) and the hidden mark are drawn
    // above the picture.
    void setState(const QString &pill, bool hidden);
    QString pill() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class Marks;
    void startDrag();

    QString m_path;
    QPointer<CroppedPictures> m_pictures;
    Marks *m_marks = nullptr;
    std::function<void()> m_tapped;
    std::function<void(QPoint)> m_dropped;
    QTimer *m_hold = nullptr;
    bool m_dragging = false;
    QPointer<QLabel> m_follower;
};

} // namespace ormelune
