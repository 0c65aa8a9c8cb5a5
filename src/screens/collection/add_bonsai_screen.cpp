/*
 * Builds the form for adding or editing a tree, fills it, and turns it back into a Bonsai on save.
 * m_bonsai is the tree the page was opened with, while m_stored follows each save and is what
 * later saves compare with. The species and the pot are picks held in m_chosenEspece and
 * m_chosenPot beside the widgets that show them, so the two sides must change together. On save,
 * readFields leaves the numbers in the members ending in Read, write builds the record from those,
 * and announceSaved needs the uuid write has kept.
 */
#include "screens/collection/add_bonsai_screen.h"

#include "platform/clock.h"
#include "repositories/bonsai_repository.h"
#include "repositories/espece_repository.h"
#include "repositories/pot_repository.h"
#include "screens/collection/add_pot_screen.h"
#include "screens/collection/new_espece_dialog.h"
#include "screens/collection/suggestion_delegate.h"
#include "services/catalogue/bonsai_service.h"
#include "storage/collection_database.h"
#include "storage/text_bounds.h"
#include "utils/errors.h"
#include "utils/french_collation.h"
#include "utils/helpers.h"
#include "utils/log.h"
#include "utils/number_text.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/bounded_text_edit.h"
#include "widgets/failure_text.h"
#include "widgets/labelled_field.h"
#include "widgets/line_icons.h"
#include "widgets/picker_keys.h"
#include "widgets/pot_picker_dialog.h"
#include "widgets/pot_thumbnail.h"
#include "widgets/snack_bar.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace ormelune {

namespace {

// The frame gets this plus one as besideFrom, so 801 is the first width that puts the photo beside
// the form.
constexpr int kBesideAbove = 800; // wider than this: photo beside the form
constexpr int kSuggestionsMaxWidth = 400;
constexpr int kSuggestionsMaxHeight = 220;

const QString kDecimalError = QStringLiteral("Nombre invalide");
const QString kWholeError = QStringLiteral("Nombre entier attendu");
const QString kNegativeError = QStringLiteral("Valeur négative impossible");

// Sorts by the scientific name, or by the common one when that is missing or blank: « Érable du
// Japon » with « Acer palmatum » gives « acer palmatum » and comes under A.
QString sortKey(const Espece &e)
{
    const QString scientific = e.nomScientifique().value_or(QString());
    return (scientific.trimmed().isEmpty() ? e.nom() : scientific).toLower().trimmed();
}

QLineEdit *lineEdit(const QString &objectName, const QString &text = {})
{
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setText(text);
    return edit;
}

// A text of the tree's, bound as its column is.
BoundedLineEdit *boundedEdit(const QString &objectName, const QString &label, const QString &column)
{
    auto *edit = new BoundedLineEdit(label, TextBounds::of(QStringLiteral("bonsai"), column));
    edit->setObjectName(objectName);
    return edit;
}

QLineEdit *numberEdit(const QString &objectName, const QString &text)
{
    QLineEdit *edit = lineEdit(objectName, text);
    // A hint for on-screen keyboards and no filter: letters can still get in, so readFields has to
    // check the text.
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return edit;
}

// No value gives an empty field, which readSize turns back into no value, so a size never entered
// stays absent after a save.
QString decimalText(std::optional<double> value)
{
    return value ? NumberText::shownDecimal(*value) : QString();
}

// Reads one size field; sets its error and answers false when it holds
// something that is not a size.
bool readSize(LabelledField *field, QLineEdit *edit, std::optional<double> &out)
{
    // After a negative number or a text that is no number, out keeps what it held before. The
    // caller must not use it once this has answered false.
    const auto reading = NumberText::readDecimal(edit->text());
    switch (reading.outcome) {
    case NumberText::Outcome::Empty:
        out.reset();
        field->setError({});
        return true;
    case NumberText::Outcome::Value:
        out = reading.value;
        field->setError({});
        return true;
    case NumberText::Outcome::Negative: field->setError(kNegativeError); return false;
    case NumberText::Outcome::NotANumber: break;
    }
    // NotANumber alone leaves the switch; the other outcomes have returned.
    field->setError(kDecimalError);
    return false;
}

QPushButton *textButton(const QIcon &icon, const QString &text, const QString &objectName)
{
    auto *button = new QPushButton(icon, text);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        AppTheme::css(QStringLiteral("QPushButton { background: transparent; color: @secondary; padding: 6px 10px; }"
                                     "QPushButton:hover, QPushButton:focus { background: @tintLight; }")));
    return button;
}

} // namespace

// The title looks at bonsai before m_bonsai takes it by move, as the base class is built first.
// m_stored is then copied from m_bonsai, because the parameter is empty of its content by that
// point.
AddBonsaiScreen::AddBonsaiScreen(std::optional<Bonsai> bonsai, QWidget *parent)
    : OwnerFormScreen(bonsai ? QStringLiteral("Modifier le bonsaï") : QStringLiteral("Ajouter un bonsaï"),
                      {.prefix = QStringLiteral("addBonsai"),
                       .photoBoxName = QStringLiteral("bonsaiPhotoBox"),
                       .margin = AppTheme::kPageMargin,
                       .spacing = 20,
                       .besideFrom = kBesideAbove + 1,
                       .photoStretch = 4,
                       .fieldsStretch = 6,
                       .photoHeightBeside = 100000,
                       .photoHeightAbove = 360,
                       .cropFilePrefix = QStringLiteral("crop_"),
                       .nameTakenBefore = QStringLiteral("Un autre bonsaï s’appelle déjà « "),
                       .failureLog = QStringLiteral("❌ Enregistrement du bonsaï impossible : ")},
                      parent),
      m_bonsai(std::move(bonsai)),
      m_stored(m_bonsai)
{
    setObjectName(QStringLiteral("addBonsaiScreen"));
    // buildForm creates the field widgets, so it has to run before the suggestions are tied to
    // m_espece and before initBonsaiData fills the fields.
    place(buildForm());

    // Floats over the form under the species field; not part of any layout.
    m_suggestions = new QListWidget(content());
    m_suggestions->setObjectName(QStringLiteral("especeSuggestions"));
    m_suggestions->setItemDelegate(new SuggestionDelegate(m_suggestions));
    // A click on a suggestion must leave the focus in the species field: losing it hides the list
    // through eventFilter, before the click is complete.
    m_suggestions->setFocusPolicy(Qt::NoFocus);
    m_suggestions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_suggestions->setMouseTracking(true);
    m_suggestions->setStyleSheet(AppTheme::css(
        QStringLiteral("QListWidget { background: white; border: 1px solid @sand; border-radius: @chipRadius; }")));
    m_suggestions->hide();
    // An item carries the uuid of its sheet, and the sheet itself is looked up in m_especes. Two
    // sheets with the same name are thus kept apart.
    connect(m_suggestions, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QString uuid = item->data(Qt::UserRole).toString();
        for (const Espece &e : m_especes)
            if (e.uuid() == uuid)
                chooseEspece(e);
    });
    // The suggestions are a picker walked from the field, as every picker.
    new PickerKeys(m_espece, nullptr,
                   {.count = [this] { return m_suggestions->isVisible() ? m_suggestions->count() : 0; },
                    .current = [this] { return m_suggestions->currentRow(); },
                    .setCurrent = [this](int row) { m_suggestions->setCurrentRow(row); },
                    .take = [this](int row) { Q_EMIT m_suggestions->itemClicked(m_suggestions->item(row)); }});

    initBonsaiData();
}

AddBonsaiScreen *AddBonsaiScreen::open(QWidget *context, std::optional<Bonsai> bonsai,
                                       std::function<void(const std::optional<QString> &savedUuid)> onClosed)
{
    // The first lambda moves the tree out of the parameter it holds by reference, so it may run
    // once and not after this function has returned.
    return pushOver<AddBonsaiScreen, QString>(
        context, [&bonsai] { return new AddBonsaiScreen(std::move(bonsai)); }, &AddBonsaiScreen::bonsaiSaved,
        std::move(onClosed));
}

// ------------------------------------------------------------------ opening

void AddBonsaiScreen::loadData()
{
    // A failed read does not stop the page from opening. It leaves the list empty, and
    // initBonsaiData then hides the species row.
    try {
        m_especes = EspeceRepository::instance().fetchAllEspeces();
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Espèces illisibles : ") + errorText(e));
        m_especes.clear();
    }
    // updateSuggestions walks the list as it stands, so this order is the one the user sees.
    // Sheets with equal keys keep the order they were read in.
    std::stable_sort(m_especes.begin(), m_especes.end(),
                     [](const Espece &a, const Espece &b) { return FrenchCollation::less(sortKey(a), sortKey(b)); });
}

void AddBonsaiScreen::initBonsaiData()
{
    // Comes first, as the search for the tree's sheet below goes through m_especes.
    loadData();
    if (m_bonsai) {
        nameEdit()->setStoredText(m_bonsai->nom());
        m_age->setText(m_bonsai->age() ? QString::number(*m_bonsai->age()) : QString());
        m_diametre->setText(decimalText(m_bonsai->diametre()));
        m_hauteur->setText(decimalText(m_bonsai->hauteur()));
        m_largeur->setText(decimalText(m_bonsai->largeur()));
        m_notes->setStoredText(m_bonsai->notes().value_or(QString()));
        setPickedCover(m_bonsai->coverPhotoPath().value_or(QString()));
        const QString potUuid = m_bonsai->potUuid().value_or(QString());
        if (!potUuid.isEmpty()) {
            try {
                m_chosenPot = PotRepository::instance().fetchPotByUuid(potUuid);
            } catch (const std::exception &e) {
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Pot du bonsaï illisible : ") + errorText(e));
            }
        }
        // The sheet is found by name, without regard to case or outer spaces: a tree marked « orme
        // » gets the sheet « Orme ». When several match, the first in sorted order is taken.
        const QString typed = m_bonsai->espece().value_or(QString()).trimmed().toLower();
        if (!typed.isEmpty()) {
            for (const Espece &e : m_especes) {
                if (e.nom().trimmed().toLower() == typed) {
                    m_chosenEspece = e;
                    break;
                }
            }
        }
    }
    // With a sheet, its own spelling of the name is shown. Without one, the tree's text goes in as
    // it is, even when the row gets hidden below, because write takes the species from this field.
    m_espece->setStoredText(m_chosenEspece ? m_chosenEspece->nom()
                                           : (m_bonsai ? m_bonsai->espece().value_or(QString()) : QString()));
    m_especeRow->setVisible(!m_especes.isEmpty());
    m_potRow->setVisible(!m_especes.isEmpty());
    refreshPotRow();
    // Taken once the tree's pot has been read, so that a pot it already had does not count as a
    // change.
    m_initialPotUuid = m_chosenPot ? m_chosenPot->uuid() : QString();
    // The pot is no text field, so its part of the question whether anything changed is answered
    // here. The uuids are compared: choosing another pot and then the first one again counts as no
    // change.
    guardLeaving(m_bonsai ? m_bonsai->coverPhotoPath().value_or(QString()) : QString(), [this] {
        const QString pot = m_chosenPot ? m_chosenPot->uuid() : QString();
        return pot != m_initialPotUuid;
    });
}

// ------------------------------------------------------------------- layout

QWidget *AddBonsaiScreen::buildForm()
{
    // The widgets are made empty here, and initBonsaiData fills them afterwards. The form has no
    // parent until place receives it.
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("bonsaiForm"));
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppTheme::kGapLarge);

    auto *name = boundedEdit(QStringLiteral("bonsaiNameEdit"), QStringLiteral("Nom du bonsaï"), QStringLiteral("nom"));
    auto *nameField = new LabelledField(QStringLiteral("Nom du bonsaï"), name, form);
    nameField->setObjectName(QStringLiteral("bonsaiNameField"));
    setNameField(nameField, name);
    layout->addWidget(nameField);

    m_especeRow = new QWidget(form);
    m_especeRow->setObjectName(QStringLiteral("especeRow"));
    m_espece = boundedEdit(QStringLiteral("especeEdit"), QStringLiteral("Espèce"), QStringLiteral("espece"));
    // Brings the focus changes and the Escape key of this field to eventFilter, which opens and
    // closes the suggestions.
    m_espece->installEventFilter(this);
    connect(m_espece, &QLineEdit::textChanged, this, [this] {
        // Any change of the name lets the chosen sheet go; the typed text stays.
        if (m_chosenEspece && m_espece->value() != m_chosenEspece->nom())
            m_chosenEspece.reset();
    });
    // QLineEdit emits textEdited for the user's typing and not for setText, which keeps the list
    // from opening when code fills the field.
    connect(m_espece, &QLineEdit::textEdited, this, [this] { updateSuggestions(); });
    auto *especeField = new LabelledField(QStringLiteral("Espèce (saisissez pour rechercher)"), m_espece, m_especeRow);
    auto *addEspece = new QToolButton(m_especeRow);
    addEspece->setObjectName(QStringLiteral("addEspeceButton"));
    addEspece->setIcon(LineIcons::plus(AppTheme::secondary));
    addEspece->setIconSize(QSize(22, 22));
    addEspece->setToolTip(QStringLiteral("Nouvelle espèce"));
    addEspece->setCursor(Qt::PointingHandCursor);
    addEspece->setStyleSheet(
        AppTheme::css(QStringLiteral("QToolButton { background: @tintLight; border: none; border-radius: 18px;"
                                     " min-width: 36px; min-height: 36px; }"
                                     "QToolButton:hover { background: @tintStrong; }")));
    connect(addEspece, &QToolButton::clicked, this, &AddBonsaiScreen::addEspeceDialog);
    auto *especeLayout = new QHBoxLayout(m_especeRow);
    especeLayout->setContentsMargins(0, 0, 0, 0);
    especeLayout->setSpacing(AppTheme::kGap);
    especeLayout->addWidget(especeField, 1);
    especeLayout->addWidget(addEspece, 0, Qt::AlignBottom);
    layout->addWidget(m_especeRow);
    layout->addWidget(buildPotPicker());

    // Neither the edits nor their fields have a parent yet; buildNumberRow gives the fields one.
    m_age = numberEdit(QStringLiteral("ageEdit"), {});
    m_ageField = new LabelledField(QStringLiteral("Âge (ans)"), m_age);
    m_diametre = numberEdit(QStringLiteral("diametreEdit"), {});
    m_diametreField = new LabelledField(QStringLiteral("Diamètre (cm)"), m_diametre);
    layout->addWidget(buildNumberRow(m_ageField, m_diametreField));
    auto *hint = new QLabel(QStringLiteral("L’âge sera automatiquement incrémenté chaque année."), form);
    hint->setObjectName(QStringLiteral("ageHint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(AppTheme::css(QStringLiteral("color: @textMuted; font-size: @fontSmall; font-style: italic;")));
    layout->addWidget(hint);
    m_hauteur = numberEdit(QStringLiteral("hauteurEdit"), {});
    m_hauteurField = new LabelledField(QStringLiteral("Hauteur (cm)"), m_hauteur);
    m_largeur = numberEdit(QStringLiteral("largeurEdit"), {});
    m_largeurField = new LabelledField(QStringLiteral("Largeur (cm)"), m_largeur);
    layout->addWidget(buildNumberRow(m_hauteurField, m_largeurField));

    m_notes = new BoundedTextEdit(QStringLiteral("Notes"), nullptr,
                                  TextBounds::of(QStringLiteral("bonsai"), QStringLiteral("notes")));
    m_notes->setObjectName(QStringLiteral("notesEdit"));
    // Tab goes on to the next widget instead of putting a tab character in the notes.
    m_notes->setTabChangesFocus(true);
    // Room for three lines of the current font: a line spacing of 17 gives 51 + 26 = 77 pixels.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 3 + 26);
    layout->addWidget(new LabelledField(QStringLiteral("Notes"), m_notes, form));

    auto *saveButton = new QPushButton(LineIcons::save(Qt::white), QStringLiteral("Enregistrer"), form);
    saveButton->setObjectName(QStringLiteral("bonsaiSaveButton"));
    setSaveButton(saveButton);
    layout->addSpacing(6);
    layout->addWidget(saveButton, 0, Qt::AlignHCenter);
    return form;
}

// Moves both fields under the new row, which shares its width equally between them. They are
// aligned at the top, so one growing taller does not shift the other.
QWidget *AddBonsaiScreen::buildNumberRow(LabelledField *left, LabelledField *right)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppTheme::kGapLarge);
    left->setParent(row);
    right->setParent(row);
    layout->addWidget(left, 1, Qt::AlignTop);
    layout->addWidget(right, 1, Qt::AlignTop);
    return row;
}

// Makes the widgets for both states, with a pot and without; refreshPotRow decides which are
// visible. The row is therefore not ready to show before that has run once.
QWidget *AddBonsaiScreen::buildPotPicker()
{
    m_potRow = new QFrame;
    m_potRow->setObjectName(QStringLiteral("potRow"));
    m_potRow->setAttribute(Qt::WA_StyledBackground);
    // The selector names the row, so the white ground and the round corners do not pass to the
    // labels and buttons inside. It depends on the object name set above.
    m_potRow->setStyleSheet(QStringLiteral("#potRow { background: white; border-radius: 12px; }"));
    m_noPotLabel = new QLabel(QStringLiteral("Aucun pot sélectionné"), m_potRow);
    m_noPotLabel->setObjectName(QStringLiteral("noPotLabel"));
    AppTheme::setRole(m_noPotLabel, AppTheme::Role::Muted);
    m_potThumb = new PotThumbnail(44, m_potRow);
    m_potName = new QLabel(m_potRow);
    m_potName->setObjectName(QStringLiteral("potName"));
    m_potName->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_potDetails = new QLabel(m_potRow);
    m_potDetails->setObjectName(QStringLiteral("potDetails"));
    AppTheme::setRole(m_potDetails, AppTheme::Role::Caption);
    m_unlinkPot = new QToolButton(m_potRow);
    m_unlinkPot->setObjectName(QStringLiteral("unlinkPotButton"));
    m_unlinkPot->setIcon(LineIcons::unlink(AppTheme::errorDark));
    m_unlinkPot->setIconSize(QSize(20, 20));
    m_unlinkPot->setToolTip(QStringLiteral("Dissocier le pot"));
    m_unlinkPot->setCursor(Qt::PointingHandCursor);
    m_unlinkPot->setStyleSheet(AppTheme::css(
        QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; }"
                       "QToolButton:hover { background: @errorBackground; border-radius: @cardRadius; }")));
    // Changes the choice on the page and nothing else: the stored tree keeps its pot until write
    // runs.
    connect(m_unlinkPot, &QToolButton::clicked, this, [this] {
        m_chosenPot.reset();
        refreshPotRow();
    });
    m_choosePot =
        textButton(LineIcons::swap(AppTheme::secondary), QStringLiteral("Choisir"), QStringLiteral("choosePotButton"));
    connect(m_choosePot, &QPushButton::clicked, this, &AddBonsaiScreen::pickPot);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(m_potName);
    texts->addWidget(m_potDetails);
    auto *layout = new QHBoxLayout(m_potRow);
    layout->setContentsMargins(12, 6, 6, 6);
    layout->setSpacing(10);
    // The label and the two texts have the same stretch, and refreshPotRow shows one or the other,
    // so the buttons stay at the right edge in both states.
    layout->addWidget(m_noPotLabel, 1);
    layout->addWidget(m_potThumb);
    layout->addLayout(texts, 1);
    layout->addWidget(m_unlinkPot);
    layout->addWidget(m_choosePot);
    return m_potRow;
}

// Has to follow any change of m_chosenPot, as nothing else brings the row up to date.
void AddBonsaiScreen::refreshPotRow()
{
    const bool has = m_chosenPot.has_value();
    m_noPotLabel->setVisible(!has);
    m_potThumb->setVisible(has);
    m_potName->setVisible(has);
    m_unlinkPot->setVisible(has);
    m_choosePot->setText(has ? QStringLiteral("Changer") : QStringLiteral("Choisir"));
    // The details are handled apart from the other widgets, since they can be hidden with a pot
    // too, when it has neither form nor colour to tell.
    if (!has) {
        m_potDetails->hide();
        return;
    }
    m_potThumb->setPath(m_chosenPot->coverPhotoPath().value_or(QString()));
    m_potName->setText(m_chosenPot->nom());
    const QString details = potFormAndColour(*m_chosenPot);
    m_potDetails->setText(details);
    m_potDetails->setVisible(!details.isEmpty());
}

void AddBonsaiScreen::resizeEvent(QResizeEvent *event)
{
    OwnerFormScreen::resizeEvent(event);
    // No layout holds the list, so it would stay at its old place and width when the form changes
    // size. updateSuggestions works out its geometry again.
    if (m_suggestions->isVisible())
        updateSuggestions();
}

// ------------------------------------------------------------------ species

QStringList AddBonsaiScreen::suggestionNames() const
{
    // Hiding the list does not clear it, so the items of the last search may still be there. They
    // do not count as suggestions while it is hidden.
    QStringList out;
    if (!m_suggestions->isVisible())
        return out;
    for (int i = 0; i < m_suggestions->count(); ++i)
        out.append(m_suggestions->item(i)->text());
    return out;
}

void AddBonsaiScreen::updateSuggestions()
{
    // The typed text and both names of a sheet go through the same normalisation before they are
    // compared. Typing « acer » keeps a sheet named « Érable » if its scientific name contains it,
    // and an empty field keeps all the sheets.
    const QString needle = normalizeForCompare(m_espece->text());
    m_suggestions->clear();
    for (const Espece &e : m_especes) {
        const QString scientific = e.nomScientifique().value_or(QString());
        if (!needle.isEmpty() && !normalizeForCompare(e.nom()).contains(needle)
            && !normalizeForCompare(scientific).contains(needle))
            continue;
        // Made with the list as parent, the item adds itself to it at the end.
        auto *item = new QListWidgetItem(e.nom(), m_suggestions);
        item->setData(Qt::UserRole, e.uuid());
        item->setData(SuggestionDelegate::kScientificRole, scientific.trimmed());
    }
    // Without the focus the list stays shut: it belongs to the field, and a later loss of focus
    // would not come to close it.
    if (m_suggestions->count() == 0 || !m_espece->hasFocus() || m_especes.isEmpty()) {
        m_suggestions->hide();
        return;
    }
    // The list is a child of content(), whereas the field sits deeper in the form, so the point
    // just under the field is converted first.
    const QPoint at = m_espece->mapTo(content(), QPoint(0, m_espece->height() + 2));
    const int w = qMin(kSuggestionsMaxWidth, m_espece->width());
    // The list is as tall as its rows up to kSuggestionsMaxHeight, and scrolls beyond that.
    const int h = qMin(kSuggestionsMaxHeight, m_suggestions->count() * SuggestionDelegate::kRowHeight + 4);
    m_suggestions->setGeometry(at.x(), at.y(), w, h);
    m_suggestions->show();
    m_suggestions->raise();
}

void AddBonsaiScreen::hideSuggestions()
{
    m_suggestions->hide();
}

// The sheet is set before its name, so the handler of textChanged finds the two in agreement and
// keeps the sheet. Typing afterwards, say « Orme d » over « Orme », lets it go.
void AddBonsaiScreen::chooseEspece(const Espece &espece)
{
    m_chosenEspece = espece;
    m_espece->setStoredText(espece.nom());
    hideSuggestions();
}

// Opens the suggestions when the species field gets the focus and closes them when it loses it.
// These events go on to the field, which still needs them.
bool AddBonsaiScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_espece) {
        if (event->type() == QEvent::FocusIn) {
            updateSuggestions();
        } else if (event->type() == QEvent::FocusOut) {
            hideSuggestions();
        } else if (event->type() == QEvent::KeyPress && m_suggestions->isVisible()
                   && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            hideSuggestions();
            // Escape is consumed while the list is open, so the first press closes the list alone.
            // With the list shut it passes on as usual.
            return true;
        }
    }
    return ScreenPage::eventFilter(watched, event);
}

void AddBonsaiScreen::addEspeceDialog()
{
    hideSuggestions();
    // What was typed so far goes into the dialog, so a name that found no sheet need not be
    // entered again.
    auto *dialog = new NewEspeceDialog(this, m_espece->value().trimmed());
    QPointer<AddBonsaiScreen> self(this);
    connect(dialog, &NewEspeceDialog::especeAdded, this, [self](const QString &uuid, const QList<Espece> &especes) {
        if (!self)
            return;
        // The dialog hands over the whole list with the new sheet in it, which spares a second
        // read here.
        self->m_especes = especes;
        // The sheet just created (or the one that already bore that name)
        // is found by the uuid it was given, never by a look-alike name.
        self->m_chosenEspece.reset();
        for (const Espece &e : especes)
            if (e.uuid() == uuid)
                self->m_chosenEspece = e;
        if (self->m_chosenEspece)
            self->m_espece->setStoredText(self->m_chosenEspece->nom());
        self->m_especeRow->setVisible(!especes.isEmpty());
        self->m_potRow->setVisible(!especes.isEmpty());
    });
    dialog->open();
}

// --------------------------------------------------------------------- pots

void AddBonsaiScreen::pickPot()
{
    QList<Pot> pots;
    try {
        // Read at each opening, so pots made or given away since the last one are taken into
        // account. A tree not saved yet has no uuid to pass.
        pots = PotRepository::instance().fetchAvailablePotsForBonsai(m_stored ? m_stored->uuid() : QString());
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Pots disponibles illisibles : ") + errorText(e));
        showErrorSnackBar(this, QStringLiteral("Pots illisibles : ") + failureText(e, FailedAction::Read));
        // Leaves the pot chosen so far untouched.
        return;
    }
    showPotPicker(pots, m_chosenPot);
}

void AddBonsaiScreen::showPotPicker(const QList<Pot> &pots, const std::optional<Pot> &preselection)
{
    QPointer<AddBonsaiScreen> self(this);
    // A pot picked in the dialog becomes the choice. A wish for a new pot opens its form, and once
    // that closes, this function calls itself to offer the list again. Any other answer changes
    // nothing.
    showPotPickerDialog(this, pots, preselection, [self, preselection](const PotPickerResult &result) {
        if (!self)
            return;
        if (result.kind == PotPickerResult::Kind::Pot) {
            self->m_chosenPot = result.pot;
            self->refreshPotRow();
            return;
        }
        if (result.kind != PotPickerResult::Kind::NewPot)
            return;
        AddPotScreen::open(self, std::nullopt, [self, preselection](const std::optional<Pot> &saved) {
            if (!self)
                return;
            // The list given to the first dialog does not know the new pot, so it is read afresh
            // before the picker reopens.
            QList<Pot> again;
            try {
                again = PotRepository::instance().fetchAvailablePotsForBonsai(self->m_stored ? self->m_stored->uuid()
                                                                                             : QString());
            } catch (const std::exception &e) {
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Pots disponibles illisibles : ") + errorText(e));
                return;
            }
            // The pot just made is offered, found by its uuid; without one
            // the earlier choice stays.
            std::optional<Pot> next = preselection;
            if (saved) {
                // The record from the form stands in case the new list does not hold that pot; if
                // it does, the one just read replaces it. This is a preselection, and m_chosenPot
                // changes once the user confirms it.
                next = saved;
                for (const Pot &p : again)
                    if (p.uuid() == saved->uuid())
                        next = p;
            }
            self->showPotPicker(again, next);
        });
    });
}

// -------------------------------------------------------------------- photo

QString AddBonsaiScreen::cropTag() const
{
    // The time in milliseconds sets one crop's tag apart from the next, as in crop_1700000000000.
    return QStringLiteral("crop_") + QString::number(Clock::nowMs());
}

// --------------------------------------------------------------------- save

bool AddBonsaiScreen::readFields()
{
    // Goes through all four fields even after a bad one, so the user sees every error at once. The
    // values read are meant for write, and hold together only when the answer is true.
    hideSuggestions();
    bool valid = true;
    // Emptied first: a bad age leaves no value here, not the one of an earlier attempt.
    m_ageRead.reset();
    const auto ageReading = NumberText::readWhole(m_age->text());
    switch (ageReading.outcome) {
    case NumberText::Outcome::Empty: m_ageField->setError({}); break;
    case NumberText::Outcome::Value:
        m_ageRead = ageReading.value;
        m_ageField->setError({});
        break;
    case NumberText::Outcome::Negative:
        m_ageField->setError(kNegativeError);
        valid = false;
        break;
    case NumberText::Outcome::NotANumber:
        m_ageField->setError(kWholeError);
        valid = false;
        break;
    }
    // readSize stands to the left of the && on purpose. The other way round, a false valid would
    // skip the call, and this field would show no error and keep an old one.
    valid = readSize(m_diametreField, m_diametre, m_diametreRead) && valid;
    valid = readSize(m_hauteurField, m_hauteur, m_hauteurRead) && valid;
    valid = readSize(m_largeurField, m_largeur, m_largeurRead) && valid;
    return valid;
}

std::optional<QString> AddBonsaiScreen::storedUuid() const
{
    // Taken from m_stored and not from m_bonsai: a tree added on this page has no uuid at first,
    // and has one after its first save, so the next save is for the same tree.
    return m_stored ? std::optional<QString>(m_stored->uuid()) : std::nullopt;
}

QString AddBonsaiScreen::storedCover() const
{
    // Follows m_stored as well, so it gives the cover as of the last save and not as of the
    // opening.
    return m_stored ? m_stored->coverPhotoPath().value_or(QString()) : QString();
}

bool AddBonsaiScreen::nameTaken(const QString &name, const std::optional<QString> &uuid) const
{
    return BonsaiRepository::instance().bonsaiNameExists(name, uuid);
}

// Relies on readFields having answered true just before, since the numbers come from its members
// and not from the widgets. A tree without a uuid gets a new one here.
void AddBonsaiScreen::write(const QString &name, const std::optional<QString> &uuid, const QString &picture)
{
    const QString speciesText = m_espece->value().trimmed();
    // A sheet chosen in the suggestions is linked; a name typed without
    // one is looked for, or created, by the save. An emptied species
    // lets its sheet go too, or the tree page would bring the old name
    // back from the link.
    std::optional<QString> especeUuid;
    // For a tree stored as « Orme » with a link, the unchanged text keeps that link, « Hêtre »
    // typed by hand gives none, and an empty field gives none either. The comparison ignores outer
    // spaces but not case.
    if (m_chosenEspece)
        especeUuid = m_chosenEspece->uuid();
    else if (!speciesText.isEmpty() && m_stored && speciesText == m_stored->espece().value_or(QString()).trimmed())
        especeUuid = m_stored->especeUuid();
    const QString notes = m_notes->text().trimmed();
    // The record carries no cover: the picture goes to saveForm beside it. Blank notes become no
    // notes at all, while an emptied species stays an empty text.
    const Bonsai record(name,
                        {.uuid = uuid ? *uuid : CollectionDatabase::newUuid(),
                         .espece = speciesText,
                         .age = m_ageRead,
                         .diametre = m_diametreRead,
                         .hauteur = m_hauteurRead,
                         .largeur = m_largeurRead,
                         .notes = notes.isEmpty() ? std::nullopt : std::optional<QString>(notes),
                         .potUuid = m_chosenPot ? std::optional<QString>(m_chosenPot->uuid()) : std::nullopt,
                         .especeUuid = especeUuid});
    // The service gets the tree as last stored along with the edited one, so m_stored must still
    // hold the old state at this point.
    const std::optional<Bonsai> saved =
        BonsaiService::saveForm({.opened = m_stored, .edited = record, .picture = picture});
    // When the service returns no record, the one built here is taken as stored. A save that
    // throws does not get this far, so m_stored and m_savedUuid keep describing the last one that
    // worked.
    m_stored = saved ? *saved : record;
    m_savedUuid = record.uuid();
}

void AddBonsaiScreen::announceSaved()
{
    // Needs a write that succeeded before it, since m_savedUuid is read without a check.
    Q_EMIT bonsaiSaved(*m_savedUuid);
}

QString AddBonsaiScreen::savedText(const QString &picture, const QString &) const
{
    // A new picture decides first, whether the tree is new or edited. Without one, editing says
    // that the photo stayed as it was, and adding does not mention a photo.
    return !picture.isEmpty() ? QStringLiteral("💾 Bonsaï enregistré avec succès")
        : isEditing()         ? QStringLiteral("💾 Bonsaï enregistré sans changement de photo")
                              : QStringLiteral("💾 Bonsaï enregistré");
}

} // namespace ormelune
