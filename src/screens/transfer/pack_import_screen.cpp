/*
 * Lets the grower choose a pack of species, compares it with the local base and applies the parts
 * agreed to. pickFile() stores the path and calls analyze(), which works off the interface thread;
 * its outcome lands in m_result or m_error, and rebuildResult() draws the page from them. Changes
 * to the base go through confirmThenApply(), which asks, marks the step as busy, runs it together
 * with a fresh analysis, then redraws. The flags m_picking, m_analysing, m_applying and m_asking
 * and the key m_processing say what is under way. Widgets don't follow these members by
 * themselves, so a refresh has to come after each change.
 */
#include "screens/transfer/pack_import_screen.h"

#include "platform/pickers.h"
#include "screens/transfer/expand_tile.h"
#include "screens/transfer/pack_import_look.h"
#include "screens/transfer/pack_import_tiles.h"
#include "services/transfer/espece_pack_service.h"
#include "services/transfer/transfer_messages.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/elided_label.h"
#include "widgets/failure_text.h"
#include "widgets/library_look.h"
#include "widgets/line_icons.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"
#include "widgets/ui_helpers.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

using namespace PackImportLook;
using PackImportTiles::newCandidateTile;
using PackImportTiles::newMatchTile;

namespace {

constexpr int kContentMaxWidth = 820;

// What the file picker gave: a path, a failure to tell, or neither when the
// grower cancelled.
struct Picked
{
    std::optional<QString> path;
    std::optional<QString> failure;
};

QString quoted(const QString &text)
{
    return QStringLiteral("« %1 »").arg(text);
}

// A section title in its colour with its count, and an optional line below.
QWidget *sectionHeader(const QString &name, const QIcon &icon, const QString &title, qsizetype count,
                       const QColor &color, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(2, 10, 2, 2);
    row->setSpacing(AppTheme::kGap);
    row->addWidget(iconLabel(icon, 20, w));
    auto *label = UiHelpers::plainLabel(
        QStringLiteral("%1 (%2)").arg(title).arg(count), w,
        AppTheme::css(QStringLiteral("font-size: @fontSubtitle; font-weight: 700; color: %1;")).arg(color.name()));
    label->setObjectName(name + QStringLiteral("Title"));
    row->addWidget(label, 1);
    return w;
}

} // namespace

// buildUi() comes first because the refreshes write to the widgets it makes. They also give the
// page its opening state: without a path, an error or a result, the file box, the error card and
// the result section are hidden.
PackImportScreen::PackImportScreen(QWidget *parent) : ScreenPage(QStringLiteral("Importer un pack d’espèces"), parent)
{
    setObjectName(QStringLiteral("packImportScreen"));
    buildUi();
    refreshPicker();
    refreshStatus();
    rebuildResult();
}

PackImportScreen::~PackImportScreen() = default;

// Makes the parts that live as long as the screen; the refresh methods later show, hide or fill
// them. The content of m_resultSection is not made here but by rebuildResult(), each time the
// result changes.
void PackImportScreen::buildUi()
{
    auto *outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(body());
    scroll->setObjectName(QStringLiteral("packImportScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page is resized to the width of the view, so there is nothing to scroll sideways, and
    // long texts have to wrap or be elided.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    auto *centring = new QHBoxLayout(page);
    centring->setContentsMargins(16, 16, 16, 24);
    auto *content = new QWidget(page);
    content->setMaximumWidth(kContentMaxWidth);
    centring->addWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // The picker card.
    QFrame *picker =
        card(QStringLiteral("pickerCard"), AppTheme::hex(AppTheme::card), AppTheme::hex(AppTheme::divider), content);
    auto *pickerColumn = new QVBoxLayout(picker);
    pickerColumn->setContentsMargins(16, 14, 16, 16);
    pickerColumn->setSpacing(10);
    pickerColumn->addWidget(UiHelpers::plainLabel(
        QStringLiteral("Fichier pack (.json)"), picker,
        AppTheme::css(QStringLiteral("font-size: @fontSubtitle; font-weight: 700; color: @secondaryDark;"))));
    pickerColumn->addWidget(UiHelpers::plainLabel(
        QStringLiteral("Sélectionnez un fichier pack d’espèces au format JSON."), picker, AppTheme::Role::Secondary));
    m_fileBox = card(QStringLiteral("pickedFileBox"), AppTheme::hex(AppTheme::surface),
                     AppTheme::hex(AppTheme::sandLight), picker);
    auto *fileRow = new QHBoxLayout(m_fileBox);
    fileRow->setContentsMargins(12, 8, 12, 8);
    fileRow->setSpacing(10);
    fileRow->addWidget(
        iconLabel(LineIcons::document(AppTheme::secondary, QStringLiteral("JSON"), false), 22, m_fileBox));
    m_fileName = new ElidedLabel({}, m_fileBox);
    m_fileName->setObjectName(QStringLiteral("pickedFileName"));
    m_fileName->setStyleSheet(AppTheme::css(QStringLiteral("color: @textPrimary; font-weight: 600;")));
    fileRow->addWidget(m_fileName, 1);
    pickerColumn->addWidget(m_fileBox);
    // The button starts without a text. refreshPicker() gives it one, which depends on whether a
    // file has been chosen.
    m_pickButton = filledButton(QString(), QStringLiteral("pickFileButton"), AppTheme::secondary, picker);
    m_pickSpinner = addSpinner(m_pickButton, Qt::white);
    connect(m_pickButton, &QPushButton::clicked, this, &PackImportScreen::pickFile);
    pickerColumn->addWidget(m_pickButton);
    column->addWidget(picker);

    // Analysis under way.
    m_analysingRow = new QWidget(content);
    m_analysingRow->setObjectName(QStringLiteral("analysingRow"));
    auto *analysing = new QHBoxLayout(m_analysingRow);
    analysing->setContentsMargins(4, 4, 4, 4);
    analysing->addStretch(1);
    analysing->addWidget(new BusySpinner(22, m_analysingRow));
    analysing->addWidget(
        UiHelpers::styledLabel(QStringLiteral("Analyse en cours…"), AppTheme::Role::Secondary, m_analysingRow));
    analysing->addStretch(1);
    column->addWidget(m_analysingRow);

    // The error card.
    m_errorCard = card(QStringLiteral("errorCard"), AppTheme::hex(AppTheme::errorBackground), kRed.name(), content);
    auto *errorRow = new QHBoxLayout(m_errorCard);
    errorRow->setContentsMargins(14, 12, 14, 12);
    errorRow->setSpacing(10);
    errorRow->addWidget(iconLabel(errorIcon(kRed), 22, m_errorCard), 0, Qt::AlignTop);
    m_errorLabel = wrapped(QString(), AppTheme::css(QStringLiteral("color: @errorDeep;")), m_errorCard);
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    errorRow->addWidget(m_errorLabel, 1);
    column->addWidget(m_errorCard);

    m_resultSection = new QWidget(content);
    m_resultSection->setObjectName(QStringLiteral("resultSection"));
    m_resultLayout = new QVBoxLayout(m_resultSection);
    m_resultLayout->setContentsMargins(0, 0, 0, 0);
    m_resultLayout->setSpacing(AppTheme::kGap);
    column->addWidget(m_resultSection);
    // The stretch takes the height left over, so the cards keep to the top of a tall window.
    column->addStretch(1);

    scroll->setWidget(page);
}

// Draws the picker card from m_path and the busy flags, and must run after a change to one of
// them.
void PackImportScreen::refreshPicker()
{
    m_fileBox->setVisible(m_path.has_value());
    if (m_path) {
        m_fileName->setText(QFileInfo(*m_path).fileName());
        // The label shows the bare file name, shortened if need be; the tooltip gives the full
        // path, which tells apart two packs of the same name.
        m_fileName->setToolTip(*m_path);
    }
    m_pickButton->setText(m_path ? QStringLiteral("Changer de fichier") : QStringLiteral("Choisir un fichier"));
    setSpinning(m_pickButton, m_pickSpinner, LibraryLook::folder(Qt::white), m_picking);
    // The button is off under the same three conditions that make pickFile() return at once, so
    // both places have to change together.
    m_pickButton->setEnabled(!m_picking && !m_analysing && !m_applying);
}

// Shows the analysis row and the error card as m_analysing and m_error stand. Without an error the
// text is emptied too, so an old message can't linger in the hidden card.
void PackImportScreen::refreshStatus()
{
    m_analysingRow->setVisible(m_analysing);
    m_errorCard->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
}

// Brings the pick button, the import button and the tiles in line with the steps under way,
// without rebuilding them.
void PackImportScreen::refreshBusy()
{
    refreshPicker();
    // The import button exists only while the result has species to add; clearResult() sets the
    // pointer to null with the old page.
    if (m_importButton) {
        m_importButton->setEnabled(!m_applying);
        setSpinning(m_importButton, m_importSpinner, LineIcons::plus(Qt::white), m_applying);
    }
    for (const auto &refresh : std::as_const(m_tileRefreshers))
        refresh();
}

void PackImportScreen::clearResult()
{
    // The old tiles leave the page at once; the one whose button started
    // this is deleted only once its click has returned.
    UiHelpers::clearLayout(m_resultLayout, UiHelpers::LayoutWidgets::DetachThenDeleteLater);
    // The widgets behind these pointers are on their way to deletion, and refreshBusy() would
    // otherwise reach into them. The refreshers go as well, or each rebuild would add a new set to
    // the old one.
    m_importButton = nullptr;
    m_importSpinner = nullptr;
    m_tileRefreshers.clear();
}

// Draws the whole result again from m_result, or hides the section when there is none. The fixed
// order is the pack card, the import button, the notice of an up-to-date base, then the three
// sections, each of which adds nothing when its list is empty.
void PackImportScreen::rebuildResult()
{
    clearResult();
    m_resultSection->setVisible(m_result.has_value());
    if (m_result) {
        const PackAnalysisResult &r = *m_result;
        addPackCard(r);
        if (!r.toAdd.isEmpty()) {
            m_importButton =
                filledButton(QStringLiteral("Importer ") + countText(r.toAdd.size(), QStringLiteral("espèce")),
                             QStringLiteral("importAdditionsButton"), kGreen, m_resultSection);
            m_importSpinner = addSpinner(m_importButton, Qt::white);
            connect(m_importButton, &QPushButton::clicked, this, &PackImportScreen::applyAdditions);
            m_resultLayout->addWidget(m_importButton);
        }
        if (r.isEmpty()) {
            QFrame *empty = card(QStringLiteral("emptyCard"), AppTheme::hex(AppTheme::subtle),
                                 AppTheme::hex(AppTheme::divider), m_resultSection);
            auto *emptyRow = new QHBoxLayout(empty);
            emptyRow->setContentsMargins(16, 14, 16, 14);
            emptyRow->addWidget(UiHelpers::plainLabel(
                QStringLiteral("Aucune espèce à ajouter — votre base est déjà à jour avec ce pack."), empty,
                AppTheme::Role::Secondary));
            m_resultLayout->addWidget(empty);
        }
        addToAddSection(r.toAdd);
        addMatchesSection(r.matches);
        addCandidatesSection(r.candidates);
    }
    // New widgets know nothing of a step that is already running, so the busy state is applied to
    // them last. This also refreshes the picker card.
    refreshBusy();
}

void PackImportScreen::addPackCard(const PackAnalysisResult &r)
{
    QFrame *packCard = card(QStringLiteral("packCard"), AppTheme::hex(AppTheme::tintLight),
                            AppTheme::hex(AppTheme::tintStrong), m_resultSection);
    auto *packColumn = new QVBoxLayout(packCard);
    packColumn->setContentsMargins(16, 12, 16, 12);
    packColumn->setSpacing(4);
    auto *packTitle = UiHelpers::plainLabel(
        QStringLiteral("Pack : ") + r.meta.packId, packCard,
        AppTheme::css(QStringLiteral("font-size: @fontSubtitle; font-weight: 700; color: @secondaryDark;")));
    packTitle->setObjectName(QStringLiteral("packTitle"));
    packColumn->addWidget(packTitle);
    QString line = QStringLiteral("Version ") + r.meta.version;
    // The date is optional in a pack; without it the line goes straight from the version to the
    // number of species.
    if (r.meta.date)
        line += QStringLiteral(" — ") + *r.meta.date;
    line += QStringLiteral(" — ") + countText(r.meta.speciesCount, QStringLiteral("espèce"));
    auto *packLine = UiHelpers::plainLabel(line, packCard, AppTheme::Role::Secondary);
    packLine->setObjectName(QStringLiteral("packVersion"));
    packColumn->addWidget(packLine);
    if (r.meta.skippedCount > 0) {
        const int n = r.meta.skippedCount;
        // arg() fills all places marked %2 at once, so a single plural ending serves both the noun
        // and the participle.
        auto *skipped =
            UiHelpers::plainLabel(QStringLiteral("%1 entrée%2 ignorée%2 : uuid ou nom absent, vide ou illisible.")
                                      .arg(n)
                                      .arg(pluralEnding(n)),
                                  packCard, QStringLiteral("color: %1;").arg(kOrange.darker(120).name()));
        skipped->setObjectName(QStringLiteral("packSkipped"));
        packColumn->addWidget(skipped);
    }
    m_resultLayout->addWidget(packCard);
}

// `total` is the length of the whole list, not the number of lines shown. At kShownPerSection or
// below nothing is added; with 3 entries beyond it, the line counts 3.
void PackImportScreen::addSectionMore(qsizetype total)
{
    // The rest of a long section is counted, not listed.
    if (total <= kShownPerSection)
        return;
    const qsizetype rest = total - kShownPerSection;
    auto *more = UiHelpers::plainLabel(
        QStringLiteral("… et %1 autre%2, listée%2 quand celles-ci seront réglées.").arg(rest).arg(pluralEnding(rest)),
        m_resultSection, QStringLiteral("color: %1; font-style: italic; padding: 4px 14px;").arg(kGrey.name()));
    more->setObjectName(QStringLiteral("sectionMore"));
    m_resultLayout->addWidget(more);
}

// Lists the names for reading, without a button per line. The import button above takes the whole
// of toAdd, including the entries this list leaves out beyond kShownPerSection.
void PackImportScreen::addToAddSection(const QList<EspecePack> &toAdd)
{
    if (toAdd.isEmpty())
        return;
    QWidget *parent = m_resultSection;
    m_resultLayout->addWidget(sectionHeader(QStringLiteral("toAddHeader"), LineIcons::plus(kGreen),
                                            QStringLiteral("À ajouter"), toAdd.size(), kGreen, parent));
    QFrame *list =
        card(QStringLiteral("toAddList"), AppTheme::hex(AppTheme::card), AppTheme::hex(AppTheme::divider), parent);
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 4, 0, 4);
    listColumn->setSpacing(0);
    for (qsizetype i = 0; i < toAdd.size() && i < kShownPerSection; ++i) {
        const EspecePack &p = toAdd.at(i);
        auto *line = new QWidget(list);
        line->setObjectName(QStringLiteral("toAddLine"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(14, 6, 14, 6);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *nom = UiHelpers::plainLabel(
            p.nom, line, AppTheme::css(QStringLiteral("font-size: @fontBodyLarge; color: @textPrimary;")));
        nom->setObjectName(QStringLiteral("toAddName"));
        texts->addWidget(nom);
        // A scientific name that is missing or made of blanks gets no line, so no empty gap opens
        // under the name.
        if (p.nomScientifique && !p.nomScientifique->trimmed().isEmpty())
            texts->addWidget(UiHelpers::plainLabel(*p.nomScientifique, line,
                                                   QStringLiteral("color: %1; font-style: italic;").arg(kGrey.name())));
        row->addLayout(texts, 1);
        row->addWidget(iconLabel(newItemIcon(kGreen), 20, line), 0, Qt::AlignVCenter);
        listColumn->addWidget(line);
    }
    m_resultLayout->addWidget(list);
    addSectionMore(toAdd.size());
}

// Ties a tile to the screen's state through `key`, which has to be the same text that the tile's
// step passes to confirmThenApply() as its busy key: "m:" with the local uuid for a match, "c:"
// with the pack's uuid for a candidate. With differing keys the tile would not recognise its own
// step as the one running. m_expanded is left alone by clearResult(), which is how an open tile is
// remembered.
void PackImportScreen::trackTile(ExpandTile *tile, const QString &key)
{
    // The tile opens again after a rebuild when the grower had opened it,
    // and follows the busy state.
    tile->onToggled = [this, key](bool expanded) {
        if (expanded)
            m_expanded.insert(key);
        else
            m_expanded.remove(key);
    };
    if (m_expanded.contains(key))
        tile->setExpanded(true);
    // The refresher doesn't own the tile. The guarded pointer turns null when the tile is
    // destroyed, and the refresher then does nothing.
    QPointer<ExpandTile> guard(tile);
    m_tileRefreshers.append([this, guard, key] {
        if (guard)
            guard->refreshBusy(m_processing == key, tileBusy());
    });
    // Run once straight away, so the tile joins the page already showing the present busy state.
    m_tileRefreshers.last()();
    m_resultLayout->addWidget(tile);
}

void PackImportScreen::addMatchesSection(const QList<PackMatch> &matches)
{
    if (matches.isEmpty())
        return;
    m_resultLayout->addWidget(sectionHeader(QStringLiteral("matchesHeader"), LineIcons::check(kBlue),
                                            QStringLiteral("Déjà présentes"), matches.size(), kBlue, m_resultSection));
    for (qsizetype i = 0; i < matches.size() && i < kShownPerSection; ++i) {
        const PackMatch &m = matches.at(i);
        // `m` refers to an entry inside m_result, which the next analysis replaces. The button's
        // callback therefore captures a copy, which stays valid however long the tile or its
        // question lives.
        trackTile(newMatchTile(m, m_resultSection, [this, m] { applyPackData(m); }),
                  QStringLiteral("m:") + m.local.uuid());
    }
    addSectionMore(matches.size());
}

void PackImportScreen::addCandidatesSection(const QList<PackCandidate> &candidates)
{
    if (candidates.isEmpty())
        return;
    QWidget *parent = m_resultSection;
    m_resultLayout->addWidget(sectionHeader(QStringLiteral("candidatesHeader"), compareIcon(kOrange),
                                            QStringLiteral("À examiner — noms proches"), candidates.size(), kOrange,
                                            parent));
    m_resultLayout->addWidget(UiHelpers::plainLabel(
        QStringLiteral("UUID différents — probablement la même espèce. Aucune action automatique."), parent,
        AppTheme::css(QStringLiteral("color: @textSecondary; padding: 0 2px 4px 30px;"))));
    for (qsizetype i = 0; i < candidates.size() && i < kShownPerSection; ++i) {
        const PackCandidate &c = candidates.at(i);
        // A candidate offers two ways out, each with its own copy of the entry: the first callback
        // adds the pack's species beside the local one, the second merges the two. Both steps use
        // this tile's key, so whichever runs marks the same tile.
        trackTile(newCandidateTile(
                      c, parent, [this, c] { importSeparate(c); }, [this, c] { mergeCandidate(c); }),
                  QStringLiteral("c:") + c.pack.uuid);
    }
    addSectionMore(candidates.size());
}

// Opens the file picker, and goes straight on to the analysis when a file was chosen. A request
// made while picking, analysing or importing is ignored.
void PackImportScreen::pickFile()
{
    if (m_picking || m_analysing || m_applying)
        return;
    // The flag is set before rebuildResult(), whose closing refreshBusy() then disables the button
    // and starts its spinner. The earlier result and error leave the page before the picker opens.
    m_picking = true;
    m_result.reset();
    m_error.reset();
    rebuildResult();
    refreshStatus();
    ScreenJob::startHere<Picked>(
        this,
        [] {
            Picked picked;
            try {
                const QStringList files =
                    Pickers::pickFiles(QStringLiteral("Choisir un pack d’espèces"), {QStringLiteral("json")}, false);
                // No file means a cancel: path and failure both stay empty, and nothing is
                // reported.
                if (files.isEmpty())
                    return picked;
                // A file without a usable path is a failure to tell, unlike a cancel.
                if (files.first().trimmed().isEmpty())
                    picked.failure = QStringLiteral("Impossible de lire le chemin du fichier.");
                else
                    picked.path = files.first();
            } catch (const std::exception &e) {
                picked.failure = QStringLiteral("Erreur lors de la sélection : ") + TransferMessages::reason(e);
            }
            return picked;
        },
        [this](const ScreenJob::Outcome<Picked> &got) {
            // An outcome without a value is treated like a cancel, as an empty Picked holds
            // neither a path nor a failure.
            const Picked picked = got.value.value_or(Picked{});
            m_picking = false;
            // m_path changes only when a file was really chosen, so a cancel or a failure keeps
            // the name of the previous one. m_error is overwritten in all cases, which also clears
            // it.
            if (picked.path)
                m_path = picked.path;
            m_error = picked.failure;
            refreshPicker();
            refreshStatus();
            // This comes last, once m_picking is down and the new path is shown, because analyze()
            // sets its own flag and refreshes the page again.
            if (picked.path)
                analyze();
        });
}

// Runs on a worker, called from analyze() and again after a successful step. It uses nothing of
// the screen but the path it is given. Standard exceptions become a text, so the caller gets
// either a result or an error.
PackImportScreen::Analysis PackImportScreen::analyse(const QString &path)
{
    Analysis analysis;
    try {
        analysis.result = EspecePackService::analyzePack(path);
    } catch (const PackFormatError &e) {
        // A format error brings a message that is shown as it stands; other exceptions get a
        // prefix saying which step failed.
        analysis.error = e.message();
    } catch (const std::exception &e) {
        analysis.error = QStringLiteral("Erreur lors de l’analyse : ") + TransferMessages::reason(e);
    }
    return analysis;
}

// Stores both halves together, so a failed analysis also removes the previous result. Nothing is
// redrawn here: the caller has to follow with refreshStatus() and rebuildResult().
void PackImportScreen::show(const Analysis &analysis)
{
    m_result = analysis.result;
    m_error = analysis.error;
}

// Analyses the chosen file again from scratch; without one it does nothing. The old result leaves
// the page first, so its tiles can't be used while the new one is being worked out.
void PackImportScreen::analyze()
{
    if (!m_path)
        return;
    m_analysing = true;
    m_error.reset();
    m_result.reset();
    rebuildResult();
    refreshStatus();
    refreshPicker();
    // The worker gets its own copy of the path, since m_path belongs to the interface thread.
    ScreenJob::start<Analysis>(
        this, [path = *m_path] { return analyse(path); },
        [this](const ScreenJob::Outcome<Analysis> &got) {
            // If the job ended without a value, the reason it gives is turned into an ordinary
            // analysis error, so the page has one way to show a failure.
            show(got.value.value_or(Analysis{{}, QStringLiteral("Erreur lors de l’analyse : ") + got.reason}));
            // The flag goes down before the two redraws, because they read it: refreshStatus()
            // hides the analysis row and rebuildResult() enables the pick button again.
            m_analysing = false;
            refreshStatus();
            rebuildResult();
        });
}

// The common path of the four changes to the base. An empty `busyKey` stands for the import of all
// additions, tracked by m_applying; otherwise it is the key of the tile concerned, kept in
// m_processing. `work` runs off the interface thread, so it must hold copies of what it needs and
// touch no widget. It reports through Told, or throws, in which case the reason is shown after
// `failurePrefix`.
void PackImportScreen::confirmThenApply(const ConfirmDialog::Question &question, const QString &busyKey,
                                        const QString &failurePrefix, std::function<Told()> work)
{
    // The additions wait only for each other; a tile's step for any step.
    const auto refused = [this, busyKey] { return m_asking || (busyKey.isEmpty() ? m_applying : tileBusy()); };
    if (refused())
        return;
    // Raised before the dialog opens, because the answer lowers it again. Until then a click on
    // another step is refused.
    m_asking = true;
    const bool asked =
        ConfirmDialog::open(this, question, [this, refused, busyKey, failurePrefix, work = std::move(work)](bool yes) {
            // Lowered before refused() is asked again: that test looks at m_asking too, and would
            // turn down every yes if it were still set.
            m_asking = false;
            // The check is repeated because another step may have begun while the question was
            // open.
            if (!yes || refused())
                return;
            // From here to the end of the job the step counts as running; refreshBusy() shows it
            // on the page. The same test on `busyKey` undoes it below, so the two have to stay
            // matched.
            if (busyKey.isEmpty())
                m_applying = true;
            else
                m_processing = busyKey;
            refreshBusy();
            // The step and the fresh analysis that follows its success run
            // off the interface thread, one after the other.
            ScreenJob::start<Told>(
                this,
                [work, failurePrefix, path = m_path] {
                    Told told;
                    try {
                        told = work();
                    } catch (const std::exception &e) {
                        // A throw skips the fresh analysis, so the result already on the page is
                        // kept.
                        return Told{false, failurePrefix + TransferMessages::reason(e)};
                    }
                    // A successful step changes what the pack has left to offer, so it is compared
                    // anew with the base. A step that reports failure leaves told.analysis empty.
                    if (told.done && path)
                        told.analysis = analyse(*path);
                    return told;
                },
                [this, busyKey, failurePrefix](const ScreenJob::Outcome<Told> &got) {
                    const Told told = got.value ? *got.value : Told{false, failurePrefix + failureText(got.failure)};
                    if (told.done) {
                        showSuccessSnackBar(this, told.text);
                        // The step can succeed and the analysis after it fail. The success is
                        // still announced, and show() then puts the analysis error on the page in
                        // place of the result.
                        if (told.analysis)
                            show(*told.analysis);
                    } else {
                        showErrorSnackBar(this, told.text);
                    }
                    // The step is marked as finished before rebuildResult(), which creates the
                    // buttons and tiles according to these flags; in the other order they would
                    // come up disabled.
                    if (busyKey.isEmpty())
                        m_applying = false;
                    else
                        m_processing.clear();
                    refreshStatus();
                    rebuildResult();
                });
        });
    if (!asked)
        m_asking = false; // another question is open over the window
}

void PackImportScreen::applyAdditions()
{
    // The import button is made only for a result with additions, but m_result may be empty by the
    // time this runs, and the lines below read from it.
    if (!m_result || m_result->toAdd.isEmpty())
        return;
    // The list and the pack's name are copied out, as the worker uses them while m_result may be
    // replaced.
    const QList<EspecePack> toAdd = m_result->toAdd;
    const QString packId = m_result->meta.packId;
    const qsizetype n = toAdd.size();
    // The number goes in first, then the plural ending and the pack's name in one call: arg() with
    // several texts replaces them in a single pass, so a percent sign in the pack's name isn't
    // read as a placeholder. The empty key after the question marks this as the import of all
    // additions.
    confirmThenApply(
        {QStringLiteral("Confirmer l’import"),
         QStringLiteral("Ajouter %1 espèce%2 depuis le pack %3 ?\n\nAucune espèce existante ne sera modifiée.")
             .arg(n)
             .arg(pluralEnding(n), quoted(packId)),
         QStringLiteral("Importer")},
        {}, QStringLiteral("Erreur lors de l’import : "), [toAdd, packId] {
            // The message tells how many species were added, which may be fewer than the number in
            // the question: with 5 asked for and 3 returned, it announces 3. Zero counts as a
            // failure, so no fresh analysis follows.
            const int count = EspecePackService::applyAdditions(toAdd, packId);
            if (count > 0)
                return Told{true,
                            countText(count, QStringLiteral("espèce importée"), QStringLiteral("espèces importées"))
                                + QStringLiteral(" avec succès.")};
            return Told{false,
                        QStringLiteral("Erreur lors de l’import : aucune espèce n’a été ajoutée, leurs "
                                       "identifiants ou leurs noms existent déjà dans votre base.")};
        });
}

// Replaces the differing fields of a species that the base already has with the pack's values. The
// question names those fields, so the grower sees what will be overwritten before agreeing.
void PackImportScreen::applyPackData(const PackMatch &match)
{
    if (!m_result)
        return;
    const QString packId = m_result->meta.packId;
    // The fields by the names the grower reads on the sheet, not the stored keys.
    QStringList fields;
    // The first half of each difference is the stored key, and fieldLabel() turns it into the name
    // shown.
    for (const auto &diff : match.diffs)
        fields.append(EspecePackService::fieldLabel(diff.first));
    confirmThenApply(
        {QStringLiteral("Mettre à jour depuis le pack"),
         QStringLiteral("Les données du pack vont remplacer les valeurs locales pour %1.\n\nChamps mis à jour : %2.\n\n"
                        "Vos bonsaïs, photos et documents ne sont pas affectés.")
             .arg(quoted(match.local.nom()), fields.join(QStringLiteral(", "))),
         QStringLiteral("Mettre à jour")},
        QStringLiteral("m:") + match.local.uuid(), QStringLiteral("Erreur lors de la mise à jour : "), [match, packId] {
            // Nothing is returned to test here: the step has succeeded unless the call throws, and
            // confirmThenApply() deals with that.
            EspecePackService::applyPackData(match.local, match.pack, packId);
            return Told{true, QStringLiteral("%1 mis à jour depuis le pack.").arg(quoted(match.local.nom()))};
        });
}

// Merges a local species with the pack's entry of a similar name. The question can't be undone
// once agreed to, hence its cautious tone and the cancel text given explicitly.
void PackImportScreen::mergeCandidate(const PackCandidate &candidate)
{
    if (!m_result)
        return;
    const QString packId = m_result->meta.packId;
    confirmThenApply(
        {QStringLiteral("Confirmer la fusion"),
         QStringLiteral(
             "L’espèce locale %1 va adopter l’UUID canonique du pack.\n\nTous vos bonsaïs, photos et documents "
             "attachés seront préservés.\n\nCette action est irréversible.")
             .arg(quoted(candidate.local.nom())),
         QStringLiteral("Fusionner"), QStringLiteral("Annuler"), ConfirmDialog::Tone::Caution},
        QStringLiteral("c:") + candidate.pack.uuid, QStringLiteral("Erreur lors de la fusion : "), [candidate, packId] {
            EspecePackService::mergeLocalWithPack(candidate.local, candidate.pack, packId);
            // The question spoke of the species by its local name; the success message uses the
            // name from the pack.
            return Told{true,
                        QStringLiteral("%1 fusionné avec l’UUID canonique du pack.").arg(quoted(candidate.pack.nom))};
        });
}

// The other answer to a similar name: the pack's entry is added as a species of its own and the
// local one is left as it is. It goes through the same service call as the import of all
// additions, with a list of one.
void PackImportScreen::importSeparate(const PackCandidate &candidate)
{
    if (!m_result)
        return;
    const QString packId = m_result->meta.packId;
    confirmThenApply(
        {QStringLiteral("Importer séparément"),
         QStringLiteral(
             "%1 sera ajouté comme une nouvelle espèce distincte de %2.\n\nLes deux espèces coexisteront dans "
             "votre collection.")
             .arg(quoted(candidate.pack.nom), quoted(candidate.local.nom())),
         QStringLiteral("Importer séparément")},
        QStringLiteral("c:") + candidate.pack.uuid, QStringLiteral("Erreur lors de l’import : "), [candidate, packId] {
            // With a single entry in the list, 1 is the one count that means it was added.
            // Otherwise the step reports failure and the tile stays, so the grower can still
            // choose to merge.
            if (EspecePackService::applyAdditions({candidate.pack}, packId) == 1)
                return Told{true, QStringLiteral("%1 importé séparément.").arg(quoted(candidate.pack.nom))};
            // The name is unique, letter case included: the same name (or
            // uuid) already here leaves nothing to insert.
            return Told{false,
                        QStringLiteral("Erreur lors de l’import : %1 n’a pas été ajouté, une espèce porte "
                                       "déjà ce nom ou cet identifiant.")
                            .arg(quoted(candidate.pack.nom))};
        });
}

} // namespace ormelune
