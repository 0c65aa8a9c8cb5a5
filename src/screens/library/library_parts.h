#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace ormelune {

// The small pieces the library's documents tab is built of: its plain
// labels, its tinted strips and the folder paths it shows.
namespace LibraryParts {

QLabel *smallLabel(const QString &text, int px, QWidget *parent, const QString &color = {});
// A full-width tinted strip with a horizontal layout to fill.
QWidget *strip(QWidget *parent, const QString &name, const QString &ground);
// A long folder path wraps after its separators (a zero-width space after
// each) rather than being cut off in a narrow window.
QString breakablePath(const QString &path);

} // namespace LibraryParts

} // namespace ormelune
