#pragma once

#include "services/transfer/import_outcome.h"
#include "widgets/screen_page.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QTime>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace ormelune {

class Bonsai;
class ImportExportService;

// The settings hub: transfer archives (export, delta, one tree, import),
// species packs, the PDF sheet, reminders, the reference lists, the audit,
// the deletion log, the import reports and the storage location.
//
// Transfer jobs run one at a time on the jobs pool behind an overlay that
// shows the service's progress, stage by stage in counts; the whole window takes no input meanwhile,
// and while an import runs, closing the window asks first. When the storage page reports a change,
// this page reports one too on its way back.
class ReglagesScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit ReglagesScreen(QWidget *parent = nullptr);
    ~ReglagesScreen() override;

    // What a task gave back: an export its archive (and the files it had to
    // leave out), an import its outcome. An export that fails throws.
    struct TaskResult
    {
        QString archive;
        std::optional<ImportOutcome> import;
        QStringList leftOut;
    };
    // The work of a task, run on the jobs pool with a service that tells
    // the overlay its progress.
    using TaskBody = std::function<TaskResult(ImportExportService &service)>;
    // Tests replace the body of every task (told its title), so failures and
    // progress (told through the service's `progress()`) come without real
    // archives. An empty function restores the
    // real bodies.
    using TaskOverride = std::function<TaskResult(const QString &title, ImportExportService &service)>;
    static void setTaskOverrideForTesting(TaskOverride override);

    // An archive of `import/` offered to the grower.
    struct ImportArchive
    {
        QString name;
        QDateTime time; // from the name when it carries one, else the file's modification time
    };
    // The archives of `import/`, newest first; folders and other files left out.
    static QList<ImportArchive> importArchives();

    bool isBusy() const { return m_busy; }
    // True until the counts of the lists are read.
    bool isLoading() const { return m_loading; }
    // Last percentage shown by the overlay: how far the job's current stage is.
    int progressPercent() const { return m_percent; }
    static int percentFor(double value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildUi();
    // The parts of the page, in the order they are shown.
    void addTransferCards(QVBoxLayout *column, QWidget *content);
    void addReminderCard(QVBoxLayout *column, QWidget *content);
    void addListEntries(QVBoxLayout *column, QWidget *content);
    void addFooter(QVBoxLayout *column, QWidget *content);
    void buildOverlay();
    void loadData();
    void refreshCounts();
    enum class TaskKind
    {
        Export,
        Import
    };
    void runProcess(TaskKind kind, const QString &title, TaskBody body);
    void showImportOutcome(const ImportOutcome &outcome, const QString &title);
    void showExportDone(const TaskResult &result, const QString &title);
    void endProcess(const QString &title);
    void onRange(int minimum, int maximum);
    void onProgress(int value, const QString &text);
    void showErrorDialog(const QString &text, std::function<void()> onClosed);
    void importAction();
    void exportSingleBonsaiFromSettings();
    void openPdfEditorFromSettings();
    void pickBonsai(const QString &title, const QString &noneMessage, std::function<void(const Bonsai &)> onChosen);
    void pickNotifTime();
    void openSite();
    // `recountOnReturn`: the species and substrates are counted again once the
    // pushed page is gone.
    void push(const QString &route, const QVariantMap &arguments = {}, bool recountOnReturn = false);

    // The screens this hub opens, each pushed from its own function.
    void openAideTransfert();
    void openPackImport();
    void openModeEmploiPdf();
    void openPdfEditor(const QString &bonsaiUuid);
    void openDbAudit();
    void openDeletionLog();
    void openImportReports();

    int m_especeCount = 0;
    int m_substratCount = 0;
    QTime m_notifTime{9, 0};
    bool m_busy = false;
    bool m_loading = false;
    int m_readSerial = 0; // counts are shown only from the latest read
    int m_percent = 0;
    int m_rangeMinimum = 0;
    int m_rangeMaximum = 1;
    QString m_progressMessage;

    QLabel *m_especesSubtitle = nullptr;
    QLabel *m_substratsSubtitle = nullptr;
    QPushButton *m_notifTimeButton = nullptr;
    QWidget *m_overlay = nullptr;
    QPointer<QWidget> m_jobOpener; // the control that started the job: the keyboard goes back to it
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_percentLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QLabel *m_stageLabel = nullptr;
};

} // namespace ormelune
