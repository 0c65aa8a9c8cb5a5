/*
 * Lays out a heading, a scrolling area and a row of two buttons inside the overlay's panel.
 * Derived dialogs fill the layout returned by content(), and the buttons stay in view because they
 * lie outside the scroll area.
 */
#include "screens/care/calendar/calendar_work_dialog.h"

#include "screens/care/calendar/calendar_look.h"
#include "widgets/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

CalendarWorkDialog::CalendarWorkDialog(QWidget *context, const QString &title, const QString &name)
    : OverlayDialog(context)
{
    setObjectName(name);
    // Caps the panel at 480 by 620 and keeps a margin in small windows: one of 400 by 600 gives
    // 368 by 552.
    setPanelSizer(
        [](QSize window) { return QSize(std::min(480, window.width() - 32), std::min(620, window.height() - 48)); });
    auto *outer = new QVBoxLayout(panel());
    outer->setContentsMargins(20, 16, 20, 12);
    auto *heading = new QLabel(title, panel());
    AppTheme::setRole(heading, AppTheme::Role::SectionTitle);
    outer->addWidget(heading);
    auto *scroll = new QScrollArea(panel());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent, this widget is owned by the scroll area from setWidget on.
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("dialogContent"));
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#dialogContent { background: white; }"));
    m_content = new QVBoxLayout(inner);
    m_content->setContentsMargins(0, 8, 0, 8);
    m_content->setSpacing(10);
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Annuler"), panel());
    m_cancel->setFlat(true);
    m_cancel->setStyleSheet(CalendarLook::textButtonStyle());
    m_save = new QPushButton(QStringLiteral("Enregistrer"), panel());
    setSaveAction(m_save);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    outer->addLayout(buttons);
    // Only cancelling is wired here; saving does nothing until a slot is connected.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace ormelune
