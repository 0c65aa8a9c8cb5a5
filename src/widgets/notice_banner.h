#pragma once

#include <QFrame>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace ormelune {

// A message the grower has to act on, shown whole across the top of the
// window until they close it: unlike a snack bar it never goes on its own,
// and its text can be selected and copied.
class NoticeBanner : public QFrame
{
    Q_OBJECT

public:
    explicit NoticeBanner(const QString &text, QWidget *parent = nullptr);

    QString text() const;

protected:
    // Escape on "Fermer" closes the notice, as the button does.
    void keyPressEvent(QKeyEvent *event) override;

Q_SIGNALS:
    // The grower closed the banner.
    void dismissed();

private:
    QLabel *m_text = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace ormelune
