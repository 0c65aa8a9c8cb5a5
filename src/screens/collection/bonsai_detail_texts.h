#pragma once

#include "widgets/clamped_text.h"
#include "widgets/elided_label.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace ormelune {

// Texts of the tree page that must never widen it: single lines are
// ElidedLabels, and a wrapped text is limited to a number of lines whose last
// shown line ends with an ellipsis. It breaks anywhere when a word is longer
// than the width, so a pasted address or a run of emoji stays inside the card.

// A work's comment: folded to three lines; a comment longer than 100
// characters once trimmed unfolds with "Voir plus ▼" (or a tap on the text)
// and folds again with "Voir moins ▲". A shorter one has no label, ignores
// taps and still shows at most three lines.
class ExpandableText : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFoldedLines = 3;
    static constexpr int kLongAbove = 100;

    explicit ExpandableText(const QString &text, QWidget *parent = nullptr);
    static bool isLong(const QString &text);

    bool isExpanded() const { return m_expanded; }
    void toggle();
    ClampedText *textView() const { return m_text; }
    QLabel *toggleLabel() const { return m_toggle; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ClampedText *m_text = nullptr;
    QLabel *m_toggle = nullptr;
    bool m_long = false;
    bool m_expanded = false;
};

} // namespace ormelune
