#pragma once

#include "models/biblio_document.h"
#include "widgets/app_theme.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

class QPainter;
class QTimer;

namespace ormelune {

// What the library's screens share in how they draw a document: its reading
// status, the PDF placeholder and a few marks.
namespace LibraryLook {

inline const QColor kPdfRed = AppTheme::errorLight;
inline const QColor kPlaceholderGround = AppTheme::background;
inline const QColor kAmber = AppTheme::amber;
inline const QColor kGrey = AppTheme::textMuted;

QString statusText(ReadStatus status); // "À lire", "En cours", "Lu"
QColor statusColor(ReadStatus status);

// The light grey box with a PDF mark standing for a missing thumbnail.
void paintPdfPlaceholder(QPainter &p, const QRectF &box, qreal iconSize, qreal cornerRadius);
// The status badge with its top-left corner at `topLeft`; returns its width.
qreal paintStatusBadge(QPainter &p, const QPointF &topLeft, ReadStatus status);

QIcon star(const QColor &color, bool filled);
QIcon bin(const QColor &color);
QIcon folder(const QColor &color);
QIcon moreVertical(const QColor &color);

} // namespace LibraryLook

// A small turning arc that tells work is under way.
class BusySpinner : public QWidget
{
    Q_OBJECT

public:
    explicit BusySpinner(int side, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer = nullptr;
    int m_angle = 0;
};

} // namespace ormelune
