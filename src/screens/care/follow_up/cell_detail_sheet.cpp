/*
 * Builds the bottom sheet that details one cell of the follow-up: three headed sections of dated
 * tiles for the works done, the works planned by hand and the programme steps. The constructor
 * does it in one pass: it sorts the three lists, asks scrollingSheet() for a scrolling layout,
 * then fills that layout from top to bottom with the small builders above it. Nothing is refreshed
 * afterwards, so changed data needs a new sheet. SheetWheel stays on the viewport and turns wheel
 * movements into a change of the sheet's height before the list gets to scroll.
 */
#include "screens/care/follow_up/cell_detail_sheet.h"

#include "screens/care/follow_up/suivi_look.h"
#include "utils/french_dates.h"
#include "widgets/app_theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace ormelune {

using namespace SuiviLook;
using Entry = SuiviSoinsModel::ProgrammeEntry;

namespace {

// `name` goes to the count badge only; the title label stays unnamed. The badge lies on the same
// colour at 12 % alpha, so `colour` alone sets the look of the header.
QWidget *sectionHeader(const QString &title, int count, const QColor &colour, const QString &name, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 10, 0, 4);
    row->setSpacing(AppTheme::kGap);
    row->addWidget(
        label(title, w,
              AppTheme::css(QStringLiteral("color:%1; font-size:@fontCaption; font-weight:600;")).arg(colour.name())));
    // css() runs before arg(), so the theme tokens are replaced while the numbered places are
    // still in the text.
    auto *badge = label(QString::number(count), w,
                        AppTheme::css(QStringLiteral("background:%1; color:%2; font-size:@fontSmall; font-weight:bold;"
                                                     "border-radius:@chipRadius; padding:1px 8px;"))
                            .arg(cssColor(withAlpha(colour, 0.12)), colour.name()),
                        name);
    row->addWidget(badge);
    row->addStretch(1);
    return w;
}

// `chipStyle` stands before the chip's common rules and `titleStyle` after the title's font size.
// In a style sheet the later of two equal properties wins, so a caller can override the title's
// size but not the chip's size, weight, radius or padding.
QWidget *tile(const QDate &date, const QString &chipStyle, const QString &title, const QString &titleStyle,
              const std::optional<QString> &comment, const QString &name, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    auto *chip = label(FrenchDates::dayMonth(date), w,
                       chipStyle
                           + AppTheme::css(QStringLiteral("font-size:@fontSmall; font-weight:600; border-radius:6px;"
                                                          "padding:3px 8px;")),
                       QStringLiteral("tileDate"));
    // Aligned to the top, so the date stays beside the first line when the title or the comment
    // wraps.
    row->addWidget(chip, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = label(title, w, AppTheme::css(QStringLiteral("font-size:@fontCaption;")) + titleStyle,
                             QStringLiteral("tileTitle"));
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    // A comment that is absent or made of blanks adds no label. Only the test trims; the label
    // shows the comment as it was written.
    if (comment && !comment->trimmed().isEmpty()) {
        auto *c = label(*comment, w,
                        AppTheme::css(QStringLiteral("color:@tealMedium; font-size:@fontSmall; font-style:italic;")),
                        QStringLiteral("tileComment"));
        c->setWordWrap(true);
        texts->addWidget(c);
    }
    row->addLayout(texts, 1);
    return w;
}

// Stands where the tiles would be when a list is empty, so its header is never left with nothing
// under it.
QLabel *emptyRow(const QString &text, QWidget *parent)
{
    auto *l = label(text, parent,
                    AppTheme::css(QStringLiteral("color:@textHint; font-size:@fontCaption; font-style:italic;")),
                    QStringLiteral("emptySection"));
    l->setContentsMargins(0, 2, 0, 4);
    return l;
}

// Grows a sheet while its list is scrolled on past its end, up to `most` of
// the window, and shrinks it while scrolled back past the top, down to
// `least`: the list follows the wheel once the sheet has reached its size.
class SheetWheel : public QObject
{
public:
    // The sheet is the parent and deletes this object, so no one has to keep a pointer to it.
    SheetWheel(OverlayDialog *sheet, QScrollArea *scroll, double share, double least, double most)
        : QObject(sheet),
          m_sheet(sheet),
          m_scroll(scroll),
          m_viewport(scroll->viewport()),
          m_share(share),
          m_least(least),
          m_most(most)
    {
        // Gives the sheet its opening size; the wheel would otherwise be the first to set one.
        apply();
        m_viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the pointer is compared: the filter also sees the viewport's
        // last events while the scroll area is being destroyed.
        if (watched != m_viewport || event->type() != QEvent::Wheel)
            return false;
        // Negative when the wheel turns towards the end of the list. A purely sideways wheel gives
        // 0, fits neither branch below and goes on to the scroll area.
        const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // Each accepted event moves the share by this step, whatever the size of its delta. From
        // 0.5, wheeling down gives 0.58, 0.66, 0.74, 0.82 and then 0.85, where min() holds it;
        // wheeling up gives 0.42, 0.34 and then 0.30, where max() holds it.
        const double step = 0.08;
        // A bar maximum of 0 means the content already fits, and a taller sheet would reveal
        // nothing more. The bar's position is not looked at: growing comes before scrolling
        // wherever the list stands.
        if (dy < 0 && m_share < m_most && bar->maximum() > 0) {
            m_share = std::min(m_most, m_share + step);
        } else if (dy > 0 && m_share > m_least && bar->value() == 0) {
            // Reached only with the list at its top; lower down the event passes on and scrolls
            // the list back first.
            m_share = std::max(m_least, m_share - step);
        } else {
            return false;
        }
        apply();
        // Consumes the event, so the list does not scroll in the same step that resizes the sheet.
        return true;
    }

private:
    // The sizer holds a copy of the share, so a change of m_share has no effect until apply() is
    // called again. A window 600 high at 0.5 gives 300; at 0.3 it gives 180, raised to the floor
    // of 220.
    void apply()
    {
        const double share = m_share;
        m_sheet->setPanelSizer(
            [share](QSize window) { return QSize(window.width(), std::max(220, int(window.height() * share))); });
    }
    OverlayDialog *m_sheet;
    QScrollArea *m_scroll;
    // Held as a plain QObject, which is enough to install the filter and to compare addresses.
    QObject *m_viewport;
    // The share of the window's height in use; the two steps of eventFilter() keep it between
    // m_least and m_most.
    double m_share;
    double m_least;
    double m_most;
};

// A bottom sheet opening at half the window, whose content scrolls and can
// take between 30 % and 85 % of the window; returns the layout to fill.
QVBoxLayout *scrollingSheet(OverlayDialog *sheet)
{
    sheet->setPlacement(OverlayDialog::Placement::BottomSheet);
    auto *outer = new QVBoxLayout(sheet->panel());
    outer->setContentsMargins(0, 12, 0, 0);
    auto *scroll = new QScrollArea(sheet->panel());
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 8, 20, 20);
    layout->setSpacing(4);
    scroll->setWidget(content);
    // Has to follow setWidget(), which switches on the content's automatic background;
    // seeThrough() switches it off again.
    seeThrough(scroll);
    outer->addWidget(scroll);
    new SheetWheel(sheet, scroll, 0.5, 0.3, 0.85);
    return layout;
}

} // namespace

// The lists arrive by value, so sorting them here leaves the caller's order alone.
CellDetailSheet::CellDetailSheet(int year, const TacheType &type, int month, QList<Travail> done, QList<Travail> manual,
                                 QList<Entry> programme, const SuiviSoinsModel &model, QWidget *context)
    : OverlayDialog(context)
{
    const QColor c = SuiviSoinsModel::tacheTypeColor(type);
    // Stable sorts, here and below: entries with the same date keep the order in which they were
    // given.
    std::stable_sort(done.begin(), done.end(), [](const Travail &a, const Travail &b) {
        return SuiviSoinsModel::doneDateMs(a) < SuiviSoinsModel::doneDateMs(b);
    });
    std::stable_sort(manual.begin(), manual.end(),
                     [](const Travail &a, const Travail &b) { return a.plannedDate < b.plannedDate; });
    // By the day each step falls on this year; a step without a date last.
    std::stable_sort(programme.begin(), programme.end(), [](const Entry &a, const Entry &b) {
        // A step without a date becomes an invalid QDate. Validity is compared first because QDate
        // orders an invalid date before the valid ones, which would put such steps at the front.
        // Two undated steps count as equal.
        const QDate da = SuiviSoinsModel::stepDate(a.annee, a.step).value_or(QDate());
        const QDate db = SuiviSoinsModel::stepDate(b.annee, b.step).value_or(QDate());
        if (da.isValid() != db.isValid())
            return da.isValid();
        return da < db;
    });

    setObjectName(QStringLiteral("cellDetailSheet"));
    QVBoxLayout *layout = scrollingSheet(this);
    // scrollingSheet() hands back the layout only; the widget that carries it is the parent for
    // what follows.
    QWidget *content = layout->parentWidget();

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(dot(c, 12, content));
    auto *title = label(type.libelle() + QStringLiteral(" - ") + FrenchDates::monthName(month) + QLatin1Char(' ')
                            + QString::number(year),
                        content, AppTheme::css(QStringLiteral("font-size:@fontSubtitle; font-weight:bold;")),
                        QStringLiteral("cellDetailTitle"));
    title->setWordWrap(true);
    header->addWidget(title, 1);
    layout->addLayout(header);

    const QColor green(0x38, 0x8E, 0x3C);
    layout->addWidget(
        sectionHeader(QStringLiteral("Réalisés"), int(done.size()), green, QStringLiteral("doneCount"), content));
    if (done.isEmpty())
        layout->addWidget(emptyRow(QStringLiteral("Aucune intervention réalisée ce mois"), content));
    // The time in milliseconds is turned into a day in local time. The title is the label of the
    // work's own type, whereas the programme tiles take the label of the sheet's type.
    for (const Travail &t : done)
        layout->addWidget(tile(QDateTime::fromMSecsSinceEpoch(SuiviSoinsModel::doneDateMs(t)).date(),
                               QStringLiteral("background:%1; color:%2;").arg(cssColor(withAlpha(c, 0.10)), c.name()),
                               model.resolveTacheType(t.tacheTypeUuid()).libelle(), QString(), t.commentaire(),
                               QStringLiteral("doneTile"), content));

    layout->addWidget(sectionHeader(QStringLiteral("Planifiés manuels"), int(manual.size()), kOrange,
                                    QStringLiteral("manualCount"), content));
    if (manual.isEmpty())
        layout->addWidget(emptyRow(QStringLiteral("Aucun travail planifié manuellement ce mois"), content));
    // These tiles share one fixed title, so the date and the comment are what tells them apart.
    for (const Travail &t : manual)
        layout->addWidget(
            tile(QDateTime::fromMSecsSinceEpoch(t.plannedDate).date(),
                 AppTheme::css(QStringLiteral(
                     "background:@warningBackground; border:1px solid @warningSoft; color:@warningDark;")),
                 QStringLiteral("Planification manuelle"),
                 AppTheme::css(QStringLiteral("font-weight:500; color:@warningDark;")), t.commentaire(),
                 QStringLiteral("manualTile"), content));

    const QColor blue(0x19, 0x76, 0xD2);
    layout->addWidget(sectionHeader(QStringLiteral("Programme"), int(programme.size()), blue,
                                    QStringLiteral("programmeCount"), content));
    if (programme.isEmpty())
        layout->addWidget(emptyRow(QStringLiteral("Aucune étape de programme prévue ce mois"), content));
    for (const Entry &e : programme)
        layout->addWidget(tile(
            SuiviSoinsModel::stepDate(e.annee, e.step).value_or(QDate()),
            AppTheme::css(QStringLiteral("background:@infoBackground; border:1px solid @infoBorder; color:@infoDark;")),
            type.libelle(), QString(), e.step.commentaire(), QStringLiteral("programmeTile"), content));
    // Takes the spare height, so the sections stay together at the top when they do not fill the
    // sheet.
    layout->addStretch(1);
}

} // namespace ormelune
