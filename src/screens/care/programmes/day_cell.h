#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace ormelune {

// One day of a programme's month grid; a step's day is filled with its
// type's colour.
class DayCell : public QAbstractButton
{
public:
    DayCell(int day, bool weekend, bool today, const QColor &programme, QWidget *parent);
    void setStep(const QColor &fill, const QString &caption);
    bool hasStep() const { return m_fill.isValid(); }
    QString caption() const { return m_caption; }
    QColor fill() const { return m_fill; }

protected:
    QSize sizeHint() const override;
    void paintEvent(QPaintEvent *event) override;
    // Up and Down go to the same weekday a week before or after.
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_day;
    bool m_weekend;
    bool m_today;
    QColor m_programme;
    QColor m_fill;
    QString m_caption;
};

} // namespace ormelune
