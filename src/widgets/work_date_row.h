#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace ormelune {

// A date line of the work dialogs: "Date : 14/03/2026" and its "Changer"
// button. Named after its label: the label is `objectName`, the line
// `objectName` + "Row", the button `objectName` + "Change".
class WorkDateRow : public QWidget
{
    Q_OBJECT

public:
    WorkDateRow(QWidget *parent, const QString &objectName);

    QLabel *label() const { return m_label; }
    QPushButton *changeButton() const { return m_change; }

private:
    QLabel *m_label = nullptr;
    QPushButton *m_change = nullptr;
};

} // namespace ormelune
