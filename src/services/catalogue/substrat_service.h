#pragma once

#include "models/substrat.h"
#include "models/tache_type.h"
#include "models/travail.h"
#include "models/travaux_substrat.h"
#include "repositories/substrat_repository.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ormelune {

// One item of a mix as the mix view shows it.
struct MixLine
{
    QString label; // "Akadama (fine)"
    QString pct;   // "60%", or empty for no percentage
    bool operator==(const MixLine &) const = default;
};

// What the substrate form holds when the grower saves it.
struct SubstratFormSave
{
    std::optional<QString> uuid; // the substrate edited; none for a new one
    QString nom;
    QString description; // stored as typed (trimmed), an empty text included
};

// The substrate-mix rules: which mix a tree currently has, how a mix reads,
// and the text a tree's `bonsai.substrat` holds. That text follows the
// tree's latest finished work of an "auto" type (its repotting), which the
// works' side keeps up to date (SubstratResync); the grower's own "apply"
// is here.
namespace SubstratService {

// The message of the percentage rule.
QString pourcentageMessage();
// A mix line's percentage is none or a whole number from 0 to 100;
// anything else throws AppError with pourcentageMessage().
void checkPourcentage(std::optional<qint64> pourcentage);

// The percentage typed for one substrate of a mix: the trimmed text must
// be a whole number; below 1 means no line, above 100 counts as 100.
std::optional<qint64> parsePourcentageField(const QString &text);

// Every substrate (SubstratRepository::fetchAllSubstrats).
QList<Substrat> getAllSubstrats();
// A new substrate (SubstratRepository::insertSubstrat).
void insertSubstrat(const Substrat &substrat);

// What saveForm did.
enum class FormSaved
{
    Saved,
    NameTaken // another substrate has that name (trimmed, letter case ignored): nothing written
};
// Saves the substrate form: a new row, or the edited one's name and
// description; the name checked against the others in the same
// transaction. A blank name throws AppError with nothing written.
FormSaved saveForm(const SubstratFormSave &form);
// The substrate's row and tombstone, its mix lines keeping their copy of
// the name, in one transaction: a failure changes nothing and reaches
// the caller. Returns the rows deleted.
int deleteSubstrat(const QString &uuid);
// The work's mix lines (SubstratRepository::fetchTravauxSubstratsForTravail).
QList<TravauxSubstrat> getMixForTravail(const QString &travailUuid);
// SubstratRepository::fetchLastAutoSubstrat.
std::optional<LastAutoSubstrat> getLastAutoSubstrat(const QString &bonsaiUuid);
// Sets the tree's substrate text to the work's mix; an empty mix changes
// nothing. The user's own "apply": it may put any work's mix on the tree.
// Returns false when the mix is empty.
bool applySubstratToBonsai(const QString &bonsaiUuid, const QString &travailUuid);

// What saveMix did besides storing the mix.
enum class MixSaved
{
    Saved,         // the mix is stored (and the tree's text follows it after an "auto" work)
    Applied,       // and it is the tree's text, applied by hand
    NothingToApply // stored, but empty: the tree's text is left as it was
};
// Replaces the work's mix of existing substrates by `lines`
// (TravailRepository::replaceTravailMix), then, in the same transaction:
// with `apply`, puts the work's whole mix on the tree
// (applySubstratToBonsai); otherwise, after a work of an "auto" type,
// brings the tree's text up to date (SubstratResync::resyncSubstratForBonsai), which a
// "manual" work never asks for, since it would only wipe a mix applied
// by hand. A failure anywhere leaves both the mix and the tree as they
// were.
MixSaved saveMix(const QString &travailUuid, const TacheType &type, const QString &bonsaiUuid,
                 const QList<TravauxSubstrat> &lines, bool apply);

// "Akadama 60% • Pouzzolane 40%"; a line without percentage (or 0) shows
// its name alone; an empty mix gives "".
QString formatMixAsText(const QList<TravauxSubstrat> &mix);
// One item per line: the name with its trimmed description in
// parentheses, and the percentage ("" for none or 0).
QList<MixLine> formatMixAsLines(const QList<TravauxSubstrat> &mix);

} // namespace SubstratService

} // namespace ormelune
