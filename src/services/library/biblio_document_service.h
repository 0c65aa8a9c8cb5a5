#pragma once

#include "models/biblio_document.h"

namespace ormelune {

// The use cases of a library document that reach beyond its row.
class BiblioDocumentService
{
public:
    static BiblioDocumentService &instance();

    // Topics, their tombstones, the document's tombstone and its row in one
    // transaction; then, once committed, its PDF (only inside
    // biblio_documents/, and kept while another row names it) and its
    // thumbnail (only biblio_documents/thumbnails/<uuid>.png).
    void deleteDocument(const BiblioDocument &document);

private:
    BiblioDocumentService() = default;
};

} // namespace ormelune
