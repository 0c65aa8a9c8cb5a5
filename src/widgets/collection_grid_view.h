#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace ormelune {

// The card grid of a collection (trees, pots): n cards per row, each a 4:3
// picture above a 52 px caption of one bold line and one grey line. Cards are
// 12 px apart and 12 px from the left, top and right edges; a card's width
// follows from the view's width: w = (width − ((n − 1) × 12 + 24)) / n.
//
// Only the rows on screen are painted, and each picture is decoded at the
// card's size on a worker thread through AppImageProvider, so thousands of
// cards scroll freely. A card without picture, or whose picture cannot be
// read, shows the placeholder icon. Showing a card never writes anything.
//
// A click opens a card (`activated`); a press held for half a second, or the
// context menu's "Supprimer", asks to delete it (`deleteRequested`). Arrow
// keys move between cards, Enter or Space opens the current one; the focus
// ring marks it while the grid has the keyboard; Delete asks to delete it.
// A screen reader reads the cards as the items of a list.
//
// Usage:
//   auto *grid = new CollectionGridView(this);
//   grid->setPlaceholderIcon(LineIcons::plant(Qt::gray));
//   grid->setItems({{tree.coverPhotoPath().value_or(""), tree.nom(), tree.espece().value_or("")}});
//   connect(grid, &CollectionGridView::activated, this, [](int index) { ... });
class CollectionGridView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    struct Item
    {
        QString path; // stored cover path; "\" separators are read as "/"
        QString title;
        QString subtitle; // empty: no second line
    };

    static constexpr int kGap = 12;
    static constexpr int kCaption = 52;
    static constexpr int kLongPressMs = 500;
    // Test seam: the press-and-hold delay of the grids made afterwards.
    static void setLongPressMsForTesting(int ms);

    explicit CollectionGridView(QWidget *parent = nullptr);
    ~CollectionGridView() override;

    void setColumnCount(int columns);
    int columnCount() const { return m_columns; }
    void setItems(const QList<Item> &items);
    int count() const { return m_items.size(); }
    Item item(int index) const { return m_items.value(index); }
    void setPlaceholderIcon(const QIcon &icon);
    void setSubtitleItalic(bool italic);
    // A thin line between the picture and the caption.
    void setCaptionDivider(bool shown);

    // Width of a card for this view's width, and its width over its height.
    double cellWidth() const { return cellWidthFor(width(), m_columns); }
    double cellAspect() const;
    static double cellWidthFor(int viewWidth, int columns);
    // Where a card stands in the viewport now (scrolling applied).
    QRect cellRect(int index) const;
    int indexAt(const QPoint &viewportPos) const;
    // The cards of the rows on screen.
    QList<int> visibleIndexes() const;
    // The picture path a card reads: "\" turned into "/".
    static QString shownPath(const QString &storedPath);
    // The size a card's picture is decoded at (the provider's cache key).
    QSize decodeBoxFor(int index) const;
    // True when every card on screen shows its picture or its placeholder.
    bool visibleCoversSettled() const;
    // Before the items are in: the covers of the cards to come, first card
    // first, for a grid `height` px tall at its top. Those of its first
    // screen start decoding at the size the cards will ask, so that they
    // decode while the rest of the list is read; the others are left.
    // Until they are in, the pictures pool has a thread for every core and
    // the cards' kept areas wait (the covers are drawn in place meanwhile).
    void preloadCovers(const QStringList &paths, int height);
    // True while the first screen's covers asked by preloadCovers decode.
    bool firstCoversPending() const { return m_widened; }
    // How many of them are still asked for.
    qsizetype firstCoversWaiting() const { return m_firstCovers.size(); }
    // True when card `index`'s picture area is made and kept: a repaint
    // copies it rather than drawing the picture scaled.
    bool pictureKept(int index) const { return m_drawn.contains(index); }
    int currentIndex() const { return m_current; }
    // Opens card `index` as a click does (a screen reader's press).
    void openCard(int index);
    // Makes card `index` the current one, brought into view.
    void setCurrentIndex(int index) { setCurrent(index); }

Q_SIGNALS:
    void activated(int index);
    void deleteRequested(int index);
    // The first screen's covers asked by preloadCovers are all in.
    void firstCoversSettled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    QRectF cellRectF(int index) const;
    double rowPitch() const;
    void updateScrollRange();
    void setCurrent(int index);
    void repaintArrivedPictures();
    void paintCard(QPainter &p, int index, const QRectF &card);

    // The picture area of a card as drawn, kept while the card is on screen:
    // scaling a thumbnail and rounding its corners at every paint would make
    // scrolling stutter. A thumbnail's area is made on a worker thread (its
    // new memory alone takes milliseconds a card), and the card draws the
    // picture in place until it is there; the placeholder's is made at once.
    struct Drawn
    {
        QString path;
        QSize size;
        qint64 imageKey = 0; // the thumbnail drawn (0: the placeholder)
        QImage picture;
        bool sameAs(const Drawn &o) const { return path == o.path && size == o.size && imageKey == o.imageKey; }
    };
    // The card's picture area when it is made; else a null image, and the
    // area is made for a later paint.
    QImage pictureArea(int index, const QSize &size, const QImage &image);
    // Starts making the area of card `index` unless it is made or being made;
    // held while the first screen's covers decode.
    void composeLater(int index, const Drawn &wanted, const QImage &image);
    // Once the first screen's covers are in: the pictures pool narrowed
    // again and the areas held meanwhile started.
    void settleFirstCovers();
    // True when card `index` already shows `wanted`: its area is kept, or
    // is being made or held after its picture was drawn in place.
    bool showsAlready(int index, const Drawn &wanted) const;
    // The ground, the picture fitted in it (or the placeholder) and the top
    // corners rounded, drawn in `area`; then the same made as an area of its
    // own. Safe on any thread for a picture.
    static void drawPicture(QPainter &p, const QRectF &area, const QImage &image, const QIcon *placeholder);
    static QImage composeArea(const QSize &size, qreal dpr, const QImage &image, const QIcon *placeholder);
    // The area a card's picture shows in, in the viewport.
    QSize pictureSize(int index) const;
    static QPainterPath pictureShape(const QRectF &area);

    QList<Item> m_items;
    QHash<int, Drawn> m_drawn;
    QHash<int, Drawn> m_composing; // areas being made, without their picture
    struct Held
    {
        Drawn wanted;
        QImage image;
    };
    QHash<int, Held> m_held;   // areas to make once the first covers are in
    QStringList m_firstCovers; // asked by preloadCovers, at m_firstBox
    QSize m_firstBox;
    bool m_widened = false; // the pictures pool widened for m_firstCovers
    int m_columns = 2;
    QIcon m_placeholder;
    bool m_italic = false;
    bool m_divider = false;
    int m_current = -1;
    int m_pressed = -1;
    QPoint m_pressPos;
    QTimer m_longPress;
    bool m_longPressFired = false;
};

} // namespace ormelune
