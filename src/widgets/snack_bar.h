#pragma once

#include <QColor>
#include <QFrame>

class QLabel;
class QTimer;

namespace ormelune {

// The one message strip at the bottom of a main window. A new message
// replaces the one shown and restarts the delay after which the strip hides.
class SnackBar : public QFrame
{
    Q_OBJECT

public:
    enum class Kind
    {
        Info,
        Success,
        Error
    };

    static constexpr int kShowMs = 4000;
    // Test seam: how long a message stays (kShowMs unless a test shortens it).
    static void setShowMsForTesting(int ms);

    // The strip of the window holding `context`, created on first use.
    static SnackBar *forWindow(QWidget *context);
    // The strip of that window if one was ever shown, else null.
    static SnackBar *find(QWidget *context);

    void showMessage(Kind kind, const QString &message);

    Kind kind() const { return m_kind; }
    QString text() const;
    QColor backgroundColor() const;
    static QColor colorFor(Kind kind);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SnackBar(QWidget *window);
    void place();

    QLabel *m_label = nullptr;
    QTimer *m_hideTimer = nullptr;
    Kind m_kind = Kind::Info;
};

// The three message kinds the screens report with; `context` is any widget
// of the window (usually the page), `message` is shown as given, except that
// the error strip leaves out a leading "❌" (its red says as much).
void showInfoSnackBar(QWidget *context, const QString &message);
void showSuccessSnackBar(QWidget *context, const QString &message);
void showErrorSnackBar(QWidget *context, const QString &message);

} // namespace ormelune
