#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

class QPushButton;

namespace ormelune {

// The main buttons of a page (add, plan…), round or wide, side by side at
// the bottom right corner of their host widget (usually the page's body),
// placed again whenever the host changes size. On the desktop they never
// float over the page: the host's layout leaves a strip at its bottom for
// them, so no card, row or action of the page is ever under one. The first
// button added is the left one; a hidden button takes no room, and with
// none shown the strip is given back.
//
// Usage:
//   auto *fabs = new FloatingButtonStack(body());                // after body() has its layout
//   QPushButton *plan = fabs->addButton(LineIcons::calendar(Qt::white), "Planifier une intervention future",
//                                       AppTheme::warningVivid);
//   QPushButton *add = fabs->addButton(LineIcons::plus(Qt::white), "Ajouter", AppTheme::primary, "Ajouter");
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
    // Height of the strip kept for the buttons at the bottom of the host
    // (0 while none is shown).
    int reservedHeight() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_host;
    QList<QPushButton *> m_buttons;
    int m_hostBottomMargin = -1; // the host layout's own, before the strip
};

} // namespace ormelune
