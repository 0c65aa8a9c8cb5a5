/*
 * Shows a text folded to a few lines, with a label that opens and folds it again. Length is judged
 * once, in the constructor; only a long text gets the pointing cursor and event filters, which
 * turn a left click on the text or the label into toggle().
 */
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
    // Strictly above the limit: 100 characters once trimmed stay short, 101 are long. QString
    // counts UTF-16 units, so an emoji often counts for two.
    return text.trimmed().size() > kLongAbove;
}

void ExpandableText::toggle()
{
    if (!m_long)
        return;
    m_expanded = !m_expanded;
    // Unfolding passes 0 instead of a line count.
    m_text->setMaxLines(m_expanded ? 0 : kFoldedLines);
    m_toggle->setText(m_expanded ? QStringLiteral("Voir moins ▲") : QStringLiteral("Voir plus ▼"));
    // The height wanted has changed, so the parent layout must ask for it again.
    updateGeometry();
}

bool ExpandableText::eventFilter(QObject *watched, QEvent *event)
{
    // Acts on release of the left button; true stops the event there, and everything else goes on
    // to the base class.
    if ((watched == m_toggle || watched == m_text) && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ormelune
