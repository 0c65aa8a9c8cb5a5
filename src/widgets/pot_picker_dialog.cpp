/*
 * Shows a searchable list of pots and reports one answer: a pot, a wish for a new one, or nothing.
 * The constructor builds a row for each pot once; after that a search or a click only changes
 * which rows are visible and which is checked, through rebuildRows. The choice lives in
 * m_selection, apart from the rows, so it outlasts a search that hides its row. The buttons end in
 * finishWith, which stores the answer before closing, and the handler in showPotPickerDialog reads
 * it back when the dialog has finished.
 */
#include "widgets/pot_picker_dialog.h"

#include "utils/helpers.h"

#include "widgets/app_theme.h"
#include "widgets/line_icons.h"
#include "widgets/picker_keys.h"
#include "widgets/pot_thumbnail.h"
#include "widgets/search_bar_field.h"
#include "widgets/shown_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ormelune {

namespace {

constexpr int kListMaxHeight = 220;
// Fixed, because the list height is computed from it: a row takes 56 + 2 of spacing, so 3 pots
// give 3 * 58 + 4 = 178, while 4 would give 236 and are cut to kListMaxHeight, where the list
// scrolls.
constexpr int kRowHeight = 56;
const QColor kGrey(0x61, 0x61, 0x61);
const QColor kSelectedGround(0xEC, 0xEF, 0xE1); // a light tint of the primary colour

} // namespace

QString potFormAndColour(const Pot &pot)
{
    QStringList parts;
    // Blankness is judged on the trimmed text, but the value is joined as stored, with its own
    // spaces.
    for (const auto &value : {pot.forme(), pot.couleur()})
        if (value && !value->trimmed().isEmpty())
            parts.append(*value);
    return parts.join(QStringLiteral(" · "));
}

// One pot in the list: thumbnail, name, form and colour, and a check mark
// when it is the selection.
class PotPickerDialog::Row : public QFrame
{
public:
    Row(const Pot &pot, QWidget *parent) : QFrame(parent), m_uuid(pot.uuid())
    {
        setObjectName(QStringLiteral("potPickerRow"));
        setProperty("potUuid", pot.uuid());
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kRowHeight);
        setAttribute(Qt::WA_StyledBackground);
        auto *thumb = new PotThumbnail(40, this);
        thumb->setPath(pot.coverPhotoPath().value_or(QString()));
        auto *name = new QLabel(ShownText::head(pot.nom(), ShownText::kMostOnOneLine), this);
        name->setObjectName(QStringLiteral("potPickerRowName"));
        name->setTextFormat(Qt::PlainText);
        name->setStyleSheet(QStringLiteral("background: transparent;"));
        const QString second = potFormAndColour(pot);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addStretch(1);
        texts->addWidget(name);
        if (!second.isEmpty()) {
            auto *sub = new QLabel(ShownText::head(second, ShownText::kMostOnOneLine), this);
            sub->setObjectName(QStringLiteral("potPickerRowSubtitle"));
            sub->setTextFormat(Qt::PlainText);
            sub->setStyleSheet(AppTheme::css(
                QStringLiteral("background: transparent; color: @textSecondary; font-size: @fontSmall;")));
            texts->addWidget(sub);
        }
        texts->addStretch(1);
        m_check = new QLabel(this);
        m_check->setObjectName(QStringLiteral("potPickerRowCheck"));
        m_check->setPixmap(LineIcons::check(AppTheme::secondary).pixmap(20, 20));
        m_check->setStyleSheet(QStringLiteral("background: transparent;"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 4, 10, 4);
        layout->setSpacing(AppTheme::kGapLarge);
        layout->addWidget(thumb);
        layout->addLayout(texts, 1);
        layout->addWidget(m_check);
        // Comes after m_check is created, since setSelected uses it; it also gives the row its
        // first style sheet.
        setSelected(false);
    }

    const QString &uuid() const { return m_uuid; }
    std::function<void()> onClick;

    // Changes this row alone. Clearing the check on the others is the work of rebuildRows, which
    // calls this for every row. The style names the row by its object name so that it does not
    // spread to the labels inside.
    void setSelected(bool selected)
    {
        m_selected = selected;
        m_check->setVisible(selected);
        setStyleSheet(
            selected
                ? QStringLiteral("#potPickerRow { background: %1; border-radius: 8px; }").arg(kSelectedGround.name())
                : AppTheme::css(QStringLiteral("#potPickerRow { background: transparent; border-radius: @chipRadius; }"
                                               "#potPickerRow:hover { background: @background; }")));
    }
    bool isSelected() const { return m_selected; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Counts as a click only when the left button is released inside the row, so dragging off
        // the row before letting go cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }

private:
    QString m_uuid;
    QLabel *m_check = nullptr;
    bool m_selected = false;
};

// The selection starts as the current pot, so "Confirmer" is enabled at once when there is one,
// even if that pot is not in the list and no row is checked.
PotPickerDialog::PotPickerDialog(QWidget *context, QList<Pot> pots, std::optional<Pot> current)
    : OverlayDialog(context), m_pots(std::move(pots)), m_selection(current)
{
    setObjectName(QStringLiteral("potPickerDialog"));
    QWidget *panel = this->panel();

    auto *title = new QLabel(QStringLiteral("Choisir un pot"), panel);
    title->setObjectName(QStringLiteral("potPickerTitle"));
    AppTheme::setRole(title, AppTheme::Role::SectionTitle);

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 20, 20, 14);
    layout->setSpacing(AppTheme::kGap);
    layout->addWidget(title);

    if (current) {
        auto *currentLine = new QLabel(QStringLiteral("Pot actuel : ") + current->nom(), panel);
        currentLine->setObjectName(QStringLiteral("potPickerCurrent"));
        currentLine->setWordWrap(true);
        AppTheme::setRole(currentLine, AppTheme::Role::Note);
        layout->addWidget(currentLine);
    }

    auto *noteIcon = new QLabel(panel);
    noteIcon->setPixmap(LineIcons::info(kGrey).pixmap(16, 16));
    noteIcon->setAlignment(Qt::AlignTop);
    auto *note = new QLabel(QStringLiteral("Seuls les pots non assignés à un autre bonsaï sont affichés. Pour libérer "
                                           "un pot, dissociez-le depuis sa fiche bonsaï."),
                            panel);
    note->setObjectName(QStringLiteral("potPickerNote"));
    note->setWordWrap(true);
    AppTheme::setRole(note, AppTheme::Role::Note);
    auto *noteRow = new QHBoxLayout;
    noteRow->setSpacing(6);
    noteRow->addWidget(noteIcon, 0, Qt::AlignTop);
    noteRow->addWidget(note, 1);
    layout->addLayout(noteRow);

    m_search = new SearchBarField(QStringLiteral("Rechercher (nom, forme, couleur…)"), QMargins(0, 4, 0, 4), panel);
    m_search->setObjectName(QStringLiteral("potPickerSearch"));
    connect(m_search, &SearchBarField::changed, this, [this](const QString &text) {
        // Kept in a member because select also rebuilds the rows and must apply the same search.
        m_searchText = text.trimmed();
        rebuildRows();
    });
    layout->addWidget(m_search);

    // The list keeps one height whatever the search shows, so the dialog
    // does not jump while typing.
    const int listHeight = m_pots.isEmpty() ? 48 : qMin(kListMaxHeight, int(m_pots.size()) * (kRowHeight + 2) + 4);
    // Holds both the "no pot" label and the list; rebuildRows shows exactly one of them, inside
    // the same fixed height.
    auto *listArea = new QWidget(panel);
    listArea->setFixedHeight(listHeight);
    m_empty = new QLabel(QStringLiteral("Aucun pot disponible"), listArea);
    m_empty->setObjectName(QStringLiteral("potPickerEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(m_empty, AppTheme::Role::Muted);
    m_scroll = new QScrollArea(listArea);
    m_scroll->setObjectName(QStringLiteral("potPickerList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows are walked from the search field (PickerKeys), which keeps
    // the keyboard for typing.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // Created without a parent: setWidget below hands it to the scroll area, which then owns it
    // and the rows.
    auto *rowsWidget = new QWidget;
    rowsWidget->setObjectName(QStringLiteral("potPickerRows"));
    rowsWidget->setStyleSheet(QStringLiteral("#potPickerRows { background: white; }"));
    auto *rowsLayout = new QVBoxLayout(rowsWidget);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(2);
    for (const Pot &pot : m_pots) {
        auto *row = new Row(pot, rowsWidget);
        // The pot is captured by value, so the row carries its own copy. Every row must get this
        // handler, because highlight and clickRow call it without testing for an empty function.
        row->onClick = [this, pot] { select(pot); };
        rowsLayout->addWidget(row);
        m_rows.append(row);
    }
    // The content is stretched to the height of the view, so this takes up the spare room and
    // keeps a few remaining rows at the top.
    rowsLayout->addStretch(1);
    m_scroll->setWidget(rowsWidget);
    auto *listLayout = new QVBoxLayout(listArea);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(m_empty);
    listLayout->addWidget(m_scroll);
    layout->addWidget(listArea);

    auto *divider = new QFrame(panel);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(AppTheme::css(QStringLiteral("color: @sandLight;")));
    layout->addWidget(divider);

    auto *newPot = new QPushButton(LineIcons::plus(AppTheme::secondary), QStringLiteral("Nouveau pot"), panel);
    newPot->setObjectName(QStringLiteral("potPickerNewPot"));
    newPot->setCursor(Qt::PointingHandCursor);
    newPot->setStyleSheet(AppTheme::css(
        QStringLiteral("QPushButton { background: transparent; color: @secondary; text-align: left; padding: 8px 8px; }"
                       "QPushButton:hover, QPushButton:focus { background: @surfaceTint; }")));
    connect(newPot, &QPushButton::clicked, this, [this] { finishWith({PotPickerResult::Kind::NewPot, std::nullopt}); });
    layout->addWidget(newPot);

    auto *skip = new QPushButton(QStringLiteral("Passer"), panel);
    skip->setObjectName(QStringLiteral("potPickerSkip"));
    AppTheme::setRole(skip, AppTheme::Role::TextButton);
    // An empty result has kind None, which finishWith turns into a rejection.
    connect(skip, &QPushButton::clicked, this, [this] { finishWith({}); });
    m_confirm = new QPushButton(QStringLiteral("Confirmer"), panel);
    m_confirm->setObjectName(QStringLiteral("potPickerConfirm"));
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_selection)
            finishWith({PotPickerResult::Kind::Pot, m_selection});
    });
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(skip);
    actions->addWidget(m_confirm);
    layout->addLayout(actions);

    // The wrapped texts make the height depend on the width, so the width is settled first: a
    // window 1000 wide gives 720, one 600 wide gives 552. A negative height means the layout has
    // none to give for a width, and its size hint is used instead. The last limit leaves 32 pixels
    // of the window's height free.
    setPanelSizer([panel](QSize window) {
        const int width = qMax(0, qMin(720, window.width() - 48));
        int height = panel->layout()->totalHeightForWidth(width);
        if (height < 0)
            height = panel->layout()->totalSizeHint().height();
        return QSize(width, qMin(height, window.height() - 32));
    });
    setMainAction(m_confirm);
    setFocusProxy(m_search->lineEdit());
    // Row numbers here count the shown rows, not m_rows. When no shown row is selected, indexOf
    // looks for a null pointer and gives -1, which PickerKeys takes as "none": Down then goes to
    // the first row, and Return takes the first match once something is typed.
    new PickerKeys(m_search->lineEdit(), nullptr,
                   {.count = [this] { return int(shownRows().size()); },
                    .current = [this] { return shownRows().indexOf(selectedRow()); },
                    .setCurrent = [this](int row) { highlight(row); },
                    .take =
                        [this](int row) {
                            // Must come before the click: selecting the row is what enables
                            // m_confirm, and clicking a disabled button does nothing.
                            highlight(row);
                            m_confirm->click();
                        }});
    // Last, because it uses the label, the list and the button created above; it sets their first
    // state and checks the current pot's row.
    rebuildRows();
}

QList<PotPickerDialog::Row *> PotPickerDialog::shownRows() const
{
    QList<Row *> out;
    // Visibility is asked relative to a parent, not to the screen, so the answer also holds before
    // the dialog is opened.
    if (!m_scroll->isVisibleTo(panel()))
        return out;
    for (Row *row : m_rows)
        if (row->isVisibleTo(m_scroll))
            out.append(row);
    return out;
}

PotPickerDialog::Row *PotPickerDialog::selectedRow() const
{
    for (Row *row : m_rows)
        if (row->isSelected() && row->isVisibleTo(m_scroll))
            return row;
    return nullptr;
}

void PotPickerDialog::highlight(int shownIndex)
{
    const QList<Row *> rows = shownRows();
    if (shownIndex < 0 || shownIndex >= rows.size())
        return;
    Row *row = rows.at(shownIndex);
    // Goes through select and rebuildRows, which show and hide rows but never delete them, so the
    // pointer is still good for the scrolling below.
    row->onClick();
    m_scroll->ensureWidgetVisible(row, 0, 0);
}

QList<Pot> PotPickerDialog::filtered(const QList<Pot> &pots, const QString &searchText)
{
    const QString needle = normalizeForCompare(searchText);
    if (needle.isEmpty())
        return pots;
    QList<Pot> out;
    for (const Pot &pot : pots) {
        // Each field is tested alone against the whole text: "rond bleu" does not find a pot by
        // its form "rond" and its colour "bleu". A missing form or colour counts as empty and
        // cannot match, as the needle is not empty here.
        const bool hit = normalizeForCompare(pot.nom()).contains(needle)
            || normalizeForCompare(pot.forme().value_or(QString())).contains(needle)
            || normalizeForCompare(pot.couleur().value_or(QString())).contains(needle);
        if (hit)
            out.append(pot);
    }
    return out;
}

void PotPickerDialog::rebuildRows()
{
    QSet<QString> shown;
    for (const Pot &pot : filtered(m_pots, m_searchText))
        shown.insert(pot.uuid());
    // Pots are told apart by uuid; the first row of a uuid stands for it.
    QSet<QString> seen;
    int visible = 0;
    for (Row *row : m_rows) {
        // Tested before the uuid is added to seen, so that the first row of a uuid passes and a
        // later one is hidden.
        const bool show = shown.contains(row->uuid()) && !seen.contains(row->uuid());
        seen.insert(row->uuid());
        row->setVisible(show);
        row->setSelected(m_selection && m_selection->uuid() == row->uuid());
        visible += show ? 1 : 0;
    }
    m_empty->setVisible(visible == 0);
    m_scroll->setVisible(visible > 0);
    // Follows the selection, not the visible rows: a chosen pot can still be confirmed while the
    // search hides it.
    m_confirm->setEnabled(m_selection.has_value());
}

void PotPickerDialog::select(const Pot &pot)
{
    m_selection = pot;
    rebuildRows();
}

void PotPickerDialog::finishWith(PotPickerResult result)
{
    // Stored before closing, because accept and reject emit finished, whose handler reads m_result
    // at once.
    m_result = std::move(result);
    if (m_result.kind == PotPickerResult::Kind::None)
        reject();
    else
        accept();
}

QStringList PotPickerDialog::shownUuids() const
{
    QStringList out;
    for (Row *row : shownRows())
        out.append(row->uuid());
    return out;
}

bool PotPickerDialog::clickRow(const QString &potUuid)
{
    for (Row *row : shownRows()) {
        if (row->uuid() == potUuid) {
            // The click rebuilds the rows, but this loop runs over a list made beforehand and
            // returns straight away.
            row->onClick();
            return true;
        }
    }
    return false;
}

PotPickerDialog *showPotPickerDialog(QWidget *context, const QList<Pot> &pots, const std::optional<Pot> &current,
                                     std::function<void(const PotPickerResult &)> onResult)
{
    auto *dialog = new PotPickerDialog(context, pots, current);
    // With context as the receiver, Qt drops the connection when context is destroyed. The number
    // passed by the signal is ignored: result() here is the picker's own answer, which hides
    // QDialog's result code.
    QObject::connect(dialog, &QDialog::finished, context, [dialog, onResult](int) {
        // Escape and a click outside answer "nothing", as "Passer" does.
        if (onResult)
            onResult(dialog->result());
    });
    dialog->open();
    return dialog;
}

} // namespace ormelune
