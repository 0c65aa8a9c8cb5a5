/*
 * Small helpers that keep no state: a list clean-up, a label maker and a lookup by uuid.
 */
#include "widgets/work_dialog_parts.h"
#include "widgets/app_theme.h"

#include <QLabel>
#include <algorithm>

namespace ormelune {

namespace WorkDialogParts {

QList<int> distinctAscending(QList<int> days)
{
    // std::unique drops only equal neighbours, so the sort must come first: {7, 1, 7} becomes {1,
    // 7, 7}, then {1, 7}.
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

QLabel *boldText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    AppTheme::setRole(label, AppTheme::Role::Strong);
    label->setAlignment(Qt::AlignLeft);
    return label;
}

// The result points into `types` itself, so it holds only while the caller's list lives unchanged.
const TacheType *loadedType(const QList<TacheType> &types, const std::optional<QString> &uuid)
{
    if (!uuid || uuid->isEmpty())
        return nullptr;
    for (const TacheType &t : types)
        if (t.uuid() == *uuid)
            return &t;
    return nullptr;
}

} // namespace WorkDialogParts

} // namespace ormelune
