#include "widgets/clamped_text.h"

#include "utils/visible_characters.h"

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

Laid layOut(const QString &text, const QFont &font, int width, int maxLines)
{
    Laid laid;
    if (text.isEmpty() || width <= 0)
        return laid;
    // No character is narrower than a pixel but those that join others: a
    // line holds at most a width's worth, and only that much is read.
    qsizetype end = maxLines > 0
        ? qMin<qsizetype>(text.size(), qsizetype(maxLines + 1) * (width + 1))
        : VisibleCharacters::fittingEnd(text, ClampedText::kMostShown, VisibleCharacters::kPictureWeight);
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
    if (event->type() == QEvent::FontChange)
        fitHeight();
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
        m_countedLines = int(layOut(m_text, font(), width, m_maxLines).lines.size());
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
    // No wider than 400 pixels: no more than 401 characters are measured.
    return {qMin(fontMetrics().horizontalAdvance(m_text.left(401)), 400), height()};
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
    const Laid laid = layOut(m_text, font(), width(), m_maxLines);
    const int shown = m_maxLines > 0 ? qMin<int>(m_maxLines, laid.lines.size()) : int(laid.lines.size());
    const bool left = shown < laid.lines.size() || laid.more;
    for (int i = 0; i < shown; ++i) {
        QString line;
        if (i == shown - 1 && left) {
            // The last line shown carries what follows, cut: a line's worth
            // of it is enough to fill the width.
            line = m_text.mid(laid.lines[i].first, 2 * qsizetype(width() + 1));
            line.replace(QLatin1Char('\n'), QLatin1Char(' '));
            const QString elided = fontMetrics().elidedText(line, Qt::ElideRight, width());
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
