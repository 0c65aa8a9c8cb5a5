/*
 * Lays out a stretching text label beside a close button, in a frame that stays hidden until a
 * message arrives. showMessage replaces the label's text and reveals the frame, so a second
 * message overwrites the first instead of queueing behind it. The button hides the frame, then
 * emits dismissed; the text stays readable through text() after that.
 */
#include "screens/shell/alert_banner.h"

#include "widgets/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ormelune {

AlertBanner::AlertBanner(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("alertBanner"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(AppTheme::css(QStringLiteral("#alertBanner { background: @errorBackground; "
                                               "border-bottom: 2px solid @error; }")));

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("alertBannerText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    // A folder named in the message can be copied into a file manager.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setStyleSheet(AppTheme::css(QStringLiteral("color: @textDark; font-size: @fontBody;")));
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_close = new QPushButton(QStringLiteral("Fermer"), this);
    m_close->setObjectName(QStringLiteral("alertBannerClose"));
    m_close->setToolTip(QStringLiteral("Fermer ce message"));
    // Hiding comes before the signal, so a directly connected slot that calls showMessage leaves
    // the banner visible with its new text.
    connect(m_close, &QPushButton::clicked, this, [this] {
        hide();
        Q_EMIT dismissed();
    });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(AppTheme::kPageMargin, AppTheme::kGapLarge, AppTheme::kPageMargin, AppTheme::kGapLarge);
    layout->setSpacing(AppTheme::kGapLarge);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_close, 0, Qt::AlignTop);
    // An explicit hide keeps the banner out of sight when its parent is shown; showMessage brings
    // it back.
    hide();
}

void AlertBanner::showMessage(const QString &message)
{
    m_text->setText(message);
    show();
}

QString AlertBanner::text() const
{
    return m_text->text();
}

} // namespace ormelune
