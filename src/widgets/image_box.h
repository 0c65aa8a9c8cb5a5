#pragma once

#include "widgets/app_theme.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace ormelune {

// A stored picture drawn whole inside the box (letter-boxed on the box's
// ground colour, never cut nor stretched), decoded at the box's size on a
// worker thread through AppImageProvider. With no path, or a picture that
// cannot be read, a struck-through picture mark stands in the middle.
//
// A picture rewritten in place under the same path is shown anew by evicting
// it from AppImageProvider and calling reload().
//
// Usage:
//   auto *cover = new ImageBox(this);
//   cover->setGround(AppTheme::subtle);
//   cover->setPath(bonsai.coverPhotoPath);    // root-relative or absolute
class ImageBox : public QWidget
{
    Q_OBJECT

public:
    explicit ImageBox(QWidget *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &path);
    void setGround(const QColor &color);
    void setCornerRadius(qreal radius);
    // Reads the picture again (after it was rewritten and evicted).
    void reload();

    // What is drawn now: the picture, or nothing while it loads or failed.
    QImage shownImage() const { return m_image; }
    bool showsPlaceholder() const;
    // The size last asked of AppImageProvider (its cache key with the path).
    QSize requestedBox() const { return m_requested; }
    // The rectangle the picture takes inside the box.
    QRect pictureRect() const;

Q_SIGNALS:
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QSize decodeBox() const;
    void fetch();

    // What a small box last drew, kept while nothing it was drawn from
    // changes: a list of hundreds of cards repaints its thumbnails at every
    // step of a scroll, and scaling a picture under a rounded cut costs more
    // than copying it. A larger box draws afresh, as a copy would double
    // its memory.
    struct Drawn
    {
        QSize size;
        qreal dpr = 0;
        qint64 imageKey = 0;
        bool placeholder = false;
        QColor ground;
        qreal radius = 0;
        QPixmap pixmap;
        bool operator==(const Drawn &o) const
        {
            return size == o.size && dpr == o.dpr && imageKey == o.imageKey && placeholder == o.placeholder
                && ground == o.ground && radius == o.radius;
        }
    };
    void draw(QPainter &p) const;

    QString m_path;
    QImage m_image;
    Drawn m_drawn;
    QSize m_requested;
    bool m_failed = false;
    QColor m_ground = AppTheme::subtle;
    qreal m_radius = 0;
};

} // namespace ormelune
