#pragma once

#include <QHash>
#include <QObject>

namespace ormelune {

// A scrolling area whose content wraps its text can fail to settle: a pixel
// taller than the view at the narrower width (its scroll bar shown), short
// enough at the wider one, the content is resized back and forth by Qt
// until the stack runs out. When a content is resized over and over before
// the event loop runs again, its area keeps its vertical bar from then on,
// which settles it at once.
//
// Usage: ScrollSettle::install();   // once; the navigator does it
class ScrollSettle : public QObject
{
    Q_OBJECT

public:
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ScrollSettle();

    QHash<const QObject *, int> m_resizes; // since the event loop last ran
};

} // namespace ormelune
