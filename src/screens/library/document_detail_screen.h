#pragma once

#include "models/biblio_document.h"
#include "models/document_topic.h"
#include "widgets/screen_page.h"

#include <QHash>
#include <QList>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ormelune {

class BoundedLineEdit;
class BoundedTextEdit;

class OverlayDialog;

// The page of one library document: its thumbnail and fields (editable),
// favourite mark, reading status and progress, its species references
// (page ranges tied to a species), reading it and deleting it.
class DocumentDetailScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit DocumentDetailScreen(const BiblioDocument &document, QWidget *parent = nullptr);

    struct PageRange
    {
        QString startError; // empty when the start page is accepted
        QString endError;
        qint64 start = 0;
        qint64 end = 0;
        bool ok() const { return startError.isEmpty() && endError.isEmpty(); }
    };
    // Reads the two page fields of a reference: 1 ≤ start ≤ end, and no page
    // beyond the document's page count when it is known; a blank end means
    // the start page.
    static PageRange readPageRange(const QString &startText, const QString &endText, std::optional<qint64> pageCount);

    const BiblioDocument &document() const { return m_doc; }
    const QList<DocumentTopic> &references() const { return m_refs; }
    bool isEditing() const { return m_editing; }

    void toggleFavorite();
    void setStatus(ReadStatus status);
    void startEditing();
    void saveEdits();
    void openReader();
    OverlayDialog *openAddReferenceDialog();
    void deleteReference(const QString &uuid);
    void deleteDocument();
    void deleteDocumentConfirmed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitTitle();
    void load();
    void rebuild();
    QWidget *buildHeader();
    QWidget *buildInfoCard();
    QWidget *buildStatusCard();
    QWidget *buildReferencesCard();
    QWidget *buildRefTile(const DocumentTopic &ref);
    QString especeNom(const QString &uuid);
    void refreshAppBar();
    // Opens the reader on the document; the page reads the document again
    // when the reader closes (the reading position has changed).
    void pushReaderPage(const BiblioDocument &document, const QString &absPdfPath);
    bool write(const std::function<qint64()> &change);

    BiblioDocument m_doc;
    QList<DocumentTopic> m_refs;
    QHash<QString, QString> m_especeNames;
    bool m_editing = false;
    QString m_loadError;

    QToolButton *m_favoriteButton = nullptr;
    QToolButton *m_editButton = nullptr;
    QToolButton *m_menuButton = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPushButton *m_readButton = nullptr;
    BoundedLineEdit *m_titleEdit = nullptr;
    BoundedLineEdit *m_authorEdit = nullptr;
    BoundedLineEdit *m_categoryEdit = nullptr;
    BoundedTextEdit *m_descEdit = nullptr;
};

} // namespace ormelune
