/*
 * Runs the screen where one bonsai's PDF report is set up, previewed and exported. Two sets of
 * state are kept apart: style and cover settings belong to a preset and are written on request,
 * while the chosen works, their order and photos belong to the tree and are written after each
 * pick or move. Signals from the tabs and the bottom bar change members here, and the refresh
 * methods push those members back to the widgets. startChain loads the preset and the tree's
 * settings before load reads the works. Preview and export merge both sets into one PdfConfig for
 * a job that answers by signal.
 */
#include "screens/pdf/pdf_editor_screen.h"

#include "repositories/bonsai_repository.h"
#include "repositories/pdf_preset_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/travail_repository.h"
#include "screens/pdf/pdf_cover_layout_editor_screen.h"
#include "screens/pdf/pdf_cover_tab.h"
#include "screens/pdf/pdf_editor_bottom_bar.h"
#include "screens/pdf/pdf_interventions_tab.h"
#include "screens/pdf/pdf_new_preset_dialog.h"
#include "screens/pdf/pdf_order_tab.h"
#include "screens/pdf/pdf_photo_choices_dialog.h"
#include "screens/pdf/pdf_preview_screen.h"
#include "screens/pdf/pdf_style_tab.h"
#include "screens/pdf/pdf_title_color_dialog.h"
#include "services/pdf/pdf_sheet_job.h"
#include "services/pdf/pdf_sheet_settings.h"
#include "storage/app_config_service.h"
#include "utils/errors.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/leave_guard.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"
#include "widgets/written_file_dialog.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

// ---------------------------------------------------------------- helpers

QDateTime PdfEditorScreen::doneDateOrPlanned(const TravailWithType &travail)
{
    // The done date counts only when the work is marked done and has one. Otherwise the planned
    // date is used, and a work with neither gets 0, the start of 1970 in UTC.
    if (travail.done && travail.doneDate)
        return QDateTime::fromMSecsSinceEpoch(*travail.doneDate);
    return QDateTime::fromMSecsSinceEpoch(travail.plannedDate.value_or(0));
}

// Accepts a colour as an integer or as hex text and falls back to grey for null, blank or
// unreadable input. The number is taken as ARGB, so its top byte is the alpha.
QColor PdfEditorScreen::parseHexColor(const QVariant &value)
{
    const QColor grey = QColor::fromRgba(0xFF9E9E9E);
    if (value.isNull())
        return grey;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return grey;
    bool ok = false;
    // A text of digits alone is read as decimal: "4288585374" is 0xFF9E9E9E. Text such as
    // "#FF8800" fails here and goes on to the hex reading below.
    const qint64 n =
        text.startsWith("0x", Qt::CaseInsensitive) ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok);
    // The cast keeps the low 32 bits, so a colour stored as a signed number works too: "-1"
    // becomes 0xFFFFFFFF, opaque white.
    if (ok)
        return QColor::fromRgba(quint32(n));
    QString hex = text;
    hex.remove('#');
    // Six digits carry no alpha, so full opacity is put in front: "#FF8800" becomes FFFF8800. With
    // eight digits the first two are already the alpha.
    if (hex.size() == 6)
        hex.prepend("FF");
    const quint64 v = hex.toULongLong(&ok, 16);
    return ok ? QColor::fromRgba(quint32(v)) : grey;
}

// ---------------------------------------------------------------- screen

PdfEditorScreen::PdfEditorScreen(const QString &bonsaiUuid, QWidget *parent)
    : ScreenPage(QStringLiteral("PDF personnalisé"), parent), m_bonsaiUuid(bonsaiUuid)
{
    setObjectName("pdfEditorScreen");
    buildUi();
    // Loading waits for the next turn of the event loop, so whoever creates the screen can first
    // place it and connect to started().
    QTimer::singleShot(0, this, &PdfEditorScreen::startChain);
}

PdfEditorScreen::~PdfEditorScreen() = default;

// First loading, in a fixed order: the preset, then the tree's stored choices, then the works
// those choices refer to. load comes last because it compares the choices with the works and may
// write the result.
void PdfEditorScreen::startChain()
{
    try {
        refreshPresets();
        loadInitialPreset();
        loadBonsaiPdfSettings();
    } catch (const std::exception &e) {
        // A failure up to here is reported and the works are still loaded. If the tree's settings
        // were not read, m_bonsaiSettingsLoaded stays false and saveBonsaiPdfSettings refuses to
        // write, so the stored choices are not replaced by an empty set.
        tellFailure(this, {QStringLiteral("Erreur : ")}, e);
    }
    load();
    Q_EMIT started();
}

void PdfEditorScreen::refreshPresets()
{
    m_presets = PdfPresetRepository::instance().listPdfPresets();
}

// Tries the preset remembered in the configuration, then the default one, whose uuid is then
// remembered in its place. With neither, the members keep the values they had.
void PdfEditorScreen::loadInitialPreset()
{
    const AppConfig config = AppConfigService::load();
    const QString wanted = config.selectedPdfPresetUuid.value_or(QString()).trimmed();
    bool loaded = false;
    if (!wanted.isEmpty()) {
        if (const auto preset = PdfPresetRepository::instance().getPdfPresetByUuid(wanted)) {
            loadPreset(*preset);
            loaded = true;
        }
    }
    if (!loaded) {
        if (const auto preset = PdfPresetRepository::instance().getDefaultPdfPreset()) {
            loadPreset(*preset);
            saveSelectedPresetUuid(preset->uuid);
        }
    }
    refreshPresets();
    refreshStyle();
    refreshCover();
    // The reference for unsaved edits is built from the members after loading, not from the
    // preset's own JSON. Values that loadPreset clamps or that currentPresetConfig fills in
    // therefore don't count as edits.
    m_savedPreset = currentPresetConfig().toJson().dump();
    // The guard is installed once per screen, and it asks hasUnsavedEdits again each time instead
    // of holding a copy of the answer.
    if (!LeaveGuard::of(this))
        (new LeaveGuard(this))->setEdits([this] { return hasUnsavedEdits(); });
}

bool PdfEditorScreen::hasUnsavedEdits() const
{
    // The works chosen are kept as they are picked; only the style settings
    // wait for "Sauvegarder".
    return !m_savedPreset.empty() && currentPresetConfig().toJson().dump() != m_savedPreset;
}

// Copies a preset's settings into the members and returns false when its JSON is missing,
// unreadable or not an object. Parsing goes into a local config first, so a failure leaves the
// current settings and the selected uuid as they were. The widgets are not touched: the caller
// refreshes them, and takes a new m_savedPreset.
bool PdfEditorScreen::loadPreset(const PdfPreset &preset)
{
    PdfConfig config;
    try {
        if (!preset.json)
            return false;
        const Json json = Json::parse(preset.json->toStdString());
        if (!json.is_object())
            return false;
        config = PdfConfig::fromJson(json);
    } catch (...) {
        return false;
    }
    m_selectedPresetUuid = preset.uuid;
    m_titleColor = QColor::fromRgba(config.titleColorArgb);
    m_titleFont = config.titleFontFamily;
    m_bodyFont = config.bodyFontFamily;
    m_density = config.density;
    m_fontScale = config.fontScale;
    m_sortMode = config.sortMode;
    m_coverOptions = config.coverOptions;
    m_coverLayout = config.coverLayout;
    // Scales outside the range are pulled to its nearest end: a stored titleScale of 2.5 becomes
    // 2.0, a bodyScale of 0.5 becomes 0.7.
    m_titleScale = std::clamp(config.titleScale, 0.8, 2.0);
    m_bodyScale = std::clamp(config.bodyScale, 0.7, 1.5);
    m_coverTitle = config.coverTitleText;
    return true;
}

void PdfEditorScreen::saveSelectedPresetUuid(const QString &uuid)
{
    AppConfigChanges changes;
    // An empty uuid clears the choice: no preset is selected then.
    changes.selectedPdfPresetUuid = uuid.isEmpty() ? std::optional<QString>() : std::optional<QString>(uuid);
    // The configuration is read afresh and only this field changed, so settings saved elsewhere in
    // the meantime are kept.
    AppConfigService::save(AppConfigService::load().copyWith(changes));
}

// Restores the tree's chosen works, custom order and photo arrangements. It takes effect once: a
// second reading would replace choices made since.
void PdfEditorScreen::loadBonsaiPdfSettings()
{
    if (m_bonsaiSettingsLoaded)
        return;
    const std::optional<Json> stored = BonsaiRepository::instance().getBonsaiPdfSettings(m_bonsaiUuid);
    if (stored) {
        const PdfBonsaiSettings settings = PdfBonsaiSettings::fromJson(*stored);
        m_works.restore(settings.selectedTravailUuids, settings.customOrderTravailUuids);
        m_travailPhotos = settings.travailPhotos;
    }
    // Set even when nothing is stored, since a tree without settings must still be able to save
    // its first ones. An exception above skips this line and so keeps saving switched off.
    m_bonsaiSettingsLoaded = true;
}

// Reads the works again and shows the page that fits the outcome: 0 while loading, 1 for the tabs,
// 2 for the error. It serves the first loading, the retry button and the reload request alike. The
// preset and the tree's settings are not read again, so choices in memory survive.
void PdfEditorScreen::load()
{
    m_loading = true;
    m_error.clear();
    m_stack->setCurrentIndex(0);
    try {
        QList<TravailWithType> travaux;
        const QList<TravailWithType> all =
            TravailRepository::instance().fetchTravauxForBonsaiUuidWithType(m_bonsaiUuid, "tr.done_date DESC");
        // Only works marked done are offered; the query's order, latest done date first, is kept.
        for (const TravailWithType &travail : all)
            if (travail.done)
                travaux.append(travail);
        m_travailUuidsWithPhotos = PhotoRepository::instance().fetchTravailUuidsWithPhotos(m_bonsaiUuid);
        m_hasPot = BonsaiRepository::instance().hasPot(m_bonsaiUuid);
        m_works.setTravaux(travaux);
        // The filters run on the new works before the default choice is made, because that choice
        // is taken from the listed ones.
        applyFilters();
        m_works.chooseFirstListedIfNone(12);
        m_loading = false;
        // Stale choices can be judged only once the works are known. A failed save in here is
        // reported by saveBonsaiPdfSettings itself and does not lead to the error page.
        cleanupAndPersistBonsaiSettingsAgainstTravaux();
        m_stack->setCurrentIndex(1);
    } catch (const std::exception &e) {
        m_loading = false;
        m_error = failureText(e, FailedAction::Read);
        m_errorLabel->setText(QStringLiteral("Erreur : ") + m_error);
        m_stack->setCurrentIndex(2);
    }
    // Runs after a failure too, so the tabs and the bottom bar match the members whichever page is
    // showing.
    refreshAll();
}

// Lets m_works drop choices whose work is gone, passing the photo arrangements along so they are
// cleaned in the same step. The settings are written only when it reports a change.
void PdfEditorScreen::cleanupAndPersistBonsaiSettingsAgainstTravaux()
{
    if (!m_bonsaiSettingsLoaded)
        return;
    if (m_works.dropGoneWorks(m_travailPhotos))
        saveBonsaiPdfSettings();
}

// Writes the tree's choices and returns true only when they were stored. False means either that
// the stored settings were never loaded, which is silent, or that writing failed, which the user
// has been told.
bool PdfEditorScreen::saveBonsaiPdfSettings()
{
    if (!m_bonsaiSettingsLoaded)
        return false;
    PdfBonsaiSettings settings;
    settings.selectedTravailUuids = m_works.selected();
    settings.customOrderTravailUuids = m_works.customOrder();
    settings.travailPhotos = m_travailPhotos;
    try {
        PdfSheetSettings::saveForTree(m_bonsaiUuid, settings);
        return true;
    } catch (const std::exception &e) {
        tellFailure(this, {QStringLiteral("Erreur d’enregistrement des choix du PDF : ")}, e);
        return false;
    }
}

// Changes one work's choice, stores it at once and redraws what depends on it. The order tab's
// remove button comes through here as well, with `value` false.
void PdfEditorScreen::toggleSelection(const QString &uuid, bool value)
{
    m_works.toggle(uuid, value);
    saveBonsaiPdfSettings();
    showSelectionChange();
}

void PdfEditorScreen::showSelectionChange()
{
    // Only what the selection changes is redrawn: the works' rows keep their
    // widgets and change their ticks; the order tab, a list of every chosen
    // work, is rebuilt when it is shown.
    m_interventionsTab->showSelection(m_works.selected());
    // The flag raised for a hidden order tab is settled by the currentChanged handler in buildUi,
    // and refreshOrderList clears it.
    if (m_tabs->currentWidget() == m_orderTab)
        refreshOrderList();
    else
        m_orderListStale = true;
    refreshBottomBar();
}

QStringList PdfEditorScreen::filteredUuids() const
{
    return m_works.filteredUuids();
}

// Reads the filter values straight from the tab's widgets and recomputes the filtered list. It
// draws nothing: the caller follows with refreshInterventionsList or refreshAll.
void PdfEditorScreen::applyFilters()
{
    m_works.applyFilters(m_interventionsTab->searchText(), m_interventionsTab->categoryFilter(),
                         m_interventionsTab->periodMonths(), m_interventionsTab->onlyWithPhotos(),
                         m_travailUuidsWithPhotos);
}

void PdfEditorScreen::selectAllFiltered()
{
    m_works.selectAllFiltered();
    saveBonsaiPdfSettings();
    showSelectionChange();
}

void PdfEditorScreen::unselectAll()
{
    m_works.unselectAll();
    saveBonsaiPdfSettings();
    showSelectionChange();
}

// Gathers the settings that belong in a preset. The tree's works, order and photos stay empty, so
// a preset carries nothing of one tree and picking works does not make hasUnsavedEdits true.
PdfConfig PdfEditorScreen::currentPresetConfig() const
{
    PdfConfig c;
    c.selectedTravailUuids = {};
    c.customOrderTravailUuids = {};
    c.travailPhotos = {};
    c.sortMode = m_sortMode;
    c.customCategoryOrder = PdfConfig::defaultCategoryOrder();
    c.density = m_density;
    c.fontScale = m_fontScale;
    c.titleScale = m_titleScale;
    c.bodyScale = m_bodyScale;
    c.coverOptions = m_coverOptions;
    c.coverLayout = m_coverLayout;
    c.titleFontFamily = m_titleFont;
    c.bodyFontFamily = m_bodyFont;
    c.titleColorArgb = m_titleColor.rgba();
    // A blank title becomes the standard one here while m_coverTitle keeps what was typed.
    // Emptying the field of a preset that has the standard title is therefore not an edit.
    const QString title = m_coverTitle.trimmed();
    c.coverTitleText = title.isEmpty() ? QStringLiteral("Rapport de suivi du bonsaï") : title;
    return c;
}

// Adds the tree's own choices to the preset settings, unsaved edits included. Preview, export and
// the layout editor use this one; saving a preset uses currentPresetConfig.
PdfConfig PdfEditorScreen::currentMergedConfig() const
{
    PdfConfig c = currentPresetConfig();
    c.selectedTravailUuids = m_works.selected();
    c.customOrderTravailUuids = m_works.customOrder();
    c.travailPhotos = m_travailPhotos;
    return c;
}

// ---------------------------------------------------------------- presets

void PdfEditorScreen::choosePreset(const QString &uuid)
{
    try {
        if (const auto preset = PdfPresetRepository::instance().getPdfPresetByUuid(uuid)) {
            loadPreset(*preset);
            saveSelectedPresetUuid(uuid);
            // The chosen preset becomes the new reference, so edits made on the previous one no
            // longer count as unsaved.
            m_savedPreset = currentPresetConfig().toJson().dump();
        }
    } catch (const std::exception &e) {
        tellFailure(this, {QStringLiteral("Erreur préréglage : ")}, e);
    }
    // Also runs when the preset is missing or failed to load, which puts the style tab back on the
    // preset actually in use.
    refreshAll();
}

// Stores the current settings as a preset and adopts the uuid that savePreset returns, since the
// selected one may be empty, as after a deletion without a default preset.
void PdfEditorScreen::saveCurrentPreset(bool setAsDefault)
{
    try {
        const PdfConfig config = currentPresetConfig();
        const QString uuid = PdfSheetSettings::savePreset(m_selectedPresetUuid, config, setAsDefault);
        // The reference moves only after the write succeeded. If savePreset throws, the edits
        // still count as unsaved.
        m_savedPreset = config.toJson().dump();
        refreshPresets();
        saveSelectedPresetUuid(uuid);
        m_selectedPresetUuid = uuid;
        showSuccessSnackBar(this,
                            setAsDefault ? QStringLiteral("✅ Préréglage enregistré (défaut)")
                                         : QStringLiteral("✅ Préréglage enregistré"));
    } catch (const std::exception &e) {
        tellFailure(this, {QStringLiteral("Erreur préréglage : ")}, e);
    }
    refreshStyle();
}

// Creates a preset from the current settings and makes it the selected one. The name is trimmed,
// and a blank one does nothing.
void PdfEditorScreen::createPresetNamed(const QString &rawName)
{
    const QString name = rawName.trimmed();
    if (name.isEmpty())
        return;
    try {
        const PdfConfig config = currentPresetConfig();
        const QString uuid = PdfSheetSettings::createPreset(name, config);
        m_savedPreset = config.toJson().dump();
        refreshPresets();
        saveSelectedPresetUuid(uuid);
        m_selectedPresetUuid = uuid;
        showSuccessSnackBar(this, QStringLiteral("✅ Préréglage créé : ") + name);
    } catch (const std::exception &e) {
        tellFailure(this, {QStringLiteral("Erreur préréglage : ")}, e);
    }
    refreshStyle();
}

void PdfEditorScreen::createNewPreset()
{
    auto *dialog = new PdfNewPresetDialog(this);
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        if (result == QDialog::Accepted)
            createPresetNamed(dialog->name());
    });
    dialog->open();
}

// Deletes the selected preset and falls back to the default one. When deletePreset answers false,
// the settings stay and the user is told that the default cannot be deleted.
void PdfEditorScreen::deleteSelectedPreset()
{
    if (m_selectedPresetUuid.isEmpty())
        return;
    try {
        if (PdfSheetSettings::deletePreset(m_selectedPresetUuid)) {
            // The deleted uuid is forgotten here and in the configuration, or
            // the next "Enregistrer" would write the preset back under it.
            m_selectedPresetUuid.clear();
            refreshPresets();
            if (const auto preset = PdfPresetRepository::instance().getDefaultPdfPreset()) {
                loadPreset(*preset);
                m_savedPreset = currentPresetConfig().toJson().dump();
            }
            // The member now holds the default preset's uuid if it was loaded, or is empty, and an
            // empty one clears the remembered choice.
            saveSelectedPresetUuid(m_selectedPresetUuid);
            showInfoSnackBar(this, QStringLiteral("🗑️ Préréglage supprimé"));
        } else {
            showInfoSnackBar(this, QStringLiteral("⚠️ Impossible de supprimer le préréglage par défaut."));
        }
    } catch (const std::exception &e) {
        tellFailure(this, {QStringLiteral("Erreur préréglage : "), FailedAction::Delete}, e);
    }
    refreshAll();
}

// ---------------------------------------------------------------- preview / export

void PdfEditorScreen::previewPdf()
{
    // One preview runs at a time. m_previewing stays true through the second attempt, so the
    // button remains locked until finish runs.
    if (m_works.selected().isEmpty() || m_previewing)
        return;
    m_previewing = true;
    refreshBottomBar();
    const PdfConfig config = currentMergedConfig();
    auto *job = new PdfSheetJob(this);
    m_previewJob = job;
    // Shared between copies of the failure handler, so the second attempt can happen only once per
    // preview.
    auto stableTried = std::make_shared<bool>(false);
    auto finish = [this, job] {
        m_previewing = false;
        m_previewJob = nullptr;
        // finish can run inside one of the job's own signals, so the job is deleted later, when
        // control has returned to the event loop.
        job->deleteLater();
        refreshBottomBar();
    };
    connect(job, &PdfSheetJob::finished, this, [this, finish](const QByteArray &bytes) {
        finish();
        if (auto *nav = Navigator::of(this))
            nav->push(new PdfPreviewScreen(bytes, QStringLiteral("Aperçu PDF")));
    });
    // The first failure starts the same job again with the simplified-fonts flag; a second one
    // ends the preview with the message. `config` was copied at the start, so both attempts use
    // the same settings even if the user edits something in between.
    connect(job, &PdfSheetJob::failed, this, [this, job, config, stableTried, finish](const QString &message) {
        if (!*stableTried) {
            *stableTried = true;
            showInfoSnackBar(this, QStringLiteral("Aperçu en mode stable (polices simplifiées)"));
            // Started from the failure report; the run has ended by then.
            QTimer::singleShot(0, this, [this, job, config, finish] {
                if (!job->start(m_bonsaiUuid, config, true)) {
                    finish();
                    showErrorSnackBar(this, QStringLiteral("Erreur aperçu PDF : ") + QStringLiteral("échec"));
                }
            });
            return;
        }
        finish();
        showErrorSnackBar(this, QStringLiteral("Erreur aperçu PDF : ") + message);
    });
    if (!job->start(m_bonsaiUuid, config, false))
        finish();
}

void PdfEditorScreen::exportPdf()
{
    // Export has its own flag and job, so it can run beside a preview. Unlike the preview, it
    // reports its first failure and stops.
    if (m_works.selected().isEmpty() || m_exporting)
        return;
    m_exporting = true;
    refreshBottomBar();
    auto *job = new PdfSheetJob(this);
    m_exportJob = job;
    auto finish = [this, job] {
        m_exporting = false;
        m_exportJob = nullptr;
        job->deleteLater();
        refreshBottomBar();
    };
    connect(job, &PdfSheetJob::exported, this, [this, finish](const QString &path) {
        // The state is reset before the dialog appears, so the export button is usable again while
        // the dialog is open.
        finish();
        // The name has its own line: in the title, a long name was cut.
        showWrittenFileDialog(this, QStringLiteral("PDF exporté dans exports"), path,
                              QStringLiteral("pdfExportedDialog"));
    });
    connect(job, &PdfSheetJob::failed, this, [this, finish](const QString &message) {
        finish();
        showErrorSnackBar(this, QStringLiteral("Erreur export : ") + message);
    });
    if (!job->startExport(m_bonsaiUuid, currentMergedConfig()))
        finish();
}

// ---------------------------------------------------------------- order

QList<TravailWithType> PdfEditorScreen::selectedTravauxInCurrentOrder() const
{
    return m_works.inOrder(m_sortMode);
}

// Moves one line of the custom order. When m_works refuses the move, nothing is redrawn or
// written.
void PdfEditorScreen::moveCustomLine(int from, int to)
{
    if (!m_works.moveCustomLine(from, to))
        return;
    refreshOrderList();
    // The list is redrawn first and the write waits for the next turn of the event loop, so it
    // does not hold up the move.
    QTimer::singleShot(0, this, [this] { saveBonsaiPdfSettings(); });
}

// ---------------------------------------------------------------- UI

void PdfEditorScreen::buildUi()
{
    auto *save = new QToolButton;
    save->setObjectName("pdfEditorSave");
    save->setText(QString::fromUtf8("💾"));
    save->setToolTip("Sauvegarder les réglages");
    connect(save, &QToolButton::clicked, this, [this] { saveCurrentPreset(false); });
    addAppBarAction(save);
    setKeyAction(KeyAction::Save, save);

    auto *outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // load picks pages by number, so they must be added in this order: loading, tabs, error.
    m_stack = new QStackedWidget;
    auto *loading = new QLabel("Chargement…");
    loading->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(loading);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName("pdfEditorTabs");
    m_coverTab = new PdfCoverTab;
    m_interventionsTab = new PdfInterventionsTab;
    m_orderTab = new PdfOrderTab;
    m_styleTab = new PdfStyleTab;
    m_tabs->addTab(m_coverTab, QString::fromUtf8("🖼 Couverture"));
    m_tabs->addTab(m_interventionsTab, QString::fromUtf8("☑ Interventions"));
    m_tabs->addTab(m_orderTab, QString::fromUtf8("⇅ Ordre"));
    m_tabs->addTab(m_styleTab, QString::fromUtf8("🎨 Style"));
    // Connected after the tabs are added, as adding the first one already emits currentChanged. It
    // catches up on selection changes made while the order tab was hidden.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        if (m_orderListStale && m_tabs->currentWidget() == m_orderTab)
            refreshOrderList();
    });
    // Ctrl+F reaches the works' search, bringing their tab forward.
    setKeyAction(KeyAction::Find, m_interventionsTab->searchField());
    connectTabs();
    m_stack->addWidget(m_tabs);
    auto *errorView = new QWidget;
    auto *ev = new QVBoxLayout(errorView);
    ev->addStretch();
    m_errorLabel = new QLabel;
    m_errorLabel->setObjectName("pdfEditorError");
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    ev->addWidget(m_errorLabel);
    auto *retry = new QPushButton(QString::fromUtf8("⟳ Réessayer"));
    retry->setObjectName("pdfEditorRetry");
    connect(retry, &QPushButton::clicked, this, &PdfEditorScreen::load);
    ev->addWidget(retry, 0, Qt::AlignCenter);
    ev->addStretch();
    m_stack->addWidget(errorView);
    outer->addWidget(m_stack, 1);

    // The bar sits below the stack, so it stays in view on the loading and error pages too.
    m_bottomBar = new PdfEditorBottomBar;
    connect(m_bottomBar, &PdfEditorBottomBar::previewRequested, this, &PdfEditorScreen::previewPdf);
    connect(m_bottomBar, &PdfEditorBottomBar::exportRequested, this, &PdfEditorScreen::exportPdf);
    outer->addWidget(m_bottomBar);
    refreshBottomBar();
}

// Wires the tabs to the members. Style and cover edits only change a member and wait for a preset
// to be saved; changes of selection go through methods that store them at once.
void PdfEditorScreen::connectTabs()
{
    connect(m_coverTab, &PdfCoverTab::coverTitleEdited, this, [this](const QString &t) { m_coverTitle = t; });
    connect(m_coverTab, &PdfCoverTab::switchToggled, this,
            [this](int index, bool on) { PdfCoverTab::applySwitch(m_coverOptions, index, on); });
    connect(m_coverTab, &PdfCoverTab::editLayoutRequested, this, &PdfEditorScreen::editCoverLayout);

    connect(m_interventionsTab, &PdfInterventionsTab::filtersChanged, this, [this] {
        applyFilters();
        refreshInterventionsList();
    });
    connect(m_interventionsTab, &PdfInterventionsTab::selectAllFilteredRequested, this,
            &PdfEditorScreen::selectAllFiltered);
    connect(m_interventionsTab, &PdfInterventionsTab::unselectAllRequested, this, &PdfEditorScreen::unselectAll);
    connect(m_interventionsTab, &PdfInterventionsTab::reloadRequested, this, &PdfEditorScreen::load);
    connect(m_interventionsTab, &PdfInterventionsTab::selectionToggled, this, &PdfEditorScreen::toggleSelection);
    connect(m_interventionsTab, &PdfInterventionsTab::photosRequested, this, &PdfEditorScreen::editTravailPhotos);

    connect(m_orderTab, &PdfOrderTab::sortModeChosen, this, [this](PdfSortMode mode) {
        m_sortMode = mode;
        // The custom order is brought in line with the selection before the redraw, because
        // refreshOrderList reads its rows from it in custom mode.
        m_works.syncCustomOrderFromSelection();
        refreshOrderList();
    });
    connect(m_orderTab, &PdfOrderTab::lineMoved, this, &PdfEditorScreen::moveCustomLine);
    connect(m_orderTab, &PdfOrderTab::removeRequested, this,
            [this](const QString &uuid) { toggleSelection(uuid, false); });

    connect(m_styleTab, &PdfStyleTab::presetChosen, this, &PdfEditorScreen::choosePreset);
    connect(m_styleTab, &PdfStyleTab::newPresetRequested, this, &PdfEditorScreen::createNewPreset);
    connect(m_styleTab, &PdfStyleTab::savePresetRequested, this, &PdfEditorScreen::saveCurrentPreset);
    connect(m_styleTab, &PdfStyleTab::deletePresetRequested, this, &PdfEditorScreen::deleteSelectedPreset);
    connect(m_styleTab, &PdfStyleTab::titleColorRequested, this, &PdfEditorScreen::pickTitleColor);
    connect(m_styleTab, &PdfStyleTab::titleFontChosen, this, [this](const QString &family) { m_titleFont = family; });
    connect(m_styleTab, &PdfStyleTab::bodyFontChosen, this, [this](const QString &family) { m_bodyFont = family; });
    connect(m_styleTab, &PdfStyleTab::densityChosen, this, [this](PdfDensity density) { m_density = density; });
    connect(m_styleTab, &PdfStyleTab::titleScaleEdited, this, [this](double scale) { m_titleScale = scale; });
    connect(m_styleTab, &PdfStyleTab::bodyScaleEdited, this, [this](double scale) { m_bodyScale = scale; });
}

void PdfEditorScreen::refreshAll()
{
    refreshCategories();
    refreshInterventionsList();
    refreshOrderList();
    refreshStyle();
    refreshCover();
    refreshBottomBar();
}

void PdfEditorScreen::refreshCategories()
{
    m_interventionsTab->refreshCategories(m_works.travaux());
}

void PdfEditorScreen::refreshInterventionsList()
{
    m_interventionsTab->refreshList(m_works.filtered(), m_works.selected(), m_travailPhotos);
}

// In custom mode the rows come from the user's own order, otherwise from the selection sorted by
// m_sortMode. Clearing the stale flag here covers every way of reaching the redraw.
void PdfEditorScreen::refreshOrderList()
{
    m_orderListStale = false;
    const QList<TravailWithType> rows =
        m_sortMode == PdfSortMode::custom ? m_works.customRows() : selectedTravauxInCurrentOrder();
    m_orderTab->refresh(m_sortMode, rows, m_works.selected().isEmpty());
}

void PdfEditorScreen::refreshStyle()
{
    m_styleTab->refresh(m_presets, m_selectedPresetUuid,
                        {m_titleColor, m_titleFont, m_bodyFont, m_density, m_titleScale, m_bodyScale});
}

// The tab shows exactly these members. m_hasPot is set by load, so the pot's switches get their
// final state with the refreshAll that ends it.
void PdfEditorScreen::refreshCover()
{
    m_coverTab->refresh(m_coverTitle, m_coverOptions, m_hasPot);
}

void PdfEditorScreen::refreshBottomBar()
{
    m_bottomBar->refresh(m_works.selected().size(), m_previewing, m_exporting);
}

// The colour changes only when the dialog is accepted, and then counts as an unsaved preset edit.
void PdfEditorScreen::pickTitleColor()
{
    auto *dialog = new PdfTitleColorDialog(m_titleColor, this);
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        if (result != QDialog::Accepted)
            return;
        m_titleColor = dialog->chosenColor();
        refreshStyle();
    });
    dialog->open();
}

// Opens the layout editor on the current settings, saved or not. The tree it returns replaces
// m_coverLayout in memory and reaches storage when the preset is saved.
void PdfEditorScreen::editCoverLayout()
{
    auto *editor = new PdfCoverLayoutEditorScreen(m_coverLayout, m_bonsaiUuid, currentMergedConfig(), m_hasPot);
    connect(editor, &PdfCoverLayoutEditorScreen::layoutReturned, this,
            [this](const PdfLayoutNode &layout) { m_coverLayout = layout; });
    // The editor was made without a parent, so with no navigator to push it on, it has to be
    // deleted here.
    if (auto *nav = Navigator::of(this))
        nav->push(editor);
    else
        delete editor;
}

// ---------------------------------------------------------------- photo choices

void PdfEditorScreen::editTravailPhotos(const QString &workLabel, const QString &uuid)
{
    // Offers the work's photos and its stored arrangement, if any. When the photos can't be read,
    // the failure is shown and no dialog opens.
    QList<std::pair<QString, QString>> photos;
    try {
        for (const PhotoUuidPath &p : PhotoRepository::instance().fetchUuidPathsForTravail(uuid))
            photos.append({p.uuid, p.path});
    } catch (const std::exception &e) {
        tellFailure(this, {QStringLiteral("Erreur : ")}, e);
        return;
    }
    const auto it =
        std::find_if(m_travailPhotos.begin(), m_travailPhotos.end(), [&](const auto &e) { return e.first == uuid; });
    const std::optional<PdfTravailPhotoBlock> stored =
        it != m_travailPhotos.end() ? std::optional<PdfTravailPhotoBlock>(it->second) : std::nullopt;

    auto *dialog = new PdfPhotoChoicesDialog(workLabel, photos, stored, this);
    connect(dialog, &PdfPhotoChoicesDialog::saveRequested, this, [this, dialog, uuid] {
        const std::optional<PdfTravailPhotoBlock> block = dialog->arrangement();
        // The entry is searched again at saving time: m_travailPhotos may have changed while the
        // dialog was open, which would make an earlier iterator invalid.
        auto it = std::find_if(m_travailPhotos.begin(), m_travailPhotos.end(),
                               [&](const auto &e) { return e.first == uuid; });
        // No arrangement means the work has no special choice, so its entry is removed. Otherwise
        // the entry is replaced in place or appended, which keeps one entry per uuid.
        if (!block) {
            if (it != m_travailPhotos.end())
                m_travailPhotos.erase(it);
        } else {
            if (it != m_travailPhotos.end())
                it->second = *block;
            else
                m_travailPhotos.emplace_back(uuid, *block);
        }
        // After a failed write the dialog stays open, so the user can try again. When the tree's
        // settings were never loaded, no write is possible, and the dialog closes with the choice
        // kept in memory.
        if (saveBonsaiPdfSettings() || !m_bonsaiSettingsLoaded)
            dialog->accept();
        refreshInterventionsList();
    });
    dialog->open();
}

} // namespace ormelune
