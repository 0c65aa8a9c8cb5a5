#pragma once

#include "widgets/tree_check_model.h"

#include <QListView>

namespace ormelune {

class CroppedPictures;

// The trees of group entry as a list of lines to tick (TreeCheckModel): a
// box, the tree's cover in a small round (or its first letter), its name and
// its species. A line is drawn only while it is on screen, so thousands of
// trees open at once. The list is as tall as its lines so that it scrolls
// with the page around it. A click anywhere on a line, or Space on the
// current one, ticks it.
class TreeCheckList : public QListView
{
    Q_OBJECT

public:
    static constexpr int kLineHeight = 52;

    explicit TreeCheckList(TreeCheckModel *model, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the line of the tree `uuid` stands, in this view's coordinates
    // (empty when the search hides it).
    QRect lineRect(const QString &uuid) const;
    // The round covers of the lines, made at their size.
    CroppedPictures *pictures() const { return m_pictures; }

Q_SIGNALS:
    // The current line moved: the page around should bring it into view.
    void currentLineMoved(const QRect &line);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    class Delegate;
    TreeCheckModel *m_model;
    CroppedPictures *m_pictures = nullptr;
};

} // namespace ormelune
