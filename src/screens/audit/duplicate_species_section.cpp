/*
 * Builds the part of the audit page where the grower settles species entered twice. A header and a
 * hint come first, then a card for each group of at least two sheets, with two rows that each show
 * the names, the tree count and a button. Nothing is merged here: a click hands the group and the
 * chosen row's index to the callback, and the caller does the rest. The widgets keep no link to
 * the groups they were filled from, so a change in the data or in the enabled state needs a new
 * section.
 */
#include "screens/audit/duplicate_species_section.h"

#include "screens/audit/audit_look.h"
#include "screens/audit/wrap_label.h"
#include "utils/count_text.h"
#include "widgets/app_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ormelune {

using namespace AuditLook;

namespace {

const QColor kDuplicateTitle(0xEF, 0x6C, 0x00);
const QColor kGrey(0x75, 0x75, 0x75);
const QColor kGreen(0x43, 0xA0, 0x47);

} // namespace

// All the work is done here, once. Layouts and labels hang from this widget or from a card inside
// it, so deleting the section frees them all.
DuplicateSpeciesSection::DuplicateSpeciesSection(const QList<EspeceDuplicateGroup> &groups, bool enabled,
                                                 KeepChosen keep, QWidget *parent)
    : QWidget(parent)
{
    // Given its own name because the button in the loop below is also called `keep` and hides the
    // parameter; the click handler needs the callback.
    const KeepChosen keepChosen = std::move(keep);
    setObjectName(QStringLiteral("duplicatesSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AppTheme::kGap);
    const int n = int(groups.size());
    column->addWidget(
        sectionHeader(QStringLiteral("duplicatesHeader"),
                      QStringLiteral("Espèces en doublon (%1)").arg(countText(n, QStringLiteral("groupe"))),
                      kWarning.header, copyIcon(kWarning.header), this));
    auto *hint = new WrapLabel(
        QStringLiteral("Même nom, identifiants différents. Choisissez l’espèce à conserver — l’autre sera "
                       "absorbée (bonsaïs, photos et documents réattribués)."),
        kGrey, this);
    hint->setObjectName(QStringLiteral("duplicatesHint"));
    column->addWidget(hint);

    for (const EspeceDuplicateGroup &group : groups) {
        // The rows below read indexes 0 and 1 unconditionally, so a shorter group must be skipped
        // before its card is made.
        if (group.especes.size() < 2)
            continue;
        QFrame *card = cardFrame(QStringLiteral("duplicateCard"), kWarning.background, kWarning.border, this);
        auto *rows = new QVBoxLayout(card);
        rows->setContentsMargins(14, 12, 14, 12);
        rows->setSpacing(AppTheme::kGap);
        QLabel *title = boldLabel(group.especes.first().nom(), kDuplicateTitle, 15, card);
        title->setObjectName(QStringLiteral("duplicateTitle"));
        rows->addWidget(title);
        // Only the first two sheets get a row, so the index reported is 0 or 1.
        for (int i = 0; i < 2; ++i) {
            const Espece &espece = group.especes.at(i);
            auto *divider = new QFrame(card);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(kWarning.border.name()));
            rows->addWidget(divider);

            auto *row = new QHBoxLayout;
            row->setSpacing(AppTheme::kGapLarge);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            // A scientific name that is absent or only spaces ends up empty here, and is shown as
            // a dash.
            const QString scientific = espece.nomScientifique().value_or(QString()).trimmed();
            auto *sci = new QLabel(scientific.isEmpty() ? QStringLiteral("—") : scientific, card);
            sci->setObjectName(QStringLiteral("duplicateScientific"));
            // Names are free text: without this, one holding something like <b> could be read as
            // rich text.
            sci->setTextFormat(Qt::PlainText);
            sci->setWordWrap(true);
            sci->setStyleSheet(
                AppTheme::css(QStringLiteral("font-style: italic; color: @textPrimary; background: transparent;")));
            texts->addWidget(sci);
            const QString uuid = espece.uuid();
            // The sheet as the grower named it (the names of a group differ
            // only in case, accents or spaces): which one this row is.
            auto *nameLabel = new QLabel(QStringLiteral("Fiche « %1 »").arg(espece.nom().trimmed()), card);
            nameLabel->setObjectName(QStringLiteral("duplicateName"));
            nameLabel->setTextFormat(Qt::PlainText);
            nameLabel->setWordWrap(true);
            nameLabel->setStyleSheet(
                AppTheme::css(QStringLiteral("font-size: @fontSmall; color: @textMuted; background: transparent;")));
            texts->addWidget(nameLabel);
            // The counts are matched to the sheets by position; a sheet beyond the end of that
            // list counts as 0 trees.
            const int count = i < group.bonsaiCounts.size() ? group.bonsaiCounts.at(i) : 0;
            auto *countLabel = new QLabel(treeCount(count), card);
            countLabel->setObjectName(QStringLiteral("duplicateCount"));
            // The colour goes in after the theme's names are replaced: 0 trees gives grey, 3 give
            // green.
            countLabel->setStyleSheet(
                AppTheme::css(
                    QStringLiteral("font-size: @fontSmall; font-weight: 600; color: %1; background: transparent;"))
                    .arg((count == 0 ? kGrey : kGreen).name()));
            texts->addWidget(countLabel);
            row->addLayout(texts, 1);

            auto *keep = new QPushButton(QStringLiteral("Garder celle-ci"), card);
            keep->setObjectName(QStringLiteral("keepEspeceButton"));
            // Every button has the same object name; this property tells which sheet one belongs
            // to.
            keep->setProperty("uuid", uuid);
            keep->setCursor(Qt::PointingHandCursor);
            keep->setEnabled(enabled);
            keep->setStyleSheet(AppTheme::css(
                QStringLiteral("QPushButton { background: @warningDark; color: white; padding: 8px 14px; }"
                               "QPushButton:hover { background: @warningDeep; }"
                               "QPushButton:disabled { background: @warningSoft; color: @warningBackground; }")));
            // The group and index are captured by value, since the loop's reference and the
            // caller's list may be gone when the click comes.
            connect(keep, &QPushButton::clicked, this, [keepChosen, group, i] { keepChosen(group, i); });
            row->addWidget(keep, 0, Qt::AlignVCenter);
            rows->addLayout(row);
        }
        column->addWidget(card);
    }
}

} // namespace ormelune
