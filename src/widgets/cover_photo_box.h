#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace ormelune {

class ImageBox;

// The cover picture of an entry form: a 4:3 box on a light grey ground that
// shows the picture whole, or a large add-photo mark when there is none, and
// that is clicked to choose another picture. Its height follows its width
// (heightForWidth) up to a maximum, the box staying 4:3 and centred.
//
// pickAndCrop() is the whole choice: the image file dialog, the crop page at
// 4:3, then the cropped picture written whole into the program's private
// temporary folder. Nothing is written under the data root.
class CoverPhotoBox : public QWidget
{
    Q_OBJECT

public:
    explicit CoverPhotoBox(QWidget *parent = nullptr);

    // A stored path (root-relative or absolute); empty shows the add-photo mark.
    void setPath(const QString &path);
    QString path() const { return m_path; }
    void setMaxBoxHeight(int pixels);
    // The 4:3 rectangle the picture box takes inside this widget.
    QRect boxRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Asks for an image file, crops it at 4:3 (tag `cropTag`) and writes the
    // result as `<prefix><ms>.<kind's extension>` in a private temporary
    // folder; `onPicked` gets that absolute path. Nothing happens when a step
    // is cancelled; a file that is not a picture gets an error message.
    // `onPicked` never runs once `context` is gone.
    static void pickAndCrop(QWidget *context, const QString &cropTag, const QString &prefix,
                            std::function<void(const QString &absPath)> onPicked);
    static QString tempFolder();

Q_SIGNALS:
    void clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_path;
    int m_maxHeight = 100000;
    ImageBox *m_image = nullptr;
};

} // namespace ormelune
