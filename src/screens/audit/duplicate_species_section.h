#pragma once

#include "services/audit/db_audit_service.h"

#include <QList>
#include <QWidget>
#include <functional>

namespace ormelune {

// The species the audit found twice under one name: a card a group, each of
// its two sheets with its trees and a button to keep that one (the other is
// then merged into it by the caller, after asking).
class DuplicateSpeciesSection : public QWidget
{
public:
    using KeepChosen = std::function<void(const EspeceDuplicateGroup &group, int keepIndex)>;

    // With `enabled` false (a merge under way) the buttons are shown greyed.
    DuplicateSpeciesSection(const QList<EspeceDuplicateGroup> &groups, bool enabled, KeepChosen keep,
                            QWidget *parent = nullptr);
};

} // namespace ormelune
