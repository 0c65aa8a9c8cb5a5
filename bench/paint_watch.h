#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace ormelune {

// Notes the widgets that were painted since the last clear(): a screen is
// usable once what it shows has been drawn, not when its data is read.
//
//   PaintWatch watch;            // watches the whole application
//   watch.clear();
//   ... until watch.painted(list->viewport())
class PaintWatch : public QObject
{
public:
    PaintWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    void clear() { m_painted.clear(); }
    bool painted(const QWidget *widget) const { return widget && m_painted.contains(widget); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted.insert(watched);
        return false;
    }

private:
    QSet<const QObject *> m_painted;
};

} // namespace ormelune
