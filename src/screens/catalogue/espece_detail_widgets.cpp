/*
 * Supplies the small pieces the species sheet is assembled from: plain-text labels and chips,
 * framed cards, document icons, clickable pictures and rows, and a two-column grid of squares.
 * Text goes through label, which chip and addLabelledRow build on, while long values go to a
 * LongTextView. PictureBox and ClickableRow turn a left-button release inside their bounds into a
 * call of onClick. ThumbGrid places its tiles by hand in resizeEvent, with the same arithmetic
 * that heightForWidth reports to the layout.
 */
#include "screens/catalogue/espece_detail_widgets.h"

#include "widgets/app_theme.h"
#include "widgets/line_icons.h"
#include "widgets/long_text_view.h"
#include "widgets/shown_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ormelune {

namespace EspeceDetailWidgets {

namespace {

constexpr int kMaxShownChars = 20000;

} // namespace

// Exactly 20 000 code units pass unchanged; one more and the last is dropped for the " …" mark.
QString shown(const QString &text)
{
    return text.size() > kMaxShownChars ? text.left(kMaxShownChars) + QStringLiteral(" …") : text;
}

// Expects the type in lower case. An unknown one gets the indigo glyph with no tag.
QIcon documentIcon(const QString &type)
{
    if (type == QLatin1String("epub"))
        return LineIcons::openBook(kTeal);
    QColor color(0x3F, 0x51, 0xB5); // indigo: any other kind
    QString tag;
    if (type == QLatin1String("pdf")) {
        color = AppTheme::error;
        tag = QStringLiteral("PDF");
    } else if (type == QLatin1String("txt")) {
        color = AppTheme::slate;
        tag = QStringLiteral("TXT");
    }
    return LineIcons::document(color, tag, type == QLatin1String("pdf"));
}

// Callers cast the card's layout to QVBoxLayout without a check, so its kind must stay. The "card"
// property is there for style sheets to select on.
QFrame *makeCard(QWidget *parent, const QString &objectName)
{
    auto *card = new QFrame(parent);
    card->setObjectName(objectName);
    card->setProperty("card", true);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(AppTheme::kGap);
    return card;
}

QLabel *label(const QString &text, const QString &style, QWidget *parent, bool wrap)
{
    // Names and titles: one stored long before its field had a bound is
    // shown by its beginning, as a label lays its whole text out to be
    // measured. Long texts have their LongTextView.
    auto *l = new QLabel(ShownText::head(text, ShownText::kMostOnOneLine), parent);
    // Stored text is shown literally; left on automatic detection, a name containing tags would be
    // drawn as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

// The theme's names are replaced first and the two colours filled in after, so %1 and %2 must come
// through css untouched.
QLabel *chip(const QString &text, const QColor &ground, const QColor &ink, QWidget *parent)
{
    auto *c = label(text,
                    AppTheme::css(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 2px 8px;"
                                                 " font-size: @fontTiny; font-weight: 600;"))
                        .arg(ground.name(), ink.name()),
                    parent, false);
    c->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return c;
}

void addLabelledRow(QVBoxLayout *layout, const QString &title, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *v = new QVBoxLayout(row);
    v->setContentsMargins(0, 2, 0, 2);
    v->setSpacing(2);
    v->addWidget(label(title, QStringLiteral("font-weight: 700;"), row));
    // A long value (a species pack's, an older collection's) shows a part at a time.
    v->addWidget(new LongTextView(value, row));
    layout->addWidget(row);
}

PictureBox::PictureBox(Mark mark, QColor emptyGround, QColor emptyMark, QWidget *parent)
    : ImageBox(parent), m_mark(mark), m_emptyGround(emptyGround), m_emptyMark(emptyMark)
{
}

// With a readable picture the base class paints. Otherwise the ground tells two cases apart: the
// caller's colours when there is no path, neutral greys when a path is set but nothing can be
// shown.
void PictureBox::paintEvent(QPaintEvent *event)
{
    if (!showsPlaceholder()) {
        ImageBox::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool none = path().isEmpty();
    p.fillRect(rect(), none ? m_emptyGround : AppTheme::subtle);
    // Half the shorter side, kept between 16 and 96. A 52 by 40 box gives a mark of 20 placed at
    // 16, 10.
    const int side = qBound(16, qMin(width(), height()) / 2, 96);
    const QRect r((width() - side) / 2, (height() - side) / 2, side, side);
    const QColor color = none ? m_emptyMark : kPlaceholderGrey;
    (m_mark == Mark::Tree ? LineIcons::tree(color) : LineIcons::flower(color)).paint(&p, r);
}

// A release outside the box cancels the click, as with a button.
void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

ThumbGrid::ThumbGrid(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Nothing is placed here: tiles get their geometry at the grid's next resize, so add them before
// it is laid out.
void ThumbGrid::add(QWidget *tile)
{
    tile->setParent(this);
    m_tiles.append(tile);
}

// Three tiles at width 300 make two rows of side 146, so 2 × 146 + 8 = 300. No tiles give 0.
int ThumbGrid::heightForWidth(int w) const
{
    const int rows = (int(m_tiles.size()) + 1) / 2;
    const int side = (w - kGap) / 2;
    return rows * side + qMax(0, rows - 1) * kGap;
}

// The side must be worked out as in heightForWidth, or the last row would be cut or leave a gap.
void ThumbGrid::resizeEvent(QResizeEvent *)
{
    const int side = (width() - kGap) / 2;
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles.at(i)->setGeometry((i % 2) * (side + kGap), (i / 2) * (side + kGap), side, side);
}

void ClickableRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

} // namespace EspeceDetailWidgets

} // namespace ormelune
