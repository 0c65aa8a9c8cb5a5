/*
 * Reads a file's state from its 100-byte SQLite header and its size, and converts that state to
 * and from JSON; a file or a JSON value that does not fit gives no state.
 */
#include "storage/database_file_state.h"

#include <QFile>
#include <QtEndian>

#include <sys/stat.h>

namespace ormelune {

std::optional<DatabaseFileState> DatabaseFileState::of(const QString &path, bool committedOnly)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = file.read(100);
    struct stat st
    { };
    // fstat asks the handle already open, so header and size belong to the same file even if the
    // path is replaced meanwhile.
    if (header.size() < 100 || !header.startsWith("SQLite format 3") || ::fstat(file.handle(), &st) != 0
        || !S_ISREG(st.st_mode))
        return std::nullopt;
    // Byte 18 is the header's write version: 1 for a rollback journal, 2 for WAL.
    if (committedOnly && header.at(18) != 1)
        return std::nullopt;
    return DatabaseFileState{qFromBigEndian<quint32>(header.constData() + 24), qint64(st.st_size)};
}

Json DatabaseFileState::toJson() const
{
    Json j = Json::object();
    j["change_counter"] = changeCounter;
    j["size"] = size;
    return j;
}

std::optional<DatabaseFileState> DatabaseFileState::fromJson(const Json &j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto counter = j.find("change_counter");
    const auto size = j.find("size");
    if (counter == j.end() || size == j.end() || !counter->is_number_unsigned() || !size->is_number_integer())
        return std::nullopt;
    return DatabaseFileState{counter->get<quint32>(), size->get<qint64>()};
}

} // namespace ormelune
