/*
 * Shows the deletion log in two tabs, deletions suggested to this computer and its own still to
 * transmit, and lets the user apply, dismiss or clear entries. load() reads the log in a
 * background job, where tabOf() turns each list into ready rows and a banner sentence; back in the
 * interface, showTab() and setBadge() put them in the widgets. An action that goes through ends in
 * a new load() rather than editing rows in place. m_loads numbers the readings so that an outdated
 * one is dropped, and m_busy bars new actions while a deletion is being applied. refreshAppBar()
 * derives the bar's buttons from m_loading, m_busy and m_total, so it has to run after these
 * change.
 */
#include "screens/transfer/deletion_log_screen.h"

#include "screens/transfer/deletion_log_list.h"

#include "services/transfer/deletion_log_apply.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/library_look.h"
#include "widgets/line_icons.h"
#include "widgets/pill_badge.h"
#include "widgets/refresh_key.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"
#include "widgets/ui_helpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace ormelune {

using UiHelpers::plainLabel;

namespace {

const QColor kHeaderGrey(0x61, 0x61, 0x61);
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kBlue(0x21, 0x96, 0xF3);
// Widest the banner gets, in pixels; the stretches beside it in buildUi() take what is left of a
// wider page.
constexpr int kColumnMaxWidth = 820;

// Marks drawn like the shared line icons, for the types that have none there.
QIcon circleIcon(const QColor &c)
{
    // The lambda takes the colour by copy, since `c` is only a reference to the caller's. The
    // marks below are drawn around the same centre, (12, 12), so they line up when shown side by
    // side.
    return LineIcons::drawn([c](QPainter &p) {
        p.setPen(LineIcons::stroke(c, 1.9));
        p.drawEllipse(QPointF(12, 12), 8, 8);
    });
}

QIcon labelIcon(const QColor &c)
{
    return LineIcons::drawn([c](QPainter &p) {
        p.setPen(LineIcons::stroke(c, 1.8));
        // A tag pointing right: its tip is at (21, 12), and the small ellipse that follows is the
        // eyelet near the blunt end.
        p.drawPolygon(QPolygonF({QPointF(3, 6), QPointF(15, 6), QPointF(21, 12), QPointF(15, 18), QPointF(3, 18)}));
        p.drawEllipse(QPointF(7.5, 12), 1.3, 1.3);
    });
}

QIcon topicIcon(const QColor &c)
{
    return LineIcons::drawn([c](QPainter &p) {
        p.setPen(LineIcons::stroke(c, 1.8));
        // A ribbon whose lower edge is notched: the point (12, 16) lies above the two bottom
        // corners at y = 21.
        p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(18, 3), QPointF(18, 21), QPointF(12, 16), QPointF(6, 21)}));
    });
}

QIcon numberedListIcon(const QColor &c)
{
    return LineIcons::drawn([c](QPainter &p) {
        p.setPen(LineIcons::stroke(c, 1.8));
        for (int i = 0; i < 3; ++i) {
            // Lines fall at y = 6, 12 and 18. The digit boxes below are 6 high and start 3 above
            // their line, so the second spans 9 to 15 and its digit is centred on the line at 12.
            const qreal y = 6 + i * 6;
            p.drawLine(QPointF(10, y), QPointF(21, y));
        }
        QFont f = p.font();
        f.setPixelSize(6);
        f.setBold(true);
        p.setFont(f);
        // Text is drawn with the pen's colour, so a plain pen replaces the stroke used for the
        // lines.
        p.setPen(c);
        for (int i = 0; i < 3; ++i)
            p.drawText(QRectF(1, 3 + i * 6, 7, 6), Qt::AlignCenter, QString::number(i + 1));
    });
}

QIcon linkIcon(const QColor &c)
{
    return LineIcons::drawn([c](QPainter &p) {
        p.setPen(LineIcons::stroke(c, 1.8));
        // The origin moves to the centre before the turn, so the links tilt around (12, 12);
        // rotating first would swing them around the corner instead.
        p.translate(12, 12);
        p.rotate(-45);
        // The two links overlap between x = -1 and 1, which makes them read as joined. A radius of
        // 3.5 is half their height of 7, so the ends are fully round.
        p.drawRoundedRect(QRectF(-10, -3.5, 11, 7), 3.5, 3.5);
        p.drawRoundedRect(QRectF(-1, -3.5, 11, 7), 3.5, 3.5);
    });
}

// An arrow going into a tray (down) or leaving it (up).
QIcon trayArrowIcon(bool down, const QColor &c)
{
    return LineIcons::drawn([down, c](QPainter &p) {
        p.setPen(LineIcons::stroke(c, 2.0));
        // The open tray is common to both directions; only the arrowhead differs, at the shaft's
        // lower end (12, 15) or its upper end (12, 3).
        p.drawPolyline(QPolygonF({QPointF(4, 15), QPointF(4, 20), QPointF(20, 20), QPointF(20, 15)}));
        p.drawLine(QPointF(12, 3), QPointF(12, 15));
        if (down)
            p.drawPolyline(QPolygonF({QPointF(7.5, 10.5), QPointF(12, 15), QPointF(16.5, 10.5)}));
        else
            p.drawPolyline(QPolygonF({QPointF(7.5, 7.5), QPointF(12, 3), QPointF(16.5, 7.5)}));
    });
}

QIcon sweepIcon(const QColor &c)
{
    return LineIcons::drawn([c](QPainter &p) {
        p.setPen(LineIcons::stroke(c, 1.9));
        p.drawLine(QPointF(19, 3), QPointF(12, 12));
        QPainterPath brush;
        brush.moveTo(9, 10);
        brush.lineTo(15, 15);
        brush.lineTo(11, 21);
        brush.lineTo(3, 15);
        brush.closeSubpath();
        p.drawPath(brush);
        p.drawLine(QPointF(7, 18), QPointF(10, 14.5));
    });
}

QIcon refreshIcon(const QColor &c)
{
    return LineIcons::drawn([c](QPainter &p) {
        p.setPen(LineIcons::stroke(c, 2.0));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at 60° and sweeps 280°, leaving an 80° gap on the right. With radius 7
        // its start lies near (15.5, 5.9), beside the arrowhead's tip at (16.5, 5.5).
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 280 * 16);
        p.drawPolyline(QPolygonF({QPointF(13, 2.5), QPointF(16.5, 5.5), QPointF(13, 8.5)}));
    });
}

// One kind of object the log can name: its group title and its mark. The
// order is the service's (DeletionLogApply::knownTypes), which applies them.
struct TypeEntry
{
    // The key as stored in a log entry, compared as Latin-1 in typeEntry() and tabOf(), so it has
    // to stay plain ASCII.
    const char *type;
    // Holds accents, so it is read with QString::fromUtf8, unlike the key.
    const char *title;
    // A std::function lets the table mix plain drawing functions with lambdas that fill in the
    // extra arguments of LineIcons::document and LineIcons::grid.
    std::function<QIcon(const QColor &)> icon;
};

// Row order here is the order of the groups in both tabs. A type missing from this table is listed
// under "Types inconnus", while whether it can be applied is asked of DeletionLogApply::isKnown,
// so a new type belongs in both places.
const QList<TypeEntry> &typeTable()
{
    // Built once, on first use. C++ makes that initialisation thread-safe, which matters because
    // tabOf() reads the table in the background job and the lists' icon callback reads it from the
    // interface. It is const afterwards, so pointers into it stay valid.
    static const QList<TypeEntry> table = {
        {"bonsai", "Bonsaïs", LineIcons::tree},
        {"travail", "Interventions", LineIcons::wrench},
        {"pot", "Pots", circleIcon},
        {"espece", "Espèces", LineIcons::leaf},
        {"substrat", "Substrats", LineIcons::grass},
        {"tache_type", "Types d’intervention", labelIcon},
        {"photo", "Photos", LineIcons::picture},
        {"espece_document", "Documents PDF", [](const QColor &c) { return LineIcons::document(c, QString(), false); }},
        {"documents", "Bibliothèque", LineIcons::openBook},
        {"document_topics", "Sujets de documents", topicIcon},
        {"document_topic_types", "Types de sujets", [](const QColor &c) { return LineIcons::grid(2, c); }},
        {"culture_template", "Programmes de soins", LineIcons::calendar},
        {"culture_template_step", "Étapes de programme", numberedListIcon},
        {"bonsai_culture_template", "Liens bonsaï-programme", linkIcon},
        {"travaux_substrat", "Substrats de travaux", LineIcons::grass},
    };
    return table;
}

// Returns null for a type outside the table. Callers rely on that: tabOf() to gather unknown
// entries, groupTitle() to return a null string, and the icon callback to fall back on the
// information mark.
const TypeEntry *typeEntry(const QString &type)
{
    for (const TypeEntry &entry : typeTable())
        if (type == QLatin1String(entry.type))
            return &entry;
    return nullptr;
}

QLabel *iconLabel(const QIcon &icon, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icon.pixmap(side, side));
    // Fixed to the pixmap's side so that a layout cannot stretch the label and shift the mark.
    label->setFixedSize(side, side);
    return label;
}

// A tinted strip with an information mark and a sentence.
QFrame *banner(const QString &name, const QString &text, const QColor &ground, const QColor &border, const QColor &ink,
               QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setAttribute(Qt::WA_StyledBackground);
    // The selector names this frame because QLabel is itself a QFrame: a bare "QFrame" rule would
    // also draw the border and background around the mark and the sentence inside. QColor::name()
    // gives #rrggbb, so a transparent colour would come out opaque.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                             .arg(name, ground.name(), border.name()));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(AppTheme::kGapLarge);
    row->addWidget(iconLabel(LineIcons::info(ink), 22, frame), 0, Qt::AlignTop);
    QLabel *label =
        plainLabel(text, frame, AppTheme::css(QStringLiteral("color: %1; font-size: @fontCaption;")).arg(ink.name()));
    // buildUi() finds this label again by the frame's name followed by "Text"; both places have to
    // keep the same suffix.
    label->setObjectName(name + QStringLiteral("Text"));
    row->addWidget(label, 1);
    return frame;
}

// The page shown in place of a tab's list when it has no entries. Equal stretches above and below
// keep the content centred vertically, and an empty hint creates no second label.
QWidget *emptyState(const QString &name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(AppTheme::kGapLarge);
    layout->addStretch(1);
    layout->addWidget(iconLabel(LineIcons::check(kGreen), 64, box), 0, Qt::AlignHCenter);
    QLabel *title = plainLabel(
        text, box, AppTheme::css(QStringLiteral("font-size: @fontSubtitle; font-weight: 600; color: @textStrong;")));
    title->setObjectName(name + QStringLiteral("Text"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    if (!hint.isEmpty()) {
        QLabel *under =
            plainLabel(hint, box, AppTheme::css(QStringLiteral("color: @textMuted; font-size: @fontCaption;")));
        under->setObjectName(name + QStringLiteral("Hint"));
        under->setAlignment(Qt::AlignCenter);
        layout->addWidget(under);
    }
    layout->addStretch(1);
    return box;
}

// What one tab lists: its cards under their headings, and the banner's
// sentence above them.
struct TabRead
{
    QList<DeletionLogModel::Item> rows;
    QString banner;
    qsizetype count = 0;
};

// Turns one list of entries into rows and a banner sentence. It works on plain values and touches
// no widget, which is what lets load() call it inside the job. An empty list gives no rows, and
// showTab() takes that as the sign to show the empty state.
TabRead tabOf(const QList<PendingDeletion> &entries, bool suggested)
{
    TabRead read;
    read.count = entries.size();
    if (entries.isEmpty())
        return read;

    const qsizetype n = entries.size();
    const QString done = countText(n, QStringLiteral("suppression")) + QStringLiteral(" effectuée") + pluralEnding(n);
    // The French pronoun for the banner's "Appliquez-…" and "transmettre": singular below two,
    // plural from two on.
    const QString them = n < 2 ? QStringLiteral("la") : QStringLiteral("les");
    // This computer's own deletions that an import brought back are told
    // apart from those made elsewhere.
    const qsizetype here =
        std::count_if(entries.cbegin(), entries.cend(), [](const PendingDeletion &e) { return e.returnedHere; });
    // With 5 entries of which 2 have returnedHere set, `here` is 2 and `elsewhere` 3, and the
    // mixed sentence below gives both counts, 3 first. That sentence can say "les" outright, since
    // a mixed list holds at least two entries.
    const qsizetype elsewhere = n - here;
    // One arg() call fills both %1, so the two participles agree with the same count.
    const QString cameBack = QStringLiteral(" sur cet ordinateur puis revenue%1 avec un import (modifiée%1 ailleurs "
                                            "depuis)")
                                 .arg(pluralEnding(here));
    // Three wordings for suggestions: all made elsewhere, all made here and brought back, or some
    // of each. Each .arg(them) binds to its own literal only, not to the text joined before it.
    if (suggested)
        read.banner = here == 0
            ? done + QStringLiteral(" sur un autre ordinateur. Appliquez-%1 ici ou ignorez-%1.").arg(them)
            : elsewhere == 0 ? done + cameBack + QStringLiteral(". Appliquez-%1 de nouveau ou ignorez-%1.").arg(them)
                             : countText(elsewhere, QStringLiteral("suppression")) + QStringLiteral(" effectuée")
                + pluralEnding(elsewhere) + QStringLiteral(" sur un autre ordinateur, ")
                + countText(here, QStringLiteral("suppression")) + QStringLiteral(" faite") + pluralEnding(here)
                + cameBack + QStringLiteral(". Appliquez-les ici ou ignorez-les.");
    else
        read.banner = done
            + QStringLiteral(" sur cet ordinateur. Exportez les modifications pour %1 transmettre à vos autres "
                             "ordinateurs.")
                  .arg(them);

    // Rows of the transmit tab get canApply false whatever their type, as those deletions were
    // made on this computer already. In the suggested tab it depends on the service knowing the
    // type.
    const auto entryRow = [suggested](const PendingDeletion &entry) {
        DeletionLogModel::Item row;
        row.type = entry.type;
        row.text = entry.label;
        row.uuid = entry.uuid;
        row.deletedOn = QStringLiteral("Supprimé le ") + FrenchDates::dayOfMs(entry.deletedAt.toMSecsSinceEpoch());
        row.changedSince = entry.changedSince;
        row.canApply = suggested && DeletionLogApply::isKnown(entry.type);
        return row;
    };
    // A heading has no uuid and keeps canApply false; its type is what the list passes to the icon
    // callback.
    const auto headingRow = [](const QString &type, const QString &title) {
        DeletionLogModel::Item row;
        row.heading = true;
        row.type = type;
        row.text = title;
        return row;
    };
    // Goes through the table outside and the entries inside, so groups follow the table while
    // entries keep the order they were read in. The heading is added with the first match, so a
    // type without entries leaves none. A pot, a bonsai and another pot give five rows: Bonsaïs,
    // the bonsai, Pots, then the two pots.
    for (const TypeEntry &type : typeTable()) {
        bool headed = false;
        for (const PendingDeletion &entry : entries) {
            if (entry.type != QLatin1String(type.type))
                continue;
            if (!headed) {
                read.rows.append(headingRow(entry.type, QString::fromUtf8(type.title)));
                headed = true;
            }
            read.rows.append(entryRow(entry));
        }
    }
    // Entries of a type this program does not know (written by a newer
    // version, or by hand) are listed so the grower can see and ignore them;
    // they can never be applied.
    bool headed = false;
    for (const PendingDeletion &entry : entries) {
        if (typeEntry(entry.type))
            continue;
        if (!headed) {
            // This heading carries no type, since its entries may have several; the icon callback
            // finds no table entry for it and draws the information mark.
            read.rows.append(headingRow(QString(), QStringLiteral("Types inconnus")));
            headed = true;
        }
        read.rows.append(entryRow(entry));
    }
    return read;
}

} // namespace

DeletionLogScreen::DeletionLogScreen(QWidget *parent) : ScreenPage(QStringLiteral("Suppressions"), parent)
{
    setObjectName(QStringLiteral("deletionLogScreen"));
    // Has to come before refreshAppBar(), which uses the buttons and the spinner made here.
    buildUi();
    refreshAppBar();
    // The page shows at once with its spinner; the log is read right after.
    QTimer::singleShot(0, this, &DeletionLogScreen::load);
}

QStringList DeletionLogScreen::knownTypes()
{
    return DeletionLogApply::knownTypes();
}

// Gives a null string for a type outside the table, so a caller can tell it from a known one.
QString DeletionLogScreen::groupTitle(const QString &type)
{
    const TypeEntry *entry = typeEntry(type);
    return entry ? QString::fromUtf8(entry->title) : QString();
}

void DeletionLogScreen::buildUi()
{
    const QColor white(Qt::white);
    m_clearButton = new QToolButton(this);
    m_clearButton->setObjectName(QStringLiteral("clearLogButton"));
    m_clearButton->setToolTip(QStringLiteral("Vider le journal"));
    m_clearButton->setIcon(sweepIcon(white));
    m_clearButton->setIconSize(QSize(24, 24));
    connect(m_clearButton, &QToolButton::clicked, this, &DeletionLogScreen::clearAll);
    // A child of the button but in no layout, so refreshAppBar() places it by hand each time it
    // shows it.
    m_clearSpinner = new BusySpinner(22, m_clearButton);
    m_clearSpinner->setObjectName(QStringLiteral("clearLogSpinner"));
    QPalette spinnerColours = m_clearSpinner->palette();
    spinnerColours.setColor(QPalette::Highlight, white);
    m_clearSpinner->setPalette(spinnerColours);
    m_clearSpinner->hide();
    addAppBarAction(m_clearButton);

    m_refreshButton = new QToolButton(this);
    m_refreshButton->setObjectName(QStringLiteral("refreshLogButton"));
    m_refreshButton->setToolTip(QStringLiteral("Actualiser"));
    m_refreshButton->setIcon(refreshIcon(white));
    m_refreshButton->setIconSize(QSize(24, 24));
    connect(m_refreshButton, &QToolButton::clicked, this, &DeletionLogScreen::load);
    RefreshKey::addAction(this, m_refreshButton);

    m_stack = new QStackedWidget(body());
    m_stack->setObjectName(QStringLiteral("deletionLogStack"));

    // Added first, so the stack starts on this page. load() switches to the tabs when a reading
    // ends and does not come back here, so later readings leave the current lists in view instead
    // of the spinner.
    auto *loading = new QWidget(m_stack);
    loading->setObjectName(QStringLiteral("deletionLogLoading"));
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new BusySpinner(40, loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);

    m_tabs = new QTabWidget(m_stack);
    m_tabs->setObjectName(QStringLiteral("deletionLogTabs"));
    m_tabs->setDocumentMode(true);
    // Icon, title and badge of a tab stay together.
    m_tabs->tabBar()->setExpanding(false);
    m_tabs->tabBar()->setDrawBase(false);
    m_tabs->setIconSize(QSize(20, 20));
    // Builds one tab's page: the banner on top, then the list and the empty state, of which
    // showTab() shows one at a time. The prefix keeps the object names of the two tabs apart.
    const auto makeTab = [this](Tab &tab, bool suggested) {
        const QString prefix = suggested ? QStringLiteral("suggested") : QStringLiteral("transmit");
        tab.page = new QWidget(m_tabs);
        tab.page->setObjectName(prefix + QStringLiteral("Content"));
        tab.page->setAttribute(Qt::WA_StyledBackground);
        tab.page->setStyleSheet(
            AppTheme::css(QStringLiteral("QWidget#%1 { background: @surface; }")).arg(tab.page->objectName()));
        auto *column = new QVBoxLayout(tab.page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The sentence is left blank here; showTab() writes it after each reading.
        tab.banner = suggested ? banner(QStringLiteral("suggestedBanner"), QString(), AppTheme::warningBackground,
                                        AppTheme::warningBorder, AppTheme::warningDark, tab.page)
                               : banner(QStringLiteral("transmitBanner"), QString(), AppTheme::infoBackground,
                                        AppTheme::infoSoft, AppTheme::infoDeep, tab.page);
        tab.bannerText = tab.banner->findChild<QLabel *>(tab.banner->objectName() + QStringLiteral("Text"));
        tab.banner->setMaximumWidth(kColumnMaxWidth);
        auto *bannerRow = new QHBoxLayout;
        bannerRow->setContentsMargins(12, 12, 12, 4);
        // Centred above the cards' column, as wide as it.
        bannerRow->addStretch(1);
        // The weight of 1000 against 1 on each side gives the banner nearly all the width until it
        // reaches its maximum. On a page 1200 wide, the margins leave 1176; the banner stops at
        // 820 and the stretches share the other 356, about 178 each.
        bannerRow->addWidget(tab.banner, 1000);
        bannerRow->addStretch(1);
        column->addLayout(bannerRow);
        // Owned by the screen, whereas the list that shows it is a child of the tab's page.
        tab.model = new DeletionLogModel(this);
        tab.list = new DeletionLogList(
            tab.model,
            [](const QString &type) {
                const TypeEntry *entry = typeEntry(type);
                return entry ? entry->icon(kHeaderGrey) : LineIcons::info(kHeaderGrey);
            },
            tab.page);
        tab.list->setObjectName(prefix + QStringLiteral("List"));
        tab.list->setAccessibleName(suggested ? QStringLiteral("Suppressions suggérées")
                                              : QStringLiteral("Suppressions à transmettre"));
        column->addWidget(tab.list, 1);
        connect(tab.list, &DeletionLogList::actionChosen, this,
                [this, model = tab.model](int row, DeletionLogList::Action action) {
                    const DeletionLogModel::Item &entry = model->itemAt(row);
                    // `entry` refers to a row inside the model, and a reading that ends while the
                    // confirmation is open replaces those rows. Copying the fields into `chosen`
                    // keeps the action on the entry that was clicked. Uuid, type and label are all
                    // that the actions use.
                    PendingDeletion chosen;
                    chosen.uuid = entry.uuid;
                    chosen.type = entry.type;
                    chosen.label = entry.text;
                    if (action == DeletionLogList::Action::Apply)
                        applyDeletion(chosen);
                    else
                        dismissDeletion(chosen);
                });
        tab.empty = suggested
            ? emptyState(QStringLiteral("suggestedEmpty"), QStringLiteral("Aucune suppression en attente"), {},
                         tab.page)
            : emptyState(QStringLiteral("transmitEmpty"), QStringLiteral("Aucune suppression à transmettre"),
                         QStringLiteral("Les suppressions effectuées ici\napparaîtront après un "
                                        "export vers vos autres ordinateurs."),
                         tab.page);
        // Has the same stretch as the list, so whichever of the two is visible fills the space
        // under the banner.
        column->addWidget(tab.empty, 1);
        tab.banner->hide();
        tab.list->hide();
    };
    // The order of the two addTab() calls below fixes the indexes that setBadge() relies on: 0 for
    // the suggestions, 1 for the deletions to transmit.
    makeTab(m_suggestedTab, true);
    makeTab(m_transmitTab, false);
    m_tabs->addTab(m_suggestedTab.page, trayArrowIcon(true, white), QStringLiteral("Suggérées"));
    m_tabs->addTab(m_transmitTab.page, trayArrowIcon(false, white), QStringLiteral("À transmettre"));
    m_tabs->setCurrentIndex(0);
    m_stack->addWidget(m_tabs);

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
}

// ---------------------------------------------------------------- loading

void DeletionLogScreen::load()
{
    // What one job brings back: the raw entries kept by the screen, and the rows and sentences
    // already prepared for the widgets, so that little work is left for the interface thread.
    struct Read
    {
        QList<PendingDeletion> suggested;
        QList<PendingDeletion> transmit;
        TabRead suggestedTab;
        TabRead transmitTab;
        qint64 total = 0;
    };
    // Set before refreshAppBar(), which then hides the clear button and disables the refresh
    // button until the reading ends.
    m_loading = true;
    refreshAppBar();
    // Say reading 4 is still running when a dismissal starts reading 5: m_loads is now 5, so the
    // result of 4 is dropped when it arrives. m_loading stays true meanwhile, and 5 resets it.
    const int load = ++m_loads;
    // Naming every entry reads its object, and the cards are sorted under
    // their headings: off the interface thread.
    ScreenJob::start<Read>(
        this,
        [] {
            auto &service = DeletionLogService::instance();
            Read read;
            read.suggested = service.getPendingSuggestions();
            read.transmit = service.getTransmittable();
            read.total = service.getTotalCount();
            read.suggestedTab = tabOf(read.suggested, true);
            read.transmitTab = tabOf(read.transmit, false);
            return read;
        },
        [this, load](ScreenJob::Outcome<Read> got) {
            // A later reading (after an action) has the last word.
            if (load != m_loads)
                return;
            // A failed reading is only logged: the entries, the total and both tabs keep what the
            // previous reading gave.
            if (got.failed()) {
                LOG_DEV(Warning, QStringLiteral("⚠️ [DeletionLogScreen] load error : ") + got.error);
            } else {
                m_suggested = std::move(got.value->suggested);
                m_transmit = std::move(got.value->transmit);
                m_total = got.value->total;
                // The rows are moved out, which leaves the banner sentence beside them intact. It
                // is a separate member and can still be read in the same call.
                showTab(m_suggestedTab, std::move(got.value->suggestedTab.rows), got.value->suggestedTab.banner);
                showTab(m_transmitTab, std::move(got.value->transmitTab.rows), got.value->transmitTab.banner);
                setBadge(0, m_suggested.size());
                setBadge(1, m_transmit.size());
            }
            // Done after a failure too; otherwise a failed first reading would leave the page on
            // its spinner and the refresh button disabled.
            m_stack->setCurrentWidget(m_tabs);
            m_loading = false;
            refreshAppBar();
        });
}

void DeletionLogScreen::showTab(Tab &tab, QList<DeletionLogModel::Item> rows, const QString &bannerText)
{
    // Where the list stood and the entry the keyboard was on stay, as far
    // as the new reading allows.
    const int scrolled = tab.list->verticalScrollBar()->value();
    // Taken before setRows(), because a model reset clears the view's current index. Row numbers
    // may shift between readings, so the entry is remembered by uuid and type, and its row serves
    // only as a fallback.
    const QModelIndex current = tab.list->currentIndex();
    const int currentRow = current.isValid() ? current.row() : -1;
    QString currentUuid, currentType;
    if (current.isValid()) {
        currentUuid = current.data(DeletionLogModel::UuidRole).toString();
        currentType = current.data(DeletionLogModel::TypeRole).toString();
    }
    const bool hadFocus = tab.list->hasFocus();
    // Has to be worked out before the rows are moved into the model on the next line.
    const bool empty = rows.isEmpty();
    tab.model->setRows(std::move(rows));
    tab.bannerText->setText(bannerText);
    tab.banner->setVisible(!empty);
    tab.list->setVisible(!empty);
    tab.empty->setVisible(empty);
    // Comes after the new rows are in and the list is visible. The scroll bar clamps the value, so
    // a shorter list ends up at its end.
    tab.list->verticalScrollBar()->setValue(scrolled);
    if (currentRow >= 0 && !empty) {
        int row = tab.model->rowOf(currentUuid, currentType);
        if (row < 0) {
            // The entry went: the one that took its place, else the last.
            row = std::min(currentRow, tab.model->rowCount() - 1);
            // Keeps the keyboard on an entry rather than a heading. From heading, A, B, heading,
            // C, removing B (row 2) puts the second heading at row 2, so the choice moves on to C
            // at row 3. Removing C (row 4) instead takes its heading away too, and the minimum
            // gives row 2, B.
            if (tab.model->itemAt(row).heading && row + 1 < tab.model->rowCount())
                ++row;
        }
        tab.list->setCurrentIndex(tab.model->index(row));
        // Focus is given back only if the list had it, so a reading does not pull it away from
        // another widget.
        if (hadFocus)
            tab.list->setFocus(Qt::OtherFocusReason);
    }
}

void DeletionLogScreen::refreshAppBar()
{
    // Hidden during a reading and when the last successful one counted no entries, as there is
    // then nothing to clear.
    m_clearButton->setVisible(!m_loading && m_total > 0);
    m_clearButton->setEnabled(!m_busy);
    // The icon gives way to the spinner, which turns in the same spot over the button.
    m_clearButton->setIcon(m_busy ? QIcon() : sweepIcon(Qt::white));
    m_clearSpinner->setVisible(m_busy);
    // Centred again at each showing, since the button's size may have changed. A button 40 wide
    // and a spinner 22 wide give x = (40 - 22) / 2 = 9.
    if (m_busy)
        m_clearSpinner->move((m_clearButton->width() - m_clearSpinner->width()) / 2,
                             (m_clearButton->height() - m_clearSpinner->height()) / 2);
    m_refreshButton->setEnabled(!m_loading);
}

// Locks or unlocks both tabs at once, as a deletion running from one must also bar the actions of
// the other. Each setBusy(true) needs its setBusy(false), or the page stays locked.
void DeletionLogScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_suggestedTab.model->setBusy(busy);
    m_transmitTab.model->setBusy(busy);
    refreshAppBar();
}

void DeletionLogScreen::setBadge(int tab, qsizetype count)
{
    QTabBar *bar = m_tabs->tabBar();
    // The tab bar does not delete a button widget that is taken off it, so the old badge is
    // detached first and then deleted once control is back in the event loop.
    if (QWidget *old = bar->tabButton(tab, QTabBar::RightSide)) {
        bar->setTabButton(tab, QTabBar::RightSide, nullptr);
        old->deleteLater();
    }
    // An empty tab shows no badge rather than a 0; the old one has already been removed above.
    if (count == 0)
        return;
    // Created without a parent; setTabButton() makes it a child of the tab bar, which then owns
    // it.
    auto *badge = new PillBadge(QString::number(count), tab == 0 ? kOrange : kBlue);
    badge->setObjectName(tab == 0 ? QStringLiteral("suggestedBadge") : QStringLiteral("transmitBadge"));
    bar->setTabButton(tab, QTabBar::RightSide, badge);
}

// ---------------------------------------------------------------- actions

void DeletionLogScreen::applyDeletion(const PendingDeletion &entry)
{
    // The rows offer no action while busy; this also stops a choice that still arrives. No busy
    // state is set yet, since the user may cancel: that waits for applyDeletionConfirmed().
    if (m_busy)
        return;
    ConfirmDialog::confirm(
        this,
        ConfirmDialog::deletion(QStringLiteral("Appliquer cette suppression ?"),
                                QStringLiteral("Supprimer « ") + entry.label + QStringLiteral(" » localement ?")),
        [this, entry] { applyDeletionConfirmed(entry); });
}

void DeletionLogScreen::applyDeletionConfirmed(const PendingDeletion &entry)
{
    // Set before the job starts, so a second deletion, a dismissal or a clearing cannot begin
    // while this one runs. The completion callback undoes it.
    setBusy(true);
    // Deleting a tree with its folders may take a moment: off the interface
    // thread, the spinner turning meanwhile.
    const QString type = entry.type;
    // Copied because the job outlives this call, while `entry` is only a reference.
    const QString uuid = entry.uuid;
    ScreenJob::start<bool>(
        this, [type, uuid] { return DeletionLogApply::apply(type, uuid); },
        [this, type, uuid](const ScreenJob::Outcome<bool> &got) {
            // The console line gets type, uuid and the raw error for tracing; the user gets the
            // wording chosen by failureText().
            if (got.failed()) {
                LOG_CONSOLE(Critical,
                            QStringLiteral("❌ [DeletionLogScreen] Suppression %1/%2 impossible : %3")
                                .arg(type, uuid, got.error));
                showErrorSnackBar(this, QStringLiteral("Erreur : ") + failureText(got.failure, FailedAction::Delete));
            }
            // Reached after success and failure alike, so the page is unlocked and the log read
            // again either way.
            setBusy(false);
            load();
        });
}

void DeletionLogScreen::dismissDeletion(const PendingDeletion &entry)
{
    if (m_busy)
        return;
    // Asks for no confirmation and runs directly on the interface thread, so the busy state is not
    // needed: nothing else can be clicked before it returns.
    try {
        DeletionLogService::instance().dismiss(entry.uuid, entry.type);
    } catch (const std::exception &e) {
        tellFailure(
            this,
            {.told = QStringLiteral("Erreur : "),
             .logged = QStringLiteral("❌ [DeletionLogScreen] Entrée %1/%2 non retirée : ").arg(entry.type, entry.uuid)},
            e);
        // The entry was not removed, so the list is left as it stands and no reading is started.
        return;
    }
    load();
}

void DeletionLogScreen::clearAll()
{
    // While a deletion is being applied, the log must not be emptied under it.
    if (m_busy)
        return;
    ConfirmDialog::confirm(
        this,
        {QStringLiteral("Vider le journal ?"),
         QStringLiteral(
             "⚠️ À faire seulement après avoir synchronisé tous vos ordinateurs dans les deux sens.\n\n"
             "1. Exportez les modifications depuis cet ordinateur\n"
             "2. Importez-les sur chacun de vos autres ordinateurs\n"
             "3. Importez ici les modifications de vos autres ordinateurs\n\n"
             "Une fois tous vos ordinateurs à jour, les entrées du journal peuvent être supprimées sans perte."),
         QStringLiteral("Vider quand même"), QStringLiteral("Annuler"), ConfirmDialog::Tone::Caution},
        [this] { clearAllConfirmed(); });
}

void DeletionLogScreen::clearAllConfirmed()
{
    // Runs directly, like a dismissal. The reading that follows success also updates m_total, and
    // with it whether the clear button is shown; a failure leaves the page unchanged.
    try {
        DeletionLogService::instance().clearAll();
    } catch (const std::exception &e) {
        tellFailure(this,
                    {.told = QStringLiteral("Erreur : "),
                     .logged = QStringLiteral("❌ [DeletionLogScreen] Journal non vidé : ")},
                    e);
        return;
    }
    load();
}

} // namespace ormelune
