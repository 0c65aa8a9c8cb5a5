#include "screens/catalogue/group_entry_screen.h"

#include "models/tache_categorie.h"
#include "platform/clock.h"
#include "repositories/bonsai_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "screens/catalogue/group_entry_widgets.h"
#include "screens/catalogue/pending_group_list.h"
#include "screens/catalogue/tree_check_list.h"
#include "services/catalogue/group_entry_service.h"
#include "utils/color_text.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "utils/helpers.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/button_fit.h"
#include "widgets/failure_text.h"
#include "widgets/french_date_dialog.h"
#include "widgets/leave_guard.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/screen_job.h"
#include "widgets/search_bar_field.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"
#include "widgets/ui_helpers.h"
#include "widgets/window_input_block.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

using namespace GroupEntryWidgets;

namespace {

const QColor kTypeFallback(0x9E, 0x9E, 0x9E);
const QColor kProgrammeFallback(0x60, 0x7D, 0x8B);
// The content column stops growing here, so wide windows keep short lines.
constexpr int kContentMaxWidth = 760;

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *label = plain(
        text, parent, AppTheme::css(QStringLiteral("font-weight: bold; font-size: @fontBodyLarge; color: @textDark;")));
    label->setContentsMargins(0, 8, 0, 2);
    return label;
}

} // namespace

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
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedSize(40, 8);
        auto *l = new QHBoxLayout(m_savingIndicator);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(bar, 0, Qt::AlignCenter);
    }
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

    m_treeModel = new TreeCheckModel(this);
    m_groupModel = new PendingGroupModel(this);
    // A day's works are read when it is chosen, not with the days.
    m_groupModel->setWorkReader([](const QString &groupUuid) {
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

int GroupEntryScreen::chosenGroupIndex() const
{
    return m_groupModel->chosen();
}

QList<GroupEntryScreen::PendingGroup> GroupEntryScreen::buildPendingGroups(const QList<PendingTemplateDay> &days)
{
    QList<PendingGroup> groups;
    groups.reserve(days.size());
    for (const PendingTemplateDay &day : days) {
        PendingGroup &group = groups.emplaceBack();
        group.groupUuid = day.groupUuid;
        group.templateUuid = day.templateUuid;
        group.templateNom = day.templateNom.value_or(QStringLiteral("Programme"));
        group.color = colorFromText(day.templateCouleur.value_or(AppTheme::hex(AppTheme::slate)), kProgrammeFallback);
        group.date = QDateTime::fromMSecsSinceEpoch(day.plannedDate);
        group.works = day.works;
        group.trees = day.trees;
    }
    return groups;
}

qsizetype GroupEntryScreen::treeCount(const QList<PendingItem> &items)
{
    QSet<QString> trees;
    for (const PendingItem &item : items)
        trees.insert(item.bonsaiUuid);
    return trees.size();
}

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

GroupEntryScreen::Loaded GroupEntryScreen::read(const QString &preselect)
{
    Loaded loaded;
    loaded.bonsais = BonsaiRepository::instance().fetchAllBonsaisByName(true);
    loaded.types = TacheTypeRepository::instance().fetchAllTacheTypes();
    loaded.groups = buildPendingGroups(TravailRepository::instance().fetchPendingTemplateDays());
    for (PendingGroup &group : loaded.groups) {
        if (!preselect.isEmpty() && group.groupUuid == preselect) {
            group.items = buildPendingItems(TravailRepository::instance().fetchPendingTemplateTravauxOfDay(preselect));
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
            Log::dev(QStringLiteral("❌ Saisie groupée : lecture impossible : ") + got.error);
            showErrorSnackBar(this, QStringLiteral("Erreur : ") + failureText(got.failure, FailedAction::Read));
        }
        showLoaded(got.value ? std::move(*got.value) : Loaded());
    };
    ScreenJob::start<Loaded>(
        this, [preselect = m_preselect] { return read(preselect); }, shown);
}

void GroupEntryScreen::showLoaded(Loaded loaded)
{
    m_treeModel->setTrees(std::move(loaded.bonsais));
    m_types = std::move(loaded.types);
    m_groupModel->setGroups(std::move(loaded.groups));
    const QList<PendingGroup> &groups = m_groupModel->groups();
    if (!m_preselect.isEmpty()) {
        for (int i = 0; i < groups.size(); ++i) {
            if (groups[i].groupUuid == m_preselect) {
                m_programmeMode = true;
                m_groupModel->setChosen(i);
                m_effectiveDate = groups[i].date;
                break;
            }
        }
    }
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

    auto *outer = new QWidget;
    auto *outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(16, 12, 16, 24);
    auto *column = new QWidget(outer);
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

// A new action: its type, comment and day, and the trees it is done on.
void GroupEntryScreen::buildSimplePanel(QWidget *column)
{
    m_simplePanel = new QWidget(column);
    m_simplePanel->setObjectName(QStringLiteral("simplePanel"));
    auto *s = new QVBoxLayout(m_simplePanel);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(AppTheme::kGap);
    addTypeField(s);
    s->addWidget(plain(QStringLiteral("Commentaire / produit (optionnel)"), m_simplePanel,
                       AppTheme::css(QStringLiteral("color: @textSecondary;"))));
    m_comment = new QLineEdit(m_simplePanel);
    m_comment->setObjectName(QStringLiteral("commentField"));
    m_comment->setPlaceholderText(QStringLiteral("Ex : fongicide, organique 3-7-5…"));
    m_comment->setMinimumHeight(34);
    s->addWidget(m_comment);

    s->addWidget(sectionTitle(QStringLiteral("Date"), m_simplePanel));
    m_dayButton = new QPushButton(LineIcons::calendar(Qt::white), QString(), m_simplePanel);
    m_dayButton->setObjectName(QStringLiteral("dayButton"));
    connect(m_dayButton, &QPushButton::clicked, this, [this] {
        const QDate today = Clock::today();
        FrenchDateDialog::pick(this, m_chosenDay.date(), today.addDays(-365), today.addDays(30),
                               [this](std::optional<QDate> picked) {
                                   if (!picked)
                                       return;
                                   m_chosenDay = picked->startOfDay();
                                   showChosenDay();
                               });
    });
    s->addWidget(m_dayButton, 0, Qt::AlignLeft);
    showChosenDay();
    addTreeSelection(s);
}

void GroupEntryScreen::addTypeField(QVBoxLayout *s)
{
    s->addWidget(sectionTitle(QStringLiteral("Type d’intervention"), m_simplePanel));
    m_typeField = new QPushButton(m_simplePanel);
    m_typeField->setObjectName(QStringLiteral("tacheTypeField"));
    m_typeField->setMinimumHeight(44);
    m_typeField->setCursor(Qt::PointingHandCursor);
    m_typeField->setStyleSheet(AppTheme::css(QStringLiteral(
        "QPushButton#tacheTypeField { border: 1px solid @border; border-radius: @chipRadius; background: white; }")));
    {
        auto *h = new QHBoxLayout(m_typeField);
        h->setContentsMargins(12, 6, 12, 6);
        auto *icon = new QLabel(m_typeField);
        icon->setObjectName(QStringLiteral("tacheTypeMark"));
        auto *text = plain(QString(), m_typeField);
        text->setObjectName(QStringLiteral("tacheTypeText"));
        auto *chevron = new QLabel(m_typeField);
        chevron->setPixmap(LineIcons::arrow(Qt::DownArrow, kGrey).pixmap(16, 16));
        for (QWidget *w : {static_cast<QWidget *>(icon), static_cast<QWidget *>(text), static_cast<QWidget *>(chevron)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(icon);
        h->addWidget(text, 1);
        h->addWidget(chevron);
    }
    connect(m_typeField, &QPushButton::clicked, this, &GroupEntryScreen::pickTacheType);
    s->addWidget(m_typeField);
    // Said under the field when "Enregistrer" finds no type; gone once one is chosen.
    m_typeError = plain(QStringLiteral("Type requis"), m_simplePanel,
                        AppTheme::css(QStringLiteral("color: @errorDark; font-size: @fontSmall;")));
    m_typeError->setObjectName(QStringLiteral("tacheTypeError"));
    m_typeError->hide();
    s->addWidget(m_typeError);
    showTacheType();
}

// The trees to tick: a header with the count and "select all", a search
// field and the list.
void GroupEntryScreen::addTreeSelection(QVBoxLayout *s)
{
    auto *header = new QWidget(m_simplePanel);
    auto *hh = new QHBoxLayout(header);
    hh->setContentsMargins(0, 0, 0, 0);
    m_selectionTitle = sectionTitle(QString(), header);
    m_selectionTitle->setObjectName(QStringLiteral("selectionTitle"));
    m_selectAllButton = new QPushButton(header);
    m_selectAllButton->setObjectName(QStringLiteral("selectAllButton"));
    m_selectAllButton->setFlat(true);
    // A text button: the olive ground of ordinary buttons would leave its
    // dark green text unreadable.
    AppTheme::setRole(m_selectAllButton, AppTheme::Role::TextButton);
    m_selectAllButton->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 8px; }"));
    connect(m_selectAllButton, &QPushButton::clicked, this, &GroupEntryScreen::selectOrDeselectAll);
    hh->addWidget(m_selectionTitle, 1);
    hh->addWidget(m_selectAllButton);
    s->addWidget(header);

    m_searchField = new SearchBarField(QStringLiteral("Rechercher un bonsaï…"), QMargins(0, 0, 0, 0), m_simplePanel);
    m_searchField->setObjectName(QStringLiteral("bonsaiSearch"));
    setKeyAction(KeyAction::Find, m_searchField->lineEdit());
    connect(m_searchField, &SearchBarField::changed, this, [this](const QString &text) {
        m_search = text;
        applyFilter();
    });
    s->addWidget(m_searchField);

    m_noTree = plain(QStringLiteral("Aucun bonsaï trouvé"), m_simplePanel,
                     AppTheme::css(QStringLiteral("color: @textMuted;")));
    m_noTree->setObjectName(QStringLiteral("noTreeLabel"));
    m_noTree->setAlignment(Qt::AlignCenter);
    m_noTree->setContentsMargins(0, 16, 0, 16);
    s->addWidget(m_noTree);

    m_treeList = new TreeCheckList(m_treeModel, m_simplePanel);
    m_treeList->setObjectName(QStringLiteral("treeList"));
    connect(m_treeModel, &TreeCheckModel::tickedChanged, this, &GroupEntryScreen::updateSelectionHeader);
    // The keyboard's current line is brought into the page's view.
    connect(m_treeList, &TreeCheckList::currentLineMoved, this,
            [this](const QRect &line) { bringLineIntoView(m_treeList, line); });
    s->addWidget(m_treeList);
    applyFilter();
}

bool GroupEntryScreen::hasEntries() const
{
    if (!m_loaded)
        return false;
    if (m_tacheType || !m_comment->text().trimmed().isEmpty() || m_chosenDay.date() != m_openedOn
        || !selection().isEmpty() || m_effectiveDatePicked)
        return true;
    for (const PendingGroup &group : m_groupModel->groups())
        for (const PendingItem &item : group.items)
            if (!item.checked)
                return true;
    return false;
}

void GroupEntryScreen::setProgrammeMode(bool programme)
{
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

void GroupEntryScreen::setSaving(bool saving)
{
    m_saving = saving;
    if (saving) {
        m_focusBefore = QApplication::focusWidget();
        // Nothing else reaches the window while the write runs: no second
        // save, no way back, no tick changed under it.
        m_inputBlock = new WindowInputBlock(window());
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

void GroupEntryScreen::write(std::function<int()> work, std::function<void(int)> written, const QString &failedText)
{
    setSaving(true);
    // Thousands of rows take longer to write than a frame lasts: the
    // window keeps turning its indicator meanwhile. The write is one
    // transaction of its own on the worker.
    ScreenJob::start<int>(this, std::move(work), [=, this, written = std::move(written)](ScreenJob::Outcome<int> got) {
        setSaving(false);
        // A window asked to close goes once the work is written; after a
        // failure it stays, with what was not written still on screen.
        const QPointer<QWidget> closing = m_closeWhenWritten && got.value ? window() : nullptr;
        m_closeWhenWritten = false;
        if (!got.value)
            showErrorSnackBar(this,
                              failedText.isEmpty() || !got.ours
                                  ? (failedText.isEmpty() ? QStringLiteral("Erreur : ") : failedText)
                                      + failureText(got.failure)
                                  : failedText + got.reason);
        else
            written(*got.value);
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
        event->ignore();
        return true;
    }
    return ScreenPage::eventFilter(watched, event);
}

void GroupEntryScreen::save()
{
    if (m_saving)
        return;
    if (m_programmeMode)
        validateTemplate();
    else
        saveSimple();
}

// ---------------------------------------------------------------- simple mode

void GroupEntryScreen::pickTacheType()
{
    QPointer<GroupEntryScreen> self(this);
    SearchPickerSheet::show<TacheType>(
        this, m_types, [](const TacheType &t) { return t.libelle(); },
        [](const TacheType &t) { return TacheCategorie::label(t.categorie()); }, QStringLiteral("Type d’intervention"),
        [self](const std::optional<TacheType> &chosen) {
            if (!self || !chosen)
                return;
            self->m_tacheType = *chosen;
            self->m_typeError->hide();
            self->showTacheType();
        },
        {.leadingBuilder =
             [](const TacheType &t) { return LineIcons::disc(colorFromText(t.couleur(), kTypeFallback)); },
         .selected = m_tacheType,
         .showAllOption = false});
}

void GroupEntryScreen::showTacheType()
{
    auto *mark = m_typeField->findChild<QLabel *>(QStringLiteral("tacheTypeMark"));
    auto *text = m_typeField->findChild<QLabel *>(QStringLiteral("tacheTypeText"));
    if (m_tacheType) {
        mark->setPixmap(LineIcons::disc(colorFromText(m_tacheType->couleur(), kTypeFallback)).pixmap(16, 16));
        text->setText(m_tacheType->libelle());
        text->setStyleSheet(AppTheme::css(QStringLiteral("color: @textPrimary;")));
    } else {
        mark->setPixmap(LineIcons::plus(kGrey).pixmap(18, 18));
        text->setText(QStringLiteral("Choisir un type…"));
        text->setStyleSheet(AppTheme::css(QStringLiteral("color: @textMuted;")));
    }
}

void GroupEntryScreen::showChosenDay()
{
    m_dayButton->setText(FrenchDates::day(m_chosenDay));
}

void GroupEntryScreen::applyFilter()
{
    m_treeModel->setSearch(m_search);
    const bool none = m_treeModel->shownCount() == 0;
    m_noTree->setVisible(none);
    m_treeList->setVisible(!none);
    updateSelectionHeader();
}

void GroupEntryScreen::updateSelectionHeader()
{
    const qsizetype n = selection().size();
    m_selectionTitle->setText(QStringLiteral("Bonsaïs (%1 sélectionné%2)").arg(n).arg(pluralEnding(n)));
    if (n > 0) {
        m_selectAllButton->setText(QStringLiteral("Tout désélectionner"));
        m_selectAllButton->show();
    } else if (m_treeModel->shownCount() > 0) {
        m_selectAllButton->setText(QStringLiteral("Tout sélectionner"));
        m_selectAllButton->show();
    } else {
        m_selectAllButton->hide();
    }
}

void GroupEntryScreen::selectOrDeselectAll()
{
    if (!selection().isEmpty())
        m_treeModel->untickAll();
    else
        m_treeModel->tickShown();
}

void GroupEntryScreen::saveSimple()
{
    if (!m_tacheType) {
        m_typeError->show();
        m_typeField->setFocus(Qt::OtherFocusReason);
        showErrorSnackBar(this, QStringLiteral("Choisissez un type d’intervention"));
        return;
    }
    if (selection().isEmpty()) {
        showErrorSnackBar(this, QStringLiteral("Sélectionnez au moins un bonsaï"));
        return;
    }
    const std::optional<QString> comment =
        m_comment->text().trimmed().isEmpty() ? std::nullopt : std::optional<QString>(m_comment->text().trimmed());
    QStringList trees;
    for (const Bonsai &b : m_treeModel->trees())
        if (selection().contains(b.uuid()))
            trees.append(b.uuid());
    const QString label = m_tacheType->libelle();
    write(
        [trees, type = m_tacheType->uuid(), comment, day = m_chosenDay.toMSecsSinceEpoch()] {
            return GroupEntryService::instance().recordGroupTravaux(trees, type, comment, day);
        },
        [this, label](int written) {
            // One arg() call: a label holding "%2" must stay as typed.
            showSuccessSnackBar(this,
                                QStringLiteral("Intervention « %1 » enregistrée pour %2 bonsaï%3")
                                    .arg(label, QString::number(written), pluralEnding(written)));
            markChanged();
            if (Navigator *nav = Navigator::of(this))
                nav->pop(true);
        });
}

// ---------------------------------------------------------------- programme mode

void GroupEntryScreen::buildProgrammePanel(QWidget *panel)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppTheme::kGap);

    m_noPendingGroup = new QWidget(panel);
    m_noPendingGroup->setObjectName(QStringLiteral("noPendingGroup"));
    {
        auto *v = new QVBoxLayout(m_noPendingGroup);
        v->setContentsMargins(0, 48, 0, 48);
        auto *icon = new QLabel(m_noPendingGroup);
        icon->setPixmap(LineIcons::check(AppTheme::primary).pixmap(56, 56));
        icon->setAlignment(Qt::AlignCenter);
        v->addWidget(icon);
        auto *title = plain(QStringLiteral("Aucune intervention en attente"), m_noPendingGroup,
                            AppTheme::css(QStringLiteral("font-size: @fontSubtitle; font-weight: bold;")));
        title->setAlignment(Qt::AlignCenter);
        v->addWidget(title);
        auto *line = plain(QStringLiteral("Aucune intervention n’est planifiée pour le moment."), m_noPendingGroup,
                           AppTheme::css(QStringLiteral("color: @textMuted;")));
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        v->addWidget(line);
    }
    layout->addWidget(m_noPendingGroup);

    m_pendingTitle = sectionTitle(QStringLiteral("Interventions en attente"), panel);
    layout->addWidget(m_pendingTitle);
    // One list for every pending day and the chosen day's works: only the
    // lines on screen are drawn, whatever the number of days or trees.
    m_programmeList = new PendingGroupList(m_groupModel, panel);
    m_programmeList->setObjectName(QStringLiteral("pendingGroupList"));
    connect(m_programmeList, &PendingGroupList::groupClicked, this, &GroupEntryScreen::chooseGroup);
    // The keyboard's current line is brought into the page's view.
    connect(m_programmeList, &PendingGroupList::currentLineMoved, this,
            [this](const QRect &line) { bringLineIntoView(m_programmeList, line); });
    layout->addWidget(m_programmeList);

    m_effectiveSection = new QWidget(panel);
    m_effectiveSection->setObjectName(QStringLiteral("effectiveDateSection"));
    auto *section = new QVBoxLayout(m_effectiveSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(AppTheme::kGap);
    section->addWidget(sectionTitle(QStringLiteral("Date effective"), m_effectiveSection));
    m_effectiveDateButton = new QPushButton(LineIcons::calendar(Qt::white), QString(), m_effectiveSection);
    m_effectiveDateButton->setObjectName(QStringLiteral("effectiveDateButton"));
    connect(m_effectiveDateButton, &QPushButton::clicked, this, [this] {
        const QDate today = Clock::today();
        FrenchDateDialog::pick(this, m_effectiveDate.date(), today.addDays(-365), today.addDays(7),
                               [this](std::optional<QDate> picked) {
                                   if (!picked)
                                       return;
                                   m_effectiveDate = picked->startOfDay();
                                   m_effectiveDatePicked = true;
                                   showEffectiveDate();
                               });
    });
    section->addWidget(m_effectiveDateButton, 0, Qt::AlignLeft);
    m_shiftLine = plain(QString(), m_effectiveSection, colourStyle(kOrange));
    m_shiftLine->setObjectName(QStringLiteral("shiftLine"));
    m_shiftLine->setWordWrap(true);
    section->addWidget(m_shiftLine);
    layout->addWidget(m_effectiveSection);
    // While the page around catches up with a change of the list's height,
    // the room left over stays below: the lines do not move.
    layout->addStretch(1);
}

void GroupEntryScreen::showProgramme()
{
    const bool none = m_groupModel->groups().isEmpty();
    m_noPendingGroup->setVisible(none);
    m_pendingTitle->setVisible(!none);
    m_programmeList->setVisible(!none);
    showEffectiveDate();
}

void GroupEntryScreen::chooseGroup(int index)
{
    // The head just clicked stays where it was on screen: the works of a
    // day closed above it take the page up with them.
    const int before = m_programmeList->lineRect(m_groupModel->headerRow(index)).top();
    if (index == m_groupModel->chosen()) {
        m_groupModel->setChosen(-1);
    } else {
        try {
            m_groupModel->setChosen(index);
        } catch (const std::exception &e) {
            // The day stays closed; the grower learns why.
            Log::dev(QStringLiteral("❌ Saisie groupée : lecture impossible : ") + errorText(e));
            showErrorSnackBar(this, QStringLiteral("Erreur : ") + failureText(e));
            return;
        }
        m_effectiveDate = Clock::now();
    }
    showEffectiveDate();
    const int moved = m_programmeList->lineRect(m_groupModel->headerRow(index)).top() - before;
    if (moved != 0)
        m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->value() + moved);
}

void GroupEntryScreen::showEffectiveDate()
{
    const int chosen = m_groupModel->chosen();
    m_effectiveSection->setVisible(chosen >= 0);
    if (chosen < 0)
        return;
    m_effectiveDateButton->setText(FrenchDates::day(m_effectiveDate));
    const QDate planned = m_groupModel->groups().at(chosen).date.date();
    const QDate effective = m_effectiveDate.date();
    const bool shifted = planned.day() != effective.day() || planned.month() != effective.month();
    m_shiftLine->setVisible(shifted);
    if (shifted) {
        const qint64 shift = std::abs(planned.daysTo(effective));
        m_shiftLine->setText(QStringLiteral("Prévu le %1 — enregistré avec %2 de décalage")
                                 .arg(FrenchDates::dayMonth(planned), countText(shift, QStringLiteral("jour"))));
    }
}

void GroupEntryScreen::validateTemplate()
{
    const int chosen = m_groupModel->chosen();
    if (chosen < 0) {
        showErrorSnackBar(this, QStringLiteral("Sélectionnez une intervention à valider"));
        return;
    }
    const PendingGroup &group = m_groupModel->groups().at(chosen);
    QStringList uuids;
    for (const PendingItem &item : group.items)
        if (item.checked)
            uuids << item.travailUuid;
    if (uuids.isEmpty()) {
        showErrorSnackBar(this, QStringLiteral("Sélectionnez au moins un bonsaï"));
        return;
    }
    write(
        [group = group.groupUuid, programme = group.templateUuid, day = group.date.date(), uuids,
         done = m_effectiveDate.toMSecsSinceEpoch()] {
            // Two steps on one day give a tree two works: the message counts
            // the trees whose works got marked, a work deleted or done
            // elsewhere meanwhile left out as the validation leaves it.
            int trees = 0;
            GroupEntryService::instance().validateProgrammeDay(group, programme, day, uuids, done, &trees);
            return trees;
        },
        [this, nom = group.templateNom](int trees) {
            showSuccessSnackBar(this,
                                QStringLiteral("Programme « %1 » validé pour %2 bonsaï%3")
                                    .arg(nom, QString::number(trees), pluralEnding(trees)));
            markChanged();
            if (Navigator *nav = Navigator::of(this))
                nav->pop(true);
        },
        QStringLiteral("Le programme n’a pas été validé : "));
}

void GroupEntryScreen::bringLineIntoView(QWidget *list, const QRect &line)
{
    // A list that just grew has asked the page to lay itself out again: the
    // page takes its new height first, or the line would be clamped short of
    // the end of a page that is about to grow.
    QWidget *page = m_scroll->widget();
    for (int pass = 0; pass < 8; ++pass) {
        const int before = page->height();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (page->height() == before)
            break;
    }
    const QPoint top = list->mapTo(page, line.topLeft());
    m_scroll->ensureVisible(top.x(), top.y() + line.height() / 2, 0, line.height() / 2 + 8);
}

} // namespace ormelune
