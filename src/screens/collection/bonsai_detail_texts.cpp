#include "screens/collection/bonsai_detail_texts.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace ormelune {

namespace {

QTextOption wrapOption()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The lines of `text` laid out at `width`.
struct Laid
{
    QList<QPair<int, int>> lines; // start, length
};

Laid layOut(const QString &text, const QFont &font, int width)
{
    Laid laid;
    if (text.isEmpty() || width <= 0)
        return laid;
    // Line breaks of the text are kept; QTextLayout wants them as U+2028.
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font);
    layout.setTextOption(wrapOption());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        laid.lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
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
    if (width != m_countedWidth || font() != m_countedFont) {
        m_countedWidth = width;
        m_countedFont = font();
        m_countedLines = int(layOut(m_text, font(), width).lines.size());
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
    return {qMin(fontMetrics().horizontalAdvance(m_text), 400), height()};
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
    const Laid laid = layOut(m_text, font(), width());
    const int shown = m_maxLines > 0 ? qMin<int>(m_maxLines, laid.lines.size()) : int(laid.lines.size());
    for (int i = 0; i < shown; ++i) {
        QString line;
        if (i == shown - 1 && shown < laid.lines.size()) {
            // The last line shown carries the rest of the text, cut.
            line = m_text.mid(laid.lines[i].first);
            line.replace(QLatin1Char('\n'), QLatin1Char(' '));
            line = fontMetrics().elidedText(line, Qt::ElideRight, width());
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

ExpandableText::ExpandableText(const QString &text, QWidget *parent) : QWidget(parent)
{
    m_long = isLong(text);
    m_text = new ClampedText(text, kFoldedLines, this);
    m_text->setObjectName(QStringLiteral("expandableTextBody"));
    m_toggle = new QLabel(QStringLiteral("Voir plus ▼"), this);
    m_toggle->setObjectName(QStringLiteral("expandableTextToggle"));
    m_toggle->setStyleSheet(
        AppTheme::css(QStringLiteral("font-style: italic; font-size: @fontSmall; color: @secondary;")));
    m_toggle->setVisible(m_long);
    if (m_long) {
        m_toggle->setCursor(Qt::PointingHandCursor);
        m_text->setCursor(Qt::PointingHandCursor);
        m_toggle->installEventFilter(this);
        ClickableCard::install(m_toggle);
        m_text->installEventFilter(this);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_text);
    layout->addWidget(m_toggle);
}

bool ExpandableText::isLong(const QString &text)
{
    return text.trimmed().size() > kLongAbove;
}

void ExpandableText::toggle()
{
    if (!m_long)
        return;
    m_expanded = !m_expanded;
    m_text->setMaxLines(m_expanded ? 0 : kFoldedLines);
    m_toggle->setText(m_expanded ? QStringLiteral("Voir moins ▲") : QStringLiteral("Voir plus ▼"));
    updateGeometry();
}

bool ExpandableText::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_toggle || watched == m_text) && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ormelune
