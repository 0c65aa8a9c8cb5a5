#pragma once

#include <QHash>
#include <QLabel>
#include <QList>
#include <QWidget>
#include <memory>
#include <tuple>

class QTextDocument;

class QPushButton;

namespace ormelune {

// The label a LongTextView shows its part in. A word-wrapped QLabel lays its
// whole text out again for each size a layout asks of it (a dozen times as a
// sheet opens), and a line of emoji takes long to lay out: this one lays its
// text out once for each width it is asked about and keeps the heights.
class LongTextPart : public QLabel
{
    Q_OBJECT

public:
    explicit LongTextPart(QWidget *parent = nullptr);
    ~LongTextPart() override;

    void setPart(const QString &text);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void forget() const;

    mutable std::unique_ptr<QTextDocument> m_measure;
    mutable QHash<int, int> m_heights;
    mutable std::tuple<int, int, int> m_shape{0, -1, 0}; // margin, indent, alignment
};

// A grower's text on a sheet, as plain text. A short one is shown whole; a
// long one (typed before its field had a bound, from a species pack, an
// archive or an older collection) a part at a time, so that no more than a
// page is ever laid out, with buttons to the next and the previous parts.
// A part holds `kPartCharacters` letters, fewer pictures (emoji), which take
// longer to lay out and draw.
class LongTextView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPartCharacters = 1500;
    // What a picture counts for in a part: fifty emoji, as long to lay out
    // and draw as the letters of a part.
    static constexpr int kPartPictureWeight = 30;

    explicit LongTextView(const QString &text, QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    // 0 for the first part.
    int part() const { return m_part; }
    bool isCut() const { return m_next != nullptr; }
    void showPart(int index);

private:
    // Where the part after the one starting at `start` starts.
    qsizetype partEnd(qsizetype start) const;

    QString m_text;
    QList<qsizetype> m_starts; // of the parts met so far, and the end of the last one
    int m_part = 0;
    LongTextPart *m_label = nullptr;
    QLabel *m_where = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
};

} // namespace ormelune
