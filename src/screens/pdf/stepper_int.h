#pragma once

#include <QWidget>

class QToolButton;

namespace ormelune {

// A whole number between a minus and a plus button; keeps no value of its
// own beyond what it was last given.
class StepperInt : public QWidget
{
    Q_OBJECT

public:
    StepperInt(int value, int min, int max, QWidget *parent = nullptr);
    int value() const { return m_value; }
    // What the buttons change, in their names for a screen reader
    // ("Diminuer : Proportion").
    void setSubject(const QString &subject);
    QToolButton *minusButton() const { return m_minus; }
    QToolButton *plusButton() const { return m_plus; }

Q_SIGNALS:
    void changed(int value);

private:
    int m_value, m_min, m_max;
    QToolButton *m_minus = nullptr;
    QToolButton *m_plus = nullptr;
};

} // namespace ormelune
