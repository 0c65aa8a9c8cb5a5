#pragma once

#include "models/bonsai.h"
#include "models/tache_type.h"
#include "models/travail.h"
#include "repositories/photo_repository.h"
#include "widgets/screen_page.h"

#include <QHash>
#include <QList>

class QVBoxLayout;

namespace ormelune {

class EntryDialog;

// Every work of one task type across the collection, latest planned first,
// with the tree, status, date, comment and a thumbnail of each; from a card
// the tree, the photos, the substrate composition, an editor of the work and
// its deletion.
class TravauxParTacheTypeScreen : public ScreenPage
{
    Q_OBJECT

public:
    // At this window width and below, the cards stack their parts.
    static constexpr int kNarrowMaxWidth = 600;

    explicit TravauxParTacheTypeScreen(const TacheType &tacheType, QWidget *parent = nullptr);

    // Reads everything again; the cards stay until the new ones replace them.
    void loadAll();
    EntryDialog *editTravail(const Travail &travail);
    void deleteTravail(const Travail &travail);
    void deleteTravailConfirmed(const Travail &travail);
    void openBonsai(const Travail &travail);
    void openSubstrat(const Travail &travail);

    const QList<Travail> &travaux() const { return m_travaux; }
    bool isNarrow() const { return m_narrow; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void updateTitle();
    // The loaded type of a work, or a stand-in with that label and no substrate.
    TacheType typeOf(const Travail &travail, const QString &missingLabel) const;
    const TacheType *loadedType(const std::optional<QString> &uuid) const;

    TacheType m_tacheType;
    QList<Travail> m_travaux;
    QList<TacheType> m_types;
    QHash<QString, Bonsai> m_bonsais;
    QHash<QString, QList<PhotoRecord>> m_photos;
    QString m_error;
    bool m_loaded = false;
    bool m_narrow = false;
    QVBoxLayout *m_layout = nullptr;
};

} // namespace ormelune
