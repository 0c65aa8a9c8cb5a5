#include "widgets/work_card_list.h"

#include "services/photos/app_image_provider.h"
#include "widgets/app_theme.h"
#include "widgets/focus_ring.h"
#include "widgets/line_icons.h"
#include "widgets/pill_badge.h"
#include "widgets/screen_page.h"
#include "widgets/tab_chain.h"
#include "widgets/work_card_model.h"

#include <QFontMetricsF>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>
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

// Where each thing of a card stands, for drawing, hit tests and heights alike.
struct Geometry
{
    QRect card;
    QRect picture;
    QRect name;
    QRect badge;
    QRect type;
    QRect date;
    QRect comment;
    int commentLines = 0;
    int divider = -1; // its y, narrow cards only
    QList<QPair<Part, QRect>> parts;
    int height = 0; // the whole line: the card and the room around it
};

} // namespace

// ---------------------------------------------------------------- delegate

class WorkCardList::Delegate : public QStyledItemDelegate
{
public:
    Delegate(WorkCardList *view, WorkCardModel *model, Look look)
        : QStyledItemDelegate(view), m_view(view), m_model(model), m_look(std::move(look))
    {
    }

    const Look &look() const { return m_look; }

    // Sizes are kept per width and font: a new width measures again.
    void forget() const
    {
        m_metricsFont = QFont();
        m_metricsValid = false;
        m_wraps.clear();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return {1, geometryOf(index.row(), QRect(0, 0, m_view->viewport()->width(), 0)).height};
    }

    Geometry geometryOf(int row, const QRect &item) const
    {
        metrics();
        const WorkCard &card = m_model->cardAt(row);
        Geometry g;
        const int top = item.top() + (row == 0 ? kTop : 0);
        const int width = qMax(0, item.width() - 2 * kSide);
        g.card = QRect(item.left() + kSide, top, width, 0);
        const QList<Part> parts = partsOf(card);
        const int actionsWidth = actionsWidthOf(parts);
        if (!m_view->isNarrow()) {
            const QRect inner(g.card.left() + kWidePadH, top + kWidePadV, qMax(0, width - 2 * kWidePadH), 0);
            g.picture = QRect(inner.topLeft(), kThumb);
            const int textLeft = g.picture.right() + 1 + kTextGap;
            const int textWidth = qMax(0, inner.right() + 1 - actionsWidth - kTextGap - textLeft);
            const int texts = placeTexts(g, card, QPoint(textLeft, inner.top()), textWidth, kWideLines);
            const int innerHeight = qMax(kThumb.height(), texts);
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
        g.height = g.card.bottom() + 1 + kGapBelow - item.top();
        return g;
    }

    QList<Part> partsOf(const WorkCard &card) const
    {
        if (card.hasSubstrat)
            return {Part::Picture, Part::Tree, Part::Substrat, Part::Edit, Part::Delete};
        return {Part::Picture, Part::Tree, Part::Edit, Part::Delete};
    }

    QString shownName(const WorkCard &card, const Geometry &g) const
    {
        const QString name = card.treeName.isEmpty() ? QStringLiteral("Bonsaï introuvable") : card.treeName;
        return QFontMetrics(boldOf(m_view->font(), m_look.largeName)).elidedText(name, Qt::ElideRight, g.name.width());
    }

    QStringList commentLines(const WorkCard &card, const Geometry &g) const
    {
        if (g.commentLines <= 0)
            return {};
        const QString full = card.comment();
        QString source = full;
        source.replace(QLatin1Char('\n'), QChar::LineSeparator);
        const QFont font = m_view->font();
        const QFontMetrics fm(font);
        QTextLayout layout(source, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        while (lines.size() < g.commentLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(g.comment.width());
            if (lines.size() == g.commentLines - 1) {
                // The last line shown takes the rest of the text, cut to fit.
                const QString rest = full.mid(line.textStart()).simplified();
                lines << fm.elidedText(rest, Qt::ElideRight, g.comment.width());
                break;
            }
            QString piece = full.mid(line.textStart(), line.textLength());
            if (piece.endsWith(QLatin1Char('\n')))
                piece.chop(1);
            lines << piece;
        }
        layout.endLayout();
        return lines;
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const WorkCard &card = m_model->cardAt(index.row());
        const Geometry g = geometryOf(index.row(), option.rect);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(AppTheme::divider, 1));
        p->setBrush(AppTheme::card);
        p->drawRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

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
        p->drawText(g.type, Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(card.typeLabel, Qt::ElideRight, g.type.width()));
        p->setPen(m_look.dateColor);
        p->drawText(g.date, Qt::AlignLeft | Qt::AlignVCenter, index.data(WorkCardModel::DateRole).toString());
        if (g.commentLines > 0) {
            p->setPen(AppTheme::textPrimary);
            int y = g.comment.top();
            for (const QString &line : commentLines(card, g)) {
                p->drawText(QRect(g.comment.left(), y, g.comment.width(), fm.height()),
                            Qt::AlignLeft | Qt::AlignVCenter, line);
                y += fm.lineSpacing();
            }
        }
        if (g.divider >= 0) {
            p->setPen(QPen(AppTheme::divider, 1));
            p->drawLine(QPointF(g.picture.left(), g.divider + 0.5), QPointF(g.picture.right() + 1, g.divider + 0.5));
        }

        const Hit hover = m_view->m_hover;
        const bool current = m_view->hasFocus() && m_view->currentIndex().row() == index.row();
        for (const auto &[part, rect] : g.parts) {
            if (part != Part::Picture && hover.row == index.row() && hover.part == int(part)) {
                p->setPen(Qt::NoPen);
                p->setBrush(AppTheme::surfaceTint);
                p->drawRoundedRect(QRectF(rect), kButtonRadius, kButtonRadius);
            }
            paintPart(p, part, rect);
            if (current && part == m_view->m_part)
                FocusRing::paint(*p, QRectF(rect).adjusted(-2, -2, 2, 2),
                                 part == Part::Picture ? pictureRadius() + 2 : kButtonRadius + 2);
        }
        p->restore();
    }

private:
    int pictureRadius() const { return m_view->isNarrow() ? 12 : 8; }

    // Line heights and the buttons' widths, kept for the view's font.
    void metrics() const
    {
        const QFont base = m_view->font();
        if (m_metricsValid && base == m_metricsFont)
            return;
        m_metricsFont = base;
        m_metricsValid = true;
        const QFontMetrics fm(base);
        m_line = fm.height();
        m_lineSpacing = fm.lineSpacing();
        m_badgeHeight = QFontMetrics(badgeFontOf(base)).height() + 4;
        m_nameRow = qMax(QFontMetrics(boldOf(base, m_look.largeName)).height(), m_badgeHeight);
        m_openWidth =
            2 * kOpenPad + kOpenIcon + 4 + qCeil(QFontMetricsF(openFontOf(base)).horizontalAdvance(kOpenText));
        m_wraps.clear();
    }

    int actionsWidthOf(const QList<Part> &parts) const
    {
        int width = 0;
        for (const Part part : parts)
            if (part != Part::Picture)
                width += (width > 0 ? kButtonGap : 0) + (part == Part::Tree ? m_openWidth : kButton);
        return width;
    }

    // The parts beside each other, the last ending at `right`, centred on `middle`.
    void placeParts(Geometry &g, const QList<Part> &parts, int right, int middle) const
    {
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

    // The name with the badge, the type, the date and the comment from
    // `at`, `width` wide; returns their height.
    int placeTexts(Geometry &g, const WorkCard &card, const QPoint &at, int width, int maxLines) const
    {
        int y = at.y();
        const QString status = PillBadge::workStatusText(card.travail);
        const int badgeWidth = qCeil(QFontMetricsF(badgeFontOf(m_view->font())).horizontalAdvance(status)) + 20;
        const QString name = card.treeName.isEmpty() ? QStringLiteral("Bonsaï introuvable") : card.treeName;
        const int nameRoom = qMax(0, width - badgeWidth - kNameBadgeGap);
        const int nameWidth =
            qMin(qCeil(QFontMetricsF(boldOf(m_view->font(), m_look.largeName)).horizontalAdvance(name)), nameRoom);
        g.name = QRect(at.x(), y, nameWidth, m_nameRow);
        g.badge =
            QRect(at.x() + nameWidth + kNameBadgeGap, y + (m_nameRow - m_badgeHeight) / 2, badgeWidth, m_badgeHeight);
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
    int linesOf(const WorkCard &card, int width, int maxLines) const
    {
        const int paragraphs = card.commentParagraphs;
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
        if (known != m_wraps.constEnd() && known->first == width)
            return known->second;
        QString source = comment;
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

    void paintBadge(QPainter *p, const WorkCard &card, const QRect &r) const
    {
        p->setPen(Qt::NoPen);
        p->setBrush(PillBadge::workStatusGround(card.travail));
        p->drawRoundedRect(QRectF(r), r.height() / 2.0, r.height() / 2.0);
        p->setFont(badgeFontOf(m_view->font()));
        p->setPen(Qt::white);
        p->drawText(r, Qt::AlignCenter, PillBadge::workStatusText(card.travail));
    }

    // The picture drawn as decoded, at the size of its box: never scaled here.
    void paintPicture(QPainter *p, const WorkCard &card, const QRect &box) const
    {
        const qreal radius = pictureRadius();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(box), radius, radius);
        p->save();
        p->setPen(Qt::NoPen);
        p->fillPath(shape, AppTheme::subtle);
        const qreal dpr = m_view->devicePixelRatioF();
        bool placeholder = card.picture.isEmpty();
        if (!placeholder) {
            auto &provider = AppImageProvider::instance();
            const QSize decode(qCeil(box.width() * dpr), qCeil(box.height() * dpr));
            if (const std::optional<QImage> hit = provider.cached(card.picture, decode)) {
                if (hit->isNull()) {
                    placeholder = true;
                } else {
                    QImage image = *hit;
                    image.setDevicePixelRatio(dpr);
                    const QSizeF shown = image.deviceIndependentSize();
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
            const int side =
                m_view->isNarrow() ? qMin(40, box.height() - 16) : qBound(16, qMin(box.width(), box.height()) / 4, 72);
            const QRect at(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
            p->drawPixmap(at, iconPixmap(m_placeholder, side, dpr));
        }
        p->restore();
    }

    void paintPart(QPainter *p, Part part, const QRect &r) const
    {
        const qreal dpr = m_view->devicePixelRatioF();
        switch (part) {
        case Part::Picture: return;
        case Part::Tree: {
            const QRect icon(r.left() + kOpenPad, r.center().y() - kOpenIcon / 2 + 1, kOpenIcon, kOpenIcon);
            p->drawPixmap(icon, iconPixmap(m_look.openIcon, kOpenIcon, dpr));
            p->setFont(openFontOf(m_view->font()));
            p->setPen(AppTheme::secondary);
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

    QPixmap iconPixmap(const QIcon &icon, int side, qreal dpr) const
    {
        const QString key = QStringLiteral("%1/%2/%3").arg(icon.cacheKey()).arg(side).arg(dpr);
        auto found = m_pixmaps.constFind(key);
        if (found == m_pixmaps.constEnd())
            found = m_pixmaps.insert(key, icon.pixmap(QSize(side, side), dpr));
        return *found;
    }

    WorkCardList *m_view;
    WorkCardModel *m_model;
    Look m_look;
    const QIcon m_placeholder = LineIcons::brokenPicture(AppTheme::textHint);
    mutable QFont m_metricsFont;
    mutable bool m_metricsValid = false;
    mutable int m_line = 0;
    mutable int m_lineSpacing = 0;
    mutable int m_badgeHeight = 0;
    mutable int m_nameRow = 0;
    mutable int m_openWidth = 0;
    // A comment's lines at a width, for those broken at their words.
    mutable QHash<QString, QPair<int, int>> m_wraps;
    mutable QHash<QString, QPixmap> m_pixmaps;
};

// -------------------------------------------------------------------- view

WorkCardList::WorkCardList(WorkCardModel *model, Look look, QWidget *parent)
    : QListView(parent), m_model(model), m_delegate(new Delegate(this, model, std::move(look)))
{
    setModel(model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Tab walks the cards' parts (the page's own Tab leaves the list alone).
    setTabKeyNavigation(true);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    FocusRing::setMarkedInside(this);
    // A reload or a filter gives the list anew: the keyboard stays on its
    // card when it is still there, and the list where it was scrolled.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = currentIndex();
        m_keptUuid = current.isValid() ? current.data(WorkCardModel::UuidRole).toString() : QString();
        m_keptScroll = verticalScrollBar()->value();
        m_hover = {};
        m_pressed = {};
    });
    connect(model, &QAbstractItemModel::modelReset, this, &WorkCardList::keepScroll);
    // A card changed (a picture, a saved work) may change height.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { scheduleDelayedItemsLayout(); });
    // A thumbnail decoded on a worker thread: draw the cards again.
    connect(&AppImageProvider::instance(), &AppImageProvider::imageLoaded, viewport(), qOverload<>(&QWidget::update));
}

WorkCardList::~WorkCardList() = default;

void WorkCardList::keepScroll()
{
    const int row = m_keptUuid.isEmpty() ? -1 : m_model->rowOf(m_keptUuid);
    if (row >= 0) {
        const QList<Part> parts = partsOf(row);
        if (!parts.contains(m_part))
            m_part = parts.last();
        selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
    }
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(m_keptScroll);
}

void WorkCardList::setNarrow(bool narrow)
{
    if (narrow == m_narrow)
        return;
    m_narrow = narrow;
    m_delegate->forget();
    scheduleDelayedItemsLayout();
    viewport()->update();
}

QList<WorkCardList::Part> WorkCardList::partsOf(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return m_delegate->partsOf(m_model->cardAt(row));
}

QString WorkCardList::partName(Part part) const
{
    return m_delegate->look().partNames.value(int(part));
}

QString WorkCardList::currentPartName() const
{
    return currentIndex().isValid() ? partName(m_part) : QString();
}

void WorkCardList::setCurrent(int row, Part part)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_part = part;
    setCurrentIndex(m_model->index(row));
    viewport()->update();
}

QRect WorkCardList::partRect(int row, Part part) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const Geometry g = m_delegate->geometryOf(row, visualRect(m_model->index(row)));
    for (const auto &[p, rect] : g.parts)
        if (p == part)
            return rect;
    return {};
}

QString WorkCardList::shownName(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return m_delegate->shownName(m_model->cardAt(row), m_delegate->geometryOf(row, visualRect(m_model->index(row))));
}

QStringList WorkCardList::shownComment(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return m_delegate->commentLines(m_model->cardAt(row), m_delegate->geometryOf(row, visualRect(m_model->index(row))));
}

WorkCardList::Hit WorkCardList::hitAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return {};
    const Geometry g = m_delegate->geometryOf(index.row(), visualRect(index));
    for (const auto &[part, rect] : g.parts)
        if (rect.contains(pos))
            return {index.row(), int(part)};
    return {g.card.contains(pos) ? index.row() : -1, -1};
}

void WorkCardList::moveTo(int row, Part part)
{
    m_part = part;
    const QModelIndex index = m_model->index(row);
    setCurrentIndex(index);
    scrollTo(index);
    viewport()->update();
}

bool WorkCardList::focusNextPrevChild(bool next)
{
    // Tab walks the parts of the current card, then those of the next one;
    // past the last (or before the first) it leaves the list for the next
    // control of the page, as the page's own Tab would.
    if (!hasFocus() || !isVisible())
        return QAbstractScrollArea::focusNextPrevChild(next);
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        const QList<Part> parts = partsOf(current.row());
        const int at = int(parts.indexOf(m_part));
        if (next && at + 1 < parts.size()) {
            moveTo(current.row(), parts.at(at + 1));
            return true;
        }
        if (!next && at > 0) {
            moveTo(current.row(), parts.at(at - 1));
            return true;
        }
        const int row = current.row() + (next ? 1 : -1);
        if (row >= 0 && row < m_model->rowCount()) {
            const QList<Part> others = partsOf(row);
            moveTo(row, next ? others.first() : others.last());
            return true;
        }
    }
    QWidget *root = window();
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<ScreenPage *>(w)) {
            root = w;
            break;
        }
    return TabChain::walk(root, this, next);
}

void WorkCardList::focusInEvent(QFocusEvent *event)
{
    // Arriving by Tab, the keyboard lands on the first part of a card the
    // grower sees; by Shift+Tab, on the last part.
    const bool forward = event->reason() == Qt::TabFocusReason;
    const bool backward = event->reason() == Qt::BacktabFocusReason;
    if ((forward || backward) && m_model->rowCount() > 0) {
        executeDelayedItemsLayout();
        QModelIndex current = currentIndex();
        const QRect sight = viewport()->rect();
        if (!current.isValid() || !sight.intersects(visualRect(current))) {
            current = indexAt(forward ? QPoint(kSide + 1, kTop + 1) : QPoint(kSide + 1, sight.height() - 1));
            if (!current.isValid())
                current = m_model->index(forward ? 0 : m_model->rowCount() - 1);
        }
        const QList<Part> parts = partsOf(current.row());
        m_part = forward ? parts.first() : parts.last();
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        scrollTo(current);
    }
    QListView::focusInEvent(event);
    viewport()->update();
}

void WorkCardList::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        // A key held down presses once.
        if (current.isValid() && !event->isAutoRepeat()) {
            scrollTo(current);
            Q_EMIT partActivated(current.row(), m_part);
        }
        event->accept();
        return;
    }
    if (plain && current.isValid() && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const QList<Part> parts = partsOf(current.row());
        const int at = int(parts.indexOf(m_part)) + (event->key() == Qt::Key_Right ? 1 : -1);
        if (at >= 0 && at < parts.size())
            moveTo(current.row(), parts.at(at));
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void WorkCardList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    if (current.isValid()) {
        // The same part on the new card, or the nearest it has.
        const QList<Part> before = partsOf(previous.row());
        const QList<Part> now = partsOf(current.row());
        if (!now.contains(m_part)) {
            const int at = before.isEmpty() ? 0 : int(before.indexOf(m_part));
            m_part = now.value(qBound(0, at, int(now.size()) - 1), Part::Picture);
        }
    }
    viewport()->update();
}

void WorkCardList::mousePressEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position().toPoint());
    m_pressed = event->button() == Qt::LeftButton ? hit : Hit{};
    QListView::mousePressEvent(event);
    if (hit.row >= 0 && hit.part >= 0)
        m_part = Part(hit.part);
    viewport()->update();
}

void WorkCardList::mouseReleaseEvent(QMouseEvent *event)
{
    const Hit pressed = m_pressed;
    m_pressed = {};
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || pressed.part < 0)
        return;
    if (hitAt(event->position().toPoint()) == pressed)
        Q_EMIT partActivated(pressed.row, Part(pressed.part));
}

void WorkCardList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click presses nothing again.
    m_pressed = {};
    event->accept();
}

void WorkCardList::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position().toPoint());
    if (!(hit == m_hover)) {
        m_hover = hit;
        viewport()->setCursor(hit.part >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
    QListView::mouseMoveEvent(event);
}

void WorkCardList::leaveEvent(QEvent *event)
{
    m_hover = {};
    viewport()->update();
    QListView::leaveEvent(event);
}

bool WorkCardList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        QString tip;
        if (index.isValid()) {
            const WorkCard &card = m_model->cardAt(index.row());
            const Geometry g = m_delegate->geometryOf(index.row(), visualRect(index));
            const Hit hit = hitAt(help->pos());
            if (hit.part == int(Part::Substrat))
                tip = m_delegate->look().substratTip;
            else if (hit.part == int(Part::Edit))
                tip = QStringLiteral("Modifier");
            else if (hit.part == int(Part::Delete))
                tip = QStringLiteral("Supprimer");
            else if (g.name.contains(help->pos()) && m_delegate->shownName(card, g) != index.data().toString())
                tip = index.data().toString();
            else if (g.comment.contains(help->pos()))
                tip = card.comment();
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QListView::viewportEvent(event);
}

void WorkCardList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Names and comments break at other places: the cards are measured anew.
    if (event->size().width() != event->oldSize().width()) {
        m_delegate->forget();
        scheduleDelayedItemsLayout();
    }
}

} // namespace ormelune
