#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace ormelune {

// A failure the grower must act on, shown above every page of the main
// window with its text whole until the grower closes it ("Fermer"): unlike a
// snack bar it neither vanishes after a few seconds nor cuts the text.
class AlertBanner : public QFrame
{
    Q_OBJECT

public:
    explicit AlertBanner(QWidget *parent = nullptr);

    void showMessage(const QString &message);
    QString text() const;

Q_SIGNALS:
    // The grower closed the banner.
    void dismissed();

private:
    QLabel *m_text = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace ormelune
