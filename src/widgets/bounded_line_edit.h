#pragma once

#include <QLineEdit>

namespace ormelune {

// A one-line field that takes no more than its bound (TextBounds), counted
// as the grower sees characters, an emoji for several letters: a paste past
// the bound keeps its beginning and the grower is told, so that the line is
// always laid out at once. The bound is told in its tooltip. A stored text
// longer than the bound is kept whole: the field shows its beginning, takes
// no edit, and value() gives the whole text back.
class BoundedLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    // How much of a text kept whole is shown.
    static constexpr int kKeptShown = 200;

    // `fieldName`: the field's label, as the grower reads it.
    BoundedLineEdit(const QString &fieldName, int bound, QWidget *parent = nullptr);

    int bound() const { return m_bound; }
    // A stored value: one longer than the bound is kept whole, not edited.
    void setStoredText(const QString &text);
    // What the field holds: the stored text itself when it was kept whole.
    // (text() is what the line shows.)
    QString value() const;
    bool keepsStoredText() const { return m_keeping; }

Q_SIGNALS:
    // Something typed or pasted was not taken whole.
    void inputCut();

private:
    void tellCut();

    QString m_fieldName;
    int m_bound;
    QString m_kept;
    bool m_keeping = false;
};

} // namespace ormelune
