#pragma once

#include "models/biblio_document.h"
#include "models/document_topic.h"
#include "models/document_topic_type.h"
#include "models/espece.h"

#include <QHash>
#include <QWidget>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace ormelune {

class SearchBarField;

// The "Articles" tab of the library: every page reference of every document,
// searched (reference title, document title, species name), filtered by
// theme or by species, opened in the reader at its first page, edited or
// deleted; the themes themselves are managed from the sheet that
// showManageTopicTypes() opens. The library screen hands it its documents
// and calls loadTopics() the first time the tab is shown.
class ArticlesTab : public QWidget
{
    Q_OBJECT

public:
    // No filter, one theme's uuid, or the species filter.
    struct Filter
    {
        std::optional<QString> typeUuid;
        bool bySpecies = false;
        bool isNone() const { return !typeUuid && !bySpecies; }
    };

    explicit ArticlesTab(QWidget *parent = nullptr);

    // The search field, where Ctrl+F goes while the tab is shown.
    QWidget *searchInput() const;

    // The library's documents, newest first (each reference finds its own).
    void setDocuments(const QList<BiblioDocument> &documents);
    // First load: seeds the default themes, then reads themes, references
    // and species. Does nothing while one is running or once it succeeded.
    void loadTopics();
    // Reads the three lists again, keeping the filter and the search.
    void reloadTopics();
    bool wasLoaded() const { return m_topics.has_value(); }
    void showManageTopicTypes();

    QList<DocumentTopic> filteredTopics() const;
    const QList<DocumentTopicType> &topicTypes() const { return m_types; }
    Filter filter() const { return m_filter; }
    // The text shown in place of an empty list, empty while rows show.
    QString emptyText() const { return m_emptyText; }

private:
    void rebuild();
    void rebuildChips();
    void rebuildList();
    QWidget *buildTopicTile(const DocumentTopic &topic, int index);
    const BiblioDocument *documentOf(const DocumentTopic &topic) const;
    void openDocAtPage(const BiblioDocument &document, qint64 page);
    void deleteTopicConfirm(const DocumentTopic &topic);
    void removeTopic(const DocumentTopic &topic);
    void editTopic(const DocumentTopic &topic);
    void setLists(QList<DocumentTopicType> types, QList<DocumentTopic> topics, QList<Espece> especes);

    QList<BiblioDocument> m_documents;
    std::optional<QList<DocumentTopic>> m_topics;
    QList<DocumentTopicType> m_types;
    QList<Espece> m_especes;
    QHash<QString, QString> m_especeNames;
    Filter m_filter;
    QString m_search;
    bool m_loading = false;
    QString m_loadError;
    QString m_emptyText;

    SearchBarField *m_searchField = nullptr;
    QScrollArea *m_chipScroll = nullptr;
    QWidget *m_chips = nullptr;
    QWidget *m_divider = nullptr;
    QScrollArea *m_listScroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace ormelune
