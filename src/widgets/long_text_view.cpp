#include "widgets/long_text_view.h"

#include "utils/visible_characters.h"
#include "widgets/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ormelune {

LongTextView::LongTextView(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppTheme::kGap);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("longTextPart"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A word longer than a line never widens the page.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_label);
    m_starts = {0, partEnd(0)};
    if (m_starts.last() >= m_text.size()) {
        m_label->setText(m_text);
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
    showPart(0);
}

qsizetype LongTextView::partEnd(qsizetype start) const
{
    const QString rest = m_text.mid(start, kPartCharacters * VisibleCharacters::kMaxUnitsEach + 2);
    const QString part = VisibleCharacters::left(rest, kPartCharacters, VisibleCharacters::kPictureWeight);
    if (start + part.size() >= m_text.size())
        return m_text.size();
    // A part ends after a line or a word when one ends in its last fifth.
    qsizetype cut = part.size();
    for (qsizetype i = part.size() - 1; i > part.size() * 4 / 5; --i) {
        if (part.at(i).isSpace()) {
            cut = i + 1;
            break;
        }
    }
    return start + qMax<qsizetype>(1, cut);
}

void LongTextView::showPart(int index)
{
    if (!m_next || index < 0 || index >= m_starts.size() - 1)
        return;
    m_part = index;
    const qsizetype start = m_starts.at(index);
    const qsizetype end = m_starts.at(index + 1);
    const bool last = end >= m_text.size();
    if (!last && index + 2 == m_starts.size())
        m_starts.append(partEnd(end));
    m_label->setText((index > 0 ? QStringLiteral("…") : QString()) + m_text.mid(start, end - start)
                     + (last ? QString() : QStringLiteral("…")));
    m_where->setText(QStringLiteral("Partie %1").arg(index + 1) + (last ? QStringLiteral(" (fin)") : QString()));
    m_previous->setEnabled(index > 0);
    m_next->setEnabled(!last);
}

} // namespace ormelune
