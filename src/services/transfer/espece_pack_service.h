#pragma once

#include "models/espece_pack.h"

#include <QString>

namespace ormelune {

class SqliteDatabase;

// A refused pack file: the message alone is shown to the user.
class PackFormatError : public AppError
{
public:
    using AppError::AppError;
};

// Reads a species pack, sorts its species against the local ones and
// carries out the grower's choices.
namespace EspecePackService {

// A field of a difference by the name the grower reads on the species
// sheet ("Nom scientifique"), not its stored key.
QString fieldLabel(const QString &column);

PackAnalysisResult analyzePack(const QString &absPath);
// Inserts the species whose uuid and name are both new; returns how
// many rows were written.
int applyAdditions(const QList<EspecePack> &especes, const QString &packId);
// Overwrites the local sheet with the pack's texts; the local uuid stays.
// Throws when the species is gone or another one holds the pack's name.
void applyPackData(const Espece &local, const EspecePack &pack, const QString &packId);
// Gives the local species the pack's uuid and data, taking its trees,
// photos, attachments and library references along, in one transaction.
// Nothing happens when the uuids are already equal.
void mergeLocalWithPack(const Espece &local, const EspecePack &pack, const QString &packId);
// Folds `absorbed` into `kept` in one transaction: trees, photos,
// attachments and library references move to `kept`, then `absorbed`
// is removed and its removal logged so that other installations follow.
// A species is never merged into itself.
void mergeEspeces(const Espece &absorbed, const Espece &kept);

} // namespace EspecePackService

} // namespace ormelune
