#pragma once

#include "models/pdf_config.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace ormelune {

// Builds a sheet on a worker thread and reports on the thread that owns the
// job: progress from 0 to 1, then the bytes (or the exported file), or the
// failure's message. One run at a time. Destroying the job does not wait for
// its run, which finishes unheard.
class PdfSheetJob : public QObject
{
    Q_OBJECT

public:
    explicit PdfSheetJob(QObject *parent = nullptr);
    ~PdfSheetJob() override;

    // False (nothing started) while a run is under way.
    bool start(const QString &bonsaiUuid, const PdfConfig &config, bool stable, bool onlyCover = false);
    bool startExport(const QString &bonsaiUuid, const PdfConfig &config);
    bool isRunning() const;

Q_SIGNALS:
    void progress(double value);
    void finished(const QByteArray &bytes);
    void exported(const QString &path);
    void failed(const QString &message);

public:
    // Called on the worker at the start of each run (tests hold a run there).
    static void setRunStartForTesting(std::function<void()> hook);

private:
    struct Link;
    bool run(std::function<void(const std::shared_ptr<Link> &)> work);

    QFuture<void> m_future;
    std::shared_ptr<Link> m_link;
};

} // namespace ormelune
