#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <functional>

class QKeyEvent;
class QVBoxLayout;

namespace ormelune {

// A modal dialog drawn inside its window, over a dimmed copy of the page:
// either a centred card or a sheet anchored to the bottom edge. It follows
// the window's size, closes with "no" (reject) on a click outside the card
// and on Escape, and keeps the keyboard inside itself:
// - it opens with the keyboard where typing belongs (its focus proxy, else
//   the control marked "initialFocus", else its first text field, else its
//   first control), and Tab walks its controls in reading order, going
//   round without ever reaching the page;
// - while it is open nothing behind it (the page, a dialog that opened it)
//   takes the keyboard, a key, a click or a shortcut;
// - once closed, the keyboard goes back where it was when it opened: the
//   field of the dialog that opened it, or the page's control.
// Return on a button presses that button; anywhere else (a one-line field,
// a check box) it presses the dialog's main action (setMainAction), as
// desktop dialogs do; Ctrl+S presses its save action (setSaveAction), named
// in its tooltip. Buttons keep Qt's auto-default: the dialog, not Qt's
// default-button rules, decides what Return presses.
//
// Usage:
//   auto *dialog = new OverlayDialog(contextWidget);           // any widget of the window
//   dialog->setPlacement(OverlayDialog::Placement::Centered);
//   dialog->setPanelSizer([](QSize window) { return QSize(400, 300); });
//   auto *layout = new QVBoxLayout(dialog->panel());            // content goes in panel()
//   connect(dialog, &QDialog::finished, context, [](int result) { ... });
//   dialog->open();                                             // returns at once
// The dialog deletes itself once finished. Callers never use exec(): results
// come back through `finished`, bound to the caller's lifetime by the
// connection's context object.
class OverlayDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Placement
    {
        Centered,
        BottomSheet
    };
    // The panel's size for a window of the given size (a sheet always takes
    // the full width; only the height is used).
    using PanelSizer = std::function<QSize(QSize window)>;

    explicit OverlayDialog(QWidget *context);

    QWidget *panel() const { return m_panel; }
    Placement placement() const { return m_placement; }
    void setPlacement(Placement placement);
    void setPanelSizer(PanelSizer sizer);
    // Chooses the placement again at each size of the window (a picker that
    // is a dialog on wide windows and a sheet on narrow ones).
    void setPlacementChooser(std::function<Placement(QSize window)> chooser);
    // The panel's rectangle within the window.
    QRect panelGeometry() const;

    // The button Return presses from a field of the dialog (a question's
    // harmless answer, a form's "Enregistrer").
    void setMainAction(QPushButton *button);
    // The button that stores what the dialog holds: the main action, also
    // pressed by Ctrl+S.
    void setSaveAction(QPushButton *button);

    // The dialog open on top of `window`, if any.
    static OverlayDialog *topIn(const QWidget *window);
    // Gives the keyboard to the dialog: where it was last inside it, else
    // where typing belongs.
    void takeFocus();
    // A sheet can be dragged down by its top strip: past this many pixels it
    // closes with "no".
    static constexpr int kDragCloseDistance = 96;

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void place();
    // Where the keyboard goes back once this dialog closes.
    void giveFocusBack();

    QPointer<QWidget> m_window;
    QWidget *m_panel = nullptr;
    Placement m_placement = Placement::Centered;
    PanelSizer m_sizer;
    std::function<Placement(QSize window)> m_chooser;
    int m_dragStartY = -1;
    int m_dragOffset = 0;
    QPointer<QWidget> m_opener; // held the keyboard when the dialog opened
    QPointer<QPushButton> m_mainAction;
    QPointer<QPushButton> m_saveAction;
};

} // namespace ormelune
