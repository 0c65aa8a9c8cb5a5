#pragma once

#include "widgets/screen_page.h"

#include <QStringList>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace ormelune {

// The full-screen viewer of stored pictures: one page per path on black,
// "n / N" counter, step arrows, zoom from 1× to 4× (wheel, + and −, a double
// click toggles 2.5×), crop in place, the cover stars of a work, a pot or a
// species, and deletion through the opener. Pops `true` when it changed
// something (a crop, a cover, a deletion), else `false`.
class PhotoViewer : public ScreenPage
{
    Q_OBJECT

public:
    // Deletes the picture (row and file) for the opener; throws on failure.
    using DeleteCallback = std::function<void(const QString &path)>;

    struct Options
    {
        QString travailUuid; // shows the work-cover star
        QString potUuid;     // shows the pot-cover star
        QString especeUuid;  // shows the species-cover star
        std::function<void()> onCoverChanged;
        std::optional<double> aspectRatio; // handed to the crop screen
    };

    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 4.0;
    static constexpr double kDoubleClickZoom = 2.5;

    PhotoViewer(const QStringList &paths, int initialIndex, DeleteCallback onDelete, Options options = {},
                QWidget *parent = nullptr);
    ~PhotoViewer() override;

    int currentIndex() const { return m_currentIndex; }
    QString counterText() const;
    double zoom() const;
    // True after a double click that enlarged the picture: paging is locked.
    bool isZoomed() const { return m_isZoomed; }
    int imageVersion() const { return m_imageVersion; }
    // The picture shown, as decoded (null when it cannot be shown).
    QImage shownImage() const;

public Q_SLOTS:
    void goToNext();
    void goToPrev();
    void zoomIn();
    void zoomOut();
    void toggleZoom(const QPointF &at = {});
    void cropCurrentPhoto();
    void deleteCurrentPhoto();
    void deleteCurrentPhotoConfirmed(const QString &path);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class ImageView;
    void showPage(int index);
    void placeOverlays();
    void setAsCoverFor(const QString &label, const std::function<void(const QString &path)> &saveCover);
    void setAsCoverForConfirmed(const QString &label, const std::function<void(const QString &path)> &saveCover,
                                const QString &path);
    void setAsCoverForEspece(const QString &especeUuid);
    void setAsCoverForEspeceConfirmed(const QString &especeUuid, const QString &path);
    void onCropped(const QString &path, const std::optional<QByteArray> &bytes);
    QString currentPath() const;

    QStringList m_paths;
    int m_currentIndex = 0;
    DeleteCallback m_onDelete;
    Options m_options;
    bool m_isZoomed = false;
    double m_scale = 1.0;
    int m_imageVersion = 0;
    bool m_cropOpen = false;
    ImageView *m_view = nullptr;
    QLabel *m_counter = nullptr;
    QToolButton *m_prev = nullptr;
    QToolButton *m_next = nullptr;
};

} // namespace ormelune
