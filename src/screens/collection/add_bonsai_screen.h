#pragma once

#include "models/bonsai.h"
#include "models/espece.h"
#include "models/pot.h"
#include "screens/collection/owner_form_screen.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace ormelune {

class BoundedLineEdit;
class BoundedTextEdit;
class LabelledField;
class PotThumbnail;

// The page on which one tree is created (no tree given) or edited: name,
// species (chosen among the sheets, typed freely, or created in the "Nouvelle
// espèce" dialog), pot (through the pot picker or a new pot), age, sizes,
// notes and a cover picture cropped at 4:3. Nothing is written before
// "Enregistrer"; a successful save closes the page with `true`.
//
// How a caller opens it and reads the result:
//   Navigator::of(this)->push(new AddBonsaiScreen(bonsai),            // std::nullopt for a new tree
//                             [this](bool changed) { if (changed) reload(); });
// or AddBonsaiScreen::open(this, bonsai, [](const std::optional<QString> &savedUuid) { … }),
// whose callback gets the uuid of the tree saved (none when the user went
// back without saving). The signal `bonsaiSaved` carries the same uuid.
class AddBonsaiScreen : public OwnerFormScreen
{
    Q_OBJECT

public:
    explicit AddBonsaiScreen(std::optional<Bonsai> bonsai = std::nullopt, QWidget *parent = nullptr);

    static AddBonsaiScreen *open(QWidget *context, std::optional<Bonsai> bonsai,
                                 std::function<void(const std::optional<QString> &savedUuid)> onClosed);

    bool isEditing() const { return m_bonsai.has_value(); }
    const QList<Espece> &especes() const { return m_especes; }
    const std::optional<Espece> &chosenEspece() const { return m_chosenEspece; }
    const std::optional<Pot> &chosenPot() const { return m_chosenPot; }
    std::optional<QString> savedUuid() const { return m_savedUuid; }
    bool photoBesideForm() const { return photoBeside(); }
    // Names shown in the species suggestions now, in order (empty when hidden).
    QStringList suggestionNames() const;
    QListWidget *suggestionList() const { return m_suggestions; }

public Q_SLOTS:
    void saveBonsai() { save(); }
    void pickPot();
    void addEspeceDialog();

Q_SIGNALS:
    void bonsaiSaved(const QString &uuid);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initBonsaiData();
    void loadData();
    QWidget *buildForm();
    QWidget *buildNumberRow(LabelledField *left, LabelledField *right);
    QWidget *buildPotPicker();
    void refreshPotRow();
    void showPotPicker(const QList<Pot> &pots, const std::optional<Pot> &preselection);
    void updateSuggestions();
    void hideSuggestions();
    void chooseEspece(const Espece &espece);

    bool readFields() override;
    std::optional<QString> storedUuid() const override;
    QString storedCover() const override;
    bool nameTaken(const QString &name, const std::optional<QString> &uuid) const override;
    void write(const QString &name, const std::optional<QString> &uuid, const QString &picture) override;
    void announceSaved() override;
    QString savedText(const QString &picture, const QString &openedCover) const override;
    QString cropTag() const override;

    std::optional<Bonsai> m_bonsai; // the tree given to the form
    std::optional<Bonsai> m_stored; // what the database holds once this form wrote it
    std::optional<QString> m_savedUuid;
    QList<Espece> m_especes;
    std::optional<Espece> m_chosenEspece;
    std::optional<Pot> m_chosenPot;
    QString m_initialPotUuid; // the pot shown when the form opened
    // The numbers as the last save read them.
    std::optional<qint64> m_ageRead;
    std::optional<double> m_diametreRead, m_hauteurRead, m_largeurRead;

    QWidget *m_especeRow = nullptr;
    BoundedLineEdit *m_espece = nullptr;
    QListWidget *m_suggestions = nullptr;
    QWidget *m_potRow = nullptr;
    QLabel *m_noPotLabel = nullptr;
    PotThumbnail *m_potThumb = nullptr;
    QLabel *m_potName = nullptr;
    QLabel *m_potDetails = nullptr;
    QToolButton *m_unlinkPot = nullptr;
    QPushButton *m_choosePot = nullptr;
    LabelledField *m_ageField = nullptr;
    LabelledField *m_diametreField = nullptr;
    LabelledField *m_hauteurField = nullptr;
    LabelledField *m_largeurField = nullptr;
    QLineEdit *m_age = nullptr;
    QLineEdit *m_diametre = nullptr;
    QLineEdit *m_hauteur = nullptr;
    QLineEdit *m_largeur = nullptr;
    BoundedTextEdit *m_notes = nullptr;
};

} // namespace ormelune
