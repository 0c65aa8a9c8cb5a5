/*
 * Builds the expandable tiles for a pack's matches and candidates. Each factory sets the header at
 * once and stores a `buildDetails` closure that fills the body when the tile calls it. That
 * closure also hands the tile its buttons and spinner through `actions` and `spinner`, which are
 * therefore not set before it has run. A click does no work here: it calls the callback given by
 * the caller.
 */
#include "screens/transfer/pack_import_tiles.h"

#include "screens/transfer/compare_grid.h"
#include "screens/transfer/expand_tile.h"
#include "screens/transfer/pack_import_look.h"
#include "services/transfer/espece_pack_service.h"
#include "widgets/app_theme.h"
#include "widgets/library_look.h"
#include "widgets/line_icons.h"
#include "widgets/pill_badge.h"
#include "widgets/ui_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ormelune {

using namespace PackImportLook;

namespace PackImportTiles {

// `hasDiff()` settles the chip, the icon and the body together, so the three must keep testing the
// same thing. A match without differences gets the blue "Identique" chip, and its body is a single
// line with no button.
ExpandTile *newMatchTile(const PackMatch &m, QWidget *parent, std::function<void()> onApply)
{
    auto *chip = new PillBadge(m.hasDiff() ? QStringLiteral("Différences") : QStringLiteral("Identique"),
                               m.hasDiff() ? kOrange : kBlue);
    chip->setObjectName(QStringLiteral("matchChip"));
    // The optional is tested before it is dereferenced. A name made only of spaces counts as
    // absent and leaves the subtitle empty; any other is shown untrimmed.
    const bool hasSci = m.local.nomScientifique() && !m.local.nomScientifique()->trimmed().isEmpty();
    auto *tile =
        new ExpandTile(QStringLiteral("matchTile"), m.hasDiff() ? LineIcons::info(kOrange) : LineIcons::check(kBlue),
                       m.local.nom(), hasSci ? *m.local.nomScientifique() : QString(), true, chip, parent);
    tile->setProperty("speciesUuid", m.local.uuid());
    // `m` and `onApply` are captured by value because the closure outlives this call; a captured
    // reference could dangle by the time the details are built.
    tile->buildDetails = [m, onApply](ExpandTile *t, QVBoxLayout *details) {
        QWidget *w = details->parentWidget();
        if (!m.hasDiff()) {
            details->addWidget(
                UiHelpers::plainLabel(QStringLiteral("Aucune différence détectée."), w, AppTheme::Role::Secondary));
            // Leaves `actions` and `spinner` untouched: an identical match has nothing to apply.
            return;
        }
        for (const auto &[column, diff] : m.diffs) {
            details->addWidget(
                UiHelpers::plainLabel(EspecePackService::fieldLabel(column), w,
                                      AppTheme::css(QStringLiteral("font-weight: 700; color: @textPrimary;"))));
            details->addWidget(wrapped(QStringLiteral("  Pack : ") + diff.packValue,
                                       QStringLiteral("color: %1;").arg(kGreen.name()), w));
            // The dash stands only for a missing local value; one that is present but empty shows
            // as blank after "Local : ".
            details->addWidget(wrapped(QStringLiteral("  Local : ") + diff.localValue.value_or(QStringLiteral("—")),
                                       QStringLiteral("color: %1;").arg(kBlue.name()), w));
        }
        details->addSpacing(6);
        auto *apply = filledButton(QStringLiteral("Mettre à jour depuis le pack"),
                                   QStringLiteral("applyPackDataButton"), kBlue, w);
        // With the tile as context object, the connection ends when the tile is destroyed.
        QObject::connect(apply, &QPushButton::clicked, t, onApply);
        auto *spinner = new BusySpinner(26, w);
        details->addWidget(apply);
        details->addWidget(spinner, 0, Qt::AlignHCenter);
        t->actions = {apply};
        t->spinner = spinner;
    };
    return tile;
}

// `onKeep` and `onMerge` are the two answers to a close name, and neither is preselected. The
// closure copies the candidate, as for a match.
ExpandTile *newCandidateTile(const PackCandidate &c, QWidget *parent, std::function<void()> onKeep,
                             std::function<void()> onMerge)
{
    // Both names go into one `arg` call, which substitutes them in a single pass: a pack name
    // containing "%2" stays as it is, where chained calls would replace it with the local name.
    auto *tile = new ExpandTile(QStringLiteral("candidateTile"), compareIcon(kOrange),
                                QStringLiteral("Pack : %1  →  Local : %2").arg(c.pack.nom, c.local.nom()), c.reason,
                                false, nullptr, parent);
    tile->setProperty("packUuid", c.pack.uuid);
    tile->buildDetails = [c, onKeep, onMerge](ExpandTile *t, QVBoxLayout *details) {
        QWidget *w = details->parentWidget();
        details->addWidget(new CompareGrid(
            {
                {QStringLiteral("Nom"), c.pack.nom, c.local.nom()},
                {QStringLiteral("Nom sci."), c.pack.nomScientifique, c.local.nomScientifique()},
                {QStringLiteral("Type"), c.pack.type, c.local.type},
                {QStringLiteral("UUID"), c.pack.uuid, c.local.uuid()},
            },
            w));
        details->addSpacing(8);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        auto *keep = new QPushButton(splitIcon(kOrange.darker(110)), QStringLiteral("Garder séparé"), w);
        keep->setObjectName(QStringLiteral("keepSeparateButton"));
        keep->setCursor(Qt::PointingHandCursor);
        keep->setMinimumHeight(40);
        // `css` runs on the template first, then `arg` fills both `%1` places, text and border,
        // with the same darkened orange.
        keep->setStyleSheet(
            AppTheme::css(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1;"
                                         " border-radius: @chipRadius; padding: 6px 14px; font-weight: 600; }"
                                         "QPushButton:hover { background: @warningBackground; }"
                                         "QPushButton:disabled { color: @border; border-color: @border; }"))
                .arg(kOrange.darker(110).name()));
        auto *merge = filledButton(QStringLiteral("Fusionner"), QStringLiteral("mergeCandidateButton"), kOrange, w);
        merge->setIcon(mergeIcon(Qt::white));
        QObject::connect(keep, &QPushButton::clicked, t, onKeep);
        QObject::connect(merge, &QPushButton::clicked, t, onMerge);
        auto *spinner = new BusySpinner(26, w);
        buttons->addWidget(keep, 1);
        buttons->addWidget(merge, 1);
        buttons->addWidget(spinner, 0, Qt::AlignCenter);
        details->addLayout(buttons);
        // Both buttons are registered, so that a busy state applied to the tile's actions reaches
        // the two choices alike.
        t->actions = {keep, merge};
        t->spinner = spinner;
    };
    return tile;
}

} // namespace PackImportTiles

} // namespace ormelune
