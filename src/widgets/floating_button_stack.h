#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

class QPushButton;

// The floating buttons of a page, stacked at the bottom right corner of
// their host widget (usually the page's body) and placed again whenever the
// host changes size. The first button added is the upper one. A round button
// shows only its icon; giving a text makes it a wide ("extended") one.
//
// Usage:
//   auto *fabs = new FloatingButtonStack(body());
//   QPushButton *plan = fabs->addButton(LineIcons::calendar(Qt::white), "Planifier une intervention future",
//                                       AppTheme::warningVivid);
//   QPushButton *add = fabs->addButton(LineIcons::plus(Qt::white), "Ajouter", AppTheme::primary, "Ajouter");
//   list->setViewportMargins(0, 0, 0, fabs->reservedHeight());   // the last row stays reachable
class FloatingButtonStack : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMargin = 16;
    static constexpr int kGap = 12;
    static constexpr int kRoundSide = 56;
    static constexpr int kExtendedHeight = 48;

    explicit FloatingButtonStack(QWidget *host);

    QPushButton *addButton(const QIcon &icon, const QString &toolTip, const QColor &color,
                           const QString &text = QString());
    QList<QPushButton *> buttons() const { return m_buttons; }
    // Height the host's scrolling content should leave free at its end.
    int reservedHeight() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_host;
    QList<QPushButton *> m_buttons;
};
