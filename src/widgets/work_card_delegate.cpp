/*
 * Lays out and paints the cards of a list of works, in a wide form with a thumbnail beside the
 * texts and a narrow one with a picture band above them. heightOf() answers the view from the
 * card's measures alone, while geometryOf() places the rectangles; both go through metrics() first
 * and must come to the same height. paint() takes its rectangles from geometryOf(), then draws
 * picture, texts, badge and buttons. Line heights, comment wraps and icon pixmaps are kept between
 * calls, as scrolling asks for them again and again.
 */
#include "widgets/work_card_delegate.h"

#include "services/photos/app_image_provider.h"
#include "widgets/app_theme.h"
#include "widgets/focus_ring.h"
#include "widgets/line_icons.h"
#include "widgets/pill_badge.h"
#include "widgets/shown_text.h"
#include "widgets/work_card_model.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtMath>

namespace ormelune {

namespace {

using Part = WorkCardList::Part;

// The list's margins: beside the cards, above the first, under each.
constexpr int kSide = 12;
constexpr int kTop = 10;
constexpr int kGapBelow = 10;
// A card's corners and its paddings, wide and narrow.
constexpr int kRadius = 10;
constexpr int kWidePadH = 12;
constexpr int kWidePadV = 10;
constexpr int kNarrowPad = 12;
constexpr int kNarrowPadBottom = 8;
// The wide card's thumbnail; the narrow card's picture band, never taller
// than this, and its band when the work has no picture.
constexpr QSize kThumb(80, 60);
constexpr int kBandMax = 180;
constexpr int kEmptyBand = 72;
constexpr int kNarrowGap = 8;
// Between the thumbnail, the texts and the buttons; between text lines.
constexpr int kTextGap = 12;
constexpr int kLineGap = 2;
constexpr int kNameBadgeGap = 8;
// The buttons: an icon button is a square; "Ouvrir bonsaï" is its icon and
// its words.
constexpr int kButton = 32;
constexpr int kIcon = 22;
constexpr int kOpenIcon = 16;
constexpr int kOpenPad = 10;
constexpr int kButtonGap = 2;
constexpr int kButtonRadius = 6;
constexpr int kWideLines = 2;
constexpr int kNarrowLines = 3;

// Measured in metrics() and drawn in paintPart() from the same constant, so the button fits its
// words.
const QString kOpenText = QStringLiteral("Ouvrir bonsaï");

QFont boldOf(const QFont &base, bool large)
{
    QFont f = base;
    f.setBold(true);
    if (large)
        f.setPixelSize(AppTheme::px(AppTheme::TextSize::BodyLarge));
    return f;
}

QFont badgeFontOf(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont openFontOf(const QFont &base)
{
    QFont f = base;
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

WorkCardDelegate::WorkCardDelegate(WorkCardList *view, WorkCardModel *model, Look look)
    : QStyledItemDelegate(view),
      m_view(view),
      m_model(model),
      m_look(std::move(look)),
      m_placeholder(LineIcons::brokenPicture(AppTheme::textHint))
{
}

// Makes the next metrics() measure again even when the view's font compares equal, and drops the
// line counts kept for comments.
void WorkCardDelegate::forget() const
{
    m_metricsValid = false;
    m_wraps.clear();
}

QSize WorkCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // The width of 1 is nominal, as heightOf() works from the viewport's width. The height fits
    // the item only if geometryOf() later gets a rectangle of that same width.
    return {1, heightOf(index.row(), m_view->viewport()->width())};
}

// The line's height as geometryOf() gives it, from the card's measures
// alone: laying out tens of thousands of cards measures no name.
int WorkCardDelegate::heightOf(int row, int viewWidth) const
{
    metrics();
    const WorkCard &card = m_model->cardAt(row);
    const int width = qMax(0, viewWidth - 2 * kSide);
    int cardHeight = 0;
    if (!m_view->isNarrow()) {
        const int inner = qMax(0, width - 2 * kWidePadH);
        // The buttons: "Ouvrir bonsaï", the substrate's when the type has
        // one, the editor's and the deletion's (as actionsWidthOf counts them).
        const int actions = m_openWidth + (card.hasSubstrat ? 3 : 2) * (kButtonGap + kButton);
        // In a view 800 wide, with "Ouvrir bonsaï" taking 130 and a substrate button, the card is
        // 776 wide, 752 inside its padding, and the buttons take 232: this leaves 752 - 232 - 12 -
        // 80 - 12 = 416 for the texts.
        const int textWidth = qMax(0, inner - actions - kTextGap - kThumb.width() - kTextGap);
        cardHeight = 2 * kWidePadV + qMax(kThumb.height(), textsHeight(card, textWidth, kWideLines));
    } else {
        const int inner = qMax(0, width - 2 * kNarrowPad);
        // Three quarters of the width, up to 180: 200 inside the padding gives 150, while 312
        // gives 180 rather than 234. Without a picture the band is 72, so a narrow card's height
        // can change once its picture is set.
        const int band = card.picture.isEmpty() ? kEmptyBand : qMin(inner * 3 / 4, kBandMax);
        cardHeight = kNarrowPad + band + kNarrowGap + textsHeight(card, inner, kNarrowLines) + kNarrowGap + 1 + 4
            + kButton + kNarrowPadBottom;
    }
    return (row == 0 ? kTop : 0) + cardHeight + kGapBelow;
}

WorkCardGeometry WorkCardDelegate::geometryOf(int row, const QRect &item) const
{
    metrics();
    const WorkCard &card = m_model->cardAt(row);
    WorkCardGeometry g;
    const int top = item.top() + (row == 0 ? kTop : 0);
    const int width = qMax(0, item.width() - 2 * kSide);
    g.card = QRect(item.left() + kSide, top, width, 0);
    const QList<Part> parts = partsOf(card);
    const int actionsWidth = actionsWidthOf(parts);
    if (!m_view->isNarrow()) {
        const QRect inner(g.card.left() + kWidePadH, top + kWidePadV, qMax(0, width - 2 * kWidePadH), 0);
        g.picture = QRect(inner.topLeft(), kThumb);
        // QRect's right() is the last pixel inside, hence the + 1 wherever the edge itself is
        // needed.
        const int textLeft = g.picture.right() + 1 + kTextGap;
        const int textWidth = qMax(0, inner.right() + 1 - actionsWidth - kTextGap - textLeft);
        const int texts = placeTexts(g, card, QPoint(textLeft, inner.top()), textWidth, kWideLines);
        const int innerHeight = qMax(kThumb.height(), texts);
        // The buttons come after the texts, since they are centred on a height that depends on how
        // many lines the comment took. The card's own height is set last for the same reason.
        placeParts(g, parts, inner.right() + 1, inner.top() + innerHeight / 2);
        g.card.setHeight(2 * kWidePadV + innerHeight);
    } else {
        const QRect inner(g.card.left() + kNarrowPad, top + kNarrowPad, qMax(0, width - 2 * kNarrowPad), 0);
        const int band = card.picture.isEmpty() ? kEmptyBand : qMin(inner.width() * 3 / 4, kBandMax);
        g.picture = QRect(inner.left(), inner.top(), inner.width(), band);
        int y = g.picture.bottom() + 1 + kNarrowGap;
        y += placeTexts(g, card, QPoint(inner.left(), y), inner.width(), kNarrowLines) + kNarrowGap;
        g.divider = y;
        y += 1 + 4;
        placeParts(g, parts, inner.right() + 1, y + kButton / 2);
        y += kButton;
        g.card.setHeight(y + kNarrowPadBottom - top);
    }
    // Has to equal heightOf() for the same row and width: a gap changed above must be changed
    // there too.
    g.height = g.card.bottom() + 1 + kGapBelow - item.top();
    return g;
}

QList<WorkCardDelegate::Part> WorkCardDelegate::partsOf(const WorkCard &card) const
{
    // The buttons stand on the card from left to right in this order; actionsWidthOf() and
    // placeParts() pass over the picture, which has its own place.
    if (card.hasSubstrat)
        return {Part::Picture, Part::Tree, Part::Substrat, Part::Edit, Part::Delete};
    return {Part::Picture, Part::Tree, Part::Edit, Part::Delete};
}

QString WorkCardDelegate::shownName(const WorkCard &card, const WorkCardGeometry &g) const
{
    const QString name = card.treeName.isEmpty() ? QStringLiteral("Bonsaï introuvable") : card.treeName;
    return ShownText::elided(QFontMetrics(boldOf(m_view->font(), m_look.largeName)), name, g.name.width());
}

QStringList WorkCardDelegate::commentLines(const WorkCard &card, const WorkCardGeometry &g) const
{
    if (g.commentLines <= 0)
        return {};
    const QString &full = card.comment();
    // Only what the lines shown can hold is laid out: no character is
    // narrower than a pixel but those that join others. A comment stored
    // before its field had a bound can be tens of thousands of emoji.
    // Most characters are far wider (an emoji takes some twenty pixels, and
    // each one laid out is drawn from its picture to be measured): the start
    // of the text is laid out first, more of it only while it does not fill
    // the lines shown.
    const qsizetype room = qMin<qsizetype>(full.size(), qsizetype(g.commentLines + 1) * (g.comment.width() + 1));
    const QFont font = m_view->font();
    const QFontMetrics fm(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // At 320 wide with two lines, `room` is at most 3 * 321 = 963 characters and the first try 3 *
    // (40 + 2) = 126; if these do not fill the lines, a longer comment is tried with 504, then
    // 963.
    for (qsizetype end = qMin<qsizetype>(room, qsizetype(g.commentLines + 1) * (g.comment.width() / 8 + 2));;
         end = qMin<qsizetype>(room, end * 4)) {
        QString source = full.left(end);
        // One character replaces one, so positions in the laid out text are also positions in
        // `full`, from which the pieces are cut.
        source.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(source, font);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        bool filled = false;
        while (lines.size() < g.commentLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(g.comment.width());
            if (lines.size() == g.commentLines - 1) {
                // The last line shown takes the rest of the text, cut to fit.
                const QString rest = full.mid(line.textStart(), 2 * qsizetype(g.comment.width() + 1)).simplified();
                // Paragraphs left without a line of their own are joined here by spaces: "a", "b"
                // and "c" on two lines show as "a" and "b c".
                lines << ShownText::elided(fm, rest, g.comment.width());
                filled = true; // the lines before it are whole: each one gave way to the next
                break;
            }
            QString piece = full.mid(line.textStart(), line.textLength());
            // The line break belongs to the text of the line it ends, and is not to be drawn with
            // it.
            if (piece.endsWith(QLatin1Char('\n')))
                piece.chop(1);
            lines << piece;
        }
        layout.endLayout();
        // While there is more text to try, unfilled lines may have been cut short by `end`: they
        // are thrown away and laid out again from a longer start.
        if (filled || end >= room)
            return lines;
    }
}

void WorkCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const WorkCard &card = m_model->cardAt(index.row());
    const WorkCardGeometry g = geometryOf(index.row(), option.rect);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(AppTheme::divider, 1));
    p->setBrush(AppTheme::card);
    // Half a pixel in, a pen one pixel wide covers whole pixels, so antialiasing does not blur the
    // border.
    p->drawRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

    // Painting is what asks for a card's picture, so rows that are not drawn ask for none here.
    if (!card.pictureKnown)
        m_view->wantPicture(index.row());
    paintPicture(p, card, g.picture);

    const QFont base = m_view->font();
    const QFont bold = boldOf(base, m_look.largeName);
    p->setFont(bold);
    p->setPen(AppTheme::textPrimary);
    p->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter, shownName(card, g));
    paintBadge(p, card, g.badge);

    const QFontMetrics fm(base);
    p->setFont(base);
    p->setPen(AppTheme::textPrimary);
    p->drawText(g.type, Qt::AlignLeft | Qt::AlignVCenter, ShownText::elided(fm, card.typeLabel, g.type.width()));
    p->setPen(m_look.dateColor);
    p->drawText(g.date, Qt::AlignLeft | Qt::AlignVCenter, index.data(WorkCardModel::DateRole).toString());
    if (g.commentLines > 0) {
        p->setPen(AppTheme::textPrimary);
        int y = g.comment.top();
        for (const QString &line : commentLines(card, g)) {
            p->drawText(QRect(g.comment.left(), y, g.comment.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        line);
            y += fm.lineSpacing();
        }
    }
    // Only a narrow card has its divider set by geometryOf().
    if (g.divider >= 0) {
        p->setPen(QPen(AppTheme::divider, 1));
        p->drawLine(QPointF(g.picture.left(), g.divider + 0.5), QPointF(g.picture.right() + 1, g.divider + 0.5));
    }

    const int hover = m_view->hoveredStop(index.row());
    const bool current = m_view->hasFocus() && m_view->currentIndex().row() == index.row();
    for (const auto &[part, rect] : g.parts) {
        // The hover ground goes under the button's icon and the focus ring over it; the picture
        // takes the ring but no ground. The ring stands two pixels out, so its radius grows by two
        // to stay parallel to the corners.
        if (part != Part::Picture && hover == int(part)) {
            p->setPen(Qt::NoPen);
            p->setBrush(AppTheme::surfaceTint);
            p->drawRoundedRect(QRectF(rect), kButtonRadius, kButtonRadius);
        }
        paintPart(p, part, rect);
        if (current && part == m_view->currentPart())
            FocusRing::paint(*p, QRectF(rect).adjusted(-2, -2, 2, 2),
                             part == Part::Picture ? pictureRadius() + 2 : kButtonRadius + 2);
    }
    p->restore();
}

int WorkCardDelegate::pictureRadius() const
{
    return m_view->isNarrow() ? 12 : 8;
}

// Line heights and the buttons' widths, kept for the view's font.
void WorkCardDelegate::metrics() const
{
    const QFont base = m_view->font();
    // Called before each height or geometry is worked out, so it must cost little while the font
    // stays the same. When the font changes, the kept line counts go too, as the breaks depend on
    // it.
    if (m_metricsValid && base == m_metricsFont)
        return;
    m_metricsFont = base;
    m_metricsValid = true;
    const QFontMetrics fm(base);
    m_line = fm.height();
    m_lineSpacing = fm.lineSpacing();
    m_badgeHeight = QFontMetrics(badgeFontOf(base)).height() + 4;
    m_nameRow = qMax(QFontMetrics(boldOf(base, m_look.largeName)).height(), m_badgeHeight);
    // Padding, icon, gap and words: 20 + 16 + 4 + 95 = 135 when the words measure 94.2, rounded up
    // so that their end is not cut.
    m_openWidth = 2 * kOpenPad + kOpenIcon + 4 + qCeil(QFontMetricsF(openFontOf(base)).horizontalAdvance(kOpenText));
    m_wraps.clear();
}

int WorkCardDelegate::actionsWidthOf(const QList<Part> &parts) const
{
    int width = 0;
    for (const Part part : parts)
        if (part != Part::Picture)
            width += (width > 0 ? kButtonGap : 0) + (part == Part::Tree ? m_openWidth : kButton);
    return width;
}

// The parts beside each other, the last ending at `right`, centred on `middle`.
void WorkCardDelegate::placeParts(WorkCardGeometry &g, const QList<Part> &parts, int right, int middle) const
{
    // `right` is one past the last pixel. With 232 of buttons ending at 1000, the tree's starts at
    // 768 and, being 130 wide, the next ones at 900, 934 and 968; the last, 32 wide, ends at 1000.
    int x = right - actionsWidthOf(parts);
    g.parts.append({Part::Picture, g.picture});
    for (const Part part : parts) {
        if (part == Part::Picture)
            continue;
        const int w = part == Part::Tree ? m_openWidth : kButton;
        g.parts.append({part, QRect(x, middle - kButton / 2, w, kButton)});
        x += w + kButtonGap;
    }
}

// Makes the same sum as placeTexts(), without placing anything or measuring the name: a line or
// gap added to one must be added to the other, or the cards no longer fit their items.
int WorkCardDelegate::textsHeight(const WorkCard &card, int width, int maxLines) const
{
    const int lines = linesOf(card, width, maxLines);
    return m_nameRow + kLineGap + m_line + kLineGap + m_line
        + (lines > 0 ? kLineGap + (lines - 1) * m_lineSpacing + m_line : 0);
}

// The name with the badge, the type, the date and the comment from
// `at`, `width` wide; returns their height.
int WorkCardDelegate::placeTexts(WorkCardGeometry &g, const WorkCard &card, const QPoint &at, int width,
                                 int maxLines) const
{
    int y = at.y();
    const QString status = PillBadge::workStatusText(card.travail);
    auto badge = m_badgeWidths.constFind(status);
    if (badge == m_badgeWidths.constEnd())
        badge = m_badgeWidths.insert(status,
                                     qCeil(QFontMetricsF(badgeFontOf(m_view->font())).horizontalAdvance(status)) + 20);
    const int badgeWidth = *badge;
    const QString name = card.treeName.isEmpty() ? QStringLiteral("Bonsaï introuvable") : card.treeName;
    // The badge keeps its width and follows the name, which gives way: in 300 with a badge of 70,
    // a name of 150 puts the badge at 158, while one of 400 is held to 222 and the badge, at 230,
    // ends at 300.
    const int nameRoom = qMax(0, width - badgeWidth - kNameBadgeGap);
    const int nameWidth = qMin(
        qCeil(ShownText::advance(QFontMetricsF(boldOf(m_view->font(), m_look.largeName)), name, nameRoom)), nameRoom);
    g.name = QRect(at.x(), y, nameWidth, m_nameRow);
    g.badge = QRect(at.x() + nameWidth + kNameBadgeGap, y + (m_nameRow - m_badgeHeight) / 2, badgeWidth, m_badgeHeight);
    y += m_nameRow + kLineGap;
    g.type = QRect(at.x(), y, width, m_line);
    y += m_line + kLineGap;
    g.date = QRect(at.x(), y, width, m_line);
    y += m_line;
    g.commentLines = linesOf(card, width, maxLines);
    if (g.commentLines > 0) {
        y += kLineGap;
        g.comment = QRect(at.x(), y, width, (g.commentLines - 1) * m_lineSpacing + m_line);
        y += g.comment.height();
    }
    return y - at.y();
}

// The comment's lines at `width`, at most `maxLines`: known from its
// measures but for a single paragraph that needs more than one line on
// a narrow card, which is broken at its words here (and kept).
int WorkCardDelegate::linesOf(const WorkCard &card, int width, int maxLines) const
{
    const int paragraphs = card.commentParagraphs;
    // With three lines at most, no paragraph gives 0, three or more give 3, two that fit give 2,
    // and two with one too wide give 3. Only a single wide paragraph has to be laid out; with two
    // lines at most not even that, as it takes both.
    if (paragraphs == 0)
        return 0;
    if (paragraphs >= maxLines)
        return maxLines;
    if (card.commentWidth <= width)
        return paragraphs;
    // Some paragraph takes two lines or more.
    if (paragraphs + 1 >= maxLines)
        return maxLines;
    const QString comment = card.comment();
    const auto known = m_wraps.constFind(comment);
    // One entry is kept per comment, for the last width laid out: a resize replaces it. `maxLines`
    // is not part of the match, since wide cards have returned above.
    if (known != m_wraps.constEnd() && known->first == width)
        return known->second;
    // No more than the lines shown can hold is laid out (see commentLines).
    QString source = comment.left(qsizetype(maxLines + 1) * (width + 1));
    source.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(source, m_view->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (lines < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    m_wraps.insert(comment, {width, lines});
    return lines;
}

void WorkCardDelegate::paintBadge(QPainter *p, const WorkCard &card, const QRect &r) const
{
    p->setPen(Qt::NoPen);
    p->setBrush(PillBadge::workStatusGround(card.travail));
    p->drawRoundedRect(QRectF(r), r.height() / 2.0, r.height() / 2.0);
    p->setFont(badgeFontOf(m_view->font()));
    p->setPen(Qt::white);
    p->drawText(r, Qt::AlignCenter, PillBadge::workStatusText(card.travail));
}

// The picture drawn as decoded, at the size of its box: never scaled here.
void WorkCardDelegate::paintPicture(QPainter *p, const WorkCard &card, const QRect &box) const
{
    const qreal radius = pictureRadius();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(box), radius, radius);
    p->save();
    p->setPen(Qt::NoPen);
    p->fillPath(shape, AppTheme::subtle);
    const qreal dpr = m_view->devicePixelRatioF();
    if (!card.pictureKnown && card.picture.isEmpty()) {
        // Its photos are being read: the ground alone meanwhile.
        p->restore();
        return;
    }
    bool placeholder = card.picture.isEmpty();
    if (!placeholder) {
        auto &provider = AppImageProvider::instance();
        // The decode is asked for in device pixels: the 80 by 60 thumbnail at a ratio of 1.5 needs
        // 120 by 90. Giving the image that ratio below brings it back to 80 by 60 when drawn.
        const QSize decode(qCeil(box.width() * dpr), qCeil(box.height() * dpr));
        if (const std::optional<QImage> hit = provider.cached(card.picture, decode)) {
            // A null image in the cache leads to the placeholder; a picture not cached yet is
            // requested below, and the plain ground shows meanwhile.
            if (hit->isNull()) {
                placeholder = true;
            } else {
                QImage image = *hit;
                image.setDevicePixelRatio(dpr);
                const QSizeF shown = image.deviceIndependentSize();
                // Rounds the corners and cuts what extends past the box; the restore() at the end
                // lifts the clip, so the texts drawn next are not cut by it.
                p->setClipPath(shape);
                p->drawImage(QPointF(box.left() + (box.width() - shown.width()) / 2,
                                     box.top() + (box.height() - shown.height()) / 2),
                             image);
            }
        } else {
            provider.request(card.picture, decode);
        }
    }
    if (placeholder) {
        // The empty band of 72 on a narrow card gives 40; the wide card's thumbnail gives 60 / 4 =
        // 15, raised to 16.
        const int side =
            m_view->isNarrow() ? qMin(40, box.height() - 16) : qBound(16, qMin(box.width(), box.height()) / 4, 72);
        const QRect at(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        p->drawPixmap(at, iconPixmap(m_placeholder, side, dpr));
    }
    p->restore();
}

void WorkCardDelegate::paintPart(QPainter *p, Part part, const QRect &r) const
{
    const qreal dpr = m_view->devicePixelRatioF();
    switch (part) {
    case Part::Picture: return;
    case Part::Tree: {
        const QRect icon(r.left() + kOpenPad, r.center().y() - kOpenIcon / 2 + 1, kOpenIcon, kOpenIcon);
        p->drawPixmap(icon, iconPixmap(m_look.openIcon, kOpenIcon, dpr));
        p->setFont(openFontOf(m_view->font()));
        p->setPen(AppTheme::secondary);
        // The words' box runs to the button's edge, over the right padding, which leaves them some
        // slack.
        p->drawText(QRect(icon.right() + 1 + 4, r.top(), r.right() - icon.right() - 4, r.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, kOpenText);
        return;
    }
    case Part::Substrat:
    case Part::Edit:
    case Part::Delete: {
        const QIcon &icon = part == Part::Substrat ? m_look.substratIcon
            : part == Part::Edit                   ? m_look.editIcon
                                                   : m_look.deleteIcon;
        p->drawPixmap(QRect(r.center().x() - kIcon / 2 + 1, r.center().y() - kIcon / 2 + 1, kIcon, kIcon),
                      iconPixmap(icon, kIcon, dpr));
        return;
    }
    }
}

QPixmap WorkCardDelegate::iconPixmap(const QIcon &icon, int side, qreal dpr) const
{
    // The ratio is in the key so that a list moved to a screen of another density gets pixmaps
    // made for it rather than scaled ones.
    const QString key = QStringLiteral("%1/%2/%3").arg(icon.cacheKey()).arg(side).arg(dpr);
    auto found = m_pixmaps.constFind(key);
    if (found == m_pixmaps.constEnd())
        found = m_pixmaps.insert(key, icon.pixmap(QSize(side, side), dpr));
    return *found;
}

} // namespace ormelune
