/*
 * Turns a route name and its arguments into a new page. A table maps each name to a small builder,
 * which takes its arguments out of the map by exact type and either makes the page or returns null
 * when one it cannot do without is lacking. build() looks the name up, runs the builder and logs
 * the two ways of failing; install() hands build() to the navigators. Optional arguments fall back
 * silently, so a wrongly typed one shows only in what the page opens with.
 */
#include "screens/shell/screen_routes.h"

#include "models/biblio_document.h"
#include "models/bonsai.h"
#include "models/espece.h"
#include "models/tache_type.h"
#include "models/travail.h"
#include "screens/audit/db_audit_screen.h"
#include "screens/care/calendar/calendrier_global_screen.h"
#include "screens/care/follow_up/suivi_soins_screen.h"
#include "screens/care/planned_works/travaux_planifies_screen.h"
#include "screens/care/programmes/apply_template_screen.h"
#include "screens/care/programmes/culture_templates_screen.h"
#include "screens/care/reminders/notifications_screen.h"
#include "screens/catalogue/espece_detail_screen.h"
#include "screens/catalogue/especes_screen.h"
#include "screens/catalogue/group_entry_screen.h"
#include "screens/catalogue/substrat_detail_screen.h"
#include "screens/catalogue/substrats_screen.h"
#include "screens/catalogue/tache_types_screen.h"
#include "screens/collection/add_pot_screen.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "screens/library/bibliotheque_screen.h"
#include "screens/library/document_reader_screen.h"
#include "screens/pdf/mode_emploi_pdf_screen.h"
#include "screens/pdf/pdf_editor_screen.h"
#include "screens/pdf/pdf_preview_screen.h"
#include "screens/settings/reglages_screen.h"
#include "screens/settings/storage_location_screen.h"
#include "screens/transfer/aide_transfert_screen.h"
#include "screens/transfer/deletion_log_screen.h"
#include "screens/transfer/import_reports_screen.h"
#include "screens/transfer/pack_import_screen.h"
#include "utils/log.h"
#include "widgets/navigator.h"
#include "widgets/routes.h"

#include <QDateTime>
#include <QHash>
#include <functional>

namespace ormelune {

namespace {

using Builder = std::function<ScreenPage *(const QVariantMap &arguments)>;

// The argument `name` when it holds a T; none when absent or of another type.
template <typename T>
std::optional<T> argument(const QVariantMap &arguments, const QString &name)
{
    const QVariant value = arguments.value(name);
    // The type must be exactly T, with no conversion: a page number stored as int is refused where
    // qint64 is asked for. An absent name gives an invalid variant, which fails the same test.
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    // The records have no empty state, so QVariant::value() cannot make one.
    return *static_cast<const T *>(value.constData());
}

// "bonsai : QString, page : qlonglong", what a route that built nothing was given.
QString describe(const QVariantMap &arguments)
{
    if (arguments.isEmpty())
        return QStringLiteral("aucun");
    QStringList parts;
    // Only names and types are written, not the values, so the grower's data stays out of the log.
    // The map is sorted by key, which keeps the order steady.
    for (auto it = arguments.constBegin(); it != arguments.constEnd(); ++it)
        parts << QStringLiteral("%1 : %2").arg(
            it.key(), it.value().isValid() ? QString::fromLatin1(it.value().metaType().name()) : QStringLiteral("nul"));
    return parts.join(QStringLiteral(", "));
}

// Pages that take no argument.
template <typename Page>
Builder plain()
{
    // The page is made without a parent; it is up to the caller of build() to take it over.
    return [](const QVariantMap &) -> ScreenPage * { return new Page; };
}

const QHash<QString, Builder> &builders()
{
    // Built at the first call and then shared, rather than during static initialisation, when
    // constants of other source files may not be set yet. A name listed twice would keep its last
    // builder.
    static const QHash<QString, Builder> table{
        {Routes::settings, plain<ReglagesScreen>()},
        {Routes::storage, plain<StorageLocationScreen>()},
        {Routes::calendar,
         [](const QVariantMap &a) -> ScreenPage * {
             // A default-made QDateTime has the right type but holds no date, so it passes
             // argument(); it is turned into "no date" here.
             std::optional<QDateTime> focusDate = argument<QDateTime>(a, Routes::argFocusDate);
             if (focusDate && !focusDate->isValid())
                 focusDate.reset();
             return new CalendrierGlobalScreen(argument<QString>(a, Routes::argBonsaiUuid), focusDate);
         }},
        {Routes::bonsai,
         [](const QVariantMap &a) -> ScreenPage * {
             // The pattern of the routes that need a record: without it the builder returns null,
             // makes no page, and build() writes the log line.
             const auto bonsai = argument<Bonsai>(a, Routes::argBonsai);
             return bonsai ? new BonsaiDetailScreen(*bonsai) : nullptr;
         }},
        {Routes::espece,
         [](const QVariantMap &a) -> ScreenPage * {
             const auto espece = argument<Espece>(a, Routes::argEspece);
             return espece ? new EspeceDetailScreen(*espece) : nullptr;
         }},
        {Routes::especes, plain<EspecesScreen>()},
        {Routes::groupEntry,
         [](const QVariantMap &a) -> ScreenPage * {
             // Here a missing group is no failure: the page opens with an empty string, and
             // nothing is logged.
             return new GroupEntryScreen(argument<QString>(a, Routes::argGroupUuid).value_or(QString()));
         }},
        {Routes::library, plain<BibliothequeScreen>()},
        {Routes::documentReader,
         [](const QVariantMap &a) -> ScreenPage * {
             const auto document = argument<BiblioDocument>(a, Routes::argDocument);
             const auto path = argument<QString>(a, Routes::argPath);
             const auto page = argument<qint64>(a, Routes::argPage);
             // All three are required. The page number has to be put in the map as qint64: a plain
             // 3 is an int and would refuse the whole route.
             return document && path && page ? DocumentReaderScreen::atReference(*document, *path, *page) : nullptr;
         }},
        {Routes::substratDetail,
         [](const QVariantMap &a) -> ScreenPage * {
             const auto travail = argument<Travail>(a, Routes::argTravail);
             const auto type = argument<TacheType>(a, Routes::argTacheType);
             const auto bonsaiUuid = argument<QString>(a, Routes::argBonsaiUuid);
             // The three are tested together before any is dereferenced, so one missing argument
             // is enough for null.
             return travail && type && bonsaiUuid ? new SubstratDetailScreen(*travail, *type, *bonsaiUuid) : nullptr;
         }},
        {Routes::careHistory,
         [](const QVariantMap &a) -> ScreenPage * {
             const auto bonsai = argument<Bonsai>(a, Routes::argBonsai);
             return bonsai ? new SuiviSoinsScreen(*bonsai) : nullptr;
         }},
        {Routes::applyProgramme,
         [](const QVariantMap &a) -> ScreenPage * {
             const auto bonsai = argument<Bonsai>(a, Routes::argBonsai);
             return bonsai ? new ApplyTemplateScreen(std::nullopt, *bonsai) : nullptr;
         }},
        {Routes::reminders,
         [](const QVariantMap &a) -> ScreenPage * {
             // The optional is handed on as it is, so the page can tell an absent argument from an
             // empty string.
             return new NotificationsScreen(argument<QString>(a, Routes::argHighlightId));
         }},
        {Routes::plannedWorks,
         [](const QVariantMap &a) -> ScreenPage * {
             return new TravauxPlanifiesScreen(argument<QString>(a, Routes::argBonsaiUuid));
         }},
        {Routes::newPot,
         [](const QVariantMap &a) -> ScreenPage * {
             auto *form = new AddPotScreen;
             // The callback is optional: the first test is for its presence, the second leaves out
             // an empty callable, which must not be connected. connect() keeps its own copy, as
             // told ends with this block, and with the form as context the connection ends when
             // the form is destroyed.
             if (const auto told = argument<Routes::PotSaved>(a, Routes::argOnPotSaved); told && *told)
                 QObject::connect(form, &AddPotScreen::potSaved, form, *told);
             return form;
         }},
        {Routes::substrats, plain<SubstratsScreen>()},
        {Routes::tacheTypes, plain<TacheTypesScreen>()},
        {Routes::programmes, plain<CultureTemplatesScreen>()},
        {Routes::transferHelp, plain<AideTransfertScreen>()},
        {Routes::packImport, plain<PackImportScreen>()},
        {Routes::pdfGuide, plain<ModeEmploiPdfScreen>()},
        {Routes::pdfEditor,
         [](const QVariantMap &a) -> ScreenPage * {
             return new PdfEditorScreen(argument<QString>(a, Routes::argBonsaiUuid).value_or(QString()));
         }},
        {Routes::pdfPreview,
         [](const QVariantMap &a) -> ScreenPage * {
             // Bytes or a title that are missing or of another type become empty values and the
             // preview still opens, unlike the routes that return null.
             return new PdfPreviewScreen(argument<QByteArray>(a, Routes::argBytes).value_or(QByteArray()),
                                         argument<QString>(a, Routes::argTitle).value_or(QString()));
         }},
        {Routes::audit, plain<DbAuditScreen>()},
        {Routes::deletionLog, plain<DeletionLogScreen>()},
        {Routes::importReports, plain<ImportReportsScreen>()},
    };
    return table;
}

} // namespace

// The factory is set on the Navigator class, not on one object, so a single call is enough, made
// before the first named route is opened.
void ScreenRoutes::install()
{
    Navigator::setRouteFactory(&ScreenRoutes::build);
}

// Callers have to be ready for null, which both failures return.
ScreenPage *ScreenRoutes::build(const QString &route, const QVariantMap &arguments)
{
    const auto it = builders().constFind(route);
    if (it == builders().constEnd()) {
        LOG_DEV(Warning, QStringLiteral("⚠️ [routes] Route inconnue « %1 » : aucune page ouverte").arg(route));
        return nullptr;
    }
    // The name is known by now, so null means the builder refused its arguments. The log lists
    // what was received, which shows at once a missing name or, say, an int given for a qint64.
    ScreenPage *page = (*it)(arguments);
    if (!page)
        LOG_DEV(Warning,
                QStringLiteral("⚠️ [routes] Route « %1 » : argument manquant ou d’un autre type (reçus : %2), "
                               "aucune page ouverte")
                    .arg(route, describe(arguments)));
    return page;
}

} // namespace ormelune
