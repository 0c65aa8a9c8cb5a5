#pragma once

#include "storage/text_bounds.h"

#include <QPlainTextEdit>

namespace ormelune {

// A field of several lines that takes no more than its bound, counted as the
// grower sees characters, an emoji for several letters (it takes as long to
// lay out as those), so that the field is always laid out at once: a paste or a drop past the bound keeps its
// beginning, a key pressed when the field is full is not taken, and the grower is told. A stored text longer than the
// bound (written by another program, a species pack, an older collection) is kept whole: the field shows its beginning
// and takes no edit, and gives back the whole text.
class BoundedTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    // The bound of a text column of several lines; a field edits one column
    // and takes its bound: TextBounds::of(table, column).
    static constexpr int kDefaultLimit = TextBounds::kText;
    // How much of a text kept whole is shown.
    static constexpr int kKeptShown = 2000;

    // `fieldName`: the field's label, as the grower reads it.
    explicit BoundedTextEdit(const QString &fieldName, QWidget *parent = nullptr, int limit = kDefaultLimit);

    int limit() const { return m_limit; }
    // A stored value: one longer than the bound is kept whole, not edited.
    void setStoredText(const QString &text);
    // What the field holds: the stored text itself when it was kept whole.
    QString text() const;
    bool keepsStoredText() const { return m_keeping; }
    // "10 000 caractères au plus (un émoji compte pour 20)"
    QString boundText() const;

Q_SIGNALS:
    // Something typed, pasted or dropped was not taken whole.
    void inputCut();

protected:
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    // The characters the field still takes, the selection counted as gone.
    qsizetype room() const;
    // Whether `text` alone takes more lines than the field shows.
    bool surelyOverflows(const QString &text) const;
    // `incoming` cut to what the field takes, and the grower told when cut.
    QString fitted(const QString &incoming);

    QString m_fieldName;
    int m_limit;
    QString m_kept;
    bool m_keeping = false;
};

} // namespace ormelune
