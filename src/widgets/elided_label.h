#pragma once

#include <QLabel>

namespace ormelune {

// One line of plain text cut with "…" at the width the layout gives it, so a
// long name never widens a card or a row. Line breaks read as spaces; the
// text, as text() and the tooltip, is held whole up to what one line can
// show, a longer one by its beginning and "…".
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    // Replaces the text and its tooltip.
    void setFullText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ormelune
