#pragma once

#include <QString>

// After a tree's or a pot's new cover was stored, the picture it replaces
// goes: its photo row when that row is one of the owner's covers (a face or
// a work photo that happened to be shown as the cover stays), then its file
// when nothing stored names it any more, only inside photos/.
class CoverReplacement
{
public:
    // `kind` is "bonsai" or "pot". Nothing happens for an empty old path or
    // one equal to the new path. Failures are logged with `failureLine` and
    // not passed on: the new cover is stored whatever happens here.
    static void removeOldCover(const QString &kind, const QString &ownerUuid, const QString &oldPath,
                               const QString &newPath, const QString &doneLine, const QString &failureLine);
};
