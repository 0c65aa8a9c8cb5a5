#pragma once

#include "models/document_topic_type.h"

#include <QList>
#include <QWidget>
#include <functional>

class QScrollArea;

namespace ormelune {

// The themes manager's content: its own copy of the themes, added, renamed
// and deleted in place; `changed` runs after each change that was saved.
class TopicTypesManager : public QWidget
{
public:
    TopicTypesManager(QList<DocumentTopicType> types, std::function<void()> changed, QWidget *parent);

    int wantedHeight() const { return 70 + qMin(360, qMax(40, int(m_types.size()) * 40)); }

private:
    void rebuild();
    void afterChange();
    // Once the question or dialog that started a change is gone: the
    // keyboard to the first of these controls still there.
    void focusLater(const QStringList &names);
    void addType();
    void renameType(const DocumentTopicType &type);
    void deleteType(const DocumentTopicType &type);
    void deleteTypeConfirmed(const DocumentTopicType &type);

    QList<DocumentTopicType> m_types;
    std::function<void()> m_changed;
    QScrollArea *m_scroll = nullptr;
};

} // namespace ormelune
