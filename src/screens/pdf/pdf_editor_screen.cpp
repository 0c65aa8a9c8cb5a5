#include "screens/pdf/pdf_editor_screen.h"

#include "platform/clock.h"
#include "repositories/bonsai_repository.h"
#include "repositories/pdf_preset_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/travail_repository.h"
#include "screens/pdf/pdf_cover_layout_editor_screen.h"
#include "screens/pdf/pdf_preview_screen.h"
#include "storage/app_config_service.h"
#include "services/pdf/pdf_fonts.h"
#include "services/pdf/pdf_service.h"
#include "services/pdf/pdf_sheet_job.h"
#include "utils/errors.h"
#include "widgets/flow_layout.h"
#include "widgets/image_box.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/snack_bar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

QFrame *card(QWidget *parent = nullptr)
{
    auto *frame = new QFrame(parent);
    frame->setProperty("card", true);
    return frame;
}

QLabel *boldLabel(const QString &text, int px = 0)
{
    auto *label = new QLabel(text);
    QFont f = label->font();
    f.setBold(true);
    if (px > 0)
        f.setPixelSize(px);
    label->setFont(f);
    return label;
}

QScrollArea *scrolling(QWidget *content)
{
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    return area;
}

QString label(const Row &row)
{
    const QVariant v = row.value("tache_libelle");
    return v.isNull() ? QStringLiteral("Travail") : v.toString();
}

QString uuidOf(const Row &row)
{
    return row.value("travail_uuid").toString();
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (item->widget())
            delete item->widget();
        delete item;
    }
}

const QList<std::pair<PdfSortMode, QString>> &sortTiles()
{
    static const QList<std::pair<PdfSortMode, QString>> tiles{
        {PdfSortMode::dateDesc, QStringLiteral("Par date (récent → ancien)")},
        {PdfSortMode::dateAsc, QStringLiteral("Par date (ancien → récent)")},
        {PdfSortMode::typeThenDateDesc, QStringLiteral("Par catégorie puis date")},
        {PdfSortMode::custom, QStringLiteral("Personnalisé (drag & drop)")},
    };
    return tiles;
}

struct FontTile
{
    QString family, label, sample, description;
};

const QList<FontTile> &titleFontTiles()
{
    static const QList<FontTile> tiles{
        {"GreatVibes", "GreatVibes", QString::fromUtf8("Ormelune — Fiche Expo"),
         "Titre élégant, style manuscrit lisible."},
        {"Caveat", "Caveat", QString::fromUtf8("Genévrier — Travail de mise en forme"),
         QString::fromUtf8("Effet “écriture à la main” plus naturel.")},
        {"Merriweather", "Merriweather", "Fiche Bonsaï", "Titre sobre et pro (serif)."},
    };
    return tiles;
}

const QList<FontTile> &bodyFontTiles()
{
    static const QList<FontTile> tiles{
        {"Merriweather", "Merriweather", "Notes",
         "Très lisible pour des paragraphes, parfait pour un dossier complet ou une impression."},
        {"Caveat", "Caveat (à éviter en corps long)", "Commentaire",
         "Sympa en petites touches, mais fatigue en lecture longue. À réserver aux labels."},
        {"GreatVibes", "GreatVibes (à éviter en corps long)", "Détail",
         "Très joli, mais plutôt pour titres / signatures. Corps long = lecture moins confortable."},
    };
    return tiles;
}

using CoverField = bool PdfCoverOptions::*;
const QList<std::pair<QString, CoverField>> &coverSwitches()
{
    static const QList<std::pair<QString, CoverField>> list{
        {"Afficher photo Avant (cover)", &PdfCoverOptions::showCover},
        {"Afficher Gauche", &PdfCoverOptions::showLeft},
        {"Afficher Droite", &PdfCoverOptions::showRight},
        {"Afficher Arrière", &PdfCoverOptions::showBack},
        {"Afficher Nebari", &PdfCoverOptions::showNebari},
        {"Afficher labels (Gauche/Droite/...)", &PdfCoverOptions::showLabels},
        {"Afficher infos bonsaï", &PdfCoverOptions::showBonsaiInfo},
        {"Afficher notes bonsaï", &PdfCoverOptions::showBonsaiNotes},
        {"Afficher photo pot", &PdfCoverOptions::showPotPhoto},
        {"Afficher infos pot", &PdfCoverOptions::showPotInfo},
    };
    return list;
}

} // namespace

// ---------------------------------------------------------------- helpers

QString PdfEditorScreen::formatDate(const QDateTime &date)
{
    const QDate d = date.date();
    return QStringLiteral("%1/%2/%3")
        .arg(d.day(), 2, 10, QChar('0'))
        .arg(d.month(), 2, 10, QChar('0'))
        .arg(d.year());
}

QDateTime PdfEditorScreen::dateFromMillis(const QVariant &value)
{
    qint64 ms = 0;
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int
        || value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt) {
        ms = value.toLongLong();
    } else if (!value.isNull()) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        ms = text.startsWith("0x", Qt::CaseInsensitive) ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok);
        if (!ok)
            ms = 0;
    }
    return QDateTime::fromMSecsSinceEpoch(ms);
}

QDateTime PdfEditorScreen::doneDateOrPlanned(const Row &row)
{
    const bool done = row.value("done").toLongLong() == 1;
    QVariant v;
    if (done && !row.value("done_date").isNull())
        v = row.value("done_date");
    else if (!row.value("planned_date").isNull())
        v = row.value("planned_date");
    else
        v = row.value("date");
    return dateFromMillis(v);
}

QString PdfEditorScreen::norm(const QString &text)
{
    QString s = text.toLower().trimmed();
    static const QList<std::pair<QString, QChar>> folds{
        {"àâä", 'a'}, {"ç", 'c'}, {"éèêë", 'e'}, {"îï", 'i'}, {"ôö", 'o'}, {"ùûü", 'u'}};
    for (const auto &[from, to] : folds)
        for (const QChar c : from)
            s.replace(c, to);
    return s;
}

QColor PdfEditorScreen::parseHexColor(const QVariant &value)
{
    const QColor grey = QColor::fromRgba(0xFF9E9E9E);
    if (value.isNull())
        return grey;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return grey;
    bool ok = false;
    const qint64 n = text.startsWith("0x", Qt::CaseInsensitive) ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok);
    if (ok)
        return QColor::fromRgba(quint32(n));
    QString hex = text;
    hex.remove('#');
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
    m_filterDebounce = new QTimer(this);
    m_filterDebounce->setSingleShot(true);
    m_filterDebounce->setInterval(250);
    connect(m_filterDebounce, &QTimer::timeout, this, [this] {
        _applyFilters();
        _refreshInterventionsList();
    });
    _buildUi();
    QTimer::singleShot(0, this, &PdfEditorScreen::_startChain);
}

PdfEditorScreen::~PdfEditorScreen() = default;

void PdfEditorScreen::_startChain()
{
    try {
        _refreshPresets();
        _loadInitialPreset();
        _loadBonsaiPdfSettings();
    } catch (const std::exception &e) {
        showErrorSnackBar(this, QStringLiteral("Erreur: ") + errorText(e));
    }
    _load();
    Q_EMIT started();
}

void PdfEditorScreen::_refreshPresets()
{
    m_presets = PdfPresetRepository::instance().listPdfPresets();
}

void PdfEditorScreen::_loadInitialPreset()
{
    const AppConfig config = AppConfigService::load();
    const QString wanted = config.selectedPdfPresetUuid.value_or(QString()).trimmed();
    bool loaded = false;
    if (!wanted.isEmpty()) {
        if (const auto row = PdfPresetRepository::instance().getPdfPresetByUuid(wanted)) {
            _loadPresetRow(*row);
            loaded = true;
        }
    }
    if (!loaded) {
        if (const auto row = PdfPresetRepository::instance().getDefaultPdfPresetRow()) {
            _loadPresetRow(*row);
            _saveSelectedPresetUuid(row->value("uuid").toString());
        }
    }
    _refreshPresets();
    _refreshStyle();
    _refreshCover();
}

bool PdfEditorScreen::_loadPresetRow(const Row &row)
{
    PdfConfig config;
    try {
        const QVariant text = row.value("json");
        if (text.isNull())
            return false;
        const Json json = Json::parse(text.toString().toStdString());
        if (!json.is_object())
            return false;
        config = PdfConfig::fromJson(json);
    } catch (...) {
        return false;
    }
    m_selectedPresetUuid = row.value("uuid").toString();
    m_titleColor = QColor::fromRgba(config.titleColorArgb);
    m_titleFont = config.titleFontFamily;
    m_bodyFont = config.bodyFontFamily;
    m_density = config.density;
    m_fontScale = config.fontScale;
    m_sortMode = config.sortMode;
    m_coverOptions = config.coverOptions;
    m_coverLayout = config.coverLayout;
    m_titleScale = std::clamp(config.titleScale, 0.8, 2.0);
    m_bodyScale = std::clamp(config.bodyScale, 0.7, 1.5);
    m_coverTitle = config.coverTitleText;
    return true;
}

void PdfEditorScreen::_saveSelectedPresetUuid(const QString &uuid)
{
    AppConfigChanges changes;
    changes.selectedPdfPresetUuid = std::optional<QString>(uuid);
    AppConfigService::save(AppConfigService::load().copyWith(changes));
}

void PdfEditorScreen::_loadBonsaiPdfSettings()
{
    if (m_bonsaiSettingsLoaded)
        return;
    const std::optional<Json> stored = BonsaiRepository::instance().getBonsaiPdfSettings(m_bonsaiUuid);
    if (stored) {
        const PdfBonsaiSettings settings = PdfBonsaiSettings::fromJson(*stored);
        m_selected.clear();
        for (const QString &uuid : settings.selectedTravailUuids)
            if (!m_selected.contains(uuid))
                m_selected.append(uuid);
        m_customOrder = settings.customOrderTravailUuids;
        m_travailPhotos = settings.travailPhotos;
    }
    m_bonsaiSettingsLoaded = true;
}

void PdfEditorScreen::_load()
{
    m_loading = true;
    m_error.clear();
    m_stack->setCurrentIndex(0);
    try {
        QList<Row> travaux;
        const QList<Row> rows =
            TravailRepository::instance().fetchTravauxForBonsaiUuidWithType(m_bonsaiUuid, "tr.done_date DESC");
        for (const Row &row : rows)
            if (row.value("done").toLongLong() == 1)
                travaux.append(row);
        m_travailUuidsWithPhotos = PhotoRepository::instance().fetchTravailUuidsWithPhotos(m_bonsaiUuid);
        m_hasPot = BonsaiRepository::instance().hasPot(m_bonsaiUuid);
        m_travaux = travaux;
        _applyFilters();
        if (m_selected.isEmpty() && !m_filtered.isEmpty()) {
            for (int i = 0; i < std::min<qsizetype>(12, m_filtered.size()); ++i) {
                const QString uuid = uuidOf(m_filtered.at(i));
                if (!uuid.isEmpty() && !m_selected.contains(uuid))
                    m_selected.append(uuid);
            }
            _syncCustomOrderFromSelection();
        }
        m_loading = false;
        _cleanupAndPersistBonsaiSettingsAgainstTravaux();
        m_stack->setCurrentIndex(1);
    } catch (const std::exception &e) {
        m_loading = false;
        m_error = errorText(e);
        m_errorLabel->setText(QStringLiteral("Erreur: ") + m_error);
        m_stack->setCurrentIndex(2);
    }
    _refreshAll();
}

void PdfEditorScreen::_cleanupAndPersistBonsaiSettingsAgainstTravaux()
{
    if (!m_bonsaiSettingsLoaded)
        return;
    QSet<QString> valid;
    for (const Row &row : m_travaux)
        if (!uuidOf(row).isEmpty())
            valid.insert(uuidOf(row));
    QStringList selected, order;
    PdfTravailPhotoMap photos;
    for (const QString &u : m_selected)
        if (valid.contains(u))
            selected.append(u);
    for (const QString &u : m_customOrder)
        if (valid.contains(u))
            order.append(u);
    for (const auto &entry : m_travailPhotos)
        if (valid.contains(entry.first))
            photos.push_back(entry);
    const bool dropped = selected.size() != m_selected.size() || order.size() != m_customOrder.size()
                         || photos.size() != m_travailPhotos.size();
    if (!dropped) {
        _syncCustomOrderFromSelection();
        return;
    }
    m_selected = selected;
    m_customOrder = order;
    m_travailPhotos = photos;
    _syncCustomOrderFromSelection();
    _saveBonsaiPdfSettings();
}

void PdfEditorScreen::_syncCustomOrderFromSelection()
{
    QStringList kept;
    for (const QString &u : m_customOrder)
        if (m_selected.contains(u) && !kept.contains(u))
            kept.append(u);
    for (const QString &u : m_selected)
        if (!kept.contains(u))
            kept.append(u);
    m_customOrder = kept;
}

bool PdfEditorScreen::_saveBonsaiPdfSettings()
{
    if (!m_bonsaiSettingsLoaded)
        return false;
    PdfBonsaiSettings settings;
    settings.selectedTravailUuids = m_selected;
    settings.customOrderTravailUuids = m_customOrder;
    settings.travailPhotos = m_travailPhotos;
    try {
        BonsaiRepository::instance().saveBonsaiPdfSettings(m_bonsaiUuid, settings.toJson());
        return true;
    } catch (const std::exception &e) {
        showErrorSnackBar(this, QStringLiteral("Erreur d’enregistrement des choix du PDF : ") + errorText(e));
        return false;
    }
}

void PdfEditorScreen::toggleSelection(const QString &uuid, bool value)
{
    if (value) {
        if (!m_selected.contains(uuid))
            m_selected.append(uuid);
    } else {
        m_selected.removeAll(uuid);
    }
    _syncCustomOrderFromSelection();
    _saveBonsaiPdfSettings();
    _refreshAll();
}

QStringList PdfEditorScreen::filteredUuids() const
{
    QStringList out;
    for (const Row &row : m_filtered)
        out.append(uuidOf(row));
    return out;
}

void PdfEditorScreen::_applyFilters()
{
    const QString q = norm(m_search ? m_search->text() : QString());
    std::optional<QDateTime> limit;
    if (m_periodMonths > 0) {
        const QDate today = Clock::today();
        // Day overflow runs into the next month, as a calendar counts.
        const QDate first = QDate(today.year(), 1, 1).addMonths(today.month() - 1 - m_periodMonths);
        limit = QDateTime(first.addDays(today.day() - 1), QTime(0, 0));
    }
    QList<Row> kept;
    for (const Row &row : m_travaux) {
        const QString uuid = uuidOf(row);
        if (uuid.isEmpty())
            continue;
        if (limit && doneDateOrPlanned(row) < *limit)
            continue;
        if (m_categoryFilter != QStringLiteral("Toutes")
            && row.value("tache_categorie").toString().trimmed() != m_categoryFilter)
            continue;
        if (!q.isEmpty() && !norm(row.value("tache_libelle").toString()).contains(q)
            && !norm(row.value("tache_categorie").toString()).contains(q)
            && !norm(row.value("commentaire").toString()).contains(q))
            continue;
        if (m_onlyWithPhotos && !m_travailUuidsWithPhotos.contains(uuid))
            continue;
        kept.append(row);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Row &a, const Row &b) { return doneDateOrPlanned(a) > doneDateOrPlanned(b); });
    m_filtered = kept;
}

void PdfEditorScreen::_selectAllFiltered()
{
    for (const Row &row : m_filtered) {
        const QString uuid = uuidOf(row);
        if (!uuid.isEmpty() && !m_selected.contains(uuid))
            m_selected.append(uuid);
    }
    _syncCustomOrderFromSelection();
    _saveBonsaiPdfSettings();
    _refreshAll();
}

void PdfEditorScreen::_unselectAll()
{
    m_selected.clear();
    m_customOrder.clear();
    _saveBonsaiPdfSettings();
    _refreshAll();
}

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
    const QString title = m_coverTitle.trimmed();
    c.coverTitleText = title.isEmpty() ? QStringLiteral("Rapport de suivi du bonsaï") : title;
    return c;
}

PdfConfig PdfEditorScreen::currentMergedConfig() const
{
    PdfConfig c = currentPresetConfig();
    c.selectedTravailUuids = m_selected;
    c.customOrderTravailUuids = m_customOrder;
    c.travailPhotos = m_travailPhotos;
    return c;
}

// ---------------------------------------------------------------- presets

void PdfEditorScreen::choosePreset(const QString &uuid)
{
    try {
        if (const auto row = PdfPresetRepository::instance().getPdfPresetByUuid(uuid)) {
            _loadPresetRow(*row);
            _saveSelectedPresetUuid(uuid);
        }
    } catch (const std::exception &e) {
        showErrorSnackBar(this, QStringLiteral("Erreur preset : ") + errorText(e));
    }
    _refreshAll();
}

void PdfEditorScreen::saveCurrentPreset(bool setAsDefault)
{
    try {
        const QString uuid = m_selectedPresetUuid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                            : m_selectedPresetUuid;
        const QString json = QString::fromStdString(currentPresetConfig().toJson().dump());
        QString name = QStringLiteral("Preset");
        for (const Row &row : m_presets) {
            if (row.value("uuid").toString() == uuid) {
                if (!row.value("name").isNull())
                    name = row.value("name").toString();
                break;
            }
        }
        PdfPresetRepository::instance().upsertPdfPreset(uuid, name, json, setAsDefault);
        _refreshPresets();
        _saveSelectedPresetUuid(uuid);
        m_selectedPresetUuid = uuid;
        showSuccessSnackBar(this, setAsDefault ? QStringLiteral("✅ Preset sauvegardé (défaut)")
                                               : QStringLiteral("✅ Preset sauvegardé"));
    } catch (const std::exception &e) {
        showErrorSnackBar(this, QStringLiteral("Erreur preset : ") + errorText(e));
    }
    _refreshStyle();
}

void PdfEditorScreen::createPresetNamed(const QString &rawName)
{
    const QString name = rawName.trimmed();
    if (name.isEmpty())
        return;
    try {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        PdfPresetRepository::instance().upsertPdfPreset(
            uuid, name, QString::fromStdString(currentPresetConfig().toJson().dump()), false);
        _refreshPresets();
        _saveSelectedPresetUuid(uuid);
        m_selectedPresetUuid = uuid;
        showSuccessSnackBar(this, QStringLiteral("✅ Preset créé : ") + name);
    } catch (const std::exception &e) {
        showErrorSnackBar(this, QStringLiteral("Erreur preset : ") + errorText(e));
    }
    _refreshStyle();
}

void PdfEditorScreen::_createNewPreset()
{
    auto *dialog = new OverlayDialog(this);
    dialog->setObjectName("pdfNewPresetDialog");
    dialog->setPanelSizer([](QSize w) { return QSize(std::min(420, w.width() - 32), 190); });
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->addWidget(boldLabel("Nouveau preset", 16));
    layout->addWidget(new QLabel("Nom du preset"));
    auto *field = new QLineEdit;
    field->setObjectName("pdfNewPresetName");
    field->setPlaceholderText(QString::fromUtf8("Ex: Expo Shohin / Compact / Sans pot…"));
    layout->addWidget(field);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *cancel = new QPushButton("Annuler");
    auto *create = new QPushButton("Créer");
    create->setObjectName("pdfNewPresetCreate");
    create->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(create);
    layout->addLayout(actions);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(create, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(dialog, &QDialog::finished, this, [this, field](int result) {
        if (result == QDialog::Accepted)
            createPresetNamed(field->text());
    });
    dialog->open();
    field->setFocus();
}

void PdfEditorScreen::deleteSelectedPreset()
{
    if (m_selectedPresetUuid.isEmpty())
        return;
    try {
        if (PdfPresetRepository::instance().deletePdfPreset(m_selectedPresetUuid)) {
            _refreshPresets();
            if (const auto row = PdfPresetRepository::instance().getDefaultPdfPresetRow()) {
                _loadPresetRow(*row);
                _saveSelectedPresetUuid(row->value("uuid").toString());
            }
            showInfoSnackBar(this, QStringLiteral("🗑️ Preset supprimé"));
        } else {
            showInfoSnackBar(this, QStringLiteral("⚠️ Impossible de supprimer le preset par défaut."));
        }
    } catch (const std::exception &e) {
        showErrorSnackBar(this, QStringLiteral("Erreur preset : ") + errorText(e));
    }
    _refreshAll();
}

// ---------------------------------------------------------------- preview / export

void PdfEditorScreen::_previewPdf()
{
    if (m_selected.isEmpty() || m_previewing)
        return;
    m_previewing = true;
    _refreshBottomBar();
    const PdfConfig config = currentMergedConfig();
    auto *job = new PdfSheetJob(this);
    m_previewJob = job;
    auto stableTried = std::make_shared<bool>(false);
    auto finish = [this, job] {
        m_previewing = false;
        m_previewJob = nullptr;
        job->deleteLater();
        _refreshBottomBar();
    };
    connect(job, &PdfSheetJob::finished, this, [this, finish](const QByteArray &bytes) {
        finish();
        if (auto *nav = Navigator::of(this))
            nav->push(new PdfPreviewScreen(bytes, QStringLiteral("Aperçu PDF")));
        Q_EMIT previewOpened();
    });
    connect(job, &PdfSheetJob::failed, this, [this, job, config, stableTried, finish](const QString &message) {
        if (!*stableTried) {
            *stableTried = true;
            showInfoSnackBar(this, QStringLiteral("Aperçu en mode stable (polices simplifiées)"));
            // Started from the failure report; the run has ended by then.
            QTimer::singleShot(0, this, [this, job, config, finish] {
                if (!job->start(m_bonsaiUuid, config, true)) {
                    finish();
                    showErrorSnackBar(this, QStringLiteral("Erreur aperçu PDF: ") + QStringLiteral("échec"));
                }
            });
            return;
        }
        finish();
        showErrorSnackBar(this, QStringLiteral("Erreur aperçu PDF: ") + message);
    });
    if (!job->start(m_bonsaiUuid, config, false))
        finish();
}

void PdfEditorScreen::_exportPdf()
{
    if (m_selected.isEmpty() || m_exporting)
        return;
    m_exporting = true;
    _refreshBottomBar();
    auto *job = new PdfSheetJob(this);
    m_exportJob = job;
    auto finish = [this, job] {
        m_exporting = false;
        m_exportJob = nullptr;
        job->deleteLater();
        _refreshBottomBar();
    };
    connect(job, &PdfSheetJob::exported, this, [this, finish](const QString &path) {
        finish();
        showSuccessSnackBar(this, QStringLiteral("PDF exporté dans exports : ") + QFileInfo(path).fileName());
    });
    connect(job, &PdfSheetJob::failed, this, [this, finish](const QString &message) {
        finish();
        showErrorSnackBar(this, QStringLiteral("Erreur export : ") + message);
    });
    if (!job->startExport(m_bonsaiUuid, currentMergedConfig()))
        finish();
}

// ---------------------------------------------------------------- order

QList<Row> PdfEditorScreen::selectedTravauxInCurrentOrder() const
{
    QList<Row> base;
    for (const Row &row : m_travaux)
        if (m_selected.contains(uuidOf(row)))
            base.append(row);
    auto byDateDesc = [](const Row &a, const Row &b) { return doneDateOrPlanned(a) > doneDateOrPlanned(b); };
    auto byType = [byDateDesc](const Row &a, const Row &b) {
        const QString ca = PdfService::normalizeCategorie(a.value("tache_categorie").toString());
        const QString cb = PdfService::normalizeCategorie(b.value("tache_categorie").toString());
        if (ca != cb)
            return ca < cb;
        return byDateDesc(a, b);
    };
    auto custom = [&]() {
        QList<Row> out;
        QSet<QString> taken;
        for (const QString &u : m_customOrder)
            for (const Row &row : base)
                if (uuidOf(row) == u && !taken.contains(u)) {
                    out.append(row);
                    taken.insert(u);
                }
        for (const Row &row : base)
            if (!taken.contains(uuidOf(row)))
                out.append(row);
        return out;
    };
    switch (m_sortMode) {
    case PdfSortMode::dateDesc:
        std::stable_sort(base.begin(), base.end(), byDateDesc);
        return base;
    case PdfSortMode::dateAsc:
        std::stable_sort(base.begin(), base.end(),
                         [](const Row &a, const Row &b) { return doneDateOrPlanned(a) < doneDateOrPlanned(b); });
        return base;
    case PdfSortMode::typeThenDateDesc:
    case PdfSortMode::typeThenDateCustomCats:
        std::stable_sort(base.begin(), base.end(), byType);
        return base;
    case PdfSortMode::typeThenCustomCustomCats:
        if (m_customOrder.isEmpty()) {
            std::stable_sort(base.begin(), base.end(), byType);
            return base;
        }
        return custom();
    case PdfSortMode::custom:
        return custom();
    }
    return base;
}

void PdfEditorScreen::moveCustomLine(int from, int to)
{
    QStringList items;
    for (const QString &u : m_customOrder)
        if (m_selected.contains(u)) {
            for (const Row &row : m_travaux)
                if (uuidOf(row) == u) {
                    items.append(u);
                    break;
                }
        }
    if (from < 0 || from >= items.size() || to < 0 || to >= items.size() || from == to)
        return;
    items.move(from, to);
    for (const QString &u : m_customOrder)
        if (!m_selected.contains(u))
            items.append(u);
    m_customOrder = items;
    _refreshOrderList();
    QTimer::singleShot(0, this, [this] { _saveBonsaiPdfSettings(); });
}

void PdfEditorScreen::setCoverLayout(const PdfLayoutNode &layout)
{
    m_coverLayout = layout;
}

bool PdfEditorScreen::_hasPhotoBlock(const QString &uuid) const
{
    return std::any_of(m_travailPhotos.begin(), m_travailPhotos.end(),
                       [&](const auto &e) { return e.first == uuid; });
}

// ---------------------------------------------------------------- UI

void PdfEditorScreen::_buildUi()
{
    auto *save = new QToolButton;
    save->setObjectName("pdfEditorSave");
    save->setText(QString::fromUtf8("💾"));
    save->setToolTip("Sauvegarder les réglages");
    connect(save, &QToolButton::clicked, this, [this] { saveCurrentPreset(false); });
    addAppBarAction(save);

    auto *outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_stack = new QStackedWidget;
    auto *loading = new QLabel("Chargement…");
    loading->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(loading);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName("pdfEditorTabs");
    m_tabs->addTab(_buildCoverTab(), QString::fromUtf8("🖼 Couverture"));
    m_tabs->addTab(_buildInterventionsTab(), QString::fromUtf8("☑ Interventions"));
    m_tabs->addTab(_buildOrderTab(), QString::fromUtf8("⇅ Ordre"));
    m_tabs->addTab(_buildStyleTab(), QString::fromUtf8("🎨 Style"));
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
    connect(retry, &QPushButton::clicked, this, &PdfEditorScreen::_load);
    ev->addWidget(retry, 0, Qt::AlignCenter);
    ev->addStretch();
    m_stack->addWidget(errorView);
    outer->addWidget(m_stack, 1);

    auto *bar = new QFrame;
    bar->setObjectName("pdfEditorBottomBar");
    bar->setStyleSheet("#pdfEditorBottomBar { border-top: 1px solid #D0D0D0; background: white; }");
    auto *bl = new QBoxLayout(QBoxLayout::LeftToRight, bar);
    bl->setContentsMargins(12, 8, 12, 8);
    bl->setSpacing(8);
    m_countLabel = new QLabel;
    m_countLabel->setObjectName("pdfEditorCount");
    m_countLabel->setAlignment(Qt::AlignCenter);
    QFont cf = m_countLabel->font();
    cf.setWeight(QFont::DemiBold);
    m_countLabel->setFont(cf);
    m_previewButton = new QPushButton;
    m_previewButton->setObjectName("pdfEditorPreview");
    m_exportButton = new QPushButton;
    m_exportButton->setObjectName("pdfEditorExport");
    connect(m_previewButton, &QPushButton::clicked, this, &PdfEditorScreen::_previewPdf);
    connect(m_exportButton, &QPushButton::clicked, this, &PdfEditorScreen::_exportPdf);
    auto *buttons = new QWidget;
    auto *btl = new QHBoxLayout(buttons);
    btl->setContentsMargins(0, 0, 0, 0);
    btl->setSpacing(8);
    btl->addWidget(m_previewButton);
    btl->addWidget(m_exportButton);
    bl->addWidget(m_countLabel, 1);
    bl->addWidget(buttons);
    outer->addWidget(bar);
    // Narrow bars put the two buttons above a smaller count.
    bar->installEventFilter(this);
    m_bottomBar = bar;
    m_bottomButtons = buttons;
    _refreshBottomBar();
}

QWidget *PdfEditorScreen::_buildCoverTab()
{
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(12, 12, 12, 12);
    l->addWidget(boldLabel("Couverture", 16));
    l->addWidget(new QLabel("Titre de couverture"));
    m_coverTitleEdit = new QLineEdit;
    m_coverTitleEdit->setObjectName("pdfCoverTitle");
    m_coverTitleEdit->setPlaceholderText("Ex: Rapport de suivi du bonsaï");
    connect(m_coverTitleEdit, &QLineEdit::textEdited, this, [this](const QString &t) { m_coverTitle = t; });
    l->addWidget(m_coverTitleEdit);
    int index = 0;
    for (const auto &[text, field] : coverSwitches()) {
        if (index == 6) {
            auto *line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet("color: #D0D0D0;");
            l->addWidget(line);
        }
        auto *box = new QCheckBox(text);
        box->setObjectName(QStringLiteral("pdfCoverSwitch%1").arg(index));
        const CoverField f = field;
        connect(box, &QCheckBox::toggled, this, [this, f](bool on) {
            if (!m_updating)
                m_coverOptions.*f = on;
        });
        m_coverSwitches.append(box);
        l->addWidget(box);
        ++index;
    }
    l->addSpacing(12);
    auto *layoutCard = card();
    auto *cl = new QVBoxLayout(layoutCard);
    cl->addWidget(boldLabel("Model de la couverture", 16));
    auto *help = new QLabel("Clique sur un bloc → split row/col, grid, déplacer, gap, flex…");
    help->setStyleSheet("color: #757575;");
    help->setWordWrap(true);
    cl->addWidget(help);
    auto *edit = new QPushButton(QString::fromUtf8("▦ Éditer le layout"));
    edit->setObjectName("pdfEditLayout");
    connect(edit, &QPushButton::clicked, this, &PdfEditorScreen::_editCoverLayout);
    cl->addWidget(edit);
    l->addWidget(layoutCard);
    l->addStretch();
    return scrolling(content);
}

QWidget *PdfEditorScreen::_buildInterventionsTab()
{
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(12, 12, 12, 90);
    m_search = new QLineEdit;
    m_search->setObjectName("pdfWorkSearch");
    m_search->setPlaceholderText(QString::fromUtf8("🔍 Rechercher (type, catégorie, commentaire)"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, [this] { m_filterDebounce->start(); });
    l->addWidget(m_search);

    auto *filters = new QWidget;
    auto *fl = new FlowLayout(filters, 10, 8);
    fl->setContentsMargins(0, 0, 0, 0);
    m_category = new QComboBox;
    m_category->setObjectName("pdfWorkCategory");
    m_category->setFixedWidth(240);
    m_category->setToolTip("Catégorie");
    connect(m_category, &QComboBox::activated, this, [this](int i) {
        m_categoryFilter = m_category->itemText(i);
        _applyFilters();
        _refreshInterventionsList();
    });
    m_period = new QComboBox;
    m_period->setObjectName("pdfWorkPeriod");
    m_period->setFixedWidth(200);
    m_period->setToolTip("Période");
    m_period->addItem("Toutes", 0);
    m_period->addItem("6 derniers mois", 6);
    m_period->addItem("12 derniers mois", 12);
    m_period->addItem("24 derniers mois", 24);
    connect(m_period, &QComboBox::activated, this, [this](int i) {
        m_periodMonths = m_period->itemData(i).toInt();
        _applyFilters();
        _refreshInterventionsList();
    });
    m_withPhotos = new QCheckBox("Avec photos");
    m_withPhotos->setObjectName("pdfWorkWithPhotos");
    connect(m_withPhotos, &QCheckBox::toggled, this, [this](bool on) {
        m_onlyWithPhotos = on;
        _applyFilters();
        _refreshInterventionsList();
    });
    auto labelled = [](const QString &text, QWidget *field) {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(new QLabel(text));
        v->addWidget(field);
        return box;
    };
    fl->addWidget(labelled("Catégorie", m_category));
    fl->addWidget(labelled("Période", m_period));
    fl->addWidget(labelled(QString(), m_withPhotos));
    l->addWidget(filters);
    l->addSpacing(8);

    auto *bulkHost = new QWidget;
    auto *bulk = new FlowLayout(bulkHost, 8, 4);
    bulk->setContentsMargins(0, 0, 0, 0);
    m_checkAll = new QPushButton(QString::fromUtf8("☑ Tout cocher (filtre)"));
    m_checkAll->setObjectName("pdfCheckAll");
    m_checkAll->setFlat(true);
    m_uncheckAll = new QPushButton(QString::fromUtf8("✕ Tout décocher"));
    m_uncheckAll->setObjectName("pdfUncheckAll");
    m_uncheckAll->setFlat(true);
    auto *refresh = new QToolButton;
    refresh->setObjectName("pdfRefresh");
    refresh->setText(QString::fromUtf8("⟳"));
    refresh->setToolTip("Rafraîchir");
    connect(m_checkAll, &QPushButton::clicked, this, &PdfEditorScreen::_selectAllFiltered);
    connect(m_uncheckAll, &QPushButton::clicked, this, &PdfEditorScreen::_unselectAll);
    connect(refresh, &QToolButton::clicked, this, &PdfEditorScreen::_load);
    bulk->addWidget(m_checkAll);
    bulk->addWidget(m_uncheckAll);
    bulk->addWidget(refresh);
    l->addWidget(bulkHost);
    l->addSpacing(12);

    m_workList = new QWidget;
    m_workListLayout = new QVBoxLayout(m_workList);
    m_workListLayout->setContentsMargins(0, 0, 0, 0);
    m_workListLayout->setSpacing(6);
    l->addWidget(m_workList);
    l->addStretch();
    return scrolling(content);
}

QWidget *PdfEditorScreen::_buildOrderTab()
{
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(12, 12, 12, 90);
    auto *modes = card();
    auto *ml = new QVBoxLayout(modes);
    m_sortGroup = new QButtonGroup(this);
    for (int i = 0; i < sortTiles().size(); ++i) {
        auto *radio = new QRadioButton(QString(sortTiles().at(i).second).replace("&", "&&"));
        radio->setObjectName(QStringLiteral("pdfSortMode%1").arg(i));
        m_sortGroup->addButton(radio, i);
        ml->addWidget(radio);
    }
    connect(m_sortGroup, &QButtonGroup::idClicked, this, [this](int id) {
        m_sortMode = sortTiles().at(id).first;
        _syncCustomOrderFromSelection();
        _refreshOrderList();
    });
    l->addWidget(modes);
    l->addSpacing(10);
    m_orderList = new QWidget;
    m_orderListLayout = new QVBoxLayout(m_orderList);
    m_orderListLayout->setContentsMargins(0, 0, 0, 0);
    m_orderListLayout->setSpacing(4);
    l->addWidget(m_orderList);
    l->addStretch();
    return scrolling(content);
}

QWidget *PdfEditorScreen::_buildStyleTab()
{
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(12, 12, 12, 24);
    l->setSpacing(8);

    auto *presets = card();
    auto *pl = new QVBoxLayout(presets);
    pl->addWidget(boldLabel("Presets"));
    pl->addWidget(new QLabel("Preset sélectionné"));
    m_presetCombo = new QComboBox;
    m_presetCombo->setObjectName("pdfPresetCombo");
    m_presetCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(m_presetCombo, &QComboBox::activated, this,
            [this](int i) { choosePreset(m_presetCombo->itemData(i).toString()); });
    pl->addWidget(m_presetCombo);
    auto *buttonsHost = new QWidget;
    auto *buttons = new FlowLayout(buttonsHost, 8, 8);
    buttons->setContentsMargins(0, 0, 0, 0);
    const QList<std::tuple<QString, QString, std::function<void()>>> actions{
        {"pdfPresetNew", QStringLiteral("+ Nouveau"), [this] { _createNewPreset(); }},
        {"pdfPresetSave", QString::fromUtf8("💾 Sauver"), [this] { saveCurrentPreset(false); }},
        {"pdfPresetDefault", QString::fromUtf8("★ Définir défaut"), [this] { saveCurrentPreset(true); }},
        {"pdfPresetDelete", QString::fromUtf8("🗑 Supprimer"), [this] { deleteSelectedPreset(); }},
    };
    for (const auto &[name, text, fn] : actions) {
        auto *b = new QPushButton(text);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, fn);
        buttons->addWidget(b);
    }
    pl->addWidget(buttonsHost);
    l->addWidget(presets);

    m_colorTile = new QPushButton;
    m_colorTile->setObjectName("pdfTitleColor");
    m_colorTile->setMinimumHeight(56);
    m_colorTile->setStyleSheet("text-align: left; padding-left: 12px;");
    connect(m_colorTile, &QPushButton::clicked, this, &PdfEditorScreen::_pickTitleColor);
    l->addWidget(m_colorTile);

    auto fontCard = [this, l](const QString &title, const QList<FontTile> &tiles, bool isTitle) {
        auto *c = card();
        auto *cl = new QVBoxLayout(c);
        cl->addWidget(boldLabel(title));
        auto *group = new QButtonGroup(this);
        for (int i = 0; i < tiles.size(); ++i) {
            const FontTile &t = tiles.at(i);
            auto *radio = new QRadioButton(t.label);
            radio->setObjectName(QStringLiteral("%1%2").arg(isTitle ? "pdfTitleFont" : "pdfBodyFont").arg(i));
            QFont rf = radio->font();
            rf.setWeight(QFont::DemiBold);
            radio->setFont(rf);
            group->addButton(radio, i);
            cl->addWidget(radio);
            QFont face;
            try {
                face = PdfFontSet::load(QStringLiteral("Merriweather"), t.family).title;
            } catch (const std::exception &) {
                // Without the shipped file the sample shows in the system face.
            }
            auto *sample = new QLabel(t.sample);
            QFont sf = face;
            sf.setBold(true);
            sf.setPixelSize(isTitle ? 20 : 16);
            sample->setFont(sf);
            sample->setContentsMargins(28, 0, 0, 0);
            cl->addWidget(sample);
            auto *desc = new QLabel(t.description);
            QFont df = face;
            df.setBold(false);
            df.setPixelSize(15);
            desc->setFont(df);
            desc->setWordWrap(true);
            desc->setContentsMargins(28, 0, 0, 6);
            cl->addWidget(desc);
        }
        connect(group, &QButtonGroup::idClicked, this, [this, tiles, isTitle](int id) {
            (isTitle ? m_titleFont : m_bodyFont) = tiles.at(id).family;
        });
        l->addWidget(c);
        return group;
    };
    m_titleFontGroup = fontCard("Police des titres", titleFontTiles(), true);
    m_bodyFontGroup = fontCard("Police du texte", bodyFontTiles(), false);

    auto *sizes = card();
    auto *sl = new QVBoxLayout(sizes);
    m_densityCombo = new QComboBox;
    m_densityCombo->setObjectName("pdfDensity");
    m_densityCombo->addItem("Compact", int(PdfDensity::dense));
    m_densityCombo->addItem("Normal", int(PdfDensity::normal));
    m_densityCombo->addItem("Large", int(PdfDensity::comfy));
    connect(m_densityCombo, &QComboBox::activated, this,
            [this](int i) { m_density = PdfDensity(m_densityCombo->itemData(i).toInt()); });
    sl->addWidget(m_densityCombo);
    auto slider = [this, sl](const QString &title, const QString &name, int min, int max, QSlider *&out,
                             QLabel *&valueLabel, double PdfEditorScreen::*target) {
        sl->addWidget(boldLabel(title));
        auto *row = new QHBoxLayout;
        out = new QSlider(Qt::Horizontal);
        out->setObjectName(name);
        out->setRange(min, max);
        out->setSingleStep(1);
        out->setPageStep(1);
        valueLabel = new QLabel;
        valueLabel->setMinimumWidth(48);
        QLabel *vl = valueLabel;
        connect(out, &QSlider::valueChanged, this, [this, vl, target](int v) {
            vl->setText(QStringLiteral("%1%").arg(v * 5));
            if (!m_updating)
                this->*target = v * 0.05;
        });
        row->addWidget(out, 1);
        row->addWidget(valueLabel);
        sl->addLayout(row);
    };
    // Steps of 5 %: 0.8…2.0 is 24 steps, 0.7…1.5 is 16.
    slider("Taille titres", "pdfTitleScale", 16, 40, m_titleSlider, m_titleSliderLabel, &PdfEditorScreen::m_titleScale);
    slider("Taille texte", "pdfBodyScale", 14, 30, m_bodySlider, m_bodySliderLabel, &PdfEditorScreen::m_bodyScale);
    l->addWidget(sizes);
    l->addStretch();
    return scrolling(content);
}

void PdfEditorScreen::_refreshAll()
{
    _refreshCategories();
    _refreshInterventionsList();
    _refreshOrderList();
    _refreshStyle();
    _refreshCover();
    _refreshBottomBar();
}

void PdfEditorScreen::_refreshCategories()
{
    QStringList cats;
    for (const Row &row : m_travaux) {
        const QString c = row.value("tache_categorie").toString().trimmed();
        if (!c.isEmpty() && !cats.contains(c))
            cats.append(c);
    }
    std::sort(cats.begin(), cats.end(), [](const QString &a, const QString &b) { return norm(a) < norm(b); });
    cats.prepend("Toutes");
    m_category->clear();
    m_category->addItems(cats);
    m_category->setCurrentIndex(std::max<qsizetype>(0, cats.indexOf(m_categoryFilter)));
}

void PdfEditorScreen::_refreshInterventionsList()
{
    clearLayout(m_workListLayout);
    m_checkAll->setEnabled(!m_filtered.isEmpty());
    m_uncheckAll->setEnabled(!m_selected.isEmpty());
    if (m_filtered.isEmpty()) {
        auto *empty = new QLabel("Aucune intervention ne correspond aux filtres.");
        empty->setObjectName("pdfWorkEmpty");
        empty->setAlignment(Qt::AlignCenter);
        m_workListLayout->addWidget(empty);
        return;
    }
    for (const Row &row : m_filtered) {
        const QString uuid = uuidOf(row);
        auto *c = card();
        c->setObjectName("pdfWorkCard_" + uuid);
        auto *cl = new QGridLayout(c);
        cl->setContentsMargins(8, 6, 8, 6);
        auto *check = new QCheckBox;
        check->setObjectName("pdfWorkCheck_" + uuid);
        check->setChecked(m_selected.contains(uuid));
        connect(check, &QCheckBox::toggled, this, [this, uuid](bool on) {
            QTimer::singleShot(0, this, [this, uuid, on] { toggleSelection(uuid, on); });
        });
        cl->addWidget(check, 0, 0, 2, 1, Qt::AlignTop);
        auto *title = new QHBoxLayout;
        auto *dot = new QLabel;
        dot->setFixedSize(10, 10);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;")
                               .arg(parseHexColor(row.value("tache_couleur")).name(QColor::HexArgb)));
        title->addWidget(dot);
        title->addSpacing(8);
        auto *text = new QLabel(label(row) + QString::fromUtf8(" — ") + formatDate(doneDateOrPlanned(row)));
        text->setWordWrap(true);
        title->addWidget(text, 1);
        auto *photos = new QToolButton;
        photos->setObjectName("pdfWorkPhotos_" + uuid);
        photos->setToolTip("Photos PDF (Avant/Après)");
        photos->setText(_hasPhotoBlock(uuid) ? QString::fromUtf8("▣") : QString::fromUtf8("▢"));
        const QString workLabel = label(row);
        connect(photos, &QToolButton::clicked, this, [this, workLabel, uuid] { _editTravailPhotos(workLabel, uuid); });
        title->addWidget(photos);
        cl->addLayout(title, 0, 1);
        QStringList sub;
        const QString cat = row.value("tache_categorie").toString();
        if (!cat.trimmed().isEmpty())
            sub << cat;
        const QString comment = row.value("commentaire").toString().trimmed();
        auto *subtitle = new QVBoxLayout;
        if (!sub.isEmpty()) {
            auto *cl2 = new QLabel(sub.first());
            cl2->setStyleSheet("color: #616161;");
            subtitle->addWidget(cl2);
        }
        if (!comment.isEmpty()) {
            auto *cm = new QLabel;
            cm->setStyleSheet("color: #616161;");
            cm->setWordWrap(true);
            const QString shortText = comment.size() > 160 ? comment.left(157) + QString::fromUtf8("…") : comment;
            cm->setText(shortText);
            cm->setMaximumHeight(cm->fontMetrics().lineSpacing() * 2 + 2);
            subtitle->addWidget(cm);
        }
        cl->addLayout(subtitle, 1, 1);
        cl->setColumnStretch(1, 1);
        m_workListLayout->addWidget(c);
    }
}

namespace {

// A line of the custom order: dragging its handle moves it among its
// siblings; the list reports the move once the button is released.
class DragHandle : public QLabel
{
public:
    DragHandle(QWidget *line, std::function<void(QWidget *, int)> dropped)
        : QLabel(QString::fromUtf8("≡")), m_line(line), m_dropped(std::move(dropped))
    {
        setCursor(Qt::OpenHandCursor);
        setFixedWidth(24);
        setAlignment(Qt::AlignCenter);
        QFont f = font();
        f.setPixelSize(20);
        setFont(f);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        m_dragging = true;
        m_line->setStyleSheet("background: #E0F2F1;");
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (!m_dragging)
            return;
        m_dragging = false;
        m_line->setStyleSheet({});
        const QPoint inParent = mapTo(m_line->parentWidget(), e->position().toPoint());
        m_dropped(m_line, inParent.y());
    }

private:
    QWidget *m_line;
    std::function<void(QWidget *, int)> m_dropped;
    bool m_dragging = false;
};

} // namespace

void PdfEditorScreen::_refreshOrderList()
{
    clearLayout(m_orderListLayout);
    const int modeIndex = [this] {
        for (int i = 0; i < sortTiles().size(); ++i)
            if (sortTiles().at(i).first == m_sortMode)
                return i;
        return -1;
    }();
    m_sortGroup->setExclusive(false);
    for (QAbstractButton *b : m_sortGroup->buttons())
        b->setChecked(m_sortGroup->id(b) == modeIndex);
    m_sortGroup->setExclusive(true);

    QList<Row> rows;
    if (m_sortMode == PdfSortMode::custom) {
        for (const QString &u : m_customOrder)
            if (m_selected.contains(u))
                for (const Row &row : m_travaux)
                    if (uuidOf(row) == u) {
                        rows.append(row);
                        break;
                    }
    } else {
        rows = selectedTravauxInCurrentOrder();
    }
    if (m_selected.isEmpty() || rows.isEmpty()) {
        auto *empty = new QLabel("Aucune intervention sélectionnée.");
        empty->setObjectName("pdfOrderEmpty");
        empty->setAlignment(Qt::AlignCenter);
        m_orderListLayout->addWidget(empty);
        return;
    }
    const bool custom = m_sortMode == PdfSortMode::custom;
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        const QString uuid = uuidOf(row);
        auto *line = card();
        line->setObjectName("pdfOrderLine_" + uuid);
        auto *ll = new QHBoxLayout(line);
        ll->setContentsMargins(8, 4, 8, 4);
        if (custom) {
            ll->addWidget(new DragHandle(line, [this](QWidget *dragged, int y) {
                const int from = m_orderListLayout->indexOf(dragged);
                int to = m_orderListLayout->count() - 1;
                for (int k = 0; k < m_orderListLayout->count(); ++k) {
                    QWidget *w = m_orderListLayout->itemAt(k)->widget();
                    if (w && y < w->geometry().bottom()) {
                        to = k;
                        break;
                    }
                }
                const int target = std::max(0, to);
                QTimer::singleShot(0, this, [this, from, target] { moveCustomLine(from, target); });
            }));
        } else {
            auto *number = boldLabel(QString::number(i + 1));
            number->setFixedWidth(28);
            number->setAlignment(Qt::AlignCenter);
            ll->addWidget(number);
        }
        auto *texts = new QVBoxLayout;
        auto *title = new QLabel(label(row) + QString::fromUtf8(" — ") + formatDate(doneDateOrPlanned(row)));
        title->setWordWrap(true);
        texts->addWidget(title);
        const QString cat = row.value("tache_categorie").toString();
        if (!cat.trimmed().isEmpty()) {
            auto *c = new QLabel(cat);
            c->setStyleSheet("color: #616161;");
            texts->addWidget(c);
        }
        ll->addLayout(texts, 1);
        auto *remove = new QToolButton;
        remove->setObjectName("pdfOrderRemove_" + uuid);
        remove->setText(custom ? QString::fromUtf8("✕") : QString::fromUtf8("⊖"));
        remove->setToolTip(custom ? "Retirer" : "Retirer de la sélection");
        connect(remove, &QToolButton::clicked, this, [this, uuid] {
            QTimer::singleShot(0, this, [this, uuid] { toggleSelection(uuid, false); });
        });
        ll->addWidget(remove);
        m_orderListLayout->addWidget(line);
    }
}

void PdfEditorScreen::_refreshStyle()
{
    m_updating = true;
    m_presetCombo->clear();
    int current = -1;
    for (const Row &row : m_presets) {
        QString name = row.value("name").isNull() ? QStringLiteral("Preset") : row.value("name").toString();
        if (row.value("is_default").toLongLong() == 1)
            name.prepend(QString::fromUtf8("⭐ "));
        m_presetCombo->addItem(name, row.value("uuid").toString());
        if (row.value("uuid").toString() == m_selectedPresetUuid)
            current = m_presetCombo->count() - 1;
    }
    m_presetCombo->setCurrentIndex(current);
    const QString hex = QStringLiteral("#%1").arg(m_titleColor.rgba(), 8, 16, QChar('0')).toUpper();
    m_colorTile->setText(QStringLiteral("●  Couleur des titres   %1   ✎").arg(hex));
    QPalette pal = m_colorTile->palette();
    pal.setColor(QPalette::ButtonText, m_titleColor);
    m_colorTile->setPalette(pal);
    m_colorTile->setStyleSheet(QStringLiteral("text-align: left; padding-left: 12px; color: %1;")
                                   .arg(m_titleColor.name()));
    auto mark = [](QButtonGroup *group, const QList<FontTile> &tiles, const QString &family) {
        group->setExclusive(false);
        for (int i = 0; i < tiles.size(); ++i)
            group->button(i)->setChecked(tiles.at(i).family == family);
        group->setExclusive(true);
    };
    mark(m_titleFontGroup, titleFontTiles(), m_titleFont);
    mark(m_bodyFontGroup, bodyFontTiles(), m_bodyFont);
    m_densityCombo->setCurrentIndex(m_densityCombo->findData(int(m_density)));
    m_titleSlider->setValue(int(std::lround(m_titleScale * 20)));
    m_bodySlider->setValue(int(std::lround(m_bodyScale * 20)));
    m_titleSliderLabel->setText(QStringLiteral("%1%").arg(std::lround(m_titleScale * 100)));
    m_bodySliderLabel->setText(QStringLiteral("%1%").arg(std::lround(m_bodyScale * 100)));
    m_updating = false;
}

void PdfEditorScreen::_refreshCover()
{
    m_updating = true;
    if (m_coverTitleEdit->text() != m_coverTitle)
        m_coverTitleEdit->setText(m_coverTitle);
    for (int i = 0; i < m_coverSwitches.size(); ++i) {
        const CoverField f = coverSwitches().at(i).second;
        const bool potSwitch = i >= 8;
        m_coverSwitches[i]->setEnabled(!potSwitch || m_hasPot);
        m_coverSwitches[i]->setChecked(potSwitch && !m_hasPot ? false : m_coverOptions.*f);
    }
    m_updating = false;
}

bool PdfEditorScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_bottomBar && event->type() == QEvent::Resize) {
        auto *bl = static_cast<QBoxLayout *>(m_bottomBar->layout());
        const bool narrow = m_bottomBar->width() < 420;
        const auto wanted = narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        if (bl->direction() != wanted) {
            bl->removeWidget(m_countLabel);
            bl->removeWidget(m_bottomButtons);
            bl->setDirection(wanted);
            if (narrow) {
                bl->addWidget(m_bottomButtons, 0, Qt::AlignHCenter);
                bl->addWidget(m_countLabel);
            } else {
                bl->addWidget(m_countLabel, 1);
                bl->addWidget(m_bottomButtons);
            }
            QFont f = m_countLabel->font();
            if (narrow)
                f.setPixelSize(12);
            else
                f = QFont(font().family(), font().pointSize());
            f.setWeight(QFont::DemiBold);
            m_countLabel->setFont(f);
        }
    }
    return ScreenPage::eventFilter(watched, event);
}

void PdfEditorScreen::_refreshBottomBar()
{
    const qsizetype n = m_selected.size();
    m_countLabel->setText(QStringLiteral("%1 intervention%2 sélectionnée%2").arg(n).arg(n == 1 ? "" : "s"));
    m_previewButton->setText(m_previewing ? QString::fromUtf8("⏳ Aperçu") : QString::fromUtf8("👁 Aperçu"));
    m_exportButton->setText(m_exporting ? QString::fromUtf8("⏳ Exporter") : QString::fromUtf8("📄 Exporter"));
    m_previewButton->setEnabled(n > 0 && !m_previewing);
    m_exportButton->setEnabled(n > 0 && !m_exporting);
}

void PdfEditorScreen::_pickTitleColor()
{
    const QColor opened = m_titleColor;
    auto *dialog = new OverlayDialog(this);
    dialog->setObjectName("pdfTitleColorDialog");
    dialog->setPanelSizer([](QSize w) { return QSize(std::min(560, w.width() - 32), std::min(520, w.height() - 32)); });
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->addWidget(boldLabel("Choisir la couleur des titres", 16));
    auto *picker = new QColorDialog(opened);
    picker->setObjectName("pdfTitleColorPicker");
    picker->setWindowFlags(Qt::Widget);
    picker->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
    layout->addWidget(scrolling(picker), 1);
    auto *hex = new QLabel(QStringLiteral("HEX : #") + QStringLiteral("%1").arg(opened.rgba(), 8, 16, QChar('0')).toUpper());
    QFont hf = hex->font();
    hf.setPixelSize(12);
    hex->setFont(hf);
    layout->addWidget(hex);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *cancel = new QPushButton("Annuler");
    auto *ok = new QPushButton("Valider");
    ok->setObjectName("pdfTitleColorOk");
    actions->addWidget(cancel);
    actions->addWidget(ok);
    layout->addLayout(actions);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(dialog, &QDialog::finished, this, [this, picker](int result) {
        if (result != QDialog::Accepted)
            return;
        QColor c = picker->currentColor();
        c.setAlpha(255);
        m_titleColor = c;
        _refreshStyle();
    });
    dialog->open();
}

void PdfEditorScreen::_editCoverLayout()
{
    auto *editor = new PdfCoverLayoutEditorScreen(m_coverLayout, m_bonsaiUuid, currentMergedConfig(), m_hasPot);
    connect(editor, &PdfCoverLayoutEditorScreen::layoutReturned, this,
            [this](const PdfLayoutNode &layout) { m_coverLayout = layout; });
    if (auto *nav = Navigator::of(this))
        nav->push(editor);
    else
        delete editor;
}

// ---------------------------------------------------------------- photo choices

namespace {

// The marks of a photo's state, drawn above its picture.
class PhotoMarks : public QWidget
{
public:
    explicit PhotoMarks(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QString pill;
    bool hidden = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hidden) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 46));
            p.drawRoundedRect(rect(), 12, 12);
            p.setBrush(QColor(0, 0, 0, 140));
            const QRect badge(width() - 6 - 24, 6, 24, 24);
            p.drawEllipse(badge);
            p.setPen(Qt::white);
            p.drawText(badge, Qt::AlignCenter, QString::fromUtf8("⊘"));
        }
        if (!pill.isEmpty()) {
            QFont f = font();
            f.setPixelSize(11);
            p.setFont(f);
            const int w = QFontMetrics(f).horizontalAdvance(pill) + 14;
            const QRect box(6, height() - 6 - 20, w, 20);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 140));
            p.drawRoundedRect(box, 10, 10);
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter, pill);
        }
    }
};

class PhotoTile : public QWidget
{
public:
    PhotoTile(const QString &path, std::function<void()> tapped, std::function<void(QPoint)> dropped)
        : m_tapped(std::move(tapped)), m_dropped(std::move(dropped))
    {
        m_hold = new QTimer(this);
        m_hold->setSingleShot(true);
        m_hold->setInterval(500);
        connect(m_hold, &QTimer::timeout, this, &PhotoTile::startDrag);
        m_image = new ImageBox(this);
        m_image->setCornerRadius(12);
        m_image->setGround(QColor("#E0E0E0"));
        m_image->setPath(path);
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_marks = new PhotoMarks(this);
        setMinimumSize(80, 76);
        setCursor(Qt::PointingHandCursor);
    }
    void setState(const QString &pill, bool hidden)
    {
        m_marks->pill = pill;
        m_marks->hidden = hidden;
        m_marks->update();
    }
    QString pill() const { return m_marks->pill; }
    bool isHiddenPhoto() const { return m_marks->hidden; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_image->setGeometry(rect());
        m_marks->setGeometry(rect());
        m_marks->raise();
    }
    void mousePressEvent(QMouseEvent *) override { m_hold->start(); }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (m_follower)
            m_follower->move(m_follower->parentWidget()->mapFromGlobal(e->globalPosition().toPoint())
                             - QPoint(60, 60));
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (!m_dragging) {
            m_hold->stop();
            m_tapped();
            return;
        }
        m_dragging = false;
        delete m_follower;
        setGraphicsEffect(nullptr);
        m_dropped(e->globalPosition().toPoint());
    }

private:
    void startDrag()
    {
        m_dragging = true;
        auto *fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.35);
        setGraphicsEffect(fade);
        // A small copy of the picture follows the pointer until the drop.
        m_follower = new QLabel(window());
        m_follower->setPixmap(m_image->grab().scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_follower->setFixedSize(120, 120);
        auto *faint = new QGraphicsOpacityEffect(m_follower);
        faint->setOpacity(0.9);
        m_follower->setGraphicsEffect(faint);
        m_follower->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_follower->move(window()->mapFromGlobal(QCursor::pos()) - QPoint(60, 60));
        m_follower->show();
        m_follower->raise();
    }

    ImageBox *m_image = nullptr;
    PhotoMarks *m_marks = nullptr;
    std::function<void()> m_tapped;
    std::function<void(QPoint)> m_dropped;
    QTimer *m_hold = nullptr;
    bool m_dragging = false;
    QPointer<QLabel> m_follower;
};

struct PhotoWork
{
    QHash<QString, QString> pathByUuid;
    QStringList defaultOrder;
    QStringList order;
    QStringList before, after, hidden;
    PdfTravailPhotoBlock block;

    void normalizeOrder()
    {
        QStringList kept;
        for (const QString &u : order)
            if (pathByUuid.contains(u) && !kept.contains(u))
                kept.append(u);
        for (const QString &u : defaultOrder)
            if (!kept.contains(u))
                kept.append(u);
        order = kept;
        for (QStringList *set : {&before, &after, &hidden}) {
            QStringList k;
            for (const QString &u : *set)
                if (pathByUuid.contains(u))
                    k.append(u);
            *set = k;
        }
    }
    void setPhotoState(const QString &uuid, const QString &state)
    {
        before.removeAll(uuid);
        after.removeAll(uuid);
        hidden.removeAll(uuid);
        if (state == "before")
            before.append(uuid);
        else if (state == "after")
            after.append(uuid);
        else if (state == "hidden")
            hidden.append(uuid);
    }
};

} // namespace

void PdfEditorScreen::_editTravailPhotos(const QString &workLabel, const QString &uuid)
{
    auto work = std::make_shared<PhotoWork>();
    try {
        for (const PhotoUuidPath &p : PhotoRepository::instance().fetchUuidPathsForTravail(uuid)) {
            work->pathByUuid.insert(p.uuid, p.path);
            work->defaultOrder.append(p.uuid);
        }
    } catch (const std::exception &e) {
        showErrorSnackBar(this, QStringLiteral("Erreur: ") + errorText(e));
        return;
    }
    const auto it = std::find_if(m_travailPhotos.begin(), m_travailPhotos.end(),
                                 [&](const auto &e) { return e.first == uuid; });
    if (it != m_travailPhotos.end()) {
        work->block = it->second;
        work->order = it->second.order;
        work->before = it->second.before;
        work->after = it->second.after;
        work->hidden = it->second.hidden;
    } else {
        work->order = work->defaultOrder;
    }

    auto *dialog = new OverlayDialog(this);
    dialog->setObjectName("pdfPhotoChoicesDialog");
    dialog->setPanelSizer([](QSize w) { return QSize(std::min(900, w.width() - 32), std::min(700, w.height() - 32)); });
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->addWidget(boldLabel(QString::fromUtf8("Photos PDF — ") + workLabel, 16));
    auto *help = new QLabel("Tap → Normal / Avant / Après / Masquer. Long press + drag → réordonner.");
    help->setWordWrap(true);
    layout->addWidget(help);
    auto *gridHost = new QWidget;
    auto *grid = new QGridLayout(gridHost);
    grid->setSpacing(8);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *area = scrolling(gridHost);
    layout->addWidget(area, 1);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *reset = new QPushButton(QString::fromUtf8("↺ Réinitialiser (défaut)"));
    reset->setObjectName("pdfPhotoReset");
    reset->setFlat(true);
    auto *cancel = new QPushButton("Annuler");
    cancel->setObjectName("pdfPhotoCancel");
    cancel->setFlat(true);
    auto *save = new QPushButton("Enregistrer");
    save->setObjectName("pdfPhotoSave");
    actions->addWidget(reset);
    actions->addWidget(cancel);
    actions->addWidget(save);
    layout->addLayout(actions);

    auto rebuild = std::make_shared<std::function<void()>>();
    QPointer<OverlayDialog> guard(dialog);
    std::weak_ptr<std::function<void()>> weakRebuild = rebuild;
    *rebuild = [this, work, grid, gridHost, area, weakRebuild, guard] {
        const auto rebuild = weakRebuild.lock();
        if (!rebuild)
            return;
        if (!guard)
            return;
        work->normalizeOrder();
        clearLayout(grid);
        const int avail = area->viewport()->width();
        const int cols = avail < 360 ? 2 : avail < 520 ? 3 : avail < 820 ? 4 : 5;
        const int cellW = std::max(60, (avail - (cols - 1) * 8) / cols);
        for (int i = 0; i < work->order.size(); ++i) {
            const QString photo = work->order.at(i);
            auto *tile = new PhotoTile(work->pathByUuid.value(photo), [this, work, photo, rebuild, guard] {
                if (!guard)
                    return;
                auto *sheet = new OverlayDialog(guard);
                sheet->setObjectName("pdfPhotoStateSheet");
                sheet->setPlacement(OverlayDialog::Placement::BottomSheet);
                sheet->setPanelSizer([](QSize) { return QSize(0, 230); });
                auto *sl = new QVBoxLayout(sheet->panel());
                const QList<std::pair<QString, QString>> states{{QString::fromUtf8("○  Normal"), "normal"},
                                                                {QString::fromUtf8("↑  Avant"), "before"},
                                                                {QString::fromUtf8("↓  Après"), "after"},
                                                                {QString::fromUtf8("⊘  Masquer"), "hidden"}};
                for (const auto &[text, state] : states) {
                    auto *b = new QPushButton(text);
                    b->setObjectName("pdfPhotoState_" + state);
                    b->setFlat(true);
                    b->setStyleSheet("text-align: left; padding: 8px;");
                    const QString s = state;
                    connect(b, &QPushButton::clicked, sheet, [sheet, work, photo, s, rebuild] {
                        sheet->accept();
                        work->setPhotoState(photo, s);
                        (*rebuild)();
                    });
                    sl->addWidget(b);
                }
                sheet->open();
            },
            [work, photo, grid, weakRebuild](const QPoint &global) {
                QString target;
                for (int k = 0; k < grid->count(); ++k) {
                    QWidget *w = grid->itemAt(k)->widget();
                    if (w && w->rect().contains(w->mapFromGlobal(global)))
                        target = w->objectName().mid(QStringLiteral("pdfPhotoTile_").size());
                }
                if (target.isEmpty() || target == photo)
                    return;
                const qsizetype a = work->order.indexOf(photo);
                const qsizetype b = work->order.indexOf(target);
                if (a < 0 || b < 0)
                    return;
                work->order.removeAt(a);
                work->order.insert(a < b ? b - 1 : b, photo);
                // The dragged tile is still handling its release: redraw after.
                QTimer::singleShot(0, grid, [weakRebuild] {
                    if (auto r = weakRebuild.lock())
                        (*r)();
                });
            });
            tile->setObjectName("pdfPhotoTile_" + photo);
            tile->setFixedHeight(int(cellW / 1.05));
            const QString pill = work->after.contains(photo)    ? QStringLiteral("Après")
                                 : work->before.contains(photo) ? QStringLiteral("Avant")
                                                                : QString();
            tile->setState(pill, work->hidden.contains(photo));
            grid->addWidget(tile, i / cols, i % cols);
        }
        for (int c = 0; c < cols; ++c)
            grid->setColumnStretch(c, 1);
        grid->setRowStretch(int(work->order.size() / cols) + 1, 1);
        gridHost->adjustSize();
    };
    connect(reset, &QPushButton::clicked, dialog, [work, rebuild] {
        work->order = work->defaultOrder;
        work->before.clear();
        work->after.clear();
        work->hidden.clear();
        (*rebuild)();
    });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, dialog, [this, dialog, work, uuid] {
        work->normalizeOrder();
        const bool isDefault =
            work->order == work->defaultOrder && work->before.isEmpty() && work->after.isEmpty() && work->hidden.isEmpty();
        auto it = std::find_if(m_travailPhotos.begin(), m_travailPhotos.end(),
                               [&](const auto &e) { return e.first == uuid; });
        if (isDefault) {
            if (it != m_travailPhotos.end())
                m_travailPhotos.erase(it);
        } else {
            PdfTravailPhotoBlock block = work->block.copyWith(work->order, work->before, work->after, work->hidden,
                                                              work->block.maxImages);
            if (it != m_travailPhotos.end())
                it->second = block;
            else
                m_travailPhotos.emplace_back(uuid, block);
        }
        if (_saveBonsaiPdfSettings() || !m_bonsaiSettingsLoaded)
            dialog->accept();
        _refreshInterventionsList();
    });
    dialog->open();
    QTimer::singleShot(0, dialog, [rebuild] { (*rebuild)(); });
}
