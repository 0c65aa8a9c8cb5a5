#pragma once

#include <QString>
#include <optional>

namespace ormelune {

// The use cases of a photo row that reach its owners' rows: deleting a
// picture clears the covers that named it, choosing a cover writes the
// owner and, for a pot, the types of its photos.
class PhotoRecordService
{
public:
    static PhotoRecordService &instance();

    // Delete rows (with one tombstone) and clear the covers of trees, pots,
    // works and species that named them, in one transaction. Return the
    // rows deleted; `path`, when given, receives the path the row named.
    int deletePhoto(const QString &uuid, QString *path = nullptr);
    int deletePhotoByPath(const QString &path);

    // Makes the picture at `path` the cover of a work or a pot, in one
    // transaction. The owner keeps its former cover uuid when no row records
    // that path. A pot's former "cover" photos become plain "pot" photos and
    // the chosen one, when recorded, becomes its "cover".
    void setTravailCoverPhoto(const QString &travailUuid, const QString &path);
    void setPotCoverPhoto(const QString &potUuid, const QString &path);

private:
    PhotoRecordService() = default;
    // Every owner's cover that names the deleted picture, by path and by uuid.
    void clearCoversNaming(const QString &path, const std::optional<QString> &uuid);
};

} // namespace ormelune
