/*
 * Lists the stored import reports as tiles, from which one can be opened or deleted. load() reads
 * the summaries on the screen's own thread pool and hands the outcome to showReports(), which
 * swaps the spinner for the tiles or for a message. A tap on a tile goes through open(), which
 * reads the whole report on the same pool and pushes the detail screen; the dustbin goes through a
 * confirmation to deleteReportConfirmed(), which ends in a new load(). Two members keep
 * overlapping work apart: m_loadSerial marks the latest load, and m_opening lets one opening run
 * at a time.
 */
#include "screens/transfer/import_reports_screen.h"

#include "services/transfer/db_snapshot_service.h"
#include "storage/app_paths.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/refresh_key.h"
#include "widgets/routes.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"
#include "widgets/ui_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

namespace ormelune {

using namespace ImportReportLook;

namespace {

const QColor kGrey(0x75, 0x75, 0x75);

QIcon refreshIcon(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 2.2));
        // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
        // arc starts at 60° and sweeps 290° to end at 350°, which leaves a gap of 70° at the upper
        // right. The arrow head drawn below sits on the 60° end.
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(13.5, 1.5), QPointF(19.5, 5.2), QPointF(13.2, 8.8)}));
    });
}

QString statusText(Status status)
{
    // There is no default label, so a compiler that checks enum switches can point out a status
    // added later. Clean leaves the switch and takes the return below it.
    switch (status) {
    case Status::Errors: return QStringLiteral("Problèmes détectés");
    case Status::Warnings: return QStringLiteral("Avertissements");
    case Status::Clean: break;
    }
    return QStringLiteral("Import propre");
}

} // namespace

ImportReportsScreen::ImportReportsScreen(QWidget *parent) : ScreenPage(QStringLiteral("Rapports d’import"), parent)
{
    setObjectName(QStringLiteral("importReportsScreen"));
    // The deletions suggested by the imports, at the top right as the
    // transfer help says.
    auto *deletions = new QToolButton;
    deletions->setObjectName(QStringLiteral("reportsDeletionLog"));
    deletions->setIcon(LineIcons::dustbin(Qt::white));
    deletions->setIconSize(QSize(22, 22));
    deletions->setToolTip(QStringLiteral("Suppressions suggérées"));
    // The navigator is looked up at the click, not when the screen is built, and a click without
    // one does nothing.
    connect(deletions, &QToolButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->pushNamed(Routes::deletionLog, {});
    });
    addAppBarAction(deletions);
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("reportsRefresh"));
    refresh->setIcon(refreshIcon(Qt::white));
    refresh->setIconSize(QSize(22, 22));
    refresh->setToolTip(QStringLiteral("Actualiser"));
    connect(refresh, &QToolButton::clicked, this, &ImportReportsScreen::load);
    RefreshKey::addAction(this, refresh);

    m_spinner = new QProgressBar(body());
    m_spinner->setObjectName(QStringLiteral("reportsLoading"));
    // An empty range turns the bar into a busy indicator: how many reports there are is not known
    // before they are read.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(160, 6);

    m_message = UiHelpers::plainLabel(QString(), body(),
                                      AppTheme::css(QStringLiteral("color: @textMuted; font-size: @fontBodyLarge;")));
    m_message->setObjectName(QStringLiteral("reportsMessage"));
    m_message->setAlignment(Qt::AlignCenter);

    auto *listContent = new QWidget;
    listContent->setObjectName(QStringLiteral("reportsListContent"));
    listContent->setStyleSheet(AppTheme::css(QStringLiteral("QWidget#reportsListContent { background: @surface; }")));
    auto *outer = new QHBoxLayout(listContent);
    outer->setContentsMargins(12, 12, 12, 24);
    auto *column = new QWidget(listContent);
    // On a wide window the tiles stop growing at 900 pixels instead of stretching across the whole
    // page.
    column->setMaximumWidth(900);
    m_list = new QVBoxLayout(column);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(AppTheme::kGap);
    outer->addWidget(column);
    m_scroll = new QScrollArea(body());
    m_scroll->setObjectName(QStringLiteral("reportsList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(listContent);

    // The spinner, the message and the list share the page, and a hidden widget takes no room in a
    // layout. load() shows the spinner alone; showReports() then hides it and shows either the
    // message or the list. A new state has to keep to one visible widget, or the page is split
    // between them.
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_spinner, 1, Qt::AlignCenter);
    layout->addWidget(m_message, 1);
    layout->addWidget(m_scroll, 1);
    m_message->setContentsMargins(24, 0, 24, 0);

    // The first read comes last in the constructor because load() shows and hides the widgets made
    // above.
    load();
}

ImportReportsScreen::~ImportReportsScreen() = default;

void ImportReportsScreen::load()
{
    m_loading = true;
    m_spinner->show();
    m_message->hide();
    m_scroll->hide();
    // The answer carries the number of the load that asked for it. If a refresh makes m_loadSerial
    // 2 while load 1 still runs, answer 1 finds a different number and is dropped, and the spinner
    // stays until answer 2 arrives.
    const int serial = ++m_loadSerial;
    // The root is settled here, on this thread, before the worker reads it.
    AppPaths::getRoot();
    struct Loaded
    {
        QList<Entry> reports;
        QString failure;
    };
    ScreenJob::startOn<Loaded>(
        &m_pool, this,
        [] {
            Loaded loaded;
            try {
                // The summaries only: a report's detail is read when it is
                // opened.
                DbSnapshotService::forEachReportSummary(
                    [&loaded](const QString &path, const ImportReportSummary &summary) {
                        loaded.reports.append(
                            {path, summary.id, summary.importedAt, statusOf(summary.hasErrors, summary.hasWarnings)});
                    });
            } catch (const std::exception &e) {
                // A failure midway throws away the summaries gathered so far, so the screen shows
                // either the full list or the failure, not a part of the list passed off as the
                // whole.
                loaded = {{}, failureText(e, FailedAction::Read)};
            }
            return loaded;
        },
        [this, serial](ScreenJob::Outcome<Loaded> got) {
            // A refresh asked meanwhile supersedes this answer.
            if (serial != m_loadSerial)
                return;
            // The worker turns standard exceptions into a text itself. An outcome without a value
            // means the job gave no answer at all, and its failure is put into the same shape, so
            // showReports() has one case to handle.
            const Loaded loaded = got.value ? *got.value : Loaded{{}, failureText(got.failure, FailedAction::Read)};
            showReports(loaded.reports, loaded.failure);
        });
}

// An empty `failure` means the read succeeded. The old tiles are cleared before that is tested, so
// after a failure no tile is left for a report that m_reports no longer holds. The list itself was
// hidden by load() and is shown again only when there is something in it.
void ImportReportsScreen::showReports(const QList<Entry> &reports, const QString &failure)
{
    m_reports = reports;
    m_loading = false;
    m_spinner->hide();
    UiHelpers::clearLayout(m_list);
    if (!failure.isEmpty()) {
        m_message->setText(QStringLiteral("Lecture des rapports impossible.\n") + failure);
        m_message->show();
        showErrorSnackBar(this, QStringLiteral("Lecture des rapports impossible : ") + failure);
        return;
    }
    if (m_reports.isEmpty()) {
        m_message->setText(QStringLiteral("Aucun rapport disponible.\nFaites un import pour générer un rapport."));
        m_message->show();
        return;
    }
    for (const Entry &entry : std::as_const(m_reports))
        m_list->addWidget(reportTile(entry));
    // The stretch takes the spare height, so a few tiles stay at the top at their natural size.
    m_list->addStretch();
    m_scroll->show();
}

void ImportReportsScreen::open(const Entry &entry)
{
    // A second tap while a report is being read is ignored; otherwise a double click would push
    // two detail screens.
    if (m_opening)
        return;
    m_opening = true;
    setCursor(Qt::BusyCursor);
    AppPaths::getRoot();
    struct Opened
    {
        std::optional<ImportReport> report;
        QString failure;
    };
    // The read runs on m_pool, like the list, so the destructor waits for it too. It doesn't look
    // at m_loadSerial: a refresh of the list meanwhile doesn't cancel the opening.
    ScreenJob::startOn<Opened>(
        &m_pool, this,
        [path = entry.path]() -> Opened {
            try {
                return {DbSnapshotService::readReport(path), {}};
            } catch (const std::exception &e) {
                return {std::nullopt, failureText(e, FailedAction::Read)};
            }
        },
        [this](ScreenJob::Outcome<Opened> got) {
            // The flag and the cursor are put back before the outcome is looked at, so a report
            // that can't be read still leaves the other tiles usable.
            m_opening = false;
            unsetCursor();
            const Opened opened =
                got.value ? *got.value : Opened{std::nullopt, failureText(got.failure, FailedAction::Read)};
            if (!opened.report) {
                showErrorSnackBar(this, QStringLiteral("Ouverture du rapport impossible : ") + opened.failure);
                return;
            }
            // The user may have moved to another page during the read. The detail is pushed only
            // if this list is still the page in front.
            if (Navigator *nav = Navigator::of(this); nav && nav->currentPage() == this)
                nav->push(new ImportReportDetailScreen(*opened.report));
        });
}

QWidget *ImportReportsScreen::reportTile(const Entry &report)
{
    const Status status = report.status;
    const QColor color = statusColor(status);
    // The tile is made without a parent; showReports() adds it to the list's layout, which gives
    // it one.
    auto *tile = new TapFrame;
    tile->setObjectName(QStringLiteral("reportTile_") + report.id);
    tile->setProperty("card", true);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(14);
    auto *icon = new QLabel(tile);
    icon->setPixmap(statusIcon(status, color).pixmap(28, 28));
    icon->setFixedSize(28, 28);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title =
        UiHelpers::styledLabel(FrenchDates::moment(report.importedAt.toLocalTime()),
                               AppTheme::css(QStringLiteral("font-weight: 600; font-size: @fontBodyLarge;")), tile);
    title->setObjectName(QStringLiteral("reportDate"));
    auto *subtitle = UiHelpers::styledLabel(
        statusText(status), AppTheme::css(QStringLiteral("font-size: @fontSmall; color: %1;")).arg(color.name()), tile);
    subtitle->setObjectName(QStringLiteral("reportStatus"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    auto *chevron = new QLabel(tile);
    chevron->setPixmap(LineIcons::chevron(false, kGrey).pixmap(20, 20));
    chevron->setFixedSize(20, 20);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    auto *remove = new QToolButton(tile);
    remove->setObjectName(QStringLiteral("reportDelete_") + report.id);
    remove->setIcon(LineIcons::dustbin(kGrey));
    remove->setIconSize(QSize(20, 20));
    remove->setToolTip(QStringLiteral("Supprimer ce rapport"));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setAutoRaise(true);
    row->addWidget(remove, 0, Qt::AlignVCenter);

    // Both handlers hold a copy of the entry, since showReports() replaces m_reports while
    // callbacks may still be pending. The button takes its own mouse clicks, so deleting a report
    // doesn't also open it.
    connect(remove, &QToolButton::clicked, this, [this, report] { deleteReport(report); });
    tile->onTap = [this, report] { open(report); };
    return tile;
}

void ImportReportsScreen::deleteReport(const Entry &report)
{
    ConfirmDialog::confirm(this,
                           // The title says it all: no text under it repeats it.
                           ConfirmDialog::deletion(QStringLiteral("Supprimer ce rapport ?"), QString()),
                           [this, report] { deleteReportConfirmed(report); });
}

// Runs once the question is confirmed, on the interface thread. The list is read again after a
// failure as well, so that it shows what the folder really holds.
void ImportReportsScreen::deleteReportConfirmed(const Entry &report)
{
    try {
        DbSnapshotService::deleteReport(report.id);
    } catch (const std::exception &e) {
        tellFailure(
            this, {.told = QStringLiteral("Suppression du rapport impossible : "), .action = FailedAction::Delete}, e);
    }
    load();
}

} // namespace ormelune
