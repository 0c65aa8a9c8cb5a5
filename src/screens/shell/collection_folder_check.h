#pragma once

namespace ormelune {

// The start's resolution of the collection's folder. A folder chosen in the
// configuration that is missing, or that holds nothing of a collection (the
// empty mount point of a disk not plugged in), is never replaced by a new,
// empty collection unasked; a portable folder that cannot be written is
// never replaced by another collection. The grower is asked, with the folder
// and the reason, and may look again, choose the folder where the collection
// now is, or start a new collection there on purpose. The default folder on
// a first start is made as ever.
class CollectionFolderCheck
{
public:
    // Ends with AppPaths initialised on the folder to open. Throws
    // StartupDeclined when the grower quits, AppError for a configuration
    // that names no usable folder.
    static void resolveRoot();
};

} // namespace ormelune
