/*
 * Builds the form on which a pot is created or edited, and supplies the pot-specific steps that
 * OwnerFormScreen leaves to its subclasses. Two copies of the pot carry the state: m_pot stays as
 * the caller gave it and fills the fields, the title and the crop tag, while m_stored follows what
 * was last written and gives the uuid, the cover and the creation time for the next save. Field
 * texts become a Pot in write(), which hands it to PotService and refreshes m_stored.
 * announceSaved() then emits that copy, so it needs write() to have run first.
 */
#include "screens/collection/add_pot_screen.h"

#include "platform/clock.h"
#include "repositories/pot_repository.h"
#include "services/catalogue/pot_service.h"
#include "services/photos/app_image_provider.h"
#include "storage/collection_database.h"
#include "storage/text_bounds.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/bounded_text_edit.h"
#include "widgets/labelled_field.h"
#include "widgets/line_icons.h"

#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

namespace ormelune {

namespace {

constexpr int kMargin = 16;
constexpr int kBesideFrom = 600; // content width from which the photo stands beside the card

// Turns a blank field into "no value" instead of an empty text: "  ovale " gives "ovale", while "
// " gives std::nullopt.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// A text of the pot's, bound as its column is.
BoundedLineEdit *lineEdit(const QString &objectName, const QString &label, const QString &column,
                          const std::optional<QString> &value)
{
    // The column name selects the length bound, so it must name a column of the pot table. The
    // edit is created without a parent; infoCard() hands each one to a LabelledField.
    auto *edit = new BoundedLineEdit(label, TextBounds::of(QStringLiteral("pot"), column));
    edit->setObjectName(objectName);
    edit->setStoredText(value.value_or(QString()));
    return edit;
}

} // namespace

// The title tests `pot` before it is moved into m_pot. m_stored therefore copies m_pot, since
// `pot` can no longer be relied on by then. The side-by-side threshold adds both margins to the
// content width: 600 + 2 × 16 = 632.
AddPotScreen::AddPotScreen(std::optional<Pot> pot, QWidget *parent)
    : OwnerFormScreen(pot ? QStringLiteral("Modifier le pot") : QStringLiteral("Ajouter un pot"),
                      {.prefix = QStringLiteral("addPot"),
                       .photoBoxName = QStringLiteral("potPhotoBox"),
                       .margin = kMargin,
                       .spacing = 16,
                       .besideFrom = kBesideFrom + 2 * kMargin,
                       .photoStretch = 5,
                       .fieldsStretch = 4,
                       .photoHeightBeside = 360,
                       .photoHeightAbove = 240,
                       .cropFilePrefix = QStringLiteral("pot_crop_"),
                       .nameTakenBefore = QStringLiteral("Un autre pot s’appelle déjà « "),
                       .failureLog = QStringLiteral("❌ Enregistrement du pot impossible : ")},
                      parent),
      m_pot(std::move(pot)),
      m_stored(m_pot)
{
    setObjectName(QStringLiteral("addPotScreen"));
    if (m_pot)
        setPickedCover(m_pot->coverPhotoPath().value_or(QString()));
    place(infoCard());
    // The same cover as the one set above, with an empty string standing for a new pot or a pot
    // without a picture.
    guardLeaving(m_pot ? m_pot->coverPhotoPath().value_or(QString()) : QString());
}

AddPotScreen *AddPotScreen::open(QWidget *context, std::optional<Pot> pot,
                                 std::function<void(const std::optional<Pot> &saved)> onClosed)
{
    // The lambda captures `pot` by reference and moves out of it, so it must run a single time and
    // before open() returns.
    return pushOver<AddPotScreen, Pot>(
        context, [&pot] { return new AddPotScreen(std::move(pot)); }, &AddPotScreen::potSaved, std::move(onClosed));
}

QWidget *AddPotScreen::infoCard()
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("potInfoCard"));
    card->setProperty("card", true);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(AppTheme::kPageMargin, AppTheme::kPageMargin, AppTheme::kPageMargin,
                               AppTheme::kPageMargin);
    layout->setSpacing(10);

    auto *name = lineEdit(QStringLiteral("potNameEdit"), QStringLiteral("Nom du pot"), QStringLiteral("nom"),
                          m_pot ? std::optional<QString>(m_pot->nom()) : std::nullopt);
    auto *nameField = new LabelledField(QStringLiteral("Nom du pot"), name, card);
    nameField->setObjectName(QStringLiteral("potNameField"));
    // The base class keeps the name field, which is why it has no member here and why write()
    // receives the name as an argument.
    setNameField(nameField, name);
    layout->addWidget(nameField);
    m_forme = lineEdit(QStringLiteral("potFormeEdit"), QStringLiteral("Forme"), QStringLiteral("forme"),
                       m_pot ? m_pot->forme() : std::nullopt);
    layout->addWidget(new LabelledField(QStringLiteral("Forme"), m_forme, card));
    m_taille = lineEdit(QStringLiteral("potTailleEdit"), QStringLiteral("Taille"), QStringLiteral("taille"),
                        m_pot ? m_pot->taille() : std::nullopt);
    layout->addWidget(new LabelledField(QStringLiteral("Taille"), m_taille, card));
    m_couleur = lineEdit(QStringLiteral("potCouleurEdit"), QStringLiteral("Couleur"), QStringLiteral("couleur"),
                         m_pot ? m_pot->couleur() : std::nullopt);
    layout->addWidget(new LabelledField(QStringLiteral("Couleur"), m_couleur, card));
    m_materiau = lineEdit(QStringLiteral("potMateriauEdit"), QStringLiteral("Matériau"), QStringLiteral("materiau"),
                          m_pot ? m_pot->materiau() : std::nullopt);
    layout->addWidget(new LabelledField(QStringLiteral("Matériau"), m_materiau, card));
    m_notes = new BoundedTextEdit(QStringLiteral("Notes"), nullptr,
                                  TextBounds::of(QStringLiteral("pot"), QStringLiteral("notes")));
    m_notes->setObjectName(QStringLiteral("potNotesEdit"));
    m_notes->setStoredText(m_pot ? m_pot->notes().value_or(QString()) : QString());
    // Tab moves on to the next widget instead of inserting a tab character into the notes.
    m_notes->setTabChangesFocus(true);
    // Three text lines plus a fixed 26 pixels: with a line spacing of 18, the height is 3 × 18 +
    // 26 = 80.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 3 + 26);
    layout->addWidget(new LabelledField(QStringLiteral("Notes"), m_notes, card));

    auto *saveButton =
        new QPushButton(LineIcons::save(Qt::white),
                        isEditing() ? QStringLiteral("Mettre à jour") : QStringLiteral("Enregistrer"), card);
    saveButton->setObjectName(QStringLiteral("potSaveButton"));
    setSaveButton(saveButton);
    layout->addSpacing(6);
    layout->addWidget(saveButton, 0, Qt::AlignHCenter);
    return card;
}

// Reads m_pot and not m_stored, so the tag stays the same for the life of the form: a pot opened
// as new keeps "pot_temp" even after a save has given it a uuid.
QString AddPotScreen::cropTag() const
{
    return QStringLiteral("pot_") + (m_pot && !m_pot->uuid().isEmpty() ? m_pot->uuid() : QStringLiteral("temp"));
}

// Reads m_stored, so once a new pot has been written, a further save from the same form finds its
// uuid and updates that pot instead of creating a second one.
std::optional<QString> AddPotScreen::storedUuid() const
{
    // A pot without a uuid is saved as a new one, under a uuid of its own.
    return m_stored && !m_stored->uuid().isEmpty() ? std::optional<QString>(m_stored->uuid()) : std::nullopt;
}

QString AddPotScreen::storedCover() const
{
    return m_stored ? m_stored->coverPhotoPath().value_or(QString()) : QString();
}

bool AddPotScreen::nameTaken(const QString &name, const std::optional<QString> &uuid) const
{
    return PotRepository::instance().potNameExists(name, uuid);
}

// Without a uuid the pot is new: it gets a fresh one, and `opened` is passed as none even if
// m_stored holds a pot whose uuid is empty. The creation time is carried over from m_stored when
// there is one, so that editing doesn't reset it; otherwise it is the current time.
void AddPotScreen::write(const QString &name, const std::optional<QString> &uuid, const QString &picture)
{
    const Pot record(name,
                     {.uuid = uuid ? *uuid : CollectionDatabase::newUuid(),
                      .forme = trimmedOrNone(m_forme->value()),
                      .taille = trimmedOrNone(m_taille->value()),
                      .couleur = trimmedOrNone(m_couleur->value()),
                      .materiau = trimmedOrNone(m_materiau->value()),
                      .notes = trimmedOrNone(m_notes->text()),
                      .createdAt = m_stored ? m_stored->createdAt() : std::optional<qint64>(Clock::nowMs())});
    const std::optional<Pot> saved =
        PotService::saveForm({.opened = uuid ? m_stored : std::nullopt, .edited = record, .picture = picture});
    // When the service returns no pot, the record built here takes its place. m_stored is thus set
    // either way, which announceSaved() relies on when it dereferences it.
    m_stored = saved ? *saved : record;
}

void AddPotScreen::announceSaved()
{
    Q_EMIT potSaved(*m_stored);
}

QString AddPotScreen::savedText(const QString &picture, const QString &openedCover) const
{
    // An empty `picture` means that no new one was saved. With "a.jpg" as the opened cover, the
    // text says the pot was saved without a change of photo when editing; with no opened cover
    // either, there was nothing to keep and the plain success text is used.
    const bool keptPicture = picture.isEmpty() && !openedCover.isEmpty();
    return !keptPicture ? QStringLiteral("🏺 Pot enregistré avec succès")
        : isEditing()   ? QStringLiteral("🏺 Pot enregistré sans changement de photo")
                        : QStringLiteral("🏺 Pot enregistré");
}

void AddPotScreen::afterSaved(const QString &picture)
{
    // A new cover may take the place of pictures the cache still holds.
    if (!picture.isEmpty())
        AppImageProvider::instance().clear();
}

} // namespace ormelune
