#pragma once

#include "screens/audit/finding_model.h"

#include <QHash>
#include <QListView>
#include <optional>
#include <utility>

namespace ormelune {

// Findings of a report as cards drawn by one view over a FindingModel:
// tens of thousands of findings open at once, since only the cards on
// screen are drawn, and a finding's picture is decoded at the size it is
// drawn, on a worker (AppImageProvider), only once its card is on screen.
// A card shows the picture of a finding about a file (else the severity's
// mark), its category, its message, the file's path on at most two lines,
// then its buttons (FindingModel::actionsOf). The list is as tall as its
// cards, so that it scrolls with the report around it.
//
// The arrows move from card to card (up and down) and between a card's
// buttons (left and right); Return, Enter or Space press the button the
// ring marks; a click presses the button under the pointer.
class FindingList : public QListView
{
    Q_OBJECT

public:
    explicit FindingList(FindingModel *model, QWidget *parent = nullptr);

    FindingModel *findings() const { return m_model; }
    // Where a button of the card on `row` stands in the viewport; empty
    // when the card has none of that kind.
    QRect buttonRect(int row, FindingAction action) const;
    // Where the picture of the card on `row` stands in the viewport; empty
    // when the finding names no file.
    QRect pictureRect(int row) const;
    // The button the keyboard is on, in the current card.
    int currentButton() const { return m_button; }
    // How many cards, from the top, have been measured at the list's width.
    int measuredRows() const { return m_measured; }
    static constexpr int kMeasuredPerTurn = 250;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void actionChosen(const AuditIssue &issue, FindingAction action);
    // The current card moved: the page around should bring it into view.
    void currentLineMoved(const QRect &line);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    class Delegate;
    // The action under `at` (viewport coordinates), with its row.
    std::optional<std::pair<int, FindingAction>> actionAt(const QPoint &at) const;
    void fit();
    // Measures the next cards of the fit numbered `fit`, unless a later one
    // started, and lays the list out again.
    void measureSome(int fit);
    // A picture a card drew without: decoded if its card is still in sight
    // once the event loop is back.
    void want(int row, const QString &path, const QSize &box);
    void requestWanted();

    FindingModel *m_model;
    Delegate *m_delegate;
    struct Wanted
    {
        int row;
        QString path;
        QSize box;
    };
    QList<Wanted> m_wanted;
    int m_button = 0;
    std::optional<std::pair<int, FindingAction>> m_hovered;
    int m_fittedWidth = -1;
    int m_height = 0;
    int m_measured = 0;
    int m_fits = 0;
};

} // namespace ormelune
