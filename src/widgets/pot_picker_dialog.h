#pragma once

#include "models/pot.h"
#include "widgets/overlay_dialog.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace ormelune {

class SearchBarField;

// What the pot picker answers: a pot confirmed with "Confirmer", a request
// for a new pot ("Nouveau pot": the caller opens the pot form, reads the
// free pots again and shows the picker anew), or nothing ("Passer", Escape,
// a click outside).
struct PotPickerResult
{
    enum class Kind
    {
        None,
        Pot,
        NewPot
    };
    Kind kind = Kind::None;
    std::optional<Pot> pot; // set for Kind::Pot only
};

// The dialog in which the pot of a tree is chosen among the pots no other
// tree uses. It reads and writes nothing: the caller gives the pots (in the
// order to show) and the current pot, and acts on the answer.
//
// Usage (returns at once; the answer never comes once `context` is gone):
//   showPotPickerDialog(this, PotRepository::instance().fetchAvailablePotsForBonsai(uuid), currentPot,
//                       [this](const PotPickerResult &r) {
//                           if (r.kind == PotPickerResult::Kind::Pot) …link r.pot…
//                           else if (r.kind == PotPickerResult::Kind::NewPot) …open AddPotScreen, then ask again…
//                       });
class PotPickerDialog : public OverlayDialog
{
    Q_OBJECT

public:
    PotPickerDialog(QWidget *context, QList<Pot> pots, std::optional<Pot> current);

    // The pots shown for a search text: all of them for a blank text, else
    // those whose name, form or colour holds the text, letter case and
    // accents ignored, in the given order.
    static QList<Pot> filtered(const QList<Pot> &pots, const QString &searchText);

    PotPickerResult result() const { return m_result; }
    const std::optional<Pot> &selection() const { return m_selection; }
    // Uuids of the rows shown now, in order.
    QStringList shownUuids() const;
    // Clicks the row of that pot, as a user would; false when it is not shown.
    bool clickRow(const QString &potUuid);
    SearchBarField *searchField() const { return m_search; }

private:
    class Row;
    QList<Row *> shownRows() const;
    Row *selectedRow() const;
    // Chooses the pot of that shown row and brings it into view.
    void highlight(int shownIndex);
    void rebuildRows();
    void select(const Pot &pot);
    void finishWith(PotPickerResult result);

    QList<Pot> m_pots;
    std::optional<Pot> m_selection;
    QString m_searchText;
    PotPickerResult m_result;
    QList<Row *> m_rows;
    SearchBarField *m_search = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_confirm = nullptr;
};

PotPickerDialog *showPotPickerDialog(QWidget *context, const QList<Pot> &pots, const std::optional<Pot> &current,
                                     std::function<void(const PotPickerResult &)> onResult);

// The second line under a pot's name: its form and colour, those that are
// not blank, joined by " · " (empty when both are).
QString potFormAndColour(const Pot &pot);

} // namespace ormelune
