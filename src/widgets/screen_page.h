#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QToolButton;

namespace ormelune {

// One page of the navigator: an app bar (back button when the page was
// pushed over another, title, actions on the right) above the page's body.
// A page that changed something calls markChanged(); its back button then
// returns `true` to whoever pushed it, so that caller reloads.
class ScreenPage : public QWidget
{
    Q_OBJECT

public:
    explicit ScreenPage(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);

    // The content area below the app bar; give it a layout.
    QWidget *body() const { return m_body; }
    // Adds a button to the right of the app bar (the page keeps ownership).
    void addAppBarAction(QAbstractButton *button);

    void setBackVisible(bool visible);
    bool isBackVisible() const;

    // The keys a desktop user tries first: Ctrl+S presses the page's save
    // button, Ctrl+F puts the keyboard in its search field, Ctrl+N presses
    // its "add" button. The key is added to the control's tooltip.
    enum class KeyAction
    {
        Save,
        Find,
        New
    };
    void setKeyAction(KeyAction action, QWidget *control);
    QWidget *keyAction(KeyAction action) const;

    void markChanged() { m_changed = true; }
    bool hasChanged() const { return m_changed; }

Q_SIGNALS:
    void backRequested();

private:
    QLabel *m_title = nullptr;
    QToolButton *m_back = nullptr;
    QWidget *m_actions = nullptr;
    QWidget *m_body = nullptr;
    bool m_changed = false;
    QHash<int, QPointer<QWidget>> m_keyActions;
};

} // namespace ormelune
