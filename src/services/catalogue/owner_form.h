#pragma once

#include <QString>
#include <optional>

namespace ormelune {

// What a tree's or a pot's form holds when the grower saves it.
template <typename Owner>
struct OwnerFormSave
{
    std::optional<Owner> opened; // the owner as the form showed it; none for a new one
    Owner edited;                // the form's fields now (its cover columns are not read)
    QString picture;             // a file chosen as the new cover; empty keeps the cover
};

} // namespace ormelune
