#pragma once

#include "models/pdf_config.h"
#include "repositories/pdf_preset_repository.h"
#include "repositories/travail_repository.h"
#include "screens/pdf/pdf_work_selection.h"
#include "widgets/screen_page.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QStringList>

class QLabel;
class QStackedWidget;
class QTabWidget;

namespace ormelune {

class PdfCoverTab;
class PdfEditorBottomBar;
class PdfInterventionsTab;
class PdfOrderTab;
class PdfSheetJob;
class PdfStyleTab;

// The editor of one tree's PDF sheet. Two levels of settings meet here: the
// look of the sheet belongs to a preset (written only when the user saves a
// preset), the choice of works, their order and their photo arrangements
// belong to the tree (written silently after every change, once they have
// been read). Returns nothing.
class PdfEditorScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit PdfEditorScreen(const QString &bonsaiUuid, QWidget *parent = nullptr);
    ~PdfEditorScreen() override;
    // The style settings differ from the preset as last loaded or saved.
    bool hasUnsavedEdits() const;

    bool isLoading() const { return m_loading; }
    QStringList selectedUuids() const { return m_works.selected(); }
    QStringList customOrder() const { return m_works.customOrder(); }
    QStringList filteredUuids() const;
    PdfSortMode sortMode() const { return m_sortMode; }
    double titleScale() const { return m_titleScale; }
    double bodyScale() const { return m_bodyScale; }
    const PdfLayoutNode &coverLayout() const { return m_coverLayout; }
    const PdfTravailPhotoMap &travailPhotos() const { return m_travailPhotos; }
    PdfConfig currentPresetConfig() const;
    PdfConfig currentMergedConfig() const;

    // The works in the order the "Ordre" tab shows them.
    QList<TravailWithType> selectedTravauxInCurrentOrder() const;
    // Moves one line of the custom list (positions among the listed works)
    // and writes the tree's settings, as a drop does.
    void moveCustomLine(int from, int to);
    void toggleSelection(const QString &uuid, bool value);
    void saveCurrentPreset(bool setAsDefault = false);
    void deleteSelectedPreset();
    void createPresetNamed(const QString &name);
    void choosePreset(const QString &uuid);

    static QDateTime doneDateOrPlanned(const TravailWithType &travail);
    static QColor parseHexColor(const QVariant &value);

Q_SIGNALS:
    // The start-up chain (presets, tree settings, works) has run.
    void started();

private:
    void startChain();
    void refreshPresets();
    void loadInitialPreset();
    bool loadPreset(const PdfPreset &preset);
    void saveSelectedPresetUuid(const QString &uuid);
    void loadBonsaiPdfSettings();
    void load();
    void cleanupAndPersistBonsaiSettingsAgainstTravaux();
    bool saveBonsaiPdfSettings();
    void applyFilters();
    void selectAllFiltered();
    void unselectAll();
    void previewPdf();
    void exportPdf();
    void createNewPreset();
    void editTravailPhotos(const QString &label, const QString &uuid);
    void editCoverLayout();
    void pickTitleColor();

    void buildUi();
    void connectTabs();
    void refreshAll();
    void refreshInterventionsList();
    void refreshOrderList();
    void showSelectionChange();
    void refreshStyle();
    void refreshCover();
    void refreshBottomBar();
    void refreshCategories();

    QString m_bonsaiUuid;
    bool m_loading = true;
    bool m_hasPot = false;
    QString m_error;
    PdfWorkSelection m_works;
    QSet<QString> m_travailUuidsWithPhotos;
    bool m_previewing = false;
    bool m_exporting = false;
    PdfSortMode m_sortMode = PdfSortMode::dateDesc;
    QColor m_titleColor = QColor::fromRgba(0xFF009688);
    QString m_titleFont = QStringLiteral("GreatVibes");
    QString m_bodyFont = QStringLiteral("Merriweather");
    QList<PdfPreset> m_presets;
    QString m_selectedPresetUuid;
    PdfDensity m_density = PdfDensity::normal;
    PdfCoverOptions m_coverOptions;
    PdfLayoutNode m_coverLayout = PdfCoverPresets::preset1();
    double m_fontScale = 1.0;
    double m_titleScale = 1.0;
    double m_bodyScale = 1.0;
    QString m_coverTitle;
    PdfTravailPhotoMap m_travailPhotos;
    bool m_bonsaiSettingsLoaded = false;
    std::string m_savedPreset; // the style settings as the preset holds them

    QTabWidget *m_tabs = nullptr;
    bool m_orderListStale = false; // the selection changed while the order tab was hidden
    QStackedWidget *m_stack = nullptr;
    QLabel *m_errorLabel = nullptr;
    PdfCoverTab *m_coverTab = nullptr;
    PdfInterventionsTab *m_interventionsTab = nullptr;
    PdfOrderTab *m_orderTab = nullptr;
    PdfStyleTab *m_styleTab = nullptr;
    PdfEditorBottomBar *m_bottomBar = nullptr;
    PdfSheetJob *m_previewJob = nullptr;
    PdfSheetJob *m_exportJob = nullptr;
};

} // namespace ormelune
