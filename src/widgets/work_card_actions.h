#pragma once

#include "models/bonsai.h"
#include "models/tache_type.h"
#include "models/travail.h"
#include "repositories/photo_repository.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace ormelune {

class WorkCardModel;

// What a work's card offers on every page that lists works as cards (the
// planned works, the works of one type): its photos, its tree, its mix, its
// removal; each page says what follows.
namespace WorkCardActions {

// The work's photos whose file is on disk, read as the sheet opens; the
// card's picture follows the sheet's changes, and `reload` reads the list
// again after a photo is added or removed. A failed read is told.
void showPhotos(QWidget *page, QHash<QString, QList<PhotoRecord>> &photos, WorkCardModel *model, const Travail &travail,
                const std::function<void()> &reload);
// The work's tree page (told "Bonsaï introuvable" when it is not among
// `trees`); `reload` once back.
void openTree(QWidget *page, const QHash<QString, Bonsai> &trees, const Travail &travail,
              const std::function<void()> &reload);
// The work's mix page; `reload` once back.
void openMix(QWidget *page, const Travail &travail, const TacheType &type, const std::function<void()> &reload);
// Asks "Supprimer l’intervention ?", then removes the work.
void confirmRemoval(QWidget *page, const Travail &travail, const std::function<void()> &removed);
// Removes the work (WorkActions::remove); a failure is logged and told.
// True when it is gone.
bool remove(QWidget *page, const Travail &travail);

} // namespace WorkCardActions

} // namespace ormelune
