/*
 * Draws a bar cut into segments proportional to a list of weights, and lets the dividers between
 * them be moved by mouse or keyboard. The weights are kept as doubles in m_w; setFlexes scales
 * them to add up to m_targetSum, and later moves preserve that sum. Mouse drags enter through
 * dragDivider and keys through stepDivider, and both end in moveDivider, which shifts weight
 * between two neighbours and emits changed. Listeners receive whole numbers from toIntFlexes,
 * while the exact weights stay inside, so small moves add up without rounding loss.
 */
#include "screens/pdf/flex_proportion_bar.h"
#include "widgets/app_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace ormelune {

namespace {

// The keyboard's stop on one handle: it draws nothing (the bar draws the
// handle) and lets the mouse through to the bar, which drags.
class HandleStop : public QWidget
{
public:
    HandleStop(FlexProportionBar *bar, int index, Qt::Orientation axis)
        : QWidget(bar), m_bar(bar), m_index(index), m_axis(axis)
    {
        setObjectName(QStringLiteral("flexHandle_%1").arg(index));
        // Reached by Tab but not by clicking.
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("Séparation %1").arg(index + 1));
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The keypad flag is masked out because Qt also sets it for ordinary arrow keys on macOS.
        // Any other modifier leaves the key to the base class.
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            const bool horizontal = m_axis == Qt::Horizontal;
            double step = 0;
            switch (event->key()) {
            case Qt::Key_Left: step = horizontal ? -1 : 0; break;
            case Qt::Key_Right: step = horizontal ? 1 : 0; break;
            case Qt::Key_Up: step = horizontal ? 0 : -1; break;
            case Qt::Key_Down: step = horizontal ? 0 : 1; break;
            case Qt::Key_PageUp: step = -10; break;
            case Qt::Key_PageDown: step = 10; break;
            default: break;
            }
            // An arrow across the bar's axis leaves the step at 0 and goes to the base class. A
            // key that does give a step is consumed even if the divider is already at its limit.
            if (step != 0) {
                m_bar->stepDivider(m_index, step);
                return;
            }
        }
        QWidget::keyPressEvent(event);
    }

private:
    FlexProportionBar *m_bar;
    int m_index;
    Qt::Orientation m_axis;
};

} // namespace

FlexProportionBar::FlexProportionBar(Qt::Orientation axis, QWidget *parent) : QWidget(parent), m_axis(axis)
{
    setObjectName("flexProportionBar");
    if (axis == Qt::Horizontal)
        setFixedHeight(38);
    else
        setFixedHeight(160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize FlexProportionBar::sizeHint() const
{
    return m_axis == Qt::Horizontal ? QSize(300, 38) : QSize(300, 160);
}

// Replaces all weights without emitting changed. An empty list becomes a single segment, and
// values of 0 or less count as 1.
void FlexProportionBar::setFlexes(const QList<int> &input)
{
    const QList<int> flexes = input.isEmpty() ? QList<int>{1} : input;
    int sum = 0;
    m_w.clear();
    for (int f : flexes) {
        const int v = f <= 0 ? 1 : f;
        sum += v;
        m_w.append(double(v));
    }
    // The sum is raised to at least 1000, so one unit is at most 0.1% of the bar: {1, 3} becomes
    // {250, 750}, while {2000, 1000} stays as it is. Scaling only ever goes up, so each weight
    // remains at least 1.
    m_targetSum = std::max(sum, 1000);
    const double ws = std::accumulate(m_w.begin(), m_w.end(), 0.0);
    if (ws > 0 && std::abs(ws - m_targetSum) > 0.01)
        for (double &w : m_w)
            w *= m_targetSum / ws;
    // There is one handle fewer than segments. Handles still needed are kept and not recreated, so
    // one with the keyboard focus does not lose it.
    while (m_handles.size() > std::max<qsizetype>(m_w.size() - 1, 0))
        delete m_handles.takeLast();
    while (m_handles.size() < m_w.size() - 1)
        m_handles.append(new HandleStop(this, int(m_handles.size()), m_axis));
    for (QWidget *h : std::as_const(m_handles))
        h->show();
    placeHandles();
    update();
}

void FlexProportionBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeHandles();
}

void FlexProportionBar::placeHandles()
{
    for (int k = 0; k < m_handles.size(); ++k) {
        const double pos = handlePos(k);
        // Room around the drawn handle for the focus ring.
        m_handles.at(k)->setGeometry(m_axis == Qt::Horizontal
                                         ? QRect(int(std::lround(pos)) - 11, height() / 2 - 13, 22, 26)
                                         : QRect(width() / 2 - 13, int(std::lround(pos)) - 11, 26, 22));
    }
}

// Rounds weights to integers of at least 1 that add up to targetSum, by handing out what flooring
// lost to the largest fractions first. Three equal weights for 1000 floor to 333 each, and the
// missing unit goes to the first: 334, 333, 333.
QList<int> FlexProportionBar::toIntFlexes(const QList<double> &weights, int targetSum)
{
    const int n = int(weights.size());
    if (n == 0)
        return {};
    const double s = std::accumulate(weights.begin(), weights.end(), 0.0);
    // Written as a negation so that a NaN sum is caught as well as zero or a negative one.
    if (!(s > 0))
        return QList<int>(n, 1);
    QList<int> out(n);
    QList<double> frac(n);
    for (int i = 0; i < n; ++i) {
        const double scaled = weights.at(i) / s * targetSum;
        out[i] = int(std::floor(scaled));
        frac[i] = scaled - out[i];
        if (out[i] < 1) {
            out[i] = 1;
            frac[i] = 0;
        }
    }
    int r = targetSum - std::accumulate(out.begin(), out.end(), 0);
    QList<int> idx(n);
    std::iota(idx.begin(), idx.end(), 0);
    if (r > 0) {
        std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return frac[a] > frac[b]; });
        for (int k = 0; r > 0; ++k, --r)
            ++out[idx[k % n]];
    } else if (r < 0) {
        // Raising small parts to 1 can overshoot. {0.1, 0.1, 9.8} for 10 gives 1, 1, 9, and the
        // unit is taken back from the last, the only part above 1. The step limit ends the loop
        // when all parts are at 1 and the target is still smaller than their count.
        std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return frac[a] < frac[b]; });
        for (int step = 0; r < 0 && step < 10000; ++step) {
            int &f = out[idx[step % n]];
            if (f > 1) {
                --f;
                ++r;
            }
        }
    }
    for (int &f : out)
        f = std::max(f, 1);
    return out;
}

double FlexProportionBar::length() const
{
    const double l = m_axis == Qt::Horizontal ? width() : height();
    // Never below 1, so callers can divide by it even before the bar has a size.
    return (std::isfinite(l) && l > 1) ? l : 1;
}

// The pixel position of the divider after segment k: weights {250, 750} on a 400-pixel bar put
// divider 0 at 100.
double FlexProportionBar::handlePos(int k) const
{
    const double s = std::accumulate(m_w.begin(), m_w.end(), 0.0);
    double acc = 0;
    for (int i = 0; i <= k; ++i)
        acc += s > 0 ? m_w.at(i) / s : 1.0 / m_w.size();
    return acc * length();
}

bool FlexProportionBar::dragDivider(int k, double d, double len)
{
    if (!(len > 1))
        return false;
    // Converts pixels to weight: 20 pixels on a 400-pixel bar with a sum of 1000 move 50 units.
    return moveDivider(k, d / len * std::accumulate(m_w.begin(), m_w.end(), 0.0));
}

bool FlexProportionBar::stepDivider(int k, double percent)
{
    return moveDivider(k, percent / 100.0 * std::accumulate(m_w.begin(), m_w.end(), 0.0));
}

// Moves `delta` from segment k + 1 to segment k, or back when negative, and returns whether
// anything changed. The pair's total stays the same, so other dividers do not shift.
bool FlexProportionBar::moveDivider(int k, double delta)
{
    if (m_w.size() < 2 || k < 0 || k + 1 >= m_w.size())
        return false;
    const double s = std::accumulate(m_w.begin(), m_w.end(), 0.0);
    if (!(s > 0) || !std::isfinite(delta))
        return false;
    double a = m_w[k] + delta;
    double b = m_w[k + 1] - delta;
    // Whatever one side lacks to reach 1 is taken from the other. From 250 and 750, a delta of
    // -300 gives -50 and 1050, corrected to 1 and 999.
    if (a < 1) {
        b -= 1 - a;
        a = 1;
    }
    if (b < 1) {
        a -= 1 - b;
        b = 1;
    }
    if (a < 1 || b < 1)
        return false;
    // A divider held at its limit repeats no signal.
    if (a == m_w[k])
        return false;
    m_w[k] = a;
    m_w[k + 1] = b;
    placeHandles();
    update();
    Q_EMIT changed(toIntFlexes(m_w, m_targetSum));
    return true;
}

void FlexProportionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::accumulate(m_w.begin(), m_w.end(), 0.0);
    const bool horizontal = m_axis == Qt::Horizontal;
    double start = 0;
    const double len = length();
    // Segments are drawn from rounded weights of at least 1, which also keeps the divisor rs above
    // zero.
    const QList<int> rounded = [&] {
        QList<int> r;
        for (double w : m_w)
            r.append(std::max(1, int(std::lround(w))));
        return r;
    }();
    const double rs = std::accumulate(rounded.begin(), rounded.end(), 0.0);
    for (int i = 0; i < m_w.size(); ++i) {
        const double part = rounded.at(i) / rs * len;
        const QRectF seg = horizontal ? QRectF(start, 0, part, height()) : QRectF(0, start, width(), part);
        p.fillRect(seg, i % 2 == 0 ? AppTheme::divider : AppTheme::border);
        p.setPen(AppTheme::textStrong);
        if (s > 0)
            p.drawText(seg, Qt::AlignCenter, QStringLiteral("%1%").arg(std::lround(m_w.at(i) / s * 100)));
        start += part;
    }
    for (int k = 0; k + 1 < m_w.size(); ++k) {
        const double pos = handlePos(k);
        const QRectF pill =
            horizontal ? QRectF(pos - 7, height() / 2.0 - 9, 14, 18) : QRectF(width() / 2.0 - 9, pos - 7, 18, 14);
        p.setPen(AppTheme::textMuted);
        p.setBrush(Qt::white);
        p.drawRoundedRect(pill, 4, 4);
    }
}

void FlexProportionBar::mousePressEvent(QMouseEvent *e)
{
    const double pos = m_axis == Qt::Horizontal ? e->position().x() : e->position().y();
    m_dragHandle = -1;
    for (int k = 0; k + 1 < m_w.size(); ++k)
        if (std::abs(pos - handlePos(k)) <= 10) {
            m_dragHandle = k;
            m_lastPos = pos;
            break;
        }
}

void FlexProportionBar::mouseMoveEvent(QMouseEvent *e)
{
    const double pos = m_axis == Qt::Horizontal ? e->position().x() : e->position().y();
    if (m_dragHandle < 0) {
        bool over = false;
        for (int k = 0; k + 1 < m_w.size(); ++k)
            over = over || std::abs(pos - handlePos(k)) <= 10;
        setCursor(over ? (m_axis == Qt::Horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor) : Qt::ArrowCursor);
        return;
    }
    // Only the distance since the last event is passed on, as the weights already include the
    // earlier part of the drag.
    dragDivider(m_dragHandle, pos - m_lastPos, length());
    m_lastPos = pos;
}

void FlexProportionBar::mouseReleaseEvent(QMouseEvent *)
{
    if (m_dragHandle < 0)
        return;
    m_dragHandle = -1;
    // Sent when a press had caught a handle, even if it did not move. Keyboard steps emit changed
    // alone.
    Q_EMIT dragFinished(toIntFlexes(m_w, m_targetSum));
}

} // namespace ormelune
