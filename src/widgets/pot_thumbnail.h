#pragma once

#include <QImage>
#include <QWidget>

namespace ormelune {

// The small square picture of a pot in lists and rows: its cover cropped to
// fill the square, or a light grey square with a picture mark when the pot
// has no cover (or it cannot be read). Decoded small, through
// AppImageProvider, on a worker thread.
class PotThumbnail : public QWidget
{
    Q_OBJECT

public:
    explicit PotThumbnail(int side, QWidget *parent = nullptr);

    void setPath(const QString &path);
    QString path() const { return m_path; }
    bool showsPlaceholder() const { return m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fetch();

    QString m_path;
    QImage m_image;
};

} // namespace ormelune
