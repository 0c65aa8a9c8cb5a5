#pragma once

#include "models/pdf_config.h"
#include "widgets/overlay_dialog.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <optional>

class QGridLayout;
class QScrollArea;
class QWidget;

namespace ormelune {

class CroppedPictures;

// How one work's pictures appear in the PDF: their order (long press and
// drag) and which ones stand as "Avant", "Après" or are left out (tap).
// "Enregistrer" reports `saveRequested`; the caller stores the arrangement
// and closes the dialog once it is kept.
class PdfPhotoChoicesDialog : public OverlayDialog
{
    Q_OBJECT

public:
    // `photos`: uuid → path of the work's pictures, in their default order;
    // `stored`: the arrangement kept for the work so far, if any.
    PdfPhotoChoicesDialog(const QString &workLabel, const QList<std::pair<QString, QString>> &photos,
                          const std::optional<PdfTravailPhotoBlock> &stored, QWidget *context);

    // The arrangement to keep; none when it is the default one, which the
    // work then needs no block for.
    std::optional<PdfTravailPhotoBlock> arrangement() const;

Q_SIGNALS:
    void saveRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Drops uuids of pictures gone since, and adds the new ones at the end.
    void normalizeOrder();
    void setPhotoState(const QString &uuid, const QString &state);
    void rebuild();
    void openStateSheet(const QString &photo);
    void dropPhoto(const QString &photo, const QPoint &global);
    // Moves a picture `step` places in the order, the keyboard staying on it.
    void movePhoto(const QString &photo, int step);

    QHash<QString, QString> m_pathByUuid;
    QStringList m_defaultOrder;
    QStringList m_order;
    QStringList m_before, m_after, m_hidden;
    PdfTravailPhotoBlock m_block;

    QWidget *m_gridHost = nullptr;
    QGridLayout *m_grid = nullptr;
    QScrollArea *m_area = nullptr;
    CroppedPictures *m_pictures = nullptr;
    QHash<QString, QPointer<QWidget>> m_tiles; // by picture uuid, as laid out now
};

} // namespace ormelune
