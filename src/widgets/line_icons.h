#pragma once

#include <QColor>
#include <QIcon>
#include <QPen>
#include <QString>
#include <functional>

class QPainter;

namespace ormelune {

// Small line icons drawn in code, so that every screen shows the same marks
// whatever fonts the machine has. Each takes the stroke colour; the icon
// scales cleanly to any size asked by the button or view that shows it.
//
// Usage: button->setIcon(LineIcons::magnifier(AppTheme::secondary));
//        lineEdit->addAction(LineIcons::cross(Qt::gray), QLineEdit::TrailingPosition);
namespace LineIcons {

// For icons of one screen drawn the same way: `draw` paints in a 24 × 24 box
// at whatever size is asked; `stroke` is the rounded pen of every icon here.
QIcon drawn(std::function<void(QPainter &)> draw);
QPen stroke(const QColor &color, qreal width = 2.0);

QIcon magnifier(const QColor &color);
QIcon cross(const QColor &color);
QIcon check(const QColor &color);
QIcon pencil(const QColor &color);
QIcon plus(const QColor &color);
QIcon chevron(bool pointsLeft, const QColor &color);
QIcon calendar(const QColor &color);
QIcon clearAll(const QColor &color);
QIcon notePencil(const QColor &color); // a note with a pencil: entering many at once
QIcon flower(const QColor &color);
QIcon openBook(const QColor &color);
QIcon gear(const QColor &color);          // three staggered lines: "every entry"
QIcon brokenPicture(const QColor &color); // a picture frame struck through
QIcon grid(int cellsPerSide, const QColor &color);
// A filled disc, for a colour mark before a list entry.
QIcon disc(const QColor &fill);
QIcon camera(const QColor &color);
QIcon addPhoto(const QColor &color);     // a picture frame with a plus
QIcon picture(const QColor &color);      // a plain picture frame
QIcon photoLibrary(const QColor &color); // stacked picture frames
QIcon arrow(Qt::ArrowType direction, const QColor &color);
QIcon barChart(const QColor &color);
QIcon diagram(const QColor &color); // three linked boxes
QIcon dustbin(const QColor &color);
QIcon swap(const QColor &color);      // two opposed arrows
QIcon unlink(const QColor &color);    // a broken chain link
QIcon openInNew(const QColor &color); // a box with an arrow leaving it
QIcon tuning(const QColor &color);    // three sliders
QIcon grass(const QColor &color);
QIcon save(const QColor &color);       // a floppy disc
QIcon info(const QColor &color);       // an "i" in a circle
QIcon sortLines(const QColor &color);  // three lines getting shorter
QIcon sortArrows(const QColor &color); // an up arrow beside a down arrow
QIcon plant(const QColor &color);      // a small tree in its pot
QIcon storageBox(const QColor &color); // a closed box seen from the front
QIcon bulletList(const QColor &color); // three dotted lines
QIcon leaf(const QColor &color);
QIcon landscape(const QColor &color); // hills
QIcon wrench(const QColor &color);
QIcon tree(const QColor &color); // a round crown on its trunk
// A page with a folded corner and, when `tag` is not empty, its kind written on
// it (white on a filled page); lines of text otherwise.
QIcon document(const QColor &color, const QString &tag, bool filled);

} // namespace LineIcons

} // namespace ormelune
