#pragma once

#include <QString>
#include <optional>

namespace ormelune {

// The use cases of a species that reach beyond its rows.
class EspeceService
{
public:
    static EspeceService &instance();

    // Deletes the species, its photo rows, its attachments and detaches the
    // trees and library references that name it, all in one transaction with
    // the tombstones; its files are removed after the commit. Returns the
    // number of `espece` rows deleted.
    int deleteEspece(const QString &uuid);
    // Sets (or, with no path, clears) the species' cover and re-types its
    // photos accordingly, in one transaction. No picture file is touched.
    void updateEspeceCoverPhoto(const QString &especeUuid, const std::optional<QString> &path);

private:
    EspeceService() = default;
};

} // namespace ormelune
