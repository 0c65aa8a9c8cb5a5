#pragma once

#include <QString>

namespace ormelune {

// Copies `absSource` into the existing folder `absFolder` without ever
// replacing a file: the source's own name when free, else
// "<name>_<milliseconds><.ext>", then "<name>_<milliseconds>_2<.ext>", … until
// one is free. The name is reserved before the copy (so two copies cannot
// pick the same one) and the copy is written whole or not at all. Returns
// the file name used. Throws AppError when the source cannot be read or the
// copy cannot be written; nothing is left behind then.
QString copyUnderFreeName(const QString &absSource, const QString &absFolder);

} // namespace ormelune
