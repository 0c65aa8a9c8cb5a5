#pragma once

#include <QCheckBox>
#include <QColor>

namespace ormelune {

// An on/off switch: a check box drawn as a track with a knob, its text (when
// it has one) on the left and the switch on the right. A click anywhere on
// its line turns it, and Space turns it when it has focus.
class ToggleSwitch : public QCheckBox
{
    Q_OBJECT

public:
    explicit ToggleSwitch(const QString &text = {}, QWidget *parent = nullptr);

    // The track's colour when on.
    void setAccent(const QColor &color);
    QColor accent() const { return m_accent; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_accent;
};

} // namespace ormelune
