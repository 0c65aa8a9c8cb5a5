/*
 * Builds deterministic care programmes and has the care service apply them to trees already in the
 * database. Both apply methods read the task types and the trees, derive each programme's uuid,
 * steps and followers from its index, store the programme, then pass the followers and the stored
 * steps to the service. The left-pending variant also moves the shared clock through past months,
 * so its programmes are all stored before the first move. Task types and trees must exist
 * beforehand, because steps and followers are picked by remainder.
 */
#include "care_fixture.h"

#include "models/bonsai.h"
#include "platform/clock.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "repositories/culture_template_writes.h"
#include "services/care/culture_template_service.h"
#include "storage/database_core.h"

#include <algorithm>

namespace ormelune {

QList<CultureTemplateStep> CareFixture::stepsFor(const QString &programme, int count, int seed,
                                                 const QStringList &types)
{
    QList<CultureTemplateStep> steps;
    for (int i = 0; i < count; ++i) {
        // Integer division spreads the steps over the year and the seed shifts the start: with
        // count 12 and seed 3, step 0 falls in month 4 and step 11 in month 3. A count of 0 never
        // reaches the division.
        const int month = 1 + (i * 12 / count + seed) % 12;
        const QString type = types.at((i + seed) % types.size());
        // Steps 2, 5, 8 and 11 take this branch, with weekdayNth going 2, -1, 2, -1. The other
        // branch keeps jour within 1 to 28, a day that exists in every month: step 1 with seed 2
        // gives 1 + 13 = 14.
        if (i % 3 == 2)
            steps.append(CultureTemplateStep(programme, month,
                                             {.tacheTypeUuid = type,
                                              .tacheTypeSlug = QStringLiteral("taille"),
                                              .commentaire = QStringLiteral("pincer les pousses"),
                                              .anchorMode = QStringLiteral("weekday"),
                                              .weekday = 1 + (i + seed) % 7,
                                              .weekdayNth = i % 2 ? -1 : 2}));
        else
            steps.append(CultureTemplateStep(programme, month,
                                             {.tacheTypeUuid = type,
                                              .tacheTypeSlug = QStringLiteral("engrais"),
                                              .jour = 1 + (i * 7 + seed * 3) % 28}));
    }
    return steps;
}

CultureTemplate CareFixture::storeProgramme(const QString &uuid, const QString &nom,
                                            const QList<CultureTemplateStep> &steps)
{
    const CultureTemplate tpl = CultureTemplateWrites::insertTemplate(
        CultureTemplate(nom, std::nullopt, QStringLiteral("#607D8B"), true, 1, {.uuid = uuid}));
    // The steps must have been built with this same uuid, as both callers do by passing it to
    // stepsFor.
    CultureTemplateWrites::replaceStepsForTemplate(uuid, steps);
    return tpl;
}

namespace {

// Trees ordered by uuid, so that the same trees follow the same programmes on
// every run. Pointers are sorted rather than the records: moving a record's
// optional texts inside std::sort draws a false -Wmaybe-uninitialized from
// GCC 12.
QList<const Bonsai *> byUuid(const QList<Bonsai> &all)
{
    // The pointers lead into the caller's list, which must outlive the result and stay unchanged;
    // the callers hold it as a const local.
    QList<const Bonsai *> trees;
    trees.reserve(all.size());
    for (const Bonsai &tree : all)
        trees.append(&tree);
    std::sort(trees.begin(), trees.end(), [](const Bonsai *a, const Bonsai *b) { return a->uuid() < b->uuid(); });
    return trees;
}

QStringList tacheTypes()
{
    QStringList types;
    for (const Row &row :
         DatabaseCore::instance().database()->query(QStringLiteral("SELECT uuid FROM tache_type ORDER BY uuid")))
        types.append(row.value(QStringLiteral("uuid")).toString());
    return types;
}

QString programmeUuid(int p)
{
    // Index 1 gives 11000193-2222-4222-8222-000000000001. The last group holds the index in
    // decimal, and the sum behind the first group fits an int up to index 111.
    return QStringLiteral("%1-2222-4222-8222-%2")
        .arg(0x10000000 + p * 0x01000193, 8, 16, QLatin1Char('0'))
        .arg(p, 12, 10, QLatin1Char('0'));
}

// Programme `p`'s followers among `trees`: spread over the first 400 so that
// many trees follow several.
QList<Bonsai> followersOf(int p, int count, const QList<const Bonsai *> &trees)
{
    // With 400 trees or more, programme 1 takes trees 37, 90, 143 and so on. As 53 and 400 share
    // no factor, a tree comes back only after 400 followers; a smaller collection can repeat
    // sooner, and repeats count as links.
    QList<Bonsai> followers;
    for (int k = 0; k < count; ++k)
        followers.append(*trees.at((p * 37 + k * 53) % std::min<qsizetype>(400, trees.size())));
    return followers;
}

} // namespace

int CareFixture::applyProgrammes(int programmes, int links)
{
    const QStringList types = tacheTypes();
    const QList<Bonsai> all = BonsaiRepository::instance().fetchAllBonsais();
    const QList<const Bonsai *> trees = byUuid(all);
    int linked = 0;
    for (int p = 0; p < programmes; ++p) {
        const QString uuid = programmeUuid(p);
        const CultureTemplate tpl =
            storeProgramme(uuid, QStringLiteral("Programme %1").arg(p + 1), stepsFor(uuid, 12, p, types));
        // The remainder goes to the first programmes: 10 links over 3 programmes make 4, 3 and 3.
        const int count = links / programmes + (p < links % programmes ? 1 : 0);
        const QList<Bonsai> followers = followersOf(p, count, trees);
        linked += followers.size();
        CultureTemplateService::applyTemplateToBonsais(
            Clock::today().year(), followers, CultureTemplateRepository::instance().fetchStepsForTemplate(uuid), tpl);
    }
    return linked;
}

int CareFixture::applyProgrammesLeftPending(int programmes, int links, int widest, int months)
{
    const QDateTime now = Clock::now();
    const QStringList types = tacheTypes();
    const QList<Bonsai> all = BonsaiRepository::instance().fetchAllBonsais();
    const QList<const Bonsai *> trees = byUuid(all);
    auto &repo = CultureTemplateRepository::instance();

    // Keeps each programme with its followers, so that the same trees are used again at each new
    // year.
    struct Followed
    {
        CultureTemplate tpl;
        QList<Bonsai> followers;
    };
    QList<Followed> followed;
    for (int p = 0; p < programmes; ++p) {
        const QString uuid = programmeUuid(p);
        const int count = links / programmes + (p < links % programmes ? 1 : 0);
        followed.append({storeProgramme(uuid, QStringLiteral("Programme %1").arg(p + 1), stepsFor(uuid, 12, p, types)),
                         followersOf(p, count, trees)});
    }
    if (widest > 0) {
        // The loop above used indexes 0 to programmes - 1, so this one is free.
        const QString uuid = programmeUuid(programmes);
        QList<Bonsai> followers;
        for (int k = 0; k < std::min<qsizetype>(widest, trees.size()); ++k)
            followers.append(*trees.at(k));
        followed.append({storeProgramme(uuid, QStringLiteral("Soins de toute la collection"),
                                        stepsFor(uuid, 12, programmes, types)),
                         followers});
    }

    int linked = 0;
    int year = 0;
    for (int m = 0; m <= months; ++m) {
        // Counting from the saved date each time keeps a month-end day from drifting: from 31
        // March, one month back is the end of February, two months back 31 January.
        Clock::setNow(now.addMonths(m - months));
        if (Clock::today().year() != year) {
            // A new year: the grower applies the programmes for it.
            const bool first = year == 0;
            // Year 0 forces an application on the first pass. With the clock on 15 March 2024 and
            // 4 months, November applies 2023, December refreshes, January applies 2024, and
            // February and March refresh. Links are counted on the first application only.
            year = Clock::today().year();
            for (const Followed &f : std::as_const(followed)) {
                CultureTemplateService::applyTemplateToBonsais(year, f.followers,
                                                               repo.fetchStepsForTemplate(f.tpl.uuid()), f.tpl);
                if (first)
                    linked += f.followers.size();
            }
        } else {
            CultureTemplateService::refreshActiveLinks();
        }
    }
    Clock::setNow(now);
    return linked;
}

} // namespace ormelune
