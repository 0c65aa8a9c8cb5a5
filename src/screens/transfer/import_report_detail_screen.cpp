/*
 * Shows one import report in three tabs: a summary, the differences table by table, and the
 * integrity findings of the source, before and after snapshots. The constructor builds the three
 * tabs at once from m_report; after that the cards and lists open and close on their own, without
 * going back to the report. Each tab is a scrolling column filled from top to bottom, where
 * collapsible cards hold the details and a DiffSection lists the rows of one kind of difference.
 * The status helpers reduce error and warning flags to one status, from which the colour and the
 * mark are drawn.
 */
#include "screens/transfer/import_report_detail_screen.h"

#include "utils/count_text.h"
#include "widgets/app_theme.h"
#include "widgets/line_icons.h"
#include "widgets/pill_badge.h"
#include "widgets/ui_helpers.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ormelune {

namespace ImportReportLook {

Status statusOf(const ImportReport &report)
{
    return statusOf(report.hasErrors(), report.hasWarnings());
}

// Errors outrank warnings: a report with both is Errors, and Clean needs both flags false.
Status statusOf(bool hasErrors, bool hasWarnings)
{
    if (hasErrors)
        return Status::Errors;
    return hasWarnings ? Status::Warnings : Status::Clean;
}

QColor statusColor(Status status)
{
    switch (status) {
    case Status::Errors: return AppTheme::errorStrong;
    case Status::Warnings: return AppTheme::warningVivid;
    // Clean takes the return after the switch. With no default label, a compiler can warn when a
    // new status is added without a colour.
    case Status::Clean: break;
    }
    return AppTheme::successBright;
}

QIcon statusIcon(Status status, const QColor &color)
{
    // Both values are captured by copy, so the drawing does not depend on the caller's colour
    // still existing when it runs. A triangle stands for warnings; errors and clean share the
    // circle, with a cross or a tick in it.
    return LineIcons::drawn([status, color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 2.0));
        if (status == Status::Warnings) {
            p.drawPolygon(QPolygonF({QPointF(12, 3.5), QPointF(21.5, 20), QPointF(2.5, 20)}));
            p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
            // Without a pen the dot keeps its radius of 1.2, which the stroke would thicken. The
            // brush is set after the triangle is drawn, so it does not fill it.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 17), 1.2, 1.2);
            return;
        }
        p.drawEllipse(QPointF(12, 12), 9, 9);
        if (status == Status::Errors) {
            p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
            p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
        } else {
            p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.8, 15.6), QPointF(16.5, 9)}));
        }
    });
}

TapFrame::TapFrame(QWidget *parent) : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Lets the frame take the focus by Tab or by click, which keyPressEvent needs to receive any
    // key.
    setFocusPolicy(Qt::StrongFocus);
}

void TapFrame::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to where the press began, so dragging off the frame before letting go
    // cancels the tap. Returning without the base call leaves the event accepted, and it does not
    // travel on to an enclosing widget.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
        onTap();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void TapFrame::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Space and both Enter keys do what a click does. Other keys, and these too while no onTap is
    // set, go to the base class, which lets them pass on to the parent.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && onTap) {
        onTap();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace ImportReportLook

using namespace ImportReportLook;

namespace {

// A table of the report by what it holds, as the grower names it.
QString tableLabel(const QString &table)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("bonsai"), QStringLiteral("Bonsaïs")},
        {QStringLiteral("travail"), QStringLiteral("Interventions")},
        {QStringLiteral("photo"), QStringLiteral("Photos")},
        {QStringLiteral("espece"), QStringLiteral("Espèces")},
        {QStringLiteral("pot"), QStringLiteral("Pots")},
        {QStringLiteral("substrat"), QStringLiteral("Substrats")},
        {QStringLiteral("tache_type"), QStringLiteral("Types d’intervention")},
        {QStringLiteral("travaux_substrat"), QStringLiteral("Substrats des interventions")},
    };
    // A table outside the list appears under its own name, because the key is also the fallback
    // value.
    return labels.value(table, table);
}

const QColor kRed(0xF4, 0x43, 0x36);
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kBlue(0x21, 0x96, 0xF3);
// A string, unlike the colours above, because it goes straight into style sheets.
const QString kGrey = AppTheme::hex(AppTheme::textMuted);

// Writes a colour for a style sheet, with alpha on the same scale of 0 to 255 as the other parts:
// 30 gives a tint of about 12 %, 190 about 75 %.
QString rgba(const QColor &color, int alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

QLabel *iconLabel(const QIcon &icon, int size, QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icon.pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// One tab's scrolling column, kept to a readable width on wide windows.
QScrollArea *scrollingColumn(QVBoxLayout *&column, const QString &name)
{
    // The area is returned without a parent and column is set to the layout the caller fills. The
    // content belongs to the area once setWidget has taken it, so the caller has just the area to
    // place.
    auto *content = new QWidget;
    content->setObjectName(name + QStringLiteral("Content"));
    // The selector names this one widget; a plain QWidget rule would also paint the widgets inside
    // the column.
    content->setStyleSheet(AppTheme::css(QStringLiteral("QWidget#%1Content { background: @surface; }")).arg(name));
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(16, 16, 16, 24);
    auto *inner = new QWidget(content);
    // In an area 1200 pixels wide the margins leave 1168, yet the column stays at 900; in a
    // narrower one it takes what the margins leave.
    inner->setMaximumWidth(900);
    column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AppTheme::kGapLarge);
    outer->addWidget(inner);
    auto *area = new QScrollArea;
    area->setObjectName(name);
    // Without this the content would keep its own size instead of following the width of the
    // window.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    return area;
}

// A card whose header row opens and closes its content; closed at start.
class CollapsibleCard : public QFrame
{
public:
    // Takes over content, which must not be null: it is reparented to the card, renamed after it
    // and deleted with it. The names of the header and the content are built from the card's name,
    // so two cards in one tab need different names.
    CollapsibleCard(const QString &name, const QIcon &icon, const QString &title, const QString &subtitle,
                    QWidget *content)
        : m_content(content)
    {
        setObjectName(name);
        setProperty("card", true);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        auto *header = new TapFrame(this);
        header->setObjectName(name + QStringLiteral("Header"));
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(16, 10, 12, 10);
        row->setSpacing(14);
        row->addWidget(iconLabel(icon, 24), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(UiHelpers::plainLabel(
            title, header, AppTheme::css(QStringLiteral("font-weight: 600; font-size: @fontBodyLarge;"))));
        if (!subtitle.isEmpty())
            texts->addWidget(UiHelpers::plainLabel(
                subtitle, header, AppTheme::css(QStringLiteral("font-size: @fontSmall; color: %1;")).arg(kGrey)));
        row->addLayout(texts, 1);
        m_arrow = new QLabel(header);
        m_arrow->setFixedSize(20, 20);
        row->addWidget(m_arrow, 0, Qt::AlignVCenter);
        layout->addWidget(header);

        m_content->setParent(this);
        m_content->setObjectName(name + QStringLiteral("Content"));
        layout->addWidget(m_content);
        // isVisibleTo(this) tells whether the content would show if the card were on screen. The
        // flip therefore stays right while the card sits in a tab that is not the current one.
        header->onTap = [this] { setExpanded(!m_content->isVisibleTo(this)); };
        // Besides closing the card, this gives the arrow its first pixmap, so it has to come after
        // m_arrow and the content are in place.
        setExpanded(false);
    }

    void setExpanded(bool expanded)
    {
        m_content->setVisible(expanded);
        m_arrow->setPixmap(LineIcons::drawn([expanded](QPainter &p) {
                               p.setPen(LineIcons::stroke(AppTheme::textMuted, 2.0));
                               // y grows downwards: with its middle point at 9 and its ends at 15
                               // the arrow of an open card points up, and the closed one is its
                               // mirror.
                               if (expanded)
                                   p.drawPolyline(QPolygonF({QPointF(6, 15), QPointF(12, 9), QPointF(18, 15)}));
                               else
                                   p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)}));
                           }).pixmap(20, 20));
    }

private:
    QWidget *m_content;
    QLabel *m_arrow = nullptr;
};

// One list of a table's differences: a heading with its count, then the first
// five entries, all of them once opened.
class DiffSection : public QWidget
{
public:
    static constexpr int kShown = 5;

    // The lists are copied, so the section does not depend on the caller's data after
    // construction. The heading counts the whole list, even while five entries are shown.
    DiffSection(const QString &name, const QString &title, const QStringList &uuids, const QColor &color,
                const QHash<QString, QString> &names)
        : m_uuids(uuids), m_names(names)
    {
        setObjectName(name);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        auto *heading = UiHelpers::plainLabel(
            QStringLiteral("%1 (%2)").arg(title).arg(uuids.size()), this,
            AppTheme::css(QStringLiteral("font-size: @fontSmall; font-weight: 700; color: %1;")).arg(color.name()));
        heading->setObjectName(name + QStringLiteral("Title"));
        layout->addWidget(heading);
        m_entries = UiHelpers::plainLabel(QString(), this, AppTheme::css(QStringLiteral("color: @textStrong;")));
        m_entries->setObjectName(name + QStringLiteral("Entries"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(12);
        m_entries->setFont(mono);
        layout->addWidget(m_entries);
        // Five entries or fewer are all visible already and get no button, so m_toggle stays null
        // and refresh has to test it. With 12 entries the button offers the 7 that follow.
        if (uuids.size() > kShown) {
            m_toggle = new QPushButton(this);
            m_toggle->setObjectName(name + QStringLiteral("Toggle"));
            m_toggle->setCursor(Qt::PointingHandCursor);
            m_toggle->setStyleSheet(
                AppTheme::css(QStringLiteral("QPushButton { background: transparent; border: none; padding: 2px 0;"
                                             " text-align: left; font-size: @fontSmall; font-weight: 400; color: %1; }"
                                             "QPushButton:hover { text-decoration: underline; }"))
                    .arg(rgba(color, 190)));
            connect(m_toggle, &QPushButton::clicked, this, [this] {
                m_expanded = !m_expanded;
                refresh();
            });
            layout->addWidget(m_toggle, 0, Qt::AlignLeft);
        }
        // Gives the entries and the button their first text, so it must run once both have been
        // created.
        refresh();
    }

    // The uuid's name when it has one, else its head and an ellipsis.
    QString display(const QString &uuid) const
    {
        // value gives an empty string for an unknown uuid, so a missing name and an empty one are
        // treated alike. A nameless 3f2a9c10-77aa would show as 3f2a9c10….
        const QString name = m_names.value(uuid);
        return name.isEmpty() ? uuid.left(8) + QStringLiteral("…") : name;
    }

private:
    // A label lays out every line it holds on each resize: past a few hundred
    // entries the opened list goes into a text view of its own, which lays
    // out only what it shows.
    static constexpr int kLabelMax = 300;

    // Brings the widgets in step with m_expanded, at construction and after each click on the
    // button. A list of 12 shows 5 lines, then 12, in the same label. A list of 400 shows 5 in the
    // label, then all 400 in the text view; exactly 300 still opens in the label.
    void refresh()
    {
        const bool inView = m_expanded && m_uuids.size() > kLabelMax;
        // Builds the first lines of the list, one for each uuid. The number asked for must not
        // exceed the list's size, as at() does not tolerate an index past the end; the calls below
        // pass the full size or a minimum with it.
        const auto text = [this](qsizetype shown) {
            QStringList lines;
            lines.reserve(shown);
            for (qsizetype i = 0; i < shown; ++i)
                lines << QStringLiteral("  • ") + display(m_uuids.at(i));
            return lines.join(QLatin1Char('\n'));
        };
        if (inView) {
            // Made at the first opening and kept with its full text. The uuids and names do not
            // change after construction, so later clicks just show or hide it.
            if (!m_view) {
                m_view = new QPlainTextEdit(this);
                m_view->setObjectName(objectName() + QStringLiteral("View"));
                m_view->setReadOnly(true);
                m_view->setFont(m_entries->font());
                m_view->setFrameShape(QFrame::NoFrame);
                m_view->setStyleSheet(
                    AppTheme::css(QStringLiteral("QPlainTextEdit { background: @backgroundFaint; color: @textStrong;"
                                                 " border: none; border-radius: 6px; padding: 0; }")));
                // Twenty lines plus 12 pixels: a line spacing of 15 gives 312. The height is fixed
                // so that a long list scrolls inside the view instead of stretching the card.
                m_view->setFixedHeight(QFontMetrics(m_entries->font()).lineSpacing() * 20 + 12);
                m_view->setPlainText(text(m_uuids.size()));
                // The heading is at index 0 and the entries at 1, so 2 puts the view above the
                // button. A widget inserted before them in the constructor would shift this index.
                // The cast holds because the constructor installs a QVBoxLayout.
                static_cast<QVBoxLayout *>(layout())->insertWidget(2, m_view);
            }
            m_entries->hide();
            m_view->show();
        } else {
            // The type of std::min is spelled out because size() gives a qsizetype and kShown is
            // an int, from which it could not be deduced.
            m_entries->setText(text(m_expanded ? m_uuids.size() : std::min<qsizetype>(m_uuids.size(), kShown)));
            // An empty list leaves the heading alone, with no blank line under it.
            m_entries->setVisible(!m_uuids.isEmpty());
            if (m_view)
                m_view->hide();
        }
        if (m_toggle)
            m_toggle->setText(m_expanded ? QStringLiteral("  ▲ Réduire")
                                         : QStringLiteral("  … voir les %1 suivants").arg(m_uuids.size() - kShown));
    }

    QStringList m_uuids;
    QHash<QString, QString> m_names;
    QLabel *m_entries = nullptr;
    QPlainTextEdit *m_view = nullptr;
    QPushButton *m_toggle = nullptr;
    bool m_expanded = false;
};

// Adds up the rows of all the tables: 12 in one and 30 in another give 42.
int uuidCount(const DbSnapshot &snapshot)
{
    int n = 0;
    for (const TableSnapshot &t : snapshot.tables)
        n += int(t.rows.size());
    return n;
}

// The three counts are joined even when they are zero, so the source, before and after boxes can
// be compared line by line. The box comes back without a parent and belongs to whatever layout it
// is added to.
QWidget *snapshotSummary(const QString &name, const QString &title, const DbSnapshot &snapshot)
{
    auto *box = new QFrame;
    box->setObjectName(name);
    // The selector carries the name because QLabel is a QFrame too: a plain QFrame rule would give
    // the labels inside their own ground and rounded corners.
    box->setStyleSheet(
        AppTheme::css(QStringLiteral("QFrame#%1 { background: @subtle; border-radius: 10px; }")).arg(name));
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(14, 10, 14, 10);
    l->setSpacing(4);
    l->addWidget(UiHelpers::plainLabel(title, box, AppTheme::Role::Strong));
    auto *line =
        UiHelpers::plainLabel(QStringList{countText(uuidCount(snapshot), QStringLiteral("entité")),
                                          countText(snapshot.integrityErrors.size(), QStringLiteral("erreur")),
                                          countText(snapshot.integrityWarnings.size(), QStringLiteral("avertissement"))}
                                  .join(QStringLiteral(" · ")),
                              box, AppTheme::css(QStringLiteral("font-size: @fontSmall; color: %1;")).arg(kGrey));
    line->setObjectName(name + QStringLiteral("Line"));
    l->addWidget(line);
    return box;
}

QWidget *issueRow(const QString &text, const QColor &color)
{
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppTheme::kGap);
    // The dot stands beside the text's first line, not its middle.
    auto *dot = new QLabel(row);
    dot->setPixmap(LineIcons::disc(color).pixmap(8, 8));
    // The top margin of 5 leaves 9 of the 14 pixels, enough for the disc of 8, and lowers it to
    // about the middle of a line of small text.
    dot->setFixedSize(8, 14);
    dot->setContentsMargins(0, 5, 0, 0);
    dot->setAlignment(Qt::AlignTop);
    l->addWidget(dot, 0, Qt::AlignTop);
    l->addWidget(
        UiHelpers::plainLabel(text, row, AppTheme::css(QStringLiteral("font-size: @fontSmall; color: @textStrong;"))),
        1);
    return row;
}

} // namespace

ImportReportDetailScreen::ImportReportDetailScreen(const ImportReport &report, QWidget *parent)
    : ScreenPage(QStringLiteral("Détail du rapport"), parent), m_report(report)
{
    setObjectName(QStringLiteral("importReportDetailScreen"));
    auto *tabs = new QTabWidget(body());
    tabs->setObjectName(QStringLiteral("reportTabs"));
    tabs->setDocumentMode(true);
    tabs->tabBar()->setExpanding(true);
    // Each function returns an area without a parent, which addTab takes over. They read m_report,
    // already set by the initialiser list.
    tabs->addTab(summaryTab(), QStringLiteral("Résumé"));
    tabs->addTab(tablesTab(), QStringLiteral("Par table"));
    tabs->addTab(integrityTab(), QStringLiteral("Intégrité"));
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs);
}

// Goes from the verdict to the details: the banner, the totals that are not zero, the lists of
// what was not taken as it came, then the three snapshots for comparison.
QWidget *ImportReportDetailScreen::summaryTab()
{
    QVBoxLayout *column = nullptr;
    QScrollArea *area = scrollingColumn(column, QStringLiteral("summaryTab"));

    const Status status = statusOf(m_report);
    const QColor color = statusColor(status);
    auto *banner = new QFrame;
    banner->setObjectName(QStringLiteral("statusBanner"));
    banner->setStyleSheet(
        QStringLiteral("QFrame#statusBanner { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(rgba(color, 30), color.name()));
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(16, 14, 16, 14);
    bannerRow->setSpacing(14);
    bannerRow->addWidget(iconLabel(statusIcon(status, color), 36), 0, Qt::AlignVCenter);
    // Rows kept out because deleted here and older versions set aside are
    // no fault, but not "nothing lost" either: the banner counts them.
    const qsizetype deletedHere = m_report.deletedHereCount(), discarded = m_report.discardedCount();
    QStringList kept;
    // A single arg call replaces all the places marked %2, so one ending serves every word that
    // must agree: with 3 rows and an ending of s, it reads 3 lignes supprimées ici non
    // réimportées.
    if (deletedHere > 0)
        kept << QStringLiteral("%1 ligne%2 supprimée%2 ici non réimportée%2")
                    .arg(deletedHere)
                    .arg(pluralEnding(deletedHere));
    if (discarded > 0)
        kept << QStringLiteral("%1 version%2 reçue%2 différente%2 écartée%2 (locale plus récente)")
                    .arg(discarded)
                    .arg(pluralEnding(discarded));
    // Tested from the gravest down. Only a clean report with nothing in kept may say that no loss
    // was detected. The counts in kept appear under the title whatever the status.
    const QString text = status == Status::Errors ? QStringLiteral("Import avec problèmes")
        : status == Status::Warnings              ? QStringLiteral("Import avec avertissements")
        : kept.isEmpty()                          ? QStringLiteral("Import réussi — aucune perte détectée")
                                                  : QStringLiteral("Import réussi");
    auto *bannerText = UiHelpers::plainLabel(
        text, banner,
        AppTheme::css(
            QStringLiteral(
                "font-size: @fontCardTitle; font-weight: 600; color: %1; background: transparent; border: none;"))
            .arg(color.name()));
    bannerText->setObjectName(QStringLiteral("statusBannerText"));
    auto *bannerTexts = new QVBoxLayout;
    bannerTexts->setSpacing(4);
    bannerTexts->addWidget(bannerText);
    if (!kept.isEmpty()) {
        auto *detail = UiHelpers::plainLabel(
            kept.join(QStringLiteral(" · ")), banner,
            AppTheme::css(QStringLiteral("font-size: @fontBody; color: %1; background: transparent; border: none;"))
                .arg(color.name()));
        detail->setObjectName(QStringLiteral("statusBannerDetail"));
        detail->setWordWrap(true);
        bannerTexts->addWidget(detail);
    }
    bannerRow->addLayout(bannerTexts, 1);
    column->addWidget(banner);

    struct Counter
    {
        const char *key;
        QString label;
        // A pointer to a member of TableDiff rather than to one list, so the same counter can be
        // read from the differences of any table.
        QStringList TableDiff::*list;
        QColor color;
    };
    // Shown in this order. removedFromBefore and localKept have no total here and appear in the
    // tables tab. A new kind of difference has to be entered both here and in the sections of
    // tablesTab to be seen in both.
    const QList<Counter> counters = {
        {"lostFromSource", QStringLiteral("Entités perdues de la source"), &TableDiff::lostFromSource, kRed},
        {"notMergedFromSource", QStringLiteral("Non fusionnées de la source"), &TableDiff::notMergedFromSource, kRed},
        {"updateMissed", QStringLiteral("Mises à jour manquées"), &TableDiff::updateMissed, kOrange},
        {"addedFromSource", QStringLiteral("Nouvelles entités importées"), &TableDiff::addedFromSource, kGreen},
        {"updatedCorrectly", QStringLiteral("Mises à jour correctes"), &TableDiff::updatedCorrectly, kGreen},
        {"deletedHere", QStringLiteral("Supprimées ici, non réimportées"), &TableDiff::deletedHere, kBlue},
        {"returnedAfterDeletion", QStringLiteral("Revenus : modifiés ailleurs après leur suppression ici"),
         &TableDiff::returnedAfterDeletion, kOrange},
        {"discardedVersions", QStringLiteral("Versions reçues différentes écartées"), &TableDiff::discardedVersions,
         kOrange},
    };
    for (const Counter &c : counters) {
        // Adds the same list over all the tables: 3 entries in one and 4 in another give 7. A kind
        // found in no table gets no row.
        qsizetype sum = 0;
        for (const TableDiff &d : m_report.diffs)
            sum += (d.*c.list).size();
        if (sum == 0)
            continue;
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("stat_") + QLatin1String(c.key));
        auto *l = new QHBoxLayout(row);
        l->setContentsMargins(4, 4, 4, 4);
        l->addWidget(UiHelpers::plainLabel(c.label, row, AppTheme::css(QStringLiteral("font-size: @fontBody;"))), 1);
        QColor ground = c.color;
        // The ground is the counter's own colour at 38 of 255, about 15 %, so that the number in
        // full colour stands out on it.
        ground.setAlpha(38);
        auto *pill = new PillBadge(QString::number(sum), ground, row);
        pill->setObjectName(QStringLiteral("stat_") + QLatin1String(c.key) + QStringLiteral("Count"));
        pill->setTextColor(c.color);
        pill->setBold(true);
        l->addWidget(pill, 0, Qt::AlignVCenter);
        column->addWidget(row);
    }

    // What the archive promised and the import could not take, named one by
    // one (the first ones, for a very long list).
    constexpr int kListed = 50;
    const QList<std::tuple<QString, QString, const QStringList *>> notTaken = {
        {QStringLiteral("missingPictures"), QStringLiteral("Photos absentes de l’archive"), &m_report.missingPictures},
        {QStringLiteral("refusedRows"), QStringLiteral("Lignes refusées"), &m_report.refusedRows},
        {QStringLiteral("takenByName"), QStringLiteral("Reconnus par leur nom"), &m_report.takenByName},
    };
    for (const auto &[key, title, list] : notTaken) {
        // Comparing pointers tells which list this is. Rows recognised by their name were taken,
        // so they get blue and the tick; the other two lists hold what was left out and get orange
        // with the warning mark.
        const bool byName = list == &m_report.takenByName;
        if (list->isEmpty())
            continue;
        auto *content = new QWidget;
        auto *l = new QVBoxLayout(content);
        l->setContentsMargins(16, 0, 16, 14);
        l->setSpacing(6);
        // mid stops at the end of a shorter list. Of 120 entries 50 get a row, and the line below
        // counts the other 70, which cannot be opened from here.
        for (const QString &text : list->mid(0, kListed))
            l->addWidget(issueRow(text, byName ? kBlue : kOrange));
        if (list->size() > kListed)
            l->addWidget(UiHelpers::plainLabel(QStringLiteral("… et %1 de plus").arg(list->size() - kListed), content,
                                               QStringLiteral("color: %1;").arg(kGrey)));
        const QString subtitle =
            byName ? QStringLiteral("%1 mise%2 à jour sous l’identifiant local") : QStringLiteral("%1 non importée%2");
        auto *card =
            new CollapsibleCard(key, byName ? statusIcon(Status::Clean, kBlue) : statusIcon(Status::Warnings, kOrange),
                                title, subtitle.arg(list->size()).arg(pluralEnding(list->size())), content);
        // A card closes itself when built; these are opened again so that the entries are seen
        // without a click.
        card->setExpanded(true);
        column->addWidget(card);
    }

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(AppTheme::css(QStringLiteral("color: @sand;")));
    column->addWidget(divider);
    column->addWidget(
        snapshotSummary(QStringLiteral("snapshotSummary_source"), QStringLiteral("Source"), m_report.source));
    column->addWidget(
        snapshotSummary(QStringLiteral("snapshotSummary_before"), QStringLiteral("Avant import"), m_report.before));
    column->addWidget(
        snapshotSummary(QStringLiteral("snapshotSummary_after"), QStringLiteral("Après import"), m_report.after));
    // Takes up the spare height, so the rows stay together at the top of a tall window instead of
    // spreading out.
    column->addStretch();
    return area;
}

// Gives one card to each table of the report, in the report's order. A table without differences
// keeps its card, since the header's three row counts are worth reading by themselves; its content
// is simply empty.
QWidget *ImportReportDetailScreen::tablesTab()
{
    QVBoxLayout *column = nullptr;
    QScrollArea *area = scrollingColumn(column, QStringLiteral("tablesTab"));
    column->setSpacing(AppTheme::kGap);

    struct Section
    {
        const char *key;
        QString title;
        QStringList TableDiff::*list;
        QColor color;
    };
    // The order here is the order of the sections inside a card. The key ends up in the object
    // name of its section, so it must differ from the others.
    const QList<Section> sections = {
        {"lostFromSource", QStringLiteral("Perdus de la source"), &TableDiff::lostFromSource, kRed},
        {"notMergedFromSource", QStringLiteral("Non fusionnés"), &TableDiff::notMergedFromSource, kRed},
        {"removedFromBefore", QStringLiteral("Supprimés de l’avant"), &TableDiff::removedFromBefore, kRed},
        {"updateMissed", QStringLiteral("Mise à jour manquée"), &TableDiff::updateMissed, kOrange},
        {"addedFromSource", QStringLiteral("Nouveaux importés ✅"), &TableDiff::addedFromSource, kGreen},
        {"updatedCorrectly", QStringLiteral("Mis à jour correctement ✅"), &TableDiff::updatedCorrectly, kGreen},
        {"returnedAfterDeletion", QStringLiteral("Revenus : modifiés ailleurs après leur suppression ici"),
         &TableDiff::returnedAfterDeletion, kOrange},
        {"discardedVersions", QStringLiteral("Version reçue différente écartée (locale plus récente)"),
         &TableDiff::discardedVersions, kOrange},
        {"deletedHere", QStringLiteral("Supprimés ici, non réimportés"), &TableDiff::deletedHere, kBlue},
        {"localKept", QStringLiteral("Local conservé (plus récent) ✅"), &TableDiff::localKept, kBlue},
    };

    for (const TableDiff &d : m_report.diffs) {
        // For one uuid the after name wins, then the before name: a row the
        // merge removed still shows what it was called.
        QHash<QString, QString> names;
        // insert replaces an earlier value, which is why the snapshots go from source to after. A
        // row called A in the source and B after the import shows as B. A snapshot that lacks the
        // table is skipped.
        for (const DbSnapshot *s : {&m_report.source, &m_report.before, &m_report.after})
            if (const TableSnapshot *t = s->table(d.table))
                for (auto it = t->names.cbegin(); it != t->names.cend(); ++it)
                    names.insert(it.key(), it.value());
        // A version set aside shows the columns in which it differed.
        for (auto it = d.differingFields.cbegin(); it != d.differingFields.cend(); ++it) {
            // Runs once the names are complete, because it adds to them. A nameless uuid is
            // shortened here: with the field list attached its entry is no longer empty, and
            // DiffSection::display would not shorten it. As the sections of a table share these
            // names, the addition shows wherever this uuid is listed.
            const QString name = names.value(it.key());
            names.insert(it.key(),
                         (name.isEmpty() ? it.key().left(8) + QChar(0x2026) : name)
                             + QStringLiteral(" — champs différents : ") + it.value().join(QStringLiteral(", ")));
        }

        // Without errors, a missed update is what raises the warning mark. Rows that came back and
        // versions set aside leave the table clean here, though their sections are drawn in
        // orange.
        const Status status = d.hasErrors() ? Status::Errors
            : !d.updateMissed.isEmpty()     ? Status::Warnings
                                            : Status::Clean;
        auto *content = new QWidget;
        auto *l = new QVBoxLayout(content);
        l->setContentsMargins(16, 0, 16, 14);
        l->setSpacing(10);
        // The base for the names inside: for the table pot, the card is tableDiff_pot, a section
        // tableDiff_pot_updateMissed and its button tableDiff_pot_updateMissedToggle.
        const QString cardName = QStringLiteral("tableDiff_") + d.table;
        // names lives for one turn of the loop, which is enough because each section keeps its own
        // copy. Qt's containers share their data until one is changed, so these copies cost
        // little.
        for (const Section &s : sections)
            if (!(d.*s.list).isEmpty())
                l->addWidget(new DiffSection(cardName + QLatin1Char('_') + QLatin1String(s.key), s.title, d.*s.list,
                                             s.color, names));
        column->addWidget(new CollapsibleCard(cardName, statusIcon(status, statusColor(status)), tableLabel(d.table),
                                              QStringLiteral("source : %1 → avant : %2 → après : %3")
                                                  .arg(d.sourceCount)
                                                  .arg(d.beforeCount)
                                                  .arg(d.afterCount),
                                              content));
    }
    column->addStretch();
    return area;
}

// Gives a card to each of the three snapshots, clean ones included, so that a finding after the
// import can be compared with the source and the state before, to see whether it was already
// there.
QWidget *ImportReportDetailScreen::integrityTab()
{
    QVBoxLayout *column = nullptr;
    QScrollArea *area = scrollingColumn(column, QStringLiteral("integrityTab"));
    column->setSpacing(AppTheme::kGap);
    const QList<std::tuple<QString, QString, const DbSnapshot *>> snapshots = {
        {QStringLiteral("source"), QStringLiteral("Source"), &m_report.source},
        {QStringLiteral("before"), QStringLiteral("Avant import"), &m_report.before},
        {QStringLiteral("after"), QStringLiteral("Après import"), &m_report.after},
    };
    for (const auto &[key, title, snapshot] : snapshots) {
        const bool clean = snapshot->integrityErrors.isEmpty() && snapshot->integrityWarnings.isEmpty();
        auto *content = new QWidget;
        auto *l = new QVBoxLayout(content);
        l->setContentsMargins(16, 0, 16, 14);
        l->setSpacing(6);
        if (clean) {
            l->addWidget(UiHelpers::plainLabel(QStringLiteral("Toutes les liaisons sont correctes."), content,
                                               QStringLiteral("color: %1;").arg(kGrey)));
        } else {
            // Errors come first, then warnings. The card's mark is the same for both, so the
            // colour of the dots, red or orange, is what tells them apart.
            for (const QString &text : snapshot->integrityErrors)
                l->addWidget(issueRow(text, kRed));
            for (const QString &text : snapshot->integrityWarnings)
                l->addWidget(issueRow(text, kOrange));
        }
        // Errors too get the warning mark: the findings of a snapshot are
        // something to look at, not a verdict on the import.
        const Status mark = clean ? Status::Clean : Status::Warnings;
        // The mark and the subtitle can be read with the card closed. As soon as one list has an
        // entry both counts are given, even if the other is zero.
        column->addWidget(new CollapsibleCard(
            QStringLiteral("integrity_") + key, statusIcon(mark, clean ? kGreen : kOrange), title,
            clean ? QStringLiteral("Aucun problème")
                  : countText(snapshot->integrityErrors.size(), QStringLiteral("erreur")) + QStringLiteral(" · ")
                    + countText(snapshot->integrityWarnings.size(), QStringLiteral("avertissement")),
            content));
    }
    column->addStretch();
    return area;
}

} // namespace ormelune
