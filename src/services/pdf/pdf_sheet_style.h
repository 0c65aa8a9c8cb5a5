#pragma once

#include "models/pdf_config.h"
#include "services/pdf/pdf_fonts.h"
#include "services/pdf/pdf_layout_engine.h"

#include <QColor>
#include <algorithm>
#include <cmath>

namespace ormelune {

// Sizes, fonts and colours of one sheet. Text follows the density and the
// title or body scale everywhere; spacing follows the density on the
// intervention pages only, the cover keeping its proportions.
struct PdfSheetStyle
{
    const QPaintDevice *device = nullptr;
    PdfFontSet fonts;
    QColor titleColor;
    double density = 1.0;
    double titleScale = 1.0;
    double bodyScale = 1.0;

    static double bounded(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 10000.0) : 0.0; }
    static double densityFactor(PdfDensity d)
    {
        return d == PdfDensity::comfy ? 1.25 : d == PdfDensity::dense ? 0.7 : 1.0;
    }
    // A scale that is not a finite number above 0 falls back to `fallback`.
    static double usableScale(double scale, double fallback)
    {
        return std::isfinite(scale) && scale > 0 ? scale : fallback;
    }

    double spP(double x) const { return bounded(x * density); }
    double txTP(double x) const { return bounded(x * density * titleScale); }
    double txBP(double x) const { return bounded(x * density * bodyScale); }
    double spC(double x) const { return bounded(x); }
    double txTC(double x) const { return bounded(x * density * titleScale); }
    double txBC(double x) const { return bounded(x * density * bodyScale); }

    static QFont sized(QFont font, double points)
    {
        font.setPointSizeF(std::max(points, 0.5));
        return font;
    }
    PdfElementPtr text(const QString &s, const QFont &font, double size, const QColor &color,
                       Qt::Alignment align = Qt::AlignLeft, int maxLines = 0) const
    {
        return std::make_shared<PdfText>(s, PdfTextStyle{sized(font, size), color, align}, device, maxLines);
    }
    PdfElementPtr titleText(const QString &s, double size, Qt::Alignment align = Qt::AlignLeft) const
    {
        return text(s, fonts.title, size, titleColor, align);
    }
    PdfElementPtr bodyText(const QString &s, double size, Qt::Alignment align = Qt::AlignLeft, int maxLines = 0) const
    {
        return text(s, fonts.bodyRegular, size, Qt::black, align, maxLines);
    }
    PdfElementPtr boldText(const QString &s, double size) const { return text(s, fonts.bodyBold, size, Qt::black); }
};

} // namespace ormelune
