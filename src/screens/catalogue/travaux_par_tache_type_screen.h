#pragma once

#include "models/bonsai.h"
#include "models/tache_type.h"
#include "models/travail.h"
#include "repositories/photo_repository.h"
#include "widgets/screen_page.h"
#include "widgets/work_card_list.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <functional>

class QLabel;
class QStackedWidget;

namespace ormelune {

class EntryDialog;
class WorkCardModel;

// Every work of one task type across the collection, latest planned first,
// with the tree, status, date, comment and a thumbnail of each; from a card
// the tree, the photos, the substrate composition, an editor of the work and
// its deletion. The works are read on a worker thread and drawn as cards by
// one view: the busiest type's thousands open at once.
class TravauxParTacheTypeScreen : public ScreenPage
{
    Q_OBJECT

public:
    // At this window width and below, the cards stack their parts.
    static constexpr int kNarrowMaxWidth = 600;
    // Works drawn from a read of their own before the whole list is in.
    static constexpr int kFirstWorks = 60;

    explicit TravauxParTacheTypeScreen(const TacheType &tacheType, QWidget *parent = nullptr);

    // Reads everything again; the cards stay until the new ones replace them.
    void loadAll();
    // Until the whole list is in (the latest works may show meanwhile).
    bool isLoading() const { return !m_loaded || m_partial; }
    EntryDialog *editTravail(const Travail &travail);
    void deleteTravailConfirmed(const Travail &travail);

    QList<Travail> travaux() const;
    bool isNarrow() const { return m_narrow; }
    WorkCardList *workList() const { return m_view; }
    WorkCardModel *workModel() const { return m_model; }

    // Runs on the worker once the whole list's rows are read, before they
    // are handed over: a test holds the read there.
    static void setReadHookForTesting(std::function<void()> hook);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Loaded;
    static Loaded read(const QString &tacheTypeUuid, const QFont &font, const QPointer<TravauxParTacheTypeScreen> &page,
                       int load, const std::function<void()> &hook);
    void showFirstWorks(int load, Loaded first);
    // A write made while a read is under way: that read may bring the row
    // back as it was, so the list is read again.
    void afterWrite();
    void rebuild();
    void updateTitle();
    void onPart(int row, WorkCardList::Part part);
    // The loaded type of a work, or a stand-in with that label and no substrate.
    TacheType typeOf(const Travail &travail, const QString &missingLabel) const;
    const TacheType *loadedType(const std::optional<QString> &uuid) const;

    TacheType m_tacheType;
    QList<TacheType> m_types;
    QHash<QString, Bonsai> m_bonsais;
    QHash<QString, QList<PhotoRecord>> m_photos;
    QString m_error;
    bool m_loaded = false;
    bool m_reading = false;
    // The latest works alone are shown, the whole list still being read;
    // the title then counts every work of the type.
    bool m_partial = false;
    qsizetype m_total = 0;
    int m_loads = 0; // the last load started: an older one that ends later is dropped
    bool m_narrow = false;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_state = nullptr; // loading, empty or failed
    WorkCardModel *m_model = nullptr;
    WorkCardList *m_view = nullptr;
};

} // namespace ormelune
