#pragma once

// Helpers shared by the pieces of the audit (checks, folder scan, fixes).
// Not for use outside src/services/audit/.

#include <QSet>
#include <QString>
#include <QVariant>

namespace AuditInternal {

bool isEmptyValue(const QVariant &v);

QString normAbs(const QString &path);

// normAbs of the root with a trailing separator, or nothing when the root
// itself is not in normal form.
QString plainRootPrefix();

// Adds every absolute form under which a stored path names a file here. A
// path written under another root (another machine, a drive letter, an
// archive not yet rebased) also names the file at the same place under this
// root's photos/: its folder must not pass for an orphan whose deletion would
// lose the pictures a rebase links again.
void addReference(QSet<QString> &absRefs, const QVariant &stored, const QString &rootPrefix = plainRootPrefix());

} // namespace AuditInternal
