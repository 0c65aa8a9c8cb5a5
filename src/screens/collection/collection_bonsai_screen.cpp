#include "screens/collection/collection_bonsai_screen.h"

#include "repositories/bonsai_repository.h"
#include "screens/collection/add_bonsai_screen.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "screens/collection/grid_delete.h"
#include "services/catalogue/bonsai_service.h"
#include "storage/app_config_service.h"
#include "utils/background_pools.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/seam.h"
#include "widgets/app_theme.h"
#include "widgets/button_fit.h"
#include "widgets/failure_text.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/picker_keys.h"
#include "widgets/routes.h"
#include "widgets/screen_job.h"
#include "widgets/search_bar_field.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace ormelune {

namespace {

const QColor kTeal(0x00, 0x96, 0x88);
// Trees read ahead of the whole list, shown with their covers while it is
// read: a first screen of a tall window at six cards a row.
constexpr int kPreloaded = 64;
// A first cover that never comes (its decode dropped with the cache) holds
// the whole list's read no longer than this.
constexpr std::chrono::milliseconds kListHeldAtMost{1000};

ORMELUNE_SEAM(ListReadHook, void());

struct TypeChip
{
    const char *label;
    const char *filter; // empty: every tree
    const char *name;
};

const TypeChip kChips[] = {
    {"Tous", "", "typeChipTous"},
    {"Conifères", "conifère", "typeChipConiferes"},
    {"Feuillus", "feuillu", "typeChipFeuillus"},
    {"Tropicaux", "tropical", "typeChipTropicaux"},
    {"Méditerranéen", "méditerranéen", "typeChipMediterraneen"},
};

QString chipStyle()
{
    return AppTheme::css(
               QStringLiteral(
                   "QPushButton { background: @subtle; color: @textStrong; border: 1px solid @borderLight; "
                   "border-radius: @cardRadius;"
                   " padding: 0 14px; min-height: 32px; max-height: 32px; font-weight: 400; }"
                   "QPushButton:hover { background: @divider; }"
                   "QPushButton:checked { background: @tint; color: %1; border: 1px solid %2; font-weight: 600; }"))
        .arg(AppTheme::secondary.name(), AppTheme::primary.name());
}

BonsaiRepository::ListOrder listOrder(const QString &order)
{
    using Order = BonsaiRepository::ListOrder;
    if (order == QLatin1String("ancienAsc"))
        return Order::AncienneteAscending;
    if (order == QLatin1String("ancienDesc"))
        return Order::AncienneteDescending;
    if (order == QLatin1String("nomAsc"))
        return Order::NameAscending;
    if (order == QLatin1String("nomDesc"))
        return Order::NameDescending;
    // An unknown stored order reads as the insertion order.
    return Order::Insertion;
}

} // namespace

class CollectionBonsaiScreen::ListGate
{
public:
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    void waitOpen()
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait_for(lock, kListHeldAtMost, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

const QStringList &CollectionBonsaiScreen::sortOrders()
{
    static const QStringList orders{QStringLiteral("insertion"), QStringLiteral("ancienAsc"),
                                    QStringLiteral("ancienDesc"), QStringLiteral("nomAsc"), QStringLiteral("nomDesc")};
    return orders;
}

QString CollectionBonsaiScreen::sortLabel(const QString &order)
{
    if (order == QLatin1String("insertion"))
        return QStringLiteral("Ordre d’ajout");
    if (order == QLatin1String("ancienAsc"))
        return QStringLiteral("Plus ancien en premier");
    if (order == QLatin1String("ancienDesc"))
        return QStringLiteral("Plus récent en premier");
    if (order == QLatin1String("nomAsc"))
        return QStringLiteral("Nom A → Z");
    if (order == QLatin1String("nomDesc"))
        return QStringLiteral("Nom Z → A");
    return {};
}

CollectionBonsaiScreen::CollectionBonsaiScreen(QWidget *parent)
    : CollectionGridPage(QStringLiteral("Collection de Bonsaïs"), parent)
{
    setObjectName(QStringLiteral("collectionBonsaiScreen"));
    // The trees are read while the page builds its widgets, which takes
    // longer than reading the first screenful: on the first load their
    // covers are then asked for as the page is first laid out, not after its
    // first paint. Nothing of the read's answer touches a widget before the
    // event loop turns.
    initScreen();

    QToolButton *calendar = addBarButton(QStringLiteral("calendarButton"), QStringLiteral("Calendrier global"),
                                         LineIcons::calendar(Qt::white));
    m_sortButton = addBarButton(QStringLiteral("sortButton"), QStringLiteral("Trier la collection"),
                                LineIcons::sortLines(Qt::white));
    connect(calendar, &QToolButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->pushNamed(Routes::calendar);
    });
    connect(m_sortButton, &QToolButton::clicked, this, &CollectionBonsaiScreen::chooseSortOrder);

    // The first load's spinner: nothing else shows until the trees are in.
    m_spinner = new QWidget(body());
    m_spinner->setObjectName(QStringLiteral("bonsaiLoading"));
    {
        auto *bar = new QProgressBar(m_spinner);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedWidth(160);
        auto *l = new QVBoxLayout(m_spinner);
        l->addStretch(1);
        l->addWidget(bar, 0, Qt::AlignHCenter);
        l->addStretch(1);
    }

    buildPage({.searchPlaceholder = QStringLiteral("Rechercher par nom ou espèce..."),
               .searchName = QStringLiteral("bonsaiSearch"),
               .emptyName = QStringLiteral("bonsaiEmptyText"),
               .gridName = QStringLiteral("bonsaiGrid"),
               .addName = QStringLiteral("addBonsaiButton"),
               .placeholderIcon = LineIcons::plant(AppTheme::textHint)},
              [this](QVBoxLayout *layout) { layout->addWidget(buildChipRow()); });
    pageLayout()->insertWidget(0, m_spinner, 1);
    connect(m_grid, &CollectionGridView::firstCoversSettled, this, &CollectionBonsaiScreen::openListGate);
}

CollectionBonsaiScreen::~CollectionBonsaiScreen()
{
    // A worker may still wait to read the list for this page.
    openListGate();
}

std::shared_ptr<CollectionBonsaiScreen::ListGate> CollectionBonsaiScreen::firstLoadGate()
{
    openListGate();
    m_listGate = std::make_shared<ListGate>();
    return m_listGate;
}

void CollectionBonsaiScreen::openListGate()
{
    if (m_listGate)
        m_listGate->open();
    m_listGate.reset();
}

QScrollArea *CollectionBonsaiScreen::buildChipRow()
{
    m_chipRow = new QScrollArea(body());
    m_chipRow->setObjectName(QStringLiteral("typeChipRow"));
    m_chipRow->setFrameShape(QFrame::NoFrame);
    m_chipRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_chipRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipRow->setWidgetResizable(true);
    m_chipRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("typeChips"));
    auto *chipLayout = new QHBoxLayout(chips);
    chipLayout->setContentsMargins(12, 4, 12, 4);
    chipLayout->setSpacing(AppTheme::kGap);
    for (const TypeChip &chip : kChips) {
        auto *button = new QPushButton(QString::fromUtf8(chip.label), chips);
        button->setObjectName(QLatin1String(chip.name));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(chipStyle());
        ButtonFit::reserveCheckedWeight(button, QFont::DemiBold);
        const QString filter = QString::fromUtf8(chip.filter);
        connect(button, &QPushButton::clicked, this,
                [this, filter] { setTypeFilter(filter.isEmpty() ? std::nullopt : std::optional<QString>(filter)); });
        chipLayout->addWidget(button);
        m_chips.append(button);
    }
    chipLayout->addStretch(1);
    m_chipRow->setWidget(chips);
    m_chipRow->setFixedHeight(chips->sizeHint().height() + 12);
    return m_chipRow;
}

void CollectionBonsaiScreen::initScreen()
{
    loadGridPreference();
    loadBonsais();
}

void CollectionBonsaiScreen::loadGridPreference()
{
    const AppConfig config = AppConfigService::load();
    takeStoredGridCount(config.bonsaiGridCount);
    // Kept whatever its text: an unknown order loads like "insertion".
    m_sortOrder = config.bonsaiSortOrder;
}

void CollectionBonsaiScreen::showEvent(QShowEvent *event)
{
    // Another page may have changed the trees while this one was covered:
    // the keys held or being made go. New ones are made on the next turn,
    // unless a reload (which makes them with the trees, as the page that
    // covered this one returns) or a keystroke has started them by then.
    if (m_hiddenSinceIndex) {
        const int serial = startIndexBuild();
        m_indexBuilding = false;
        QTimer::singleShot(0, this, [this, serial] {
            if (serial == m_indexSerial)
                buildSearchIndex();
        });
    }
    ScreenPage::showEvent(event);
}

void CollectionBonsaiScreen::hideEvent(QHideEvent *event)
{
    m_hiddenSinceIndex = true;
    ScreenPage::hideEvent(event);
}

void CollectionBonsaiScreen::loadBonsais()
{
    // The trees and the search's keys come from one read on a worker, so
    // that a key typed as soon as the trees show only compares; the trees
    // may have changed since the keys were last made.
    const int listSerial = ++m_loadSerial;
    const int indexSerial = startIndexBuild();
    const bool searching = !m_query.trimmed().isEmpty();
    // A search text is answered from the new keys, not with the whole list.
    m_searchWaiting = searching;
    m_loading = true;
    const bool first = !m_loadedOnce && !m_typeFilter && !searching;
    const std::shared_ptr<ListGate> gate = first ? firstLoadGate() : nullptr;
    if (!first)
        openListGate();
    ScreenJob::start<BonsaiSearchIndex>(
        this,
        [order = listOrder(m_sortOrder), sortOrder = m_sortOrder, hook = ListReadHook::get(),
         page = first ? QPointer<CollectionBonsaiScreen>(this) : nullptr, listSerial, gate] {
            if (page)
                sendFirstTrees(sortOrder, page, listSerial, gate);
            if (hook)
                hook();
            return BonsaiRepository::instance().loadSearchIndex(order);
        },
        [this, listSerial, indexSerial, searching](ScreenJob::Outcome<BonsaiSearchIndex> got) {
            // A later keystroke or load supersedes the list; a later build
            // (back from another page) the keys.
            if (listSerial == m_loadSerial && !searching) {
                m_loading = false;
                std::optional<QString> failure;
                if (got.value) {
                    try {
                        m_bonsais = got.value->trees();
                    } catch (const std::exception &e) {
                        failure = failureText(e, FailedAction::Read);
                    }
                } else {
                    failure = failureText(got.failure, FailedAction::Read);
                }
                if (failure)
                    LOG_CONSOLE(Warning, QStringLiteral("⚠️ Collection de bonsaïs illisible : ") + *failure);
                // A first load that failed keeps its spinner: the first
                // screenful alone would pass for the whole collection.
                m_loadedOnce = m_loadedOnce || !failure;
                if (failure && !m_loadedOnce)
                    m_bonsais.clear();
                m_firstTreesShown = false;
                refresh();
            }
            if (indexSerial == m_indexSerial)
                takeIndex(std::move(got.value), got.error);
        });
}

int CollectionBonsaiScreen::startIndexBuild()
{
    m_searchIndex.reset();
    m_indexBuilding = true;
    m_hiddenSinceIndex = false;
    return ++m_indexSerial;
}

void CollectionBonsaiScreen::takeIndex(std::optional<BonsaiSearchIndex> index, const QString &error)
{
    m_indexBuilding = false;
    m_searchIndex = std::move(index);
    if (!m_searchIndex)
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Collection de bonsaïs illisible : ") + error);
    if (!m_searchWaiting)
        return;
    m_searchWaiting = false;
    // What was shown stays when the keys could not be made.
    if (m_searchIndex)
        showQuery();
    else
        m_loading = false;
}

void CollectionBonsaiScreen::buildSearchIndex()
{
    // Reading and normalising every tree takes several frames on a large
    // collection: done off the interface thread, so that a keystroke only
    // compares.
    const int serial = startIndexBuild();
    ScreenJob::start<BonsaiSearchIndex>(
        this, [] { return BonsaiRepository::instance().loadSearchIndex(); },
        [this, serial](ScreenJob::Outcome<BonsaiSearchIndex> got) {
            if (serial == m_indexSerial)
                takeIndex(std::move(got.value), got.error);
        });
}

QList<Bonsai> CollectionBonsaiScreen::readInOrder(const QString &order, int limit)
{
    using Order = BonsaiRepository::ListOrder;
    auto &repo = BonsaiRepository::instance();
    switch (listOrder(order)) {
    case Order::AncienneteAscending: return repo.fetchAllBonsaisByAnciennete(true, limit);
    case Order::AncienneteDescending: return repo.fetchAllBonsaisByAnciennete(false, limit);
    case Order::NameAscending: return repo.fetchAllBonsaisByName(true, limit);
    case Order::NameDescending: return repo.fetchAllBonsaisByName(false, limit);
    case Order::Insertion: break;
    }
    return repo.fetchAllBonsais(limit);
}

void CollectionBonsaiScreen::setListReadHookForTesting(std::function<void()> hook)
{
    ListReadHook::set(std::move(hook));
}

void CollectionBonsaiScreen::sendFirstTrees(const QString &order, const QPointer<CollectionBonsaiScreen> &page,
                                            int serial, const std::shared_ptr<ListGate> &gate)
{
    // On a large collection the whole list takes longer to read than the
    // first screen's covers to decode: its cards are shown from a read of
    // their own, so that the covers decode while the rest is read. The same
    // worker reads the list next, so the first trees always come first.
    QList<Bonsai> trees;
    try {
        trees = readInOrder(order, kPreloaded);
    } catch (const std::exception &) {
        return; // the whole list's read tells what failed
    }
    // The page is only looked at on the interface thread, where it may be
    // gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [page, serial, trees = std::move(trees)]() mutable {
            if (page)
                page->showFirstTrees(serial, std::move(trees));
        },
        Qt::QueuedConnection);
    // The page opens the gate once the first screen's covers are in, at once
    // when a core is left for the list, and when it goes.
    if (gate)
        gate->waitOpen();
}

void CollectionBonsaiScreen::showFirstTrees(int serial, QList<Bonsai> trees)
{
    // Superseded by a keystroke or a reload, which opened this load's gate.
    if (serial != m_loadSerial)
        return;
    // The whole list may already be in.
    if (m_loadedOnce || !m_loading || trees.isEmpty()) {
        openListGate();
        return;
    }
    m_bonsais = std::move(trees);
    m_firstTreesShown = true;
    refresh();
    // The grid takes its size now rather than at its first paint: the
    // covers of the cards on screen are asked for at the size they show.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList covers;
    covers.reserve(m_grid->count());
    for (int i = 0; i < m_grid->count(); ++i)
        covers.append(m_grid->item(i).path);
    m_grid->preloadCovers(covers, m_grid->viewport()->height());
    // The list's read takes a core of its own when one is left beside the
    // interface thread and a decode for each cover on screen; else it waits
    // for them, as it would slow every one of them down.
    const qsizetype decodes = std::min<qsizetype>(m_grid->firstCoversWaiting(),
                                                  BackgroundPools::sizesFor(BackgroundPools::cores()).picturesWide);
    if (!m_grid->firstCoversPending() || BackgroundPools::cores() >= decodes + 2)
        openListGate();
}

void CollectionBonsaiScreen::showQuery()
{
    // A later keystroke or load supersedes any load still running.
    const int serial = ++m_loadSerial;
    const QString q = m_query.trimmed();
    m_searchWaiting = false;
    if (!q.isEmpty()) {
        if (!m_searchIndex) {
            // Answered when the keys are in; a build that failed is tried
            // again by this keystroke.
            m_searchWaiting = true;
            m_loading = true;
            if (!m_indexBuilding)
                buildSearchIndex();
            return;
        }
        try {
            m_bonsais = m_searchIndex->search(q);
        } catch (const std::exception &e) {
            // What was shown stays; the reason goes to the console.
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Collection de bonsaïs illisible : ") + errorText(e));
        }
        m_loading = false;
        refresh();
        return;
    }
    // An order worked out over every work of the collection takes longer
    // than a frame: the grid stays on screen and answers meanwhile.
    m_loading = true;
    const bool first = !m_loadedOnce && !m_typeFilter;
    const std::shared_ptr<ListGate> gate = first ? firstLoadGate() : nullptr;
    if (!first)
        openListGate();
    ScreenJob::start<QList<Bonsai>>(
        this,
        [order = m_sortOrder, hook = ListReadHook::get(),
         page = first ? QPointer<CollectionBonsaiScreen>(this) : nullptr, serial, gate] {
            if (page)
                sendFirstTrees(order, page, serial, gate);
            if (hook)
                hook();
            return readInOrder(order);
        },
        [this, serial](ScreenJob::Outcome<QList<Bonsai>> got) {
            if (serial != m_loadSerial)
                return;
            m_loading = false;
            if (got.value)
                m_bonsais = std::move(*got.value);
            else
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Collection de bonsaïs illisible : ") + got.error);
            // A first load that failed keeps its spinner: the first
            // screenful alone would pass for the whole collection.
            m_loadedOnce = m_loadedOnce || got.value.has_value();
            if (!m_loadedOnce)
                m_bonsais.clear();
            m_firstTreesShown = false;
            refresh();
        });
}

std::optional<QString> CollectionBonsaiScreen::normalizeType(const std::optional<QString> &type)
{
    const QString t = type.value_or(QString()).toLower();
    if (t.contains(QLatin1String("conif")))
        return QStringLiteral("conifère");
    if (t.contains(QLatin1String("tropic")))
        return QStringLiteral("tropical");
    if (t.contains(QLatin1String("feuill")))
        return QStringLiteral("feuillu");
    if (t.contains(QStringLiteral("médit")) || t.contains(QLatin1String("medit")))
        return QStringLiteral("méditerranéen");
    return std::nullopt;
}

QList<Bonsai> CollectionBonsaiScreen::filteredBonsais() const
{
    if (!m_typeFilter)
        return m_bonsais;
    QList<Bonsai> out;
    for (const Bonsai &b : m_bonsais)
        if (normalizeType(b.especeType()) == m_typeFilter)
            out.append(b);
    return out;
}

void CollectionBonsaiScreen::setTypeFilter(const std::optional<QString> &filter)
{
    m_typeFilter = filter;
    refresh();
}

void CollectionBonsaiScreen::refresh()
{
    const bool firstLoad = !m_loadedOnce && !m_firstTreesShown && m_query.trimmed().isEmpty();
    m_spinner->setVisible(firstLoad);
    m_search->setVisible(!firstLoad);
    if (firstLoad) {
        m_chipRow->hide();
        m_empty->hide();
        m_grid->hide();
        return;
    }

    const bool sorted = m_sortOrder != QLatin1String("insertion");
    m_sortButton->setIcon(sorted ? LineIcons::sortArrows(kTeal) : LineIcons::sortLines(Qt::white));
    // Teal reads on a white disc, not on the bar's olive.
    m_sortButton->setStyleSheet(sorted ? QStringLiteral("QToolButton { background: white; border-radius: 20px;"
                                                        " min-width: 40px; min-height: 40px; }")
                                       : QString());

    for (int i = 0; i < m_chips.size(); ++i) {
        const QString filter = QString::fromUtf8(kChips[i].filter);
        m_chips[i]->setChecked(m_typeFilter ? filter == *m_typeFilter : filter.isEmpty());
    }
    m_chipRow->setVisible(!m_bonsais.isEmpty());

    const QList<Bonsai> shown = filteredBonsais();
    QList<CollectionGridView::Item> items;
    items.reserve(shown.size());
    for (const Bonsai &b : shown)
        items.append({b.coverPhotoPath().value_or(QString()), b.nom(), b.espece().value_or(QString())});
    QString emptyText = QStringLiteral("Aucun bonsaï dans cette catégorie.");
    if (m_bonsais.isEmpty())
        emptyText = m_query.isEmpty() ? QStringLiteral("Aucun bonsaï enregistré pour le moment 🌱")
                                      : QStringLiteral("Aucun bonsaï ne correspond à cette recherche.");
    showCards(items, emptyText);
    if (!m_loading && !m_focusAfterLoad.isEmpty()) {
        // The tree just added holds the keyboard, so that Return opens it.
        const QString added = std::exchange(m_focusAfterLoad, QString());
        for (int i = 0; i < shown.size(); ++i) {
            if (shown.at(i).uuid() != added)
                continue;
            m_grid->setFocus(Qt::OtherFocusReason);
            m_grid->setCurrentIndex(i);
            break;
        }
    }
}

void CollectionBonsaiScreen::openCard(int index)
{
    const QList<Bonsai> shown = filteredBonsais();
    if (index >= 0 && index < shown.size())
        openBonsaiDetail(shown.at(index));
}

void CollectionBonsaiScreen::chooseSortOrder()
{
    auto *dialog = new OverlayDialog(this);
    dialog->setObjectName(QStringLiteral("sortDialog"));
    auto *title = new QLabel(QStringLiteral("Trier par"), dialog->panel());
    title->setObjectName(QStringLiteral("sortDialogTitle"));
    AppTheme::setRole(title, AppTheme::Role::SectionTitle);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(2);
    layout->addWidget(title);
    layout->addSpacing(8);

    auto chosen = std::make_shared<std::optional<QString>>();
    for (const QString &order : sortOrders()) {
        // Not grouped: an unknown stored order leaves every mark empty.
        auto *radio = new QRadioButton(sortLabel(order), dialog->panel());
        radio->setObjectName(QStringLiteral("sortOption_") + order);
        radio->setAutoExclusive(false);
        radio->setChecked(order == m_sortOrder);
        radio->setProperty("initialFocus", order == m_sortOrder);
        radio->setCursor(Qt::PointingHandCursor);
        radio->setStyleSheet(
            AppTheme::css(QStringLiteral("QRadioButton { padding: 8px 6px; font-size: @fontBodyLarge; }")));
        connect(radio, &QRadioButton::clicked, dialog, [dialog, chosen, order] {
            *chosen = order;
            dialog->accept();
        });
        layout->addWidget(radio);
    }
    QWidget *panel = dialog->panel();
    dialog->setPanelSizer([panel](QSize window) {
        const int width = qMin(360, window.width() - 32);
        return QSize(width, qMin(panel->layout()->totalSizeHint().height(), window.height() - 32));
    });
    // The arrows walk the orders, Return or Space takes one.
    PickerKeys::arrowsWalk(panel);
    QPointer<CollectionBonsaiScreen> self(this);
    connect(dialog, &QDialog::finished, this, [self, chosen](int) {
        if (!self || !*chosen || **chosen == self->m_sortOrder)
            return;
        self->m_sortOrder = **chosen;
        self->saveSortPreference(self->m_sortOrder);
        self->loadBonsais();
    });
    dialog->open();
}

void CollectionBonsaiScreen::saveSortPreference(const QString &order)
{
    try {
        AppConfigService::save(AppConfigService::load().copyWith({.bonsaiSortOrder = order}));
    } catch (const std::exception &e) {
        // The order stays in force while the screen is open.
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Ordre de tri non enregistré : ") + errorText(e));
    }
}

void CollectionBonsaiScreen::storeGridCount(int count)
{
    AppConfigService::save(AppConfigService::load().copyWith({.bonsaiGridCount = count}));
}

void CollectionBonsaiScreen::askDelete(int index)
{
    const QList<Bonsai> shown = filteredBonsais();
    if (index < 0 || index >= shown.size())
        return;
    const Bonsai bonsai = shown.at(index);
    confirmGridDelete(
        this,
        {QStringLiteral("Supprimer ce bonsaï ?"), bonsai.nom(), QStringLiteral("❌ Suppression du bonsaï impossible : "),
         QStringLiteral("Le bonsaï n’a pas pu être supprimé.")},
        [uuid = bonsai.uuid()] { BonsaiService::deleteBonsai(uuid); }, [this] { loadBonsais(); });
}

void CollectionBonsaiScreen::openBonsaiDetail(const Bonsai &bonsai)
{
    // The tree page returns true after deleting its tree and nothing
    // otherwise: the grid reloads either way.
    Navigator::pushAndReload(
        this, new BonsaiDetailScreen(bonsai), [this] { loadBonsais(); }, Navigator::Reload::Always);
}

void CollectionBonsaiScreen::openAddBonsaiScreen()
{
    auto *form = new AddBonsaiScreen;
    connect(form, &AddBonsaiScreen::bonsaiSaved, this, [this](const QString &uuid) { m_focusAfterLoad = uuid; });
    Navigator::pushAndReload(this, form, [this] { loadBonsais(); });
}

} // namespace ormelune
