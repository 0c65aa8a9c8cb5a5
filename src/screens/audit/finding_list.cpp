#include "screens/audit/finding_list.h"

#include "screens/audit/audit_look.h"
#include "screens/audit/wrap_label.h"
#include "services/photos/app_image_provider.h"
#include "widgets/app_theme.h"
#include "widgets/card_view_setup.h"
#include "widgets/focus_ring.h"
#include "widgets/line_icons.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QtMath>

namespace ormelune {

using namespace AuditLook;

namespace {

// As the cards of the findings have always stood: a picture of 48 px or
// a mark of 24, the texts, then square buttons of 36.
constexpr int kPicture = 48;
constexpr int kMark = 24;
constexpr int kButton = 36;
constexpr int kButtonIcon = 22;
constexpr int kTextSpacing = 3;
constexpr int kPathLines = 2;
const QMargins kPadding(12, 10, 8, 10);

QFont boldFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(12);
    f.setWeight(QFont::Bold);
    return f;
}

QFont pathFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(11);
    return f;
}

QIcon actionIcon(FindingAction action, const QColor &color)
{
    switch (action) {
    case FindingAction::Fix: return LineIcons::dustbin(color);
    case FindingAction::Relink: return magicWand(color);
    case FindingAction::Remove: return deleteForever(color);
    }
    return {};
}

// The advances of single characters of one font, asked once each.
class CharWidths
{
public:
    explicit CharWidths(const QFontMetrics &fm) : m_fm(fm) { }

    // More than `text` takes on one line, added from its characters'
    // advances with a pixel more each (an advance is rounded, a pair may be
    // kerned apart); -1 when a character may be shaped with its neighbours
    // (a mark, a script joined or reordered, a surrogate) or is no letter
    // of one line (a tab, a line separator, a control).
    qint64 boundOf(const QString &text) const
    {
        qint64 total = 0;
        for (const QChar ch : text) {
            const char16_t unit = ch.unicode();
            const bool plain = (unit >= 0x20 && unit < 0x7F) || (unit >= 0xA0 && unit < 0x0590)
                || (unit >= 0x2000 && unit < 0x2070 && unit != 0x2028 && unit != 0x2029);
            if (!plain || ch.isMark())
                return -1;
            auto known = m_widths.constFind(unit);
            if (known == m_widths.constEnd())
                known = m_widths.insert(unit, m_fm.horizontalAdvance(ch));
            total += *known + 1;
        }
        return total;
    }

private:
    const QFontMetrics &m_fm;
    mutable QHash<char16_t, int> m_widths;
};

// Lines `text` takes at `width`, measured so that tens of thousands of cards
// are measured quickly: a text that fits whatever its letters takes one line
// without being shaped; one cut at two lines (a path) that might not fit
// takes both.
int lineCount(const QString &text, const QFont &font, const QFontMetrics &fm, const CharWidths &widths, int width,
              int maxLines)
{
    const bool oneParagraph = !text.contains(QLatin1Char('\n'));
    if (oneParagraph && qint64(text.size()) * fm.maxWidth() <= width)
        return 1;
    if (oneParagraph && maxLines == 2)
        return 2;
    if (oneParagraph) {
        const qint64 bound = widths.boundOf(text);
        if ((bound >= 0 && bound <= width) || fm.horizontalAdvance(text) <= width)
            return 1;
    }
    return qMax(1, int(WrapLabel::linesOf(text, font, width, maxLines).size()));
}

} // namespace

// --------------------------------------------------------------- delegate

class FindingList::Delegate : public QStyledItemDelegate
{
public:
    // Where each part of a card stands, from the line's top left corner.
    struct Geometry
    {
        QRect card;
        QRect picture; // the picture, or the severity's mark
        QRect texts;
        int messageLines = 1;
        int pathLines = 0;
        QList<QRect> buttons;
        int height = 0; // the card and the room below it
    };

    // The card's three fonts and their measures, made once for the view's
    // font: tens of thousands of cards are measured with them.
    struct Fonts
    {
        QFont body;
        QFont bold;
        QFont path;
        QFontMetrics bodyMetrics;
        QFontMetrics boldMetrics;
        QFontMetrics pathMetrics;
        CharWidths bodyWidths;
        CharWidths pathWidths;
        explicit Fonts(const QFont &font)
            : body(font),
              bold(boldFont(font)),
              path(pathFont(font)),
              bodyMetrics(body),
              boldMetrics(bold),
              pathMetrics(path),
              bodyWidths(bodyMetrics),
              pathWidths(pathMetrics)
        {
        }
        Fonts(const Fonts &) = delete;
        Fonts &operator=(const Fonts &) = delete;
    };

    explicit Delegate(FindingList *view) : QStyledItemDelegate(view), m_view(view) { }

    const Fonts &fontsNow() const
    {
        if (!m_fonts || m_fonts->body != m_view->font())
            m_fonts.emplace(m_view->font());
        return *m_fonts;
    }

    Geometry geometryOf(int row, int width) const
    {
        const AuditIssue &issue = m_view->m_model->issueAt(row);
        const Fonts &fonts = fontsNow();
        const int buttons = int(FindingModel::actionsOf(issue).size());
        Geometry g;
        const int inner = qMax(0, width - kPadding.left() - kPadding.right());
        const std::optional<QString> path = issue.filePath();
        const int side = path ? kPicture : kMark;
        const int buttonsWidth = buttons * kButton + buttons * AppTheme::kGapLarge;
        const int textWidth = qMax(1, inner - side - AppTheme::kGapLarge - buttonsWidth);
        g.messageLines = lineCount(issue.message(), fonts.body, fonts.bodyMetrics, fonts.bodyWidths, textWidth, 0);
        int textHeight =
            fonts.boldMetrics.lineSpacing() + kTextSpacing + g.messageLines * fonts.bodyMetrics.lineSpacing();
        if (path) {
            g.pathLines = lineCount(*path, fonts.path, fonts.pathMetrics, fonts.pathWidths, textWidth, kPathLines);
            textHeight += kTextSpacing + g.pathLines * fonts.pathMetrics.lineSpacing();
        }
        const int content = qMax(qMax(side, textHeight), buttons > 0 ? kButton : 0);
        g.card = QRect(0, 0, width, content + kPadding.top() + kPadding.bottom());
        g.picture = QRect(kPadding.left(), kPadding.top(), side, side);
        g.texts = QRect(g.picture.right() + 1 + AppTheme::kGapLarge, kPadding.top(), textWidth, textHeight);
        int x = g.texts.right() + 1;
        for (int i = 0; i < buttons; ++i) {
            x += AppTheme::kGapLarge;
            g.buttons.append(QRect(x, kPadding.top() + (content - kButton) / 2, kButton, kButton));
            x += kButton;
        }
        g.height = g.card.height() + AppTheme::kGap;
        return g;
    }

    // The line's height at the view's width, kept until the width changes;
    // a line not measured yet at that width is given the height of the
    // smallest card until it is (FindingList::measureSome).
    int heightOf(int row, bool measure) const
    {
        const int width = m_view->viewport()->width();
        if (width != m_heightsWidth) {
            m_heights.clear();
            m_heightsWidth = width;
        }
        auto found = m_heights.constFind(row);
        if (found != m_heights.constEnd())
            return *found;
        if (!measure)
            return smallestHeight();
        const int h = geometryOf(row, width).height;
        m_heights.insert(row, h);
        return h;
    }

    int smallestHeight() const
    {
        const Fonts &fonts = fontsNow();
        const int texts = fonts.boldMetrics.lineSpacing() + kTextSpacing + fonts.bodyMetrics.lineSpacing();
        return qMax(qMax(kMark, texts), kButton) + kPadding.top() + kPadding.bottom() + AppTheme::kGap;
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return {m_view->viewport()->width(), heightOf(index.row(), false)};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const AuditIssue &issue = m_view->m_model->issueAt(index.row());
        const SeverityLook &look = lookOf(issue.severity);
        const Geometry g = geometryOf(index.row(), option.rect.width());
        p->save();
        p->translate(option.rect.topLeft());
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(look.border, 1));
        p->setBrush(look.background);
        p->drawRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

        if (const std::optional<QString> path = issue.filePath())
            paintPicture(p, index.row(), g.picture, *path, look);
        else
            severityIcon(issue.severity, look.accent).paint(p, g.picture);

        const Fonts &fonts = fontsNow();
        const QFont &font = fonts.body;
        const QFont &small = fonts.path;
        int y = g.texts.top();
        p->setFont(fonts.bold);
        p->setPen(look.accent);
        const QFontMetrics &bfm = fonts.boldMetrics;
        p->drawText(QRect(g.texts.left(), y, g.texts.width(), bfm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                    bfm.elidedText(issue.category, Qt::ElideRight, g.texts.width()));
        y += bfm.lineSpacing() + kTextSpacing;
        y = paintLines(p, WrapLabel::linesOf(issue.message(), font, g.texts.width()), font, AppTheme::textPrimary,
                       g.texts.left(), y);
        if (const std::optional<QString> path = issue.filePath()) {
            QColor pathColor = look.accent;
            pathColor.setAlpha(160);
            paintLines(p, WrapLabel::linesOf(*path, small, g.texts.width(), kPathLines), small, pathColor,
                       g.texts.left(), y + kTextSpacing);
        }

        const QList<FindingAction> actions = FindingModel::actionsOf(issue);
        const QPoint pointer = m_view->viewport()->mapFromGlobal(QCursor::pos()) - option.rect.topLeft();
        const bool current = m_view->hasFocus() && m_view->currentIndex() == index;
        for (int i = 0; i < actions.size() && i < g.buttons.size(); ++i) {
            const QRect b = g.buttons.at(i);
            if ((option.state & QStyle::State_MouseOver) && b.contains(pointer)) {
                QColor hover = look.accent;
                hover.setAlpha(30);
                p->setPen(Qt::NoPen);
                p->setBrush(hover);
                p->drawRoundedRect(QRectF(b), 6, 6);
            }
            actionIcon(actions.at(i), look.accent)
                .paint(p,
                       QRect(b.center() - QPoint(kButtonIcon / 2 - 1, kButtonIcon / 2 - 1),
                             QSize(kButtonIcon, kButtonIcon)));
            if (current && i == m_view->m_button)
                FocusRing::paint(*p, QRectF(b), 6);
        }
        if (current && actions.isEmpty())
            FocusRing::paint(*p, QRectF(g.card), 10);
        p->restore();
    }

private:
    static int paintLines(QPainter *p, const QStringList &lines, const QFont &font, const QColor &color, int x, int y)
    {
        const QFontMetrics fm(font);
        p->setFont(font);
        p->setPen(color);
        for (const QString &line : lines) {
            p->drawText(x, y + fm.ascent(), line);
            y += fm.lineSpacing();
        }
        return y;
    }

    // The picture fitted whole in its box on the severity's ground, decoded
    // at that size on a worker the first time the card is drawn.
    void paintPicture(QPainter *p, int row, const QRect &box, const QString &path, const SeverityLook &look) const
    {
        const qreal dpr = m_view->devicePixelRatioF();
        const QSize decodeBox(qCeil(box.width() * dpr), qCeil(box.height() * dpr));
        AppImageProvider &provider = AppImageProvider::instance();
        const std::optional<QImage> hit = provider.cached(path, decodeBox);
        p->save();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), 6, 6);
        p->setClipPath(clip);
        p->fillRect(box, look.border);
        if (!hit) {
            m_view->want(row, path, decodeBox);
        } else if (hit->isNull()) {
            const int side = 16;
            LineIcons::brokenPicture(AppTheme::textHint)
                .paint(p, QRect(box.center() - QPoint(side / 2 - 1, side / 2 - 1), QSize(side, side)));
        } else {
            const QSize fitted = hit->size().scaled(box.size(), Qt::KeepAspectRatio);
            p->drawImage(QRect(box.left() + (box.width() - fitted.width()) / 2,
                               box.top() + (box.height() - fitted.height()) / 2, fitted.width(), fitted.height()),
                         *hit);
        }
        p->restore();
    }

    FindingList *m_view;
    mutable std::optional<Fonts> m_fonts;
    mutable QHash<int, int> m_heights;
    mutable int m_heightsWidth = -1;
};

// ------------------------------------------------------------------- view

FindingList::FindingList(FindingModel *model, QWidget *parent)
    : QListView(parent), m_model(model), m_delegate(new Delegate(this))
{
    model->setParent(this);
    setModel(model);
    setItemDelegate(m_delegate);
    setUpGrowingCardView(this);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::setMarkedInside(this);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A picture decoded on a worker: draw the cards again.
    connect(&AppImageProvider::instance(), &AppImageProvider::imageLoaded, viewport(), qOverload<>(&QWidget::update));
}

void FindingList::want(int row, const QString &path, const QSize &box)
{
    m_wanted.append({row, path, box});
    if (m_wanted.size() == 1)
        QMetaObject::invokeMethod(this, &FindingList::requestWanted, Qt::QueuedConnection);
}

void FindingList::requestWanted()
{
    // Asked once the event loop is back, of the cards still in sight: a
    // card drawn while the report was being laid out, or flown past by a
    // fast scroll, costs no decode.
    const QRegion sight = viewport()->visibleRegion();
    for (const Wanted &wanted : std::exchange(m_wanted, {}))
        if (wanted.row < m_model->rowCount() && sight.intersects(pictureRect(wanted.row)))
            AppImageProvider::instance().request(wanted.path, wanted.box);
}

void FindingList::fit()
{
    // The page around scrolls; the list takes the height of its cards at
    // its width. Thousands of cards are measured a part at a time, from the
    // top, one part each turn of the event loop: the first ones are drawn
    // at once, and the window keeps answering while the rest are measured.
    m_measured = 0;
    ++m_fits;
    measureSome(m_fits);
}

void FindingList::measureSome(int fit)
{
    if (fit != m_fits)
        return;
    const int rows = m_model->rowCount();
    const int until = qMin(rows, m_measured + kMeasuredPerTurn);
    for (; m_measured < until; ++m_measured)
        m_delegate->heightOf(m_measured, true);
    int total = 0;
    for (int row = 0; row < rows; ++row)
        total += m_delegate->heightOf(row, false);
    m_height = total;
    setFixedHeight(total);
    updateGeometry();
    doItemsLayout();
    if (m_measured < rows)
        QTimer::singleShot(0, this, [this, fit] { measureSome(fit); });
}

QSize FindingList::sizeHint() const
{
    return {QListView::sizeHint().width(), m_height};
}

QSize FindingList::minimumSizeHint() const
{
    return {0, m_height};
}

void FindingList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    if (viewport()->width() != m_fittedWidth) {
        m_fittedWidth = viewport()->width();
        fit();
    }
}

QRect FindingList::buttonRect(int row, FindingAction action) const
{
    const QModelIndex index = m_model->index(row);
    const int at = int(FindingModel::actionsOf(m_model->issueAt(row)).indexOf(action));
    if (!index.isValid() || at < 0)
        return {};
    const QRect line = visualRect(index);
    return m_delegate->geometryOf(row, line.width()).buttons.value(at).translated(line.topLeft());
}

QRect FindingList::pictureRect(int row) const
{
    const QModelIndex index = m_model->index(row);
    if (!index.isValid() || !m_model->issueAt(row).filePath())
        return {};
    const QRect line = visualRect(index);
    return m_delegate->geometryOf(row, line.width()).picture.translated(line.topLeft());
}

std::optional<std::pair<int, FindingAction>> FindingList::actionAt(const QPoint &at) const
{
    const QModelIndex index = indexAt(at);
    if (!index.isValid())
        return std::nullopt;
    for (const FindingAction action : FindingModel::actionsOf(m_model->issueAt(index.row())))
        if (buttonRect(index.row(), action).contains(at))
            return std::make_pair(index.row(), action);
    return std::nullopt;
}

void FindingList::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    const int buttons = current.isValid() ? int(FindingModel::actionsOf(m_model->issueAt(current.row())).size()) : 0;
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && buttons > 0) {
        m_button = qBound(0, m_button + (event->key() == Qt::Key_Left ? -1 : 1), buttons - 1);
        viewport()->update(visualRect(current));
        event->accept();
        return;
    }
    if (plain
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space
            || event->key() == Qt::Key_Select)) {
        if (buttons > 0 && !event->isAutoRepeat()) {
            const AuditIssue issue = m_model->issueAt(current.row());
            Q_EMIT actionChosen(issue, FindingModel::actionsOf(issue).at(m_button));
        }
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void FindingList::mouseMoveEvent(QMouseEvent *event)
{
    const auto hit = actionAt(event->position().toPoint());
    viewport()->setCursor(hit ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
    // The button under the pointer is drawn lit.
    if (hit != m_hovered) {
        if (m_hovered)
            viewport()->update(visualRect(m_model->index(m_hovered->first)));
        if (hit)
            viewport()->update(visualRect(m_model->index(hit->first)));
        m_hovered = hit;
    }
}

void FindingList::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    if (const auto hit = actionAt(event->position().toPoint())) {
        const AuditIssue issue = m_model->issueAt(hit->first);
        Q_EMIT actionChosen(issue, hit->second);
    }
}

bool FindingList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const auto hit = actionAt(help->pos()))
            QToolTip::showText(help->globalPos(), FindingModel::tipOf(m_model->issueAt(hit->first), hit->second),
                               viewport(), buttonRect(hit->first, hit->second));
        else
            QToolTip::hideText();
        return true;
    }
    return QListView::viewportEvent(event);
}

void FindingList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    m_button = 0;
    if (current.isValid())
        Q_EMIT currentLineMoved(visualRect(current).translated(viewport()->pos()));
}

} // namespace ormelune
