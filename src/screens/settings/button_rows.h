#pragma once

#include <QList>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace ormelune {

// The buttons of a card: stacked at full width in a narrow card, in centred
// rows (each at least 160 px wide) from 500 px on.
class ButtonRows : public QWidget
{
public:
    explicit ButtonRows(QWidget *parent);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    void addButton(QPushButton *button);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int kGap = 8;

    int buttonWidth(QPushButton *b) const;
    void relayout(int width);

    QVBoxLayout *m_layout = nullptr;
    QList<QPushButton *> m_buttons;
    QList<int> m_rowSizes;
    int m_columns = -1;
};

} // namespace ormelune
