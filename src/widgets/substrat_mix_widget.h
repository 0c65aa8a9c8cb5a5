#pragma once

#include "models/travaux_substrat.h"
#include "services/catalogue/substrat_service.h"

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace ormelune {

// Read-only view of a substrate mix: one row per line (a grey bullet, the
// substrate's name with its description in parentheses, the percentage in
// grey), or a single grey "-" for an empty mix. It has no action.
//
// Usage, with lines at hand:
//   auto *mix = new SubstratMixWidget(SubstratService::getMixForTravail(workUuid), this);
//   mix->setLines(otherLines);                       // shows another mix
// Usage for a tree's current substrate (its latest done "auto" work):
//   auto *mix = SubstratMixWidget::forBonsai(bonsaiUuid, this);
//   mix->reload();                                   // after the tree's works changed
class SubstratMixWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SubstratMixWidget(const QList<TravauxSubstrat> &lines = {}, QWidget *parent = nullptr);
    // Follows the tree's current mix; reload() reads it again.
    static SubstratMixWidget *forBonsai(const QString &bonsaiUuid, QWidget *parent = nullptr);

    void setLines(const QList<TravauxSubstrat> &lines);
    // With a tree: reads its current mix again (a failed read is logged and
    // shows "-"). Without one: nothing to read, the lines stay.
    void reload();

    // What the rows show, in order; empty when "-" is shown.
    QList<MixLine> shownLines() const { return m_lines; }

private:
    void rebuild();

    QString m_bonsaiUuid;
    QList<MixLine> m_lines;
    QVBoxLayout *m_layout = nullptr;
};

} // namespace ormelune
