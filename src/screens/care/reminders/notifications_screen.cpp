#include "screens/care/reminders/notifications_screen.h"

#include "platform/clock.h"
#include "platform/system_notifications.h"
#include "repositories/bonsai_repository.h"
#include "repositories/travail_repository.h"
#include "screens/care/reminders/custom_reminder_dialog.h"
#include "screens/care/reminders/expander.h"
#include "services/care/custom_reminder_series.h"
#include "services/care/notification_service.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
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
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

using UiHelpers::plainLabel;

namespace {

const QString kNoGroup = QStringLiteral("no_group");
const QColor kInk(0x4D, 0x60, 0x4B);
const QColor kBlueGrey(0x60, 0x7D, 0x8B);
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kDeleteRed(0xF4, 0x43, 0x36);

std::function<void()> &readHook()
{
    static std::function<void()> hook;
    return hook;
}

bool byMoment(const Reminder &a, const Reminder &b)
{
    return a.dateTime < b.dateTime;
}

QString seriesOf(const Reminder &reminder)
{
    return reminder.groupUuid.isEmpty() ? kNoGroup : reminder.groupUuid;
}

// Small marks drawn in code, like the shared line icons.
enum class Mark
{
    List,
    Refresh,
    Clock,
    Timer,
    Info,
    Trash
};

QIcon markIcon(Mark mark, const QColor &color)
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (mark) {
    case Mark::List:
        for (int y : {14, 24, 34}) {
            p.drawPoint(QPointF(9, y));
            p.drawLine(QPointF(16, y), QPointF(40, y));
        }
        break;
    case Mark::Refresh: {
        p.drawArc(QRectF(9, 9, 30, 30), 60 * 16, 280 * 16);
        QPainterPath head;
        head.moveTo(30, 5);
        head.lineTo(38, 12);
        head.lineTo(28, 16);
        p.drawPath(head);
        break;
    }
    case Mark::Clock:
        p.drawEllipse(QRectF(7, 7, 34, 34));
        p.drawLine(QPointF(24, 24), QPointF(24, 13));
        p.drawLine(QPointF(24, 24), QPointF(31, 28));
        break;
    case Mark::Timer:
        p.drawEllipse(QRectF(9, 12, 30, 30));
        p.drawLine(QPointF(19, 5), QPointF(29, 5));
        p.drawLine(QPointF(24, 27), QPointF(30, 20));
        break;
    case Mark::Info:
        p.drawEllipse(QRectF(6, 6, 36, 36));
        p.drawLine(QPointF(24, 22), QPointF(24, 34));
        p.setPen(QPen(color, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(24, 15));
        break;
    case Mark::Trash:
        p.drawLine(QPointF(9, 13), QPointF(39, 13));
        p.drawLine(QPointF(19, 13), QPointF(20, 7));
        p.drawLine(QPointF(20, 7), QPointF(28, 7));
        p.drawLine(QPointF(28, 7), QPointF(29, 13));
        p.drawRoundedRect(QRectF(13, 13, 22, 28), 3, 3);
        p.drawLine(QPointF(21, 20), QPointF(21, 34));
        p.drawLine(QPointF(27, 20), QPointF(27, 34));
        break;
    }
    return QIcon(pm);
}

QLabel *markLabel(Mark mark, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(markIcon(mark, color).pixmap(20, 20));
    label->setFixedSize(24, 24);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

Expander *card(const QString &name, const QString &title, bool open, QWidget *parent)
{
    auto *box = new Expander(name, open, parent);
    box->setProperty("card", true);
    auto *heading =
        plainLabel(title, box, AppTheme::css(QStringLiteral("font-size: @fontSectionTitle; font-weight: 700;")));
    heading->setObjectName(name + QStringLiteral("Title"));
    box->head()->addWidget(heading);
    box->header()->setAccessibleName(title);
    box->content()->setContentsMargins(14, 0, 14, 14);
    return box;
}

// A line of a block: a mark, the moment (and a text under it), and the
// button at its right.
QWidget *reminderLine(Mark mark, const QString &main, const QString &under, QWidget *button, QWidget *parent,
                      bool mainIsTitle = false)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("reminderLine"));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    row->addWidget(markLabel(mark, kInk, line), 0, under.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(plainLabel(main, line, mainIsTitle ? QStringLiteral("font-weight: 600;") : QString()));
    if (!under.isEmpty())
        texts->addWidget(plainLabel(under, line, AppTheme::Role::Secondary));
    row->addLayout(texts, 1);
    button->setParent(line);
    row->addWidget(button, 0, Qt::AlignVCenter);
    return line;
}

} // namespace

NotificationsScreen::NotificationsScreen(std::optional<QString> highlightId, QWidget *parent)
    : ScreenPage(QStringLiteral("🕒 Rappels programmés"), parent)
{
    setObjectName(QStringLiteral("notificationsScreen"));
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
        group->addButton(tab, int(group->buttons().size()));
        tabRow->addWidget(tab);
        return tab;
    };
    addTab(QStringLiteral("organizedTabButton"), markIcon(Mark::List, Qt::white), QStringLiteral("Organisés"))
        ->setChecked(true);
    addTab(QStringLiteral("pluginTabButton"), markIcon(Mark::Clock, Qt::white),
           QStringLiteral("Notifications du système"));
    connect(group, &QButtonGroup::idClicked, m_tabs, &QStackedWidget::setCurrentIndex);
    m_organized = new QScrollArea;
    m_organized->setObjectName(QStringLiteral("organizedTab"));
    m_plugin = new QScrollArea;
    m_plugin->setObjectName(QStringLiteral("pluginTab"));
    for (QScrollArea *area : {m_organized, m_plugin}) {
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setStyleSheet(AppTheme::css(QStringLiteral("QScrollArea { background: @surface; }")));
    }
    m_tabs->addWidget(m_organized);
    m_tabs->addWidget(m_plugin);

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
    fabs->raise();

    refreshAll();
}

// ---------------------------------------------------------------- rules

// ---------------------------------------------------------------- state

void NotificationsScreen::setReadHookForTesting(std::function<void()> hook)
{
    readHook() = std::move(hook);
}

NotificationsScreen::Overview NotificationsScreen::readOverview()
{
    if (readHook())
        readHook()();
    Overview read;
    read.pendingCount = int(SystemNotifications::pendingNotifications().size());
    read.reminders = NotificationService::loadSavedNotifications();
    QSet<QString> trees;
    QSet<QString> works;
    for (const Reminder &reminder : std::as_const(read.reminders)) {
        if (reminder.bonsaiUuid && !reminder.bonsaiUuid->isEmpty())
            trees.insert(*reminder.bonsaiUuid);
        const QString travail = reminder.travailUuid.value_or(QString());
        works.insert(travail.isEmpty() ? reminder.payload : travail);
    }
    works.remove(QString());
    // Each name and date in a few statements, not one read per card.
    read.treeNames = BonsaiRepository::instance().fetchBonsaiNames(trees.values());
    const QHash<QString, Travail> found = TravailRepository::instance().fetchTravauxByUuids(works.values());
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        read.plannedDates.insert(it.key(), it.value().plannedDate);
    return read;
}

void NotificationsScreen::refreshAll()
{
    m_loading = true;
    const int load = ++m_loads;
    ScreenJob::start<Overview>(this, &NotificationsScreen::readOverview,
                               [this, load](ScreenJob::Outcome<Overview> got) {
                                   // A later reading (a deletion meanwhile) has the last word.
                                   if (load != m_loads)
                                       return;
                                   if (got.failed()) {
                                       // What was shown stays: an empty list would say there is none.
                                       Log::dev(QStringLiteral("⚠️ Rappels illisibles : ") + got.error);
                                       showErrorSnackBar(this,
                                                         QStringLiteral("❌ Les rappels n’ont pas pu être lus : ")
                                                             + failureText(got.failure, FailedAction::Read));
                                       m_loading = false;
                                       return;
                                   }
                                   showOverview(std::move(*got.value));
                               });
}

void NotificationsScreen::showOverview(Overview overview)
{
    m_pendingCount = overview.pendingCount;
    m_reminders = std::move(overview.reminders);
    m_treeNames = std::move(overview.treeNames);
    m_plannedDates = std::move(overview.plannedDates);

    m_highlightMissed = false;
    m_highlightedSeries.reset();
    if (m_highlightId) {
        auto found = std::find_if(m_reminders.cbegin(), m_reminders.cend(), [this](const Reminder &reminder) {
            return reminder.uuid == *m_highlightId || reminder.groupUuid == *m_highlightId;
        });
        if (found == m_reminders.cend())
            m_highlightMissed = true;
        else
            m_highlightedSeries = seriesOf(*found);
    }

    // Blocks the user opened or closed stay so across the redraw.
    if (QWidget *shown = m_organized->widget())
        for (const QFrame *block : shown->findChildren<QFrame *>())
            if (block->property("expander").toBool())
                m_openBlocks.insert(block->objectName(), static_cast<const Expander *>(block)->isOpen());

    // The old content goes once the click that asked for this is over.
    for (QScrollArea *area : {m_organized, m_plugin})
        if (QWidget *old = area->takeWidget())
            old->deleteLater();
    m_parts.clear();
    m_nextPart = 0;
    m_partsLayout = nullptr;
    m_organized->setWidget(tabOrganized());
    m_plugin->setWidget(tabPlugin());
    addSomeCards(++m_builds);
}

void NotificationsScreen::addSomeCards(int build)
{
    // A later reading started over.
    if (build != m_builds)
        return;
    // Hundreds of trees' cards are made a few dozen a turn of the event
    // loop, the first ones first: the window keeps answering meanwhile.
    int made = 0;
    for (; m_nextPart < m_parts.size() && made < kCardsPerTurn; ++m_nextPart, ++made) {
        QWidget *card = m_parts.at(m_nextPart)();
        m_partsLayout->addWidget(card);
        // Shown now, not a turn later as a layout would: it is there once made.
        card->show();
    }
    if (m_nextPart < m_parts.size()) {
        QTimer::singleShot(0, this, [this, build] { addSomeCards(build); });
        return;
    }
    if (m_partsLayout) {
        m_partsLayout->addStretch(1);
        m_partsLayout->addSpacing(80);
    }
    m_parts.clear();
    m_partsLayout = nullptr;
    m_loading = false;
}

bool NotificationsScreen::startsOpen(const QString &blockName, bool byDefault) const
{
    return m_openBlocks.value(blockName, byDefault);
}

bool NotificationsScreen::isHighlightedCustomGroup(const QString &seriesId) const
{
    return m_highlightedSeries && *m_highlightedSeries == seriesId;
}

void NotificationsScreen::cancel(qint64 id)
{
    try {
        NotificationService::cancelNotification(id);
    } catch (const std::exception &e) {
        tellDeleteFailed(e);
    }
    refreshAll();
}

void NotificationsScreen::tellDeleteFailed(const std::exception &e)
{
    Log::console(QStringLiteral("⚠️ Rappel non supprimé : ") + errorText(e));
    showErrorSnackBar(this,
                      QStringLiteral("❌ Le rappel n’a pas été supprimé : ") + failureText(e, FailedAction::Delete));
}

void NotificationsScreen::cancelGroup(const QString &seriesId)
{
    ConfirmDialog::confirm(this,
                           {QStringLiteral("Supprimer ce rappel ?"),
                            QStringLiteral("Toutes les occurrences de ce rappel récurrent seront supprimées."),
                            QStringLiteral("Supprimer tout"), QStringLiteral("Annuler"),
                            ConfirmDialog::Tone::Destructive},
                           [this, seriesId] { cancelGroupConfirmed(seriesId); });
}

void NotificationsScreen::cancelGroupConfirmed(const QString &seriesId)
{
    try {
        CustomReminderSeries::remove(seriesId);
    } catch (const std::exception &e) {
        tellDeleteFailed(e);
    }
    refreshAll();
}

// ---------------------------------------------------------------- tabs

QWidget *NotificationsScreen::tabPlugin()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pluginContent"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(AppTheme::kPageMargin, AppTheme::kPageMargin, AppTheme::kPageMargin,
                               AppTheme::kPageMargin);
    // The system's own notification list: the desktop never has any, so it
    // says so rather than seem to deny the reminders of the other tab.
    auto *empty = plainLabel(QStringLiteral("Aucune notification native 📭"), page,
                             AppTheme::css(QStringLiteral("color: @textSecondary; font-size: @fontBodyLarge;")));
    empty->setObjectName(QStringLiteral("pluginEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(empty);
    layout->addStretch(1);
    return page;
}

QWidget *NotificationsScreen::tabOrganized()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("organizedContent"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(AppTheme::kGapLarge);

    if (m_reminders.isEmpty()) {
        auto *empty = plainLabel(QStringLiteral("Aucun rappel enregistré 📭"), page,
                                 AppTheme::css(QStringLiteral("color: @textSecondary; font-size: @fontBodyLarge;")));
        empty->setObjectName(QStringLiteral("organizedEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        layout->addStretch(1);
        layout->addWidget(empty);
        layout->addStretch(1);
        return page;
    }

    QList<Reminder> programmes;
    QList<Reminder> customs;
    QStringList treeOrder;
    QHash<QString, QList<Reminder>> byTree;
    for (const Reminder &reminder : std::as_const(m_reminders)) {
        const QString &payload = reminder.payload;
        const QString tree = reminder.bonsaiUuid.value_or(QString());
        if (payload.startsWith(QLatin1String("template:"))) {
            programmes.append(reminder);
        } else if (tree.isEmpty()) {
            customs.append(reminder);
        } else if (!reminder.travailUuid.value_or(QString()).isEmpty() || !payload.isEmpty()) {
            if (!byTree.contains(tree))
                treeOrder.append(tree);
            byTree[tree].append(reminder);
        } else {
            customs.append(reminder);
        }
    }

    if (m_highlightMissed) {
        auto *banner = new QFrame(page);
        banner->setObjectName(QStringLiteral("highlightMissedBanner"));
        banner->setStyleSheet(
            AppTheme::css(QStringLiteral("QFrame#highlightMissedBanner { background: rgba(255, 152, 0, 0.12);"
                                         " border: 1px solid @warningLight; border-radius: @fieldRadius; }")));
        auto *row = new QHBoxLayout(banner);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        row->addWidget(markLabel(Mark::Info, kOrange, banner));
        auto *text = plainLabel(QStringLiteral("Ce rappel n’est plus actif."), banner,
                                QStringLiteral("font-weight: 600; background: transparent; border: none;"));
        row->addWidget(text, 1);
        layout->addWidget(banner);
    }
    // The cards are made as they are added (addSomeCards).
    for (const QString &tree : std::as_const(treeOrder))
        m_parts.append([this, tree, reminders = byTree.value(tree)] { return treeCard(tree, reminders); });
    if (!programmes.isEmpty())
        m_parts.append([this, programmes] { return programmeCard(programmes); });
    if (!customs.isEmpty())
        m_parts.append([this, customs] { return customCard(customs); });
    m_partsLayout = layout;
    return page;
}

// ---------------------------------------------------------------- blocks

QWidget *NotificationsScreen::deleteButton(const Reminder &reminder, bool asSeries, const QString &seriesId,
                                           QWidget *parent)
{
    const qint64 id = reminder.id;
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("deleteReminder%1").arg(id));
    button->setIcon(markIcon(Mark::Trash, kDeleteRed));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(QStringLiteral("Supprimer"));
    // Read among many bins, each says which reminder it deletes.
    const QString title = reminder.title.trimmed().isEmpty() ? QStringLiteral("Rappel") : reminder.title.trimmed();
    button->setAccessibleName(asSeries ? QStringLiteral("Supprimer la série « %1 »").arg(title)
                                       : QStringLiteral("Supprimer le rappel « %1 » du %2")
                                             .arg(title, FrenchDates::momentOfMs(reminder.dateTime)));
    connect(button, &QToolButton::clicked, this, [this, id, asSeries, seriesId] {
        if (asSeries)
            cancelGroup(seriesId);
        else
            cancel(id);
    });
    return button;
}

QWidget *NotificationsScreen::treeCard(const QString &bonsaiUuid, const QList<Reminder> &reminders)
{
    // A tree gone, or whose row cannot be read: the card still lists its reminders.
    const QString name = m_treeNames.value(bonsaiUuid, QStringLiteral("Bonsaï inconnu"));
    const QString cardName = QStringLiteral("treeCard_") + bonsaiUuid;
    Expander *box = card(cardName, QStringLiteral("🌳 ") + name, startsOpen(cardName, false), nullptr);

    QStringList order;
    QHash<QString, QList<Reminder>> byWork;
    for (const Reminder &reminder : reminders) {
        const QString travail = reminder.travailUuid.value_or(QString());
        const QString reference = travail.isEmpty() ? reminder.payload : travail;
        if (!byWork.contains(reference))
            order.append(reference);
        byWork[reference].append(reminder);
    }
    box->setFiller([this, order, byWork](QVBoxLayout *content) {
        for (const QString &reference : order)
            content->addWidget(workBlock(reference, byWork.value(reference)));
    });
    return box;
}

QWidget *NotificationsScreen::workBlock(const QString &reference, QList<Reminder> reminders)
{
    std::stable_sort(reminders.begin(), reminders.end(), byMoment);
    const Reminder &first = reminders.first();
    const QString blockName = QStringLiteral("workBlock_") + reference;
    auto *block = new Expander(blockName, startsOpen(blockName, false), nullptr);
    block->setStyleSheet(
        AppTheme::css(QStringLiteral("QFrame#%1 { background: @tintPale; border-radius: @fieldRadius; }"))
            .arg(block->objectName()));

    const QString title = first.title.isEmpty() ? QStringLiteral("Travail") : first.title;
    block->head()->addWidget(plainLabel(title, block, QStringLiteral("font-weight: 600;")));
    block->header()->setAccessibleName(title);
    const auto plannedDate = m_plannedDates.constFind(reference);
    const QString planned = plannedDate == m_plannedDates.cend()
        ? QStringLiteral("Date prévue introuvable")
        : QStringLiteral("Prévu le ") + FrenchDates::momentOfMs(*plannedDate);
    auto *plannedLabel = plainLabel(planned, block, AppTheme::Role::Secondary);
    plannedLabel->setObjectName(QStringLiteral("plannedLabel"));
    block->head()->addWidget(plannedLabel);
    if (first.repeatEveryMs)
        block->head()->addWidget(plainLabel(CustomReminderSeries::repeatLabel(first.repeatEveryMs), block,
                                            AppTheme::css(QStringLiteral("color: @slateDark;"))));

    block->setFiller([this, reminders, block](QVBoxLayout *content) {
        for (const Reminder &reminder : reminders)
            content->addWidget(reminderLine(Mark::Clock, FrenchDates::momentOfMs(reminder.dateTime), QString(),
                                            deleteButton(reminder, false, {}, nullptr), block));
    });
    return block;
}

QWidget *NotificationsScreen::programmeCard(const QList<Reminder> &reminders)
{
    Expander *box = card(QStringLiteral("programmeCard"), QStringLiteral("🌿 Programmes de soins"),
                         startsOpen(QStringLiteral("programmeCard"), false), nullptr);
    box->setFiller([this, reminders, box](QVBoxLayout *content) { fillProgrammeLines(reminders, box, content); });
    return box;
}

void NotificationsScreen::fillProgrammeLines(const QList<Reminder> &reminders, QWidget *box, QVBoxLayout *content)
{
    for (const Reminder &reminder : reminders) {
        auto *line = new QWidget(box);
        line->setObjectName(QStringLiteral("reminderLine"));
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(10);
        auto *mark = new QLabel(line);
        mark->setPixmap(LineIcons::calendar(kInk).pixmap(20, 20));
        mark->setFixedSize(24, 24);
        layout->addWidget(mark, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(plainLabel(reminder.title, line, QStringLiteral("font-weight: 600;")));
        texts->addWidget(plainLabel(FrenchDates::momentOfMs(reminder.dateTime), line, AppTheme::Role::Secondary));
        layout->addLayout(texts, 1);
        layout->addWidget(deleteButton(reminder, false, {}, line), 0, Qt::AlignVCenter);
        content->addWidget(line);
    }
}

QWidget *NotificationsScreen::customCard(const QList<Reminder> &reminders)
{
    Expander *box = card(QStringLiteral("customCard"), QStringLiteral("🔧 Rappels personnalisés"),
                         startsOpen(QStringLiteral("customCard"), m_highlightedSeries.has_value()), nullptr);
    QStringList order;
    QHash<QString, QList<Reminder>> bySeries;
    for (const Reminder &reminder : reminders) {
        const QString series = seriesOf(reminder);
        if (!bySeries.contains(series))
            order.append(series);
        bySeries[series].append(reminder);
    }
    box->setFiller([this, order, bySeries](QVBoxLayout *content) {
        for (const QString &series : order)
            content->addWidget(seriesBlock(series, bySeries.value(series)));
    });
    return box;
}

QWidget *NotificationsScreen::seriesBlock(const QString &seriesId, QList<Reminder> reminders)
{
    std::stable_sort(reminders.begin(), reminders.end(), byMoment);
    const Reminder &first = reminders.first();
    const bool highlighted = isHighlightedCustomGroup(seriesId);
    const QString blockName = QStringLiteral("seriesBlock_") + seriesId;
    auto *block = new Expander(blockName, startsOpen(blockName, highlighted), nullptr);
    block->setHighlighted(highlighted);

    const QString title = first.title.isEmpty() ? QStringLiteral("Rappel") : first.title;
    auto *titleLabel = plainLabel(
        title, block, highlighted ? QStringLiteral("font-weight: 700;") : QStringLiteral("font-weight: 600;"));
    block->header()->setAccessibleName(title);
    titleLabel->setObjectName(QStringLiteral("seriesTitle"));
    block->head()->addWidget(titleLabel);
    const QString body = first.body.trimmed();
    if (!body.isEmpty())
        block->head()->addWidget(plainLabel(body, block));
    // The rows of a repeating series stay once past: the header names the
    // next one still to come, or when the series ended.
    QList<qint64> moments;
    for (const Reminder &reminder : std::as_const(reminders))
        moments.append(reminder.dateTime);
    auto *next = plainLabel(CustomReminderSeries::nextOccurrenceLabel(moments, Clock::nowMs()), block,
                            AppTheme::Role::Secondary);
    next->setObjectName(QStringLiteral("seriesNext"));
    block->head()->addWidget(next);
    if (first.repeatEveryMs) {
        auto *label = plainLabel(CustomReminderSeries::repeatLabel(first.repeatEveryMs), block,
                                 AppTheme::css(QStringLiteral("color: @slateDark; font-size: @fontSmall;")));
        label->setObjectName(QStringLiteral("seriesRepeat"));
        block->head()->addWidget(label);
    }
    if (highlighted) {
        auto *opened =
            plainLabel(QStringLiteral("Ouvert depuis un rappel"), block,
                       AppTheme::css(QStringLiteral("color: @success; font-size: @fontSmall; font-weight: 600;")));
        opened->setObjectName(QStringLiteral("openedFromNotification"));
        block->head()->addWidget(opened);
    }

    block->setFiller([this, reminders, seriesId, block](QVBoxLayout *content) {
        for (const Reminder &reminder : reminders) {
            // A repeating row goes with its whole series; rows left without
            // a series (by an import) have no group to delete and go one by one.
            const bool asSeries = reminder.repeatEveryMs.has_value() && seriesId != kNoGroup;
            content->addWidget(reminderLine(Mark::Timer, FrenchDates::momentOfMs(reminder.dateTime),
                                            reminder.body.trimmed(),
                                            deleteButton(reminder, asSeries, seriesId, nullptr), block));
        }
    });
    return block;
}

// ---------------------------------------------------------------- dialog

OverlayDialog *NotificationsScreen::createReminderDialog()
{
    auto *dialog = new CustomReminderDialog(this);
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
            Log::console(QStringLiteral("⚠️ Rappel personnalisé non créé : ") + errorText(e));
            showErrorSnackBar(this, QStringLiteral("❌ Le rappel n’a pas été créé : ") + failureText(e));
            return;
        }
        refreshAll();
        if (guard)
            guard->accept();
    });
    dialog->open();
    return dialog;
}

} // namespace ormelune
