#pragma once

#include "widgets/screen_page.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace ormelune {

// The page on which the user crops one picture: the picture stays still and
// a rectangle at 4:3, 1:1 or free proportions is moved and resized over it.
// Decoding and cropping run on worker threads. The result is the cropped
// picture, also left as a "crop_…" file (named for its kind) in the
// program's private temporary folder. Given a file, the picture is decoded
// as the viewer decodes it and the result is the kind of file its name says
// (it is meant to be written back there); given bytes, the result is the
// kind of the bytes (JPEG, WebP, TIFF, BMP, ICO, else PNG).
class CropScreen : public ScreenPage
{
    Q_OBJECT

public:
    using ResultCallback = std::function<void(const std::optional<QByteArray> &bytes)>;

    CropScreen(const QByteArray &bytes, const QString &tag, std::optional<double> aspectRatio = std::nullopt,
               QWidget *parent = nullptr);
    ~CropScreen() override;
    // The picture of the file at `absPath`.
    static CropScreen *forFile(const QString &absPath, const QString &tag,
                               std::optional<double> aspectRatio = std::nullopt, QWidget *parent = nullptr);

    // Pushes a crop screen over the page of `context`; `onResult` gets the
    // cropped bytes, or nothing when the user went back.
    static CropScreen *open(QWidget *context, const QByteArray &bytes, const QString &tag,
                            std::optional<double> aspectRatio, ResultCallback onResult);
    static CropScreen *openFile(QWidget *context, const QString &absPath, const QString &tag,
                                std::optional<double> aspectRatio, ResultCallback onResult);

    // The program's own temporary folder (private to this run, removed at exit).
    static QString tempFolder();

    QString ratioLabel() const;
    std::optional<double> aspectRatio() const { return m_aspectRatio; }
    bool isCropping() const { return m_isCropping; }
    bool isReady() const;
    // Size of the upright picture, once decoded.
    QSize pictureSize() const;
    // The rectangle to crop, in the upright picture's pixels.
    QRect cropRect() const;
    void setCropRect(const QRect &rect);
    // The box the crop control fills inside the page body.
    QRect cropBox() const;
    std::optional<QByteArray> result() const { return *m_result; }

public Q_SLOTS:
    void toggleAspect();
    void cropImage();

Q_SIGNALS:
    void ready();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Area;
    struct Decoded;
    CropScreen(const QByteArray &bytes, const QString &absPath, const QString &tag, std::optional<double> aspectRatio,
               QWidget *parent);
    static CropScreen *push(QWidget *context, CropScreen *screen, ResultCallback onResult);
    void onDecoded(const std::shared_ptr<Decoded> &decoded);
    void onCropped(const QByteArray &bytes, const QString &error);
    void layoutBody();
    void refreshTitle();

    QByteArray m_bytes;
    QString m_tag;
    std::optional<double> m_aspectRatio;
    bool m_isCropping = false;
    QByteArray m_format; // encoder of the result; empty when none can write it
    QImage m_full;       // upright, full size
    Area *m_area = nullptr;
    QWidget *m_overlay = nullptr;
    QLabel *m_hint = nullptr;
    QToolButton *m_ratioButton = nullptr;
    QToolButton *m_cropButton = nullptr;
    std::shared_ptr<std::optional<QByteArray>> m_result = std::make_shared<std::optional<QByteArray>>();
};

} // namespace ormelune
