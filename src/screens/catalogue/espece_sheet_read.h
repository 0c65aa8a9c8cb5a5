#pragma once

#include "models/biblio_document.h"
#include "models/bonsai.h"
#include "models/document_topic.h"
#include "models/document_topic_type.h"
#include "models/espece.h"
#include "models/espece_document.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <optional>

namespace ormelune {

// What the sheet of one species shows besides its own fields, read at once
// on a worker thread: its pictures are looked up among every picture of the
// collection, which takes longer than a frame lasts on a large one. A part
// that cannot be read is left unset (its reason logged), so that the sheet
// keeps what it showed of it; the others still come.
struct EspeceSheetRead
{
    std::optional<Espece> record; // the stored record; unset when gone or unreadable
    std::optional<QStringList> photos;
    std::optional<QList<Bonsai>> bonsais;
    std::optional<QList<EspeceDocument>> documents;
    std::optional<QList<DocumentTopic>> refs;
    QList<DocumentTopicType> topicTypes;
    // The library documents the references name, unset for one that is gone.
    QHash<QString, std::optional<BiblioDocument>> referencedDocuments;

    static EspeceSheetRead read(const Espece &espece);
};

} // namespace ormelune
