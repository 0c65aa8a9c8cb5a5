/*
 * Shows pairs of optional values in a grid that switches between two arrangements. The constructor
 * measures once how wide the side-by-side form must be, then builds that form; each resize
 * compares the new width with this limit. relayout() deletes and rebuilds the labels when the
 * answer changes, which is why the lines are kept in m_lines.
 */
#include "screens/transfer/compare_grid.h"

#include "screens/transfer/pack_import_look.h"
#include "widgets/app_theme.h"
#include "widgets/ui_helpers.h"

#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <algorithm>

namespace ormelune {

using namespace PackImportLook;

namespace {

// One compared value: plain text, or an italic dash when there is none.
QLabel *valueLabel(const std::optional<QString> &value, const QColor &color, QWidget *parent)
{
    // The dash stands for a missing value only; an empty string stays an empty, upright label.
    QLabel *l = wrapped(
        value ? *value : QStringLiteral("—"),
        QStringLiteral("color: %1;%2").arg(color.name(), value ? QString() : QStringLiteral(" font-style: italic;")),
        parent);
    // Ignoring the width hint lets a column become narrower than a long value, so the grid can
    // shrink and reach the stacked form.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

} // namespace

CompareGrid::CompareGrid(QList<Line> lines, QWidget *parent) : QWidget(parent), m_lines(std::move(lines))
{
    setObjectName(QStringLiteral("compareGrid"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 4, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(4);
    // Needs the lines and the horizontal spacing set above, as both enter the sum.
    m_sideBySideWidth = sideBySideWidth();
    relayout(false);
}

void CompareGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout(event->size().width() < m_sideBySideWidth);
}

int CompareGrid::sideBySideWidth() const
{
    const QFontMetrics fm = fontMetrics();
    int label = 0, word = 0;
    for (const Line &l : m_lines) {
        label = std::max(label, fm.horizontalAdvance(l.label));
        for (const std::optional<QString> &v : {l.packValue, l.localValue})
            for (const QString &w : v.value_or(QString()).split(QLatin1Char(' ')))
                word = std::max(word, fm.horizontalAdvance(w));
    }
    // With a label of 60, a longest word of 200 and a spacing of 12: 60 + 2 * 208 + 24 = 500. A
    // width of 500 stays side by side, 499 stacks.
    return label + 2 * (word + 8) + 2 * m_grid->horizontalSpacing();
}

void CompareGrid::relayout(bool stacked)
{
    // m_stacked is empty at first, so the constructor's call gets through and builds.
    if (m_stacked && *m_stacked == stacked)
        return;
    m_stacked = stacked;
    UiHelpers::clearLayout(m_grid, UiHelpers::LayoutWidgets::DeleteNow);
    // Stretches outlive the removed labels; column 2 would otherwise keep its share when stacked.
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, 0);
    const auto head = [this](const QString &text, const QColor &color) {
        return UiHelpers::styledLabel(text, QStringLiteral("font-weight: 700; color: %1;").arg(color.name()), this);
    };
    const auto label = [this](const QString &text) {
        return UiHelpers::styledLabel(text, AppTheme::Role::Secondary, this);
    };
    if (!stacked) {
        m_grid->setColumnStretch(1, 1);
        m_grid->setColumnStretch(2, 1);
        m_grid->addWidget(head(QStringLiteral("Pack"), kGreen), 0, 1);
        m_grid->addWidget(head(QStringLiteral("Local"), kBlue), 0, 2);
        int row = 1;
        for (const Line &l : std::as_const(m_lines)) {
            m_grid->addWidget(label(l.label), row, 0, Qt::AlignTop);
            m_grid->addWidget(valueLabel(l.packValue, kGreen, this), row, 1);
            m_grid->addWidget(valueLabel(l.localValue, kBlue, this), row, 2);
            ++row;
        }
        return;
    }
    // Each line takes three rows across both columns: the first uses rows 1 to 3, the second
    // starts at 4.
    m_grid->setColumnStretch(1, 1);
    m_grid->addWidget(head(QStringLiteral("Pack"), kGreen), 0, 0);
    m_grid->addWidget(head(QStringLiteral("Local"), kBlue), 0, 1, Qt::AlignLeft);
    int row = 1;
    for (const Line &l : std::as_const(m_lines)) {
        QLabel *name = label(l.label);
        name->setContentsMargins(0, 4, 0, 0);
        m_grid->addWidget(name, row++, 0, 1, 2);
        m_grid->addWidget(valueLabel(l.packValue, kGreen, this), row++, 0, 1, 2);
        m_grid->addWidget(valueLabel(l.localValue, kBlue, this), row++, 0, 1, 2);
    }
}

} // namespace ormelune
