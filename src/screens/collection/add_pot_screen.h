#pragma once

#include "models/pot.h"
#include "widgets/screen_page.h"

#include <functional>
#include <optional>

class QBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace ormelune {

class BoundedLineEdit;
class BoundedTextEdit;

class CoverPhotoBox;
class LabelledField;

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
class AddPotScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit AddPotScreen(std::optional<Pot> pot = std::nullopt, QWidget *parent = nullptr);

    // Pushes the form over the page of `context`; `onClosed` runs once it is
    // gone, with the pot as saved (none when nothing was saved).
    static AddPotScreen *open(QWidget *context, std::optional<Pot> pot,
                              std::function<void(const std::optional<Pot> &saved)> onClosed);

    bool isEditing() const { return m_pot.has_value(); }
    // The picture that is to be the cover (stored path or temporary file).
    QString pickedCoverPath() const { return m_pickedCoverPath; }
    bool photoBesideFields() const { return m_beside; }
    CoverPhotoBox *photoBox() const { return m_photo; }
    bool hasUnsavedEdits() const;

public Q_SLOTS:
    void savePot();
    void pickAndCrop();

Q_SIGNALS:
    // Emitted once the pot row (and its cover) are written, before closing.
    void potSaved(const Pot &pot);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();
    QWidget *buildMainImage();
    QWidget *infoCard();
    void failed(const std::exception &e);

    std::optional<Pot> m_pot;    // the pot given to the form
    std::optional<Pot> m_stored; // what the database holds after this form wrote it
    QString m_pickedCoverPath;
    bool m_saving = false;
    bool m_beside = false;

    QScrollArea *m_scroll = nullptr;
    QBoxLayout *m_split = nullptr;
    CoverPhotoBox *m_photo = nullptr;
    LabelledField *m_nameField = nullptr;
    BoundedLineEdit *m_name = nullptr;
    BoundedLineEdit *m_forme = nullptr;
    BoundedLineEdit *m_taille = nullptr;
    BoundedLineEdit *m_couleur = nullptr;
    BoundedLineEdit *m_materiau = nullptr;
    BoundedTextEdit *m_notes = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace ormelune
