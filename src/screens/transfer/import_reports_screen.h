#pragma once

#include "screens/transfer/import_report_detail_screen.h"
#include "widgets/screen_page.h"

#include <QThreadPool>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

namespace ormelune {

// The stored import reports, newest first: open one to see what the import
// did, or delete its file after a confirmation. A large collection's report
// is tens of megabytes, so the list reads each file's summary only, on a
// worker, and the chosen report is read whole when it is opened.
//
// Opened by the route Routes::importReports (widgets/routes.h).
class ImportReportsScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit ImportReportsScreen(QWidget *parent = nullptr);
    // Waits for a read still running: it must not outlive the data root it reads.
    ~ImportReportsScreen() override;

    // What a tile shows of one report.
    struct Entry
    {
        QString path;
        QString id;
        QDateTime importedAt;
        ImportReportLook::Status status;
    };

    bool isLoading() const { return m_loading; }
    bool isOpening() const { return m_opening; }
    const QList<Entry> &reports() const { return m_reports; }

    // Reads the report folder again.
    void load();

private:
    void open(const Entry &entry);
    void deleteReport(const Entry &entry);
    void deleteReportConfirmed(const Entry &report);
    void showReports(const QList<Entry> &reports, const QString &failure);
    QWidget *reportTile(const Entry &entry);

    QList<Entry> m_reports;
    bool m_loading = true;
    bool m_opening = false;
    int m_loadSerial = 0;
    QProgressBar *m_spinner = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    // Last member: its destructor waits for the reads still running.
    QThreadPool m_pool;
};

} // namespace ormelune
