#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace ormelune {

// Pictures of the screens for a person to look at; nothing checks them.
// They are written only when ORMELUNE_SCREENSHOTS names a folder (made when
// missing), as <folder>/<name>.png.
//
// Usage:
//   if (!screenshotsWanted())
//       QSKIP("ORMELUNE_SCREENSHOTS not set");   // a test that only takes pictures
//   saveScreenshot(&nav, QStringLiteral("home_%1").arg(width));

bool screenshotsWanted();
// Lets the window settle (layouts, pages shown from the event loop, pictures
// decoded on worker threads), then saves what `widget` shows.
void saveScreenshot(QWidget *widget, const QString &name);
// The same at each width (the height kept), as <name>_<width>.png; the
// window gets its size back afterwards.
void saveScreenshotAtWidths(QWidget *window, const QString &name, const QList<int> &widths = {1280, 600, 1920});

} // namespace ormelune
