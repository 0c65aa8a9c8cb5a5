#include "widgets/shown_text.h"

#include "utils/visible_characters.h"

#include <QtMath>

#include <atomic>

namespace ormelune {

namespace {

// Lines are also measured on the threads that read the cards.
std::atomic<qint64> g_longestKept = 0;

void noteKept(qsizetype kept)
{
    qint64 known = g_longestKept.load();
    while (known < kept && !g_longestKept.compare_exchange_weak(known, kept)) {
    }
}

const QChar kEllipsis(0x2026);

// `end` moved back off the middle of a character drawn with two code units.
qsizetype wholeEnd(const QString &text, qsizetype end)
{
    if (end > 0 && end < text.size() && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return end;
}

QString keep(const QString &text, qsizetype end)
{
    end = wholeEnd(text, end);
    if (end >= text.size()) {
        noteKept(text.size());
        return text;
    }
    noteKept(end);
    return text.left(end) + kEllipsis;
}

template <typename Metrics, typename Width>
QString elidedWith(const Metrics &metrics, const QString &text, Width width)
{
    if (width <= 0)
        return {};
    // No character is narrower than a pixel but those that join others:
    // the line holds at most a width's worth. Most are far wider (an emoji
    // takes some twenty pixels, and each one measured is drawn from its
    // picture), so the start of the text is measured first, and more of it
    // only while it fits.
    const qsizetype most = qsizetype(qCeil(width)) + 1;
    for (qsizetype end = qMin(text.size(), most / 8 + 2);; end = qMin(text.size(), qMin(most, end * 4))) {
        if (end >= text.size()) {
            noteKept(text.size());
            return metrics.elidedText(text, Qt::ElideRight, width);
        }
        end = wholeEnd(text, end);
        // What is cut keeps its ellipsis even when its beginning fits.
        const QString shown = text.left(end) + kEllipsis;
        const QString elided = metrics.elidedText(shown, Qt::ElideRight, width);
        if (elided != shown || end >= most - 1) {
            noteKept(end);
            return elided;
        }
    }
}

} // namespace

QString ShownText::head(const QString &text, qsizetype most)
{
    if (text.size() <= most) {
        noteKept(text.size());
        return text;
    }
    return keep(text, VisibleCharacters::fittingEnd(text, most, VisibleCharacters::kPictureWeight));
}

QString ShownText::forWidth(const QString &text, qreal width, int lines)
{
    const qsizetype end = qsizetype(qMax(1, lines)) * (qsizetype(qCeil(qMax<qreal>(width, 0))) + 1);
    return keep(text, end);
}

QString ShownText::elided(const QFontMetrics &metrics, const QString &text, int width)
{
    return elidedWith(metrics, text, width);
}

QString ShownText::elided(const QFontMetricsF &metrics, const QString &text, qreal width)
{
    return elidedWith(metrics, text, width);
}

qreal ShownText::advance(const QFontMetricsF &metrics, const QString &text, qreal most)
{
    // No character is narrower than a pixel but those that join others; an
    // emoji is measured from its picture: the start is measured first.
    const qsizetype room = qsizetype(qCeil(qMax<qreal>(most, 0))) + 2;
    for (qsizetype end = qMin(text.size(), room / 8 + 2);; end = qMin(text.size(), qMin(room, end * 4))) {
        end = wholeEnd(text, end);
        const qreal wide = metrics.horizontalAdvance(text.left(end));
        if (end >= text.size() || wide > most || end >= room - 1) {
            noteKept(end);
            return end >= text.size() || wide > most ? wide : most + 1;
        }
    }
}

qint64 ShownText::longestKeptForTesting()
{
    return g_longestKept;
}

void ShownText::resetForTesting()
{
    g_longestKept = 0;
}

} // namespace ormelune
