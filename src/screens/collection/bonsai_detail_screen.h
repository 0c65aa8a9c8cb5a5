#pragma once

#include "models/bonsai.h"
#include "models/espece.h"
#include "models/pot.h"
#include "models/tache_type.h"
#include "models/travail.h"
#include "models/travaux_substrat.h"
#include "repositories/substrat_repository.h"
#include "utils/row.h"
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
    enum class TravauxMode { done, planned };

    // The four faces, in the order shown; also the `type` of their photo rows.
    static const QStringList &faceKeys();
    // Above this page width the banner and the cards are laid out in rows.
    static constexpr int kWideAbove = 600;
    // Cards are built a page at a time as the list is scrolled.
    static constexpr int kCardPage = 15;

    // What the pot picker answered: a pot, the wish for a new pot, or
    // nothing (skipped or dismissed).
    struct PotChoice
    {
        std::optional<Pot> pot;
        bool newPot = false;
    };
    using PotAnswer = std::function<void(const PotChoice &)>;
    using PotPicker = std::function<void(QWidget *context, const QList<Pot> &pots, const std::optional<Pot> &current,
                                         PotAnswer answer)>;
    // The picker every tree page shows; an empty function restores the
    // built-in one.
    static void setPotPicker(PotPicker picker);

    explicit BonsaiDetailScreen(const Bonsai &bonsai, QWidget *parent = nullptr);
    ~BonsaiDetailScreen() override;

    const Bonsai &bonsai() const { return _bonsai; }
    const std::optional<Pot> &potAssocie() const { return _potAssocie; }
    const std::optional<Espece> &especeLiee() const { return _especeLiee; }
    const QMap<QString, std::optional<QString>> &facePhotos() const { return _facePhotos; }
    const QList<Travail> &travaux() const { return _travaux; }
    const QList<TacheType> &tacheTypes() const { return _tacheTypes; }
    const QHash<QString, QList<Row>> &travailPhotos() const { return _travailPhotos; }
    const QList<TravauxSubstrat> &substratMix() const { return _substratMix; }
    bool isLoading() const { return _loading; }
    bool isDeleting() const { return _deleting; }
    int photoVersion() const { return _photoVersion; }
    TravauxMode mode() const { return _mode; }
    const QSet<QString> &hiddenTypeUuids() const { return _hiddenTypeUuids; }

    // The works the list shows, in order, as computed from the state now.
    QList<Travail> filteredSortedTravaux() const;
    // The picture path a work's card shows (empty when none).
    QString cardPicturePath(const Travail &travail) const;
    // The cards built so far, in list order.
    QList<QWidget *> cards() const;
    // Reads everything again, as a pull on the list does (the wheel turned
    // further up at the top of the list, or F5).
    void refresh() { _loadAll(); }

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
        QMap<QString, std::optional<QString>> faces;
        std::optional<QString> cover;
        QList<TacheType> tacheTypes;
        QList<Travail> travaux;
        QHash<QString, QList<Row>> travailPhotos;
        std::optional<Pot> pot;
        std::optional<LastAutoSubstrat> lastAuto;
    };
    static Loaded _readAll(const QString &bonsaiUuid, const QString &potUuid);
    static std::optional<Pot> _readPotAssocie(const QString &potUuid);
    void _loadHiddenTypes();
    void _saveHiddenTypes(const QSet<QString> &uuids);
    // Reads everything on a worker thread; the page shows what it showed
    // until the reads are in.
    void _loadAll();
    void _showLoaded(Loaded read);
    void _loadEspeceLiee();
    void _reloadBonsai();

    // sections
    void _rebuild();
    void _rebuildBanner();

    // pot
    void _changePot();
    void _dissocierPot();
    void _showPotPickerAfterRempotage(std::function<void()> done);
    void _pickPot(const QList<Pot> &pots, const std::optional<Pot> &current, std::function<void()> done);
    void _openNewPotForm(std::function<void(const std::optional<Pot> &)> done);
    void _openPotDetail(const Pot &pot);

    // tree
    void _openEspeceDetail();
    void _editBonsai();
    void _deleteBonsai();
    void _setDeleting(bool deleting);

    // list
    void _openInterventionGrid(const Travail &travail);
    TacheType _tacheTypeOf(const Travail &travail) const;

    // screens of other parts of the program
    void _openSuiviSoins();
    void _openApplyTemplate();
    void _openGallery();
    void _openCalendrier();
    void _addIntervention();
    void _addTravailImmediat();
    void _addPhotoToTravail(const Travail &travail);
    void _editTravail(const Travail &travail);
    void _deleteTravail(const Travail &travail);
    void _openSubstratDetail(const Travail &travail, const TacheType &type);

    Bonsai _bonsai;
    std::optional<Pot> _potAssocie;
    std::optional<Espece> _especeLiee;
    QMap<QString, std::optional<QString>> _facePhotos;
    QList<Travail> _travaux;
    QList<TacheType> _tacheTypes;
    QHash<QString, QList<Row>> _travailPhotos;
    bool _sortDesc = true;
    std::optional<QString> _filterTacheTypeUuid;
    TravauxMode _mode = TravauxMode::done;
    QSet<QString> _hiddenTypeUuids;
    QList<TravauxSubstrat> _substratMix;
    std::optional<QDateTime> _substratDate;
    bool _loading = true;
    int _photoVersion = 0;
    int m_loadSerial = 0;
    bool _deleting = false;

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
