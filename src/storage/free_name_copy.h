#pragma once

#include <QString>
#include <functional>

namespace ormelune {

// Copies `absSource` into the existing folder `absFolder` without ever
// replacing a file: the source's own name when free, else
// "<name>_<milliseconds><.ext>", then "<name>_<milliseconds>_2<.ext>", … until
// one is free. The name is reserved before the copy (so two copies cannot
// pick the same one) and the copy is written whole or not at all. Returns
// the file name used. Throws AppError when the source cannot be read or the
// copy cannot be written; nothing is left behind then.
QString copyUnderFreeName(const QString &absSource, const QString &absFolder);

// Moves `absFile`, a whole file on the same disk, into the existing folder
// `absFolder` under the first free name of the same series for `fileName`,
// never replacing one. `beforeTaking` is told each name just before it is
// tried. Returns the name used. Throws FileWriteError when the disk refuses.
QString moveUnderFreeName(const QString &absFile, const QString &fileName, const QString &absFolder,
                          const std::function<void(const QString &absDest)> &beforeTaking);

} // namespace ormelune
