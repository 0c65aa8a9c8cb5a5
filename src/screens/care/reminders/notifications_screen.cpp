/*
 * Shows the recorded reminders and lets the user delete or add them. Loading goes through
 * refreshAll: a worker runs readOverview, which gathers rows, names and dates into one tree, and
 * showOverview puts that tree in the model while keeping open blocks, scroll position and keyboard
 * row. Deletions and creations write through the services and then reload rather than edit the
 * model. A load counter drops readings overtaken by a newer one, and m_focusAfterLoad carries the
 * rows to try from a deletion to the next redraw.
 */
#include "screens/care/reminders/notifications_screen.h"

#include "platform/clock.h"
#include "platform/system_notifications.h"
#include "repositories/bonsai_repository.h"
#include "repositories/travail_repository.h"
#include "screens/care/reminders/custom_reminder_dialog.h"
#include "screens/care/reminders/reminder_marks.h"
#include "services/care/custom_reminder_series.h"
#include "services/care/notification_service.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/seam.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/floating_button_stack.h"
#include "widgets/line_icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/refresh_key.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"
#include "widgets/ui_helpers.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

using ReminderMarks::Mark;
using UiHelpers::plainLabel;

namespace {

const QColor kOrange(0xFF, 0x98, 0x00);

ORMELUNE_SEAM(ReadHook, void());

QIcon markIcon(Mark mark, const QColor &color)
{
    return ReminderMarks::icon(mark, color);
}

QLabel *markLabel(Mark mark, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(markIcon(mark, color).pixmap(20, 20));
    label->setFixedSize(24, 24);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A page's centred sentence when it has nothing to list.
QLabel *emptyLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *empty =
        plainLabel(text, parent, AppTheme::css(QStringLiteral("color: @textSecondary; font-size: @fontBodyLarge;")));
    empty->setObjectName(name);
    empty->setAlignment(Qt::AlignCenter);
    return empty;
}

} // namespace

NotificationsScreen::NotificationsScreen(std::optional<QString> highlightId, QWidget *parent)
    : ScreenPage(QStringLiteral("🕒 Rappels programmés"), parent)
{
    setObjectName(QStringLiteral("notificationsScreen"));
    // An empty identifier counts as none. The one kept here goes into later readings too, so the
    // highlight is worked out afresh each time.
    if (highlightId && !highlightId->isEmpty())
        m_highlightId = highlightId;

    auto *refresh = new QToolButton(this);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setIcon(markIcon(Mark::Refresh, Qt::white));
    refresh->setIconSize(QSize(22, 22));
    refresh->setToolTip(QStringLiteral("Rafraîchir"));
    refresh->setAccessibleName(QStringLiteral("Rafraîchir"));
    connect(refresh, &QToolButton::clicked, this, [this] { refreshAll(); });
    RefreshKey::addAction(this, refresh);

    // Two tabs sharing the bar's width, each icon beside its label.
    auto *tabBar = new QFrame(body());
    tabBar->setObjectName(QStringLiteral("notificationTabs"));
    tabBar->setStyleSheet(AppTheme::css(
        QStringLiteral("QFrame#notificationTabs { background: @primary; }"
                       "QPushButton { background: @primary; color: @tintPale; border: none; border-radius: 0;"
                       " border-bottom: 3px solid @primary; padding: 9px 12px; font-weight: 600; }"
                       "QPushButton:hover { background: @primary; }"
                       "QPushButton:checked { color: white; border-bottom: 3px solid white; }")));
    auto *tabRow = new QHBoxLayout(tabBar);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    m_tabs = new QStackedWidget(body());
    m_tabs->setObjectName(QStringLiteral("notificationPages"));
    auto *group = new QButtonGroup(this);
    auto addTab = [&](const QString &name, const QIcon &icon, const QString &label) {
        auto *tab = new QPushButton(icon, label, tabBar);
        tab->setObjectName(name);
        tab->setIconSize(QSize(18, 18));
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The id is the number of buttons already in the group: 0 for the first tab, 1 for the
        // second. It is used directly as a page index, so the pages must be added to the stack in
        // the same order as the tabs.
        group->addButton(tab, int(group->buttons().size()));
        tabRow->addWidget(tab);
        return tab;
    };
    // The first tab is checked by hand to agree with the stack, which starts on the first page it
    // is given.
    addTab(QStringLiteral("organizedTabButton"), markIcon(Mark::List, Qt::white), QStringLiteral("Organisés"))
        ->setChecked(true);
    addTab(QStringLiteral("pluginTabButton"), markIcon(Mark::Clock, Qt::white),
           QStringLiteral("Notifications du système"));
    connect(group, &QButtonGroup::idClicked, m_tabs, &QStackedWidget::setCurrentIndex);
    // The organised tab: the banner of a reminder no longer there, then the
    // list (or the sentence saying it is empty).
    auto *organized = new QWidget;
    organized->setObjectName(QStringLiteral("organizedContent"));
    organized->setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name keeps this background off the child widgets.
    organized->setStyleSheet(AppTheme::css(QStringLiteral("QWidget#organizedContent { background: @surface; }")));
    auto *column = new QVBoxLayout(organized);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banner = new QFrame(organized);
    m_banner->setObjectName(QStringLiteral("highlightMissedBanner"));
    m_banner->setStyleSheet(
        AppTheme::css(QStringLiteral("QFrame#highlightMissedBanner { background: rgba(255, 152, 0, 0.12);"
                                     " border: 1px solid @warningLight; border-radius: @fieldRadius; }")));
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(12, 10, 12, 10);
    bannerRow->setSpacing(10);
    bannerRow->addWidget(markLabel(Mark::Info, kOrange, m_banner));
    bannerRow->addWidget(plainLabel(QStringLiteral("Ce rappel n’est plus actif."), m_banner,
                                    QStringLiteral("font-weight: 600; background: transparent; border: none;")),
                         1);
    m_banner->hide();
    auto *bannerBox = new QVBoxLayout;
    bannerBox->setContentsMargins(12, 12, 12, 0);
    bannerBox->addWidget(m_banner);
    column->addLayout(bannerBox);
    m_model = new ReminderTreeModel(this);
    m_list = new ReminderTreeView(m_model, organized);
    column->addWidget(m_list, 1);
    m_empty = emptyLabel(QStringLiteral("organizedEmpty"), QStringLiteral("Aucun rappel enregistré 📭"), organized);
    // Hidden until a reading finds nothing to list, so the page does not claim to be empty while
    // the first one is still running.
    m_empty->hide();
    column->addWidget(m_empty, 1);
    connect(m_list, &ReminderTreeView::deleteAsked, this, &NotificationsScreen::deleteAsked);

    // The system's own notification list: the desktop never has any, so it
    // says so rather than seem to deny the reminders of the other tab.
    auto *plugin = new QWidget;
    plugin->setObjectName(QStringLiteral("pluginContent"));
    plugin->setAttribute(Qt::WA_StyledBackground);
    plugin->setStyleSheet(AppTheme::css(QStringLiteral("QWidget#pluginContent { background: @surface; }")));
    auto *pluginColumn = new QVBoxLayout(plugin);
    pluginColumn->setContentsMargins(AppTheme::kPageMargin, AppTheme::kPageMargin, AppTheme::kPageMargin,
                                     AppTheme::kPageMargin);
    pluginColumn->addStretch(1);
    pluginColumn->addWidget(
        emptyLabel(QStringLiteral("pluginEmpty"), QStringLiteral("Aucune notification native 📭"), plugin));
    pluginColumn->addStretch(1);
    // Both pages were made without a parent; the stack takes ownership of them here.
    m_tabs->addWidget(organized);
    m_tabs->addWidget(plugin);

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabBar);
    layout->addWidget(m_tabs, 1);

    auto *fabs = new FloatingButtonStack(body());
    QPushButton *add =
        fabs->addButton(LineIcons::plus(Qt::white), QStringLiteral("Nouveau rappel personnalisé"), AppTheme::primary);
    setKeyAction(KeyAction::New, add);
    add->setObjectName(QStringLiteral("addReminderButton"));
    connect(add, &QPushButton::clicked, this, [this] { createReminderDialog(); });
    // The buttons are in no layout and overlap the tab pages, so they have to be stacked above
    // them.
    fabs->raise();

    // The page appears with an empty list, and isLoading stays true until a reading ends.
    refreshAll();
}

// ---------------------------------------------------------------- state

void NotificationsScreen::setReadHookForTesting(std::function<void()> hook)
{
    ReadHook::set(std::move(hook));
}

// Runs on the worker, so it is static and takes the identifier as an argument instead of reading
// the screen's members. All it finds travels back in one Overview.
NotificationsScreen::Overview NotificationsScreen::readOverview(const std::optional<QString> &highlightId)
{
    ReadHook::reached();
    Overview read;
    read.pendingCount = int(SystemNotifications::pendingNotifications().size());
    const QList<Reminder> reminders = NotificationService::loadSavedNotifications();
    QSet<QString> trees;
    QSet<QString> works;
    for (const Reminder &reminder : reminders) {
        if (reminder.bonsaiUuid && !reminder.bonsaiUuid->isEmpty())
            trees.insert(*reminder.bonsaiUuid);
        // The work's uuid is preferred, and the payload is used when it is missing or empty. With
        // no travailUuid and a payload "w7", "w7" is looked up; if no work has that uuid, no
        // planned date is recorded for it.
        const QString travail = reminder.travailUuid.value_or(QString());
        works.insert(travail.isEmpty() ? reminder.payload : travail);
    }
    // A reminder with neither a work nor a payload leaves an empty key, which would be a pointless
    // lookup.
    works.remove(QString());
    // Each name and date in a few statements, not one read per card.
    const QHash<QString, QString> treeNames = BonsaiRepository::instance().fetchBonsaiNames(trees.values());
    const QHash<QString, Travail> found = TravailRepository::instance().fetchTravauxByUuids(works.values());
    QHash<QString, qint64> plannedDates;
    // Only works that were found get an entry, so a missing work is absent from the map rather
    // than present with a made-up date.
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        plannedDates.insert(it.key(), it.value().plannedDate);
    // One clock reading serves the whole tree, so all its reminders are placed against the same
    // moment.
    read.tree = ReminderTreeModel::build(reminders, treeNames, plannedDates, highlightId, Clock::nowMs());
    return read;
}

// May be called while another reading runs: the earlier one is not interrupted, its result is
// ignored. If load 1 is still out when a deletion starts load 2, load 1 comes back to find m_loads
// at 2 and is dropped, and m_loading stays true until load 2 returns.
void NotificationsScreen::refreshAll()
{
    m_loading = true;
    const int load = ++m_loads;
    // The identifier is copied into the first function so that the worker touches no member of the
    // screen.
    ScreenJob::start<Overview>(
        this, [highlightId = m_highlightId] { return readOverview(highlightId); },
        [this, load](ScreenJob::Outcome<Overview> got) {
            // A later reading (a deletion meanwhile) has the last word.
            if (load != m_loads)
                return;
            if (got.failed()) {
                // What was shown stays: an empty list would say there is none.
                LOG_DEV(Warning, QStringLiteral("⚠️ Rappels illisibles : ") + got.error);
                showErrorSnackBar(this,
                                  QStringLiteral("❌ Les rappels n’ont pas pu être lus : ")
                                      + failureText(got.failure, FailedAction::Read));
                // A failed reading is over too; without this, isLoading would stay true until a
                // later one ended. m_focusAfterLoad is left alone and serves the next reading that
                // succeeds.
                m_loading = false;
                return;
            }
            showOverview(std::move(*got.value));
        });
}

// The order matters: scroll position, current row, focus and open blocks are taken from the old
// tree before setTree replaces it, then put back on the new one. They are matched by key, because
// an index of the old tree means nothing in the new one.
void NotificationsScreen::showOverview(Overview overview)
{
    m_pendingCount = overview.pendingCount;
    const int scrolled = m_list->verticalScrollBar()->value();
    // The exchange empties the member, so the keys left by a deletion serve one redraw. When there
    // are none, the current row's own key is used and an ordinary refresh keeps its place.
    QStringList focusKeys = std::exchange(m_focusAfterLoad, {});
    if (focusKeys.isEmpty() && m_list->currentIndex().isValid())
        focusKeys.append(m_list->currentIndex().data(ReminderTreeModel::KeyRole).toString());
    // Noted before the list can be hidden, since a hidden widget loses the focus.
    const bool listHadFocus = m_list->hasFocus();

    // Cards and blocks stay open or closed across the redraw.
    for (const ReminderTreeModel::Node &node : m_model->tree().nodes)
        if (node.kind != ReminderTreeModel::Kind::Line)
            m_openBlocks.insert(node.key, m_list->isExpanded(m_model->indexOfKey(node.key)));
    m_model->setTree(std::move(overview.tree));
    const ReminderTreeModel::Tree &tree = m_model->tree();
    m_banner->setVisible(tree.highlightMissed);
    m_empty->setVisible(tree.nodes.isEmpty());
    m_list->setVisible(!tree.nodes.isEmpty());

    // Cards and blocks open as they were, else as they start.
    for (int i = 0; i < tree.nodes.size(); ++i) {
        const ReminderTreeModel::Node &node = tree.nodes.at(i);
        // A remembered state wins over openByDefault: a block that starts open but was closed by
        // the user has false stored under its key and stays closed. Entries are not removed when a
        // block disappears, so one that comes back takes its last state again.
        if (node.kind != ReminderTreeModel::Kind::Line && m_openBlocks.value(node.key, node.openByDefault))
            m_list->setExpanded(m_model->indexOfKey(node.key), true);
    }
    // Done after the blocks are reopened: the scroll range depends on the rows shown, and a value
    // beyond it would be cut to the maximum.
    m_list->verticalScrollBar()->setValue(scrolled);
    // The first key still present wins. If A was deleted and the keys are A, B, C, A is not found
    // and B becomes current; if the deletion failed, A is found at once.
    for (const QString &key : std::as_const(focusKeys)) {
        const QModelIndex found = m_model->indexOfKey(key);
        if (found.isValid()) {
            m_list->setCurrentIndex(found);
            if (listHadFocus)
                m_list->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    m_loading = false;
}

// Walks the rows as the view shows them, so the contents of closed blocks are passed over. Gives
// at most 16 keys below and 16 above, 32 in all, and an empty list when no row is current.
QStringList NotificationsScreen::keysAroundCurrent() const
{
    QStringList keys;
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return keys;
    // A whole series may go: a few rows each way, the nearest first.
    constexpr int kLooked = 16;
    int n = 0;
    for (QModelIndex at = m_list->indexBelow(current); at.isValid() && n < kLooked; at = m_list->indexBelow(at), ++n)
        keys.append(at.data(ReminderTreeModel::KeyRole).toString());
    // The count restarts so that a long run below does not use up the places of the rows above.
    n = 0;
    for (QModelIndex at = m_list->indexAbove(current); at.isValid() && n < kLooked; at = m_list->indexAbove(at), ++n)
        keys.append(at.data(ReminderTreeModel::KeyRole).toString());
    return keys;
}

// Cards and blocks are ignored; only a line can be deleted. It stands either for one reminder,
// which is deleted at once, or for a whole series, which is confirmed first.
void NotificationsScreen::deleteAsked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const ReminderTreeModel::Node node = m_model->nodeAt(index);
    if (node.kind != ReminderTreeModel::Kind::Line)
        return;
    // keysAroundCurrent starts from the current row, so the row asked about must become current
    // before the keys are gathered.
    m_list->setCurrentIndex(index);
    // The row itself first: it stays when the deletion fails.
    m_focusAfterLoad = QStringList{node.key} + keysAroundCurrent();
    if (node.deletesSeries)
        cancelGroup(node.seriesId);
    else
        cancel(node.reminderId);
}

void NotificationsScreen::cancel(qint64 id)
{
    try {
        NotificationService::cancelNotification(id);
    } catch (const std::exception &e) {
        tellDeleteFailed(e);
    }
    // Reloads whether or not the deletion succeeded, so the list shows what is stored and not what
    // was expected.
    refreshAll();
}

void NotificationsScreen::tellDeleteFailed(const std::exception &e)
{
    tellFailure(this,
                {.told = QStringLiteral("❌ Le rappel n’a pas été supprimé : "),
                 .action = FailedAction::Delete,
                 .logged = QStringLiteral("⚠️ Rappel non supprimé : ")},
                e);
}

void NotificationsScreen::cancelGroup(const QString &seriesId)
{
    // The deletion itself waits in the callback. The identifier is copied into it because it comes
    // from a node local to deleteAsked.
    ConfirmDialog::confirm(this,
                           {QStringLiteral("Supprimer ce rappel ?"),
                            QStringLiteral("Toutes les occurrences de ce rappel récurrent seront supprimées."),
                            QStringLiteral("Supprimer tout"), QStringLiteral("Annuler"),
                            ConfirmDialog::Tone::Destructive},
                           [this, seriesId] { cancelGroupConfirmed(seriesId); });
}

// A series is removed by its own identifier through CustomReminderSeries, whereas cancel removes
// one row by reminder id through NotificationService. Both report a failure with tellDeleteFailed
// and then reload.
void NotificationsScreen::cancelGroupConfirmed(const QString &seriesId)
{
    try {
        CustomReminderSeries::remove(seriesId);
    } catch (const std::exception &e) {
        tellDeleteFailed(e);
    }
    refreshAll();
}

// ---------------------------------------------------------------- dialog

OverlayDialog *NotificationsScreen::createReminderDialog()
{
    auto *dialog = new CustomReminderDialog(this);
    // The connection belongs to the screen, not to the dialog, so the guard tells whether the
    // dialog still exists, on entry and again before it is closed.
    QPointer<CustomReminderDialog> guard(dialog);
    connect(dialog->createButton(), &QPushButton::clicked, this, [this, guard] {
        if (!guard)
            return;
        // Blanks are a title; only an empty field is refused, silently.
        if (guard->titleText().isEmpty())
            return;
        try {
            CustomReminderSeries::create(guard->titleText(), guard->commentText(), guard->moment(), guard->repeat());
        } catch (const std::exception &e) {
            // Nothing was written: the dialog stays with what was typed, to try again.
            tellFailure(this,
                        {.told = QStringLiteral("❌ Le rappel n’a pas été créé : "),
                         .logged = QStringLiteral("⚠️ Rappel personnalisé non créé : ")},
                        e);
            return;
        }
        // The dialog closes without waiting for this reading; the new reminder appears when its
        // result comes back.
        refreshAll();
        if (guard)
            guard->accept();
    });
    dialog->open();
    return dialog;
}

} // namespace ormelune
