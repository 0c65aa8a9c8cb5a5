/*
 * Shows the species catalogue in category tabs, as a grid or a list, with search, creation and
 * deletion. The sheets are read on a worker into lists kept in memory; a change of tab, search
 * text or view mode filters these lists again and refills the item model without a new read.
 * Creating, deleting or changing a species starts a new read, which ends in the same refill.
 * Clicks arrive through the delegate, while the Delete key, the row menu and viewport resizes come
 * through the event filter.
 */
#include "screens/catalogue/especes_screen.h"

#include "models/espece_expert_data.h"
#include "repositories/espece_repository.h"
#include "screens/catalogue/espece_detail_screen.h"
#include "screens/catalogue/especes_delegate.h"
#include "services/catalogue/espece_service.h"
#include "services/photos/app_image_provider.h"
#include "storage/text_bounds.h"
#include "utils/errors.h"
#include "utils/french_collation.h"
#include "utils/helpers.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/bounded_text_edit.h"
#include "widgets/button_fit.h"
#include "widgets/clickable_card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/floating_button_stack.h"
#include "widgets/focus_ring.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/screen_job.h"
#include "widgets/search_bar_field.h"
#include "widgets/snack_bar.h"

#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>

namespace ormelune {

using namespace EspecesItem;

namespace {

constexpr int kGridPad = 8;

QIcon listIcon(const QColor &color)
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap));
    for (int y : {12, 24, 36}) {
        p.drawPoint(QPointF(9, y));
        p.drawLine(QPointF(17, y), QPointF(40, y));
    }
    return QIcon(pm);
}

QPixmap infoMark(const QColor &color)
{
    QPixmap pm(36, 36);
    // 36 real pixels at a ratio of 2 make an 18 x 18 mark. The ratio is set before the painter
    // opens, so the coordinates below are in that smaller space: the circle runs from 1.5 to 16.5
    // around the centre 9.
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6));
    p.drawEllipse(QRectF(1.5, 1.5, 15, 15));
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawPoint(QPointF(9, 5.5));
    p.drawLine(QPointF(9, 8.5), QPointF(9, 13));
    return pm;
}

} // namespace

// The tab index is the enum value itself, since the constructor adds the tabs from 0 upwards. The
// same labels are quoted in the text of an empty list.
QString EspecesScreen::tabLabel(int tab)
{
    switch (tab) {
    case Coniferes: return QStringLiteral("Conifères");
    case Feuillus: return QStringLiteral("Feuillus");
    case Tropicaux: return QStringLiteral("Tropicaux");
    case Mediterraneen: return QStringLiteral("Méditerranéen");
    default: return QStringLiteral("Mes espèces");
    }
}

// Looks for a fragment of the type in lower case, so "Conifère" and "conifères" both match
// "conif". A species without a type is listed under Feuillus. One whose type matches no fragment
// is in none of the four categories and shows only among the used species.
bool EspecesScreen::matchesCategory(int tab, const std::optional<QString> &type)
{
    const QString t = type.value_or(QString()).toLower();
    switch (tab) {
    case Coniferes: return t.contains(QStringLiteral("conif"));
    case Feuillus: return t.isEmpty() || t.contains(QStringLiteral("feuill"));
    case Tropicaux: return t.contains(QStringLiteral("tropic"));
    case Mediterraneen: return t.contains(QStringLiteral("médit")) || t.contains(QStringLiteral("medit"));
    default: return true;
    }
}

// Takes the first letters of the first two words, in upper case: "Érable du Japon" gives "ÉD" and
// "Pin" gives "P". A blank name gives "?", so the badge of a row is not left empty.
QString EspecesScreen::initiales(const QString &nom)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = nom.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("?");
    if (parts.size() == 1)
        return parts.first().left(1).toUpper();
    const QString two = (parts.at(0).left(1) + parts.at(1).left(1)).toUpper();
    return two.isEmpty() ? QStringLiteral("?") : two;
}

// The limits themselves belong to the lower count: 600 gives 2 columns, 601 to 900 give 3, and 901
// gives 4.
int EspecesScreen::columnsForWidth(int width)
{
    if (width > 900)
        return 4;
    if (width > 600)
        return 3;
    return 2;
}

EspecesScreen::EspecesScreen(QWidget *parent) : ScreenPage(QStringLiteral("Fiches espèces"), parent)
{
    setObjectName(QStringLiteral("especesScreen"));

    m_viewToggle = new QToolButton(this);
    m_viewToggle->setObjectName(QStringLiteral("viewModeButton"));
    m_viewToggle->setIconSize(QSize(24, 24));
    connect(m_viewToggle, &QToolButton::clicked, this, &EspecesScreen::toggleViewMode);
    addAppBarAction(m_viewToggle);

    m_tabs = new QTabBar(body());
    m_tabs->setObjectName(QStringLiteral("especesTabs"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setElideMode(Qt::ElideNone);
    for (int tab = 0; tab < TabCount; ++tab)
        m_tabs->addTab(tabLabel(tab));
    // Connected after the tabs are added: QTabBar emits currentChanged for the first one, and
    // rebuild() would then use a model and a view that do not exist yet.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { rebuild(); });

    m_searchField = new SearchBarField(QStringLiteral("Rechercher (nom commun ou nom scientifique)..."),
                                       QMargins(12, 12, 12, 4), body());
    m_searchField->setObjectName(QStringLiteral("especesSearch"));
    connect(m_searchField, &SearchBarField::changed, this, &EspecesScreen::onSearchChanged);

    m_model = new QStandardItemModel(this);
    m_view = new QListView(body());
    m_view->setObjectName(QStringLiteral("especesView"));
    m_view->setModel(m_model);
    m_delegate = new EspecesDelegate(this);
    m_view->setItemDelegate(m_delegate);
    m_view->setMouseTracking(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setMovement(QListView::Static);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setStyleSheet(AppTheme::css(QStringLiteral("QListView { background: @surface; border: none; }")));
    // Both objects are watched because their events differ: keys reach the view, while resizes and
    // right clicks reach the viewport. eventFilter() tells them apart by `watched`.
    m_view->viewport()->installEventFilter(this);
    m_view->installEventFilter(this);
    ClickableCard::install(m_view);
    // Completes the request made in the delegate's paintTile(): when a decoded picture comes in,
    // the visible items are painted again and find it. With the viewport as context, the
    // connection ends when the viewport does.
    connect(&AppImageProvider::instance(), &AppImageProvider::imageLoaded, m_view->viewport(),
            [this] { m_view->viewport()->update(); });

    m_empty = new QLabel(body());
    m_empty->setObjectName(QStringLiteral("especesEmptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    // The message quotes the search text, which must appear as typed characters and not be read as
    // rich text.
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setStyleSheet(AppTheme::css(QStringLiteral("color: @textMuted; padding: 24px;")));

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_searchField);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_empty, 1);

    m_fabs = new FloatingButtonStack(body());
    QPushButton *add =
        m_fabs->addButton(LineIcons::plus(Qt::white), QStringLiteral("Nouvelle espèce"), AppTheme::primary);
    setKeyAction(KeyAction::New, add);
    setKeyAction(KeyAction::Find, m_searchField->lineEdit());
    add->setObjectName(QStringLiteral("addEspeceButton"));
    connect(add, &QPushButton::clicked, this, &EspecesScreen::addOrEditEspece);

    auto *refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, &EspecesScreen::reload);

    // The read is started before the first rebuild(), which toggleViewMode() causes. With
    // m_loading set and the serial at 1, that rebuild knows the lists are not in yet and does not
    // announce an empty category.
    loadEspeces();
    toggleViewMode(); // sets the icon; called twice to land on the grid
    toggleViewMode();
}

int EspecesScreen::currentTab() const
{
    return m_tabs->currentIndex();
}

void EspecesScreen::reload()
{
    loadEspeces();
}

// Runs on the worker thread, so it touches no member of the screen and hands back everything in
// one value. loadEspeces() moves the result into the members on delivery.
EspecesScreen::Lists EspecesScreen::readLists()
{
    Lists lists;
    lists.all = EspeceRepository::instance().fetchAllEspeces();
    lists.used = EspeceRepository::instance().fetchEspecesUsedByBonsais();
    // Names are compared by French rules rather than by character code. The stable sort leaves
    // species of equal name in the order the repository gave them.
    auto byName = [](const Espece &a, const Espece &b) { return FrenchCollation::less(a.nom(), b.nom()); };
    std::stable_sort(lists.all.begin(), lists.all.end(), byName);
    std::stable_sort(lists.used.begin(), lists.used.end(), byName);
    // A pack's sheet can be long: each is read here once, not as the list draws.
    for (const Espece &espece : std::as_const(lists.all))
        if (espece.dataJson && !espece.dataJson->isEmpty())
            lists.scientificNames.insert(espece.uuid(), EspeceExpertData::scientificName(espece.dataJson));
    return lists;
}

void EspecesScreen::loadEspeces()
{
    // Hundreds of sheets are read and sorted beside the window; a later
    // read supersedes this one.
    const int serial = ++m_readSerial;
    // Stays set until the newest read answers. If reads 4 and 5 overlap, the answer of 4 finds the
    // serial at 5 and returns before touching the flag or the lists.
    m_loading = true;
    ScreenJob::start<Lists>(this, &EspecesScreen::readLists, [this, serial](const ScreenJob::Outcome<Lists> &got) {
        if (serial != m_readSerial)
            return;
        m_loading = false;
        if (got.failed()) {
            // What was shown stays; the reason goes to the console.
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur chargement espèces : ") + got.error);
        } else {
            m_all = got.value->all;
            m_used = got.value->used;
            m_scientificNames = got.value->scientificNames;
        }
        // Also done after a failure: the flag has just been cleared, so an empty list can now show
        // its message.
        rebuild();
        // Comes after rebuild(), which clears the model and with it the current row. The row is
        // capped at the last one: after deleting row 9 of rows 0 to 9, row 8 becomes current. A
        // value of -1 means no row was asked for.
        if (m_rowAfterRead >= 0 && m_model->rowCount() > 0)
            m_view->setCurrentIndex(m_model->index(qMin(m_rowAfterRead, m_model->rowCount() - 1), 0));
        m_rowAfterRead = -1;
    });
}

// Answers from the names prepared by readLists() and parses the sheet only for a species not found
// there, keeping the result. An absent name is kept too, so a sheet without one is not parsed at
// each call. Each successful read replaces the whole table, which is how a changed sheet gets its
// new name.
std::optional<QString> EspecesScreen::getNomScientifique(const Espece &espece) const
{
    if (!espece.dataJson || espece.dataJson->isEmpty())
        return std::nullopt;
    const auto it = m_scientificNames.constFind(espece.uuid());
    if (it != m_scientificNames.constEnd())
        return *it;
    const std::optional<QString> name = EspeceExpertData::scientificName(espece.dataJson);
    m_scientificNames.insert(espece.uuid(), name);
    return name;
}

// Falls back from the scientific name to the type, then to an empty text, for which the delegate
// draws the name alone.
QString EspecesScreen::secondLine(const Espece &espece) const
{
    if (const std::optional<QString> name = getNomScientifique(espece))
        return *name;
    return espece.type.value_or(QString());
}

bool EspecesScreen::passesSearch(const Espece &espece) const
{
    if (m_search.isEmpty())
        return true;
    // Search keys are made once per species and text, not at each keystroke.
    auto key = [this](const QString &text) {
        // Entries are found by the text itself and not by the species, so a renamed species simply
        // gets a new entry and nothing has to be invalidated.
        auto it = m_searchKeys.constFind(text);
        if (it == m_searchKeys.constEnd())
            it = m_searchKeys.insert(text, normalizeForCompare(text));
        return *it;
    };
    // m_search went through the same normalizeForCompare(), so both sides compare alike. The
    // common name is tried first; the scientific name is fetched only when that fails.
    if (key(espece.nom()).contains(m_search))
        return true;
    const std::optional<QString> name = getNomScientifique(espece);
    return name && key(*name).contains(m_search);
}

// The first tab draws on the species used by bonsais, whatever their type; the others filter the
// full catalogue by category. The search applies to both, and the sorted order of the source is
// kept.
QList<Espece> EspecesScreen::filteredEspecesForTab(int tab) const
{
    QList<Espece> out;
    const QList<Espece> &source = tab == MesEspeces ? m_used : m_all;
    for (const Espece &espece : source)
        if ((tab == MesEspeces || matchesCategory(tab, espece.type)) && passesSearch(espece))
            out.append(espece);
    return out;
}

QStringList EspecesScreen::shownNames() const
{
    QStringList names;
    for (int row = 0; row < m_model->rowCount(); ++row)
        names.append(m_model->item(row)->data(NameRole).toString());
    return names;
}

QString EspecesScreen::emptyText() const
{
    // isHidden() looks at the label's own state. isVisible() would also be false while the screen
    // around it is not shown, and the text would then be lost.
    return m_empty->isHidden() ? QString() : m_empty->text();
}

void EspecesScreen::onSearchChanged(const QString &text)
{
    m_search = normalizeForCompare(text);
    rebuild();
}

void EspecesScreen::toggleViewMode()
{
    m_gridMode = !m_gridMode;
    // The icon and the tip stand for the mode a click leads to, not for the one in use.
    m_viewToggle->setIcon(m_gridMode ? listIcon(Qt::white) : LineIcons::grid(2, Qt::white));
    m_viewToggle->setToolTip(m_gridMode ? QStringLiteral("Afficher en liste") : QStringLiteral("Afficher en grille"));
    // Qt adapts only the layout properties that were never set explicitly when the view mode
    // changes. These have been set, so movement, wrapping and flow are given again for each mode;
    // Static also keeps the tiles from being dragged.
    m_view->setViewMode(m_gridMode ? QListView::IconMode : QListView::ListMode);
    m_view->setMovement(QListView::Static);
    m_view->setWrapping(m_gridMode);
    m_view->setFlow(m_gridMode ? QListView::LeftToRight : QListView::TopToBottom);
    m_view->setSpacing(0);
    relayout();
    rebuild();
}

void EspecesScreen::relayout()
{
    // While this is set, eventFilter() ignores the viewport resizes that the new style and layout
    // cause, which would otherwise ask for another layout.
    m_relayingOut = true;
    const int width = m_view->viewport()->width();
    m_laidOutWidth = width;
    // The column count follows the width the tab gives the list; the tiles
    // share what the scroll bar and the padding leave of it.
    m_columns = columnsForWidth(m_view->width());
    const QString style = m_gridMode
        ? AppTheme::css(QStringLiteral("QListView { background: @surface; border: none; padding: %1px; }"))
              .arg(kGridPad)
        : AppTheme::css(QStringLiteral("QListView { background: @surface; border: none; }"));
    // Setting a style sheet makes Qt style the widget again even when the text is the same, so an
    // unchanged one is left alone on each resize.
    if (m_view->styleSheet() != style)
        m_view->setStyleSheet(style);
    if (m_gridMode) {
        // The tiles share the width the list lays them out in: the view's
        // room inside its padding, less the scroll bar it keeps free for
        // when the list grows, shown or not. The list wraps a tile that
        // reaches the very last pixel, so the row keeps one pixel spare:
        // without it the last column stayed empty at some widths.
        const int room = m_view->maximumViewportSize().width()
            - m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view->verticalScrollBar());
        // With 3 columns and 768 pixels, (768 - 1) / 3 gives tiles of 255, or 765 in all. Dividing
        // 768 itself would give 256 and fill the row to its last pixel. The side does not go under
        // 60, even in a very narrow window.
        const int side = qMax(60, (qMin(width, room) - 1) / m_columns);
        m_view->setGridSize(QSize(side, side));
    } else {
        // An empty size switches the grid off, so each row takes the height given by the
        // delegate's sizeHint().
        m_view->setGridSize(QSize());
    }
    // Lays out at once rather than at the next pass of the event loop, so the resizes it causes
    // arrive while m_relayingOut is still set.
    m_view->doItemsLayout();
    m_relayingOut = false;
}

// Refills the model from the lists in memory. Each item carries copies of what the delegate needs
// to paint it and to report a click, so painting does not look the species up again. The current
// row is lost on the way; loadEspeces() sets it again when asked to.
void EspecesScreen::rebuild()
{
    const int tab = currentTab();
    const QList<Espece> shown = filteredEspecesForTab(tab);
    m_model->clear();
    for (const Espece &espece : shown) {
        auto *item = new QStandardItem;
        item->setData(espece.uuid(), UuidRole);
        item->setData(espece.nom(), NameRole);
        item->setData(secondLine(espece), SubtitleRole);
        item->setData(espece.photoPath.value_or(QString()), PathRole);
        // The items have no display text, since the delegate paints the name from its own role.
        // Screen readers get it from here.
        item->setData(espece.nom(), Qt::AccessibleTextRole);
        item->setEditable(false);
        m_model->appendRow(item);
    }
    // Nothing is said of an empty list before the first read is in.
    const bool empty = shown.isEmpty() && !(m_loading && m_readSerial == 1);
    if (empty) {
        // Both values go into one arg() call, which replaces them in a single pass. With two
        // chained calls, a search text containing "%2" would itself be replaced.
        m_empty->setText(
            m_search.isEmpty()
                ? QStringLiteral("Aucune espèce dans la catégorie %1.").arg(tabLabel(tab))
                : QStringLiteral("Aucune espèce trouvée pour « %1 » dans %2.").arg(m_search, tabLabel(tab)));
    }
    // The label and the view share the same stretch in the layout and are switched together, so
    // one of them fills the page at a time.
    m_empty->setVisible(empty);
    m_view->setVisible(!empty);
}

QRect EspecesScreen::deleteButtonRect(int row) const
{
    // visualRect() is in viewport coordinates, and so is the result. It describes the bin of a
    // list row; tiles have none.
    return EspecesDelegate::deleteRect(m_view->visualRect(m_model->index(row, 0)));
}

void EspecesScreen::openDetail(const QString &uuid)
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    for (const Espece &espece : std::as_const(m_all)) {
        if (espece.uuid() != uuid)
            continue;
        QPointer<EspecesScreen> self(this);
        // The detail screen gets the species found in the list in memory, and reports on leaving
        // whether anything changed. The lists are read again only in that case, and only if this
        // screen still exists.
        nav->push(new EspeceDetailScreen(espece), [self](bool changed) {
            if (self && changed)
                self->loadEspeces();
        });
        return;
    }
}

// Shared by the bin, the Delete key and the row menu. The name serves the question alone; the
// deletion goes by uuid, so it still hits the right species if the lists are replaced while the
// dialog is open.
void EspecesScreen::confirmDelete(const QString &uuid)
{
    QString nom;
    for (const Espece &espece : std::as_const(m_all))
        if (espece.uuid() == uuid)
            nom = espece.nom();
    ConfirmDialog::confirm(
        this,
        ConfirmDialog::deletion(QStringLiteral("Supprimer l’espèce"),
                                QStringLiteral("Supprimer définitivement l’espèce « %1 » ? Les bonsaïs qui "
                                               "l’utilisent ne seront pas supprimés.")
                                    .arg(nom)),
        [this, uuid] { removeEspece(uuid); });
}

void EspecesScreen::removeEspece(const QString &uuid)
{
    // Looked up before the deletion, while the model still holds the row. The result is empty when
    // the species is not shown under the current tab or search, and then no row is made current.
    const QModelIndexList rows = m_model->match(m_model->index(0, 0), UuidRole, uuid, 1, Qt::MatchExactly);
    try {
        EspeceService::deleteEspece(uuid);
    } catch (const std::exception &e) {
        tellFailure(this,
                    {.told = QStringLiteral("L’espèce n’a pas été supprimée : "),
                     .action = FailedAction::Delete,
                     .logged = QStringLiteral("❌ Suppression de l'espèce impossible : ")},
                    e);
    }
    // The row that takes the deleted one's place (the last one, at the end)
    // becomes current once the list is read again, so the keyboard and its
    // ring stay in the list.
    m_rowAfterRead = rows.isEmpty() ? -1 : rows.first().row();
    // Runs after a failed deletion as well, so the list shows what is really stored. The row is
    // noted before this call because the handler of the read uses it.
    loadEspeces();
}

// Builds the dialog that creates a species. The widgets are made first, then laid out, then
// connected; the method returns as soon as the dialog is open, and the creation itself happens in
// the handler of the save button.
void EspecesScreen::addOrEditEspece()
{
    auto *dialog = new OverlayDialog(this);
    dialog->setObjectName(QStringLiteral("newEspeceDialog"));
    QWidget *panel = dialog->panel();

    auto *title = new QLabel(QStringLiteral("Nouvelle espèce"), panel);
    title->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontPageTitle; font-weight: 600;")));
    auto *nomLabel = new QLabel(QStringLiteral("Nom commun"), panel);
    nomLabel->setProperty("fieldLabel", true);
    auto *nom = new BoundedLineEdit(QStringLiteral("Nom commun"),
                                    TextBounds::of(QStringLiteral("espece"), QStringLiteral("nom")), panel);
    nom->setObjectName(QStringLiteral("newEspeceNom"));
    // Said under the field when "Enregistrer" finds no name; gone once one is typed.
    auto *nomError = new QLabel(QStringLiteral("Nom requis"), panel);
    nomError->setObjectName(QStringLiteral("newEspeceNomError"));
    nomError->setStyleSheet(AppTheme::css(QStringLiteral("color: @errorDark; font-size: @fontSmall;")));
    nomError->hide();
    connect(nom, &QLineEdit::textChanged, nomError, [nomError](const QString &text) {
        if (!text.trimmed().isEmpty())
            nomError->hide();
    });
    auto *descLabel = new QLabel(QStringLiteral("Description / notes"), panel);
    descLabel->setProperty("fieldLabel", true);
    auto *description = new BoundedTextEdit(QStringLiteral("Description / notes"), panel,
                                            TextBounds::of(QStringLiteral("espece"), QStringLiteral("description")));
    description->setObjectName(QStringLiteral("newEspeceDescription"));
    description->setTabChangesFocus(true);
    // Room for three lines of text plus 26 pixels around them: 77 pixels for a line spacing of 17.
    description->setFixedHeight(3 * QFontMetrics(description->font()).lineSpacing() + 26);

    auto *typeLabel = new QLabel(QStringLiteral("Type"), panel);
    typeLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(AppTheme::kGap);
    auto *group = new QButtonGroup(dialog);
    // At most one chip is checked. None is at the start, so the type can stay unset, but once one
    // is chosen a click on it does not uncheck it.
    group->setExclusive(true);
    const QStringList types = {QStringLiteral("conifère"), QStringLiteral("feuillu"), QStringLiteral("tropical"),
                               QStringLiteral("méditerranéen")};
    for (const QString &type : types) {
        auto *chip = new QPushButton(type.left(1).toUpper() + type.mid(1), panel);
        chip->setObjectName(QStringLiteral("typeChip_") + type);
        chip->setCheckable(true);
        // The label has a capital, "Conifère", while the stored value stays "conifère". The save
        // handler reads this property and not the label, and matchesCategory() recognises each of
        // the four values.
        chip->setProperty("typeValue", type);
        chip->setStyleSheet(AppTheme::css(QStringLiteral(
            "QPushButton { background: white; color: @secondary; border: 1px solid @primaryOutline; border-radius: "
            "@fieldRadius;"
            " padding: 5px 12px; font-weight: 500; }"
            "QPushButton:checked { background: @tintStrong; border-color: @primary; font-weight: 700; }")));
        ButtonFit::reserveCheckedWeight(chip, QFont::Bold);
        group->addButton(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    auto *info = new QLabel(QStringLiteral("Les informations détaillées (nom scientifique, calendrier "
                                           "d’entretien…) peuvent être complétées depuis la fiche espèce."),
                            panel);
    info->setWordWrap(true);
    AppTheme::setRole(info, AppTheme::Role::Note);
    auto *infoIcon = new QLabel(panel);
    infoIcon->setPixmap(infoMark(AppTheme::textSecondary));
    auto *infoRow = new QHBoxLayout;
    infoRow->setSpacing(AppTheme::kGap);
    infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
    infoRow->addWidget(info, 1);

    auto *cancel = new QPushButton(QStringLiteral("Annuler"), panel);
    cancel->setObjectName(QStringLiteral("newEspeceCancel"));
    AppTheme::setRole(cancel, AppTheme::Role::TextButton);
    auto *save = new QPushButton(QStringLiteral("Enregistrer"), panel);
    save->setObjectName(QStringLiteral("newEspeceSave"));
    dialog->setSaveAction(save);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(AppTheme::kGap);
    layout->addWidget(title);
    layout->addSpacing(6);
    layout->addWidget(nomLabel);
    layout->addWidget(nom);
    layout->addWidget(nomError);
    layout->addWidget(descLabel);
    layout->addWidget(description);
    layout->addSpacing(4);
    layout->addWidget(typeLabel);
    layout->addLayout(chips);
    layout->addLayout(infoRow);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // The height depends on the width because the note wraps. A window 400 wide gives a panel of
    // 368, and one 1280 wide gives the full 520. In both directions at least 32 pixels of the
    // window stay free, even if the content is taller.
    const auto sizer = [layout](QSize window) {
        const int width = qMin(520, window.width() - 32);
        return QSize(width, qMin(layout->totalHeightForWidth(width) + 8, window.height() - 32));
    };
    dialog->setPanelSizer(sizer);

    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QPointer<EspecesScreen> self(this);
    // The widgets are captured as plain pointers because they live inside the dialog, which is
    // also the context of the connection. The screen is not part of it and so goes through a
    // QPointer.
    connect(save, &QPushButton::clicked, dialog, [self, dialog, nom, nomError, description, group, sizer] {
        const QString name = nom->text().trimmed();
        if (name.isEmpty()) {
            nomError->show();
            // The error line now counts in the height of the layout, so the sizer is given again
            // for the panel to be measured with it.
            dialog->setPanelSizer(sizer);
            nom->setFocus(Qt::OtherFocusReason);
            return;
        }
        // A blank description is passed on as no value rather than as an empty text. Likewise the
        // type below stays unset without a checked chip, and such a species is listed under
        // Feuillus.
        const QString text = description->text().trimmed();
        std::optional<QString> type;
        if (QAbstractButton *chosen = group->checkedButton())
            type = chosen->property("typeValue").toString();
        try {
            EspeceService::addEspece(name, text.isEmpty() ? std::nullopt : std::optional<QString>(text), type);
        } catch (const std::exception &e) {
            // The dialog stays open with what was typed.
            tellFailure(dialog,
                        {.told = QStringLiteral("Création de l’espèce impossible : "),
                         .logged = QStringLiteral("❌ Création de l'espèce impossible : ")},
                        e);
            return;
        }
        // Reached only when the species was added, since the failure path returns above. The new
        // species shows once the read started here has come back, if the current tab and search
        // let it through.
        dialog->accept();
        if (self)
            self->loadEspeces();
    });
    dialog->open();
    nom->setFocus();
}

bool EspecesScreen::eventFilter(QObject *watched, QEvent *event)
{
    // In the list, the row holding the keyboard is deleted with Delete, as
    // with its bin.
    if (watched == m_view && !m_gridMode && event->type() == QEvent::KeyPress && m_view->currentIndex().isValid()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked out, so Delete works from the number pad too, while Shift or
        // Ctrl with Delete goes on to the normal handling.
        if (key->key() == Qt::Key_Delete && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            confirmDelete(m_view->currentIndex().data(UuidRole).toString());
            return true;
        }
    }
    // The menu key (or a right click) on a row of the list offers what its
    // bin does.
    if ((watched == m_view || watched == m_view->viewport()) && !m_gridMode && event->type() == QEvent::ContextMenu) {
        const auto *asked = static_cast<QContextMenuEvent *>(event);
        const bool byKey = asked->reason() == QContextMenuEvent::Keyboard;
        // The menu key acts on the current row, wherever the mouse is. A right click acts on the
        // row under the pointer.
        const QModelIndex row = byKey ? m_view->currentIndex() : m_view->indexAt(asked->pos());
        // Off the rows the event is still consumed, so nothing else answers it.
        if (!row.isValid())
            return true;
        const QString uuid = row.data(UuidRole).toString();
        auto *menu = new QMenu(m_view);
        menu->setObjectName(QStringLiteral("especeRowMenu"));
        // popup() returns at once, so the menu has to outlive this method and deletes itself on
        // closing. The uuid is captured by value, because the model may be refilled while the menu
        // is open.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<EspecesScreen> self(this);
        menu->addAction(QStringLiteral("Supprimer"), this, [self, uuid] {
            if (self)
                self->confirmDelete(uuid);
        });
        const QRect shown = m_view->visualRect(row);
        menu->popup(byKey ? m_view->viewport()->mapToGlobal(shown.center()) : asked->globalPos());
        return true;
    }
    // The posted check compares widths, so a change of height alone does nothing. When several
    // resizes are queued, the first check lays the list out and records the width, and the others
    // then find nothing to do.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize && !m_relayingOut) {
        // Laid out again after the event, once, so a scroll bar that comes
        // and goes with the new layout cannot loop.
        QMetaObject::invokeMethod(
            this,
            [self = QPointer<EspecesScreen>(this)] {
                if (self && self->m_view->viewport()->width() != self->m_laidOutWidth)
                    self->relayout();
            },
            Qt::QueuedConnection);
    }
    return ScreenPage::eventFilter(watched, event);
}

} // namespace ormelune
