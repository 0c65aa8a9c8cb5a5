/*
 * Runs the database audit in the background and turns its result into the page's report. run()
 * clears the old state and starts two workers that fill one shared RunResults; onWorkerDone waits
 * for both, copies the results into the members and calls rebuild, which shows the running panel,
 * the failure text or a new report. Taps on a finding come back through act, which picks the
 * matching fix. m_running, m_report and m_failure decide together what is visible, so a change to
 * one of them needs a rebuild() after it.
 */
#include "screens/audit/db_audit_screen.h"

#include "platform/clock.h"
#include "screens/audit/audit_look.h"
#include "screens/audit/collapsible_photo_grid.h"
#include "screens/audit/duplicate_species_section.h"
#include "screens/audit/finding_list.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "utils/background_pools.h"
#include "utils/count_text.h"
#include "utils/french_dates.h"
#include "utils/log.h"
#include "utils/seam.h"
#include "widgets/app_theme.h"
#include "widgets/failure_text.h"
#include "widgets/library_look.h"
#include "widgets/line_icons.h"
#include "widgets/refresh_key.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"
#include "widgets/tool_buttons.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

using namespace AuditLook;

namespace {

const QColor kCleanBanner(0x43, 0xA0, 0x47);
const QColor kDirtyBanner(0xE5, 0x39, 0x35);

ORMELUNE_SEAM(WorkerHook, void());

// "07/05/2026 à 14:05"
QString analysedMoment(const QDateTime &at)
{
    return FrenchDates::momentAt(at);
}

// Not meant for a clean report: StatusBanner and reportText both test isClean() first and use a
// sentence of their own. With no errors the text opens with "Aucune erreur", followed by the count
// of warnings.
QString verdict(const AuditReport &report)
{
    const QString warnings = countText(report.warnings().size(), QStringLiteral("avertissement"));
    if (report.errors().isEmpty())
        return QStringLiteral("Aucune erreur · ") + warnings;
    return countText(report.errors().size(), QStringLiteral("erreur")) + QStringLiteral(" · ") + warnings;
}

// Green check when nothing is wrong, red cross with the counts when
// something is broken, an orange mark when there are only warnings: a red
// cross above "0 erreur" would call a sound base broken.
class StatusBanner : public QFrame
{
public:
    StatusBanner(const AuditReport &report, QWidget *parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("statusBanner"));
        const bool clean = report.isClean();
        const bool broken = !report.errors().isEmpty();
        setProperty("tone", clean ? "clean" : broken ? "errors" : "warnings");
        const QColor color = clean ? kCleanBanner : broken ? kDirtyBanner : AppTheme::warningDark;
        QColor ground = color;
        // Alpha runs to 255, so 20 is about 8 % for the ground and 80 about 31 % for the border:
        // both are tints of the colour that the mark and the text use in full.
        ground.setAlpha(20);
        QColor border = color;
        border.setAlpha(80);
        // HexArgb keeps the alpha in the style sheet; name() without it would write both colours
        // as opaque.
        setStyleSheet(
            QStringLiteral("QFrame#statusBanner { background: %1; border: 1px solid %2; border-radius: 12px; }")
                .arg(ground.name(QColor::HexArgb), border.name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(AppTheme::kGapLarge);
        const QIcon mark = clean ? LineIcons::check(color) : broken ? LineIcons::cross(color) : LineIcons::info(color);
        row->addWidget(iconLabel(mark, 30, this));
        QLabel *text = boldLabel(clean ? QStringLiteral("Base de données saine") : verdict(report), color, 17, this);
        text->setObjectName(QStringLiteral("bannerText"));
        row->addWidget(text, 1);
    }
};

QLabel *progressCaption(const QString &text, const QString &name, QWidget *parent, const QString &style)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    // Progress and failure messages are put into these labels as they come; as plain text, a "<"
    // in one is shown and not read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setStyleSheet(style);
    return l;
}

} // namespace

// What the two workers hand to the page. The audit writes report and the duplicate search writes
// groups, while the failure strings are filled later by the delivery callbacks, so the workers do
// not write to the same field. The lambdas share ownership of it, which lets it outlive the page
// while a worker is still busy.
struct DbAuditScreen::RunResults
{
    std::optional<AuditReport> report;
    QString auditFailure;
    QList<EspeceDuplicateGroup> groups;
    QString duplicatesFailure;
};

DbAuditScreen::DbAuditScreen(QWidget *parent) : ScreenPage(QStringLiteral("Audit de la base de données"), parent)
{
    setObjectName(QStringLiteral("dbAuditScreen"));
    const QColor white(Qt::white);
    m_coversButton = ToolButtons::barButton(QStringLiteral("fixCoversButton"), broom(white),
                                            QStringLiteral("Nettoyer les photos principales en double"), this);
    connect(m_coversButton, &QToolButton::clicked, this, &DbAuditScreen::fixCovers);
    addAppBarAction(m_coversButton);
    m_exportButton = ToolButtons::barButton(QStringLiteral("exportButton"), LineIcons::save(white),
                                            QStringLiteral("Exporter"), this);
    connect(m_exportButton, &QToolButton::clicked, this, &DbAuditScreen::exportReport);
    addAppBarAction(m_exportButton);
    m_rerunButton =
        ToolButtons::barButton(QStringLiteral("rerunButton"), refreshIcon(white), QStringLiteral("Relancer"), this);
    connect(m_rerunButton, &QToolButton::clicked, this, &DbAuditScreen::run);
    RefreshKey::addAction(this, m_rerunButton);

    // The running panel, the failure text and the scroll area share this column. rebuild() shows
    // at most one of them at a time, and that one then gets the whole height.
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_runningPanel = new QWidget(body());
    m_runningPanel->setObjectName(QStringLiteral("auditRunning"));
    auto *running = new QVBoxLayout(m_runningPanel);
    running->setContentsMargins(24, 24, 24, 24);
    running->setSpacing(AppTheme::kGapLarge);
    running->addStretch(1);
    auto *spinner = new BusySpinner(44, m_runningPanel);
    spinner->setObjectName(QStringLiteral("auditSpinner"));
    running->addWidget(spinner, 0, Qt::AlignHCenter);
    running->addWidget(
        progressCaption(QStringLiteral("Analyse en cours…"), QStringLiteral("auditRunningText"), m_runningPanel,
                        AppTheme::css(QStringLiteral("font-size: @fontBodyLarge; color: @textStrong;"))));
    m_progressText = progressCaption(QString(), QStringLiteral("auditProgressText"), m_runningPanel,
                                     AppTheme::css(QStringLiteral("font-size: @fontSmall; color: @textMuted;")));
    running->addWidget(m_progressText);
    running->addStretch(2);
    layout->addWidget(m_runningPanel, 1);

    m_failureText =
        progressCaption(QString(), QStringLiteral("auditFailureText"), body(),
                        AppTheme::css(QStringLiteral("font-size: @fontBody; color: @error; padding: 24px;")));
    layout->addWidget(m_failureText, 1);

    m_scroll = new QScrollArea(body());
    m_scroll->setObjectName(QStringLiteral("auditScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page's controls take the keyboard, never the column around them
    // (its ring would go round the whole page while its content loads).
    m_scroll->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_scroll, 1);

    // Comes last because run() clears the progress text, rebuilds the scroll area and updates the
    // buttons, so all of them must exist by then.
    run();
}

// The jobs' results are never delivered to a page that is gone; the workers
// own what they write into.
DbAuditScreen::~DbAuditScreen() = default;

void DbAuditScreen::setWorkerHookForTesting(std::function<void()> hook)
{
    WorkerHook::set(std::move(hook));
}

// Does nothing while an audit is running, so that two runs cannot overlap and share the counter.
// The old report is dropped before the workers start, and rebuild() puts the running panel in its
// place.
void DbAuditScreen::run()
{
    if (m_running)
        return;
    m_running = true;
    m_report.reset();
    m_groups.clear();
    m_failure.clear();
    m_progressText->clear();
    rebuild();

    auto results = std::make_shared<RunResults>();
    m_results = results;
    // One for each job started below. The counter must match the number of onWorkerDone calls to
    // come: set too high, the page would stay in its running state.
    m_workersLeft = 2;
    // Read here and copied into the worker's lambda, so a hook changed later affects the next run
    // and not this one.
    const std::function<void()> hook = WorkerHook::get();
    const ScreenJob::Job audit = ScreenJob::startOn<bool>(
        BackgroundPools::jobs(), this,
        [results, hook](ScreenJob::Progress &progress) {
            if (hook)
                hook();
            progress.setRange(0, 1000);
            int step = 0;
            results->report = DbAuditService::runFullAudit([&progress, &step](const QString &text) {
                // The number of messages is not known beforehand, so each one moves the value by 1
                // up to a ceiling of 999: the 5th message gives 5, the 1200th still 999, short of
                // the range's end at 1000. The label shows the text alone.
                step = qMin(step + 1, 999);
                progress.setValue(step, text);
            });
            return true;
        },
        [this, results](const ScreenJob::Outcome<bool> &got) {
            if (got.failed())
                results->auditFailure = failureText(got.failure, FailedAction::Read);
            onWorkerDone();
        });
    audit.onProgress(m_progressText, [label = m_progressText](int, const QString &text) { label->setText(text); });
    ScreenJob::startOn<bool>(
        BackgroundPools::jobs(), this,
        [results] {
            results->groups = DbAuditService::findEspeceDuplicates();
            return true;
        },
        [this, results](const ScreenJob::Outcome<bool> &got) {
            if (got.failed())
                results->duplicatesFailure = failureText(got.failure, FailedAction::Read);
            onWorkerDone();
        });
}

// Called by each job's delivery, whether the job failed or not. The first call takes the counter
// from 2 to 1 and returns; the second reaches 0 and finishes the run. Which job ends first makes
// no difference.
void DbAuditScreen::onWorkerDone()
{
    if (!m_running || --m_workersLeft > 0)
        return;
    const std::shared_ptr<RunResults> results = std::move(m_results);
    // Cleared before rebuild(), which would otherwise keep the running panel up and the report
    // hidden.
    m_running = false;
    if (results->report) {
        m_report = results->report;
        m_groups = results->groups;
    } else {
        m_failure = results->auditFailure;
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ [audit] Audit impossible : ") + m_failure);
        showErrorSnackBar(this, QStringLiteral("Erreur pendant l’audit : ") + m_failure);
    }
    // A failed duplicate search does not cost the user the audit: the report is shown without the
    // species section, and a message tells why. When the audit itself failed, its own failure is
    // the one told and the groups are dropped, as there is no report to show them in.
    if (results->report && !results->duplicatesFailure.isEmpty()) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ [audit] Recherche des doublons impossible : ") + results->duplicatesFailure);
        showErrorSnackBar(
            this, QStringLiteral("Erreur pendant la recherche des espèces en doublon : ") + results->duplicatesFailure);
    }
    rebuild();
    Q_EMIT auditFinished();
}

void DbAuditScreen::rebuild()
{
    m_runningPanel->setVisible(m_running);
    m_failureText->setVisible(!m_running && !m_report && !m_failure.isEmpty());
    m_failureText->setText(QStringLiteral("Erreur pendant l’audit : ") + m_failure);
    // The old report may hold the button being handled: it goes once the
    // event loop is back.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    if (m_report && !m_running) {
        m_scroll->setWidget(buildReport());
        m_scroll->show();
    } else {
        m_scroll->hide();
    }
    updateAppBar();
}

void DbAuditScreen::updateAppBar()
{
    bool duplicateCovers = false;
    if (m_report)
        for (const AuditIssue &issue : m_report->issues)
            duplicateCovers = duplicateCovers || issue.isDuplicateCover();
    // Hidden when there is nothing to clean, but merely disabled while covers are being worked on,
    // so that it keeps its place in the bar.
    m_coversButton->setVisible(duplicateCovers && !m_running);
    m_coversButton->setEnabled(!m_coversBusy);
    m_exportButton->setVisible(m_report.has_value() && !m_running);
    m_rerunButton->setEnabled(!m_running);
}

// Needs m_report to be set, which rebuild() checks before calling. The widget is returned without
// a parent: the scroll area takes ownership of it in setWidget(), until the next rebuild() takes
// it out again and deletes it.
QWidget *DbAuditScreen::buildReport()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("auditReport"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(AppTheme::kGap);
    const AuditReport &report = *m_report;

    column->addWidget(new StatusBanner(report, content));

    struct Section
    {
        QList<AuditIssue> issues;
        QString name;
        QString title;
        AuditSeverity severity;
    };
    const QList<AuditIssue> errors = report.errors();
    const QList<AuditIssue> warnings = report.warnings();
    const Section sections[] = {
        {errors, QStringLiteral("errorsHeader"), QStringLiteral("Erreurs (%1)").arg(errors.size()),
         AuditSeverity::error},
        {warnings, QStringLiteral("warningsHeader"), QStringLiteral("Avertissements (%1)").arg(warnings.size()),
         AuditSeverity::warning},
        {report.infos(), QStringLiteral("infosHeader"), QStringLiteral("Informations"), AuditSeverity::info},
    };
    for (const Section &section : sections) {
        if (section.issues.isEmpty())
            continue;
        const SeverityLook &look = lookOf(section.severity);
        column->addWidget(sectionHeader(section.name, section.title, look.header,
                                        severityIcon(section.severity, look.header), content));
        // A finding with its photographs is a widget of its own; the others
        // are cards of one view, as many as the audit found.
        QList<AuditIssue> cards;
        // Puts the cards gathered so far into one view and leaves the list empty. Called before
        // each photo grid and once after the loop, it keeps the findings in their order: card,
        // card, photos, card becomes a view of two, a grid and a view of one.
        const auto addCards = [&] {
            if (!cards.isEmpty())
                column->addWidget(buildFindings(std::exchange(cards, {})));
        };
        for (const AuditIssue &issue : section.issues) {
            // The severity counts as well as the photos: an info finding with photos stays a card,
            // and its Remove action leads to deleteStrayPictures in act().
            if (issue.severity == AuditSeverity::warning && issue.photos()) {
                addCards();
                column->addWidget(buildPhotoGrid(issue));
            } else {
                cards.append(issue);
            }
        }
        addCards();
    }

    if (!m_groups.isEmpty())
        column->addWidget(new DuplicateSpeciesSection(
            m_groups, !m_mergingUuid,
            [this](const EspeceDuplicateGroup &group, int keepIndex) { mergeEspeces(group, keepIndex); }, content));

    auto *moment = new QLabel(QStringLiteral("Analysé le ") + analysedMoment(report.generatedAt), content);
    moment->setObjectName(QStringLiteral("analysedAt"));
    moment->setAlignment(Qt::AlignCenter);
    moment->setStyleSheet(AppTheme::css(QStringLiteral("color: @textHint; font-size: @fontTiny; padding-top: 12px;")));
    column->addWidget(moment);
    column->addStretch(1);
    return content;
}

// Expects a finding with photos, as buildReport() has checked, since their number is read without
// a test. Without a species keepFive stays empty and the grid leaves that button out. The uuid and
// the number are copied because issue refers to a list local to buildReport(), gone by the time of
// a tap.
QWidget *DbAuditScreen::buildPhotoGrid(const AuditIssue &issue)
{
    std::function<void()> keepFive;
    if (issue.especeUuid())
        keepFive = [this, uuid = *issue.especeUuid(), n = int(issue.photos()->size())] {
            autoFixEspeceExcess(uuid, n);
        };
    return new CollapsiblePhotoGrid(
        issue, [this](const QString &uuid) { fixSingleCover(uuid); }, keepFive, nullptr);
}

QWidget *DbAuditScreen::buildFindings(QList<AuditIssue> issues)
{
    auto *list = new FindingList(new FindingModel(std::move(issues)));
    list->setObjectName(QStringLiteral("findingList"));
    connect(list, &FindingList::actionChosen, this, &DbAuditScreen::act);
    // The card the keyboard is on stays in sight as the arrows move it.
    connect(list, &FindingList::currentLineMoved, this, [this, list](const QRect &line) {
        // The rectangle is in the list's coordinates and ensureVisible() expects those of the
        // scrolled widget, hence the mapping. The vertical margin is half the line plus 4: a card
        // 100 high asks for 54 on either side of its centre, so it is seen whole with 4 to spare.
        const QPoint at = list->mapTo(m_scroll->widget(), line.center());
        m_scroll->ensureVisible(at.x(), at.y(), 0, line.height() / 2 + 4);
    });
    return list;
}

// The finding's optional values decide which fix is meant, and the order of the tests settles it
// when there are several: under Fix, a photo uuid wins over a travail uuid. A finding with none of
// the values tested for its action is left alone.
void DbAuditScreen::act(const AuditIssue &issue, FindingAction action)
{
    switch (action) {
    case FindingAction::Fix:
        if (issue.photoUuid())
            fixSingleCover(*issue.photoUuid());
        else if (issue.travailUuid())
            fixIncoherentSubstrat(*issue.travailUuid());
        else if (issue.coverRepairable())
            repairCoverUuids();
        break;
    case FindingAction::Relink:
        if (issue.relinkFolder())
            relinkFolder(*issue.relinkFolder());
        break;
    case FindingAction::Remove:
        // On an info finding the file and the photos come before the folder: if it carries both
        // photos and a folder, the listed pictures are deleted and not the folder as a whole.
        if (issue.severity == AuditSeverity::info && issue.filePath())
            deleteOrphanFile(*issue.filePath());
        else if (issue.severity == AuditSeverity::info && issue.photos())
            deleteStrayPictures(*issue.photos());
        else if (issue.folderPath())
            deleteOrphanFolder(*issue.folderPath(), issue.keptCopy());
        else if (issue.notificationUuid())
            deleteOrphanNotification(*issue.notificationUuid());
        else if (issue.linkUuid())
            deleteOrphanTemplateLink(*issue.linkUuid());
        break;
    }
}

// Gives the report as text, with the sections in the same order as on the screen and an empty one
// left out together with its heading. A category "Photo" with the message "Introuvable" becomes
// "[Photo] Introuvable". The last line ends in a newline like the others.
QString DbAuditScreen::reportText(const AuditReport &report)
{
    QStringList lines;
    lines << QStringLiteral("=== AUDIT BASE DE DONNÉES ===");
    lines << QStringLiteral("Date : ") + analysedMoment(report.generatedAt);
    lines << QString();
    lines << (report.isClean()                ? QStringLiteral("✅ Base saine — aucune erreur ni avertissement.")
                  : report.errors().isEmpty() ? QStringLiteral("⚠️ ") + verdict(report)
                                              : QStringLiteral("❌ ") + verdict(report));
    lines << QString();
    const std::pair<QString, QList<AuditIssue>> sections[] = {
        {QStringLiteral("--- ERREURS ---"), report.errors()},
        {QStringLiteral("--- AVERTISSEMENTS ---"), report.warnings()},
        {QStringLiteral("--- INFORMATIONS ---"), report.infos()},
    };
    for (const auto &[heading, issues] : sections) {
        if (issues.isEmpty())
            continue;
        lines << heading;
        for (const AuditIssue &issue : issues)
            lines << QStringLiteral("[%1] %2").arg(issue.category, issue.message());
        lines << QString();
    }
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1Char('\n');
    return text;
}

void DbAuditScreen::exportReport()
{
    if (!m_report)
        return;
    const QByteArray bytes = reportText(*m_report).toUtf8();
    try {
        const QString folder = AppPaths::getExportDir();
        const QString stem = QStringLiteral("audit_db_%1").arg(Clock::nowMs());
        // A report never replaces another: a taken name gets a suffix.
        const QString path =
            folder + QLatin1Char('/') + AppFile::writeToFreeName(bytes, folder, [&stem](int attempt) {
                // Attempt 0 is the plain name: for a clock value of 42 it gives audit_db_42.txt,
                // and attempt 1 gives audit_db_42_1.txt.
                return stem + (attempt == 0 ? QString() : QStringLiteral("_%1").arg(attempt)) + QStringLiteral(".txt");
            });
        LOG_CONSOLE(Info, QStringLiteral("📝 [audit] Rapport enregistré : ") + path);
        showInfoSnackBar(this, QStringLiteral("Rapport enregistré : ") + path);
    } catch (const std::exception &e) {
        showErrorSnackBar(this, QStringLiteral("Erreur pendant l’enregistrement du rapport : ") + failureText(e));
    }
}

} // namespace ormelune
