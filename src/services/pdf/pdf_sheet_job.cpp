#include "services/pdf/pdf_sheet_job.h"

#include "services/pdf/pdf_service.h"
#include "utils/background_pools.h"
#include "utils/errors.h"
#include "utils/seam.h"

#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <mutex>

namespace ormelune {

namespace {

ORMELUNE_SEAM(RunStartOverride, void());

} // namespace

// The job as its run sees it: gone once the job is destroyed, which never
// waits for the run (the window that owns it would freeze until a long sheet
// is done). A run that outlives its job finishes unheard.
struct PdfSheetJob::Link
{
    std::mutex lock;
    PdfSheetJob *job;

    // `tell` is called on the job's thread, and only if the job still
    // lives then: a job destroyed meanwhile takes what was posted to it
    // along.
    template <typename Tell>
    void post(Tell tell)
    {
        std::lock_guard guard(lock);
        if (PdfSheetJob *const target = job)
            QMetaObject::invokeMethod(
                target, [target, tell] { tell(target); }, Qt::QueuedConnection);
    }
};

PdfSheetJob::PdfSheetJob(QObject *parent) : QObject(parent) { }

PdfSheetJob::~PdfSheetJob()
{
    if (!m_link)
        return;
    std::lock_guard guard(m_link->lock);
    m_link->job = nullptr;
}

bool PdfSheetJob::isRunning() const
{
    return m_future.isRunning();
}

void PdfSheetJob::setRunStartForTesting(std::function<void()> hook)
{
    RunStartOverride::set(std::move(hook));
}

bool PdfSheetJob::run(std::function<void(const std::shared_ptr<Link> &)> work)
{
    if (isRunning())
        return false;
    if (!m_link) {
        m_link = std::make_shared<Link>();
        m_link->job = this;
    }
    m_future = QtConcurrent::run(BackgroundPools::jobs(),
                                 [link = m_link, work = std::move(work), hook = RunStartOverride::get()] {
                                     if (hook)
                                         hook();
                                     try {
                                         work(link);
                                     } catch (const std::exception &e) {
                                         const QString message = errorText(e);
                                         link->post([message](PdfSheetJob *job) { Q_EMIT job->failed(message); });
                                     }
                                 });
    return true;
}

namespace {

// Progress from 0 to 1, told to the job.
template <typename Link>
std::function<void(double)> progressTo(const std::shared_ptr<Link> &link)
{
    return [link](double v) {
        const double clamped = std::clamp(v, 0.0, 1.0);
        link->post([clamped](PdfSheetJob *job) { Q_EMIT job->progress(clamped); });
    };
}

} // namespace

bool PdfSheetJob::start(const QString &bonsaiUuid, const PdfConfig &config, bool stable, bool onlyCover)
{
    return run([bonsaiUuid, config, stable, onlyCover](const std::shared_ptr<Link> &link) {
        const QByteArray bytes =
            PdfService::generateBonsaiPdfCustomBytes(bonsaiUuid, config, stable, onlyCover, progressTo(link));
        link->post([bytes](PdfSheetJob *job) { Q_EMIT job->finished(bytes); });
    });
}

bool PdfSheetJob::startExport(const QString &bonsaiUuid, const PdfConfig &config)
{
    return run([bonsaiUuid, config](const std::shared_ptr<Link> &link) {
        const QString path = PdfService::exportBonsaiPdfCustomToExports(bonsaiUuid, config, progressTo(link));
        link->post([path](PdfSheetJob *job) { Q_EMIT job->exported(path); });
    });
}

} // namespace ormelune
