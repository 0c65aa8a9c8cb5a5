#pragma once

#include "models/pdf_config.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>

namespace ormelune {

// Builds a sheet on a worker thread and reports on the thread that owns the
// job: progress from 0 to 1, then the bytes (or the exported file), or the
// failure's message. One run at a time; destroying the job waits for its run.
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

private:
    bool run(std::function<void()> work);

    QFuture<void> m_future;
};

} // namespace ormelune
