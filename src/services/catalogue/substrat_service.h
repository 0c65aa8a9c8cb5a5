#pragma once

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

// The substrate-mix rules: which mix a tree currently has, and how a mix
// reads. The tree's `bonsai.substrat` text is written through
// SubstratRepository, by the resync that works' writes run there and by the
// calls below.
class SubstratService
{
public:
    static SubstratService &instance();

    // The message of the percentage rule.
    static QString pourcentageMessage();
    // A mix line's percentage is none or a whole number from 0 to 100;
    // anything else throws AppError with pourcentageMessage().
    static void checkPourcentage(std::optional<qint64> pourcentage);

    // The percentage typed for one substrate of a mix: the trimmed text must
    // be a whole number; below 1 means no line, above 100 counts as 100.
    static std::optional<qint64> parsePourcentageField(const QString &text);

    // The work's mix lines (SubstratRepository::fetchTravauxSubstratsForTravail).
    QList<TravauxSubstrat> getMixForTravail(const QString &travailUuid);
    // SubstratRepository::fetchLastAutoSubstrat.
    std::optional<LastAutoSubstrat> getLastAutoSubstrat(const QString &bonsaiUuid);
    // SubstratRepository::resyncSubstratForBonsai.
    void resyncSubstratForBonsai(const QString &bonsaiUuid);
    // SubstratRepository::resyncSubstratForBonsais.
    void resyncSubstratForBonsais(const QStringList &bonsaiUuids);
    // Sets the tree's substrate text to the work's mix; an empty mix changes
    // nothing. The user's own "apply": it may put any work's mix on the tree.
    void applySubstratToBonsai(const QString &bonsaiUuid, const QString &travailUuid);

    // "Akadama 60% • Pouzzolane 40%"; a line without percentage (or 0) shows
    // its name alone; an empty mix gives "".
    static QString formatMixAsText(const QList<TravauxSubstrat> &mix);
    // One item per line: the name with its trimmed description in
    // parentheses, and the percentage ("" for none or 0).
    static QList<MixLine> formatMixAsLines(const QList<TravauxSubstrat> &mix);

private:
    SubstratService() = default;
};

} // namespace ormelune
