#pragma once

#include "models/biblio_document.h"
#include "models/bonsai.h"
#include "models/document_topic.h"
#include "models/document_topic_type.h"
#include "models/espece_document.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace ormelune {

// The parts of the species sheet, each built whole from what it shows; what
// a click does is the screen's, given as actions.
namespace EspeceDetailSections {

// The cover (the stored one when it is among the photos, else the first)
// and up to four other photos as thumbnails, beside it on wide windows and
// under it otherwise. Without photos, a pale placeholder that opens nothing.
QWidget *photoHeader(const QString &storedCover, const QStringList &photos, bool wide,
                     std::function<void(const QString &path, double aspect)> open, QWidget *parent);

QWidget *bonsaisCard(const QList<Bonsai> &bonsais, std::function<void(const Bonsai &)> open, QWidget *parent);

struct DocumentActions
{
    std::function<void()> attach;
    std::function<void(int index)> open;
    std::function<void(int index)> remove;
};
// The attached files, with the button that attaches more ("…" while
// attaching) and each file's menu.
QWidget *documentsCard(const QList<EspeceDocument> &documents, bool attaching, const DocumentActions &actions,
                       QWidget *parent);

// The library references: pages, title, document and kind. A reference
// whose document is unreadable opens nothing.
QWidget *docRefsCard(const QList<DocumentTopic> &refs,
                     const std::function<std::optional<BiblioDocument>(const QString &uuid)> &fetchDoc,
                     const QHash<QString, DocumentTopicType> &topicTypes,
                     std::function<void(const DocumentTopic &)> open, QWidget *parent);

QWidget *infoCard(const QList<std::pair<QString, QString>> &rows, QWidget *parent);

// The calendar or task card of an expert sheet; none when it has nothing
// to show.
QWidget *advancedCard(const QList<std::pair<QString, QString>> &entries, bool calendar, const QString &title,
                      QWidget *parent);

} // namespace EspeceDetailSections

} // namespace ormelune
