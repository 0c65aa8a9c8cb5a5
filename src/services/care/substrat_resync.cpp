#include "services/care/substrat_resync.h"

#include "models/travaux_substrat.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "repositories/substrat_repository.h"
#include "storage/database_core.h"
#include "utils/log.h"

#include <QHash>
#include <QSet>

namespace ormelune {

namespace SubstratResync {

void resyncSubstratForBonsai(const QString &bonsaiUuid)
{
    resyncSubstratForBonsais({bonsaiUuid});
}

void resyncSubstratForBonsais(const QStringList &bonsaiUuids)
{
    if (bonsaiUuids.isEmpty())
        return;
    auto db = DatabaseCore::instance().database();
    // Every tree or none, with the change that asked for it when it has a
    // transaction open: a tree left with a stale text is never committed.
    db->transaction([&] {
        const SubstratSources sources = SubstratRepository::instance().fetchSubstratSources(bonsaiUuids);
        // The texts of the mixes of each tree's "manual" works: only the
        // grower's own "apply" puts such a text on a tree, and no resync may
        // wipe it.
        QHash<QString, QSet<QString>> byHand;
        for (auto it = sources.manualMixes.cbegin(); it != sources.manualMixes.cend(); ++it)
            for (const QList<TravauxSubstrat> &mix : *it)
                byHand[it.key()].insert(TravauxSubstrat::formatMixAsText(mix));
        // The texts they hold now: a tree is written only when its text changes.
        const QHash<QString, std::optional<QString>> held =
            BonsaiRepository::instance().fetchSubstratTexts(bonsaiUuids);

        QSet<QString> seen;
        for (const QString &bonsaiUuid : bonsaiUuids) {
            const auto stored = held.constFind(bonsaiUuid);
            if (stored == held.cend() || seen.contains(bonsaiUuid))
                continue;
            seen.insert(bonsaiUuid);
            const QString current = stored->value_or(QString());
            if (const auto last = sources.latest.constFind(bonsaiUuid); last != sources.latest.cend()) {
                const QString text = TravauxSubstrat::formatMixAsText(last->mix);
                if (!stored->has_value() || current != text) {
                    BonsaiWrites::setSubstratText(bonsaiUuid, text);
                    LOG_DEV(Info, QStringLiteral("🌱 Substrat bonsaï %1 resynced → %2").arg(bonsaiUuid, text));
                }
            } else if (current.isEmpty()) {
                continue;
            } else if (byHand.value(bonsaiUuid).contains(current)) {
                LOG_DEV(
                    Info,
                    QStringLiteral("🌱 Substrat bonsaï %1 gardé (appliqué à la main) : %2").arg(bonsaiUuid, current));
            } else {
                BonsaiWrites::setSubstratText(bonsaiUuid, std::nullopt);
                LOG_DEV(Info, QStringLiteral("🌱 Substrat bonsaï %1 vidé (aucun travail auto done)").arg(bonsaiUuid));
            }
        }
    });
}

} // namespace SubstratResync

} // namespace ormelune
