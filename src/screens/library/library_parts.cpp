/*
 * Stateless helpers that create a styled label, create a tinted frame with its row layout, and
 * prepare a path for display. The widgets belong to the parent passed in.
 */
#include "screens/library/library_parts.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace ormelune {

namespace LibraryParts {

QLabel *smallLabel(const QString &text, int px, QWidget *parent, const QString &color)
{
    auto *label = new QLabel(text, parent);
    // A QLabel guesses the format by default, so a file name or path that looks like markup would
    // be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    // The sheet ends after a semicolon with or without a colour, which lets callers append further
    // declarations to it.
    label->setStyleSheet(QStringLiteral("font-size: %1px; %2")
                             .arg(px)
                             .arg(color.isEmpty() ? QString() : QStringLiteral("color: %1;").arg(color)));
    return label;
}

QWidget *strip(QWidget *parent, const QString &name, const QString &ground)
{
    auto *w = new QFrame(parent);
    w->setObjectName(name);
    // The selector ties the background to this frame by its object name, so the labels inside do
    // not inherit the rule.
    w->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; }").arg(name, ground));
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(8);
    return w;
}

QString breakablePath(const QString &path)
{
    QString out = QDir::toNativeSeparators(path);
    // On a system whose separator is a slash, /a/b gains an invisible break point after each of
    // its two slashes. The result is no longer equal to the path, so use it for display.
    out.replace(QDir::separator(), QString(QDir::separator()) + QChar(0x200B));
    return out;
}

} // namespace LibraryParts

} // namespace ormelune
