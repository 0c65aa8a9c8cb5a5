/*
 * Manages substrates and the mixes of them recorded on works, and carries a mix over to the
 * substrate text of a tree. Reads go to the repository, while rules and wording shared with the
 * model are delegated to TravauxSubstrat. Saves that check before writing or touch several tables
 * run in one transaction, so a throw part-way undoes them whole. saveMix() is the widest path: it
 * replaces a work's lines, then either applies them to the tree or lets the resync work out its
 * text.
 */
#include "services/catalogue/substrat_service.h"

#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "repositories/substrat_repository.h"
#include "repositories/substrat_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "services/care/substrat_resync.h"
#include "storage/database_core.h"
#include "storage/text_bounds.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QRegularExpression>
#include <algorithm>

namespace ormelune {

namespace {

QString lineName(const TravauxSubstrat &line)
{
    return TravauxSubstrat::lineName(line);
}

} // namespace

QString SubstratService::pourcentageMessage()
{
    return TravauxSubstrat::pourcentageMessage();
}

void SubstratService::checkPourcentage(std::optional<qint64> pourcentage)
{
    TravauxSubstrat::checkPourcentage(pourcentage);
}

// Reads a typed percentage as a whole number from 1 to 100, capping what is above and giving none
// for the rest: "+7" gives 7 and "150" gives 100, while "0", "-5", "12.5" and a blank field give
// none.
std::optional<qint64> SubstratService::parsePourcentageField(const QString &text)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!wholeNumber.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    // The pattern has already ruled out everything but an optional sign and digits, so a failed
    // conversion can only mean overflow: twenty nines give 100, and the same with a minus sign
    // gives none.
    if (!ok) // too many digits: only a huge positive number gets here as "above 100"
        return trimmed.startsWith(QLatin1Char('-')) ? std::nullopt : std::optional<qint64>(100);
    if (value < 1)
        return std::nullopt;
    return std::min<qint64>(value, 100);
}

QList<Substrat> SubstratService::getAllSubstrats()
{
    return SubstratRepository::instance().fetchAllSubstrats();
}

// Only the length bounds are checked here, with no stored text to compare against; the blank-name
// and name-taken tests belong to saveForm().
void SubstratService::insertSubstrat(const Substrat &substrat)
{
    TextBounds::require(QStringLiteral("Nom du substrat"), QStringLiteral("substrat"), QStringLiteral("nom"),
                        substrat.nom());
    TextBounds::require(QStringLiteral("Granulométrie / description"), QStringLiteral("substrat"),
                        QStringLiteral("description"), substrat.description());
    SubstratWrites::insertSubstrat(substrat);
}

// A blank name throws and a taken one is returned as NameTaken, so the caller has two kinds of
// refusal to handle. The name test, the bounds and the write share one transaction, and each
// refusal comes before the write, leaving nothing to undo.
SubstratService::FormSaved SubstratService::saveForm(const SubstratFormSave &form)
{
    const QString nom = form.nom.trimmed();
    if (nom.isEmpty())
        throw AppError::forGrower(QStringLiteral("Le substrat n’a pas de nom."));
    const QString description = form.description.trimmed();
    auto &substrats = SubstratRepository::instance();
    auto db = DatabaseCore::instance().database();
    return db->transaction([&] {
        if (substrats.substratNameExists(nom, form.uuid))
            return FormSaved::NameTaken;
        // A text stored longer than the bound (before it) stays while it is not edited.
        std::optional<QString> storedNom;
        std::optional<QString> stored;
        // For a new substrate, or a uuid not found in the list, both stored texts stay unset and
        // the bounds get no earlier text to allow for.
        if (form.uuid)
            for (const Substrat &substrat : substrats.fetchAllSubstrats())
                if (substrat.uuid() == *form.uuid) {
                    storedNom = substrat.nom();
                    stored = substrat.description();
                }
        TextBounds::require(QStringLiteral("Nom"), QStringLiteral("substrat"), QStringLiteral("nom"), nom, storedNom);
        TextBounds::require(QStringLiteral("Granulométrie / description"), QStringLiteral("substrat"),
                            QStringLiteral("description"), description, stored);
        if (form.uuid)
            SubstratWrites::updateSubstrat(Substrat(nom, description, {.uuid = *form.uuid}));
        else
            SubstratWrites::insertSubstrat(Substrat(nom, description));
        return FormSaved::Saved;
    });
}

int SubstratService::deleteSubstrat(const QString &uuid)
{
    auto db = DatabaseCore::instance().database();
    // Deleting the substrate while a failed update left lines pointing at it
    // would leave dangling references: the lines and the row go together.
    return db->transaction([&] {
        // Both steps use the same connection as the surrounding transaction, and the lines let go
        // of the substrate before its row is deleted.
        TravailWrites::detachSubstratFromMixes(*db, uuid);
        return SubstratWrites::deleteSubstratRow(*db, uuid);
    });
}

QList<TravauxSubstrat> SubstratService::getMixForTravail(const QString &travailUuid)
{
    return SubstratRepository::instance().fetchTravauxSubstratsForTravail(travailUuid);
}

std::optional<LastAutoSubstrat> SubstratService::getLastAutoSubstrat(const QString &bonsaiUuid)
{
    return SubstratRepository::instance().fetchLastAutoSubstrat(bonsaiUuid);
}

// The mix is read back from the database, so within saveMix() it is the one just written. An empty
// mix returns false and leaves the tree's text as it was.
bool SubstratService::applySubstratToBonsai(const QString &bonsaiUuid, const QString &travailUuid)
{
    const QList<TravauxSubstrat> mix = getMixForTravail(travailUuid);
    if (mix.isEmpty())
        return false;
    const QString text = formatMixAsText(mix);
    BonsaiWrites::setSubstratText(bonsaiUuid, text);
    LOG_DEV(Info, QStringLiteral("🌱 Substrat bonsaï %1 mis à jour : %2").arg(bonsaiUuid, text));
    return true;
}

SubstratService::MixSaved SubstratService::saveMix(const QString &travailUuid, const TacheType &type,
                                                   const QString &bonsaiUuid, const QList<TravauxSubstrat> &lines,
                                                   bool apply)
{
    auto db = DatabaseCore::instance().database();
    return db->transaction([&] {
        TravailWrites::replaceTravailMix(travailUuid, lines);
        // An explicit apply takes precedence: the work's type is not consulted and no resync runs.
        // NothingToApply concerns the tree's text alone, since the replaced lines are committed
        // all the same.
        if (apply)
            return applySubstratToBonsai(bonsaiUuid, travailUuid) ? MixSaved::Applied : MixSaved::NothingToApply;
        // The resync has to follow the replacement above, so that it works from the new lines.
        if (type.substratIsAuto())
            SubstratResync::resyncSubstratForBonsai(bonsaiUuid);
        return MixSaved::Saved;
    });
}

QString SubstratService::formatMixAsText(const QList<TravauxSubstrat> &mix)
{
    return TravauxSubstrat::formatMixAsText(mix);
}

// One entry per line, in the order given: a line named "Pumice" with description "3-6 mm" and
// percentage 70 becomes the label "Pumice (3-6 mm)" with "70%".
QList<MixLine> SubstratService::formatMixAsLines(const QList<TravauxSubstrat> &mix)
{
    QList<MixLine> out;
    for (const TravauxSubstrat &line : mix) {
        MixLine item{lineName(line), QString()};
        const QString description = line.substratDescription().value_or(QString()).trimmed();
        if (!description.isEmpty())
            item.label += QStringLiteral(" (") + description + QStringLiteral(")");
        // An absent or zero percentage leaves `pct` empty instead of showing "0%"; this test also
        // guarantees a value for the dereference below.
        if (line.pourcentage().value_or(0) >= 1)
            item.pct = QStringLiteral("%1%").arg(*line.pourcentage());
        out.append(item);
    }
    return out;
}

} // namespace ormelune
