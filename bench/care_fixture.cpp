#include "care_fixture.h"

#include "models/bonsai.h"
#include "platform/clock.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "services/care/culture_template_service.h"
#include "storage/database_core.h"

#include <algorithm>

namespace ormelune {

QList<CultureTemplateStep> CareFixture::stepsFor(const QString &programme, int count, int seed, const QStringList &types)
{
    QList<CultureTemplateStep> steps;
    for (int i = 0; i < count; ++i) {
        const int month = 1 + (i * 12 / count + seed) % 12;
        const QString type = types.at((i + seed) % types.size());
        if (i % 3 == 2)
            steps.append(CultureTemplateStep(programme, month,
                                             {.tacheTypeUuid = type, .tacheTypeSlug = QStringLiteral("taille"),
                                              .commentaire = QStringLiteral("pincer les pousses"),
                                              .anchorMode = QStringLiteral("weekday"), .weekday = 1 + (i + seed) % 7,
                                              .weekdayNth = i % 2 ? -1 : 2}));
        else
            steps.append(CultureTemplateStep(programme, month,
                                             {.tacheTypeUuid = type, .tacheTypeSlug = QStringLiteral("engrais"),
                                              .jour = 1 + (i * 7 + seed * 3) % 28}));
    }
    return steps;
}

CultureTemplate CareFixture::storeProgramme(const QString &uuid, const QString &nom,
                                            const QList<CultureTemplateStep> &steps)
{
    auto &repo = CultureTemplateRepository::instance();
    const CultureTemplate tpl =
        repo.insertTemplate(CultureTemplate(nom, std::nullopt, QStringLiteral("#607D8B"), true, 1, {.uuid = uuid}));
    repo.replaceStepsForTemplate(uuid, steps);
    return tpl;
}

int CareFixture::applyProgrammes(int programmes, int links)
{
    QStringList types;
    for (const Row &row : DatabaseCore::instance().database()->query(QStringLiteral("SELECT uuid FROM tache_type ORDER BY uuid")))
        types.append(row.value(QStringLiteral("uuid")).toString());
    // Ordered by uuid, the same trees follow the same programmes on every run.
    // Pointers are sorted rather than the records: moving a record's optional
    // texts inside std::sort draws a false -Wmaybe-uninitialized from GCC 12.
    const QList<Bonsai> all = BonsaiRepository::instance().fetchAllBonsais();
    QList<const Bonsai *> trees;
    trees.reserve(all.size());
    for (const Bonsai &tree : all)
        trees.append(&tree);
    std::sort(trees.begin(), trees.end(), [](const Bonsai *a, const Bonsai *b) { return a->uuid() < b->uuid(); });
    auto &service = CultureTemplateService::instance();
    int linked = 0;
    for (int p = 0; p < programmes; ++p) {
        const QString uuid = QStringLiteral("%1-2222-4222-8222-%2")
                                 .arg(0x10000000 + p * 0x01000193, 8, 16, QLatin1Char('0'))
                                 .arg(p, 12, 10, QLatin1Char('0'));
        const CultureTemplate tpl = storeProgramme(uuid, QStringLiteral("Programme %1").arg(p + 1),
                                                   stepsFor(uuid, 12, p, types));
        const int count = links / programmes + (p < links % programmes ? 1 : 0);
        QList<Bonsai> followers;
        // Spread over the collection so that many trees follow several.
        for (int k = 0; k < count; ++k)
            followers.append(*trees.at((p * 37 + k * 53) % std::min<qsizetype>(400, trees.size())));
        linked += followers.size();
        service.applyTemplateToBonsais(Clock::today().year(), followers,
                                       CultureTemplateRepository::instance().fetchStepsForTemplate(uuid), tpl);
    }
    return linked;
}

} // namespace ormelune
