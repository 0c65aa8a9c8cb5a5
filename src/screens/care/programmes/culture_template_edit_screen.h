#pragma once

#include "models/culture_template.h"
#include "models/culture_template_step.h"
#include "models/tache_type.h"
#include "widgets/screen_page.h"

#include <QDate>
#include <QList>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabBar;
class QVBoxLayout;

namespace ormelune {

class BoundedLineEdit;
class BoundedTextEdit;

class LabelledField;

// Creates a care programme or edits one: name, description, colour, grouped
// reminders and their lead, and the yearly steps laid out on twelve month
// calendars of the current year. A palette (task type, comment, anchor) is
// placed on a day by a click; a click on a day that holds a step takes it
// back into the palette. Nothing is stored before "Enregistrer".
class CultureTemplateEditScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit CultureTemplateEditScreen(std::optional<CultureTemplate> programme = std::nullopt,
                                       QWidget *parent = nullptr);

    // The rank of the day's weekday in its month: 1 to 4, or -1 when no
    // such weekday follows it in the month (the last one).
    static int computeWeekdayNth(const QDate &day);
    // "2e Dimanche", "Dernier Samedi"; empty when either value is missing.
    static QString weekdayNthLabel(std::optional<qint64> weekday, std::optional<qint64> rank);

    const QList<CultureTemplateStep> &steps() const { return m_steps; }
    // Month shown, 1 to 12.
    int shownMonth() const;
    void showMonth(int month);
    QString couleur() const { return m_couleur; }
    std::optional<TacheType> paletteType() const { return m_paletteType; }
    bool hasUnsavedEdits() const;

private:
    void loadData();
    void save();
    QWidget *buildHeader();
    QWidget *buildNotifSection();
    QWidget *buildPaletteSection();
    void buildMonthCalendar(int month);
    QWidget *buildSummaryTile(const CultureTemplateStep &step);
    QList<CultureTemplateStep> stepsForMonth(int month) const;
    void tapDay(const QDate &day);
    void pickPaletteTache();
    void removeStep(const QString &uuid);

    // Everything that follows the colour, the palette or the step list.
    void refresh();
    void refreshPalette();
    void refreshSwatches();
    void placePinnedTabs();
    std::optional<TacheType> typeOf(const CultureTemplateStep &step) const;
    QColor chosenColor() const;

    std::optional<CultureTemplate> m_programme;
    // A new programme once stored by a save of this visit whose later part
    // failed: saving again updates it rather than storing another.
    std::optional<CultureTemplate> m_stored;
    // The steps as they were before a save that stored new steps but failed
    // to regenerate the works; the next save regenerates against these.
    std::optional<QList<CultureTemplateStep>> m_unregeneratedOldSteps;
    QString m_newUuid;
    QString m_savedSteps; // colour and steps as loaded, to tell an edit
    QString m_couleur;
    int m_year = 0;
    bool m_loading = true;
    bool m_saving = false;
    QList<CultureTemplateStep> m_steps;
    // The step last taken off into the palette, until the next placing.
    std::optional<CultureTemplateStep> m_takenOff;
    QList<TacheType> m_types;
    std::optional<TacheType> m_paletteType;

    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_content = nullptr;
    QPushButton *m_saveButton = nullptr;
    QLabel *m_savingLabel = nullptr;
    BoundedLineEdit *m_nom = nullptr;
    LabelledField *m_nomField = nullptr;
    BoundedTextEdit *m_desc = nullptr;
    QList<QPushButton *> m_swatches;
    QCheckBox *m_notifSwitch = nullptr;
    QComboBox *m_notifDelai = nullptr;
    QWidget *m_delaiRow = nullptr;
    QLabel *m_bell = nullptr;
    QWidget *m_palette = nullptr;
    QLabel *m_paletteTitle = nullptr;
    QLabel *m_paletteTotal = nullptr;
    QPushButton *m_typeChooser = nullptr;
    BoundedLineEdit *m_comment = nullptr;
    QCheckBox *m_anchor = nullptr;
    QLabel *m_anchorIcon = nullptr;
    QLabel *m_anchorTitle = nullptr;
    QLabel *m_anchorExample = nullptr;
    QTabBar *m_tabs = nullptr;
    QTabBar *m_pinnedTabs = nullptr;
    QWidget *m_monthPage = nullptr;
    QLabel *m_loadingLabel = nullptr;
};

} // namespace ormelune
