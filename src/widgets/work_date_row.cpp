/*
 * Builds a single row in which the label takes the spare width and the flat button keeps its own
 * size beside it. Nothing is connected here: the text to show and the reaction to a click come
 * from the code that holds the row.
 */
#include "widgets/work_date_row.h"

#include "widgets/app_theme.h"
#include "widgets/line_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ormelune {

WorkDateRow::WorkDateRow(QWidget *parent, const QString &objectName) : QWidget(parent)
{
    // With "date" as the name, the children are found as "date" and "dateChange".
    setObjectName(objectName + QStringLiteral("Row"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setObjectName(objectName);
    m_label->setTextFormat(Qt::PlainText);
    h->addWidget(m_label, 1);
    m_change = new QPushButton(LineIcons::calendar(AppTheme::secondary), QStringLiteral("Changer"), this);
    m_change->setObjectName(objectName + QStringLiteral("Change"));
    m_change->setCursor(Qt::PointingHandCursor);
    m_change->setStyleSheet(
        AppTheme::css(QStringLiteral("QPushButton { background: transparent; color: @secondary; border: none;"
                                     " padding: 4px 8px; font-weight: 600; }")));
    h->addWidget(m_change);
}

} // namespace ormelune
