#pragma once

#include "models/db_snapshot.h"
#include "widgets/screen_page.h"

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <functional>

namespace ormelune {

// How a report is judged and drawn, alike in the list and in the detail:
// errors first, then warnings, else clean.
namespace ImportReportLook {

enum class Status
{
    Errors,
    Warnings,
    Clean
};

Status statusOf(const ImportReport &report);
Status statusOf(bool hasErrors, bool hasWarnings);
QColor statusColor(Status status);
// Outlined marks: a crossed circle, a warning triangle, a ticked circle.
QIcon statusIcon(Status status, const QColor &color);

// A row that answers a click, Space or Enter by running `onTap`.
class TapFrame : public QFrame
{
public:
    explicit TapFrame(QWidget *parent = nullptr);
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace ImportReportLook

// One import report in three tabs: a summary with its counters, what became
// of each table's rows, and the reference findings of the three snapshots.
// It only reads the report it is given.
//
// Usage: Navigator::of(this)->push(new ImportReportDetailScreen(report));
class ImportReportDetailScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit ImportReportDetailScreen(const ImportReport &report, QWidget *parent = nullptr);

    const ImportReport &report() const { return m_report; }

private:
    QWidget *summaryTab();
    QWidget *tablesTab();
    QWidget *integrityTab();

    ImportReport m_report;
};

} // namespace ormelune
