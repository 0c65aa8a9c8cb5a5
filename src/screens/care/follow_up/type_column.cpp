/*
 * Paints a fixed-width column of row labels, one under another: type rows get a coloured dot and
 * an elided name, other rows a smaller indented italic label.
 */
#include "screens/care/follow_up/type_column.h"
#include "widgets/app_theme.h"
#include "widgets/shown_text.h"

#include <QPainter>

namespace ormelune {

using namespace SuiviLook;

TypeColumn::TypeColumn(QList<GridRow> rows, QWidget *parent) : QWidget(parent), m_rows(std::move(rows))
{
    // Measured from m_rows because the rows argument has already been moved from.
    setFixedSize(kFirstColumn, tableHeight(m_rows));
}

void TypeColumn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    paintRowGround(p, m_rows, width());
    // Labels start below a header band that gets no text here.
    int y = kHeaderHeight;
    for (const GridRow &r : m_rows) {
        const QRect row(0, y, width(), r.height());
        if (r.kind == GridRow::Type) {
            p.setPen(Qt::NoPen);
            p.setBrush(r.colour);
            // The dot is 9 high, so a 31-high row at y 0 has centre 15 and the dot spans 11 to 20.
            p.drawEllipse(QRectF(10, row.center().y() - 4.0, 9, 9));
            p.setFont(pixelFont(12, QFont::Medium));
            p.setPen(AppTheme::textPrimary);
            const QRect text = row.adjusted(25, 0, -6, 0);
            // Eliding measures with the painter's current font, so setFont must come first.
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                       ShownText::elided(p.fontMetrics(), r.label, text.width()));
        } else {
            p.setFont(pixelFont(10, QFont::Normal, true));
            p.setPen(r.kind == GridRow::Manual ? kOrange : withAlpha(r.colour, 0.7));
            p.drawText(row.adjusted(22, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, r.label);
        }
        y += r.height();
    }
    p.setPen(QPen(kGridLine, 1));
    p.drawLine(width() - 1, 0, width() - 1, height());
}

} // namespace ormelune
