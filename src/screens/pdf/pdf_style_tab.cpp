/*
 * Builds a scrolling column of cards for presets, title colour, fonts, density and text sizes, and
 * turns each user choice into a signal. The constructor creates the controls and connects them but
 * leaves them without the current look; refresh then fills them from the presets and look it is
 * given. Nothing chosen here is stored: the owner is expected to listen and call refresh with the
 * new state. Filling the controls must not be reported as a choice, which the connected signals
 * ensure for combos and radio buttons, and m_updating for the sliders.
 */
#include "screens/pdf/pdf_style_tab.h"

#include "screens/pdf/pdf_editor_widgets.h"
#include "services/pdf/pdf_fonts.h"
#include "widgets/app_theme.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icons.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

namespace ormelune {

using namespace PdfEditorWidgets;

namespace {

// family is the key: it loads the face, is sent in the signals and is compared with the current
// look. The other three are only shown.
struct FontTile
{
    QString family, label, sample, description;
};

// The list is built on first use and then shared. A tile's position is also its radio button's id,
// so the constructor and refresh must both use this same list in the same order.
const QList<FontTile> &titleFontTiles()
{
    static const QList<FontTile> tiles{
        {"GreatVibes", "GreatVibes", QString::fromUtf8("Ormelune — Fiche Expo"),
         "Titre élégant, style manuscrit lisible."},
        {"Caveat", "Caveat", QString::fromUtf8("Genévrier — Travail de mise en forme"),
         QString::fromUtf8("Effet « écriture à la main » plus naturel.")},
        {"Merriweather", "Merriweather", "Fiche Bonsaï", "Titre sobre et pro (serif)."},
    };
    return tiles;
}

// Same families as for titles but in another order, so an id from one group means nothing in the
// other: Caveat is 1 in both, while Merriweather is 2 there and 0 here.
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

} // namespace

PdfStyleTab::PdfStyleTab(QWidget *parent) : QScrollArea(parent)
{
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(12, 12, 12, 24);
    l->setSpacing(8);

    auto *presets = card();
    auto *pl = new QVBoxLayout(presets);
    pl->addWidget(boldLabel("Préréglages"));
    pl->addWidget(new QLabel("Préréglage sélectionné"));
    m_presetCombo = new QComboBox;
    m_presetCombo->setObjectName("pdfPresetCombo");
    // Keeps a long preset name from widening the combo, and the tab with it.
    m_presetCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // activated comes only from a user's choice, so the clearing and filling in refresh sends
    // nothing. The uuid travels as item data because the shown name may carry a star or be a
    // fallback.
    connect(m_presetCombo, &QComboBox::activated, this,
            [this](int i) { Q_EMIT presetChosen(m_presetCombo->itemData(i).toString()); });
    pl->addWidget(m_presetCombo);
    auto *buttonsHost = new QWidget;
    auto *buttons = new FlowLayout(buttonsHost, 8, 8);
    buttons->setContentsMargins(0, 0, 0, 0);
    // Saving and setting the default share one signal: the flag tells whether the saved preset
    // also becomes the default.
    const QList<std::tuple<QString, QString, std::function<void()>>> actions{
        {"pdfPresetNew", QStringLiteral("+ Nouveau"), [this] { Q_EMIT newPresetRequested(); }},
        {"pdfPresetSave", QString::fromUtf8("💾 Enregistrer"), [this] { Q_EMIT savePresetRequested(false); }},
        {"pdfPresetDefault", QString::fromUtf8("★ Définir défaut"), [this] { Q_EMIT savePresetRequested(true); }},
        {"pdfPresetDelete", QString::fromUtf8("🗑 Supprimer"), [this] { Q_EMIT deletePresetRequested(); }},
    };
    for (const auto &[name, text, fn] : actions) {
        auto *b = new QPushButton(text);
        b->setObjectName(name);
        // connect keeps its own copy of the function, so the local table may go away when the
        // constructor ends.
        connect(b, &QPushButton::clicked, this, fn);
        buttons->addWidget(b);
    }
    pl->addWidget(buttonsHost);
    l->addWidget(presets);

    // The tile has neither text nor icon until the first refresh.
    m_colorTile = new QPushButton;
    m_colorTile->setObjectName("pdfTitleColor");
    m_colorTile->setMinimumHeight(56);
    m_colorTile->setStyleSheet(AppTheme::css(
        QStringLiteral("QPushButton { text-align: left; padding-left: 12px; background: @card; color: @textPrimary;"
                       " border: 1px solid @primaryOutline; }"
                       " QPushButton:hover { background: @tintPale; }")));
    connect(m_colorTile, &QPushButton::clicked, this, &PdfStyleTab::titleColorRequested);
    l->addWidget(m_colorTile);

    // Builds one card of font choices and returns its button group. isTitle picks the object
    // names, the sample size and the signal, so both cards share the rest.
    auto fontCard = [this, l](const QString &title, const QList<FontTile> &tiles, bool isTitle) {
        auto *c = card();
        auto *cl = new QVBoxLayout(c);
        cl->addWidget(boldLabel(title));
        // A button group is not a widget and no layout owns it, so the tab is its parent.
        auto *group = new QButtonGroup(this);
        for (int i = 0; i < tiles.size(); ++i) {
            const FontTile &t = tiles.at(i);
            auto *radio = new QRadioButton(t.label);
            // The name ends with the tile's index: the second title tile is pdfTitleFont1 and has
            // id 1 in the group.
            radio->setObjectName(QStringLiteral("%1%2").arg(isTitle ? "pdfTitleFont" : "pdfBodyFont").arg(i));
            QFont rf = radio->font();
            rf.setWeight(QFont::DemiBold);
            radio->setFont(rf);
            group->addButton(radio, i);
            cl->addWidget(radio);
            QFont face;
            try {
                // Only the title face of the loaded set is used, for the body tiles too; the first
                // family is the same for each tile. If loading throws, face stays the default
                // font.
                face = PdfFontSet::load(QStringLiteral("Merriweather"), t.family).title;
            } catch (const std::exception &) {
                // Without the shipped file the sample shows in the system face.
            }
            auto *sample = new QLabel(t.sample);
            // The sample and the description each change a copy of the face, so the bold and the
            // size of one don't reach the other.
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
        // idClicked answers clicks and not setChecked, so marking the current font in refresh
        // sends nothing. The handler outlives this call and therefore keeps its own copy of the
        // list.
        connect(group, &QButtonGroup::idClicked, this, [this, tiles, isTitle](int id) {
            if (isTitle)
                Q_EMIT titleFontChosen(tiles.at(id).family);
            else
                Q_EMIT bodyFontChosen(tiles.at(id).family);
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
    // The density is kept as an int in the item data, which is what refresh searches for; the
    // order of the items is free to change.
    m_densityCombo->addItem("Compact", int(PdfDensity::dense));
    m_densityCombo->addItem("Normal", int(PdfDensity::normal));
    m_densityCombo->addItem("Large", int(PdfDensity::comfy));
    connect(m_densityCombo, &QComboBox::activated, this,
            [this](int i) { Q_EMIT densityChosen(PdfDensity(m_densityCombo->itemData(i).toInt())); });
    sl->addWidget(m_densityCombo);
    // Creates one row and stores the slider and its label in the members passed by reference.
    // edited is the signal to send, so both sliders share the same handler.
    auto slider = [this, sl](const QString &title, const QString &name, int min, int max, QSlider *&out,
                             QLabel *&valueLabel, void (PdfStyleTab::*edited)(double)) {
        sl->addWidget(boldLabel(title));
        auto *row = new QHBoxLayout;
        out = new QSlider(Qt::Horizontal);
        out->setObjectName(name);
        // Setting the range lifts the value from 0 to min before valueChanged is connected below,
        // so building the tab reports no edit.
        out->setRange(min, max);
        out->setSingleStep(1);
        out->setPageStep(1);
        valueLabel = new QLabel;
        valueLabel->setMinimumWidth(48);
        QLabel *vl = valueLabel;
        // One step is 5 %: position 23 shows "115%" and sends 1.15. The text follows each move,
        // but the signal is held back while refresh is moving the slider.
        connect(out, &QSlider::valueChanged, this, [this, vl, edited](int v) {
            vl->setText(QStringLiteral("%1%").arg(v * 5));
            if (!m_updating)
                Q_EMIT(this->*edited)(v * 0.05);
        });
        row->addWidget(out, 1);
        row->addWidget(valueLabel);
        sl->addLayout(row);
    };
    // Steps of 5 %: 0.8…2.0 is 24 steps, 0.7…1.5 is 16.
    slider("Taille titres", "pdfTitleScale", 16, 40, m_titleSlider, m_titleSliderLabel, &PdfStyleTab::titleScaleEdited);
    slider("Taille texte", "pdfBodyScale", 14, 30, m_bodySlider, m_bodySliderLabel, &PdfStyleTab::bodyScaleEdited);
    l->addWidget(sizes);
    l->addStretch();
    // The content follows the tab's width, which lets the long font descriptions wrap instead of
    // being cut or scrolled sideways.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of content, and with it of the cards laid out inside.
    setWidget(content);
}

void PdfStyleTab::refresh(const QList<PdfPreset> &presets, const QString &selectedPresetUuid, const Look &look)
{
    // Sliders emit valueChanged for changes made by code as well, so without this flag each
    // refresh would come back to the owner as an edit.
    m_updating = true;
    m_presetCombo->clear();
    // Stays -1 when no preset has the selected uuid, and the combo then shows no selection.
    int current = -1;
    for (const PdfPreset &preset : presets) {
        // A preset without a name gets a general one, and the default preset a star in front; both
        // change only the shown text.
        QString name = preset.name.value_or(QStringLiteral("Préréglage"));
        if (preset.isDefault)
            name.prepend(QString::fromUtf8("⭐ "));
        m_presetCombo->addItem(name, preset.uuid);
        if (preset.uuid == selectedPresetUuid)
            current = m_presetCombo->count() - 1;
    }
    m_presetCombo->setCurrentIndex(current);
    // The chosen colour is shown by the disc (written in it, the label would
    // be unreadable for a pale colour); its code is the program's business.
    m_colorTile->setText(QStringLiteral("Couleur des titres   ✎"));
    m_colorTile->setIcon(LineIcons::disc(look.titleColor));
    // Checks the button of the given family and clears the others. An exclusive group refuses to
    // uncheck its current button, so exclusivity is lifted meanwhile; a family that is not in the
    // list then leaves none checked.
    auto mark = [](QButtonGroup *group, const QList<FontTile> &tiles, const QString &family) {
        group->setExclusive(false);
        for (int i = 0; i < tiles.size(); ++i)
            group->button(i)->setChecked(tiles.at(i).family == family);
        group->setExclusive(true);
    };
    mark(m_titleFontGroup, titleFontTiles(), look.titleFont);
    mark(m_bodyFontGroup, bodyFontTiles(), look.bodyFont);
    // findData gives -1 for a density that is not in the list, which leaves the combo without a
    // selection.
    m_densityCombo->setCurrentIndex(m_densityCombo->findData(int(look.density)));
    // The reverse of the handler's v * 0.05: a scale of 1.15 gives position 23. Rounding matters,
    // as a product just under a whole step would otherwise lose one.
    m_titleSlider->setValue(int(std::lround(look.titleScale * 20)));
    m_bodySlider->setValue(int(std::lround(look.bodyScale * 20)));
    // Written after the sliders move, for two reasons. A slider already at the right position
    // emits nothing and would leave its label as it was. And a scale between steps keeps its true
    // figure: 1.12 puts the slider at 22, which the handler shows as 110 %, and this line corrects
    // it to 112 %.
    m_titleSliderLabel->setText(QStringLiteral("%1%").arg(std::lround(look.titleScale * 100)));
    m_bodySliderLabel->setText(QStringLiteral("%1%").arg(std::lround(look.bodyScale * 100)));
    m_updating = false;
}

} // namespace ormelune
