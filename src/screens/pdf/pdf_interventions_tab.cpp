#include "screens/pdf/pdf_interventions_tab.h"

#include "models/tache_categorie.h"
#include "screens/pdf/pdf_editor_screen.h"
#include "screens/pdf/pdf_editor_widgets.h"
#include "utils/french_dates.h"
#include "utils/helpers.h"
#include "widgets/app_theme.h"
#include "widgets/flow_layout.h"
#include "widgets/ui_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

using namespace PdfEditorWidgets;

PdfInterventionsTab::PdfInterventionsTab(QWidget *parent) : QScrollArea(parent)
{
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
    connect(m_category, &QComboBox::activated, this, [this](int i) {
        m_categoryFilter = m_category->itemData(i).toString();
        Q_EMIT filtersChanged();
    });
    m_period = new QComboBox;
    m_period->setObjectName("pdfWorkPeriod");
    m_period->setFixedWidth(200);
    m_period->setToolTip("Période");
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
    connect(m_checkAll, &QPushButton::clicked, this, &PdfInterventionsTab::selectAllFilteredRequested);
    connect(m_uncheckAll, &QPushButton::clicked, this, &PdfInterventionsTab::unselectAllRequested);
    connect(refresh, &QToolButton::clicked, this, &PdfInterventionsTab::reloadRequested);
    bulk->addWidget(m_checkAll);
    bulk->addWidget(m_uncheckAll);
    bulk->addWidget(refresh);
    l->addWidget(bulkHost);
    l->addSpacing(12);

    auto *workList = new QWidget;
    m_workListLayout = new QVBoxLayout(workList);
    m_workListLayout->setContentsMargins(0, 0, 0, 0);
    m_workListLayout->setSpacing(6);
    l->addWidget(workList);
    l->addStretch();
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setWidget(content);
}

QString PdfInterventionsTab::searchText() const
{
    return m_search->text();
}

void PdfInterventionsTab::refreshCategories(const QList<TravailWithType> &travaux)
{
    QStringList cats;
    for (const TravailWithType &travail : travaux) {
        const QString c = travail.tacheCategorie.trimmed();
        if (!c.isEmpty() && !cats.contains(c))
            cats.append(c);
    }
    std::sort(cats.begin(), cats.end(),
              [](const QString &a, const QString &b) { return normalizeForCompare(a) < normalizeForCompare(b); });
    cats.prepend("Toutes");
    // The filter keeps the stored key; the list shows its label.
    m_category->clear();
    for (const QString &c : std::as_const(cats))
        m_category->addItem(c == QLatin1String("Toutes") ? c : TacheCategorie::label(c), c);
    m_category->setCurrentIndex(std::max<qsizetype>(0, cats.indexOf(m_categoryFilter)));
}

void PdfInterventionsTab::refreshList(const QList<TravailWithType> &filtered, const QStringList &selected,
                                      const PdfTravailPhotoMap &travailPhotos)
{
    UiHelpers::clearLayout(m_workListLayout, UiHelpers::LayoutWidgets::DeleteNow);
    m_checks.clear();
    m_checkAll->setEnabled(!filtered.isEmpty());
    m_uncheckAll->setEnabled(!selected.isEmpty());
    if (filtered.isEmpty()) {
        auto *empty = new QLabel("Aucune intervention ne correspond aux filtres.");
        empty->setObjectName("pdfWorkEmpty");
        empty->setAlignment(Qt::AlignCenter);
        m_workListLayout->addWidget(empty);
        return;
    }
    for (const TravailWithType &row : filtered) {
        const QString uuid = row.travailUuid;
        auto *c = card();
        c->setObjectName("pdfWorkCard_" + uuid);
        auto *cl = new QGridLayout(c);
        cl->setContentsMargins(8, 6, 8, 6);
        auto *check = new QCheckBox;
        check->setObjectName("pdfWorkCheck_" + uuid);
        check->setChecked(selected.contains(uuid));
        check->setAccessibleName(travailLabel(row) + QString::fromUtf8(" — ")
                                 + FrenchDates::day(PdfEditorScreen::doneDateOrPlanned(row)));
        connect(check, &QCheckBox::toggled, this, [this, uuid](bool on) { Q_EMIT selectionToggled(uuid, on); });
        m_checks.insert(uuid, check);
        cl->addWidget(check, 0, 0, 2, 1, Qt::AlignTop);
        auto *title = new QHBoxLayout;
        auto *dot = new QLabel;
        dot->setFixedSize(10, 10);
        dot->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 5px;")
                .arg(PdfEditorScreen::parseHexColor(row.tacheCouleur ? QVariant(*row.tacheCouleur) : QVariant())
                         .name(QColor::HexArgb)));
        title->addWidget(dot);
        title->addSpacing(8);
        // The type's name, the category and the comment are the grower's
        // words: shown as typed, never read as markup.
        auto *text = new QLabel(check->accessibleName());
        text->setObjectName("pdfWorkTitle_" + uuid);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        title->addWidget(text, 1);
        auto *photos = new QToolButton;
        photos->setObjectName("pdfWorkPhotos_" + uuid);
        photos->setToolTip("Photos PDF (Avant/Après)");
        const bool hasPhotoBlock =
            std::any_of(travailPhotos.begin(), travailPhotos.end(), [&](const auto &e) { return e.first == uuid; });
        photos->setText(hasPhotoBlock ? QString::fromUtf8("▣") : QString::fromUtf8("▢"));
        const QString workLabel = travailLabel(row);
        connect(photos, &QToolButton::clicked, this,
                [this, workLabel, uuid] { Q_EMIT photosRequested(workLabel, uuid); });
        title->addWidget(photos);
        cl->addLayout(title, 0, 1);
        QStringList sub;
        const QString cat = row.tacheCategorie;
        if (!cat.trimmed().isEmpty())
            sub << TacheCategorie::label(cat.trimmed());
        const QString comment = row.commentaire.trimmed();
        auto *subtitle = new QVBoxLayout;
        if (!sub.isEmpty()) {
            auto *cl2 = new QLabel(sub.first());
            cl2->setObjectName("pdfWorkCategory_" + uuid);
            cl2->setTextFormat(Qt::PlainText);
            AppTheme::setRole(cl2, AppTheme::Role::Secondary);
            subtitle->addWidget(cl2);
        }
        if (!comment.isEmpty()) {
            auto *cm = new QLabel;
            cm->setObjectName("pdfWorkComment_" + uuid);
            cm->setTextFormat(Qt::PlainText);
            AppTheme::setRole(cm, AppTheme::Role::Secondary);
            cm->setWordWrap(true);
            const QString shortText = comment.size() > 160 ? comment.left(157) + QString::fromUtf8("…") : comment;
            cm->setText(shortText);
            cm->setMaximumHeight(cm->fontMetrics().lineSpacing() * 2 + 2);
            subtitle->addWidget(cm);
        }
        cl->addLayout(subtitle, 1, 1);
        cl->setColumnStretch(1, 1);
        m_workListLayout->addWidget(c);
    }
}

void PdfInterventionsTab::showSelection(const QStringList &selected)
{
    const QSet<QString> chosen(selected.cbegin(), selected.cend());
    for (auto it = m_checks.cbegin(); it != m_checks.cend(); ++it) {
        if (!it.value())
            continue;
        const QSignalBlocker quiet(it.value());
        it.value()->setChecked(chosen.contains(it.key()));
    }
    m_uncheckAll->setEnabled(!selected.isEmpty());
}

} // namespace ormelune
