#pragma once

#include <QString>

// Where the first-page pictures of library documents live on disk, and their
// one confined removal. The repositories that delete or relink documents need
// these without the renderer that draws the pictures.
class DocumentThumbnailFiles
{
public:
    // "biblio_documents/thumbnails/<uuid>.png", the name every thumbnail has.
    static QString relativePathFor(const QString &uuid);
    static QString relativeFolder();     // "biblio_documents/thumbnails"
    static QString thumbnailsFolder();   // absolute; needs the data root

    // Removes a thumbnail file. Only a ".png" file directly inside the
    // current thumbnails folder is ever deleted, whatever the path says;
    // empty, missing or foreign paths do nothing. Never throws.
    static void deleteThumbnail(const QString &thumbnailPath);
};
