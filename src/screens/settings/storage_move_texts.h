#pragma once

#include <QString>
#include <optional>

namespace ormelune {

// What the storage page tells before a move: what stands in the way of a
// target, and what a move leaves in the old folder. Each text reads the
// folders as they are now; nothing here changes them.
namespace StorageMoveTexts {

struct Notice
{
    QString title;
    QString text;
};

// Why the collection at `oldRoot` cannot be moved into the default folder
// `defaultRoot` (a collection already there, entries of the same names, a
// copy left unfinished, folders inside each other), with what the grower can
// do about it; none when nothing is in the way.
std::optional<Notice> defaultFolderObstacle(const QString &oldRoot, const QString &defaultRoot);

// The question asked before moving the collection back to the default
// folder, saying truly whether the old folder goes or what stays in it.
QString backToDefaultQuestion(const QString &oldRoot, const QString &defaultRoot);

// The refusal of a folder that holds a copy a move did not finish; `source`
// is the folder it was copied from (empty when the mark cannot be read), the
// collection open now being at `currentRoot`.
QString unfinishedCopyRefusal(const QString &folder, const QString &source, const QString &currentRoot);

} // namespace StorageMoveTexts

} // namespace ormelune
