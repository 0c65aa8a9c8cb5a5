/*
 * Changes the folder the collection lives in, either by opening another folder as it stands or by
 * moving the collection into it. Each button ends in a question whose answer goes to RootSwitch,
 * which acts during the call, or to startMove(), which hands the work to a CollectionMoveJob and
 * follows it through signals. m_asking bars a second question while one is open, and moveRunning()
 * is checked again when an answer arrives. While m_job is set the busy page stays up, so the end
 * of a move must clear it before loadCurrentConfig() can bring the normal page back.
 */
#include "screens/settings/storage_location_screen.h"

#include "platform/pickers.h"
#include "screens/settings/folder_choice_dialog.h"
#include "screens/settings/storage_move_texts.h"
#include "services/transfer/collection_move_job.h"
#include "services/transfer/interrupted_move.h"
#include "services/transfer/root_switch.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/message_dialog.h"
#include "widgets/snack_bar.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace ormelune {

namespace {

using MoveAction = StorageLocationScreen::MoveAction;

const QString kHint = QStringLiteral(
    "Astuce :\n"
    "- Mode par défaut : vos Documents/Ormelune (disque interne, recommandé).\n"
    "- Mode personnalisé : un autre dossier que vous avez choisi sur votre ordinateur.\n"
    "- Mode portable : base + photos stockées à côté de l’application (clé USB / disque externe).\n"
    "\n"
    "Attention : sur des supports lents (carte SD, vieille clé USB, disque externe lent), les imports/exports "
    "complets et les déplacements de collection peuvent être beaucoup plus longs.\n"
    "Pour de meilleures performances, gardez si possible la collection sur un disque interne et utilisez les "
    "supports externes surtout pour transporter les fichiers .zip.\n"
    "\n"
    "L’option « Déplacer ma collection » copie votre base et vos photos dans le nouveau dossier, puis tente de "
    "supprimer l’ancien.\n"
    "\n"
    "Après un déplacement réussi, il est recommandé de fermer puis relancer l’application pour que tous les "
    "écrans (accueil, collections, PDF, etc.) prennent bien en compte le nouvel emplacement.");

// Told after a move to a chosen folder and after a return to the default one; the portable move
// has its own text.
const QString kMoveSuccess =
    QStringLiteral("Collection déplacée avec succès vers le nouveau dossier.\n"
                   "Fermez puis relancez l’application pour que tous les écrans utilisent le nouvel emplacement.");
const QString kPortableSuccess =
    QStringLiteral("Mode portable activé.\n"
                   "Toute la collection a été déplacée à côté de l’application.\n"
                   "Vous pouvez maintenant copier ce dossier sur une clé USB ou un autre PC.");
const QString kNested =
    QStringLiteral("❌ Le dossier choisi et le dossier actuel de la collection sont imbriqués l’un dans l’autre.\n"
                   "Choisissez un dossier situé en dehors de la collection actuelle.");

// The folder is the collection another running Ormelune has open: moving
// into it or opening it here would put two programs on one collection.
QString inUseMessage(const CollectionInUseError &e, const QString &outcome)
{
    // An empty host drops the whole computer fragment, leaving for example "(processus 4242)";
    // otherwise the host follows the number inside the same brackets. The caller's outcome fills
    // %4 and says what did not happen, so one text serves both opening a folder and moving into
    // it.
    return QStringLiteral("❌ Le dossier « %1 » est une collection ouverte dans une autre fenêtre d’Ormelune "
                          "(processus %2%3) : %4. Fermez cette autre fenêtre, puis recommencez. Rien n’a été modifié.")
        .arg(e.root())
        .arg(e.pid())
        .arg(e.host().isEmpty() ? QString() : QStringLiteral(" sur l’ordinateur « %1 »").arg(e.host()), outcome);
}

// Answers waiting to stand in for the folder dialog. The list is a function static, built on first
// use and shared by every instance of the page, so it outlives any one of them.
QList<MoveAction> &queuedMoveActions()
{
    static QList<MoveAction> q;
    return q;
}

// The portable flag is read before the root mode and wins over it: a configuration with isPortable
// set and rootMode customFs is labelled portable, not "Chemin personnalisé".
QString modeLabel(const AppConfig &config)
{
    if (config.isPortable)
        return QStringLiteral("Mode portable (config sur ce disque)");
    // No default label, so a compiler that checks enum switches can point out a new mode; until it
    // has a case, it reads as the default location.
    switch (config.rootMode) {
    case RootMode::customFs: return QStringLiteral("Chemin personnalisé");
    case RootMode::androidSaf: return QStringLiteral("Dossier sélectionné (Android SAF)");
    case RootMode::portable: return QStringLiteral("Mode portable");
    case RootMode::defaultLocation: break;
    }
    return QStringLiteral("Emplacement par défaut");
}

// A relative path is resolved against the working directory, then "." and ".." parts and doubled
// slashes are folded: "/home/a/../b/" becomes "/home/b". Symbolic links are not followed. An empty
// path would give the working directory itself, which is why pickDirectory() drops blank choices
// first.
QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

// Asks about a move in the whole program, where m_job knows only the one this page started. A page
// opened while another's move runs has a null m_job and still has to refuse.
bool moveRunning()
{
    return CollectionMoveJob::isAnyRunning();
}

} // namespace

StorageLocationScreen::StorageLocationScreen(QWidget *parent)
    : ScreenPage(QStringLiteral("Emplacement de la collection"), parent)
{
    setObjectName(QStringLiteral("storageLocationScreen"));

    m_stack = new QStackedWidget(body());
    auto *outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    // Busy: one centred progress indicator.
    auto *busyPage = new QWidget(m_stack);
    auto *busyLayout = new QVBoxLayout(busyPage);
    busyLayout->addStretch(1);
    m_progress = new QProgressBar(busyPage);
    m_progress->setObjectName(QStringLiteral("storageProgress"));
    // An equal minimum and maximum makes Qt draw an endless busy bar, used whenever there is no
    // amount to show. The copy steps of a move switch it to 0..1000.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(420);
    m_progressLabel = new QLabel(busyPage);
    m_progressLabel->setObjectName(QStringLiteral("storageProgressLabel"));
    m_progressLabel->setAlignment(Qt::AlignCenter);
    busyLayout->addWidget(m_progress, 0, Qt::AlignHCenter);
    busyLayout->addWidget(m_progressLabel, 0, Qt::AlignHCenter);
    busyLayout->addStretch(1);
    // Added first, so it is index 0 and the stack shows it at once; the scrolled page added later
    // is index 1. setBusy() switches by these two numbers, so the order of the additions must not
    // change. The loadCurrentConfig() call that ends the constructor brings index 1 forward.
    m_stack->addWidget(busyPage);

    auto *scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(AppTheme::kPageMargin, AppTheme::kPageMargin, AppTheme::kPageMargin,
                               AppTheme::kPageMargin);
    layout->setSpacing(AppTheme::kGapLarge);

    auto *card = new QFrame(content);
    // The style rule below selects by this name. QLabel is itself a QFrame, so a bare QFrame rule
    // would give the labels inside the card the same background and rounded corners.
    card->setObjectName(QStringLiteral("storageCard"));
    card->setStyleSheet(QStringLiteral("QFrame#storageCard { background: white; border-radius: 16px; }"));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(AppTheme::kPageMargin, AppTheme::kPageMargin, AppTheme::kPageMargin,
                                   AppTheme::kPageMargin);
    auto *heading = new QLabel(QStringLiteral("Dossier actuel"), card);
    heading->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontSubtitle; font-weight: 600;")));
    m_rootLabel = new QLabel(card);
    m_rootLabel->setObjectName(QStringLiteral("storageRootLabel"));
    // A folder name may hold characters that look like markup; plain text shows the path exactly
    // as it is.
    m_rootLabel->setTextFormat(Qt::PlainText);
    m_rootLabel->setWordWrap(true);
    m_rootLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_rootLabel->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontSmall;")));
    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(QStringLiteral("Mode : "), card));
    m_modeLabel = new QLabel(card);
    m_modeLabel->setObjectName(QStringLiteral("storageModeLabel"));
    m_modeLabel->setTextFormat(Qt::PlainText);
    m_modeLabel->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(AppTheme::primary.name()));
    modeRow->addWidget(m_modeLabel);
    modeRow->addStretch(1);
    cardLayout->addWidget(heading);
    cardLayout->addWidget(m_rootLabel);
    cardLayout->addLayout(modeRow);
    layout->addWidget(card);

    m_pickButton = new QPushButton(style()->standardIcon(QStyle::SP_DirIcon),
                                   QStringLiteral("Choisir un autre dossier…"), content);
    m_pickButton->setObjectName(QStringLiteral("pickDirectoryButton"));
    m_defaultButton = new QPushButton(style()->standardIcon(QStyle::SP_DirHomeIcon),
                                      QStringLiteral("Revenir au dossier par défaut"), content);
    m_defaultButton->setObjectName(QStringLiteral("resetToDefaultButton"));
    m_defaultButton->setStyleSheet(AppTheme::css(QStringLiteral(
        "QPushButton { background: @warningDark; color: white; } QPushButton:hover { background: @warningDeep; }")));
    m_portableButton = new QPushButton(style()->standardIcon(QStyle::SP_DriveHDIcon),
                                       QStringLiteral("Activer le mode portable sur ce disque"), content);
    m_portableButton->setObjectName(QStringLiteral("portableModeButton"));
    for (QPushButton *b : {m_pickButton, m_defaultButton, m_portableButton}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(b);
    }
    connect(m_pickButton, &QPushButton::clicked, this, &StorageLocationScreen::pickDirectory);
    connect(m_defaultButton, &QPushButton::clicked, this, &StorageLocationScreen::resetToDefaultFolder);
    connect(m_portableButton, &QPushButton::clicked, this, &StorageLocationScreen::activatePortableMode);

    auto *hint = new QLabel(kHint, content);
    hint->setObjectName(QStringLiteral("storageHint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontTiny;")));
    layout->addWidget(hint);
    layout->addStretch(1);
    scroll->setWidget(content);
    m_stack->addWidget(scroll);

    // Reading the configuration is immediate; the page is ready right away.
    loadCurrentConfig();
}

// Cuts the connections whose receiver is this page, so neither the step texts nor onMoveFinished()
// run on a page being destroyed. The one feeding the progress bar has the bar as its receiver, and
// Qt drops it when the bar goes.
StorageLocationScreen::~StorageLocationScreen()
{
    // The page goes away during a move: its job takes back a copy under way,
    // or lets an emptying under way end.
    if (m_job)
        m_job->disconnect(this);
}

// Answers are taken in the order they were queued, one for each folder question, and the dialog is
// not shown for them.
void StorageLocationScreen::queueMoveActionAnswer(MoveAction action)
{
    queuedMoveActions().append(action);
}

// Drops answers nobody consumed; left in place, they would silently answer the folder question of
// a later page.
void StorageLocationScreen::clearQueuedMoveActions()
{
    queuedMoveActions().clear();
}

// May be called with true many times in a row, once for each step of a move, and with false when
// nothing was busy. The back arrow is therefore saved only on the first true and restored only if
// it was saved.
void StorageLocationScreen::setBusy(bool busy, const QString &step)
{
    if (busy) {
        // Leaving the page would let other pages reach the database while
        // the collection is between two roots.
        if (!m_backHidden) {
            // Read before the arrow is hidden. Without the m_backHidden test, the second step of a
            // move would record the arrow as hidden, and it would not come back at the end.
            m_backWasVisible = isBackVisible();
            m_backHidden = true;
        }
        setBackVisible(false);
        m_progressLabel->setText(step);
        m_stack->setCurrentIndex(0);
    } else {
        if (m_backHidden) {
            setBackVisible(m_backWasVisible);
            m_backHidden = false;
        }
        m_stack->setCurrentIndex(1);
    }
    m_busy = busy;
}

// Rereads the root and the configuration rather than trusting what was asked for, so it serves
// after a success and after a failure alike. It is also what ends the busy state on most paths.
void StorageLocationScreen::loadCurrentConfig()
{
    // Stays empty when the root cannot be found, and the label then says "Inconnu" instead of the
    // page failing to open.
    QString root;
    try {
        root = AppPaths::getRoot();
    } catch (const std::exception &) {
    }
    const AppConfig config = AppConfigService::load();
    m_rootLabel->setText(root.isEmpty() ? QStringLiteral("Inconnu") : root);
    m_modeLabel->setText(modeLabel(config));
    m_portableButton->setText(config.isPortable ? QStringLiteral("Mode portable déjà activé")
                                                : QStringLiteral("Activer le mode portable sur ce disque"));
    m_portableButton->setEnabled(!config.isPortable);
    // During this page's own move the busy page must stay in front. Once m_job is null, this call
    // also undoes the setBusy(true) made by enablePortableMode().
    if (!m_job)
        setBusy(false);
}

void StorageLocationScreen::pickDirectory()
{
    // Silent, since the question already open is what the user has to answer; a running move is
    // explained instead, because nothing on this page may show it.
    if (m_asking)
        return;
    if (moveRunning()) {
        showInfoSnackBar(this, QStringLiteral("Un déplacement de la collection est déjà en cours."));
        return;
    }
    const std::optional<QString> picked = Pickers::pickFolder(QStringLiteral("Choisir le dossier pour « Ormelune »"));
    if (!picked || picked->trimmed().isEmpty())
        return;
    const QString path = cleanAbsolute(*picked);
    // The path is captured by value: the answer may come long after this function has returned.
    // MoveAction::none leaves everything as it was.
    askMoveAction(path, [this, path](MoveAction action) {
        switch (action) {
        case MoveAction::moveCollection: moveCollectionTo(path); break;
        case MoveAction::useOnly: justUseDirectory(path); break;
        case MoveAction::none: break;
        }
    });
}

// Hands the answer to the callback at most once, and drops it if a move began somewhere while the
// question was open.
void StorageLocationScreen::askMoveAction(const QString &path, std::function<void(MoveAction)> answered)
{
    m_asking = true;
    // The flag is cleared before the callback runs because the callback may ask again: choosing
    // "use only" for a folder without a database leads to confirm(), which sets m_asking. Clearing
    // afterwards would wipe the flag of that new question.
    auto settled = [this, answered = std::move(answered)](MoveAction action) {
        m_asking = false;
        if (!moveRunning())
            answered(action);
    };
    // A queued answer is delivered before this function returns, whereas the dialog's comes
    // through the callback it was given.
    if (!queuedMoveActions().isEmpty()) {
        settled(queuedMoveActions().takeFirst());
        return;
    }
    askFolderChoice(this, path, settled);
}

// The callback also hears a refusal, as yes == false, so callers can react to both. It is not
// called if the question could not be opened or if a move has started meanwhile.
void StorageLocationScreen::confirm(const QString &title, const QString &text, const QString &yesLabel,
                                    std::function<void(bool yes)> answered)
{
    // Set before open() rather than after it, so that an answer given during the call could not be
    // overwritten by a late true.
    m_asking = true;
    const bool asked = ConfirmDialog::open(this, {title, text, yesLabel, QStringLiteral("Annuler")},
                                           [this, answered = std::move(answered)](bool yes) {
                                               m_asking = false;
                                               if (!moveRunning())
                                                   answered(yes);
                                           });
    if (!asked)
        m_asking = false; // another question is open over the window
}

// Opens the folder as it stands, copying nothing. The checks go from the folder already in use, to
// a half-finished copy, to a missing database. The half copy has to be caught before the database
// test, which it would pass.
void StorageLocationScreen::justUseDirectory(const QString &path)
{
    if (CollectionMover::samePath(path, AppPaths::getRoot())) {
        showInfoSnackBar(this, QStringLiteral("Le dossier sélectionné est déjà utilisé."));
        return;
    }
    // A move killed on its way left a half copy there: its database opens,
    // most of its pictures are missing.
    if (const auto source = InterruptedMove::unfinishedSource(path)) {
        showErrorSnackBar(this, StorageMoveTexts::unfinishedCopyRefusal(path, *source, AppPaths::getRoot()));
        return;
    }
    // Pointing at a folder without a database would open a new, empty
    // collection there while the grower's own stays behind: the folder is
    // taken only once it holds one, or the collection is moved into it.
    if (!QFileInfo(path + QStringLiteral("/ormelune.db")).isFile()) {
        // Yes turns the request into a move to the same folder; no keeps the present root and says
        // why the folder was not taken.
        confirm(QStringLiteral("Aucune collection dans ce dossier"),
                QStringLiteral("Le dossier « %1 » ne contient pas de base Ormelune (ormelune.db).\n\n"
                               "Il ne sera utilisé qu’une fois qu’il contiendra une base : copiez-y "
                               "d’abord votre collection, ou déplacez-la maintenant.\n\n"
                               "Déplacer ma collection vers ce dossier ?")
                    .arg(path),
                QStringLiteral("Déplacer ma collection"), [this, path](bool yes) {
                    if (yes) {
                        moveCollectionTo(path);
                        return;
                    }
                    showInfoSnackBar(this,
                                     QStringLiteral("Dossier non utilisé : il ne contient pas de base Ormelune "
                                                    "(ormelune.db).\nL’emplacement actuel est conservé."));
                });
        return;
    }
    // A collection open elsewhere is caught apart from other errors, because its message names the
    // process holding it. Either failure returns before markChanged(), so the calling page is not
    // told of a switch that did not happen.
    try {
        RootSwitch::useFolder(path);
    } catch (const CollectionInUseError &e) {
        showErrorSnackBar(this, inUseMessage(e, QStringLiteral("il n’a pas été ouvert ici")));
        return;
    } catch (const std::exception &e) {
        const QString error = failureText(e);
        LOG_CONSOLE(Critical, QStringLiteral("❌ Erreur lors du changement de dossier : ") + error);
        // Shows the root now in force, read again from the configuration, not the folder that was
        // requested.
        loadCurrentConfig();
        showErrorSnackBar(this,
                          QStringLiteral("Erreur lors du changement de dossier : ") + error
                              + QStringLiteral("\nL’emplacement précédent est conservé."));
        return;
    }
    loadCurrentConfig();
    markChanged();
    showInfoSnackBar(this,
                     QStringLiteral("Nouvel emplacement enregistré.\n"
                                    "La collection de ce dossier est maintenant ouverte."));
}

// Going back to the default is a full move of the collection, not just a change of setting, so it
// passes through the same job as a move to a chosen folder.
void StorageLocationScreen::resetToDefaultFolder()
{
    if (moveRunning() || m_asking)
        return;
    QString defaultRoot;
    try {
        defaultRoot = AppPaths::getDefaultRoot();
    } catch (const std::exception &e) {
        tellFailure(this, {}, e);
        return;
    }
    if (CollectionMover::samePath(defaultRoot, AppPaths::getRoot())) {
        showInfoSnackBar(this, QStringLiteral("Vous utilisez déjà le dossier par défaut."));
        return;
    }
    // What stands in the way is told before anything is asked: a question
    // whose answer would only be refused helps no one.
    const QString oldRoot = AppPaths::getRoot();
    // An obstacle ends the request with an explanation alone. startMove() still runs its own
    // refusal checks later, since the folders may change while the question is open.
    if (const auto obstacle = StorageMoveTexts::defaultFolderObstacle(oldRoot, defaultRoot)) {
        showMessageDialog(this, obstacle->title, obstacle->text, QStringLiteral("defaultFolderTakenDialog"));
        return;
    }
    confirm(QStringLiteral("Revenir au dossier par défaut ?"),
            StorageMoveTexts::backToDefaultQuestion(oldRoot, defaultRoot), QStringLiteral("Confirmer"),
            [this, defaultRoot](bool yes) {
                // The true selects Kind::toDefault, which startMove() passes to the refusal checks
                // and to the job; without it the default folder would be treated as any chosen
                // folder.
                if (yes)
                    moveCollectionTo(defaultRoot, true);
            });
}

// Only asks; whether files have to move or the present folder just becomes portable is decided
// after the yes, in enablePortableMode().
void StorageLocationScreen::activatePortableMode()
{
    if (moveRunning() || m_asking)
        return;
    confirm(QStringLiteral("Activer le mode portable"),
            QStringLiteral("En mode portable, la base de données et toutes les photos seront stockées à côté de "
                           "l’application (par exemple sur une clé USB ou un disque externe).\n\n"
                           "Vous pourrez ensuite déplacer l’application en copiant simplement le dossier qui la "
                           "contient.\n\nContinuer ?"),
            QStringLiteral("Activer"), [this](bool yes) {
                if (yes)
                    enablePortableMode();
            });
}

// Two cases: if the collection already stands in the portable folder, only the switch in place is
// made, with no job; otherwise the collection is moved there.
void StorageLocationScreen::enablePortableMode()
{
    const QString oldRoot = AppPaths::getRoot();
    const QString target = CollectionMove::portableFolder();
    if (CollectionMover::samePath(target, oldRoot)) {
        // No job exists on this path, so loadCurrentConfig() lifts the busy state on success, and
        // failMove() does so through the same call on failure.
        setBusy(true);
        try {
            RootSwitch::makePortableInPlace();
        } catch (const std::exception &e) {
            failMove(CollectionMove::Kind::toPortable, failureText(e));
            return;
        }
        loadCurrentConfig();
        markChanged();
        showSuccessSnackBar(this, QStringLiteral("Mode portable déjà actif sur ce dossier."));
        return;
    }
    startMove(CollectionMove::Kind::toPortable, target);
}

// The single way into moves to a chosen or default folder. The path is cleaned here for callers
// that pass it raw, such as the default root; cleaning an already clean path changes nothing.
void StorageLocationScreen::moveCollectionTo(const QString &path, bool resetToDefault)
{
    if (moveRunning())
        return;
    startMove(resetToDefault ? CollectionMove::Kind::toDefault : CollectionMove::Kind::toFolder, cleanAbsolute(path));
}

// Returns true once the reason has been told, and the caller then just stops. With false nothing
// has been shown. It runs before a job is created, so a refusal has no busy state to undo.
bool StorageLocationScreen::refused(CollectionMove::Kind kind, const QString &oldRoot, const QString &target)
{
    const auto refusal = CollectionMove::refusal(kind, oldRoot, target);
    if (!refusal)
        return false;
    const bool portable = kind == CollectionMove::Kind::toPortable;
    using Reason = CollectionMove::Refusal::Reason;
    // The meaning of detail depends on the reason: for unfinishedCopy it is handed on as the
    // source of the interrupted copy, while for nameClash it is shown as the whole message.
    switch (refusal->reason) {
    case Reason::sameFolder: showInfoSnackBar(this, QStringLiteral("Le dossier sélectionné est déjà utilisé.")); break;
    case Reason::nested: showErrorSnackBar(this, kNested); break;
    case Reason::unfinishedCopy:
        showErrorSnackBar(this, StorageMoveTexts::unfinishedCopyRefusal(target, refusal->detail, oldRoot));
        break;
    case Reason::databaseThere:
        showInfoSnackBar(this,
                         portable ? QStringLiteral("Un fichier de base de données existe déjà dans le dossier "
                                                   "portable.\nChoisissez un autre emplacement pour "
                                                   "l’application ou supprimez l’ancienne collection.")
                                  : QStringLiteral("Un fichier de base de données existe déjà dans ce dossier.\n"
                                                   "Choisissez un dossier vide ou dédié à cette collection."));
        break;
    case Reason::nameClash: showErrorSnackBar(this, refusal->detail); break;
    }
    return true;
}

// Checks, creates the job, connects its signals and only then starts it, so that no early step is
// missed. From there the page is driven by stepStarted and, at the end, by finished.
void StorageLocationScreen::startMove(CollectionMove::Kind kind, const QString &target)
{
    const QString oldRoot = AppPaths::getRoot();
    if (refused(kind, oldRoot, target))
        return;
    // Held from here until onMoveFinished(), or until start() returns false. While it is set,
    // loadCurrentConfig() does not leave the busy page.
    m_job = new CollectionMoveJob(kind, oldRoot, target, this);
    connect(m_job, &CollectionMoveJob::progressed, m_progress, &QProgressBar::setValue);
    connect(m_job, &CollectionMoveJob::stepStarted, this, [this](CollectionMove::Step step) {
        // Steps that mean the same to the user share one text, so locking the target and closing
        // the database already read as copying.
        switch (step) {
        case CollectionMove::Step::lockTarget:
        case CollectionMove::Step::closeDatabase:
        case CollectionMove::Step::copy:
            // Gives the bar a real scale: a progressed value of 250 fills a quarter of it. Setting
            // the same range again for the next of these steps does not lose the value reached.
            m_progress->setRange(0, 1000);
            setBusy(true, QStringLiteral("Copie de la collection…"));
            break;
        case CollectionMove::Step::noteOldRoot:
        case CollectionMove::Step::switchRoots: setBusy(true, QStringLiteral("Mise à jour des chemins…")); break;
        case CollectionMove::Step::clearPointer:
        case CollectionMove::Step::emptyOldRoot:
            setBusy(true, QStringLiteral("Suppression de l’ancien dossier…"));
            break;
        // The end is handled by onMoveFinished(), which knows whether there was a failure;
        // touching the page here would act before the result is read.
        case CollectionMove::Step::done:
        case CollectionMove::Step::failed: break;
        }
    });
    connect(m_job, &CollectionMoveJob::finished, this, &StorageLocationScreen::onMoveFinished);
    m_progress->setValue(0);
    // When the job does not start, the pointer is cleared as well as the object deleted; otherwise
    // later calls would take the page for busy and use a dead job.
    if (!m_job->start()) {
        delete m_job;
        m_job = nullptr;
    }
}

// Runs for success and failure alike; a non-null failure() tells them apart.
void StorageLocationScreen::onMoveFinished()
{
    CollectionMoveJob *job = m_job;
    // Cleared before anything else, because loadCurrentConfig() below leaves the busy page only
    // when m_job is null.
    m_job = nullptr;
    // The job is still emitting the signal that led here, so it cannot be deleted on the spot. It
    // stays valid for the rest of this function, which reads its kind, failure and remaining
    // notes.
    job->deleteLater();
    m_progress->setRange(0, 0);
    const CollectionMove::Kind kind = job->move().kind();
    if (const std::exception_ptr failure = job->failure()) {
        try {
            // Rethrown here to sort the stored exception by type: a target open in another process
            // gets its own message, anything else goes to failMove().
            std::rethrow_exception(failure);
        } catch (const CollectionInUseError &e) {
            setBusy(false);
            loadCurrentConfig();
            showErrorSnackBar(this, inUseMessage(e, QStringLiteral("votre collection n’y a pas été déplacée")));
        } catch (const std::exception &e) {
            failMove(kind, failureText(e));
        }
        return;
    }
    loadCurrentConfig();
    markChanged();
    QString text = kind == CollectionMove::Kind::toPortable ? kPortableSuccess : kMoveSuccess;
    // What the move still has to report is added after a blank line; the move itself counts as a
    // success all the same.
    if (const QString left = job->move().leftToTell(); !left.isEmpty())
        text += QStringLiteral("\n\n") + left;
    showSuccessSnackBar(this, text);
}

// Logs and tells the failure in words that fit the kind, then reloads the page. m_job must already
// be null, as it is for both callers, or the reload would leave the busy page in front.
void StorageLocationScreen::failMove(CollectionMove::Kind kind, const QString &error)
{
    if (kind == CollectionMove::Kind::toPortable) {
        LOG_CONSOLE(Critical, QStringLiteral("❌ Erreur activation mode portable : ") + error);
        showErrorSnackBar(this, QStringLiteral("Erreur lors de l’activation du mode portable : ") + error);
    } else {
        LOG_CONSOLE(Critical, QStringLiteral("❌ Erreur lors du déplacement de la collection : ") + error);
        showErrorSnackBar(this,
                          QStringLiteral("Erreur pendant le déplacement de la collection : ") + error
                              + QStringLiteral("\nL’ancien dossier n’a pas été supprimé."));
    }
    loadCurrentConfig();
}

} // namespace ormelune
