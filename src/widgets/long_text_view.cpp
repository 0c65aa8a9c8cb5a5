/*
 * Shows a plain text whole or cut into parts, without laying out more than the part on show.
 * `LongTextView` finds the cuts as the reader goes: `showPart` fills the label and asks `partEnd`
 * for one more boundary, kept in `m_starts`. `LongTextPart` answers the layout's questions about
 * height from a store by width, which is emptied when something it was measured with changes. Its
 * text must be set through `setPart`, as `setText` alone would leave the old heights in place.
 */
#include "widgets/long_text_view.h"

#include "utils/visible_characters.h"
#include "widgets/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>
#include <QtMath>

namespace ormelune {

LongTextPart::LongTextPart(QWidget *parent) : QLabel(parent) { }

// Defined here, where QTextDocument is a complete type; the header only declares it, and the
// unique_ptr needs the whole type to delete it.
LongTextPart::~LongTextPart() = default;

void LongTextPart::setPart(const QString &text)
{
    // Before the new text is set, since setting it can make a layout ask for heights at once.
    forget();
    setText(text);
}

void LongTextPart::forget() const
{
    m_heights.clear();
    m_measure.reset();
}

void LongTextPart::changeEvent(QEvent *event)
{
    // These change the height of the same text. The store is emptied before QLabel reacts and
    // layouts ask again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::ContentsRectChange || event->type() == QEvent::LayoutDirectionChange)
        forget();
    QLabel::changeEvent(event);
}

int LongTextPart::heightForWidth(int width) const
{
    if (!wordWrap() || textFormat() != Qt::PlainText || text().isEmpty())
        return QLabel::heightForWidth(width);
    // The label's own setters tell no one: what the heights were measured
    // with is kept beside them.
    const std::tuple<int, int, int> shape{margin(), indent(), int(alignment())};
    if (shape != m_shape) {
        forget();
        m_shape = shape;
    }
    const auto known = m_heights.constFind(width);
    if (known != m_heights.constEnd())
        return *known;
    // As QLabel measures a word-wrapped text, on a document of its own that
    // is laid out once for this width.
    const QMargins margins = contentsMargins();
    int across = 2 * margin();
    int down = across;
    // As in QLabel, a negative indent on a framed label stands for the width of an "x" less the
    // margins; without a frame it stays negative and adds nothing below.
    const int indent = this->indent() < 0 && frameWidth() > 0
        ? fontMetrics().horizontalAdvance(QLatin1Char('x')) - 2 * margin()
        : this->indent();
    if (indent > 0 && (alignment() & (Qt::AlignLeft | Qt::AlignRight)))
        across += indent;
    if (indent > 0 && (alignment() & (Qt::AlignTop | Qt::AlignBottom)))
        down += indent;
    // Built once for a text and kept: another width only needs `setTextWidth`, not a new document.
    if (!m_measure) {
        m_measure = std::make_unique<QTextDocument>();
        m_measure->setUndoRedoEnabled(false);
        m_measure->setDefaultFont(font());
        m_measure->setPlainText(text());
        QTextOption option = m_measure->defaultTextOption();
        option.setAlignment(QStyle::visualAlignment(layoutDirection(), alignment()));
        option.setWrapMode(QTextOption::WordWrap);
        m_measure->setDefaultTextOption(option);
        QTextFrameFormat frame = m_measure->rootFrame()->frameFormat();
        // The document's own margin would be counted on top of the label's margins, which are
        // added by hand below.
        frame.setMargin(0);
        m_measure->rootFrame()->setFrameFormat(frame);
    }
    // Never below 0, as QTextDocument takes a negative width to mean no wrapping at all. With a
    // margin of 4 and nothing else, a width of 300 leaves 292 for the text.
    m_measure->setTextWidth(qMax(width - across - margins.left() - margins.right(), 0));
    const int height =
        qMax(qCeil(m_measure->size().height()) + down + margins.top() + margins.bottom(), minimumSize().height());
    m_heights.insert(width, height);
    return height;
}

QSize LongTextPart::sizeHint() const
{
    if (!wordWrap() || textFormat() != Qt::PlainText || text().isEmpty())
        return QLabel::sizeHint();
    // Its width is the layout's to give (the part takes what it is given):
    // the height is told for a line of some eighty letters.
    const int width = fontMetrics().averageCharWidth() * 80;
    return {width, heightForWidth(width)};
}

QSize LongTextPart::minimumSizeHint() const
{
    if (!wordWrap() || textFormat() != Qt::PlainText || text().isEmpty())
        return QLabel::minimumSizeHint();
    // One line at least, as a word-wrapped label.
    const QMargins margins = contentsMargins();
    return {0, fontMetrics().height() + 2 * margin() + margins.top() + margins.bottom()};
}

LongTextView::LongTextView(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppTheme::kGap);
    m_label = new LongTextPart(this);
    m_label->setObjectName(QStringLiteral("longTextPart"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A word longer than a line never widens the page.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_label);
    // The last entry is an end, not the start of a known part. An empty text gives {0, 0} and
    // takes the short way below, where `m_next` stays null: that is what `isCut` and `showPart` go
    // by.
    m_starts = {0, partEnd(0)};
    if (m_starts.last() >= m_text.size()) {
        m_label->setPart(m_text);
        return;
    }
    auto *bar = new QHBoxLayout;
    bar->setSpacing(AppTheme::kGap);
    m_previous = new QPushButton(QStringLiteral("◀ Partie précédente"), this);
    m_previous->setObjectName(QStringLiteral("longTextPrevious"));
    m_where = new QLabel(this);
    m_where->setObjectName(QStringLiteral("longTextWhere"));
    AppTheme::setRole(m_where, AppTheme::Role::Note);
    m_next = new QPushButton(QStringLiteral("Lire la suite ▶"), this);
    m_next->setObjectName(QStringLiteral("longTextNext"));
    connect(m_previous, &QPushButton::clicked, this, [this] { showPart(m_part - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { showPart(m_part + 1); });
    bar->addWidget(m_previous);
    bar->addWidget(m_where, 1, Qt::AlignCenter);
    bar->addWidget(m_next);
    layout->addLayout(bar);
    // Comes last, as it needs the buttons and the part's label to exist.
    showPart(0);
}

qsizetype LongTextView::partEnd(qsizetype start) const
{
    // Takes only as much text as a part could need, so that a very long text is not gone through
    // at each cut.
    const QString rest = m_text.mid(start, kPartCharacters * VisibleCharacters::kMaxUnitsEach + 2);
    const QString part = VisibleCharacters::left(rest, kPartCharacters, kPartPictureWeight);
    if (start + part.size() >= m_text.size())
        return m_text.size();
    // A part ends after a line or a word when one ends in its last fifth.
    qsizetype cut = part.size();
    // For a part of 1500 units the search goes from 1499 down to 1201. A space at 1490 gives a cut
    // at 1491, so the space stays with this part; with none found the part is cut at 1500.
    for (qsizetype i = part.size() - 1; i > part.size() * 4 / 5; --i) {
        if (part.at(i).isSpace()) {
            cut = i + 1;
            break;
        }
    }
    // At least one unit further, or the same part would come back for ever.
    return start + qMax<qsizetype>(1, cut);
}

void LongTextView::showPart(int index)
{
    // Only parts whose end is known can be shown, so a jump beyond the next unseen part does
    // nothing.
    if (!m_next || index < 0 || index >= m_starts.size() - 1)
        return;
    m_part = index;
    const qsizetype start = m_starts.at(index);
    const qsizetype end = m_starts.at(index + 1);
    const bool last = end >= m_text.size();
    // On reaching the furthest known part, finds where the next one ends. With starts {0, 1491},
    // showing part 0 adds the end of part 1; coming back to it later adds nothing.
    if (!last && index + 2 == m_starts.size())
        m_starts.append(partEnd(end));
    m_label->setPart((index > 0 ? QStringLiteral("…") : QString()) + m_text.mid(start, end - start)
                     + (last ? QString() : QStringLiteral("…")));
    m_where->setText(QStringLiteral("Partie %1").arg(index + 1) + (last ? QStringLiteral(" (fin)") : QString()));
    m_previous->setEnabled(index > 0);
    m_next->setEnabled(!last);
}

} // namespace ormelune
