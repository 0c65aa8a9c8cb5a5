#include "services/catalogue/substrat_service.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/substrat_repository.h"
#include "storage/database_core.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

QString lineName(const TravauxSubstrat &line)
{
    return line.substratNom() ? *line.substratNom() : line.substratUuid();
}

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// True when `text` is the mix of one of the tree's works of a "manual" type:
// only the user's own "apply" puts such a text on the tree.
bool isHandAppliedMix(SqliteDatabase &db, const QString &bonsaiUuid, const QString &text)
{
    const QList<Row> works = db.query(QStringLiteral("SELECT t.uuid FROM travail t "
                                                     "JOIN tache_type tt ON tt.uuid = t.tache_type_uuid "
                                                     "WHERE t.bonsai_uuid = ? AND tt.substrat_mode = 'manual'"),
                                      {bonsaiUuid});
    for (const Row &work : works) {
        const QList<TravauxSubstrat> mix =
            SubstratRepository::instance().fetchTravauxSubstratsForTravail(work.value(QStringLiteral("uuid")).toString());
        if (!mix.isEmpty() && SubstratService::formatMixAsText(mix) == text)
            return true;
    }
    return false;
}

} // namespace

SubstratService &SubstratService::instance()
{
    static SubstratService service;
    return service;
}

QString SubstratService::pourcentageMessage()
{
    return QStringLiteral("Le pourcentage doit être compris entre 0 et 100.");
}

void SubstratService::checkPourcentage(std::optional<qint64> pourcentage)
{
    if (pourcentage && (*pourcentage < 0 || *pourcentage > 100))
        throw AppError(pourcentageMessage());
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
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    // The tree's own works, through idx_travail_bonsai_uuid, are a few dozen
    // rows; without statistics SQLite would rather walk idx_travail_done, every
    // done work of the collection. The unary + keeps that index out of the plan.
    const QList<Row> rows = db.query(
        QStringLiteral("SELECT t.uuid, t.done_date, t.planned_date FROM travail t "
                       "JOIN tache_type tt ON tt.uuid = t.tache_type_uuid "
                       "WHERE t.bonsai_uuid = ? AND tt.substrat_mode = 'auto' AND +t.done = 1 "
                       "ORDER BY COALESCE(t.done_date, t.planned_date) DESC LIMIT 1"),
        {bonsaiUuid});
    if (rows.isEmpty())
        return std::nullopt;
    const Row &row = rows.first();
    const QVariant done = row.value(QStringLiteral("done_date"));
    const qint64 ms = (isNull(done) ? row.value(QStringLiteral("planned_date")) : done).toLongLong();
    QList<TravauxSubstrat> mix = getMixForTravail(row.value(QStringLiteral("uuid")).toString());
    if (mix.isEmpty())
        return std::nullopt;
    return LastAutoSubstrat{QDateTime::fromMSecsSinceEpoch(ms), std::move(mix)};
}

void SubstratService::resyncSubstratForBonsai(const QString &bonsaiUuid)
{
    const std::optional<LastAutoSubstrat> last = getLastAutoSubstrat(bonsaiUuid);
    const qint64 now = Clock::nowMs();
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    if (last && !last->mix.isEmpty()) {
        const QString text = formatMixAsText(last->mix);
        db.execute(QStringLiteral("UPDATE bonsai SET substrat = ?, updated_at = ? WHERE uuid = ?"),
                   {text, now, bonsaiUuid});
        Log::dev(QStringLiteral("🌱 Substrat bonsaï %1 resynced → %2").arg(bonsaiUuid, text));
        return;
    }
    const QString current = db.scalar(QStringLiteral("SELECT substrat FROM bonsai WHERE uuid = ?"), {bonsaiUuid}).toString();
    if (!current.isEmpty() && isHandAppliedMix(db, bonsaiUuid, current)) {
        db.execute(QStringLiteral("UPDATE bonsai SET updated_at = ? WHERE uuid = ?"), {now, bonsaiUuid});
        Log::dev(QStringLiteral("🌱 Substrat bonsaï %1 gardé (appliqué à la main) : %2").arg(bonsaiUuid, current));
        return;
    }
    db.execute(QStringLiteral("UPDATE bonsai SET substrat = NULL, updated_at = ? WHERE uuid = ?"), {now, bonsaiUuid});
    Log::dev(QStringLiteral("🌱 Substrat bonsaï %1 vidé (aucun travail auto done)").arg(bonsaiUuid));
}

void SubstratService::applySubstratToBonsai(const QString &bonsaiUuid, const QString &travailUuid)
{
    const QList<TravauxSubstrat> mix = getMixForTravail(travailUuid);
    if (mix.isEmpty())
        return;
    const QString text = formatMixAsText(mix);
    DatabaseCore::instance().database()->execute(
        QStringLiteral("UPDATE bonsai SET substrat = ?, updated_at = ? WHERE uuid = ?"),
        {text, Clock::nowMs(), bonsaiUuid});
    Log::dev(QStringLiteral("🌱 Substrat bonsaï %1 mis à jour : %2").arg(bonsaiUuid, text));
}

QString SubstratService::formatMixAsText(const QList<TravauxSubstrat> &mix)
{
    QStringList items;
    for (const TravauxSubstrat &line : mix) {
        QString item = lineName(line);
        if (line.pourcentage().value_or(0) >= 1)
            item += QStringLiteral(" %1%").arg(*line.pourcentage());
        items << item;
    }
    return items.join(QStringLiteral(" • "));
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
