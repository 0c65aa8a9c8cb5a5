/*
 * Turns a list of substrate lines into rows of labels. Every change takes one path: setLines()
 * formats the lines through SubstratService and stores the result, then rebuild() replaces the
 * rows from it. A widget made by forBonsai() also keeps a tree's uuid, with which reload() fetches
 * the mix before handing it to setLines().
 */
#include "widgets/substrat_mix_widget.h"

#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/ui_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <exception>

namespace ormelune {

namespace {

QLabel *greyLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    AppTheme::setRole(label, AppTheme::Role::Muted);
    return label;
}

} // namespace

SubstratMixWidget::SubstratMixWidget(const QList<TravauxSubstrat> &lines, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("substratMix"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    setLines(lines);
}

SubstratMixWidget *SubstratMixWidget::forBonsai(const QString &bonsaiUuid, QWidget *parent)
{
    // Starts on an empty mix; the uuid has to be set before reload(), which returns at once
    // without one.
    auto *widget = new SubstratMixWidget({}, parent);
    widget->m_bonsaiUuid = bonsaiUuid;
    widget->reload();
    return widget;
}

void SubstratMixWidget::setLines(const QList<TravauxSubstrat> &lines)
{
    m_lines = SubstratService::formatMixAsLines(lines);
    rebuild();
}

void SubstratMixWidget::reload()
{
    if (m_bonsaiUuid.isEmpty())
        return;
    // Stays empty when no work is found or the read throws, so the rows shown before give way to
    // "-" rather than pass for current.
    QList<TravauxSubstrat> mix;
    try {
        if (const auto last = SubstratService::getLastAutoSubstrat(m_bonsaiUuid))
            mix = last->mix;
    } catch (const std::exception &e) {
        LOG_DEV(Warning,
                QStringLiteral("⚠️ Substrat du bonsaï %1 illisible : %2")
                    .arg(m_bonsaiUuid, QString::fromUtf8(e.what())));
    }
    setLines(mix);
}

void SubstratMixWidget::rebuild()
{
    // Rows are appended below, so the old ones go first or both mixes would be listed.
    UiHelpers::clearLayout(m_layout, UiHelpers::LayoutWidgets::DeleteNow);
    if (m_lines.isEmpty()) {
        QLabel *dash = greyLabel(QStringLiteral("-"), this);
        dash->setObjectName(QStringLiteral("substratMixEmpty"));
        m_layout->addWidget(dash);
        return;
    }
    for (const MixLine &line : m_lines) {
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("substratMixRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        h->addWidget(greyLabel(QStringLiteral("• "), row), 0, Qt::AlignTop);
        auto *label = new QLabel(line.label, row);
        label->setObjectName(QStringLiteral("substratMixLabel"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        // The label takes all the spare width and wraps; bullet and percentage keep theirs and
        // stay level with its first line.
        h->addWidget(label, 1);
        if (!line.pct.isEmpty()) {
            QLabel *pct = greyLabel(line.pct, row);
            pct->setObjectName(QStringLiteral("substratMixPct"));
            h->addWidget(pct, 0, Qt::AlignTop);
        }
        m_layout->addWidget(row);
    }
}

} // namespace ormelune
