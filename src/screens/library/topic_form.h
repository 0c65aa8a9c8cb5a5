#pragma once

#include "models/document_topic_type.h"
#include "models/espece.h"

#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace ormelune {

class BoundedLineEdit;
class BoundedTextEdit;

// The fields of a page reference, shared by the reader's panel and the
// articles' edit sheet: category, species search, page range, title, note,
// with their checks. A reference needs a category or a species, and
// 1 ≤ start ≤ end (≤ the page count when it is known).
class TopicForm : public QWidget
{
    Q_OBJECT

public:
    struct Values
    {
        std::optional<QString> topicTypeUuid;
        std::optional<QString> especeUuid;
        std::optional<QString> title;
        std::optional<QString> note;
        qint64 pageStart = 1;
        qint64 pageEnd = 1;
    };

    // `fallbackStart` stands for an unreadable "Page début" in the checks;
    // `currentPage`, when given, adds the current-page buttons.
    TopicForm(QList<DocumentTopicType> types, QList<Espece> especes, qint64 fallbackStart,
              std::function<int()> currentPage, QWidget *parent = nullptr);

    void setPageCount(int count) { m_pageCount = count; }
    void setTopicType(const std::optional<DocumentTopicType> &type);
    void setEspece(const std::optional<Espece> &espece);
    void setPages(const QString &start, const QString &end);
    void setTitleText(const QString &text);
    void setNoteText(const QString &text);
    // The current-page tooltips follow the reader's page.
    void refreshCurrentPage();

    const std::optional<DocumentTopicType> &topicType() const { return m_type; }
    const std::optional<Espece> &espece() const { return m_espece; }

    // Runs the checks, shows their messages; the values when all pass.
    std::optional<Values> validate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The form's fields, in the order they are shown.
    QLabel *fieldCaption(const QString &text);
    void addCategoryField(QVBoxLayout *layout);
    void addEspeceField(QVBoxLayout *layout);
    void addPageFields(QVBoxLayout *layout);
    void addPageField(QHBoxLayout *pages, const QString &label, const char *name, QLineEdit *&field, QLabel *&error,
                      QToolButton *&here, const char *hereName);
    void showProposals();
    void selectEspece(const Espece &espece);
    void refreshSuffix();

    QList<DocumentTopicType> m_types;
    QList<Espece> m_especes;
    qint64 m_fallbackStart;
    std::function<int()> m_currentPage;
    int m_pageCount = 0;
    std::optional<DocumentTopicType> m_type;
    std::optional<Espece> m_espece;
    bool m_suffixClears = false;

    QLabel *m_error = nullptr;
    QComboBox *m_category = nullptr;
    QLineEdit *m_especeField = nullptr;
    QToolButton *m_especeSuffix = nullptr;
    QListWidget *m_proposals = nullptr;
    QLineEdit *m_start = nullptr;
    QLineEdit *m_end = nullptr;
    QLabel *m_startError = nullptr;
    QLabel *m_endError = nullptr;
    QToolButton *m_startHere = nullptr;
    QToolButton *m_endHere = nullptr;
    BoundedLineEdit *m_title = nullptr;
    BoundedTextEdit *m_note = nullptr;
};

} // namespace ormelune
