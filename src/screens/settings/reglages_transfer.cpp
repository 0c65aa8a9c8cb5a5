// The settings' long jobs: the exports and imports run off the window with
// their progress, their outcome told once they end.
#include "screens/settings/reglages_screen.h"

#include "screens/settings/transfer_error_dialog.h"
#include "services/transfer/import_export_service.h"
#include "services/transfer/transfer_messages.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/file_stamps.h"
#include "utils/french_dates.h"
#include "utils/log.h"
#include "utils/seam.h"
#include "widgets/close_question_guard.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/overlay_dialog.h"
#include "widgets/screen_job.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"
#include "widgets/window_input_block.h"
#include "widgets/written_file_dialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace ormelune {

namespace {

ORMELUNE_SEAM(TaskStandIn, ReglagesScreen::TaskResult(const QString &title, ImportExportService &service));

// 2026-01-02T10-15-30.123 as the export names carry it.
std::optional<QDateTime> timeInName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("(\\d{4}-\\d{2}-\\d{2}T\\d{2}-\\d{2}-\\d{2})(\\.\\d{3})?"));
    QRegularExpressionMatchIterator it = re.globalMatch(name);
    std::optional<QDateTime> found;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QDateTime t = QDateTime::fromString(m.captured(1), FileStamps::isoFormat());
        if (!t.isValid())
            continue;
        if (!m.captured(2).isEmpty())
            t = t.addMSecs(m.captured(2).mid(1).toInt());
        found = t; // the last stamp is the export's: a tree's name may hold one too
    }
    return found;
}

} // namespace

void ReglagesScreen::setTaskOverrideForTesting(TaskOverride override)
{
    TaskStandIn::set(std::move(override));
}

int ReglagesScreen::percentFor(double value)
{
    if (!std::isfinite(value))
        return 0;
    return std::clamp(int(std::floor(value * 100.0)), 0, 100);
}

void ReglagesScreen::onRange(int minimum, int maximum)
{
    // An empty stage shows as done, not as the bar's endless busy state.
    m_rangeMinimum = minimum;
    m_rangeMaximum = std::max(maximum, minimum + 1);
    m_progressBar->setRange(m_rangeMinimum, m_rangeMaximum);
    onProgress(maximum > minimum ? minimum : m_rangeMaximum, QString());
}

void ReglagesScreen::onProgress(int value, const QString &text)
{
    const int done = std::clamp(value, m_rangeMinimum, m_rangeMaximum);
    m_percent = percentFor(double(done - m_rangeMinimum) / double(m_rangeMaximum - m_rangeMinimum));
    m_progressBar->setValue(done);
    m_percentLabel->setText(QStringLiteral("%1%").arg(m_percent));
    if (!text.isEmpty())
        m_stageLabel->setText(text);
}

void ReglagesScreen::runProcess(TaskKind kind, const QString &title, TaskBody body)
{
    if (m_busy)
        return;
    m_busy = true;
    m_progressMessage = title + QStringLiteral(" en cours...");
    m_messageLabel->setText(m_progressMessage);
    m_stageLabel->clear();
    onRange(0, 1);
    onProgress(0, QString());
    m_overlay->setGeometry(rect());
    m_jobOpener = QApplication::focusWidget();
    ScreenPage::body()->setEnabled(false); // the keyboard cannot reach what the overlay covers
    m_overlay->show();
    m_overlay->raise();
    m_overlay->setFocus();

    if (const TaskOverride o = TaskStandIn::get())
        body = [o, title](ImportExportService &s) { return o(title, s); };

    // An import cut short leaves the collection half merged: the window asks
    // before closing until the job is over, whether the hub is still shown or not.
    QWidget *win = window();
    QPointer<CloseQuestionGuard> guard;
    if (kind == TaskKind::Import)
        guard = new CloseQuestionGuard(win,
                                       QStringLiteral("Une importation est en cours. La fermer maintenant peut "
                                                      "laisser la collection incomplète. Fermer quand même ?"));
    // Nothing else writes while the job runs: no key or click reaches the
    // window, the app bar and the pages under this one included.
    QPointer<WindowInputBlock> block = new WindowInputBlock(win);

    QPointer<ReglagesScreen> self(this);
    // The job answers to the window, not to the hub: the guard and the block
    // go whether the hub is still shown or not. It runs on the jobs pool, so
    // that the pages' reads are not queued behind it.
    const ScreenJob::Job job = ScreenJob::startLong<TaskResult>(
        win,
        [body](ScreenJob::Progress &progress) {
            ImportExportService service(progress);
            return body(service);
        },
        [self, guard, block, title](ScreenJob::Outcome<TaskResult> outcome) {
            delete guard.data();
            delete block.data();
            if (outcome.failed()) {
                LOG_CONSOLE(Critical, QStringLiteral("❌ Erreur pendant %1 : %2").arg(title, outcome.error));
            }
            if (!self)
                return;
            if (outcome.value && outcome.value->import) {
                self->showImportOutcome(*outcome.value->import, title);
                return;
            }
            if (outcome.value) {
                self->showExportDone(*outcome.value, title);
                return;
            }
            // A failure of ours is explained in a dialog; anything else is told
            // in a snack bar.
            if (outcome.ours) {
                self->showErrorDialog(failureText(outcome.failure), [self, title] {
                    if (self)
                        self->endProcess(title);
                });
                return;
            }
            showErrorSnackBar(self, QStringLiteral("Erreur pendant %1 : %2").arg(title, failureText(outcome.failure)));
            self->endProcess(title);
        });
    job.onRange(this, [this](int minimum, int maximum) { onRange(minimum, maximum); });
    job.onProgress(this, [this](int value, const QString &text) { onProgress(value, text); });
}

void ReglagesScreen::showExportDone(const TaskResult &result, const QString &title)
{
    if (QFileInfo(result.archive).isFile())
        // The archive is what the grower came for: name it and let them open
        // it or find it in its folder.
        showWrittenFileDialog(this, QStringLiteral("%1 réussie ✅").arg(title), result.archive,
                              QStringLiteral("exportDoneDialog"));
    else
        showSuccessSnackBar(this, QStringLiteral("%1 réussie ✅").arg(title));
    // Files whose name no archive can carry are named, not passed over.
    if (const QStringList &left = result.leftOut; !left.isEmpty()) {
        QStringList shown;
        for (qsizetype i = 0; i < std::min<qsizetype>(3, left.size()); ++i)
            shown << QStringLiteral("« %1 »").arg(TransferMessages::shortened(left.at(i), 60));
        showInfoSnackBar(this,
                         QStringLiteral("%1 au nom non transférable laissé%2 hors de "
                                        "l’archive : %3%4")
                             .arg(countText(left.size(), QStringLiteral("fichier")), pluralEnding(left.size()),
                                  shown.join(QStringLiteral(", ")), left.size() > 3 ? QStringLiteral("…") : QString()));
    }
    endProcess(title);
}

void ReglagesScreen::showImportOutcome(const ImportOutcome &outcome, const QString &title)
{
    switch (outcome.kind) {
    case ImportOutcome::Kind::Done: showSuccessSnackBar(this, QStringLiteral("%1 réussie ✅").arg(title)); break;
    case ImportOutcome::Kind::DoneWithWarnings:
        // An import tells what it could not bring in instead of a plain success.
        showInfoSnackBar(this, outcome.summary.warningText());
        break;
    case ImportOutcome::Kind::RolledBack:
    case ImportOutcome::Kind::Refused: {
        LOG_CONSOLE(Critical, QStringLiteral("❌ Erreur pendant %1 : %2").arg(title, outcome.message()));
        QPointer<ReglagesScreen> self(this);
        showErrorDialog(outcome.reason, [self, title] {
            if (self)
                self->endProcess(title);
        });
        return;
    }
    }
    loadData();
    LOG_CONSOLE(Info, QStringLiteral("🔄 Données rechargées après import ZIP"));
    endProcess(title);
}

void ReglagesScreen::endProcess(const QString &title)
{
    m_busy = false;
    m_progressMessage.clear();
    m_messageLabel->clear();
    m_stageLabel->clear();
    m_overlay->hide();
    body()->setEnabled(true);
    // The keyboard held by the overlay goes back to what started the job,
    // not to the app bar's arrow, where the next Space would leave the page.
    QWidget *focused = QApplication::focusWidget();
    if (m_jobOpener && body()->isAncestorOf(m_jobOpener) && m_jobOpener->isVisible()
        && (!focused || focused == m_overlay || !body()->isAncestorOf(focused)))
        m_jobOpener->setFocus(Qt::OtherFocusReason);
    m_jobOpener = nullptr;
    LOG_CONSOLE(Info, QStringLiteral("✅ Processus terminé : %1").arg(title));
}

void ReglagesScreen::showErrorDialog(const QString &text, std::function<void()> onClosed)
{
    OverlayDialog *dialog = showTransferErrorDialog(this, text);
    connect(dialog, &QDialog::finished, this, [onClosed](int) { onClosed(); });
}

QList<ReglagesScreen::ImportArchive> ReglagesScreen::importArchives()
{
    QList<ImportArchive> archives;
    for (const AppFileEntry &e : AppFile::listDirectory(QStringLiteral("import/"))) {
        if (e.isDirectory || !e.name.toLower().endsWith(QLatin1String(".zip")))
            continue;
        ImportArchive a{e.name, {}};
        if (const auto t = timeInName(e.name))
            a.time = *t;
        else
            a.time = QFileInfo(AppPaths::toAbsPath(QStringLiteral("import/") + e.name)).lastModified();
        archives.append(a);
    }
    std::sort(archives.begin(), archives.end(), [](const ImportArchive &a, const ImportArchive &b) {
        if (a.time != b.time)
            return a.time > b.time;
        return a.name > b.name;
    });
    return archives;
}

void ReglagesScreen::importAction()
{
    if (m_busy)
        return;
    QList<ImportArchive> archives;
    try {
        archives = importArchives();
    } catch (const std::exception &e) {
        tellFailure(this,
                    {.told = QStringLiteral("Erreur pendant l’import : "),
                     .action = FailedAction::Read,
                     .logged = QStringLiteral("⚠️ Erreur import : ")},
                    e);
        return;
    }
    if (archives.isEmpty()) {
        showInfoSnackBar(this, QStringLiteral("Aucun fichier ZIP trouvé dans le dossier import/"));
        return;
    }
    // Newest first: Return takes the newest archive, the only one often.
    SearchPickerSheet *picker = SearchPickerSheet::show<ImportArchive>(
        this, archives, [](const ImportArchive &a) { return a.name; },
        [](const ImportArchive &a) { return FrenchDates::moment(a.time); }, QStringLiteral("Importer un fichier .zip"),
        [this](const std::optional<ImportArchive> &chosen) {
            if (!chosen || m_busy)
                return;
            const QString name = chosen->name;
            showInfoSnackBar(this, QStringLiteral("Import de %1...").arg(name));
            runProcess(TaskKind::Import, QStringLiteral("Importation"), [name](ImportExportService &s) {
                return TaskResult{{}, s.importFromZip(QStringLiteral("import/") + name)};
            });
        });
    picker->listView()->setCurrentIndex(picker->listView()->model()->index(0, 0));
}

} // namespace ormelune
