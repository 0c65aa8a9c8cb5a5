#pragma once

#include <QString>
#include <optional>

namespace ormelune {

// Whether a file chosen as a picture can be stored: it must decode whole,
// judged from its content, not its name. A header that reads is not
// enough: a JPEG cut short reads as a picture grey below the cut, and
// would replace a real photo by a broken one.
namespace PictureCheck {

// Why the file cannot be stored as a picture, in the grower's words and
// naming the file ("« texte.jpg » n’est pas une image lisible"); nothing
// when it decodes whole. The technical detail goes to the log.
std::optional<QString> refusal(const QString &path);

// Throws AppError for the grower with `refusal`'s reason when there is one.
void require(const QString &path);

} // namespace PictureCheck

} // namespace ormelune
