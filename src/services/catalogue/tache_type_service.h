#pragma once

#include <QString>
#include <optional>

namespace ormelune {

// What the task type form holds when the grower saves it.
struct TacheTypeFormSave
{
    std::optional<QString> uuid; // the type edited; none for a new one
    QString libelle;
    QString couleur; // "#RRGGBB"
    QString categorie;
    std::optional<QString> substratMode; // none for a type that touches no mix
};

// What is done to a task type beyond its own row.
namespace TacheTypeService {

// Saves the form: a new type under a new uuid, or the edited one's
// label, colour, category and substrate mode (a slug it has stays). A
// blank label throws AppError with nothing written.
void saveForm(const TacheTypeFormSave &form);

// Works and photos lose the type rather than disappearing (stamped),
// then its tombstone and row go: all in one transaction, so a failure
// leaves everything as it was and reaches the caller. Returns the number
// of `tache_type` rows deleted.
int deleteTacheType(const QString &uuid);

} // namespace TacheTypeService

} // namespace ormelune
