/*
 * Lays out a wrapping message beside a close button and removes itself when that button is
 * clicked. Escape on the button goes through the same click, so both ways of closing emit
 * dismissed() and delete the banner.
 */
#include "widgets/notice_banner.h"

#include "widgets/app_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace ormelune {

NoticeBanner::NoticeBanner(const QString &text, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("noticeBanner"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(AppTheme::css(QStringLiteral("QFrame#noticeBanner { background: @warningBackground; "
                                               "border-bottom: 1px solid @warningBorder; }")));

    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("noticeBannerText"));
    // Markup in the message is shown as typed rather than interpreted.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setStyleSheet(AppTheme::css(QStringLiteral("color: @textPrimary; font-size: @fontBody;")));

    m_close = new QPushButton(QStringLiteral("Fermer"), this);
    m_close->setObjectName(QStringLiteral("noticeBannerClose"));
    AppTheme::setRole(m_close, AppTheme::Role::TextButton);
    connect(m_close, &QPushButton::clicked, this, [this] {
        // Hidden at once, while deletion waits for the event loop: the button is a child of the
        // banner and is still delivering its click.
        hide();
        Q_EMIT dismissed();
        deleteLater();
    });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 12, 10);
    layout->setSpacing(AppTheme::kGapLarge);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_close, 0, Qt::AlignTop);
}

void NoticeBanner::keyPressEvent(QKeyEvent *event)
{
    // Escape with a modifier, or with the focus on the text, goes on to QFrame.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_close->hasFocus()) {
        m_close->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

QString NoticeBanner::text() const
{
    return m_text->text();
}

} // namespace ormelune
