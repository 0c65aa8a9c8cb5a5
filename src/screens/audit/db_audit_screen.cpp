#include "screens/audit/db_audit_screen.h"

#include "platform/clock.h"
#include "screens/audit/audit_look.h"
#include "screens/audit/collapsible_photo_grid.h"
#include "screens/audit/finding_list.h"
#include "screens/audit/wrap_label.h"
#include "services/transfer/espece_pack_service.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/photo_file_guard.h"
#include "utils/background_pools.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "utils/log.h"
#include "utils/seam.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_text.h"
#include "widgets/library_look.h"
#include "widgets/line_icons.h"
#include "widgets/refresh_key.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"
#include "widgets/tool_buttons.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ormelune {

using namespace AuditLook;

namespace {

const QColor kCleanBanner(0x43, 0xA0, 0x47);
const QColor kDirtyBanner(0xE5, 0x39, 0x35);
const QColor kDuplicateTitle(0xEF, 0x6C, 0x00);
const QColor kGrey(0x75, 0x75, 0x75);
const QColor kGreen(0x43, 0xA0, 0x47);

ORMELUNE_SEAM(WorkerHook, void());

// "07/05/2026 à 14:05"
QString analysedMoment(const QDateTime &at)
{
    return FrenchDates::momentAt(at);
}

QString verdict(const AuditReport &report)
{
    const QString warnings = countText(report.warnings().size(), QStringLiteral("avertissement"));
    if (report.errors().isEmpty())
        return QStringLiteral("Aucune erreur · ") + warnings;
    return countText(report.errors().size(), QStringLiteral("erreur")) + QStringLiteral(" · ") + warnings;
}

// The icon and the title of a section, in bold, in the section's colour.
class SectionHeader : public QWidget
{
public:
    SectionHeader(const QString &name, const QString &title, const QColor &color, const QIcon &icon, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(name);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 10, 0, 2);
        row->setSpacing(AppTheme::kGap);
        row->addWidget(iconLabel(icon, 22, this));
        QLabel *text = boldLabel(title, color, 16, this);
        text->setObjectName(QStringLiteral("sectionTitle"));
        row->addWidget(text, 1);
    }
};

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
        ground.setAlpha(20);
        QColor border = color;
        border.setAlpha(80);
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

QString treeCount(int n)
{
    return countText(n, QStringLiteral("bonsaï"));
}

QLabel *progressCaption(const QString &text, const QString &name, QWidget *parent, const QString &style)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setStyleSheet(style);
    return l;
}

} // namespace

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

    run();
}

// The jobs' results are never delivered to a page that is gone; the workers
// own what they write into.
DbAuditScreen::~DbAuditScreen() = default;

void DbAuditScreen::setWorkerHookForTesting(std::function<void()> hook)
{
    WorkerHook::set(std::move(hook));
}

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
    m_workersLeft = 2;
    const std::function<void()> hook = WorkerHook::get();
    const ScreenJob::Job audit = ScreenJob::startOn<bool>(
        BackgroundPools::jobs(), this,
        [results, hook](ScreenJob::Progress &progress) {
            if (hook)
                hook();
            progress.setRange(0, 1000);
            int step = 0;
            results->report = DbAuditService::runFullAudit([&progress, &step](const QString &text) {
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

void DbAuditScreen::onWorkerDone()
{
    if (!m_running || --m_workersLeft > 0)
        return;
    const std::shared_ptr<RunResults> results = std::move(m_results);
    m_running = false;
    if (results->report) {
        m_report = results->report;
        m_groups = results->groups;
    } else {
        m_failure = results->auditFailure;
        Log::console(QStringLiteral("⚠️ [audit] Audit impossible : ") + m_failure);
        showErrorSnackBar(this, QStringLiteral("Erreur pendant l’audit : ") + m_failure);
    }
    if (results->report && !results->duplicatesFailure.isEmpty()) {
        Log::console(QStringLiteral("⚠️ [audit] Recherche des doublons impossible : ")
                     + results->duplicatesFailure);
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
    m_coversButton->setVisible(duplicateCovers && !m_running);
    m_coversButton->setEnabled(!m_coversBusy);
    m_exportButton->setVisible(m_report.has_value() && !m_running);
    m_rerunButton->setEnabled(!m_running);
}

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
        column->addWidget(new SectionHeader(section.name, section.title, look.header,
                                            severityIcon(section.severity, look.header), content));
        // A finding with its photographs is a widget of its own; the others
        // are cards of one view, as many as the audit found.
        QList<AuditIssue> cards;
        const auto addCards = [&] {
            if (!cards.isEmpty())
                column->addWidget(buildFindings(std::exchange(cards, {})));
        };
        for (const AuditIssue &issue : section.issues) {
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
        column->addWidget(buildDuplicates());

    auto *moment = new QLabel(QStringLiteral("Analysé le ") + analysedMoment(report.generatedAt), content);
    moment->setObjectName(QStringLiteral("analysedAt"));
    moment->setAlignment(Qt::AlignCenter);
    moment->setStyleSheet(AppTheme::css(QStringLiteral("color: @textHint; font-size: @fontTiny; padding-top: 12px;")));
    column->addWidget(moment);
    column->addStretch(1);
    return content;
}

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
        const QPoint at = list->mapTo(m_scroll->widget(), line.center());
        m_scroll->ensureVisible(at.x(), at.y(), 0, line.height() / 2 + 4);
    });
    return list;
}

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

QWidget *DbAuditScreen::buildDuplicates()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("duplicatesSection"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AppTheme::kGap);
    const int n = int(m_groups.size());
    column->addWidget(
        new SectionHeader(QStringLiteral("duplicatesHeader"),
                          QStringLiteral("Espèces en doublon (%1)").arg(countText(n, QStringLiteral("groupe"))),
                          kWarning.header, copyIcon(kWarning.header), section));
    auto *hint = new WrapLabel(
        QStringLiteral("Même nom, identifiants différents. Choisissez l’espèce à conserver — l’autre sera "
                       "absorbée (bonsaïs, photos et documents réattribués)."),
        kGrey, section);
    hint->setObjectName(QStringLiteral("duplicatesHint"));
    column->addWidget(hint);

    for (const EspeceDuplicateGroup &group : m_groups) {
        if (group.especes.size() < 2)
            continue;
        QFrame *card = cardFrame(QStringLiteral("duplicateCard"), kWarning.background, kWarning.border, section);
        auto *rows = new QVBoxLayout(card);
        rows->setContentsMargins(14, 12, 14, 12);
        rows->setSpacing(AppTheme::kGap);
        QLabel *title = boldLabel(group.especes.first().nom(), kDuplicateTitle, 15, card);
        title->setObjectName(QStringLiteral("duplicateTitle"));
        rows->addWidget(title);
        for (int i = 0; i < 2; ++i) {
            const Espece &espece = group.especes.at(i);
            auto *divider = new QFrame(card);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(kWarning.border.name()));
            rows->addWidget(divider);

            auto *row = new QHBoxLayout;
            row->setSpacing(AppTheme::kGapLarge);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            const QString scientific = espece.nomScientifique().value_or(QString()).trimmed();
            auto *sci = new QLabel(scientific.isEmpty() ? QStringLiteral("—") : scientific, card);
            sci->setObjectName(QStringLiteral("duplicateScientific"));
            sci->setTextFormat(Qt::PlainText);
            sci->setWordWrap(true);
            sci->setStyleSheet(
                AppTheme::css(QStringLiteral("font-style: italic; color: @textPrimary; background: transparent;")));
            texts->addWidget(sci);
            const QString uuid = espece.uuid();
            // The sheet as the grower named it (the names of a group differ
            // only in case, accents or spaces): which one this row is.
            auto *nameLabel = new QLabel(QStringLiteral("Fiche « %1 »").arg(espece.nom().trimmed()), card);
            nameLabel->setObjectName(QStringLiteral("duplicateName"));
            nameLabel->setTextFormat(Qt::PlainText);
            nameLabel->setWordWrap(true);
            nameLabel->setStyleSheet(
                AppTheme::css(QStringLiteral("font-size: @fontSmall; color: @textMuted; background: transparent;")));
            texts->addWidget(nameLabel);
            const int count = i < group.bonsaiCounts.size() ? group.bonsaiCounts.at(i) : 0;
            auto *countLabel = new QLabel(treeCount(count), card);
            countLabel->setObjectName(QStringLiteral("duplicateCount"));
            countLabel->setStyleSheet(
                AppTheme::css(
                    QStringLiteral("font-size: @fontSmall; font-weight: 600; color: %1; background: transparent;"))
                    .arg((count == 0 ? kGrey : kGreen).name()));
            texts->addWidget(countLabel);
            row->addLayout(texts, 1);

            auto *keep = new QPushButton(QStringLiteral("Garder celle-ci"), card);
            keep->setObjectName(QStringLiteral("keepEspeceButton"));
            keep->setProperty("uuid", uuid);
            keep->setCursor(Qt::PointingHandCursor);
            keep->setEnabled(!m_mergingUuid);
            keep->setStyleSheet(AppTheme::css(
                QStringLiteral("QPushButton { background: @warningDark; color: white; padding: 8px 14px; }"
                               "QPushButton:hover { background: @warningDeep; }"
                               "QPushButton:disabled { background: @warningSoft; color: @warningBackground; }")));
            connect(keep, &QPushButton::clicked, this, [this, group, i] { mergeEspeces(group, i); });
            row->addWidget(keep, 0, Qt::AlignVCenter);
            rows->addLayout(row);
        }
        column->addWidget(card);
    }
    return section;
}

// ---- changes ------------------------------------------------------------------

void DbAuditScreen::confirmThenFix(const QString &title, const QString &text, const std::function<void()> &fix)
{
    ConfirmDialog::confirm(this, ConfirmDialog::deletion(title, text), [this, fix] { applyFix(fix); });
}

void DbAuditScreen::applyFix(const std::function<void()> &fix)
{
    try {
        fix();
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ [audit] Correction impossible : ") + errorText(e));
        showErrorSnackBar(this, QStringLiteral("Erreur pendant la correction : ") + failureText(e));
    }
    // Even a fix that failed half-way may have changed something.
    markChanged();
    run();
}

void DbAuditScreen::fixSingleCover(const QString &photoUuid)
{
    confirmThenFix(
        QStringLiteral("Supprimer cette photo ?"),
        QStringLiteral("La photo sera supprimée de la base, et son fichier du disque s’il ne sert plus ailleurs."),
        [photoUuid] { DbAuditService::fixSingleCover(photoUuid); });
}

void DbAuditScreen::fixIncoherentSubstrat(const QString &travailUuid)
{
    confirmThenFix(QStringLiteral("Supprimer la composition de substrat ?"),
                   QStringLiteral("Les lignes de substrat de cette intervention seront supprimées de la base."),
                   [travailUuid] { DbAuditService::fixIncoherentSubstrat(travailUuid); });
}

void DbAuditScreen::autoFixEspeceExcess(const QString &especeUuid, int photoCount)
{
    confirmThenFix(
        QStringLiteral("Garder les 5 photos les plus récentes ?"),
        photoCount - 5 < 2
            ? QStringLiteral("La photo la plus ancienne de cette espèce sera supprimée de la base et du disque.")
            : QStringLiteral(
                  "Les %1 photos les plus anciennes de cette espèce seront supprimées de la base et du disque.")
                  .arg(photoCount - 5),
        [especeUuid] { DbAuditService::fixEspeceExcess(especeUuid); });
}

void DbAuditScreen::repairCoverUuids(bool clearLostAsked)
{
    // A cover whose picture is lost, on an owner with no other, can only be
    // cleared: that is asked first.
    int lost = 0;
    try {
        lost = clearLostAsked ? 0 : DbAuditService::countLostCovers();
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ [audit] Lecture des photos principales impossible : ") + errorText(e));
    }
    if (lost > 0) {
        ConfirmDialog::confirm(
            this,
            {QStringLiteral("Effacer les photos principales perdues ?"),
             QStringLiteral("%1 sans aucune photo désigne une photo principale introuvable. Sa photo principale sera "
                            "effacée ; vous pourrez en choisir une autre.")
                 .arg(lost == 1 ? QStringLiteral("Un élément") : QString::number(lost) + QStringLiteral(" éléments")),
             QStringLiteral("Effacer"), QStringLiteral("Annuler"), ConfirmDialog::Tone::Destructive},
            [this] { repairCoverUuids(true); });
        return;
    }
    m_coversBusy = true;
    updateAppBar();
    std::optional<int> changed;
    try {
        changed = DbAuditService::repairAllCoverUuids(clearLostAsked);
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ [audit] Réparation des covers impossible : ") + errorText(e));
        showErrorSnackBar(this,
                          QStringLiteral("Erreur pendant la réparation des photos principales : ") + failureText(e));
    }
    m_coversBusy = false;
    if (changed && *changed > 0)
        showInfoSnackBar(this, QStringLiteral("Photos principales réparées"));
    else if (changed)
        showErrorSnackBar(this, QStringLiteral("Aucune photo principale n’a pu être réparée"));
    markChanged();
    run();
}

void DbAuditScreen::deleteOrphanFile(const QString &filePath)
{
    ConfirmDialog::confirm(
        this,
        ConfirmDialog::deletion(QStringLiteral("Supprimer ce fichier ?"),
                                QStringLiteral("Le fichier « %1 » sera supprimé définitivement du dossier des photos.")
                                    .arg(QFileInfo(filePath).fileName())),
        [this, filePath] { deleteOrphanFileConfirmed(filePath); });
}

void DbAuditScreen::deleteOrphanFileConfirmed(const QString &filePath)
{
    // Only inside photos/ and only while nothing names it; a refusal or a
    // failure leaves the file, and the next run shows it again.
    try {
        PhotoFileGuard::deleteIfUnreferenced(filePath);
    } catch (const std::exception &e) {
        Log::console(
            QStringLiteral("⚠️ [audit] Impossible de supprimer le fichier %1 : %2").arg(filePath, errorText(e)));
    }
    markChanged();
    run();
}

void DbAuditScreen::deleteStrayPictures(const QList<AuditPhoto> &photos)
{
    // The pictures of one folder that nothing names: one confirmation, one run.
    QStringList paths;
    for (const AuditPhoto &photo : photos)
        paths << photo.path;
    confirmThenFix(QStringLiteral("Supprimer ces fichiers ?"),
                   QStringLiteral("Les %1 sans référence de ce dossier seront supprimées définitivement "
                                  "du dossier des photos.")
                       .arg(countText(paths.size(), QStringLiteral("photo"))),
                   [paths] { DbAuditService::deleteStrayPictures(paths); });
}

void DbAuditScreen::deleteOrphanFolder(const QString &folderPath, const std::optional<QString> &keptCopy)
{
    const QString gone = QStringLiteral("Le dossier et tous ses fichiers seront supprimés définitivement.");
    confirmThenFix(QStringLiteral("Supprimer ce dossier ?"),
                   keptCopy ? QStringLiteral("Aucun bonsaï, pot ou intervention de la base actuelle ne possède ce "
                                             "dossier, mais la copie conservée « %1 » l’utilise encore : une fois "
                                             "le dossier supprimé, restaurer cette copie donnerait une collection "
                                             "sans ces photos.\n\n%2")
                                  .arg(*keptCopy, gone)
                            : gone,
                   [folderPath] { DbAuditService::deleteOrphanFolder(folderPath); });
}

void DbAuditScreen::relinkFolder(const QString &folderPath)
{
    ConfirmDialog::confirm(
        this,
        {QStringLiteral("Relier les photos à ce dossier ?"),
         QStringLiteral("Les photos introuvables à leur emplacement enregistré seront reliées aux fichiers du dossier "
                        "« %1 ». Aucun fichier n’est supprimé.")
             .arg(QFileInfo(folderPath).fileName()),
         QStringLiteral("Relier"), QStringLiteral("Annuler")},
        [this, folderPath] { relinkFolderConfirmed(folderPath); });
}

void DbAuditScreen::relinkFolderConfirmed(const QString &folderPath)
{
    try {
        const int relinked = DbAuditService::relinkFolder(folderPath);
        showSuccessSnackBar(
            this,
            QStringLiteral("%1 reliée%2").arg(countText(relinked, QStringLiteral("photo")), pluralEnding(relinked)));
    } catch (const std::exception &e) {
        Log::console(
            QStringLiteral("⚠️ [audit] Liaison impossible du dossier %1 : %2").arg(folderPath, errorText(e)));
        showErrorSnackBar(this, QStringLiteral("Erreur pendant la liaison des photos : ") + failureText(e));
    }
    markChanged();
    run();
}

void DbAuditScreen::deleteOrphanNotification(const QString &notificationUuid)
{
    confirmThenFix(QStringLiteral("Supprimer ce rappel ?"), QStringLiteral("Le rappel sera supprimé de la base."),
                   [notificationUuid] { DbAuditService::deleteOrphanNotification(notificationUuid); });
}

void DbAuditScreen::deleteOrphanTemplateLink(const QString &linkUuid)
{
    confirmThenFix(
        QStringLiteral("Supprimer ce lien de programme ?"),
        QStringLiteral("Ce lien pointe vers un bonsaï ou un programme qui n’existe plus. Il sera supprimé de la base."),
        [linkUuid] { DbAuditService::deleteOrphanTemplateLink(linkUuid); });
}

void DbAuditScreen::fixCovers()
{
    if (!m_report || m_coversBusy)
        return;
    const bool any = std::any_of(m_report->issues.cbegin(), m_report->issues.cend(),
                                 [](const AuditIssue &issue) { return issue.isDuplicateCover(); });
    if (!any)
        return;
    ConfirmDialog::confirm(
        this,
        {QStringLiteral("Nettoyer les photos principales en double ?"),
         QStringLiteral("Les photos de couverture obsolètes (les plus anciennes) seront supprimées de la base et du "
                        "disque.\n\nLa photo principale la plus récente de chaque bonsaï / pot est conservée."),
         QStringLiteral("Nettoyer"), QStringLiteral("Annuler"), ConfirmDialog::Tone::Destructive},
        [this] { fixCoversConfirmed(); });
}

void DbAuditScreen::fixCoversConfirmed()
{
    m_coversBusy = true;
    updateAppBar();
    try {
        const int removed = DbAuditService::fixDuplicateCovers();
        showInfoSnackBar(this,
                         removed < 1 ? QStringLiteral("Aucun doublon trouvé")
                                     : QStringLiteral("%1 supprimé%2")
                                           .arg(countText(removed, QStringLiteral("doublon")), pluralEnding(removed)));
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ [audit] Nettoyage des covers impossible : ") + errorText(e));
        showErrorSnackBar(this,
                          QStringLiteral("Erreur pendant le nettoyage des photos principales : ")
                              + failureText(e, FailedAction::Delete));
    }
    m_coversBusy = false;
    markChanged();
    run();
}

void DbAuditScreen::mergeEspeces(const EspeceDuplicateGroup &group, int keepIndex)
{
    if (m_mergingUuid || group.especes.size() < 2 || keepIndex < 0 || keepIndex > 1)
        return;
    const Espece kept = group.especes.at(keepIndex);
    const Espece absorbed = group.especes.at(1 - keepIndex);
    const QString text =
        QStringLiteral("L’espèce « %1 » (%2) sera absorbée par « %3 » (%4).\n\n"
                       "Tous les bonsaïs, photos et documents attachés seront réattribués à l’espèce conservée.\n\n"
                       "Cette action est irréversible.")
            .arg(absorbed.nom(), treeCount(group.bonsaiCounts.value(1 - keepIndex)), kept.nom(),
                 treeCount(group.bonsaiCounts.value(keepIndex)));
    ConfirmDialog::confirm(this,
                           {QStringLiteral("Confirmer la fusion"), text, QStringLiteral("Fusionner"),
                            QStringLiteral("Annuler"), ConfirmDialog::Tone::Caution},
                           [this, absorbed, kept] { mergeEspecesConfirmed(absorbed, kept); });
}

void DbAuditScreen::mergeEspecesConfirmed(const Espece &absorbed, const Espece &kept)
{
    m_mergingUuid = absorbed.uuid();
    for (QPushButton *b : findChildren<QPushButton *>(QStringLiteral("keepEspeceButton")))
        b->setEnabled(false);
    try {
        EspecePackService::mergeEspeces(absorbed, kept);
    } catch (const std::exception &e) {
        m_mergingUuid.reset();
        for (QPushButton *b : findChildren<QPushButton *>(QStringLiteral("keepEspeceButton")))
            b->setEnabled(true);
        showErrorSnackBar(this, QStringLiteral("Erreur lors de la fusion : ") + failureText(e));
        return;
    }
    m_mergingUuid.reset();
    markChanged();
    showSuccessSnackBar(this, QStringLiteral("« %1 » fusionné dans « %2 ».").arg(absorbed.nom(), kept.nom()));
    run();
}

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
                return stem + (attempt == 0 ? QString() : QStringLiteral("_%1").arg(attempt)) + QStringLiteral(".txt");
            });
        Log::console(QStringLiteral("📝 [audit] Rapport enregistré : ") + path);
        showInfoSnackBar(this, QStringLiteral("Rapport enregistré : ") + path);
    } catch (const std::exception &e) {
        showErrorSnackBar(this, QStringLiteral("Erreur pendant l’enregistrement du rapport : ") + failureText(e));
    }
}

} // namespace ormelune
