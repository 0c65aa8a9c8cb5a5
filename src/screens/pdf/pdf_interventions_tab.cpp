/*
 * Shows the works that pass the filters and turns what the user does into signals. A filter change
 * is stored or left in its field, then announced by filtersChanged(); the tab does no filtering
 * itself, and refreshList() receives the works that remain. Ticks, bulk buttons and photo requests
 * also leave as signals, and the tab keeps no selection list of its own. After a change of
 * selection alone, showSelection() updates the ticks without rebuilding the rows.
 */
#include "screens/pdf/pdf_interventions_tab.h"

#include "models/tache_categorie.h"
#include "screens/pdf/pdf_editor_screen.h"
#include "screens/pdf/pdf_editor_widgets.h"
#include "screens/pdf/pdf_work_list.h"
#include "utils/french_dates.h"
#include "utils/helpers.h"
#include "widgets/app_theme.h"
#include "widgets/flow_layout.h"
#include "widgets/refresh_key.h"
#include "widgets/ui_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

using namespace PdfEditorWidgets;

PdfInterventionsTab::PdfInterventionsTab(QWidget *parent) : QScrollArea(parent)
{
    // Each edit of the search text restarts this single-shot timer, so four letters typed 100 ms
    // apart give one filtersChanged(), 250 ms after the last. The combo boxes and the check box
    // emit at once, without waiting for it.
    m_filterDebounce = new QTimer(this);
    m_filterDebounce->setSingleShot(true);
    m_filterDebounce->setInterval(250);
    connect(m_filterDebounce, &QTimer::timeout, this, &PdfInterventionsTab::filtersChanged);

    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(12, 12, 12, 90);
    m_search = new QLineEdit;
    m_search->setObjectName("pdfWorkSearch");
    m_search->setPlaceholderText(QString::fromUtf8("🔍 Rechercher (type, catégorie, commentaire)"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, [this] { m_filterDebounce->start(); });
    l->addWidget(m_search);

    auto *filters = new QWidget;
    auto *fl = new FlowLayout(filters, 10, 8);
    fl->setContentsMargins(0, 0, 0, 0);
    m_category = new QComboBox;
    m_category->setObjectName("pdfWorkCategory");
    m_category->setFixedWidth(240);
    m_category->setToolTip("Catégorie");
    // activated() comes only from a user's choice, not from code that changes the index.
    // refreshCategories() can therefore clear and refill this box without setting off another
    // round of filtering.
    connect(m_category, &QComboBox::activated, this, [this](int i) {
        m_categoryFilter = m_category->itemData(i).toString();
        Q_EMIT filtersChanged();
    });
    m_period = new QComboBox;
    m_period->setObjectName("pdfWorkPeriod");
    m_period->setFixedWidth(200);
    m_period->setToolTip("Période");
    // The item data is the number of months, which becomes m_periodMonths: "12 derniers mois"
    // stores 12, and "Toutes" stores 0 for no limit.
    m_period->addItem("Toutes", 0);
    m_period->addItem("6 derniers mois", 6);
    m_period->addItem("12 derniers mois", 12);
    m_period->addItem("24 derniers mois", 24);
    connect(m_period, &QComboBox::activated, this, [this](int i) {
        m_periodMonths = m_period->itemData(i).toInt();
        Q_EMIT filtersChanged();
    });
    m_withPhotos = new QCheckBox("Avec photos");
    m_withPhotos->setObjectName("pdfWorkWithPhotos");
    connect(m_withPhotos, &QCheckBox::toggled, this, [this](bool on) {
        m_onlyWithPhotos = on;
        Q_EMIT filtersChanged();
    });
    // Puts a caption above a field. The check box gets an empty caption, so that it still has a
    // label row above it like the two combo boxes beside it.
    auto labelled = [](const QString &text, QWidget *field) {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(new QLabel(text));
        v->addWidget(field);
        return box;
    };
    fl->addWidget(labelled("Catégorie", m_category));
    fl->addWidget(labelled("Période", m_period));
    fl->addWidget(labelled(QString(), m_withPhotos));
    l->addWidget(filters);
    l->addSpacing(8);

    auto *bulkHost = new QWidget;
    auto *bulk = new FlowLayout(bulkHost, 8, 4);
    bulk->setContentsMargins(0, 0, 0, 0);
    m_checkAll = new QPushButton(QString::fromUtf8("☑ Tout cocher (filtre)"));
    m_checkAll->setObjectName("pdfCheckAll");
    m_checkAll->setFlat(true);
    m_uncheckAll = new QPushButton(QString::fromUtf8("✕ Tout décocher"));
    m_uncheckAll->setObjectName("pdfUncheckAll");
    m_uncheckAll->setFlat(true);
    auto *refresh = new QToolButton;
    refresh->setObjectName("pdfRefresh");
    refresh->setText(QString::fromUtf8("⟳"));
    refresh->setToolTip("Rafraîchir");
    RefreshKey::mark(refresh);
    connect(m_checkAll, &QPushButton::clicked, this, &PdfInterventionsTab::selectAllFilteredRequested);
    connect(m_uncheckAll, &QPushButton::clicked, this, &PdfInterventionsTab::unselectAllRequested);
    connect(refresh, &QToolButton::clicked, this, &PdfInterventionsTab::reloadRequested);
    bulk->addWidget(m_checkAll);
    bulk->addWidget(m_uncheckAll);
    bulk->addWidget(refresh);
    l->addWidget(bulkHost);
    l->addSpacing(12);

    m_empty = new QLabel("Aucune intervention ne correspond aux filtres.");
    m_empty->setObjectName("pdfWorkEmpty");
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->hide();
    l->addWidget(m_empty);
    m_model = new PdfWorkListModel(this);
    connect(m_model, &PdfWorkListModel::toggled, this, &PdfInterventionsTab::selectionToggled);
    m_works = new QListView;
    m_works->setObjectName("pdfWorkList");
    m_works->setAccessibleName("Interventions");
    m_works->setFrameShape(QFrame::NoFrame);
    // The rows stand on the page, as the cards around them do.
    m_works->viewport()->setAutoFillBackground(false);
    // Lets the view ask for the size of each row instead of applying the first row's size to all.
    m_works->setUniformItemSizes(false);
    m_works->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_works->setSelectionMode(QAbstractItemView::SingleSelection);
    m_works->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_works->setModel(m_model);
    auto *delegate = new PdfWorkDelegate(m_works);
    m_works->setItemDelegate(delegate);
    // Both arguments of photosRequested() are strings, so swapping them would still compile: the
    // label goes first, the uuid second.
    const auto openPhotos = [this](const QModelIndex &index) {
        if (index.isValid())
            Q_EMIT photosRequested(index.data(PdfWorkListModel::LabelRole).toString(),
                                   index.data(PdfWorkListModel::UuidRole).toString());
    };
    connect(delegate, &PdfWorkDelegate::photosClicked, this, openPhotos);
    // Return on a row opens its photos, as a click on its mark does (not
    // the view's activation, which some desktops give a plain click).
    m_works->installEventFilter(this);
    l->addWidget(m_works, 1);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setWidget(content);
}

bool PdfInterventionsTab::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses sent to the list itself are handled. Returning true keeps the key from the
    // view, so Return opens the photos without also triggering the view's own activation.
    if (watched == m_works && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const QModelIndex current = m_works->currentIndex();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current.isValid()) {
            Q_EMIT photosRequested(current.data(PdfWorkListModel::LabelRole).toString(),
                                   current.data(PdfWorkListModel::UuidRole).toString());
            return true;
        }
    }
    // The base filter has to run for everything else, because QScrollArea follows the size changes
    // of its content widget through it.
    return QScrollArea::eventFilter(watched, event);
}

// Reads the field directly, so the text can be newer than the last filtersChanged() while the
// timer is still running.
QString PdfInterventionsTab::searchText() const
{
    return m_search->text();
}

// Collects the distinct trimmed categories of the given works and rebuilds the box from them;
// works with a blank category add nothing.
void PdfInterventionsTab::refreshCategories(const QList<TravailWithType> &travaux)
{
    QStringList cats;
    for (const TravailWithType &travail : travaux) {
        const QString c = travail.tacheCategorie.trimmed();
        if (!c.isEmpty() && !cats.contains(c))
            cats.append(c);
    }
    // The order follows the normalized stored keys, not the labels shown. "Toutes" is added after
    // the sort so that it stays on top.
    std::sort(cats.begin(), cats.end(),
              [](const QString &a, const QString &b) { return normalizeForCompare(a) < normalizeForCompare(b); });
    cats.prepend("Toutes");
    // The filter keeps the stored key; the list shows its label.
    m_category->clear();
    // "Toutes" is its own item data, so choosing it sets the filter to that word, not to an empty
    // string.
    for (const QString &c : std::as_const(cats))
        m_category->addItem(c == QLatin1String("Toutes") ? c : TacheCategorie::label(c), c);
    m_category->setCurrentIndex(std::max<qsizetype>(0, cats.indexOf(m_categoryFilter)));
}

// Replaces all rows, in the order of `filtered`. `selected` is independent of the filters: with no
// work listed but three selected, "Tout cocher" is disabled, "Tout décocher" stays enabled and the
// message takes the place of the list.
void PdfInterventionsTab::refreshList(const QList<TravailWithType> &filtered, const QStringList &selected,
                                      const PdfTravailPhotoMap &travailPhotos)
{
    m_checkAll->setEnabled(!filtered.isEmpty());
    m_uncheckAll->setEnabled(!selected.isEmpty());
    m_empty->setVisible(filtered.isEmpty());
    m_works->setVisible(!filtered.isEmpty());
    // Only the keys of the map matter here: a work with an entry counts as having photos, whatever
    // the entry holds.
    QSet<QString> withPhotos;
    for (const auto &entry : travailPhotos)
        withPhotos.insert(entry.first);
    QList<PdfWorkListModel::Work> rows;
    rows.reserve(filtered.size());
    for (const TravailWithType &row : filtered) {
        PdfWorkListModel::Work r;
        r.uuid = row.travailUuid;
        r.label = travailLabel(row);
        // The title adds the day to the label, while the label alone is kept in its own field for
        // uses that need no date.
        r.title = r.label + QString::fromUtf8(" — ") + FrenchDates::day(PdfEditorScreen::doneDateOrPlanned(row));
        const QString cat = row.tacheCategorie.trimmed();
        if (!cat.isEmpty())
            r.category = TacheCategorie::label(cat);
        r.comment = row.commentaire.trimmed();
        // A work without a colour passes an invalid QVariant, which leaves that case to
        // parseHexColor().
        r.color = PdfEditorScreen::parseHexColor(row.tacheCouleur ? QVariant(*row.tacheCouleur) : QVariant());
        r.hasPhotos = withPhotos.contains(r.uuid);
        rows.append(r);
    }
    // Rows and selection go in together, so the new rows do not depend on a later showSelection().
    // The set may hold uuids that the filters have hidden.
    m_model->setRows(rows, QSet<QString>(selected.cbegin(), selected.cend()));
}

// Suits a change of ticks only: if the works or their photos changed, refreshList() is needed.
// "Tout cocher" is left alone because it depends on the listed rows, which stay the same here.
void PdfInterventionsTab::showSelection(const QStringList &selected)
{
    m_model->setSelected(QSet<QString>(selected.cbegin(), selected.cend()));
    m_uncheckAll->setEnabled(!selected.isEmpty());
}

} // namespace ormelune
