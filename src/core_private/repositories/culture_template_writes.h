#pragma once

#ifndef ORMELUNE_CORE_BUILD
#error "A repository's writes are the core library's: a screen or a widget writes through a service."
#endif

#include "platform/sqlite_database.h"
#include "repositories/culture_template_repository.h"

namespace ormelune {

// CultureTemplateRepository's writes, declared apart from the reads the interface includes: only
// the core compiles a call to them, and a use case reaches them through its service.
namespace CultureTemplateWrites {

// Stored with created_at = updated_at = now (replacing a row with the
// same uuid); returns the record as given.
CultureTemplate insertTemplate(const CultureTemplate &tpl);
// Every column of the record with updated_at = now.
void updateTemplate(const CultureTemplate &tpl);
// The programme's steps become `steps`, in this order (`ordre` from 0),
// in one transaction; steps that are no longer there get a tombstone.
// Returns the steps stored before the call, in table order: comparing
// them with the new ones tells which steps changed.
QList<CultureTemplateStep> replaceStepsForTemplate(const QString &templateUuid,
                                                   const QList<CultureTemplateStep> &steps);
// One link per tree, programme and year: an active one is returned as
// it is, an inactive one is reactivated as never generated, else the
// given record is stored. Returns the link in force.
BonsaiCultureTemplate insertLink(const BonsaiCultureTemplate &link);
void deactivateLink(const QString &linkUuid);
void updateGeneratedUntil(const QString &linkUuid, const QDateTime &until);
// Tombstone and row in one transaction; nothing else.
void deleteLink(const QString &linkUuid);
// The tree's links, each with its tombstone, as the tree goes.
void deleteLinksForBonsai(const QString &bonsaiUuid);
// Tombstone and row in one transaction; the step's works stay.
void deleteStep(const QString &stepUuid);
// The programme's steps, its links and itself, each with its tombstone
// (joining an open transaction). Its works are the caller's
// (CultureTemplateService::deleteTemplate). Returns the numbers of steps
// and links deleted.
std::pair<qsizetype, qsizetype> deleteTemplateRows(const QString &uuid);

} // namespace CultureTemplateWrites

} // namespace ormelune
