#pragma once

#include "widgets/screen_page.h"

#include <QDateTime>
#include <optional>

// The calendar of every planned work. A given tree becomes its filter and a
// given date its selected day.
class CalendrierGlobalScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit CalendrierGlobalScreen(std::optional<QString> bonsaiUuid = std::nullopt,
                                    std::optional<QDateTime> focusDate = std::nullopt, QWidget *parent = nullptr);

    std::optional<QString> bonsaiUuid() const { return m_bonsaiUuid; }
    std::optional<QDateTime> focusDate() const { return m_focusDate; }

private:
    std::optional<QString> m_bonsaiUuid;
    std::optional<QDateTime> m_focusDate;
};
