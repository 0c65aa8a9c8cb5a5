#pragma once

#include "utils/json_util.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace ormelune {

// The expert sheet of a species, stored as JSON text in `espece.data_json`:
// an object of strings plus two groups (care calendar, detailed tasks) that
// are objects of strings. Every reader treats text that is not a JSON object
// as "no expert data" and counts only string values.
namespace EspeceExpertData {

struct Field
{
    const char *key;
    QString editorLabel; // label of the editor's field
    QString sheetLabel;  // label on the species sheet
};

// Top-level keys in the order the editor writes them (nomCommun first).
inline const char *const kNomCommun = "nomCommun";
inline const char *const kCalendrier = "calendrierEntretien";
inline const char *const kTaches = "tachesDetaillees";
// The twelve general fields, from nomScientifique to notes.
const QList<Field> &generalFields();
const QList<Field> &calendarFields();
const QList<Field> &taskFields();

// The object held by `dataJson`, or none for NULL, blank, malformed text or
// JSON that is not an object. `error` receives the parser's message when the
// text is not JSON at all.
std::optional<Json> parseObject(const std::optional<QString> &dataJson, QString *error = nullptr);
// How many characters of JSON text parseObject has read on the
// application's main thread, the interface's: a sheet of millions of
// letters must be read beside it. For the tests.
qint64 charactersParsedOnMainThread();
// The value of `key` when it is a string that is not blank once trimmed,
// trimmed; none otherwise (numbers, lists, objects, null, absent).
std::optional<QString> trimmedString(const Json &object, const char *key);
// Entries of a group object whose value is a non-blank string, trimmed, in
// the stored order; keys taken as they come, known or not.
QList<std::pair<QString, QString>> groupEntries(const Json &object, const char *groupKey);
// What a species sheet shows of its expert object: the general values
// (trimmed string keys, as trimmedString reads them) and the two groups (as
// groupEntries reads them). Read beside the interface for a long text.
struct SheetTexts
{
    bool hasExpertData = false;
    QString error; // the parser's message for text that is not JSON
    QList<std::pair<QString, QString>> general;
    QList<std::pair<QString, QString>> calendar;
    QList<std::pair<QString, QString>> tasks;
    // A general value, none when absent or blank.
    std::optional<QString> value(const char *key) const;
};
SheetTexts readSheet(const std::optional<QString> &dataJson);
// The scientific name a species list and sheet show.
std::optional<QString> scientificName(const std::optional<QString> &dataJson);

// What the editor hands over to be written.
struct EditorValues
{
    QString nomCommun;
    QList<std::pair<QString, QString>> general;  // key → text as typed
    QList<std::pair<QString, QString>> calendar; // key → text as typed
    QList<std::pair<QString, QString>> tasks;    // key → text as typed
};

// The object a save writes: the known keys in their fixed order, each only
// when its trimmed text is not empty, a group only when it keeps an entry.
// Keys of `previous` that the editor has no field for (a pack's extras, at
// the top level or inside a group) are carried over in place: each stays
// right after the known key it followed.
Json buildObject(const EditorValues &values, const std::optional<Json> &previous);
// Compact UTF-8 JSON text, non-ASCII characters written as they are.
QString encode(const Json &object);

} // namespace EspeceExpertData

} // namespace ormelune
