#include "services/pdf/pdf_sheet_job.h"

#include "services/pdf/pdf_service.h"
#include "utils/errors.h"

#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace ormelune {

PdfSheetJob::PdfSheetJob(QObject *parent) : QObject(parent) {}

PdfSheetJob::~PdfSheetJob() { m_future.waitForFinished(); }

bool PdfSheetJob::isRunning() const { return m_future.isRunning(); }

bool PdfSheetJob::run(std::function<void()> work)
{
    if (isRunning())
        return false;
    m_future = QtConcurrent::run([this, work = std::move(work)] {
        try {
            work();
        } catch (const std::exception &e) {
            const QString message = errorText(e);
            QMetaObject::invokeMethod(this, [this, message] { Q_EMIT failed(message); }, Qt::QueuedConnection);
        }
    });
    return true;
}

bool PdfSheetJob::start(const QString &bonsaiUuid, const PdfConfig &config, bool stable, bool onlyCover)
{
    return run([this, bonsaiUuid, config, stable, onlyCover] {
        const QByteArray bytes = PdfService::generateBonsaiPdfCustomBytes(
            bonsaiUuid, config, stable, onlyCover, [this](double v) {
                const double clamped = std::clamp(v, 0.0, 1.0);
                QMetaObject::invokeMethod(this, [this, clamped] { Q_EMIT progress(clamped); }, Qt::QueuedConnection);
            });
        QMetaObject::invokeMethod(this, [this, bytes] { Q_EMIT finished(bytes); }, Qt::QueuedConnection);
    });
}

bool PdfSheetJob::startExport(const QString &bonsaiUuid, const PdfConfig &config)
{
    return run([this, bonsaiUuid, config] {
        const QString path = PdfService::exportBonsaiPdfCustomToExports(bonsaiUuid, config, [this](double v) {
            const double clamped = std::clamp(v, 0.0, 1.0);
            QMetaObject::invokeMethod(this, [this, clamped] { Q_EMIT progress(clamped); }, Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(this, [this, path] { Q_EMIT exported(path); }, Qt::QueuedConnection);
    });
}

} // namespace ormelune
