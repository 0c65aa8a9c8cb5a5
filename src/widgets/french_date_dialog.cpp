#include "widgets/french_date_dialog.h"

#include "utils/french_dates.h"
#include "utils/french_locale.h"
#include "widgets/app_theme.h"
#include "widgets/line_icons.h"
#include "widgets/overlay_dialog.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace ormelune {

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

// A day typed as dd/MM/yyyy (one-digit day and month accepted); invalid
// for anything else.
QDate parseTyped(const QString &text)
{
    const QString trimmed = text.trimmed();
    QDate day = QDate::fromString(trimmed, FrenchDates::dayFormat());
    if (!day.isValid())
        day = QDate::fromString(trimmed, QStringLiteral("d/M/yyyy"));
    return day;
}

QString typedProblem(const QDate &day, const PickState &state)
{
    if (!day.isValid())
        return QStringLiteral("❌ Date non reconnue : saisissez-la sous la forme jj/mm/aaaa.");
    if (!state.inRange(day))
        return QStringLiteral("❌ Cette date est hors de la plage permise (du %1 au %2).")
            .arg(FrenchDates::day(state.first), FrenchDates::day(state.last));
    return {};
}

} // namespace

namespace {

// The month calendar of the range of `state`, on `initial`'s month.
QCalendarWidget *makeCalendar(QWidget *panel, const PickState &state, const QDate &initial)
{
    auto *calendar = new QCalendarWidget(panel);
    calendar->setObjectName(QStringLiteral("dateDialogCalendar"));
    calendar->setLocale(FrenchLocale::locale());
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    calendar->setGridVisible(false);
    // Space or a digit on the grid opened Qt's own in-grid editor, showing
    // today rather than the day chosen: days are typed in the field above.
    calendar->setDateEditEnabled(false);
    // Tab leaves the grid for the buttons instead of walking its cells (the
    // arrows do that).
    if (auto *grid = calendar->findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview")))
        grid->setTabKeyNavigation(false);
    // The month and the year of the header are reached by Tab too.
    auto *monthButton = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    auto *yearButton = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton"));
    for (QToolButton *header : {monthButton, yearButton})
        if (header)
            header->setFocusPolicy(Qt::StrongFocus);
    if (state.first.isValid())
        calendar->setMinimumDate(state.first);
    if (state.last.isValid())
        calendar->setMaximumDate(state.last);
    if (state.inRange(initial))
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
    return calendar;
}

// The calendar, the day shown and the typed field follow one another.
void connectPicking(OverlayDialog *dialog, const std::shared_ptr<PickState> &state, QCalendarWidget *calendar,
                    QLabel *shown, QLineEdit *typed, QLabel *typedError)
{
    // Only what the user does counts as picking; the calendar's set-up,
    // done before, does not.
    QObject::connect(calendar, &QCalendarWidget::selectionChanged, dialog, [state, calendar, shown, typed] {
        state->picked = calendar->selectedDate();
        shown->setText(FrenchDates::day(*state->picked));
        // The field follows the calendar, except while it is being typed in.
        if (parseTyped(typed->text()) != *state->picked) {
            typed->setText(FrenchDates::day(*state->picked));
            typed->setModified(false);
        }
    });
    // Another month or year keeps the day number (the 31st becomes the last
    // day of a shorter month): the day shown is the day answered.
    QObject::connect(calendar, &QCalendarWidget::currentPageChanged, dialog, [state, calendar](int year, int month) {
        const QDate selected = calendar->selectedDate();
        if (!selected.isValid() || (selected.year() == year && selected.month() == month))
            return;
        const QDate firstOfMonth(year, month, 1);
        QDate moved(year, month, qMin(selected.day(), firstOfMonth.daysInMonth()));
        if (state->first.isValid() && moved < state->first)
            moved = state->first;
        if (state->last.isValid() && moved > state->last)
            moved = state->last;
        calendar->setSelectedDate(moved);
    });
    // A typed day moves the calendar as soon as it reads as a day of the range.
    QObject::connect(typed, &QLineEdit::textEdited, dialog, [state, calendar, typedError](const QString &text) {
        typedError->hide();
        const QDate day = parseTyped(text);
        if (state->inRange(day)) {
            calendar->setCurrentPage(day.year(), day.month());
            calendar->setSelectedDate(day);
        }
    });
}

} // namespace

OverlayDialog *FrenchDateDialog::pick(QWidget *context, const QDate &initial, const QDate &first, const QDate &last,
                                      std::function<void(std::optional<QDate> day)> onResult, const QString &title)
{
    // The day shown is the day answered: another month or year keeps the
    // chosen day number, and a day can be typed as dd/MM/yyyy. Enter answers
    // as "OK" does.
    auto state = std::make_shared<PickState>();
    state->initial = initial;
    state->first = first;
    state->last = last.isValid() && first.isValid() && last < first ? first : last;

    auto *dialog = new OverlayDialog(context);
    dialog->setObjectName(QStringLiteral("frenchDateDialog"));
    dialog->setPanelSizer(
        [](QSize window) { return QSize(qMin(380, window.width() - 24), qMin(470, window.height() - 24)); });

    auto *heading = new QLabel(title, dialog->panel());
    heading->setObjectName(QStringLiteral("dateDialogTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(AppTheme::css(QStringLiteral("color: @secondary; font-size: @fontBody;")));

    auto *shown = new QLabel(initial.isValid() ? FrenchDates::day(initial) : QStringLiteral("—"), dialog->panel());
    shown->setObjectName(QStringLiteral("dateDialogShown"));
    shown->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 600;"));

    auto *calendar = makeCalendar(dialog->panel(), *state, initial);
    auto *monthButton = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    auto *yearButton = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton"));

    // Only what the user does counts as picking; the set-up above does not.
    auto *typed = new QLineEdit(initial.isValid() ? FrenchDates::day(initial) : QString(), dialog->panel());
    typed->setObjectName(QStringLiteral("dateDialogInput"));
    typed->setPlaceholderText(QStringLiteral("jj/mm/aaaa"));
    typed->setToolTip(QStringLiteral("Saisir une date sous la forme jj/mm/aaaa"));
    typed->setMaxLength(10);

    auto *typedError = new QLabel(dialog->panel());
    typedError->setObjectName(QStringLiteral("dateDialogInputError"));
    typedError->setWordWrap(true);
    typedError->setStyleSheet(AppTheme::css(QStringLiteral("color: @errorDark; font-size: @fontSmall;")));
    typedError->hide();

    connectPicking(dialog, state, calendar, shown, typed, typedError);

    auto *cancel = new QPushButton(QStringLiteral("Annuler"), dialog->panel());
    cancel->setObjectName(QStringLiteral("dateDialogCancel"));
    AppTheme::setRole(cancel, AppTheme::Role::TextButton);
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog->panel());
    ok->setObjectName(QStringLiteral("dateDialogOk"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->setMainAction(ok);
    const auto confirm = [dialog, state, typed, typedError] {
        // A typed text that is no day of the range is said, not dropped.
        if (typed->isModified()) {
            const QDate day = parseTyped(typed->text());
            const QString problem = typedProblem(day, *state);
            if (!problem.isEmpty()) {
                typedError->setText(problem);
                typedError->show();
                typed->setFocus(Qt::OtherFocusReason);
                typed->selectAll();
                return;
            }
        }
        state->accepted = true;
        dialog->accept();
    };
    QObject::connect(ok, &QPushButton::clicked, dialog, confirm);
    // Enter on the day grid is taken by the calendar itself.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, confirm);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);

    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(AppTheme::kGap);
    layout->addWidget(heading);
    layout->addWidget(shown);
    layout->addWidget(typed);
    layout->addWidget(typedError);
    layout->addWidget(calendar, 1);
    layout->addLayout(buttons);

    QObject::connect(dialog, &QDialog::finished, context, [state, onResult](int) {
        if (onResult)
            onResult(state->answer());
    });
    // Typing belongs in the field; the arrows still walk the grid after Tab.
    QWidget *beforeGrid = typed;
    for (QToolButton *header : {monthButton, yearButton})
        if (header) {
            QWidget::setTabOrder(beforeGrid, header);
            beforeGrid = header;
        }
    QWidget::setTabOrder(beforeGrid, calendar);
    QWidget::setTabOrder(calendar, cancel);
    QWidget::setTabOrder(cancel, ok);
    typed->selectAll();
    dialog->setFocusProxy(typed);
    dialog->open();
    return dialog;
}

} // namespace ormelune
