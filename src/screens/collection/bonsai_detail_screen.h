#pragma once

#include "models/bonsai.h"
#include "models/espece.h"
#include "models/pot.h"
#include "models/tache_type.h"
#include "models/travail.h"
#include "models/travaux_substrat.h"
#include "repositories/photo_repository.h"
#include "repositories/substrat_repository.h"
#include "widgets/screen_page.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

class QFrame;
class QScrollArea;
class QVBoxLayout;

namespace ormelune {

class FloatingButtonStack;

// The page of one tree: its cover and four faces, what is known of it (age,
// sizes, notes, species, current substrate mix, pot), and the list of its
// works, done or planned, filtered by task type, with hidden types, sorted
// either way. From it every action on the tree starts. It pops `true` only
// once it has deleted its tree.
class BonsaiDetailScreen : public ScreenPage
{
    Q_OBJECT

public:
    enum class TravauxMode
    {
        done,
        planned
    };

    // The four faces, in the order shown; also the `type` of their photo rows.
    static const QStringList &faceKeys();
    // Above this page width the banner and the cards are laid out in rows.
    static constexpr int kWideAbove = 600;
    // The first page of cards comes with the list; the next cards are built
    // ahead of the scroll, kCardsPerTurn at each turn of the event loop: a
    // card costs milliseconds to make and show, and a page of them at once
    // would freeze a wheel turned down a long list.
    static constexpr int kCardPage = 15;
    static constexpr int kCardsPerTurn = 1;

    explicit BonsaiDetailScreen(const Bonsai &bonsai, QWidget *parent = nullptr);
    ~BonsaiDetailScreen() override;

    const Bonsai &bonsai() const { return m_bonsai; }
    const std::optional<Pot> &potAssocie() const { return m_potAssocie; }
    const std::optional<Espece> &especeLiee() const { return m_especeLiee; }
    const QMap<QString, std::optional<QString>> &facePhotos() const { return m_facePhotos; }
    const QList<Travail> &travaux() const { return m_travaux; }
    const QList<TacheType> &tacheTypes() const { return m_tacheTypes; }
    const QHash<QString, QList<PhotoRecord>> &travailPhotos() const { return m_travailPhotos; }
    const QList<TravauxSubstrat> &substratMix() const { return m_substratMix; }
    bool isLoading() const { return m_loading; }
    bool isDeleting() const { return m_deleting; }
    int photoVersion() const { return m_photoVersion; }
    TravauxMode mode() const { return m_mode; }
    const QSet<QString> &hiddenTypeUuids() const { return m_hiddenTypeUuids; }

    // The works the list shows, in order, as computed from the state now.
    QList<Travail> filteredSortedTravaux() const;
    // The picture path a work's card shows (empty when none).
    QString cardPicturePath(const Travail &travail) const;
    // The cards built so far, in list order.
    QList<QWidget *> cards() const;
    // Reads everything again, as a pull on the list does (the wheel turned
    // further up at the top of the list, or F5).
    void refresh() { loadAll(); }

    // "H: 30.0 cm • L: - cm • D: - cm"; empty when no size is known.
    static QString dimensionsText(const Bonsai &bonsai);
    // "Âge : 7 ans"; empty without an age.
    static QString ageText(const Bonsai &bonsai);

Q_SIGNALS:
    // A load finished and the page shows its results.
    void loaded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class BonsaiDetailDialogs;
    class PhotosSection;
    class InfoBanner;
    class TravauxSection;
    class InterventionCard;

    // loading
    // What a load reads, on a worker thread.
    struct Loaded
    {
        std::optional<Bonsai> tree; // as stored now
        QMap<QString, std::optional<QString>> faces;
        std::optional<QString> cover;
        QList<TacheType> tacheTypes;
        QList<Travail> travaux;
        QHash<QString, QList<PhotoRecord>> travailPhotos;
        std::optional<Pot> pot;
        std::optional<LastAutoSubstrat> lastAuto;
    };
    static Loaded readAll(const QString &bonsaiUuid, const QString &potUuid);
    static std::optional<Pot> readPotAssocie(const QString &potUuid);
    void loadHiddenTypes();
    void saveHiddenTypes(const QSet<QString> &uuids);
    // Reads everything on a worker thread; the page shows what it showed
    // until the reads are in.
    void loadAll();
    void showLoaded(Loaded read);
    void loadEspeceLiee();
    void reloadBonsai();

    // sections
    void rebuild();
    void rebuildBanner();

    // pot
    // The pot just linked to the tree: the page's copy of the tree takes it
    // and the banner shows it at once, before the next load reads it.
    void takeLinkedPot(const Pot &pot);
    void changePot();
    void dissocierPot();
    void openPotDetail(const Pot &pot);

    // tree
    void openEspeceDetail();
    void editBonsai();
    void deleteBonsai();
    void deleteBonsaiConfirmed();
    void setDeleting(bool deleting);

    // list
    // Once the next load is shown, the keyboard goes to the card of that
    // work (when the list shows it).
    void focusWorkAfterLoad(const QString &travailUuid) { m_focusWork = travailUuid; }
    void focusPendingWork();
    void openInterventionGrid(const Travail &travail);
    TacheType tacheTypeOf(const Travail &travail) const;

    // screens of other parts of the program
    void openSuiviSoins();
    void openApplyTemplate();
    void openGallery();
    void openCalendrier();
    void addIntervention();
    void addTravailImmediat();
    void addPhotoToTravail(const Travail &travail);
    void editTravail(const Travail &travail);
    void deleteTravail(const Travail &travail);
    void openSubstratDetail(const Travail &travail, const TacheType &type);

    Bonsai m_bonsai;
    std::optional<Pot> m_potAssocie;
    std::optional<Espece> m_especeLiee;
    QMap<QString, std::optional<QString>> m_facePhotos;
    QList<Travail> m_travaux;
    QList<TacheType> m_tacheTypes;
    QHash<QString, QList<PhotoRecord>> m_travailPhotos;
    bool m_sortDesc = true;
    std::optional<QString> m_filterTacheTypeUuid;
    TravauxMode m_mode = TravauxMode::done;
    QSet<QString> m_hiddenTypeUuids;
    QList<TravauxSubstrat> m_substratMix;
    std::optional<QDateTime> m_substratDate;
    bool m_loading = true;
    int m_photoVersion = 0;
    int m_loadSerial = 0;
    bool m_deleting = false;
    QString m_focusWork;

    // widgets
    QWidget *m_loadingView = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    PhotosSection *m_photos = nullptr;
    QVBoxLayout *m_bannerHolder = nullptr;
    QWidget *m_banner = nullptr;
    TravauxSection *m_list = nullptr;
    FloatingButtonStack *m_fabs = nullptr;
    QWidget *m_deletingView = nullptr;
    QFrame *m_appBar = nullptr;
    bool m_wide = true;
};

} // namespace ormelune
