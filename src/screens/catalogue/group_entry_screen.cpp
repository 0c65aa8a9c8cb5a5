/*
 * Runs the group entry screen, where one action is recorded for several trees or a pending
 * programme day's works are marked done. The constructor sets up the app bar and the two models,
 * then starts a read on a worker; its result fills the models, and only then are the scroll area,
 * mode switch and panels built. The programme flag decides which panel is visible and where the
 * save button leads. A write runs on a worker too, with the window blocked and a close request
 * held back until it ends.
 */
#include "screens/catalogue/group_entry_screen.h"

#include "platform/clock.h"
#include "repositories/bonsai_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "screens/catalogue/group_entry_widgets.h"
#include "screens/catalogue/pending_group_list.h"
#include "screens/catalogue/tree_check_list.h"
#include "utils/color_text.h"
#include "utils/helpers.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/button_fit.h"
#include "widgets/failure_text.h"
#include "widgets/leave_guard.h"
#include "widgets/line_icons.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"
#include "widgets/window_input_block.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

using namespace GroupEntryWidgets;

namespace {

// Handed to colorFromText beside the day's own colour text. A day with no colour at all gets
// AppTheme::slate instead, so this colour does not stand for a missing one.
const QColor kProgrammeFallback(0x60, 0x7D, 0x8B);
// The content column stops growing here, so wide windows keep short lines.
constexpr int kContentMaxWidth = 760;

} // namespace

// Members are initialised in the order the class declares them: m_openedOn reads m_chosenDay, so
// it has to be declared after it. Both start on the same date, which lets hasEntries tell a
// changed day from an untouched one. The panels do not exist yet when this returns; code that can
// run before the read ends has to test m_loaded first.
GroupEntryScreen::GroupEntryScreen(const QString &groupUuid, QWidget *parent)
    : ScreenPage(QStringLiteral("Saisie groupée"), parent),
      m_preselect(groupUuid),
      m_chosenDay(Clock::now()),
      m_openedOn(m_chosenDay.date()),
      m_effectiveDate(Clock::now())
{
    setObjectName(QStringLiteral("groupEntryScreen"));
    // Going back asks before what was entered is dropped, as a form does.
    auto *guard = new LeaveGuard(this);
    // A callback and not a value, since the entries are made long after this line runs.
    guard->setEdits([this] { return hasEntries(); });

    m_saveButton = new QPushButton(LineIcons::check(Qt::white), QStringLiteral("Enregistrer"), this);
    m_saveButton->setObjectName(QStringLiteral("groupEntrySave"));
    setKeyAction(KeyAction::Save, m_saveButton);
    m_saveButton->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: white; border: none; border-radius: 16px; padding: 6px 14px; "
            "font-weight: bold; }")
            .arg(AppTheme::secondary.name()));
    connect(m_saveButton, &QPushButton::clicked, this, &GroupEntryScreen::save);
    addAppBarAction(m_saveButton);
    // The bar takes buttons only: the indicator sits in an inert one.
    m_savingIndicator = new QToolButton(this);
    m_savingIndicator->setObjectName(QStringLiteral("groupEntrySaving"));
    m_savingIndicator->setEnabled(false);
    m_savingIndicator->setAutoRaise(true);
    m_savingIndicator->setFixedSize(56, 32);
    {
        auto *bar = new QProgressBar(m_savingIndicator);
        // Equal bounds of 0 make Qt draw a busy bar with no percentage: the length of a write is
        // not known.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedSize(40, 8);
        auto *l = new QHBoxLayout(m_savingIndicator);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(bar, 0, Qt::AlignCenter);
    }
    // Takes the save button's place in the bar while a write runs; setSaving swaps the two.
    m_savingIndicator->hide();
    addAppBarAction(m_savingIndicator);

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    m_loadingView = new QWidget(body());
    m_loadingView->setObjectName(QStringLiteral("groupEntryLoading"));
    {
        auto *bar = new QProgressBar(m_loadingView);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedWidth(160);
        auto *l = new QVBoxLayout(m_loadingView);
        l->addStretch(1);
        l->addWidget(bar, 0, Qt::AlignHCenter);
        l->addStretch(1);
    }
    layout->addWidget(m_loadingView);

    // Both models must exist before loadData, whose result goes straight into them, and before
    // buildBody, whose lists display them.
    m_treeModel = new TreeCheckModel(this);
    m_groupModel = new PendingGroupModel(this);
    // A day's works are read when it is chosen, not with the days.
    m_groupModel->setWorkReader([](const QString &groupUuid) {
        // This groupUuid is that of the day being opened, not the constructor's parameter of the
        // same name. A failed read may throw from here; chooseGroup catches it and leaves the day
        // closed.
        return buildPendingItems(TravailRepository::instance().fetchPendingTemplateTravauxOfDay(groupUuid));
    });
    // The screen shows its progress indicator while the reads run.
    loadData();
}

const QSet<QString> &GroupEntryScreen::selection() const
{
    return m_treeModel->ticked();
}

const QList<GroupEntryScreen::PendingGroup> &GroupEntryScreen::pendingGroups() const
{
    return m_groupModel->groups();
}

// Negative when no day is chosen.
int GroupEntryScreen::chosenGroupIndex() const
{
    return m_groupModel->chosen();
}

// Makes one group per day, in the order given, with the work and tree counts taken from the day's
// summary. The items stay empty: a day's works are read separately.
QList<GroupEntryScreen::PendingGroup> GroupEntryScreen::buildPendingGroups(const QList<PendingTemplateDay> &days)
{
    QList<PendingGroup> groups;
    groups.reserve(days.size());
    for (const PendingTemplateDay &day : days) {
        PendingGroup &group = groups.emplaceBack();
        group.groupUuid = day.groupUuid;
        group.templateUuid = day.templateUuid;
        group.templateNom = day.templateNom.value_or(QStringLiteral("Programme"));
        // Two defaults in turn: slate when the day has no colour text, then kProgrammeFallback as
        // colorFromText's own second argument.
        group.color = colorFromText(day.templateCouleur.value_or(AppTheme::hex(AppTheme::slate)), kProgrammeFallback);
        group.date = QDateTime::fromMSecsSinceEpoch(day.plannedDate);
        group.works = day.works;
        group.trees = day.trees;
    }
    return groups;
}

// Counts distinct trees, not works: items for trees A, A and B give 2.
qsizetype GroupEntryScreen::treeCount(const QList<PendingItem> &items)
{
    QSet<QString> trees;
    for (const PendingItem &item : items)
        trees.insert(item.bonsaiUuid);
    return trees.size();
}

// Gives one item per work, so a tree with two works on that day appears twice. The checked flag is
// left at its default, which has to be ticked: hasEntries takes an unticked item for a change made
// by the user.
QList<GroupEntryScreen::PendingItem> GroupEntryScreen::buildPendingItems(const QList<PendingTemplateTravail> &works)
{
    QList<PendingItem> items;
    items.reserve(works.size());
    for (const PendingTemplateTravail &work : works)
        items.append({.travailUuid = work.travailUuid,
                      .bonsaiUuid = work.bonsaiUuid,
                      .tacheLibelle = work.tacheLibelle,
                      .bonsaiNom = work.bonsaiNom,
                      .bonsaiEspece = work.bonsaiEspece,
                      .coverPhotoPath = work.coverPhotoPath,
                      .travailCommentaire = work.travailCommentaire});
    return items;
}

// Runs on the worker thread, so it must not touch the screen or its models; all it finds travels
// back in the returned value. The works of the preselected day are read here as well, which spares
// the interface thread that read when the screen opens on it.
GroupEntryScreen::Loaded GroupEntryScreen::read(const QString &preselect)
{
    Loaded loaded;
    loaded.bonsais = BonsaiRepository::instance().fetchAllBonsaisByName(true);
    loaded.types = TacheTypeRepository::instance().fetchAllTacheTypes();
    loaded.groups = buildPendingGroups(TravailRepository::instance().fetchPendingTemplateDays());
    for (PendingGroup &group : loaded.groups) {
        // Without the emptiness test, a screen opened with no preselection would match a group
        // whose uuid is empty.
        if (!preselect.isEmpty() && group.groupUuid == preselect) {
            group.items = buildPendingItems(TravailRepository::instance().fetchPendingTemplateTravauxOfDay(preselect));
            // The summary's counts are replaced by those of the rows just read, so the day's head
            // agrees with its list. Three works on two trees give works 3 and trees 2.
            group.works = group.items.size();
            group.trees = treeCount(group.items);
            group.itemsRead = true;
        }
    }
    return loaded;
}

void GroupEntryScreen::loadData()
{
    // Thousands of trees and hundreds of pending days take longer to read
    // than a frame lasts: the progress indicator turns meanwhile.
    const auto shown = [this](ScreenJob::Outcome<Loaded> got) {
        if (!got.value) {
            // The screen stays usable on what it has; the grower learns why it is empty.
            LOG_DEV(Critical, QStringLiteral("❌ Saisie groupée : lecture impossible : ") + got.error);
            showErrorSnackBar(this, QStringLiteral("Erreur : ") + failureText(got.failure, FailedAction::Read));
        }
        // A failed read goes on with an empty Loaded, so the body is still built and the loading
        // view still goes away.
        showLoaded(got.value ? std::move(*got.value) : Loaded());
    };
    ScreenJob::start<Loaded>(
        this, [preselect = m_preselect] { return read(preselect); }, shown);
}

// Fills the models, then applies the preselection, then builds the body. If no group has the
// preselected uuid, the screen opens in the mode for a new action.
void GroupEntryScreen::showLoaded(Loaded loaded)
{
    m_treeModel->setTrees(std::move(loaded.bonsais));
    m_types = std::move(loaded.types);
    m_groupModel->setGroups(std::move(loaded.groups));
    const QList<PendingGroup> &groups = m_groupModel->groups();
    if (!m_preselect.isEmpty()) {
        for (int i = 0; i < groups.size(); ++i) {
            if (groups[i].groupUuid == m_preselect) {
                // Set directly: setProgrammeMode clears the chosen day when the mode changes. When
                // buildBody calls it later, the mode is already the same and the choice survives.
                m_programmeMode = true;
                m_groupModel->setChosen(i);
                // A preselected day starts on its planned date, so no shift is shown, whereas a
                // day opened by a click starts from the current time.
                m_effectiveDate = groups[i].date;
                break;
            }
        }
    }
    // Must come before buildBody, which ends in setProgrammeMode: while this is false, that method
    // returns before showing either panel.
    m_loaded = true;
    buildBody();
}

void GroupEntryScreen::buildBody()
{
    m_loadingView->hide();
    m_scroll = new QScrollArea(body());
    m_scroll->setObjectName(QStringLiteral("groupEntryScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    body()->layout()->addWidget(m_scroll);

    // Has no parent until setWidget hands it to the scroll area, which then owns it.
    auto *outer = new QWidget;
    auto *outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(16, 12, 16, 24);
    auto *column = new QWidget(outer);
    // The column takes the width first, having the only stretch above 0, and what exceeds its
    // maximum is shared by the two side stretches, which centre it. In a 1000 pixel view, 968
    // remain inside the margins, so about 104 are left on each side.
    column->setMaximumWidth(kContentMaxWidth);
    outerLayout->addStretch(0);
    outerLayout->addWidget(column, 1);
    outerLayout->addStretch(0);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppTheme::kGap);

    v->addWidget(buildModeSwitch(column));
    buildSimplePanel(column);
    v->addWidget(m_simplePanel);

    // Programme mode
    m_programmePanel = new QWidget(column);
    m_programmePanel->setObjectName(QStringLiteral("programmePanel"));
    buildProgrammePanel(m_programmePanel);
    v->addWidget(m_programmePanel);
    v->addStretch(1);

    m_scroll->setWidget(outer);
    // Comes last, since it uses the segments and both panels. It passes the current mode, so it
    // only brings the widgets into line with it.
    setProgrammeMode(m_programmeMode);
}

// The two segments that switch between a new action and a programme.
QWidget *GroupEntryScreen::buildModeSwitch(QWidget *column)
{
    auto *segments = new QWidget(column);
    segments->setObjectName(QStringLiteral("modeSwitch"));
    auto *sh = new QHBoxLayout(segments);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(0);
    // The %1 goes through AppTheme::css untouched and is filled in afterwards. The second segment
    // has no left border, or the shared edge would be drawn twice.
    const QString segmentStyle =
        AppTheme::css(
            QStringLiteral(
                "QToolButton { border: 1px solid @textHint; padding: 8px 10px; background: white; color: @textDark; }"
                "QToolButton:checked { background: %1; font-weight: bold; }"
                "QToolButton#simpleSegment { border-top-left-radius: 18px; border-bottom-left-radius: 18px; }"
                "QToolButton#programmeSegment { border-left: none; border-top-right-radius: 18px; "
                "border-bottom-right-radius: 18px; }"))
            .arg(AppTheme::tintStrong.name());
    auto makeSegment = [&](const char *name, const QString &text, const QIcon &icon, bool programme) {
        auto *b = new QToolButton(segments);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setIcon(icon);
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setStyleSheet(segmentStyle);
        ButtonFit::reserveCheckedWeight(b, QFont::Bold);
        // A click on the segment already checked makes Qt uncheck it; setProgrammeMode sets both
        // segments again, so exactly one stays checked.
        connect(b, &QToolButton::clicked, this, [this, programme] { setProgrammeMode(programme); });
        sh->addWidget(b, 1);
        return b;
    };
    m_simpleSegment =
        makeSegment("simpleSegment", QStringLiteral("Nouvelle action"), LineIcons::notePencil(kGrey), false);
    m_programmeSegment =
        makeSegment("programmeSegment", QStringLiteral("Valider un programme"), LineIcons::check(kGrey), true);
    return segments;
}

// Tells the leave guard whether there is anything to lose. A comment made of spaces does not
// count, nor does merely opening a programme day. Picking an effective date does count, even if
// the same day is picked again.
bool GroupEntryScreen::hasEntries() const
{
    // The comment field is null until the body is built, and nothing can have been entered before
    // that.
    if (!m_loaded)
        return false;
    if (m_tacheType || !m_comment->text().trimmed().isEmpty() || m_chosenDay.date() != m_openedOn
        || !selection().isEmpty() || m_effectiveDatePicked)
        return true;
    // Goes through all the days, not just the chosen one, so boxes unticked in a day closed since
    // still count as long as its items are kept.
    for (const PendingGroup &group : m_groupModel->groups())
        for (const PendingItem &item : group.items)
            if (!item.checked)
                return true;
    return false;
}

void GroupEntryScreen::setProgrammeMode(bool programme)
{
    // Compared before the flag is overwritten: only a real change of mode closes the open day.
    if (programme != m_programmeMode)
        m_groupModel->setChosen(-1);
    m_programmeMode = programme;
    m_saveButton->setText(programme ? QStringLiteral("Valider") : QStringLiteral("Enregistrer"));
    if (!m_loaded)
        return;
    m_simpleSegment->setChecked(!programme);
    m_programmeSegment->setChecked(programme);
    m_simplePanel->setVisible(!programme);
    m_programmePanel->setVisible(programme);
    if (programme)
        showProgramme();
}

// Calls come in pairs, true before the worker starts and false when its result arrives. The false
// call undoes the input block and the event filter.
void GroupEntryScreen::setSaving(bool saving)
{
    m_saving = saving;
    if (saving) {
        // Has to be read before the save button is hidden below, as hiding a focused widget moves
        // the focus elsewhere.
        m_focusBefore = QApplication::focusWidget();
        // Nothing else reaches the window while the write runs: no second
        // save, no way back, no tick changed under it.
        m_inputBlock = new WindowInputBlock(window());
        // Lets eventFilter see the window's Close event, which is not sent to this screen.
        window()->installEventFilter(this);
    } else {
        delete m_inputBlock.data();
        window()->removeEventFilter(this);
    }
    m_saveButton->setVisible(!saving);
    m_savingIndicator->setVisible(saving);
    // The keyboard goes back where it was when the save began, not to
    // whatever took it when the save button was hidden.
    if (!saving && m_focusBefore && m_focusBefore->isVisible() && m_focusBefore->window() == window())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
}

// Runs work on a worker, then passes the number it returns to written on success, or shows a
// message on failure. As work leaves this thread, it should carry copies of what it needs, as
// validateTemplate does, and not read the screen.
void GroupEntryScreen::write(std::function<int()> work, std::function<void(int)> written, const QString &failedText)
{
    setSaving(true);
    // Thousands of rows take longer to write than a frame lasts: the
    // window keeps turning its indicator meanwhile. The write is one
    // transaction of its own on the worker.
    ScreenJob::start<int>(this, std::move(work), [=, this, written = std::move(written)](ScreenJob::Outcome<int> got) {
        // Comes first, because eventFilter refuses to close the window as long as m_saving is set.
        setSaving(false);
        // A window asked to close goes once the work is written; after a
        // failure it stays, with what was not written still on screen.
        const QPointer<QWidget> closing = m_closeWhenWritten && got.value ? window() : nullptr;
        // Cleared after a failure too, or a later save that succeeds would close the window on an
        // old request.
        m_closeWhenWritten = false;
        // Three wordings: with no failedText, "Erreur : " and the general failure text; with one,
        // but an error not flagged as ours, failedText and that general text; with one flagged as
        // ours, failedText and the error's own reason.
        if (!got.value)
            showErrorSnackBar(this,
                              failedText.isEmpty() || !got.ours
                                  ? (failedText.isEmpty() ? QStringLiteral("Erreur : ") : failedText)
                                      + failureText(got.failure)
                                  : failedText + got.reason);
        else
            written(*got.value);
        // Queued, so the window closes after this callback has returned, with written already run.
        if (closing)
            QMetaObject::invokeMethod(closing, &QWidget::close, Qt::QueuedConnection);
    });
}

bool GroupEntryScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Qt would end the program with the write half done on its worker, and
    // its transaction rolled back: the window waits for it instead.
    if (m_saving && watched == window() && event->type() == QEvent::Close) {
        m_closeWhenWritten = true;
        // Returning true only stops the event from going further. A close event starts out
        // accepted, so without this Qt would close the window all the same.
        event->ignore();
        return true;
    }
    return ScreenPage::eventFilter(watched, event);
}

// The first test drops a call that arrives while a write is running, whichever way it was
// triggered.
void GroupEntryScreen::save()
{
    if (m_saving)
        return;
    if (m_programmeMode)
        validateTemplate();
    else
        saveSimple();
}

// Expects line in the list's own coordinates, and a list that lies inside the scrolled page, as
// mapTo requires.
void GroupEntryScreen::bringLineIntoView(QWidget *list, const QRect &line)
{
    // A list that just grew has asked the page to lay itself out again: the
    // page takes its new height first, or the line would be clamped short of
    // the end of a page that is about to grow.
    QWidget *page = m_scroll->widget();
    // One layout pass can ask for another further up, so requests are delivered until the page's
    // height holds still. The limit of 8 ends the loop if it does not.
    for (int pass = 0; pass < 8; ++pass) {
        const int before = page->height();
        // A null receiver delivers the pending layout requests of all widgets, including those
        // between the list and the page.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (page->height() == before)
            break;
    }
    const QPoint top = list->mapTo(page, line.topLeft());
    // Aims at the line's middle, with a margin of half its height plus 8. A line at 500 with
    // height 40 gives centre 520 and margin 28, so 492 to 548 is brought into view: the whole line
    // and 8 pixels on either side.
    m_scroll->ensureVisible(top.x(), top.y() + line.height() / 2, 0, line.height() / 2 + 8);
}

} // namespace ormelune
