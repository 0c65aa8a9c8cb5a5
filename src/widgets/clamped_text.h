#pragma once

#include <QFont>
#include <QStringList>
#include <QWidget>

namespace ormelune {

// A grower's wrapped text, shown whole or only its first `maxLines` lines
// (0 = all), the last line shown ending with an ellipsis when text is left
// out. It breaks anywhere when a word is longer than the width, so a pasted
// address or a run of emoji stays inside its card. Only what is shown is
// laid out: the lines shown and one more to know whether text is left, and
// with no bound, at most kMostShown characters (a text stored before its
// field had a bound, or from an older collection, can be tens of thousands
// of emoji, which take seconds to lay out).
class ClampedText : public QWidget
{
    Q_OBJECT

public:
    // What a text shown whole shows at most, counted as
    // VisibleCharacters counts, a picture character for several letters.
    static constexpr int kMostShown = 10000;

    ClampedText(const QString &text, int maxLines, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setMaxLines(int maxLines);
    int maxLines() const { return m_maxLines; }
    // Lines of the text at `width`, counted no further than one past
    // `maxLines` (when set).
    int lineCountFor(int width) const;

    // Height of the text shown at `width`.
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // How many characters (code units) were laid out since the program
    // started, by every ClampedText: for the tests.
    static qint64 laidOutForTesting();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    int m_maxLines = 0;
    mutable int m_countedWidth = -1;
    mutable QFont m_countedFont;
    mutable int m_countedMaxLines = -1;
    mutable int m_countedLines = 0;
    // Where the lines counted start and how long they are, and whether text
    // is left after them: the paint that follows a count cuts the same lines.
    mutable QList<QPair<int, int>> m_countedStarts;
    mutable bool m_countedMore = false;
    mutable int m_hintWidth = -1; // of sizeHint(), until the font changes
    // The lines painted, kept for the width, font and line count they were
    // cut for: a list of cards repaints its comments at every step of a
    // scroll.
    QStringList m_painted;
    int m_paintedWidth = -1;
    QFont m_paintedFont;
    int m_paintedMaxLines = -1;
    void fitHeight();
    const QStringList &paintedLines();
};

} // namespace ormelune
