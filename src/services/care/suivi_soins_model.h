#pragma once

#include "models/bonsai_culture_template.h"
#include "models/culture_template.h"
#include "models/culture_template_step.h"
#include "models/tache_type.h"
#include "models/travail.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace ormelune {

// Entries of one year filed by category, then task type, then month (1–12).
// Categories and task types keep the order in which they were first met:
// the table breaks ties between types with it.
template <typename T>
struct SuiviGrouping
{
    struct Type
    {
        QString uuid;
        QMap<int, QList<T>> months;
        int count() const
        {
            int n = 0;
            for (const QList<T> &entries : months)
                n += int(entries.size());
            return n;
        }
        QList<T> month(int m) const { return months.value(m); }
    };
    struct Category
    {
        QString key;
        QList<Type> types;
        int count() const
        {
            int n = 0;
            for (const Type &t : types)
                n += t.count();
            return n;
        }
        const Type *type(const QString &uuid) const
        {
            for (const Type &t : types)
                if (t.uuid == uuid)
                    return &t;
            return nullptr;
        }
    };

    QList<Category> categories;

    void add(const QString &categoryKey, const QString &typeUuid, int month, const T &entry)
    {
        Category *category = nullptr;
        for (Category &c : categories)
            if (c.key == categoryKey)
                category = &c;
        if (!category) {
            categories.append(Category{categoryKey, {}});
            category = &categories.last();
        }
        Type *type = nullptr;
        for (Type &t : category->types)
            if (t.uuid == typeUuid)
                type = &t;
        if (!type) {
            category->types.append(Type{typeUuid, {}});
            type = &category->types.last();
        }
        type->months[month].append(entry);
    }
    const Category *category(const QString &key) const
    {
        for (const Category &c : categories)
            if (c.key == key)
                return &c;
        return nullptr;
    }
    int total() const
    {
        int n = 0;
        for (const Category &c : categories)
            n += c.count();
        return n;
    }
    int count(const QString &categoryKey) const
    {
        const Category *c = category(categoryKey);
        return c ? c->count() : 0;
    }
};

// What the yearly follow-up of one tree shows: its works, the task types and
// its programme links, read once, and everything derived from them year by
// year. Holds no widget, so every rule can be checked on plain lists.
class SuiviSoinsModel
{
public:
    // One programme step placed in a year (the link's year).
    struct ProgrammeEntry
    {
        int annee;
        CultureTemplateStep step;
    };
    struct LinkTemplate
    {
        CultureTemplate tpl;
        QList<CultureTemplateStep> steps;
    };
    // One row of a category's table, in display order.
    struct TableType
    {
        QString uuid;
        int done = 0;
        int manual = 0;
        int programme = 0;
    };

    SuiviSoinsModel() = default;
    // `templatesByLinkUuid`: the programme and steps of each active link
    // whose programme exists.
    SuiviSoinsModel(QList<Travail> travaux, QList<TacheType> tacheTypes, QList<BonsaiCultureTemplate> links,
                    QHash<QString, LinkTemplate> templatesByLinkUuid);
    // Reads the tree's works, every task type, the tree's links and the
    // programme of each active link. Database errors reach the caller.
    static SuiviSoinsModel load(const QString &bonsaiUuid);

    const QList<Travail> &travaux() const { return m_travaux; }
    const QList<BonsaiCultureTemplate> &links() const { return m_links; }
    QList<BonsaiCultureTemplate> activeLinks() const;
    bool hasActiveLink() const;
    const LinkTemplate *templateForLink(const QString &linkUuid) const;

    // The task type with that uuid, else "Autre" in "divers" under the given
    // uuid ("__unknown__" for none), so each missing type keeps its own row.
    TacheType resolveTacheType(const std::optional<QString> &uuid) const;

    // The done date, or the planned date when there is none; a done date of
    // 0 is no date (old rows stored 0 for "not set").
    static qint64 doneDateMs(const Travail &travail);
    static bool isManualPlannedTravail(const Travail &travail);

    SuiviGrouping<Travail> doneGroupedForYear(int year) const;
    SuiviGrouping<Travail> manualPlannedGroupedForYear(int year) const;
    SuiviGrouping<ProgrammeEntry> plannedGroupedForYear(int year) const;
    QList<ProgrammeEntry> templatePlannedForYear(int year) const;

    // The current year, years of done works (effective date), of manual
    // planned works and of active links.
    QSet<int> availableYears() const;
    QList<int> availableYearsDesc() const;
    // `visible` empty: every available year; otherwise the still available
    // visible years, every year holding a manual planned work, and the
    // current year.
    QSet<int> mergeVisibleYears(const QSet<int> &visible) const;
    QSet<int> lastThreeYearsSelection() const;
    // Whether any of the years has a done work, a manual work or a
    // programme entry.
    bool hasEntries(const QList<int> &years) const;

    // The task types of one category in table order: most done entries
    // first, then most manual, then most programme; ties keep first-met
    // order (done, then manual, then programme).
    static QList<TableType> tableTypes(const QString &categoryKey, const SuiviGrouping<Travail> &done,
                                       const SuiviGrouping<Travail> &manual,
                                       const SuiviGrouping<ProgrammeEntry> &programme);
    // The categories present in the three groupings, in display order.
    static QStringList presentCategories(const SuiviGrouping<Travail> &done, const SuiviGrouping<Travail> &manual,
                                         const SuiviGrouping<ProgrammeEntry> &programme);

    static QString categoryLabel(const QString &key);
    static QColor categoryColor(const QString &key);
    static QColor tacheTypeColor(const TacheType &type);
    static QColor templateColor(const CultureTemplate &tpl);

    // "<D> réalisée<s>", "<M> planifiée<s> manuelle<s>",
    // "<P> planifiée<s> (programme)"; plural from 2.
    static QString doneCountText(int n);
    static QString manualCountText(int n);
    static QString programmeCountText(int n);
    // "<label> : <n> réel · <n> manuel · <n> prog", zero parts left out.
    static QString summaryPillText(const QString &categoryKey, int done, int manual, int programme);
    // Visible years latest first joined by " • "; past four, the four latest
    // and " • …".
    static QString visibleYearsText(const QSet<int> &years);

    // The date a programme tile shows: the day the scheduling engine writes
    // the step's work in `annee` (weekday anchors and the default day
    // included).
    static std::optional<QDate> stepDate(int annee, const CultureTemplateStep &step);

    static int currentYear();

private:
    struct Dates
    {
        int doneYear = 0;
        int doneMonth = 0;
        int plannedYear = 0;
        int plannedMonth = 0;
    };
    static std::optional<int> linkYear(const BonsaiCultureTemplate &link);
    SuiviGrouping<Travail> groupTravaux(int year, bool done) const;

    QList<Travail> m_travaux;
    QList<Dates> m_dates; // local dates of each work, same order
    QList<TacheType> m_tacheTypes;
    QHash<QString, int> m_typeIndex;
    QList<BonsaiCultureTemplate> m_links;
    QHash<QString, LinkTemplate> m_templatesByLinkUuid;
};

} // namespace ormelune
