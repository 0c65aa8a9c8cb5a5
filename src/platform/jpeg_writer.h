#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace ormelune {

// Writes JPEG files at full colour resolution: every channel keeps all its
// samples (4:4:4), where Qt's own writer always halves the colour (4:2:0),
// which smears thin coloured details such as a red bud on a green twig.
// Grey pictures are written with one grey channel. The picture's colour
// profile and resolution travel with it; alpha is dropped (JPEG has none).
// Thread-safe: each call works on its own state.
class JpegWriter
{
public:
    // The encoded bytes, or empty with the reason in `error` when given.
    // `quality` runs from 1 to 100.
    static QByteArray encode(const QImage &image, int quality = 100, QString *error = nullptr);
};

} // namespace ormelune
