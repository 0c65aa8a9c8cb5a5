/*
 * Builds the settings page in a scroll area and starts the tasks and pages it leads to. The
 * constructor makes the widgets first and loads the data second, because loading writes into
 * labels and a button that buildUi creates. Exports are closures handed to runProcess, while pages
 * are opened by route name, largely through push. Stored values land in m_notifTime, m_especeCount
 * and m_substratCount, and refreshCounts turns them into text. Coming back from the species or
 * substrate list runs loadData again.
 */
#include "screens/settings/reglages_screen.h"

#include "ormelune_version.h"

#include "models/bonsai.h"
#include "platform/external_opener.h"
#include "repositories/bonsai_repository.h"
#include "repositories/espece_repository.h"
#include "repositories/substrat_repository.h"
#include "screens/settings/button_rows.h"
#include "services/transfer/import_export_service.h"
#include "storage/app_paths.h"
#include "storage/settings_service.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/french_collation.h"
#include "utils/log.h"
#include "utils/maker_info.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/close_question_guard.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/routes.h"
#include "widgets/screen_job.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"
#include "widgets/window_input_block.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

namespace {

// ORMELUNE_VERSION has to be a string literal: QStringLiteral builds its data at compile time and
// cannot take a run-time string.
const QString kAppVersion = QStringLiteral(ORMELUNE_VERSION);
const QString kGrey = AppTheme::hex(AppTheme::textMuted);

// The button is made without a parent. It gets one when it is placed, through
// ButtonRows::addButton or a card's layout, so each button made here must be placed or it stays
// without an owner.
QPushButton *cardButton(const QString &text, const QString &name)
{
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(36);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                    " padding: 6px 14px; font-weight: 600; }"
                                    "QPushButton:hover { background: %2; }")
                         .arg(AppTheme::secondary.name(), AppTheme::primary.name()));
    return b;
}

// Returns the frame and hands its layout back through `content`, which is written without a test
// and so must not be null. The heading is already in that layout, so whatever the caller adds goes
// below it.
QFrame *card(const QString &title, const QString &tint, QWidget *parent, QVBoxLayout **content)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("card"));
    // The rule names the object, which keeps the tint on this frame alone. QLabel derives from
    // QFrame, so a bare QFrame rule would reach the labels inside as well.
    frame->setStyleSheet(QStringLiteral("QFrame#card { background: %1; border-radius: 12px; }").arg(tint));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    auto *heading = new QLabel(title, frame);
    heading->setStyleSheet(
        AppTheme::css(QStringLiteral("font-size: @fontSubtitle; font-weight: 700; color: @secondaryDark;")));
    layout->addWidget(heading);
    *content = layout;
    return frame;
}

// A list line: title, grey second line, chevron; the whole line is the button.
QPushButton *listEntry(const QString &title, const QString &subtitle, const QString &name, QWidget *parent,
                       QLabel **subtitleLabel = nullptr)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    ClickableCard::install(button);
    // The words are in child labels and the button has no text of its own, so a screen reader
    // needs the title given here.
    button->setAccessibleName(title);
    button->setStyleSheet(
        AppTheme::css(QStringLiteral("QPushButton { background: transparent; border: none; text-align: left; }"
                                     "QPushButton:hover { background: @surfaceHover; border-radius: @chipRadius; }")));
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(12, 8, 12, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *t = new QLabel(title, button);
    t->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontBodyLarge; color: @textPrimary;")));
    auto *s = new QLabel(subtitle, button);
    // The name is derived from the entry's: "especesEntry" gives "especesEntrySubtitle", so the
    // second line can be found by object name too.
    s->setObjectName(name + QStringLiteral("Subtitle"));
    s->setStyleSheet(QStringLiteral("color: %1;").arg(kGrey));
    s->setWordWrap(true);
    // The labels lie on top of the button. Letting the mouse through them makes the whole line
    // react as one button, wherever the pointer is.
    for (QLabel *l : {t, s})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(t);
    texts->addWidget(s);
    auto *chevron = new QLabel(button);
    chevron->setPixmap(LineIcons::chevron(false, QColor(kGrey)).pixmap(16, 16));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addLayout(texts, 1);
    layout->addWidget(chevron);
    // A QPushButton takes its size from its own text and icon, not from a layout placed inside it,
    // so the room for the two lines is given as a floor.
    button->setMinimumHeight(56);
    if (subtitleLabel)
        *subtitleLabel = s;
    return button;
}

} // namespace

ReglagesScreen::ReglagesScreen(QWidget *parent) : ScreenPage(QStringLiteral("Réglages"), parent)
{
    setObjectName(QStringLiteral("reglagesScreen"));
    buildUi();
    loadData();
}

ReglagesScreen::~ReglagesScreen() = default;

void ReglagesScreen::buildUi()
{
    auto *scroll = new QScrollArea(body());
    scroll->setObjectName(QStringLiteral("reglagesScroll"));
    // The content follows the width of the viewport, which is what makes the ButtonRows inside
    // flow again when the window is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(AppTheme::kPageMargin, AppTheme::kPageMargin, AppTheme::kPageMargin,
                               AppTheme::kPageMargin);
    column->setSpacing(14);
    addTransferCards(column, content);
    addReminderCard(column, content);
    addListEntries(column, content);
    addFooter(column, content);

    scroll->setWidget(content);
    auto *bodyLayout = new QVBoxLayout(body());
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(scroll);
    // Made last, because Qt stacks a new child above the siblings that are already there.
    buildOverlay();
}

void ReglagesScreen::addTransferCards(QVBoxLayout *column, QWidget *content)
{
    // One pointer serves all three cards. Each call to card() overwrites it, so a card's contents
    // must be added before the next card is made.
    QVBoxLayout *inner = nullptr;

    // Transfer.
    column->addWidget(card(QStringLiteral("💾 Sauvegarde & transfert"),
                           AppTheme::hex(AppTheme::color(QStringLiteral("tintFresh"))), content, &inner));
    auto *transfer = new ButtonRows(content);
    auto *aide = cardButton(QStringLiteral("Aide transfert"), QStringLiteral("aideTransfertButton"));
    auto *exportZip = cardButton(QStringLiteral("Exporter en .zip"), QStringLiteral("exportZipButton"));
    auto *exportDelta = cardButton(QStringLiteral("Exporter les modifications"), QStringLiteral("exportDeltaButton"));
    auto *exportOne = cardButton(QStringLiteral("Exporter un bonsaï"), QStringLiteral("exportBonsaiButton"));
    auto *importZip = cardButton(QStringLiteral("Importer un fichier .zip"), QStringLiteral("importZipButton"));
    // The order in this list is the order on screen.
    for (QPushButton *b : {aide, exportZip, exportDelta, exportOne, importZip})
        transfer->addButton(b);
    inner->addWidget(transfer);
    connect(aide, &QPushButton::clicked, this, &ReglagesScreen::openAideTransfert);
    connect(exportZip, &QPushButton::clicked, this, [this] {
        // The closure captures nothing of the page: it gets the service as its argument and hands
        // what it made back in a TaskResult.
        runProcess(TaskKind::Export, QStringLiteral("Exportation ZIP"), [](ImportExportService &s) {
            TaskResult result;
            // exportAll returns the archive and also takes a pointer to leftOut, so the result has
            // to exist before the call. The other two exports leave that field empty and can build
            // theirs in one expression.
            result.archive = s.exportAll(&result.leftOut);
            return result;
        });
    });
    connect(exportDelta, &QPushButton::clicked, this, [this] {
        runProcess(TaskKind::Export, QStringLiteral("Exportation des modifications"), [](ImportExportService &s) {
            return TaskResult{s.exportDelta(), {}};
        });
    });
    connect(exportOne, &QPushButton::clicked, this, &ReglagesScreen::exportSingleBonsaiFromSettings);
    connect(importZip, &QPushButton::clicked, this, &ReglagesScreen::importAction);

    // Species packs.
    column->addWidget(card(QStringLiteral("🌿 Fiches espèces"), AppTheme::hex(AppTheme::tintLight), content, &inner));
    auto *pack = cardButton(QStringLiteral("Importer un pack d’espèces"), QStringLiteral("packImportButton"));
    // A lone button needs no rows and goes straight into the card's layout.
    inner->addWidget(pack);
    connect(pack, &QPushButton::clicked, this, &ReglagesScreen::openPackImport);

    // PDF.
    column->addWidget(
        card(QStringLiteral("📄 PDF"), AppTheme::hex(AppTheme::color(QStringLiteral("surfaceWarm"))), content, &inner));
    auto *pdfRows = new ButtonRows(content);
    auto *guide = cardButton(QStringLiteral("Mode d’emploi PDF"), QStringLiteral("modeEmploiPdfButton"));
    auto *editor = cardButton(QStringLiteral("PDF personnalisé"), QStringLiteral("pdfEditorButton"));
    pdfRows->addButton(guide);
    pdfRows->addButton(editor);
    inner->addWidget(pdfRows);
    connect(guide, &QPushButton::clicked, this, &ReglagesScreen::openModeEmploiPdf);
    connect(editor, &QPushButton::clicked, this, &ReglagesScreen::openPdfEditorFromSettings);
}

void ReglagesScreen::addReminderCard(QVBoxLayout *column, QWidget *content)
{
    QVBoxLayout *inner = nullptr;
    column->addWidget(card(QStringLiteral("🔔 Rappels"), AppTheme::hex(AppTheme::slateTint), content, &inner));
    auto *timeLine = new QHBoxLayout;
    auto *timeTexts = new QVBoxLayout;
    timeTexts->setSpacing(2);
    auto *timeTitle = new QLabel(QStringLiteral("Heure des rappels de programme"), content);
    timeTitle->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontBodyLarge; color: @textPrimary;")));
    timeTitle->setWordWrap(true);
    auto *timeSub = new QLabel(QStringLiteral("Programmes de soins (fertilisation, traitements…)"), content);
    timeSub->setStyleSheet(QStringLiteral("color: %1;").arg(kGrey));
    timeSub->setWordWrap(true);
    timeTexts->addWidget(timeTitle);
    timeTexts->addWidget(timeSub);
    // Created without text: refreshCounts writes the time into it, on each loadData and after a
    // new time was stored.
    m_notifTimeButton = new QPushButton(content);
    m_notifTimeButton->setObjectName(QStringLiteral("notifTimeButton"));
    m_notifTimeButton->setCursor(Qt::PointingHandCursor);
    m_notifTimeButton->setStyleSheet(
        QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 8px; padding: 6px 14px;"
                       " font-weight: 700; color: %1; }")
            .arg(AppTheme::secondary.name()));
    // The stretch gives the spare width to the texts, so they wrap in a narrow window while the
    // time button keeps its size.
    timeLine->addLayout(timeTexts, 1);
    timeLine->addWidget(m_notifTimeButton, 0, Qt::AlignVCenter);
    inner->addLayout(timeLine);
    connect(m_notifTimeButton, &QPushButton::clicked, this, &ReglagesScreen::pickNotifTime);
    auto *reminders = cardButton(QStringLiteral("Gérer les rappels"), QStringLiteral("manageNotificationsButton"));
    inner->addWidget(reminders);
    connect(reminders, &QPushButton::clicked, this, [this] { push(Routes::reminders); });
}

// The reference lists, the audit, the deletion log, the import reports and
// the storage location.
void ReglagesScreen::addListEntries(QVBoxLayout *column, QWidget *content)
{
    // The first two entries start with an empty second line. Their labels are kept in members,
    // because refreshCounts fills them in with the counts.
    auto *especes =
        listEntry(QStringLiteral("🌱 Espèces"), {}, QStringLiteral("especesEntry"), content, &m_especesSubtitle);
    auto *substrats = listEntry(QStringLiteral("🪨 Substrats"), {}, QStringLiteral("substratsEntry"), content,
                                &m_substratsSubtitle);
    auto *types = listEntry(QStringLiteral("🧰 Types d’intervention"),
                            QStringLiteral("Créer vos types et définitions des techniques"),
                            QStringLiteral("tacheTypesEntry"), content);
    auto *programmes = listEntry(QStringLiteral("Programmes de soins"),
                                 QStringLiteral("Créer et gérer vos programmes de fertilisation, de traitements…"),
                                 QStringLiteral("cultureTemplatesButton"), content);
    auto *audit = listEntry(QStringLiteral("Audit de la base de données"),
                            QStringLiteral("Vérifier les liaisons, photos et incohérences"),
                            QStringLiteral("dbAuditEntry"), content);
    auto *deletions = listEntry(QStringLiteral("Suppressions suggérées"),
                                QStringLiteral("Entités orphelines détectées lors des imports"),
                                QStringLiteral("deletionLogEntry"), content);
    auto *reports =
        listEntry(QStringLiteral("Rapports d’import"), QStringLiteral("Vérifier ce qui a changé après un import"),
                  QStringLiteral("importReportsEntry"), content);
    auto *storage =
        listEntry(QStringLiteral("Emplacement de la collection"), QStringLiteral("Choisir le dossier Ormelune"),
                  QStringLiteral("storageLocationButton"), content);
    // Storage is created with the others but left out here, as it goes below the divider.
    for (QPushButton *b : {especes, substrats, types, programmes, audit, deletions, reports})
        column->addWidget(b);
    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(AppTheme::css(QStringLiteral("color: @sand;")));
    column->addWidget(divider);
    column->addWidget(storage);

    // The lists' counts are read again once the grower comes back: species
    // and substrates are added and deleted on those pages.
    connect(especes, &QPushButton::clicked, this, [this] { push(Routes::especes, {}, true); });
    connect(substrats, &QPushButton::clicked, this, [this] { push(Routes::substrats, {}, true); });
    // No recount for the types and the programmes: their second lines are fixed texts, so nothing
    // shown here depends on those pages.
    connect(types, &QPushButton::clicked, this, [this] { push(Routes::tacheTypes); });
    connect(programmes, &QPushButton::clicked, this, [this] { push(Routes::programmes); });
    connect(audit, &QPushButton::clicked, this, &ReglagesScreen::openDbAudit);
    connect(deletions, &QPushButton::clicked, this, &ReglagesScreen::openDeletionLog);
    connect(reports, &QPushButton::clicked, this, &ReglagesScreen::openImportReports);
    // This entry does not use push, whose callback ignores the flag it is given. Here the flag
    // matters: a change made on the storage page marks this page as changed too.
    connect(storage, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->pushNamed(Routes::storage, {}, [this](bool changed) {
                if (changed)
                    markChanged();
            });
    });
}

void ReglagesScreen::addFooter(QVBoxLayout *column, QWidget *content)
{
    auto *version = new QLabel(QStringLiteral("Ormelune v%1").arg(kAppVersion), content);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setAlignment(Qt::AlignCenter);
    version->setStyleSheet(QStringLiteral("color: %1;").arg(kGrey));
    column->addSpacing(8);
    column->addWidget(version);
    auto *site = new QPushButton(QStringLiteral("Page de présentation de l’application  ↗"), content);
    site->setObjectName(QStringLiteral("siteButton"));
    site->setCursor(Qt::PointingHandCursor);
    site->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1; }"
                                       "QPushButton:hover { text-decoration: underline; }")
                            .arg(AppTheme::secondary.name()));
    column->addWidget(site, 0, Qt::AlignHCenter);
    // Takes the spare height in a tall window, so the cards and entries above are not spread
    // apart.
    column->addStretch(1);
    connect(site, &QPushButton::clicked, this, &ReglagesScreen::openSite);
}

// The overlay of a running task, above everything on the page.
void ReglagesScreen::buildOverlay()
{
    // A child of the page itself and in no layout, so that it can lie over the content instead of
    // taking a place beside it.
    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("progressOverlay"));
    // Has the style sheet's background painted on this bare QWidget. An alpha of 138 out of 255
    // darkens the page by about 54 %, so it stays visible beneath.
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    m_overlay->setStyleSheet(QStringLiteral("QWidget#progressOverlay { background: rgba(0, 0, 0, 138); }"));
    // Lets the overlay take the keyboard focus by click or Tab, which a plain QWidget does not do
    // by default.
    m_overlay->setFocusPolicy(Qt::StrongFocus);
    auto *panel = new QFrame(m_overlay);
    panel->setObjectName(QStringLiteral("progressPanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#progressPanel { background: white; border-radius: 12px; }"));
    // A fixed width keeps the panel steady while its messages change: longer ones wrap instead of
    // widening it.
    panel->setFixedWidth(280);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(20, 18, 20, 18);
    panelLayout->setSpacing(10);
    auto *wait = new QLabel(QStringLiteral("Veuillez patienter..."), panel);
    wait->setAlignment(Qt::AlignCenter);
    wait->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontBodyLarge;")));
    m_progressBar = new QProgressBar(panel);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    // Counts in thousandths, so 42.5 % is 425, where a range of 100 would have to round. The bar
    // is only 6 px high, which is why the percentage has a label of its own below it.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);
    m_percentLabel = new QLabel(panel);
    m_percentLabel->setObjectName(QStringLiteral("progressPercent"));
    m_percentLabel->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(m_percentLabel, AppTheme::Role::Strong);
    m_messageLabel = new QLabel(panel);
    m_messageLabel->setObjectName(QStringLiteral("progressMessage"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setStyleSheet(QStringLiteral("color: %1;").arg(kGrey));
    // What the job is going through, in counts: "Photos : 120 / 800".
    m_stageLabel = new QLabel(panel);
    m_stageLabel->setObjectName(QStringLiteral("progressStage"));
    m_stageLabel->setAlignment(Qt::AlignCenter);
    m_stageLabel->setWordWrap(true);
    m_stageLabel->setStyleSheet(QStringLiteral("color: %1;").arg(kGrey));
    for (QWidget *w :
         std::initializer_list<QWidget *>{wait, m_progressBar, m_percentLabel, m_messageLabel, m_stageLabel})
        panelLayout->addWidget(w);
    auto *overlayLayout = new QVBoxLayout(m_overlay);
    overlayLayout->addWidget(panel, 0, Qt::AlignCenter);
    // Stays hidden until a task needs it.
    m_overlay->hide();
}

void ReglagesScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    // No layout sizes the overlay, so it follows the page here. Without this, a window enlarged
    // during a task would show a strip of the page that is not covered.
    m_overlay->setGeometry(rect());
}

// Reads the reminder time at once, shows what is known, then has the counts read in a job. It may
// be called again while an earlier read is still running; m_readSerial decides which answer is
// kept.
void ReglagesScreen::loadData()
{
    try {
        m_notifTime = SettingsService::getNotifTime();
    } catch (const std::exception &) {
        // 9:00 stays shown.
    }
    // Shows the time without waiting for the counts. On a later call the counts of the last
    // successful read stay in view until the new ones arrive.
    refreshCounts();
    // The counts are read beside the window: the hub opens at once, its
    // subtitles follow. A failure leaves the empty lists' words.
    m_loading = true;
    // If read 1 is still running when read 2 starts, the member becomes 2. The answer of read 1
    // then finds 1 against 2 and is dropped, and m_loading stays true until read 2 answers,
    // whether it succeeds or fails.
    const int serial = ++m_readSerial;
    struct Counts
    {
        qint64 especes = 0;
        qint64 substrats = 0;
    };
    // The first closure captures nothing, so the read cannot touch the page. The second one
    // receives the outcome and is where the members and labels are updated.
    ScreenJob::start<Counts>(
        this,
        [] {
            return Counts{EspeceRepository::instance().countEspeces(), SubstratRepository::instance().countSubstrats()};
        },
        [this, serial](const ScreenJob::Outcome<Counts> &got) {
            // A read started later (after an import) tells the later counts.
            if (serial != m_readSerial)
                return;
            m_loading = false;
            if (got.failed()) {
                LOG_DEV(Warning, QStringLiteral("⚠️ Comptes des réglages illisibles : ") + got.error);
                return;
            }
            // Reached only once failed() is ruled out, so there is a value to read. Both counts
            // are set before the texts are refreshed, which keeps the two lines from the same
            // read.
            m_especeCount = int(got.value->especes);
            m_substratCount = int(got.value->substrats);
            refreshCounts();
        });
}

// Reads only members, no storage, so it may be called as often as needed once buildUi has made its
// labels and button.
void ReglagesScreen::refreshCounts()
{
    // Zero has a sentence of its own. Otherwise %2 stands twice because noun and adjective agree,
    // and a single arg() fills both places: with the ending "s", 3 gives "3 espèces disponibles".
    m_especesSubtitle->setText(
        m_especeCount == 0
            ? QStringLiteral("Aucune espèce enregistrée")
            : QStringLiteral("%1 espèce%2 disponible%2").arg(m_especeCount).arg(pluralEnding(m_especeCount)));
    m_substratsSubtitle->setText(
        m_substratCount == 0
            ? QStringLiteral("Aucun substrat enregistré")
            : QStringLiteral("%1 substrat%2 enregistré%2").arg(m_substratCount).arg(pluralEnding(m_substratCount)));
    m_notifTimeButton->setText(m_notifTime.toString(QStringLiteral("HH:mm")));
}

// Shared by the single export and the PDF editor: it lets the grower choose one tree and passes it
// to onChosen. Without any tree it shows noneMessage and opens nothing. The trees are read right
// here, and a failure is left to the caller, so a call belongs inside a try block as in both
// callers.
void ReglagesScreen::pickBonsai(const QString &title, const QString &noneMessage,
                                std::function<void(const Bonsai &)> onChosen)
{
    QList<Bonsai> trees = BonsaiRepository::instance().fetchAllBonsais();
    if (trees.isEmpty()) {
        showInfoSnackBar(this, noneMessage);
        return;
    }
    // Sorted by French rules: a plain QString comparison goes by character code and would put a
    // name starting with É after those starting with Z.
    std::sort(trees.begin(), trees.end(),
              [](const Bonsai &a, const Bonsai &b) { return FrenchCollation::less(a.nom(), b.nom()); });
    SearchPickerSheet::show<Bonsai>(
        this, trees, [](const Bonsai &b) { return b.nom(); },
        [](const Bonsai &b) {
            // The line below a tree's name. Species and age are each left out when unknown, and
            // join() puts the separator only between parts that are there, so a tree with neither
            // gets an empty line.
            QStringList parts;
            if (b.espece() && !b.espece()->trimmed().isEmpty())
                parts << b.espece()->trimmed();
            if (const auto age = b.ageActuel())
                parts << countText(*age, QStringLiteral("an"));
            return parts.join(QStringLiteral(" • "));
        },
        title,
        [onChosen](const std::optional<Bonsai> &chosen) {
            // An empty optional means that no tree was chosen, and then nothing follows.
            if (chosen)
                onChosen(*chosen);
        });
}

void ReglagesScreen::exportSingleBonsaiFromSettings()
{
    // While m_busy is set, not even the picker opens, so the grower does not choose a tree for an
    // export that could not start.
    if (m_busy)
        return;
    try {
        pickBonsai(QStringLiteral("Exporter un bonsaï"), QStringLiteral("Aucun bonsaï disponible pour l’export."),
                   [this](const Bonsai &b) {
                       // The uuid is copied out of the tree because `b` is only a reference for
                       // the length of this call, while the closure below has to carry its own
                       // value.
                       const QString uuid = b.uuid();
                       runProcess(TaskKind::Export, QStringLiteral("Exportation d’un bonsaï"),
                                  [uuid](ImportExportService &s) {
                                      return TaskResult{s.exportSingleBonsai(uuid), {}};
                                  });
                   });
    } catch (const std::exception &e) {
        tellFailure(this,
                    {.told = QStringLiteral("Erreur lors de l’export : "),
                     .action = FailedAction::Read,
                     .logged = QStringLiteral("❌ Erreur exportSingleBonsaiFromSettings : ")},
                    e);
    }
}

void ReglagesScreen::openPdfEditorFromSettings()
{
    try {
        pickBonsai(QStringLiteral("PDF personnalisé — choisir un bonsaï"), QStringLiteral("Aucun bonsaï disponible."),
                   [this](const Bonsai &b) {
                       // The uuid is all that openPdfEditor passes on to name the tree, so an
                       // empty one is stopped here.
                       if (b.uuid().isEmpty()) {
                           showInfoSnackBar(this, QStringLiteral("Ce bonsaï n’a pas d’UUID (anormal)."));
                           return;
                       }
                       const QString uuid = b.uuid();
                       // The editor is opened from the event loop 40 ms later, after the picker's
                       // callback has returned. With `this` as context, the call is dropped if the
                       // page is destroyed in the meantime.
                       QTimer::singleShot(40, this, [this, uuid] { openPdfEditor(uuid); });
                   });
    } catch (const std::exception &e) {
        tellFailure(this,
                    {.told = QStringLiteral("Erreur : "),
                     .action = FailedAction::Read,
                     .logged = QStringLiteral("❌ Erreur openPdfEditorFromSettings : ")},
                    e);
    }
}

// Opens the dialog and returns at once. The choice travels through `picked`: the OK handler fills
// it and the finished handler reads it, so an empty value means that nothing was confirmed.
void ReglagesScreen::pickNotifTime()
{
    auto *dialog = new OverlayDialog(this);
    dialog->setObjectName(QStringLiteral("notifTimeDialog"));
    dialog->setPlacement(OverlayDialog::Placement::Centered);
    // 300 px wide, less in a narrow window so that 24 px stay free: a window of 280 gives a panel
    // of 256. The height is the same in both cases.
    dialog->setPanelSizer([](QSize window) { return QSize(qMin(300, window.width() - 24), 190); });
    auto *heading = new QLabel(QStringLiteral("Heure des rappels"), dialog->panel());
    heading->setStyleSheet(AppTheme::css(QStringLiteral("color: @secondary; font-size: @fontBody;")));
    auto *edit = new QTimeEdit(m_notifTime, dialog->panel());
    edit->setObjectName(QStringLiteral("notifTimeEdit"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontHeadline; font-weight: 600;")));
    auto *cancel = new QPushButton(QStringLiteral("Annuler"), dialog->panel());
    cancel->setObjectName(QStringLiteral("notifTimeCancel"));
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog->panel());
    ok->setObjectName(QStringLiteral("notifTimeOk"));
    dialog->setMainAction(ok);
    // Held in common by the two handlers, since both run after this method has returned.
    auto picked = std::make_shared<std::optional<QTime>>();
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The time is rebuilt from hour and minute, which sets the seconds to 0. The field shows only
    // HH:mm but still keeps any seconds it was given at the start.
    connect(ok, &QPushButton::clicked, dialog, [dialog, edit, picked] {
        *picked = QTime(edit->time().hour(), edit->time().minute());
        dialog->accept();
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(20, 18, 20, 14);
    layout->addWidget(heading);
    layout->addWidget(edit);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // This signal comes for OK and for cancelling alike, so the test on `picked` is what tells
    // them apart.
    connect(dialog, &QDialog::finished, this, [this, picked](int) {
        if (!*picked)
            return;
        try {
            SettingsService::setNotifTime(**picked);
        } catch (const std::exception &e) {
            // The time shown stays the one that is really stored.
            tellFailure(this, {}, e);
            return;
        }
        // Reached only when the new time was stored, so the setting, the member and the button
        // agree.
        m_notifTime = **picked;
        refreshCounts();
    });
    // Focus given to the dialog goes on to the time field, so a time can be typed without clicking
    // first.
    dialog->setFocusProxy(edit);
    dialog->open();
}

void ReglagesScreen::openSite()
{
    // The site opens outside the application, so when openUrl returns false this message is the
    // only sign the grower gets.
    if (!ExternalOpener::openUrl(MakerInfo::siteUrl()))
        showInfoSnackBar(this, QStringLiteral("Impossible d’ouvrir le site pour le moment."));
}

// Opens a page by its route and does nothing when the page sits in no navigator. With
// recountOnReturn, loadData runs on the way back whatever flag the other page reports, so the
// counts do not depend on that page telling of its changes.
void ReglagesScreen::push(const QString &route, const QVariantMap &arguments, bool recountOnReturn)
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    if (!recountOnReturn) {
        nav->pushNamed(route, arguments);
        return;
    }
    // This page may be destroyed while the other one is open. QPointer then becomes null and the
    // recount is skipped, where a bare pointer would dangle.
    nav->pushNamed(route, arguments, [page = QPointer<ReglagesScreen>(this)](bool) {
        if (page)
            page->loadData();
    });
}

// push needs a route, which the clicked signal of a button cannot supply. This method and the
// similar ones below each fix one, so that connect() can name them directly.
void ReglagesScreen::openAideTransfert()
{
    push(Routes::transferHelp);
}

void ReglagesScreen::openPackImport()
{
    push(Routes::packImport);
}

void ReglagesScreen::openModeEmploiPdf()
{
    push(Routes::pdfGuide);
}

// The uuid travels in the arguments under the key Routes::argBonsaiUuid; the page that reads it
// must use the same key. An empty uuid is not tested here but by the caller.
void ReglagesScreen::openPdfEditor(const QString &bonsaiUuid)
{
    push(Routes::pdfEditor, {{Routes::argBonsaiUuid, bonsaiUuid}});
}

void ReglagesScreen::openDbAudit()
{
    push(Routes::audit);
}

void ReglagesScreen::openDeletionLog()
{
    push(Routes::deletionLog);
}

void ReglagesScreen::openImportReports()
{
    push(Routes::importReports);
}

} // namespace ormelune
