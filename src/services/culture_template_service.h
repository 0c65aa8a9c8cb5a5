#pragma once

// Care programmes applied to trees: tops up their planned works and grouped
// reminders. Start-up calls refreshActiveLinks before the first page.
class CultureTemplateService
{
public:
    static CultureTemplateService &instance();

    // Nothing to top up until care programmes can be applied.
    void refreshActiveLinks();

private:
    CultureTemplateService() = default;
};
