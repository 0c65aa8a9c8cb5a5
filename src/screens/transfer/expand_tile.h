#pragma once

#include <QFrame>
#include <QIcon>
#include <QList>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ormelune {

// A tile with a clickable header line and details built on first opening.
// The details builder hands back the tile's action buttons and spinner so
// the busy state can reach them.
class ExpandTile : public QFrame
{
public:
    using Builder = std::function<void(ExpandTile *tile, QVBoxLayout *details)>;

    ExpandTile(const QString &name, const QIcon &leading, const QString &title, const QString &subtitle,
               bool italicSubtitle, QWidget *trailing, QWidget *parent);

    Builder buildDetails;
    std::function<void(bool expanded)> onToggled;
    QList<QPushButton *> actions;
    QWidget *spinner = nullptr;

    void setExpanded(bool expanded);
    // While this tile's action runs its buttons give way to the spinner;
    // while any runs, every tile's buttons are disabled.
    void refreshBusy(bool busyHere, bool anyBusy);

private:
    QPushButton *m_header = nullptr;
    QWidget *m_details = nullptr;
    QLabel *m_chevron = nullptr;
    bool m_busyHere = false;
    bool m_anyBusy = false;
};

} // namespace ormelune
