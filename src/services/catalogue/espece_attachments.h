#pragma once

#include "models/espece_document.h"

#include <QString>
#include <functional>

namespace ormelune {

// The files attached to a species sheet, each with its row.
namespace EspeceAttachments {

// Copies `sourcePath` into the species' folder under a name not yet taken and
// records it; the type is the file's extension. When the row cannot be
// written the copy made for it is removed again, so a failure leaves neither
// a file nor a row, nor does a program killed on the way once the next
// start has run (UnfinishedRemovals). Throws AppError when the copy fails,
// DatabaseError when the row does.
EspeceDocument attach(const QString &especeUuid, const QString &sourcePath);

// The row with its tombstone in one transaction, then the file.
void remove(const EspeceDocument &document);
// The same for the attachment `uuid`; an attachment already gone is no error.
void removeByUuid(const QString &uuid);

// Test seam: run at each step of attach ("copie privée", "copie placée",
// "ligne écrite"). An empty function restores the real behaviour.
void setStepHookForTesting(std::function<void(const char *step)> hook);

} // namespace EspeceAttachments

} // namespace ormelune
