/*
 * Hands out one shared service whose link refresh does nothing.
 */
#include "services/culture_template_service.h"

CultureTemplateService &CultureTemplateService::instance()
{
    static CultureTemplateService service;
    return service;
}

void CultureTemplateService::refreshActiveLinks() {}
