#pragma once

#include "models/db_snapshot.h"
#include "widgets/screen_page.h"

#include <QFuture>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The stored import reports, newest first: open one to see what the import
// did, or delete its file after a confirmation. The list is read on a worker
// (a report of a large collection is megabytes of JSON).
//
// Usage: Navigator::of(this)->push(new ImportReportsScreen);
class ImportReportsScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit ImportReportsScreen(QWidget *parent = nullptr);
    // Waits for a read still running: it must not outlive the data root it reads.
    ~ImportReportsScreen() override;

    bool isLoading() const { return m_loading; }
    const QList<ImportReport> &reports() const { return m_reports; }

    // Reads the report folder again.
    void _load();

private:
    void _delete(const ImportReport &report);
    void _show(const QList<ImportReport> &reports, const QString &failure);
    QWidget *_reportTile(const ImportReport &report);

    struct Loaded
    {
        QList<ImportReport> reports;
        QString failure;
    };

    QList<ImportReport> m_reports;
    QList<QFuture<Loaded>> m_pending;
    bool m_loading = true;
    int m_loadSerial = 0;
    QProgressBar *m_spinner = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
