#pragma once

#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/image_box.h"

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QList>
#include <functional>

class QVBoxLayout;

namespace ormelune {

// The pieces the species sheet is built from: its colours, cards, labels
// and chips, and the small widgets of its photo header and lists.
namespace EspeceDetailWidgets {

inline const QColor kPaleGreen = AppTheme::leafPale;
inline const QColor kGreen = AppTheme::leaf;
inline const QColor kPlaceholderGrey = AppTheme::textHint;
inline const QColor kTeal = AppTheme::tealMedium;

// The text as shown: a value past 20 000 characters is cut (never in
// storage), since laying out megabytes of text in one label would freeze
// the page.
QString shown(const QString &text);
// A document glyph in the colour of its kind, with its kind written on it.
QIcon documentIcon(const QString &type);

// A white card with the sheet's margins; its layout is a QVBoxLayout.
QFrame *makeCard(QWidget *parent, const QString &objectName);
QLabel *label(const QString &text, const QString &style, QWidget *parent, bool wrap = true);
QLabel *chip(const QString &text, const QColor &ground, const QColor &ink, QWidget *parent);
// A bold title over its selectable value.
void addLabelledRow(QVBoxLayout *layout, const QString &title, const QString &value, QWidget *parent);

enum class Mark
{
    Flower,
    Tree
};

// A stored picture or, when there is none or it cannot be read, a mark of
// what it stands for. A click runs the given action.
class PictureBox : public ImageBox
{
public:
    PictureBox(Mark mark, QColor emptyGround, QColor emptyMark, QWidget *parent);
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Mark m_mark;
    QColor m_emptyGround;
    QColor m_emptyMark;
};

// Up to two rows of two square tiles; a lone tile leaves its neighbour empty.
class ThumbGrid : public QWidget
{
public:
    explicit ThumbGrid(QWidget *parent);
    void add(QWidget *tile);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }
    QSize minimumSizeHint() const override { return {80, heightForWidth(80)}; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    static constexpr int kGap = 8;
    QList<QWidget *> m_tiles;
};

// A card row that answers a click.
class ClickableRow : public QFrame
{
public:
    explicit ClickableRow(QWidget *parent) : QFrame(parent)
    {
        setCursor(Qt::PointingHandCursor);
        ClickableCard::install(this);
    }
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace EspeceDetailWidgets

} // namespace ormelune
