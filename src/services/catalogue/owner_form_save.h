#pragma once

#include "services/catalogue/owner_form.h"
#include "services/catalogue/owner_save.h"
#include "storage/text_bounds.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ormelune {

// What the tree's form save and the pot's differ by.
template <typename Owner>
struct OwnerFormRules
{
    QString kind;                                // its table: "bonsai" or "pot"
    QList<QPair<QString, QString>> boundedTexts; // its bounded columns and the labels their fields show
    QStringList columns;                         // the columns the form edits; the cover is not among them
    std::function<AppError()> gone;              // said when the owner was deleted meanwhile
    QString readBackFailed;                      // logged when the saved row cannot be read again
    // Inside the transaction, before the row is written: the record as it
    // is to be stored (a tree's typed species gets its sheet). None stores
    // the form's record as it is.
    std::function<Owner(Owner)> complete;
    std::function<void(const Owner &)> insert;
    std::function<int(const QString &uuid, const Row &changed)> update; // the rows changed
    std::function<bool(const QString &uuid)> exists;
    std::function<std::optional<Owner>(const QString &uuid)> fetch;
};

namespace OwnerSaves {

// Saves an owner's form in one call: the row (a new one whole; an opened
// one only in the columns the grower changed from `opened`, so that what
// another screen changed meanwhile stays as stored), and the new cover,
// in one transaction; the picture copied in before it, a rename's folder
// and the replaced cover's file after the commit (run()). A text over its
// bound is refused before anything is written. Throws with nothing saved;
// once it returns, the owner is saved. Returns the owner as stored (none
// when it cannot be read back).
template <typename Owner>
std::optional<Owner> saveForm(const OwnerFormSave<Owner> &form, const OwnerFormRules<Owner> &rules)
{
    const QString uuid = form.edited.uuid();
    const QString name = form.edited.nom().trimmed();
    TextBounds::requireRow(rules.kind, rules.boundedTexts, form.edited.toMap(),
                           form.opened ? std::optional<Row>(form.opened->toMap()) : std::nullopt);
    const auto writeRows = [&form, &rules, &uuid](SqliteDatabase &) {
        const Owner record = rules.complete ? rules.complete(form.edited) : form.edited;
        if (!form.opened) {
            rules.insert(record);
            return;
        }
        const Row changed = changedColumns(form.opened->toMap(), record.toMap(), rules.columns);
        // An unchanged owner keeps its time; one gone meanwhile is said so.
        if (changed.isEmpty() ? !rules.exists(uuid) : rules.update(uuid, changed) == 0)
            throw rules.gone();
    };
    run({.kind = rules.kind,
         .uuid = uuid,
         .storedName = form.opened ? form.opened->nom().trimmed() : name,
         .newName = form.opened ? std::optional<QString>(name) : std::nullopt,
         .picture = form.picture,
         .writeRows = writeRows});
    try {
        return rules.fetch(uuid);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, rules.readBackFailed + errorText(e));
        return std::nullopt;
    }
}

} // namespace OwnerSaves

} // namespace ormelune
