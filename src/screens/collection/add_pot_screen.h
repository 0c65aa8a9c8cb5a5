#pragma once

#include "models/pot.h"
#include "screens/collection/owner_form_screen.h"

#include <functional>
#include <optional>

namespace ormelune {

class BoundedLineEdit;
class BoundedTextEdit;

// The page on which one pot is created (no pot given) or edited: its name,
// five free texts and a cover picture cropped at 4:3. Nothing is written
// before "Enregistrer" / "Mettre à jour"; a successful save closes the page
// with `true`.
//
// How a caller gets the pot it saved: connect `potSaved` before pushing, or
// use open(), whose callback gets the saved pot (none when the user went
// back without saving):
//   AddPotScreen::open(this, std::nullopt, [this](const std::optional<Pot> &saved) {
//       if (saved) … saved->uuid() …
//   });
// Editing: AddPotScreen::open(this, pot, …) or
//   Navigator::of(this)->push(new AddPotScreen(pot), [this](bool changed) { if (changed) reload(); });
class AddPotScreen : public OwnerFormScreen
{
    Q_OBJECT

public:
    explicit AddPotScreen(std::optional<Pot> pot = std::nullopt, QWidget *parent = nullptr);

    // Pushes the form over the page of `context`; `onClosed` runs once it is
    // gone, with the pot as saved (none when nothing was saved).
    static AddPotScreen *open(QWidget *context, std::optional<Pot> pot,
                              std::function<void(const std::optional<Pot> &saved)> onClosed);

    bool isEditing() const { return m_pot.has_value(); }
    bool photoBesideFields() const { return photoBeside(); }

public Q_SLOTS:
    void savePot() { save(); }

Q_SIGNALS:
    // Emitted once the pot row (and its cover) are written, before closing.
    void potSaved(const Pot &pot);

private:
    QWidget *infoCard();

    std::optional<QString> storedUuid() const override;
    QString storedCover() const override;
    bool nameTaken(const QString &name, const std::optional<QString> &uuid) const override;
    void write(const QString &name, const std::optional<QString> &uuid, const QString &picture) override;
    void announceSaved() override;
    QString savedText(const QString &picture, const QString &openedCover) const override;
    void afterSaved(const QString &picture) override;
    QString cropTag() const override;

    std::optional<Pot> m_pot;    // the pot given to the form
    std::optional<Pot> m_stored; // what the database holds after this form wrote it

    BoundedLineEdit *m_forme = nullptr;
    BoundedLineEdit *m_taille = nullptr;
    BoundedLineEdit *m_couleur = nullptr;
    BoundedLineEdit *m_materiau = nullptr;
    BoundedTextEdit *m_notes = nullptr;
};

} // namespace ormelune
