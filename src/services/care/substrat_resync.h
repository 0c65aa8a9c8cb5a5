#pragma once

#include <QString>
#include <QStringList>

namespace ormelune {

// A tree's substrate text (`bonsai.substrat`) follows its latest finished
// work of an "auto" type (its repotting): every write that may move it (a
// work saved, marked done or removed, a mix saved) brings it up to date here,
// in the transaction of that write. It is derived from the works, so it sits
// with them; the substrates' own rules (SubstratService) call it too.
namespace SubstratResync {

// Sets the tree's substrate text to the text of its latest auto mix.
// Without one the text is cleared, unless it is the mix of one of the
// tree's "manual" works (applied by hand, which no resync may wipe).
// Writes the tree, and stamps its `updated_at`, only when that text
// changes, so that an edit of the tree made on another computer is not
// outdated by a work's edit here.
void resyncSubstratForBonsai(const QString &bonsaiUuid);
// The same for many trees, read together: a few statements for all of
// them, then one write per tree whose text changes. All the trees or
// none, in the caller's transaction when one is open: a failure for any
// tree reaches the caller, so the change that asked for it is undone.
void resyncSubstratForBonsais(const QStringList &bonsaiUuids);

} // namespace SubstratResync

} // namespace ormelune
