/*
 * Shows one tree: its pictures, a banner of facts and the list of its works, with actions in the
 * app bar and two floating buttons. loadAll() has readAll() fetch everything as a job,
 * showLoaded() moves the result into the members, and rebuild() redraws the sections from them.
 * Those members are the state shared with the sections and dialogs, so they must be changed before
 * a redraw. Screens opened from here lead back to loadAll() when they close, whatever they return.
 * The list stays hidden until a first load has succeeded.
 */
#include "screens/collection/bonsai_detail_screen.h"

#include "platform/pickers.h"
#include "repositories/bonsai_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/pot_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "screens/collection/add_bonsai_screen.h"
#include "screens/collection/bonsai_detail_dialogs.h"
#include "screens/collection/bonsai_detail_look.h"
#include "screens/collection/bonsai_gallery_screen.h"
#include "screens/collection/info_banner.h"
#include "screens/collection/photos_section.h"
#include "screens/collection/pot_detail_screen.h"
#include "screens/collection/travaux_section.h"
#include "services/catalogue/bonsai_service.h"
#include "services/catalogue/substrat_service.h"
#include "services/photos/app_image_provider.h"
#include "storage/settings_service.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/number_text.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/floating_button_stack.h"
#include "widgets/intervention_photos_sheet.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/routes.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"
#include "widgets/tab_chain.h"
#include "widgets/wheel_pull_refresh.h"
#include "widgets/work_follow_up.h"

#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>

namespace ormelune {

using BonsaiDetailLook::divider;
using BonsaiDetailLook::text;

namespace {

const QColor kPlanOrange(0xFB, 0x8C, 0x00);
const QColor kDoneGreen(0x4C, 0xAF, 0x50);

// A work's place in time, as every reading of the tree's latest repotting
// has it: its done date (its planned date while not done), then among works
// of the same moment the one entered last (no time of entry counts as the
// oldest).
std::pair<qint64, qint64> sortKey(const Travail &t)
{
    // Pairs compare by date first, then by time of entry: (1000, 7) comes after (1000, -1). A work
    // marked done but without a done date falls back on its planned date.
    return {t.done == 1 && t.doneDate ? *t.doneDate : t.plannedDate, t.createdAt().value_or(-1)};
}

} // namespace

// ------------------------------------------------------------------- page

const QStringList &BonsaiDetailScreen::faceKeys()
{
    // Built once, on first use. readAll() compares these texts with the type of each photo record,
    // so changing one would leave the pictures stored under it unseen.
    static const QStringList keys{QStringLiteral("nebari"), QStringLiteral("arriere"), QStringLiteral("gauche"),
                                  QStringLiteral("droite")};
    return keys;
}

QString BonsaiDetailScreen::dimensionsText(const Bonsai &bonsai)
{
    // One known measure is enough for the line to appear; a tree with only a height shows a dash
    // for the other two.
    if (!bonsai.hauteur() && !bonsai.largeur() && !bonsai.diametre())
        return {};
    auto value = [](std::optional<double> v) { return v ? NumberText::shownDecimal(*v) : QStringLiteral("-"); };
    return QStringLiteral("H : ") + value(bonsai.hauteur()) + QStringLiteral(" cm • L : ") + value(bonsai.largeur())
        + QStringLiteral(" cm • D : ") + value(bonsai.diametre()) + QStringLiteral(" cm");
}

QString BonsaiDetailScreen::ageText(const Bonsai &bonsai)
{
    const std::optional<qint64> age = bonsai.ageActuel();
    // Tests whether an age is known, not its value: an age of 0 is still written.
    if (!age)
        return {};
    return QStringLiteral("Âge : ") + countText(*age, QStringLiteral("an"));
}

BonsaiDetailScreen::BonsaiDetailScreen(const Bonsai &bonsai, QWidget *parent)
    : ScreenPage(bonsai.nom(), parent), m_bonsai(bonsai)
{
    setObjectName(QStringLiteral("bonsaiDetailScreen"));
    // Looked up by object name among the widgets the base class has made. It may be null, which
    // setDeleting() allows for.
    m_appBar = findChild<QFrame *>(QStringLiteral("appBar"));

    // One row for each app bar button: object name, tooltip, icon and the method a click runs.
    // Buttons are added in the order of the rows, so a new action needs only a new row.
    struct Action
    {
        const char *name;
        const char *tip;
        QIcon icon;
        void (BonsaiDetailScreen::*run)();
    };
    const QColor white(Qt::white);
    const Action actions[] = {
        {"suiviSoinsButton", "Suivi des soins", LineIcons::barChart(white), &BonsaiDetailScreen::openSuiviSoins},
        {"applyTemplateButton", "Appliquer un programme", LineIcons::diagram(white),
         &BonsaiDetailScreen::openApplyTemplate},
        {"galleryButton", "Galerie globale", LineIcons::photoLibrary(white), &BonsaiDetailScreen::openGallery},
        {"calendarButton", "Calendrier individuel", LineIcons::calendar(white), &BonsaiDetailScreen::openCalendrier},
        {"editBonsaiButton", "Modifier", LineIcons::pencil(white), &BonsaiDetailScreen::editBonsai},
        {"deleteBonsaiButton", "Supprimer", LineIcons::dustbin(white), &BonsaiDetailScreen::deleteBonsai},
    };
    for (const Action &action : actions) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(action.name));
        button->setToolTip(QString::fromUtf8(action.tip));
        button->setAccessibleName(button->toolTip());
        button->setIcon(action.icon);
        button->setIconSize(QSize(22, 22));
        addAppBarAction(button);
        connect(button, &QToolButton::clicked, this, action.run);
    }

    // loading
    m_loadingView = new QWidget(body());
    m_loadingView->setObjectName(QStringLiteral("loadingView"));
    {
        auto *bar = new QProgressBar(m_loadingView);
        bar->setObjectName(QStringLiteral("loadingIndicator"));
        // A range from 0 to 0 makes Qt show a busy indicator, since nothing tells how far the
        // reading has come.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedWidth(160);
        auto *l = new QVBoxLayout(m_loadingView);
        l->addStretch(1);
        l->addWidget(bar, 0, Qt::AlignHCenter);
        l->addStretch(1);
    }

    // the list
    m_scroll = new QScrollArea(body());
    m_scroll->setObjectName(QStringLiteral("detailScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent; setWidget() below hands it to the scroll area, which then owns it.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("detailContent"));
    m_content->setStyleSheet(AppTheme::css(
        QStringLiteral("#detailContent { background: @surface; }"
                       "QToolButton[roundIcon] { border: none; background: transparent; border-radius: 18px; }"
                       "QToolButton[roundIcon=\"40\"] { border-radius: 20px; }"
                       "QToolButton[roundIcon]:hover { background: rgba(0, 0, 0, 20); }")));
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    // The sections are built with the page, whose data they show, then moved under the scrolled
    // content so that they scroll with it.
    m_photos = new PhotosSection(this);
    m_photos->setParent(m_content);
    content->addWidget(m_photos);

    // An otherwise empty layout that keeps the banner's place between the pictures and the list,
    // so rebuildBanner() can swap the banner without touching its neighbours.
    m_bannerHolder = new QVBoxLayout;
    m_bannerHolder->setContentsMargins(0, 0, 0, 0);
    content->addLayout(m_bannerHolder);
    content->addWidget(divider(m_content));

    m_list = new TravauxSection(this);
    m_list->setParent(m_content);
    content->addWidget(m_list);
    content->addStretch(1);
    m_scroll->setWidget(m_content);
    WheelPullRefresh::install(m_scroll, [this] { loadAll(); });
    // Cards are filled in ahead of the visible part as the user scrolls; resizeEvent() asks for
    // the same, since a taller window shows more of them.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_list, &TravauxSection::fillAhead);

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_loadingView, 1);
    layout->addWidget(m_scroll, 1);
    // rebuild() shows it once m_loading is false.
    m_scroll->hide();

    m_fabs = new FloatingButtonStack(body());
    QPushButton *plan = m_fabs->addButton(LineIcons::calendar(Qt::white),
                                          QStringLiteral("Planifier une intervention future"), kPlanOrange);
    plan->setObjectName(QStringLiteral("planInterventionFab"));
    connect(plan, &QPushButton::clicked, this, [this] { addIntervention(); });
    QPushButton *add =
        m_fabs->addButton(LineIcons::plus(Qt::white), QStringLiteral("Ajouter une intervention réalisée"), kDoneGreen);
    add->setObjectName(QStringLiteral("addDoneInterventionFab"));
    connect(add, &QPushButton::clicked, this, [this] { addTravailImmediat(); });

    // deleting: the whole page becomes one progress indicator
    m_deletingView = new QWidget(this);
    // A child of the page and not of its body, so that it covers the app bar area too. No layout
    // holds it: resizeEvent() and setDeleting() give it its size.
    m_deletingView->setObjectName(QStringLiteral("deletingView"));
    m_deletingView->setAttribute(Qt::WA_StyledBackground);
    m_deletingView->setStyleSheet(AppTheme::css(QStringLiteral("#deletingView { background: @surface; }")));
    {
        auto *bar = new QProgressBar(m_deletingView);
        bar->setObjectName(QStringLiteral("deletingIndicator"));
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedWidth(160);
        auto *l = new QVBoxLayout(m_deletingView);
        l->addStretch(1);
        l->addWidget(bar, 0, Qt::AlignHCenter);
        l->addStretch(1);
    }
    m_deletingView->hide();

    // Set before the first banner is built, and the value that resizeEvent() compares with later.
    m_wide = width() > kWideAbove;
    for (const QString &face : faceKeys())
        m_facePhotos.insert(face, std::nullopt);
    m_list->updateFilters();
    // Both start now; neither waits for the other.
    loadHiddenTypes();
    loadAll();
}

BonsaiDetailScreen::~BonsaiDetailScreen() = default;

QList<QWidget *> BonsaiDetailScreen::cards() const
{
    return m_list->cards();
}

void BonsaiDetailScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    m_deletingView->setGeometry(rect());
    const bool wide = width() > kWideAbove;
    m_list->fillAhead();
    // Rebuilt only when the width crosses kWideAbove, so dragging the window's edge does not
    // remake the cards at each step. During the first load only m_wide is noted; the rebuild that
    // ends the load uses it.
    if (wide != m_wide) {
        m_wide = wide;
        if (!m_loading) {
            rebuildBanner();
            m_list->rebuildCards();
        }
    }
}

void BonsaiDetailScreen::keyPressEvent(QKeyEvent *event)
{
    // The pull that refreshes a list, for a keyboard.
    if (event->key() == Qt::Key_F5 || (event->key() == Qt::Key_R && event->modifiers() & Qt::ControlModifier)) {
        loadAll();
        return;
    }
    ScreenPage::keyPressEvent(event);
}

// ---------------------------------------------------------------- loading

void BonsaiDetailScreen::loadHiddenTypes()
{
    const QStringList stored = SettingsService::hiddenTacheTypeUuids();
    m_hiddenTypeUuids = QSet<QString>(stored.begin(), stored.end());
    m_list->updateFilters();
    // Before the first load ends there are no cards to redraw, and the rebuild that ends it will
    // apply the hidden types anyway.
    if (!m_loading)
        m_list->rebuildCards();
}

void BonsaiDetailScreen::saveHiddenTypes(const QSet<QString> &uuids)
{
    // A set has no fixed order, so the list is sorted: the same choice is then stored as the same
    // list each time. m_hiddenTypeUuids is not changed here.
    QStringList list(uuids.begin(), uuids.end());
    list.sort();
    SettingsService::setHiddenTacheTypeUuids(list);
}

// Takes texts and returns a struct without touching any member of the page, which lets loadAll()
// run it as a job while the page stays in use. An exception from one of the readings ends the
// whole load; only the pot's is caught on the way.
BonsaiDetailScreen::Loaded BonsaiDetailScreen::readAll(const QString &bonsaiUuid, const QString &potUuid)
{
    Loaded loaded;
    // The tree as stored: a screen opened from the page may have changed it
    // (a cover deleted in the gallery), and the page must neither show nor
    // hand on what is gone.
    loaded.tree = BonsaiRepository::instance().fetchBonsaiByUuid(bonsaiUuid);
    const QList<PhotoRecord> photos = PhotoRepository::instance().fetchBonsaiPhotosWithFaces(bonsaiUuid);
    // Gives each face an entry without a picture. The loop below relies on these keys: contains()
    // is how it tells a face from any other type of photo.
    for (const QString &face : faceKeys())
        loaded.faces.insert(face, std::nullopt);
    for (const PhotoRecord &photo : photos) {
        // A row without a path (or an empty one) names no picture and
        // must not hide the cover another row gives.
        if (photo.path.isEmpty())
            continue;
        // The first row with a path wins, for the cover and for each face. If two rows are of type
        // "nebari", the second is ignored, so the order in which the repository returns them
        // matters.
        if (PhotosSection::isCoverType(photo.type)) {
            if (!loaded.cover)
                loaded.cover = photo.path;
        } else if (loaded.faces.contains(photo.type) && !loaded.faces.value(photo.type)) {
            loaded.faces[photo.type] = photo.path;
        }
    }
    loaded.tacheTypes = TacheTypeRepository::instance().fetchAllTacheTypes();
    loaded.travaux = TravailRepository::instance().fetchTravauxForBonsai(bonsaiUuid);
    // One reading per work, which is what makes a long list slow. A work without a uuid is passed
    // over and simply has no entry in the map.
    for (const Travail &t : std::as_const(loaded.travaux))
        if (!t.uuid().isEmpty())
            loaded.travailPhotos.insert(t.uuid(), PhotoRepository::instance().fetchPhotosForTravailUuid(t.uuid()));
    // When the tree was found, its own pot counts, even if it has none: a pot unlinked on another
    // screen then disappears here. The uuid passed in serves only when the tree's row is missing.
    loaded.pot = readPotAssocie(loaded.tree ? text(loaded.tree->potUuid()) : potUuid);
    loaded.lastAuto = SubstratService::getLastAutoSubstrat(bonsaiUuid);
    return loaded;
}

void BonsaiDetailScreen::loadAll()
{
    // A tree of hundreds of works takes longer to read than a frame lasts:
    // the page answers meanwhile, and a later load supersedes this one.
    const int serial = ++m_loadSerial;
    // The two uuids are copied before the job starts, so it reads for the tree as it was at the
    // call, even if m_bonsai changes meanwhile.
    ScreenJob::start<Loaded>(
        this, [uuid = m_bonsai.uuid(), pot = text(m_bonsai.potUuid())] { return readAll(uuid, pot); },
        [this, serial](ScreenJob::Outcome<Loaded> got) {
            // If load 5 starts while load 4 is still reading, m_loadSerial is 5 and the result of
            // 4 is dropped, whichever of them finishes first.
            if (serial != m_loadSerial)
                return;
            if (!got.value) {
                // What the page showed stays; the reason goes to the console only.
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur chargement bonsaï : ") + got.error);
                return;
            }
            showLoaded(std::move(*got.value));
        });
}

void BonsaiDetailScreen::showLoaded(Loaded read)
{
    // When the row no longer exists the page keeps the tree it had.
    if (read.tree)
        m_bonsai = *read.tree;
    m_facePhotos = std::move(read.faces);
    // Must follow the assignment above: the cover found among the photo records takes precedence
    // over the path in the tree's own row, and would be overwritten if set earlier.
    if (read.cover)
        m_bonsai = m_bonsai.copyWith({.coverPhotoPath = *read.cover});
    m_tacheTypes = std::move(read.tacheTypes);
    m_travaux = std::move(read.travaux);
    m_travailPhotos = std::move(read.travailPhotos);
    m_potAssocie = std::move(read.pot);
    // The mix and its date go together: with no last substrate the one is empty and the other
    // unset, so nothing remains from an earlier load.
    m_substratMix = read.lastAuto ? read.lastAuto->mix : QList<TravauxSubstrat>();
    m_substratDate = read.lastAuto ? std::optional<QDateTime>(read.lastAuto->date) : std::nullopt;
    // Cleared here alone, so after a failed first load the indicator stays until a later load
    // succeeds.
    m_loading = false;
    // Raised at each load, even when the paths are the same as before, since the files behind them
    // may have changed.
    ++m_photoVersion;
    QStringList withPath;
    for (const QString &face : faceKeys())
        if (m_facePhotos.value(face))
            withPath.append(face);
    LOG_DEV(Info, QStringLiteral("Photos faces : ") + withPath.join(QStringLiteral(", ")));
    // Comes before rebuild() because it may change the species name in m_bonsai, which the page is
    // then drawn from.
    loadEspeceLiee();
    rebuild();
    // Once the cards just made are shown and laid out, at the next turn.
    if (!m_focusWork.isEmpty())
        QTimer::singleShot(0, this, [this] { focusPendingWork(); });
    // Emitted with the members and cards up to date. A waiting focus may still be to come, as it
    // is set at the next turn of the event loop.
    Q_EMIT loaded();
}

std::optional<Pot> BonsaiDetailScreen::readPotAssocie(const QString &potUuid)
{
    if (potUuid.isEmpty())
        return std::nullopt;
    // A pot that cannot be read counts as no pot: caught here, the error does not cost the page
    // the rest of the load.
    try {
        std::optional<Pot> pot = PotRepository::instance().fetchPotByUuid(potUuid);
        if (!pot)
            return std::nullopt;
        // The path in the pot's own row is preferred; only when it is empty is a cover looked up
        // separately. It goes into the returned copy, and nothing is written to the database.
        if (text(pot->coverPhotoPath()).isEmpty()) {
            const std::optional<QString> path = PotRepository::instance().fetchCoverPhotoPath(pot->uuid());
            if (path && !path->isEmpty())
                return pot->copyWith({.coverPhotoPath = *path});
        }
        return pot;
    } catch (const std::exception &e) {
        LOG_CONSOLE(Info, QStringLiteral("Erreur chargement pot associe: ") + errorText(e));
        return std::nullopt;
    }
}

void BonsaiDetailScreen::loadEspeceLiee()
{
    try {
        const std::optional<Espece> espece = BonsaiService::followLinkedEspece(m_bonsai);
        // When the linked species bears another name than the one noted on the tree, the page
        // takes over its name and uuid. This changes the page's copy only; an empty name is never
        // taken over.
        if (espece && !espece->nom().isEmpty() && espece->nom() != text(m_bonsai.espece()))
            m_bonsai = m_bonsai.copyWith({.espece = espece->nom(), .especeUuid = espece->uuid()});
        m_especeLiee = espece;
    } catch (const std::exception &e) {
        // The reading comes before both assignments, so after a failure the tree and the linked
        // species stay as they were.
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur loadEspeceLiee: ") + errorText(e));
    }
}

void BonsaiDetailScreen::reloadBonsai()
{
    // Reads the tree directly, without a job, so that m_bonsai is fresh when the caller goes on to
    // loadAll(), which passes on its pot's uuid. If the row is missing or the reading fails, the
    // old copy stays.
    try {
        if (const std::optional<Bonsai> fresh = BonsaiRepository::instance().fetchBonsaiByUuid(m_bonsai.uuid()))
            m_bonsai = *fresh;
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur relecture bonsaï : ") + errorText(e));
    }
}

// --------------------------------------------------------------- sections

void BonsaiDetailScreen::rebuild()
{
    // Draws from the members alone and reads nothing, so it is cheap enough to follow any change
    // made to them in memory, such as an edited work or added pictures.
    setTitle(m_bonsai.nom());
    m_loadingView->setVisible(m_loading);
    m_scroll->setVisible(!m_loading);
    m_photos->show(text(m_bonsai.coverPhotoPath()), m_facePhotos, m_photoVersion);
    rebuildBanner();
    m_list->updateFilters();
    m_list->rebuildCards();
}

void BonsaiDetailScreen::rebuildBanner()
{
    // The old banner is hidden at once, so that two are never seen together, but destroyed later:
    // a click on one of its own buttons may have led here, and its handler must be able to finish.
    if (m_banner) {
        m_banner->hide();
        m_banner->deleteLater();
    }
    m_banner = new InfoBanner(this, m_wide, m_content);
    m_bannerHolder->addWidget(m_banner);
}

QList<Travail> BonsaiDetailScreen::filteredSortedTravaux() const
{
    QList<Travail> out;
    for (const Travail &t : m_travaux) {
        // Skips what does not belong to the mode. In planned mode the left side is true, so a done
        // work (true) is skipped; in done mode it is false, so a work not done (false) is skipped.
        if ((m_mode == TravauxMode::planned) == (t.done == 1))
            continue;
        const QString type = text(t.tacheTypeUuid());
        // Hidden types count only while no type filter is set: filtering on a hidden type still
        // shows its works. A work without a type is never hidden.
        if (!m_filterTacheTypeUuid && !m_hiddenTypeUuids.isEmpty() && t.tacheTypeUuid()
            && m_hiddenTypeUuids.contains(type))
            continue;
        if (m_filterTacheTypeUuid && type != *m_filterTacheTypeUuid)
            continue;
        out.append(t);
    }
    // A stable sort keeps works with equal keys in the order they were read, in both directions.
    // Dates 10, 30, 20 come out as 30, 20, 10 when descending. Both comparisons are strict, as the
    // algorithm requires.
    std::stable_sort(out.begin(), out.end(), [this](const Travail &a, const Travail &b) {
        return m_sortDesc ? sortKey(a) > sortKey(b) : sortKey(a) < sortKey(b);
    });
    return out;
}

TacheType BonsaiDetailScreen::tacheTypeOf(const Travail &travail) const
{
    // An empty uuid matches nothing. A work without a type, or with one that is not loaded, gets
    // the grey "Autre" made below, so callers have a label and a colour to draw in each case.
    const QString uuid = text(travail.tacheTypeUuid());
    for (const TacheType &t : m_tacheTypes)
        if (!uuid.isEmpty() && t.uuid() == uuid)
            return t;
    return TacheType(QStringLiteral("Autre"),
                     {.couleur = AppTheme::hex(AppTheme::textHint), .categorie = QStringLiteral("divers")});
}

QString BonsaiDetailScreen::cardPicturePath(const Travail &travail) const
{
    // The work's cover path is used only if one of its photos has it. With cover a.jpg and photos
    // b.jpg and c.jpg, the card shows b.jpg. When no photos are known at all, the cover path
    // stands as it is.
    const QList<PhotoRecord> photos = m_travailPhotos.value(travail.uuid());
    QString path = text(travail.coverPhotoPath());
    if (!path.isEmpty() && !photos.isEmpty()) {
        const bool named =
            std::any_of(photos.begin(), photos.end(), [&](const PhotoRecord &photo) { return photo.path == path; });
        if (!named)
            path.clear();
    }
    if (path.isEmpty() && !photos.isEmpty())
        path = photos.first().path;
    return path;
}

// -------------------------------------------------------------------- pot

void BonsaiDetailScreen::takeLinkedPot(const Pot &pot)
{
    // The uuid on the tree and the pot shown are changed together, since loadAll() hands on the
    // first and the banner is drawn from the page's members.
    m_bonsai = m_bonsai.copyWith({.potUuid = pot.uuid()});
    // The pot as the picker had it; its cover, when it has none of its own,
    // comes with the load that follows.
    m_potAssocie = pot;
    if (!m_loading)
        rebuildBanner();
}

void BonsaiDetailScreen::changePot()
{
    QPointer<BonsaiDetailScreen> self(this);
    // Reloaded whatever the picker gave, a cancel included.
    WorkFollowUp::offerPot(this, m_bonsai.uuid(), m_potAssocie, [self](const std::optional<Pot> &linked) {
        if (!self)
            return;
        // The chosen pot is shown straight away; the load then replaces it with what is stored.
        if (linked)
            self->takeLinkedPot(*linked);
        self->loadAll();
    });
}

void BonsaiDetailScreen::dissocierPot()
{
    try {
        BonsaiService::unlinkPot(m_bonsai.uuid());
    } catch (const std::exception &e) {
        tellFailure(this,
                    {.told = QStringLiteral("Le pot n’a pas pu être dissocié de l’arbre : "),
                     .logged = QStringLiteral("⚠️ Erreur dissociation pot : ")},
                    e);
        return;
    }
    // The tree is read again first, so that loadAll() does not start with the uuid of the pot just
    // unlinked.
    reloadBonsai();
    loadAll();
}

void BonsaiDetailScreen::openPotDetail(const Pot &pot)
{
    if (Navigator *nav = Navigator::of(this))
        nav->push(new PotDetailScreen(pot), [self = QPointer<BonsaiDetailScreen>(this)](bool) {
            if (self)
                self->loadAll();
        });
}

// ------------------------------------------------------------------- tree

void BonsaiDetailScreen::openEspeceDetail()
{
    Navigator *nav = Navigator::of(this);
    // m_especeLiee is empty when the tree has no linked species or none could be read; there is
    // then no page to open.
    if (!m_especeLiee || !nav)
        return;
    QPointer<BonsaiDetailScreen> self(this);
    nav->pushNamed(Routes::espece, {{Routes::argEspece, QVariant::fromValue(*m_especeLiee)}}, [self](bool) {
        if (self)
            self->loadAll();
    });
}

void BonsaiDetailScreen::editBonsai()
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    QPointer<BonsaiDetailScreen> self(this);
    nav->push(new AddBonsaiScreen(m_bonsai), [self](bool) {
        if (!self)
            return;
        // Brings the tree up to date at once, while the works and pictures follow with the load.
        self->reloadBonsai();
        self->loadAll();
    });
}

void BonsaiDetailScreen::setDeleting(bool deleting)
{
    m_deleting = deleting;
    // The size is set again and the view raised, so that it covers the page as it is now. Hiding
    // the app bar takes its actions away while the tree is being deleted.
    m_deletingView->setGeometry(rect());
    m_deletingView->setVisible(deleting);
    m_deletingView->raise();
    if (m_appBar)
        m_appBar->setVisible(!deleting);
}

void BonsaiDetailScreen::deleteBonsai()
{
    ConfirmDialog::confirm(
        this,
        ConfirmDialog::deletion(
            QStringLiteral("Supprimer ce bonsaï ?"),
            QStringLiteral("Ce bonsaï, toutes ses interventions et toutes les photos associées seront définitivement "
                           "supprimés (fichiers et base de données).\n\nCette action est irréversible.")),
        [this] { deleteBonsaiConfirmed(); });
}

void BonsaiDetailScreen::deleteBonsaiConfirmed()
{
    setDeleting(true);
    // Done before the files go, so that pictures of this tree do not linger in the image cache.
    AppImageProvider::instance().clear();
    // The deletion runs on the interface's thread and holds it up. The 100 ms give the progress
    // view time to be painted first; with `this` as context, nothing runs if the page is gone by
    // then.
    QTimer::singleShot(100, this, [this] {
        try {
            BonsaiService::deleteBonsai(m_bonsai.uuid());
        } catch (const std::exception &e) {
            // Puts the page back as it was, so the user can read the message and try again.
            setDeleting(false);
            tellFailure(this,
                        {.told = QStringLiteral("Erreur lors de la suppression du bonsaï"),
                         .action = FailedAction::Delete,
                         .withCause = false},
                        e);
            return;
        }
        Navigator *nav = Navigator::of(this);
        // Only the page on top may be closed: if another one has come above it meanwhile, pop()
        // would close that one instead. The `true` tells whoever opened this page that something
        // changed.
        if (nav && nav->currentPage() == this)
            nav->pop(true);
    });
}

// ------------------------------------------------------------------- list

void BonsaiDetailScreen::focusPendingWork()
{
    // The request is taken and cleared in one step, so it is served once. If its card is not
    // found, a later load will not move the focus unexpectedly.
    const QString uuid = std::exchange(m_focusWork, QString());
    if (uuid.isEmpty())
        return;
    QWidget *card = m_list->cardFor(uuid);
    // The work may have no card, for instance when a filter or a hidden type keeps it off the
    // list; the focus then stays where it is.
    if (!card)
        return;
    // A card just built further down waits for its page of cards to be
    // shown by the list's layout: shown now, as that layout would.
    for (QWidget *w = card; w && w != m_list; w = w->parentWidget())
        if (!w->isVisible() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            w->show();
    // Laid out first: the card's controls are read in the order they show,
    // and the page scrolls to where the card stands.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The card's first control in reading order: its picture.
    const QList<QWidget *> controls = TabChain::controls(card);
    if (controls.isEmpty())
        return;
    m_scroll->ensureWidgetVisible(card, 0, 0);
    controls.first()->setFocus(Qt::OtherFocusReason);
}

void BonsaiDetailScreen::openInterventionGrid(const Travail &travail)
{
    // The sheet is given two callbacks: one redraws the cards from what the page holds, the other
    // reads everything again from the database.
    InterventionPhotosSheet::showForWork(
        this, m_travailPhotos, travail, [this] { m_list->rebuildCards(); }, [this] { loadAll(); });
}

// ------------------------------------------- screens of other parts of the program
// Each opens its screen in one place.

void BonsaiDetailScreen::openSuiviSoins()
{
    // The tree travels as a copy inside the arguments, so what that screen does to it reaches this
    // page only through the load on return.
    if (Navigator *nav = Navigator::of(this))
        nav->pushNamed(Routes::careHistory, {{Routes::argBonsai, QVariant::fromValue(m_bonsai)}},
                       [self = QPointer<BonsaiDetailScreen>(this)](bool) {
                           if (self)
                               self->loadAll();
                       });
}

void BonsaiDetailScreen::openApplyTemplate()
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    QPointer<BonsaiDetailScreen> self(this);
    nav->pushNamed(Routes::applyProgramme, {{Routes::argBonsai, QVariant::fromValue(m_bonsai)}}, [self](bool) {
        if (self)
            self->loadAll();
    });
}

void BonsaiDetailScreen::openGallery()
{
    // Only the uuid is passed on. The result is ignored, as a cover may have been removed there
    // without the flag being needed to say so.
    if (Navigator *nav = Navigator::of(this))
        nav->push(new BonsaiGalleryScreen(m_bonsai.uuid()), [self = QPointer<BonsaiDetailScreen>(this)](bool) {
            if (self)
                self->loadAll();
        });
}

void BonsaiDetailScreen::openCalendrier()
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    QPointer<BonsaiDetailScreen> self(this);
    nav->pushNamed(Routes::calendar, {{Routes::argBonsaiUuid, m_bonsai.uuid()}}, [self](bool) {
        if (self)
            self->loadAll();
    });
}

void BonsaiDetailScreen::addIntervention()
{
    // The dialog reloads the page itself once a work is stored, so the pointer it returns is not
    // needed here; the same goes for recordDone() below.
    BonsaiDetailDialogs::plan(this);
}

void BonsaiDetailScreen::addTravailImmediat()
{
    BonsaiDetailDialogs::recordDone(this);
}

void BonsaiDetailScreen::addPhotoToTravail(const Travail &travail)
{
    BonsaiDetailDialogs::addPhotos(this, travail);
}

void BonsaiDetailScreen::editTravail(const Travail &travail)
{
    BonsaiDetailDialogs::edit(this, travail);
}

void BonsaiDetailScreen::deleteTravail(const Travail &travail)
{
    BonsaiDetailDialogs::deleteTravail(this, travail);
}

void BonsaiDetailScreen::openSubstratDetail(const Travail &travail, const TacheType &tacheType)
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    QPointer<BonsaiDetailScreen> self(this);
    // Reloaded whatever it returns: the tree's substrate may follow the work.
    nav->pushNamed(Routes::substratDetail, Routes::substratDetailArguments(travail, tacheType, m_bonsai.uuid()),
                   [self](bool) {
                       if (self)
                           self->loadAll();
                   });
}

} // namespace ormelune
