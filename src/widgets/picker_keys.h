#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace ormelune {

// The keys of every picker made of a search field over a list of choices,
// the same everywhere:
// - typing filters, and the field keeps the keyboard;
// - Down and Up (PageDown and PageUp by ten) move the highlighted choice,
//   from the field as from the list;
// - Return takes the highlighted choice, else the first one listed once
//   something is typed;
// - a letter typed while the list holds the keyboard goes to the field.
//
// Usage:
//   new PickerKeys(searchField, listWidget, {
//       .count = [this] { return shownCount(); },
//       .current = [this] { return highlightedRow(); },        // -1: none
//       .setCurrent = [this](int row) { highlight(row); },
//       .take = [this](int row) { choose(row); }});
class PickerKeys : public QObject
{
    Q_OBJECT

public:
    struct Rows
    {
        std::function<int()> count;
        std::function<int()> current;
        std::function<void(int)> setCurrent;
        std::function<void(int)> take;
    };

    // Lives with `field`; `list` may be null (a list that never takes the keyboard).
    PickerKeys(QLineEdit *field, QWidget *list, Rows rows);

    // The arrows move the keyboard among the Tab stops of `container`
    // (buttons of a short list, tiles of a grid) to the nearest one in their
    // direction; Return and Space press them as usual.
    static void arrowsWalk(QWidget *container);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool moveBy(int step);
    bool takeCurrent();

    QPointer<QLineEdit> m_field;
    QPointer<QWidget> m_list;
    Rows m_rows;
};

} // namespace ormelune
