#pragma once

#include <QString>

namespace ormelune {

// Where the first-page pictures of library documents live on disk, and their
// one confined removal. The repositories that delete or relink documents need
// these without the renderer that draws the pictures.
class DocumentThumbnailFiles
{
public:
    // The longest side of a thumbnail, in pixels.
    static constexpr int kMaxSide = 2000;

    // "biblio_documents/thumbnails/<uuid>.png", the name every thumbnail has.
    static QString relativePathFor(const QString &uuid);
    static QString relativeFolder();   // "biblio_documents/thumbnails"
    static QString thumbnailsFolder(); // absolute; needs the data root

    // Removes a thumbnail file, and the failure note of its document. Only a
    // ".png" file directly inside the current thumbnails folder is ever
    // deleted, whatever the path says; empty, missing or foreign paths do
    // nothing. Never throws.
    static void deleteThumbnail(const QString &thumbnailPath);

    // A PDF whose first page could not be drawn (killed, damaged, protected)
    // is not tried again at every visit: a small note "<uuid>.failed" beside
    // the thumbnails remembers the size and modification time of the file
    // that failed, and a changed file is tried again. Never throw.
    static void recordFailure(const QString &uuid, const QString &absPdfPath);
    static bool failedBefore(const QString &uuid, const QString &absPdfPath);
    static void clearFailure(const QString &uuid);
    static QString failureNotePathFor(const QString &uuid); // root-relative
};

} // namespace ormelune
