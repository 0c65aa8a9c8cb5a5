#include "screens/shell/collection_folder_check.h"

#include "platform/pickers.h"
#include "screens/shell/collection_folder_dialog.h"
#include "screens/shell/startup.h"
#include "services/transfer/collection_mover.h"
#include "services/transfer/interrupted_move.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "storage/collection_recovery.h"
#include "utils/log.h"
#include "widgets/confirm_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace ormelune {

namespace {

using Choice = CollectionFolderDialog::Choice;

// What stands in the way of the configured folder.
enum class Trouble
{
    Missing,          // not there at all
    Empty,            // there, but without ormelune.db or start-up copies
    PortableUnusable, // the portable folder refuses to be written
};

// A folder the grower chose (not the default one, not the portable one)
// is where a collection was opened or moved to: the program never names one
// otherwise. Finding nothing of it there means the collection is elsewhere.
bool chosenFolderWithoutCollection()
{
    const AppConfig config = AppConfigService::load();
    if (config.isPortable || config.rootMode != RootMode::customFs || !config.rootPath)
        return false;
    return !CollectionRecovery::holdsCollection(AppPaths::getRoot());
}

QString questionTitle(Trouble trouble)
{
    switch (trouble) {
    case Trouble::Missing: return QStringLiteral("Dossier de la collection introuvable");
    case Trouble::Empty: return QStringLiteral("Aucune collection dans ce dossier");
    case Trouble::PortableUnusable: break;
    }
    return QStringLiteral("Collection portable inutilisable");
}

QString questionText(Trouble trouble, const QString &folder, const QString &cause, const QString &note)
{
    QString text;
    switch (trouble) {
    case Trouble::Missing:
        text = QStringLiteral("❌ Le dossier de votre collection est introuvable :\n%1\n\n"
                              "Le disque qui le contient n’est peut-être pas branché, ou le dossier a été déplacé ou "
                              "renommé. Rien n’a été créé ni modifié.")
                   .arg(folder);
        break;
    case Trouble::Empty:
        text = QStringLiteral("❌ Le dossier de votre collection ne contient pas de collection Ormelune (ni fichier "
                              "« ormelune.db », ni copie automatique) :\n%1\n\n"
                              "C’est peut-être l’emplacement d’un disque qui n’est pas branché, ou la collection a été "
                              "déplacée. Rien n’a été créé ni modifié.")
                   .arg(folder);
        break;
    case Trouble::PortableUnusable:
        return QStringLiteral("❌ La collection portable ne peut pas être utilisée : %1.\n%2\n\n"
                              "Aucune autre collection n’a été ouverte à sa place. Rendez ce disque modifiable (verrou "
                              "d’écriture d’une clé USB ou d’une carte SD, disque monté en lecture seule, droits "
                              "d’accès du dossier), puis choisissez « Vérifier à nouveau ».\n\n"
                              "Pour ne plus utiliser le mode portable, quittez, puis retirez le fichier de "
                              "configuration placé à côté du programme :\n%3")
            .arg(cause, folder, AppConfigService::portableConfigPath());
    }
    if (!note.isEmpty())
        text += QStringLiteral("\n\n") + note;
    text += QStringLiteral("\n\n• « Vérifier à nouveau » : une fois le disque branché ou le dossier remis en place.\n"
                           "• « Choisir le dossier… » : si votre collection se trouve maintenant dans un autre "
                           "dossier.\n");
    text += trouble == Trouble::Missing
        ? QStringLiteral("• « Commencer une nouvelle collection ici » : crée ce dossier et une collection vide "
                         "dedans, si c’est bien ce que vous voulez.")
        : QStringLiteral("• « Commencer une nouvelle collection ici » : crée une collection vide dans ce "
                         "dossier, si c’est bien ce que vous voulez.");
    return text;
}

// The folder the grower points at, when it holds a collection: the
// configuration names it from now on. Otherwise, what to tell with the next
// question.
QString takeChosenFolder()
{
    const std::optional<QString> picked = Pickers::pickFolder(QStringLiteral("Choisir le dossier de votre collection"));
    if (!picked || picked->trimmed().isEmpty())
        return {};
    const QString folder = QDir::cleanPath(QDir(*picked).absolutePath());
    // A move killed on its way left a half copy there: its database opens,
    // most of its pictures are missing.
    if (const auto source = InterruptedMove::unfinishedSource(folder))
        return QStringLiteral("Le dossier choisi contient une copie inachevée d’une collection : son déplacement%1 a "
                              "été interrompu avant la fin. Il n’est pas ouvert, pour ne pas vous montrer une "
                              "collection incomplète :\n%2")
            .arg(source->isEmpty() ? QString() : QStringLiteral(" depuis « %1 »").arg(*source), folder);
    if (!CollectionRecovery::holdsCollection(folder))
        return QStringLiteral("Le dossier choisi ne contient pas de collection Ormelune :\n%1").arg(folder);
    AppConfigService::save(
        AppConfigService::load().copyWith({.rootMode = RootMode::customFs, .rootPath = folder, .isPortable = false}));
    LOG_CONSOLE(Info, QStringLiteral("📁 Dossier de la collection choisi au démarrage : ") + folder);
    return {};
}

// The folder the configuration names, once the grower has settled any
// question about it; AppPaths is initialised on it.
void resolveConfiguredRoot()
{
    QString note;
    for (;;) {
        Trouble trouble = Trouble::Empty;
        QString folder, cause;
        try {
            AppPaths::init();
            // A half copy, even one without its database yet, is asked about
            // as such (resolveRoot), never as a folder without a collection.
            if (InterruptedMove::unfinishedSource(AppPaths::getRoot()) || !chosenFolderWithoutCollection())
                return;
            folder = AppPaths::getRoot();
        } catch (const CollectionFolderError &e) {
            trouble = e.kind() == CollectionFolderError::Kind::Missing ? Trouble::Missing : Trouble::PortableUnusable;
            folder = e.folder();
            cause = e.cause();
        }
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Dossier de la collection inutilisable, question posée : ") + folder);
        const Choice choice = CollectionFolderDialog::ask(
            questionTitle(trouble), questionText(trouble, folder, cause, note), trouble != Trouble::PortableUnusable);
        note.clear();
        switch (choice) {
        case Choice::Quit: throw StartupDeclined();
        case Choice::Retry: break;
        case Choice::ChooseFolder: note = takeChosenFolder(); break;
        case Choice::StartNew:
            if (trouble == Trouble::Missing)
                AppPaths::init(AppPaths::MissingRoot::create);
            LOG_CONSOLE(Info, QStringLiteral("📁 Nouvelle collection commencée à la demande dans : ") + folder);
            return;
        }
    }
}

// The folder about to be opened still holds the mark of a move that did not
// finish its copy: most of the collection is missing there, and whatever
// would be done in it could later be taken away with the half copy. The
// grower is told where the whole collection is, and may open it (the
// configuration names it from then on) or quit: the folder is resolved
// again after the answer. Throws StartupDeclined on "Quitter".
void askAboutHalfCopy(const QString &folder, const QString &source)
{
    const bool sourceWhole = !source.isEmpty() && !CollectionMover::samePath(source, folder)
        && QFileInfo(source).isDir() && !InterruptedMove::unfinishedSource(source)
        && CollectionRecovery::holdsCollection(source);
    QString text = QStringLiteral("❌ Le dossier « %1 » contient une copie inachevée de votre collection : le "
                                  "déplacement de la collection vers ce dossier a été interrompu avant la fin de la "
                                  "copie. Il n’est pas ouvert, pour ne pas vous montrer une collection incomplète ni y "
                                  "enregistrer votre travail.\n\n")
                       .arg(folder);
    if (sourceWhole)
        text += QStringLiteral("Votre collection complète se trouve dans :\n%1\n\n"
                               "« Ouvrir la collection complète » ouvre ce dossier et l’enregistre comme dossier de "
                               "la collection. « Quitter » ne modifie rien.")
                    .arg(source);
    else if (source.isEmpty())
        text += QStringLiteral("Le dossier d’où venait la copie n’a pas pu être lu dans sa marque "
                               "« %1 ». Quittez, puis ouvrez votre collection complète depuis le dossier où elle se "
                               "trouvait avant le déplacement. Rien n’a été modifié.")
                    .arg(InterruptedMove::markName());
    else
        text += QStringLiteral("Votre collection complète devrait se trouver dans :\n%1\n\n"
                               "Ce dossier est introuvable ou ne contient pas de collection (disque débranché ?). "
                               "Branchez le disque puis choisissez « Vérifier à nouveau », ou quittez : rien n’a été "
                               "modifié.")
                    .arg(source);
    LOG_CONSOLE(Warning, QStringLiteral("⚠️ Copie inachevée d’un déplacement, non ouverte : ") + folder);
    const bool yes = ConfirmDialog::askBeforeWindow(
        {QStringLiteral("Copie inachevée de la collection"), text,
         sourceWhole ? QStringLiteral("Ouvrir la collection complète") : QStringLiteral("Vérifier à nouveau"),
         QStringLiteral("Quitter")});
    if (!yes)
        throw StartupDeclined();
    if (!sourceWhole)
        return;
    AppConfigService::save(
        AppConfigService::load().copyWith({.rootMode = RootMode::customFs, .rootPath = source, .isPortable = false}));
    LOG_CONSOLE(Info, QStringLiteral("📁 Collection complète ouverte à la place de la copie inachevée : ") + source);
}

} // namespace

void CollectionFolderCheck::resolveRoot()
{
    for (;;) {
        resolveConfiguredRoot();
        const QString folder = AppPaths::getRoot();
        const std::optional<QString> source = InterruptedMove::unfinishedSource(folder);
        if (!source)
            return;
        askAboutHalfCopy(folder, *source);
    }
}

} // namespace ormelune
