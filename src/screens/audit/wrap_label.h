#pragma once

#include <QColor>
#include <QLabel>
#include <QStringList>

namespace ormelune {

// Plain text (a path or a message naming files and uuids) broken at word
// boundaries or, for a word wider than the line, anywhere: a long file name
// never widens the page. With a line limit the last shown line ends in "…".
class WrapLabel : public QLabel
{
public:
    WrapLabel(const QString &text, const QColor &color, QWidget *parent, int maxLines = 0);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // `text` broken as a label of `font` at `width` breaks it (none for a
    // width of 0 or less).
    static QStringList linesOf(const QString &text, const QFont &font, int width, int maxLines = 0);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList lines(int width) const;

    QColor m_color;
    int m_maxLines;
};

} // namespace ormelune
