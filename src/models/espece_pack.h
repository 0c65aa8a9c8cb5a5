#pragma once

#include "models/espece.h"
#include "utils/errors.h"
#include "utils/json_util.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace ormelune {

// One species entry of a pack file, under its canonical uuid.
struct EspecePack
{
    QString uuid;
    QString nom; // trimmed
    std::optional<QString> nomScientifique, type, description, dataJson;

    // Throws AppError when a text key holds another JSON type; returns
    // nothing for an entry that is not an object or lacks a uuid or a
    // readable name.
    static std::optional<EspecePack> fromMap(const Json &entry);
};

struct PackMeta
{
    QString packId;
    QString version;
    std::optional<QString> date;
    int speciesCount = 0;
    int skippedCount = 0; // entries left out: not an object, no uuid or no readable name
};

struct PackDiff
{
    QString packValue;
    std::optional<QString> localValue;
};

struct PackMatch
{
    EspecePack pack;
    Espece local;
    QList<std::pair<QString, PackDiff>> diffs; // column → difference, in column order
    bool hasDiff() const { return !diffs.isEmpty(); }
};

struct PackCandidate
{
    EspecePack pack;
    Espece local;
    QString reason;
};

struct PackAnalysisResult
{
    PackMeta meta;
    QList<EspecePack> toAdd;
    QList<PackMatch> matches;
    QList<PackCandidate> candidates;
    bool isEmpty() const { return toAdd.isEmpty() && matches.isEmpty() && candidates.isEmpty(); }
};

} // namespace ormelune
