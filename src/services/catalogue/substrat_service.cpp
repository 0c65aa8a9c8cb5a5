#include "services/catalogue/substrat_service.h"

#include "repositories/substrat_repository.h"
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

SubstratService &SubstratService::instance()
{
    static SubstratService service;
    return service;
}

QString SubstratService::pourcentageMessage()
{
    return TravauxSubstrat::pourcentageMessage();
}

void SubstratService::checkPourcentage(std::optional<qint64> pourcentage)
{
    TravauxSubstrat::checkPourcentage(pourcentage);
}

std::optional<qint64> SubstratService::parsePourcentageField(const QString &text)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!wholeNumber.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    if (!ok) // too many digits: only a huge positive number gets here as "above 100"
        return trimmed.startsWith(QLatin1Char('-')) ? std::nullopt : std::optional<qint64>(100);
    if (value < 1)
        return std::nullopt;
    return std::min<qint64>(value, 100);
}

QList<TravauxSubstrat> SubstratService::getMixForTravail(const QString &travailUuid)
{
    return SubstratRepository::instance().fetchTravauxSubstratsForTravail(travailUuid);
}

std::optional<LastAutoSubstrat> SubstratService::getLastAutoSubstrat(const QString &bonsaiUuid)
{
    return SubstratRepository::instance().fetchLastAutoSubstrat(bonsaiUuid);
}

void SubstratService::resyncSubstratForBonsai(const QString &bonsaiUuid)
{
    SubstratRepository::instance().resyncSubstratForBonsai(bonsaiUuid);
}

void SubstratService::resyncSubstratForBonsais(const QStringList &bonsaiUuids)
{
    SubstratRepository::instance().resyncSubstratForBonsais(bonsaiUuids);
}

void SubstratService::applySubstratToBonsai(const QString &bonsaiUuid, const QString &travailUuid)
{
    const QList<TravauxSubstrat> mix = getMixForTravail(travailUuid);
    if (mix.isEmpty())
        return;
    const QString text = formatMixAsText(mix);
    SubstratRepository::instance().setBonsaiSubstrat(bonsaiUuid, text);
    Log::dev(QStringLiteral("🌱 Substrat bonsaï %1 mis à jour : %2").arg(bonsaiUuid, text));
}

QString SubstratService::formatMixAsText(const QList<TravauxSubstrat> &mix)
{
    return TravauxSubstrat::formatMixAsText(mix);
}

QList<MixLine> SubstratService::formatMixAsLines(const QList<TravauxSubstrat> &mix)
{
    QList<MixLine> out;
    for (const TravauxSubstrat &line : mix) {
        MixLine item{lineName(line), QString()};
        const QString description = line.substratDescription().value_or(QString()).trimmed();
        if (!description.isEmpty())
            item.label += QStringLiteral(" (") + description + QStringLiteral(")");
        if (line.pourcentage().value_or(0) >= 1)
            item.pct = QStringLiteral("%1%").arg(*line.pourcentage());
        out.append(item);
    }
    return out;
}

} // namespace ormelune
