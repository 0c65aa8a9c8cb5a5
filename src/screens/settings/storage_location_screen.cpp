#include "screens/settings/storage_location_screen.h"

#include "platform/known_folders.h"
#include "platform/pickers.h"
#include "screens/settings/folder_choice_dialog.h"
#include "screens/settings/storage_move_texts.h"
#include "services/transfer/collection_mover.h"
#include "services/transfer/import_export_service.h"
#include "services/transfer/interrupted_move.h"
#include "storage/app_config_service.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/database_core.h"
#include "utils/background_pools.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/message_dialog.h"
#include "widgets/snack_bar.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <optional>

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
    return QStringLiteral("❌ Le dossier « %1 » est une collection ouverte dans une autre fenêtre d’Ormelune "
                          "(processus %2%3) : %4. Fermez cette autre fenêtre, puis recommencez. Rien n’a été modifié.")
        .arg(e.root())
        .arg(e.pid())
        .arg(e.host().isEmpty() ? QString() : QStringLiteral(" sur l’ordinateur « %1 »").arg(e.host()), outcome);
}

QList<MoveAction> &queuedMoveActions()
{
    static QList<MoveAction> q;
    return q;
}

// One move at a time in the whole application, whatever page started it.
bool &moveRunning()
{
    static bool running = false;
    return running;
}

QString modeLabel(const AppConfig &config)
{
    if (config.isPortable)
        return QStringLiteral("Mode portable (config sur ce disque)");
    switch (config.rootMode) {
    case RootMode::customFs: return QStringLiteral("Chemin personnalisé");
    case RootMode::androidSaf: return QStringLiteral("Dossier sélectionné (Android SAF)");
    case RootMode::portable: return QStringLiteral("Mode portable");
    case RootMode::defaultLocation: break;
    }
    return QStringLiteral("Emplacement par défaut");
}

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

QString portableFolder()
{
    return cleanAbsolute(KnownFolders::executableDir() + QStringLiteral("/Ormelune"));
}

// The configuration files exactly as they were before a switch, to put them
// back when the switch does not go through.
struct ConfigBackup
{
    AppConfig config;
    std::optional<QByteArray> portableFile;
    std::optional<QByteArray> supportFile;

    static std::optional<QByteArray> read(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    }

    static ConfigBackup take()
    {
        return {AppConfigService::load(), read(AppConfigService::portableConfigPath()),
                read(AppConfigService::supportConfigPath())};
    }

    static void putBack(const QString &path, const std::optional<QByteArray> &bytes, const QString &folder)
    {
        if (bytes)
            AppFile::writeFileAtomically(path, *bytes);
        else if (QFileInfo::exists(path))
            AppFile::deleteFileWithin(path, folder);
    }

    void restore() const
    {
        try {
            // save() puts the old record back in the cache; the files then
            // get their former bytes (or go away when there was none).
            AppConfigService::save(config);
        } catch (const std::exception &e) {
            Log::console(QStringLiteral("⚠️ Configuration précédente non rétablie : ") + errorText(e));
        }
        try {
            putBack(AppConfigService::portableConfigPath(), portableFile, KnownFolders::executableDir());
            putBack(AppConfigService::supportConfigPath(), supportFile, KnownFolders::appSupportDir());
        } catch (const std::exception &e) {
            Log::console(QStringLiteral("⚠️ Configuration précédente non rétablie : ") + errorText(e));
        }
        AppPaths::init();
    }
};

} // namespace

struct StorageLocationScreen::MoveJob
{
    MoveKind kind = MoveKind::toFolder;
    QString oldRoot;
    QString target;
    bool createdTarget = false;
    bool copying = true;              // false once the old items are being deleted
    CollectionMover::Plan plan;       // written by the worker
    CollectionMover::Created created; // written by the worker
    std::atomic_bool cancelled{false};
    bool copied = false; // written by the worker before it ends
    QString error;       // written by the worker before it ends
};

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
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(420);
    m_progressLabel = new QLabel(busyPage);
    m_progressLabel->setObjectName(QStringLiteral("storageProgressLabel"));
    m_progressLabel->setAlignment(Qt::AlignCenter);
    busyLayout->addWidget(m_progress, 0, Qt::AlignHCenter);
    busyLayout->addWidget(m_progressLabel, 0, Qt::AlignHCenter);
    busyLayout->addStretch(1);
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
    card->setObjectName(QStringLiteral("storageCard"));
    card->setStyleSheet(QStringLiteral("QFrame#storageCard { background: white; border-radius: 16px; }"));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(AppTheme::kPageMargin, AppTheme::kPageMargin, AppTheme::kPageMargin,
                                   AppTheme::kPageMargin);
    auto *heading = new QLabel(QStringLiteral("Dossier actuel"), card);
    heading->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontSubtitle; font-weight: 600;")));
    m_rootLabel = new QLabel(card);
    m_rootLabel->setObjectName(QStringLiteral("storageRootLabel"));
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

    m_watcher = new QFutureWatcher<void>(this);
    connect(m_watcher, &QFutureWatcher<void>::progressValueChanged, m_progress, &QProgressBar::setValue);

    // Reading the configuration is immediate; the page is ready right away.
    loadCurrentConfig();
}

StorageLocationScreen::~StorageLocationScreen()
{
    if (!m_job)
        return;
    // The page goes away during a job: a copy is cancelled and taken back,
    // a deletion of the old items (the move is already complete) ends.
    m_watcher->disconnect(this);
    m_job->cancelled = true;
    QFuture<void> future = m_watcher->future();
    future.waitForFinished();
    if (m_job->copying) {
        // A cancelled copy took itself back; a finished one is not wanted.
        if (m_job->copied)
            CollectionMover::removeCreated(m_job->created, m_job->target);
        CollectionLock::release(m_job->target);
        if (m_job->createdTarget)
            QDir().rmdir(m_job->target);
    } else {
        leaveOldRoot(*m_job);
    }
    moveRunning() = false;
}

void StorageLocationScreen::queueMoveActionAnswer(MoveAction action)
{
    queuedMoveActions().append(action);
}

void StorageLocationScreen::clearQueuedMoveActions()
{
    queuedMoveActions().clear();
}

void StorageLocationScreen::setBusy(bool busy, const QString &step)
{
    if (busy) {
        // Leaving the page would let other pages reach the database while
        // the collection is between two roots.
        if (!m_backHidden) {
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

void StorageLocationScreen::loadCurrentConfig()
{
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
    if (!m_job)
        setBusy(false);
}

void StorageLocationScreen::pickDirectory()
{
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
    askMoveAction(path, [this, path](MoveAction action) {
        switch (action) {
        case MoveAction::moveCollection: moveCollectionTo(path); break;
        case MoveAction::useOnly: justUseDirectory(path); break;
        case MoveAction::none: break;
        }
    });
}

void StorageLocationScreen::askMoveAction(const QString &path, std::function<void(MoveAction)> answered)
{
    m_asking = true;
    auto settled = [this, answered = std::move(answered)](MoveAction action) {
        m_asking = false;
        if (!moveRunning())
            answered(action);
    };
    if (!queuedMoveActions().isEmpty()) {
        settled(queuedMoveActions().takeFirst());
        return;
    }
    askFolderChoice(this, path, settled);
}

void StorageLocationScreen::confirm(const QString &title, const QString &text, const QString &yesLabel,
                                    std::function<void(bool yes)> answered)
{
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
    // Before anything is switched: the folder may be the collection another
    // program has open.
    try {
        CollectionLock::acquireAlso(path);
    } catch (const CollectionInUseError &e) {
        showErrorSnackBar(this, inUseMessage(e, QStringLiteral("il n’a pas été ouvert ici")));
        return;
    } catch (const std::exception &e) {
        showErrorSnackBar(this,
                          QStringLiteral("Erreur lors du changement de dossier : ") + errorText(e)
                              + QStringLiteral("\nL’emplacement précédent est conservé."));
        return;
    }
    const ConfigBackup backup = ConfigBackup::take();
    try {
        AppConfigService::save(
            backup.config.copyWith({.rootMode = RootMode::customFs, .rootPath = path, .isPortable = false}));
        AppPaths::init();
        if (!CollectionMover::samePath(AppPaths::getRoot(), path))
            throw AppError::forGrower(QStringLiteral("Le dossier « %1 » n’a pas pu être retenu.").arg(path));
        AppPaths::ensureAllFoldersExist();
        // New pictures now land under the new root: their rows must go into
        // that root's database, not into the file opened before.
        DatabaseCore::instance().close();
        DatabaseCore::instance().init();
    } catch (const std::exception &e) {
        const QString error = errorText(e);
        Log::console(QStringLiteral("❌ Erreur lors du changement de dossier : ") + error);
        DatabaseCore::instance().close();
        backup.restore();
        CollectionLock::release(path);
        loadCurrentConfig();
        showErrorSnackBar(this,
                          QStringLiteral("Erreur lors du changement de dossier : ") + error
                              + QStringLiteral("\nL’emplacement précédent est conservé."));
        return;
    }
    CollectionLock::keepOnly(path);
    loadCurrentConfig();
    markChanged();
    showInfoSnackBar(this,
                     QStringLiteral("Nouvel emplacement enregistré.\n"
                                    "La collection de ce dossier est maintenant ouverte."));
}

void StorageLocationScreen::resetToDefaultFolder()
{
    if (moveRunning() || m_asking)
        return;
    QString defaultRoot;
    try {
        defaultRoot = AppPaths::getDefaultRoot();
    } catch (const std::exception &e) {
        showErrorSnackBar(this, errorText(e));
        return;
    }
    if (CollectionMover::samePath(defaultRoot, AppPaths::getRoot())) {
        showInfoSnackBar(this, QStringLiteral("Vous utilisez déjà le dossier par défaut."));
        return;
    }
    // What stands in the way is told before anything is asked: a question
    // whose answer would only be refused helps no one.
    const QString oldRoot = AppPaths::getRoot();
    if (const auto obstacle = StorageMoveTexts::defaultFolderObstacle(oldRoot, defaultRoot)) {
        showMessageDialog(this, obstacle->title, obstacle->text, QStringLiteral("defaultFolderTakenDialog"));
        return;
    }
    confirm(QStringLiteral("Revenir au dossier par défaut ?"),
            StorageMoveTexts::backToDefaultQuestion(oldRoot, defaultRoot), QStringLiteral("Confirmer"),
            [this, defaultRoot](bool yes) {
                if (yes)
                    moveCollectionTo(defaultRoot, true);
            });
}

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

void StorageLocationScreen::enablePortableMode()
{
    const QString oldRoot = AppPaths::getRoot();
    const QString target = portableFolder();
    if (CollectionMover::samePath(target, oldRoot)) {
        setBusy(true);
        try {
            AppConfigService::enablePortableMode();
            AppPaths::init();
            AppPaths::ensureAllFoldersExist();
            DatabaseCore::instance().init();
        } catch (const std::exception &e) {
            failMove(MoveKind::toPortable, errorText(e));
            return;
        }
        loadCurrentConfig();
        markChanged();
        showSuccessSnackBar(this, QStringLiteral("Mode portable déjà actif sur ce dossier."));
        return;
    }
    if (CollectionMover::overlaps(target, oldRoot)) {
        showErrorSnackBar(this, kNested);
        return;
    }
    if (QFileInfo::exists(target + QStringLiteral("/ormelune.db"))) {
        showInfoSnackBar(this,
                         QStringLiteral("Un fichier de base de données existe déjà dans le dossier portable.\n"
                                        "Choisissez un autre emplacement pour l’application ou supprimez "
                                        "l’ancienne collection."));
        return;
    }
    if (!targetHasNoClash(oldRoot, target, true))
        return;
    auto job = std::make_shared<MoveJob>();
    job->kind = MoveKind::toPortable;
    job->oldRoot = oldRoot;
    job->target = target;
    startCopy(job);
}

void StorageLocationScreen::moveCollectionTo(const QString &path, bool resetToDefault)
{
    if (moveRunning())
        return;
    const QString target = cleanAbsolute(path);
    const QString oldRoot = AppPaths::getRoot();
    if (CollectionMover::samePath(target, oldRoot)) {
        showInfoSnackBar(this, QStringLiteral("Le dossier sélectionné est déjà utilisé."));
        return;
    }
    // The old root's items are deleted at the end: a target inside them
    // would go with them, and a root inside the target would be copied into
    // itself.
    if (CollectionMover::overlaps(target, oldRoot)) {
        showErrorSnackBar(this, kNested);
        return;
    }
    // The copy an interrupted move of this very collection left there (its
    // disk was not plugged in at the start that would have taken it away):
    // taken away now, so that the move can begin again.
    if (InterruptedMove::pointsTo(oldRoot, target)) {
        if (const auto told = InterruptedMove::settle())
            Log::console(QStringLiteral("🧹 ") + *told);
    }
    if (const auto source = InterruptedMove::unfinishedSource(target)) {
        showErrorSnackBar(this, StorageMoveTexts::unfinishedCopyRefusal(target, *source, oldRoot));
        return;
    }
    if (QFileInfo::exists(target + QStringLiteral("/ormelune.db"))) {
        showInfoSnackBar(this,
                         QStringLiteral("Un fichier de base de données existe déjà dans ce dossier.\n"
                                        "Choisissez un dossier vide ou dédié à cette collection."));
        return;
    }
    if (!targetHasNoClash(oldRoot, target, false))
        return;
    auto job = std::make_shared<MoveJob>();
    job->kind = resetToDefault ? MoveKind::toDefault : MoveKind::toFolder;
    job->oldRoot = oldRoot;
    job->target = target;
    startCopy(job);
}

bool StorageLocationScreen::targetHasNoClash(const QString &oldRoot, const QString &target, bool wholeRoot)
{
    try {
        CollectionMover::checkNoNameClash(oldRoot, target, wholeRoot);
        return true;
    } catch (const std::exception &e) {
        showErrorSnackBar(this, errorText(e));
        return false;
    }
}

void StorageLocationScreen::startCopy(const std::shared_ptr<MoveJob> &job)
{
    setBusy(true, QStringLiteral("Copie de la collection…"));
    try {
        if (!QFileInfo(job->target).isDir()) {
            job->createdTarget = !QFileInfo::exists(job->target);
            if (!QDir().mkpath(job->target))
                throw AppError::forGrower(QStringLiteral("Impossible de créer le dossier « %1 ».").arg(job->target));
        }
        CollectionMover::checkWritable(job->target);
        // Before anything is copied or switched: from here on no other
        // program can open the new root, and none has it open.
        CollectionLock::acquireAlso(job->target);
    } catch (const std::exception &e) {
        if (job->createdTarget)
            QDir().rmdir(job->target);
        if (const auto *inUse = dynamic_cast<const CollectionInUseError *>(&e)) {
            setBusy(false);
            showErrorSnackBar(this, inUseMessage(*inUse, QStringLiteral("votre collection n’y a pas été déplacée")));
            return;
        }
        failMove(job->kind, errorText(e));
        return;
    }

    m_job = job;
    moveRunning() = true;
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    // The file is copied, never moved: the database must not be written
    // while its copy is made.
    DatabaseCore::instance().close();

    disconnect(m_watcher, &QFutureWatcher<void>::finished, this, nullptr);
    connect(m_watcher, &QFutureWatcher<void>::finished, this, &StorageLocationScreen::onCopyFinished);
    m_watcher->setFuture(QtConcurrent::run(BackgroundPools::jobs(), [job](QPromise<void> &promise) {
        promise.setProgressRange(0, 1000);
        try {
            job->plan = job->kind == MoveKind::toPortable
                ? CollectionMover::planDirectoryCopy(job->oldRoot, job->target)
                : CollectionMover::planCollectionCopy(job->oldRoot, job->target);
            job->plan.targetCreated = job->createdTarget;
            CollectionMover::checkFreeSpace(job->target, job->plan.totalBytes);
            CollectionMover::copyAndVerify(
                job->plan, job->created,
                [&promise](qint64 done, qint64 total) {
                    promise.setProgressValue(total > 0 ? int(done * 900 / total) : 900);
                },
                job->cancelled);
            job->copied = true;
        } catch (const std::exception &e) {
            job->error = errorText(e);
        }
    }));
}

void StorageLocationScreen::onCopyFinished()
{
    const std::shared_ptr<MoveJob> job = m_job;
    if (!job)
        return;
    if (!job->copied) {
        CollectionLock::release(job->target);
        if (job->createdTarget)
            QDir().rmdir(job->target);
        failMove(job->kind, job->error);
        return;
    }
    switchToNewRoot();
}

void StorageLocationScreen::switchToNewRoot()
{
    const std::shared_ptr<MoveJob> job = m_job;
    setBusy(true, QStringLiteral("Mise à jour des chemins…"));
    const ConfigBackup backup = ConfigBackup::take();
    try {
        // Before the configuration names the new root: a start there that
        // finds the old items not all deleted deletes the rest.
        InterruptedMove::noteOldRoot(job->oldRoot, job->target);
        switch (job->kind) {
        case MoveKind::toPortable: AppConfigService::enablePortableMode(); break;
        case MoveKind::toDefault: AppConfigService::save(AppConfig::defaultConfig()); break;
        case MoveKind::toFolder:
            AppConfigService::save(
                backup.config.copyWith({.rootMode = RootMode::customFs, .rootPath = job->target, .isPortable = false}));
            break;
        }
        AppPaths::init();
        // A root that fell back elsewhere (a portable folder that cannot be
        // written, say) must not lead to deleting the old items.
        if (!CollectionMover::samePath(AppPaths::getRoot(), job->target))
            throw AppError::forGrower(
                QStringLiteral("Le nouveau dossier n’a pas pu être retenu comme emplacement de la "
                               "collection (racine obtenue : %1).")
                    .arg(AppPaths::getRoot()));
        AppPaths::ensureAllFoldersExist();
        DatabaseCore::instance().init();
        ImportExportService service;
        service.rebaseAllPathsForCurrentRoot();
    } catch (const std::exception &e) {
        const QString error = errorText(e);
        // Back to the old root, untouched: configuration, database, and no
        // half collection left in the target.
        DatabaseCore::instance().close();
        backup.restore();
        InterruptedMove::forgetOldRoot(job->target);
        CollectionMover::removeCreated(job->created, job->target);
        InterruptedMove::clearMarks(job->oldRoot, job->target);
        CollectionLock::release(job->target);
        if (job->createdTarget) {
            for (const char *name : {"photos", "import", "exports", "espece_documents", "biblio_documents"})
                QDir(job->target).rmdir(QLatin1String(name));
            QDir().rmdir(job->target);
        }
        failMove(job->kind, error);
        return;
    }

    // The collection opens from the new root from now on.
    InterruptedMove::clearPointer(job->oldRoot);
    job->copying = false;
    setBusy(true, QStringLiteral("Suppression de l’ancien dossier…"));
    disconnect(m_watcher, &QFutureWatcher<void>::finished, this, nullptr);
    connect(m_watcher, &QFutureWatcher<void>::finished, this, &StorageLocationScreen::onOldItemsDeleted);
    m_watcher->setFuture(QtConcurrent::run(BackgroundPools::jobs(), [job](QPromise<void> &promise) {
        promise.setProgressRange(0, 1000);
        promise.setProgressValue(900);
        CollectionMover::deleteCollectionFiles(job->oldRoot);
        // What could not be deleted is tried again at the next start.
        const QStringList items = CollectionMover::collectionItems(job->oldRoot);
        if (std::none_of(items.cbegin(), items.cend(), [&job](const QString &item) {
                const QFileInfo there(job->oldRoot + QLatin1Char('/') + item);
                return there.exists() || there.isSymLink();
            }))
            InterruptedMove::forgetOldRoot(job->target);
        promise.setProgressValue(1000);
    }));
}

void StorageLocationScreen::onOldItemsDeleted()
{
    const MoveKind kind = m_job ? m_job->kind : MoveKind::toFolder;
    // Held until the old items are gone, so that nothing else starts on them.
    if (m_job)
        leaveOldRoot(*m_job);
    finishJob();
    loadCurrentConfig();
    markChanged();
    showSuccessSnackBar(this, kind == MoveKind::toPortable ? kPortableSuccess : kMoveSuccess);
}

void StorageLocationScreen::leaveOldRoot(const MoveJob &job)
{
    CollectionLock::keepOnly(job.target);
    // The old folder goes once nothing is left in it; what is not the
    // collection's keeps it.
    if (QDir().rmdir(job.oldRoot))
        Log::console(QStringLiteral("🗑️ Ancien dossier supprimé : ") + job.oldRoot);
}

void StorageLocationScreen::failMove(MoveKind kind, const QString &error)
{
    finishJob();
    if (kind == MoveKind::toPortable) {
        Log::console(QStringLiteral("❌ Erreur activation mode portable : ") + error);
        showErrorSnackBar(this, QStringLiteral("Erreur lors de l’activation du mode portable : ") + error);
    } else {
        Log::console(QStringLiteral("❌ Erreur lors du déplacement de la collection : ") + error);
        showErrorSnackBar(this,
                          QStringLiteral("Erreur pendant le déplacement de la collection : ") + error
                              + QStringLiteral("\nL’ancien dossier n’a pas été supprimé."));
    }
    loadCurrentConfig();
}

void StorageLocationScreen::finishJob()
{
    if (m_job)
        moveRunning() = false;
    m_job.reset();
    m_progress->setRange(0, 0);
}

} // namespace ormelune
