#pragma once

#include "utils/json_util.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace ormelune {

// What tells one state of a database file from another: SQLite's file change
// counter (header bytes 24..27, raised by every committed write) and the
// size. Never the file's time: the same collection copied elsewhere (a move,
// a sync tool) has a new time and is the same state; and the time says
// nothing of a write whose time was set back.
struct DatabaseFileState
{
    quint32 changeCounter = 0;
    qint64 size = 0;

    bool operator==(const DatabaseFileState &) const = default;

    // The state of the SQLite file at `path`; none when it is missing or no
    // SQLite database. `committedOnly`: none too when committed changes may
    // sit beside the file (WAL mode), so that it cannot vouch for its state.
    static std::optional<DatabaseFileState> of(const QString &path, bool committedOnly = false);

    // As stored: {"change_counter": …, "size": …}.
    Json toJson() const;
    // A stored state; none when `j` records none (what else it records, such
    // as a file time an earlier program kept, is not looked at).
    static std::optional<DatabaseFileState> fromJson(const Json &j);
};

} // namespace ormelune
