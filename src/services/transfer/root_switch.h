#pragma once

#include "models/app_config.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace ormelune {

// The configuration's switch to another collection folder, whole or not at
// all: a switch that does not go through puts the configuration files back
// as they were, byte for byte, and the paths with them.
namespace RootSwitch {

enum class Mode
{
    folder,        // a folder of the grower's choice
    defaultFolder, // the default folder, every setting back to its default
    portable,      // beside the executable
};

// The configuration files exactly as they were before a switch.
class Saved
{
public:
    static Saved take();
    // Puts them back and resolves the paths again. Never throws: what
    // cannot be put back is logged.
    void restore() const;

private:
    AppConfig m_config;
    std::optional<QByteArray> m_portableFile;
    std::optional<QByteArray> m_supportFile;
};

// Saves the configuration naming `folder` in `mode`, resolves the paths
// again and makes the folder's sub-folders. Throws AppError, the former
// configuration put back, when the root then found is not `folder` (a
// portable folder that cannot be written, say).
void switchTo(Mode mode, const QString &folder, const Saved &before);

// "Utiliser ce dossier": the collection `folder` holds is opened in place
// of the current one: its lock taken, the configuration switched, the
// database opened there, the former lock let go. Throws
// CollectionInUseError when another program has it open, AppError
// otherwise; nothing is changed then.
void useFolder(const QString &folder);

// The portable mode on the folder the collection is already in. Throws
// AppError.
void makePortableInPlace();

} // namespace RootSwitch

} // namespace ormelune
