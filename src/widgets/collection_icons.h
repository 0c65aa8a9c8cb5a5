#pragma once

#include <QColor>
#include <QIcon>

// Line icons of the collection screens (trees, pots and their pages), drawn
// in code like LineIcons so that every machine shows the same marks.
//
// Usage: sortButton->setIcon(CollectionIcons::sortLines(Qt::white));
namespace CollectionIcons {

QIcon sortLines(const QColor &color);      // three lines getting shorter
QIcon sortArrows(const QColor &color);     // an up arrow beside a down arrow
QIcon plant(const QColor &color);          // a small tree in its pot
QIcon storageBox(const QColor &color);     // a closed box seen from the front
QIcon camera(const QColor &color);
QIcon addPhoto(const QColor &color);       // a picture frame with a plus
QIcon trash(const QColor &color);
QIcon gallery(const QColor &color);        // two stacked picture frames

} // namespace CollectionIcons
