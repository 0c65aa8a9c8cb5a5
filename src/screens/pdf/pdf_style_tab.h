#pragma once

#include "models/pdf_config.h"
#include "repositories/pdf_preset_repository.h"

#include <QColor>
#include <QList>
#include <QScrollArea>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace ormelune {

// The "Style" tab of the PDF editor: the presets and the look they keep
// (title colour, fonts, density, text sizes). It shows what the screen gives
// it and reports each choice; the presets themselves are the screen's.
class PdfStyleTab : public QScrollArea
{
    Q_OBJECT

public:
    // What the tab shows of the current look.
    struct Look
    {
        QColor titleColor;
        QString titleFont;
        QString bodyFont;
        PdfDensity density = PdfDensity::normal;
        double titleScale = 1.0;
        double bodyScale = 1.0;
    };

    explicit PdfStyleTab(QWidget *parent = nullptr);

    void refresh(const QList<PdfPreset> &presets, const QString &selectedPresetUuid, const Look &look);

Q_SIGNALS:
    void presetChosen(const QString &uuid);
    void newPresetRequested();
    void savePresetRequested(bool setAsDefault);
    void deletePresetRequested();
    void titleColorRequested();
    void titleFontChosen(const QString &family);
    void bodyFontChosen(const QString &family);
    void densityChosen(PdfDensity density);
    void titleScaleEdited(double scale);
    void bodyScaleEdited(double scale);

private:
    QComboBox *m_presetCombo = nullptr;
    QPushButton *m_colorTile = nullptr;
    QButtonGroup *m_titleFontGroup = nullptr;
    QButtonGroup *m_bodyFontGroup = nullptr;
    QComboBox *m_densityCombo = nullptr;
    QSlider *m_titleSlider = nullptr;
    QSlider *m_bodySlider = nullptr;
    QLabel *m_titleSliderLabel = nullptr;
    QLabel *m_bodySliderLabel = nullptr;
    bool m_updating = false;
};

} // namespace ormelune
