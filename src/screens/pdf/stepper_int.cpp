/*
 * Shows a number between two buttons and reports clicks without acting on them: changed carries
 * the number wanted, while m_value, the label and the buttons' enabled states stay as the
 * constructor set them. Showing the new number therefore takes a new StepperInt.
 */
#include "screens/pdf/stepper_int.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace ormelune {

StepperInt::StepperInt(int value, int min, int max, QWidget *parent)
    : QWidget(parent), m_value(value), m_min(min), m_max(max)
{
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    m_minus = new QToolButton;
    m_minus->setObjectName("stepperMinus");
    m_minus->setText(QString::fromUtf8("⊖"));
    // A button is off at its bound, so with value and minimum both 1 a click cannot ask for 0.
    m_minus->setEnabled(value > min);
    auto *label = new QLabel(QString::number(value));
    label->setObjectName("stepperValue");
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(26);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    m_plus = new QToolButton;
    m_plus->setObjectName("stepperPlus");
    m_plus->setText(QString::fromUtf8("⊕"));
    m_plus->setEnabled(value < max);
    connect(m_minus, &QToolButton::clicked, this, [this] { Q_EMIT changed(m_value - 1); });
    connect(m_plus, &QToolButton::clicked, this, [this] { Q_EMIT changed(m_value + 1); });
    l->addWidget(m_minus);
    l->addWidget(label);
    l->addWidget(m_plus);
    // Needs both buttons to exist, and names them from the start because their texts are bare
    // symbols.
    setSubject(QString());
}

void StepperInt::setSubject(const QString &subject)
{
    const QString suffix = subject.isEmpty() ? QString() : QStringLiteral(" : ") + subject;
    m_minus->setAccessibleName(QStringLiteral("Diminuer") + suffix);
    m_plus->setAccessibleName(QStringLiteral("Augmenter") + suffix);
}

} // namespace ormelune
