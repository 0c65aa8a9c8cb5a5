#pragma once

#include "models/pot.h"
#include "models/tache_type.h"
#include "models/travail.h"
#include "widgets/pot_picker_dialog.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace ormelune {

// What a page does with a work once it is saved (WorkActions): the mix of a
// work just marked done, then, after a repotting, the tree's pot. The tree
// page, the planned-works list and the works of one type all go this way,
// so they ask the same questions and report failures the same way. Every
// step runs only while the page that started it is still there.
namespace WorkFollowUp {

using PotAnswer = std::function<void(const PotPickerResult &)>;
using PotPicker =
    std::function<void(QWidget *context, const QList<Pot> &pots, const std::optional<Pot> &current, PotAnswer answer)>;
// The picker offerPot shows; an empty function restores the built-in one.
void setPotPicker(PotPicker picker);

// The pot loop: offers the tree's free pots with `current` chosen; "Nouveau
// pot" passes through the pot form and offers the pots again with the one
// just made chosen; a chosen pot is linked at once. `done` runs at the end
// with the pot linked (none after "Passer" or a failure), unless `page` is
// gone.
void offerPot(QWidget *page, const QString &bonsaiUuid, const std::optional<Pot> &current,
              std::function<void(const std::optional<Pot> &linked)> done);

struct Options
{
    // Ask "Souhaitez-vous saisir le substrat…" before the mix page.
    bool askFirst = true;
    // After a repotting's mix, offer the tree's free pots.
    bool offerPot = true;
    // The pot chosen first in that picker.
    std::optional<Pot> currentPot;
    // Told the pot linked to the tree in that picker, before `done` runs:
    // a page holding its own copy of the tree keeps it up to date.
    std::function<void(const Pot &linked)> potLinked;
};

// A work of a type with a substrate, just saved done: asks for its mix
// (unless told not to), opens its mix page, then after a repotting offers
// a pot (`Options::potLinked` is told the pot linked). `done` runs once at
// the end, after "Plus tard" too, unless `page` is gone.
void enterMix(QWidget *page, const Travail &travail, const TacheType &type, const Options &options,
              std::function<void()> done);

} // namespace WorkFollowUp

} // namespace ormelune
