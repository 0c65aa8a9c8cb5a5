#pragma once

#include "models/biblio_document.h"

#include <QList>
#include <QListView>
#include <QSizeF>

class QAbstractListModel;

namespace ormelune {

// The library's grid of documents: a card per document with its first-page
// thumbnail (decoded at the card's size on a worker thread), title, author,
// reading status, favourite mark and progress. Only the cards on screen are
// painted, so hundreds of documents scroll smoothly.
class DocumentGridView : public QListView
{
    Q_OBJECT

public:
    static constexpr int kGap = 10;        // around the grid and between cards
    static constexpr int kTextHeight = 90; // below the thumbnail

    explicit DocumentGridView(QWidget *parent = nullptr);

    // Card size for a grid `width` pixels wide with `columns` columns: the
    // width shared out after the gaps, and the thumbnail's height (a 70:99
    // page) plus the text below it.
    static QSizeF tileSize(double width, int columns);

    void setColumnCount(int columns);
    int columnCount() const { return m_columns; }
    void setDocuments(const QList<BiblioDocument> &documents);
    // Shows a newer copy of a document in place (its thumbnail was made).
    void replaceDocument(const BiblioDocument &document);
    int documentCount() const;
    const BiblioDocument &documentAt(int index) const;

    // Width the cards share (the view's inside, scroll bar excluded).
    int availableWidth() const;
    QSize cardSize() const { return m_card; }
    // Where the card of a document is drawn, in viewport coordinates.
    QRect cardRect(int index) const;

Q_SIGNALS:
    void documentActivated(const BiblioDocument &document);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Model;
    class Delegate;
    void relayout();

    Model *m_model = nullptr;
    int m_columns = 2;
    QSize m_card{100, 100};
};

} // namespace ormelune
