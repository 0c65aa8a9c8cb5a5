#include "models/db_snapshot.h"

namespace {

Json texts(const QStringList &list)
{
    Json array = Json::array();
    for (const QString &s : list)
        array.push_back(toStd(s));
    return array;
}

// Keys known to be unique go straight to the end: the ordered object's own
// insertion searches every key first, which tens of thousands of rows make
// quadratic.
void appendKey(Json &object, const QString &key, Json value)
{
    object.get_ref<Json::object_t &>().emplace_back(toStd(key), std::move(value));
}

} // namespace

Json TableSnapshot::toJson() const
{
    Json j = Json::object();
    j["table"] = toStd(table);
    Json r = Json::object();
    for (const QString &uuid : order)
        appendKey(r, uuid, rows.value(uuid));
    j["rows"] = r;
    if (!names.isEmpty()) {
        Json n = Json::object();
        for (const QString &uuid : order)
            if (names.contains(uuid))
                appendKey(n, uuid, toStd(names.value(uuid)));
        j["names"] = n;
    }
    return j;
}

Json DbSnapshot::toJson() const
{
    Json j = Json::object();
    j["label"] = toStd(label);
    j["capturedAt"] = capturedAt.toMSecsSinceEpoch();
    Json t = Json::object();
    for (const TableSnapshot &table : tables)
        t[toStd(table.table)] = table.toJson();
    j["tables"] = t;
    j["integrityErrors"] = texts(integrityErrors);
    j["integrityWarnings"] = texts(integrityWarnings);
    return j;
}

Json TableDiff::toJson() const
{
    Json j = Json::object();
    j["table"] = toStd(table);
    j["sourceCount"] = sourceCount;
    j["beforeCount"] = beforeCount;
    j["afterCount"] = afterCount;
    j["lostFromSource"] = texts(lostFromSource);
    j["mergedByName"] = texts(mergedByName);
    j["removedFromBefore"] = texts(removedFromBefore);
    j["addedFromSource"] = texts(addedFromSource);
    j["notMergedFromSource"] = texts(notMergedFromSource);
    j["updatedCorrectly"] = texts(updatedCorrectly);
    j["updateMissed"] = texts(updateMissed);
    j["localKept"] = texts(localKept);
    return j;
}

bool ImportReport::hasErrors() const
{
    for (const TableDiff &d : diffs)
        if (d.hasErrors())
            return true;
    return !source.integrityErrors.isEmpty() || !after.integrityErrors.isEmpty();
}

bool ImportReport::hasWarnings() const
{
    for (const TableDiff &d : diffs)
        if (d.hasWarnings())
            return true;
    return !source.integrityWarnings.isEmpty() || !after.integrityWarnings.isEmpty();
}

QByteArray ImportReport::toJson() const
{
    Json j = Json::object();
    j["id"] = toStd(id);
    j["importedAt"] = importedAt.toMSecsSinceEpoch();
    j["source"] = source.toJson();
    j["before"] = before.toJson();
    j["after"] = after.toJson();
    Json d = Json::array();
    for (const TableDiff &diff : diffs)
        d.push_back(diff.toJson());
    j["diffs"] = d;
    return dumpJson(j);
}
