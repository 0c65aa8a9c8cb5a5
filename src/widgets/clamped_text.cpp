#include "widgets/clamped_text.h"

#include "utils/visible_characters.h"
#include "widgets/shown_text.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace ormelune {

namespace {

qint64 g_laidOut = 0;

QTextOption wrapOption()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The lines of `text` laid out at `width`: no more than one past
// `maxLines` when set, else the lines of its first kMostShown characters.
struct Laid
{
    QList<QPair<int, int>> lines; // start, length
    bool more = false;            // text is left after the last line laid out
};

// The lines of the first `end` code units of `text`.
Laid layOutStart(const QString &text, const QFont &font, int width, int maxLines, qsizetype end)
{
    Laid laid;
    if (end < text.size() && end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    // Line breaks of the text are kept; QTextLayout wants them as U+2028.
    QString shown = text.left(end);
    g_laidOut += shown.size();
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font);
    layout.setTextOption(wrapOption());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        laid.lines.append({line.textStart(), line.textLength()});
        if (maxLines > 0 && laid.lines.size() > maxLines)
            break;
    }
    layout.endLayout();
    laid.more = end < text.size();
    return laid;
}

Laid layOut(const QString &text, const QFont &font, int width, int maxLines)
{
    if (text.isEmpty() || width <= 0)
        return {};
    if (maxLines <= 0)
        return layOutStart(
            text, font, width, maxLines,
            VisibleCharacters::fittingEnd(text, ClampedText::kMostShown, VisibleCharacters::kPictureWeight));
    // No character is narrower than a pixel but those that join others: a
    // line holds at most a width's worth. Most are far wider (an emoji
    // takes some twenty pixels, and each one laid out is drawn from its
    // picture to be measured), so the start of the text is laid out first,
    // and more of it only while the lines it fills do not reach the lines
    // shown.
    const qsizetype most = qMin<qsizetype>(text.size(), qsizetype(maxLines + 1) * (width + 1));
    for (qsizetype end = qMin<qsizetype>(most, qsizetype(maxLines + 1) * (width / 8 + 2));;
         end = qMin<qsizetype>(most, end * 4)) {
        Laid laid = layOutStart(text, font, width, maxLines, end);
        if (laid.lines.size() > maxLines || end >= most)
            return laid;
    }
}

} // namespace

ClampedText::ClampedText(const QString &text, int maxLines, QWidget *parent)
    : QWidget(parent), m_text(text), m_maxLines(maxLines)
{
    // The height follows the width through a fixed height set at each
    // resize rather than through height-for-width: a list of a thousand
    // cards would otherwise measure every text again at each change.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fitHeight();
}

qint64 ClampedText::laidOutForTesting()
{
    return g_laidOut;
}

void ClampedText::fitHeight()
{
    const int h = heightForWidth(width() > 0 ? width() : 400);
    if (height() != h || minimumHeight() != h)
        setFixedHeight(h);
}

void ClampedText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

void ClampedText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_hintWidth = -1;
        fitHeight();
    }
}

void ClampedText::setMaxLines(int maxLines)
{
    m_maxLines = maxLines;
    fitHeight();
    update();
}

int ClampedText::lineCountFor(int width) const
{
    // Layouts ask again and again while a long list is placed: the answer
    // for the last width is kept.
    if (width != m_countedWidth || font() != m_countedFont || m_maxLines != m_countedMaxLines) {
        m_countedWidth = width;
        m_countedFont = font();
        m_countedMaxLines = m_maxLines;
        const Laid laid = layOut(m_text, font(), width, m_maxLines);
        m_countedLines = int(laid.lines.size());
        m_countedStarts = laid.lines;
        m_countedMore = laid.more;
    }
    return m_countedLines;
}

int ClampedText::heightForWidth(int width) const
{
    int lines = lineCountFor(width);
    if (m_maxLines > 0)
        lines = qMin(lines, m_maxLines);
    return qMax(1, lines) * fontMetrics().lineSpacing();
}

QSize ClampedText::sizeHint() const
{
    // No wider than 400 pixels: no more than 401 characters are measured,
    // and fewer while they reach that width (an emoji is measured from its
    // picture).
    if (m_hintWidth >= 0)
        return {m_hintWidth, height()};
    int wide = 0;
    for (qsizetype end = 52;; end *= 4) {
        wide = fontMetrics().horizontalAdvance(m_text.left(qMin<qsizetype>(end, 401)));
        if (wide >= 400 || end >= qMin<qsizetype>(m_text.size(), 401))
            break;
    }
    m_hintWidth = qMin(wide, 400);
    return {m_hintWidth, height()};
}

QSize ClampedText::minimumSizeHint() const
{
    return {40, height()};
}

const QStringList &ClampedText::paintedLines()
{
    if (m_paintedWidth == width() && m_paintedFont == font() && m_paintedMaxLines == m_maxLines)
        return m_painted;
    m_paintedWidth = width();
    m_paintedFont = font();
    m_paintedMaxLines = m_maxLines;
    m_painted.clear();
    lineCountFor(width());
    Laid laid;
    laid.lines = m_countedStarts;
    laid.more = m_countedMore;
    const int shown = m_maxLines > 0 ? qMin<int>(m_maxLines, laid.lines.size()) : int(laid.lines.size());
    const bool left = shown < laid.lines.size() || laid.more;
    for (int i = 0; i < shown; ++i) {
        QString line;
        if (i == shown - 1 && left) {
            // The last line shown carries what follows, cut: the line as laid
            // out and a little more is enough to fill the width.
            line = m_text.mid(laid.lines[i].first, laid.lines[i].second + 2 * qsizetype(width() / 8 + 2));
            line.replace(QLatin1Char('\n'), QLatin1Char(' '));
            const QString elided = ShownText::elided(fontMetrics(), line, width());
            line = elided.endsWith(QChar(0x2026))
                ? elided
                : fontMetrics().elidedText(line + QChar(0x2026), Qt::ElideRight, width());
        } else {
            line = m_text.mid(laid.lines[i].first, laid.lines[i].second);
            while (line.endsWith(QLatin1Char('\n')))
                line.chop(1);
        }
        m_painted.append(line);
    }
    return m_painted;
}

void ClampedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const int spacing = fontMetrics().lineSpacing();
    const QStringList &lines = paintedLines();
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRect(0, i * spacing, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, lines.at(i));
}

} // namespace ormelune
