#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace ormelune {

class Navigator;

// The notices above the pages are part of the keyboard's walk: their
// "Fermer" comes first, as they stand above the page, so Tab goes from the
// page's last control to the first notice, through the notices, then to the
// page's first control (Shift+Tab the other way). Escape on a "Fermer" is
// that button (NoticeBanner).
class NoticeTabOrder : public QObject
{
    Q_OBJECT

public:
    NoticeTabOrder(QWidget *window, Navigator *navigator);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> closeButtons() const;

    QPointer<QWidget> m_window;
    QPointer<Navigator> m_navigator;
};

} // namespace ormelune
