#include "screens/catalogue/group_entry_widgets.h"

#include "services/photos/app_image_provider.h"
#include "widgets/app_theme.h"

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

void paintAvatar(QPainter *p, const QRect &area, const QString &cover, const QString &letter, const QWidget *view)
{
    QPainterPath round;
    round.addEllipse(QRectF(area));
    if (!cover.isEmpty()) {
        auto &provider = AppImageProvider::instance();
        const qreal dpr = view ? view->devicePixelRatioF() : 1.0;
        const QSize decode = area.size() * dpr * 2;
        p->fillPath(round, kLightGrey);
        if (const std::optional<QImage> image = provider.cached(cover, decode)) {
            if (!image->isNull()) {
                // Filled and centred, cut to the round.
                const QSizeF s = QSizeF(image->size()).scaled(QSizeF(area.size()), Qt::KeepAspectRatioByExpanding);
                p->save();
                p->setClipPath(round);
                p->setRenderHint(QPainter::SmoothPixmapTransform);
                p->drawImage(QRectF(area.center().x() + 0.5 - s.width() / 2, area.center().y() + 0.5 - s.height() / 2,
                                    s.width(), s.height()),
                             *image);
                p->restore();
            }
            return;
        }
        provider.request(cover, decode);
        return;
    }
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
