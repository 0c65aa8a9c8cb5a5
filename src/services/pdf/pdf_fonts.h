#pragma once

#include <QFont>
#include <QString>

namespace ormelune {

// The three faces a sheet is written with: body regular, body bold, title.
struct PdfFontSet
{
    QFont bodyRegular;
    QFont bodyBold;
    QFont title;

    // The shipped TrueType files for the chosen families (Merriweather,
    // Caveat, anything else Great Vibes), registered once per file. Throws
    // AppError when a file is missing or cannot be read as a font.
    static PdfFontSet load(const QString &bodyFamily, const QString &titleFamily);
    // A plain sans-serif (Helvetica, or its metric twin) for the stable
    // mode: no font file is read.
    static PdfFontSet builtIn();

    // Folder of the shipped fonts: assets/fonts beside the executable.
    static QString fontDir();
};

} // namespace ormelune
