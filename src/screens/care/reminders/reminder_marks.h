#pragma once

#include <QColor>
#include <QIcon>

namespace ormelune {

// The reminders page's small marks, drawn in code like the shared line icons.
namespace ReminderMarks {

enum class Mark
{
    List,
    Refresh,
    Clock,
    Timer,
    Info,
    Trash
};

QIcon icon(Mark mark, const QColor &color);

} // namespace ReminderMarks

} // namespace ormelune
