/*
 * Turns a vertical drag into a share of the window's height: a press records where it starts, each
 * move writes the shared fraction and sizes the sheet again, and the release decides whether to
 * reject it.
 */
#include "screens/collection/sheet_grip.h"

#include "widgets/app_theme.h"
#include "widgets/overlay_dialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace ormelune {

SheetGrip::SheetGrip(OverlayDialog *sheet, std::shared_ptr<double> fraction, QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_fraction(std::move(fraction))
{
    setObjectName(QStringLiteral("sheetGrip"));
    setFixedHeight(22);
    setCursor(Qt::SizeVerCursor);
}

void SheetGrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::border);
    p.drawRoundedRect(QRectF(width() / 2.0 - 20, 9, 40, 4), 2, 2);
}

void SheetGrip::mousePressEvent(QMouseEvent *event)
{
    // Global, since the grip itself moves with the sheet during the drag.
    m_startY = event->globalPosition().y();
    m_startFraction = *m_fraction;
    m_below = 0;
    event->accept();
}

void SheetGrip::mouseMoveEvent(QMouseEvent *event)
{
    const QWidget *window = m_sheet->parentWidget();
    if (m_startY < 0 || !window || window->height() <= 0)
        return;
    // Y grows downwards: 80 px down in an 800 px window turns 0.6 into 0.5.
    const double wanted = m_startFraction - (event->globalPosition().y() - m_startY) / window->height();
    *m_fraction = std::clamp(wanted, kMin, kMax);
    // Pixels dragged past the minimum, where the sheet itself has stopped shrinking.
    m_below = wanted < kMin ? int((kMin - wanted) * window->height()) : 0;
    m_sheet->setPanelSizer([f = m_fraction](QSize w) { return QSize(w.width(), int(w.height() * *f)); });
    event->accept();
}

void SheetGrip::mouseReleaseEvent(QMouseEvent *event)
{
    m_startY = -1;
    event->accept();
    if (m_below > OverlayDialog::kDragCloseDistance)
        m_sheet->reject();
}

} // namespace ormelune
