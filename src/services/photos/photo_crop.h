#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace ormelune {

// A cropped picture takes the place of the one it was cut from.
namespace PhotoCrop {

// Puts `bytes` in place of the stored picture at `path` and re-dates the
// rows that name it, so that what compares dates sees the change: both or
// neither, even when the program is killed on the way. The new picture is
// written whole beside the old one under a name no row uses, with a note
// saying which rows' time marks it as kept; the rows are re-dated in one
// transaction, and only once that is committed does the new picture take
// the old one's place. A full disk or a refused transaction leaves the
// original as it was. Drops the decoded copies kept for painting. Throws
// when the crop is not kept.
void replacePicture(const QString &path, const QByteArray &bytes);

// At start, once the database is open: the crops a killed program left
// half done are finished (their rows were re-dated) or undone (they were
// not). What cannot be settled now is tried again at the next start. Never
// throws.
void finishInterrupted();

// Test seam: called after each file step of a crop ("note", "picture",
// "commit", "replaced", "done").
void setStepHookForTesting(std::function<void(const char *step)> hook);

} // namespace PhotoCrop

} // namespace ormelune
