#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

class QVBoxLayout;

// A modal dialog drawn inside its window, over a dimmed copy of the page:
// either a centred card or a sheet anchored to the bottom edge. It follows
// the window's size, closes with "no" (reject) on a click outside the card
// and on Escape, and keeps the keyboard focus inside itself.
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
    enum class Placement { Centered, BottomSheet };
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

private:
    void place();

    QPointer<QWidget> m_window;
    QWidget *m_panel = nullptr;
    Placement m_placement = Placement::Centered;
    PanelSizer m_sizer;
    std::function<Placement(QSize window)> m_chooser;
    int m_dragStartY = -1;
    int m_dragOffset = 0;
};
