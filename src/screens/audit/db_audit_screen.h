#pragma once

#include "models/audit_report.h"
#include "screens/audit/finding_model.h"
#include "services/audit/db_audit_service.h"
#include "widgets/screen_page.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace ormelune {

// The grower's window on the audit of the database and the photo folders.
// Opening it runs the full audit and the duplicate-species search on worker
// threads; the report is then shown by severity with a fix for each finding
// that has one. The screen changes nothing by itself: every change is asked
// for, and after each one the whole audit runs again.
//
// Opened by the route Routes::audit (widgets/routes.h).
class DbAuditScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit DbAuditScreen(QWidget *parent = nullptr);
    ~DbAuditScreen() override;

    bool isRunning() const { return m_running; }
    // The report shown; absent before the first run ends and during a run.
    const std::optional<AuditReport> &report() const { return m_report; }

    // Runs on the worker thread before each audit starts: a test holds a run
    // there to act on the screen while it is under way.
    static void setWorkerHookForTesting(std::function<void()> hook);

    // The plain-text report of `report`, one line per finding.
    static QString reportText(const AuditReport &report);

Q_SIGNALS:
    // A run ended and its report (or its failure) is shown.
    void auditFinished();

private:
    struct RunResults;

    void run();
    void onWorkerDone();
    void rebuild();
    void updateAppBar();
    QWidget *buildReport();
    QWidget *buildPhotoGrid(const AuditIssue &issue);
    QWidget *buildFindings(QList<AuditIssue> issues);
    void act(const AuditIssue &issue, FindingAction action);

    // Fixes (db_audit_fixes.cpp); each asks first when it deletes and re-runs
    // the audit after.
    void fixSingleCover(const QString &photoUuid);
    void fixIncoherentSubstrat(const QString &travailUuid);
    void autoFixEspeceExcess(const QString &especeUuid, int photoCount);
    // With `clearLostAsked`, the grower agreed to clear the covers whose
    // picture is lost for good.
    void repairCoverUuids(bool clearLostAsked = false);
    void deleteOrphanFile(const QString &filePath);
    void deleteOrphanFileConfirmed(const QString &filePath);
    void deleteStrayPictures(const QList<AuditPhoto> &photos);
    void deleteOrphanFolder(const QString &folderPath, const std::optional<QString> &keptCopy);
    void relinkFolder(const QString &folderPath);
    void relinkFolderConfirmed(const QString &folderPath);
    void deleteOrphanNotification(const QString &notificationUuid);
    void deleteOrphanTemplateLink(const QString &linkUuid);
    void fixCovers();
    void fixCoversConfirmed();
    void mergeEspeces(const EspeceDuplicateGroup &group, int keepIndex);
    void mergeEspecesConfirmed(const Espece &absorbed, const Espece &kept);
    void exportReport();
    // Runs one change of the data, reports its failure, then re-runs.
    // Asks with "Supprimer" / "Annuler", then applies the fix on yes.
    void confirmThenFix(const QString &title, const QString &text, const std::function<void()> &fix);
    void applyFix(const std::function<void()> &fix);

    std::optional<AuditReport> m_report;
    QList<EspeceDuplicateGroup> m_groups;
    bool m_running = false;
    bool m_coversBusy = false;
    std::optional<QString> m_mergingUuid;
    QString m_failure; // why the last run gave no report

    QToolButton *m_coversButton = nullptr;
    QToolButton *m_exportButton = nullptr;
    QToolButton *m_rerunButton = nullptr;
    QWidget *m_runningPanel = nullptr;
    QLabel *m_progressText = nullptr;
    QLabel *m_failureText = nullptr;
    QScrollArea *m_scroll = nullptr;

    // The audit and the duplicates' search run side by side.
    int m_workersLeft = 0;
    std::shared_ptr<RunResults> m_results;
};

} // namespace ormelune
