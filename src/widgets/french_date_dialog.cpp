#include "widgets/french_date_dialog.h"

#include "widgets/app_theme.h"
#include "widgets/line_icons.h"
#include "widgets/overlay_dialog.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {

struct PickState
{
    QDate initial;
    QDate first;
    QDate last;
    std::optional<QDate> picked;
    bool accepted = false;

    bool inRange(const QDate &day) const { return day.isValid() && day >= first && day <= last; }
    // The answer "OK" gives: a day the user picked, else the initial day
    // when the range allows it, else none (the stored day stays as it is).
    std::optional<QDate> answer() const
    {
        if (!accepted)
            return std::nullopt;
        if (picked)
            return picked;
        if (inRange(initial))
            return initial;
        return std::nullopt;
    }
};

} // namespace

QString FrenchDateDialog::format(const QDate &day) { return day.toString(QStringLiteral("dd/MM/yyyy")); }

OverlayDialog *FrenchDateDialog::pick(QWidget *context, const QDate &initial, const QDate &first, const QDate &last,
                                      std::function<void(std::optional<QDate> day)> onResult, const QString &title)
{
    auto state = std::make_shared<PickState>();
    state->initial = initial;
    state->first = first;
    state->last = last.isValid() && first.isValid() && last < first ? first : last;

    auto *dialog = new OverlayDialog(context);
    dialog->setObjectName(QStringLiteral("frenchDateDialog"));
    dialog->setPanelSizer([](QSize window) { return QSize(qMin(380, window.width() - 24), qMin(470, window.height() - 24)); });

    auto *heading = new QLabel(title, dialog->panel());
    heading->setObjectName(QStringLiteral("dateDialogTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(AppTheme::css(QStringLiteral("color: @secondary; font-size: @fontBody;")));

    auto *shown = new QLabel(initial.isValid() ? format(initial) : QStringLiteral("—"), dialog->panel());
    shown->setObjectName(QStringLiteral("dateDialogShown"));
    shown->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 600;"));

    auto *calendar = new QCalendarWidget(dialog->panel());
    calendar->setObjectName(QStringLiteral("dateDialogCalendar"));
    calendar->setLocale(QLocale(QLocale::French, QLocale::France));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    calendar->setGridVisible(false);
    if (state->first.isValid())
        calendar->setMinimumDate(state->first);
    if (state->last.isValid())
        calendar->setMaximumDate(state->last);
    if (state->inRange(initial))
        calendar->setSelectedDate(initial);
    if (initial.isValid())
        calendar->setCurrentPage(initial.year(), initial.month());
    // Weekends in the ordinary ink: red means "late" everywhere else.
    QTextCharFormat weekend;
    weekend.setForeground(QColor(Qt::black));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    if (auto *prev = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_prevmonth")))
        prev->setIcon(LineIcons::chevron(true, Qt::white));
    if (auto *next = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(LineIcons::chevron(false, Qt::white));
    calendar->setStyleSheet(AppTheme::css(QStringLiteral(
        "#qt_calendar_navigationbar { background: @primary; }"
        "#qt_calendar_navigationbar QToolButton { color: white; background: transparent; font-weight: 600;"
        " padding: 4px 8px; }"
        "#qt_calendar_navigationbar QSpinBox { padding: 2px 4px; border-radius: 6px; }"
        "QCalendarWidget QAbstractItemView:enabled { selection-background-color: @primary;"
        " selection-color: white; }"
        "QCalendarWidget QAbstractItemView:disabled { color: @border; }")));

    // Only what the user does counts as picking; the set-up above does not.
    QObject::connect(calendar, &QCalendarWidget::selectionChanged, dialog, [state, calendar, shown] {
        state->picked = calendar->selectedDate();
        shown->setText(format(*state->picked));
    });

    auto *cancel = new QPushButton(QStringLiteral("Annuler"), dialog->panel());
    cancel->setObjectName(QStringLiteral("dateDialogCancel"));
    cancel->setAutoDefault(false);
    AppTheme::setRole(cancel, AppTheme::Role::TextButton);
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog->panel());
    ok->setObjectName(QStringLiteral("dateDialogOk"));
    ok->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, state] {
        state->accepted = true;
        dialog->accept();
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);

    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(AppTheme::gap);
    layout->addWidget(heading);
    layout->addWidget(shown);
    layout->addWidget(calendar, 1);
    layout->addLayout(buttons);

    QObject::connect(dialog, &QDialog::finished, context, [state, onResult](int) {
        if (onResult)
            onResult(state->answer());
    });
    dialog->setFocusProxy(calendar);
    dialog->open();
    return dialog;
}
