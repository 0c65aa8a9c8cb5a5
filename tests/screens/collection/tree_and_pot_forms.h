/*
 * Drives the tree form and the pot form in tests as a grower would, on top of the shared form
 * fixture. Rows are inserted first, then open() fetches the one asked for, shows the form on it
 * and runs the event loop so that the widgets can be used at once. When the form closes, a
 * callback records the outcome in popped, which stays empty until then.
 */
#pragma once

#include "screens/collection/form_fixture.h"

#include "repositories/bonsai_repository.h"
#include "repositories/pot_repository.h"
#include "screens/collection/add_bonsai_screen.h"
#include "screens/collection/add_pot_screen.h"
#include "widgets/labelled_field.h"
#include "widgets/pot_picker_dialog.h"

namespace ormelune {

// The tree form as a grower reaches it: a page pushed on the navigator.
struct TreeForm : FormFixture
{
    AddBonsaiScreen *screen = nullptr;
    // Empty while the form is open; afterwards it holds the flag the page was popped with, so
    // false and empty mean different things.
    std::optional<bool> popped;

    using FormFixture::FormFixture;

    void open(const std::optional<QString> &uuid = std::nullopt)
    {
        std::optional<Bonsai> tree;
        if (uuid)
            tree = BonsaiRepository::instance().fetchBonsaiByUuid(*uuid);
        screen = new AddBonsaiScreen(tree);
        popped.reset();
        nav.push(screen, [this](bool changed) { popped = changed; });
        QCoreApplication::processEvents(); // the page lays itself out from the event loop
    }
    void addEspece(const QString &uuid, const QString &nom, const QVariant &scientific = {})
    {
        db->insert("espece", Row{{"uuid", uuid}, {"nom", nom}, {"nom_scientifique", scientific}});
    }
    void addTree(const QString &uuid, const QString &nom, const Row &more = {})
    {
        addNamedRow("bonsai", uuid, nom, 1, more);
    }
    void save() { click("bonsaiSaveButton"); }
    QString fieldError(QLineEdit *edit) const
    {
        for (QWidget *w = edit; w; w = w->parentWidget())
            if (auto *field = qobject_cast<LabelledField *>(w))
                return field->error();
        return "<no field>";
    }
    PotPickerDialog *shownPicker() const
    {
        for (auto *d : nav.window()->findChildren<PotPickerDialog *>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
};

// The pot form, opened as the pot grid opens it.
struct PotForm : FormFixture
{
    AddPotScreen *screen = nullptr;
    std::optional<bool> popped;
    std::optional<Pot> saved;

    using FormFixture::FormFixture;

    void open(const std::optional<QString> &uuid = std::nullopt)
    {
        std::optional<Pot> pot;
        if (uuid)
            pot = PotRepository::instance().fetchPotByUuid(*uuid);
        // Cleared at each opening, so the outcome of an earlier form is not taken for this one's.
        popped.reset();
        saved.reset();
        // popped turns true whatever comes back, even an empty p; whether a pot was returned is
        // read from saved.
        screen = AddPotScreen::open(nav.currentPage(), pot, [this](const std::optional<Pot> &p) {
            saved = p;
            popped = true;
        });
        QCoreApplication::processEvents(); // the page lays itself out from the event loop
    }
    void addPot(const QString &uuid, const QString &nom, const Row &more = {})
    {
        addNamedRow("pot", uuid, nom, 5, more);
    }
    void save() { click("potSaveButton"); }
};

} // namespace ormelune
