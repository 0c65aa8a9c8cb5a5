/*
 * Builds the labels and paints the tree pictures used by the group entry screen and its lists,
 * without keeping any state. sectionTitle goes through plain, so both show their text literally,
 * never as markup. paintAvatar ends in one of three ways: the cropped cover, a grey disc while a
 * cover path has no usable image, or a letter on a pale disc when the path is empty.
 */
#include "screens/catalogue/group_entry_widgets.h"

#include "widgets/app_theme.h"
#include "widgets/cropped_pictures.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace ormelune {

namespace GroupEntryWidgets {

QString colourStyle(const QColor &c)
{
    return QStringLiteral("color: %1;").arg(c.name());
}

QLabel *plain(const QString &text, QWidget *parent, const QString &style)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *label = plain(
        text, parent, AppTheme::css(QStringLiteral("font-weight: bold; font-size: @fontBodyLarge; color: @textDark;")));
    label->setContentsMargins(0, 8, 0, 2);
    return label;
}

void paintAvatar(QPainter *p, const QRect &area, const QString &cover, const QString &letter, CroppedPictures *pictures,
                 const QWidget *view)
{
    QPainterPath round;
    round.addEllipse(QRectF(area));
    if (!cover.isEmpty()) {
        const qreal dpr = view ? view->devicePixelRatioF() : 1.0;
        // A null `pictures` gives an optional that holds a null image, so the grey disc is drawn
        // and not the letter.
        const std::optional<QImage> image =
            pictures ? pictures->picture(cover, area.size(), dpr, area.width() / 2.0) : QImage();
        if (image && !image->isNull()) {
            p->drawImage(area.topLeft(), *image);
            return;
        }
        // Its ground while it is made; kept when it cannot be read.
        p->fillPath(round, kLightGrey);
        return;
    }
    // The bold font and the pen must not leak into what the caller draws next.
    p->save();
    p->fillPath(round, AppTheme::indigoPale);
    QFont bold = p->font();
    bold.setBold(true);
    p->setFont(bold);
    p->setPen(AppTheme::indigoDark);
    p->drawText(area, Qt::AlignCenter, letter);
    p->restore();
}

} // namespace GroupEntryWidgets

} // namespace ormelune
