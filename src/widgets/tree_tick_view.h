#pragma once

#include <QListView>

namespace ormelune {

class CroppedPictures;
class TreeCheckModel;

// What the lists of trees to tick share (group entry's and a programme's):
// one view over a TreeCheckModel, a line drawn only while it is on screen,
// as tall as its lines so that it scrolls with the page around it, and the
// round covers made at their size. Each list brings its own delegate.
class TreeTickView : public QListView
{
    Q_OBJECT

public:
    TreeTickView(TreeCheckModel *model, int lineHeight, QWidget *parent = nullptr);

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

    TreeCheckModel *m_model;
    CroppedPictures *m_pictures;

private:
    void fit();

    int m_lineHeight;
};

} // namespace ormelune
