#pragma once

#include <QAbstractButton>

class QToolButton;

namespace ormelune {

// A rounded chip that shows a filter's current value. Tapping it opens the
// filter's picker (`clicked`); while the filter is set (`active`) it stands
// out in the theme's colours and carries a cross that clears the filter
// (`clearRequested`; the chip itself is not clicked then).
//
// Usage:
//   auto *chip = new FilterChipButton(this);
//   chip->setObjectName("typeFilterChip");
//   chip->setLabel(current ? current->libelle : "Tous les types");
//   chip->setActive(current.has_value());
//   connect(chip, &QAbstractButton::clicked, this, &MyScreen::pickType);
//   connect(chip, &FilterChipButton::clearRequested, this, &MyScreen::clearType);
class FilterChipButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit FilterChipButton(QWidget *parent = nullptr);

    QString label() const { return text(); }
    void setLabel(const QString &label);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    QToolButton *clearButton() const { return m_clear; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clearRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeClear();

    QToolButton *m_clear = nullptr;
    bool m_active = false;
};

} // namespace ormelune
