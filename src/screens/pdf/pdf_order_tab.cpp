/*
 * Shows the sort modes as radio buttons and, below them, one line per chosen work, and turns what
 * the user does into signals. refresh() rebuilds the list from the rows it is given; nothing here
 * reorders or removes a line by itself, so a move or a removal shows once the receiver calls
 * refresh() again. In the custom mode the handle of a line calls back into the tab, which reads
 * the positions from the layout and emits lineMoved on the event loop's next turn.
 */
#include "screens/pdf/pdf_order_tab.h"

#include "models/tache_categorie.h"
#include "screens/pdf/pdf_editor_screen.h"
#include "screens/pdf/pdf_editor_widgets.h"
#include "utils/french_dates.h"
#include "widgets/app_theme.h"
#include "widgets/shown_text.h"
#include "widgets/ui_helpers.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <utility>

namespace ormelune {

using namespace PdfEditorWidgets;

namespace {

// The place of an entry in this table is also the id of its radio button and the number in its
// object name. The constructor, the click handler and refresh() go from mode to button and back
// through that index.
const QList<std::pair<PdfSortMode, QString>> &sortTiles()
{
    static const QList<std::pair<PdfSortMode, QString>> tiles{
        {PdfSortMode::dateDesc, QStringLiteral("Par date (récent → ancien)")},
        {PdfSortMode::dateAsc, QStringLiteral("Par date (ancien → récent)")},
        {PdfSortMode::typeThenDateDesc, QStringLiteral("Par catégorie puis date")},
        {PdfSortMode::custom, QStringLiteral("Personnalisé (glisser-déposer)")},
    };
    return tiles;
}

// A line of the custom order: dragging its handle moves it among its
// siblings, and so does Alt+↑/↓ while the handle has the keyboard; the list
// reports the move once the button is released or the key pressed.
class DragHandle : public QLabel
{
public:
    // Both callbacks receive the line, not the handle, because the line is what the list's layout
    // holds and can look up. The drop one also gets a height in the parent's coordinates, the step
    // one -1 or 1.
    DragHandle(QWidget *line, std::function<void(QWidget *, int)> dropped, std::function<void(QWidget *, int)> stepped)
        : QLabel(QString::fromUtf8("≡")), m_line(line), m_dropped(std::move(dropped)), m_stepped(std::move(stepped))
    {
        setCursor(Qt::OpenHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedWidth(24);
        setAlignment(Qt::AlignCenter);
        QFont f = font();
        f.setPixelSize(20);
        setFont(f);
        setStyleSheet(
            AppTheme::css(QStringLiteral("QLabel:focus { border: 2px solid @primary; border-radius: 4px; }")));
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        // Arrow keys can carry the keypad modifier on some platforms, so it is masked out before
        // the comparison. Alt with another modifier, such as Shift, does not match and goes on to
        // QLabel.
        if ((e->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier
            && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
            m_stepped(m_line, e->key() == Qt::Key_Up ? -1 : 1);
            e->accept();
            return;
        }
        QLabel::keyPressEvent(e);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // Taking the press makes Qt send the release to this handle as well, even when the pointer
        // is over another line by then. The line itself stays in place during the drag and is just
        // tinted.
        m_dragging = true;
        m_line->setStyleSheet(AppTheme::css(QStringLiteral("background: @tealBackground;")));
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (!m_dragging)
            return;
        m_dragging = false;
        m_line->setStyleSheet({});
        // The release comes in the handle's own coordinates. It is mapped to the parent of the
        // lines, the system their geometry() uses; the height may be negative or beyond the last
        // line.
        const QPoint inParent = mapTo(m_line->parentWidget(), e->position().toPoint());
        m_dropped(m_line, inParent.y());
    }

private:
    QWidget *m_line;
    std::function<void(QWidget *, int)> m_dropped;
    std::function<void(QWidget *, int)> m_stepped;
    bool m_dragging = false;
};

} // namespace

// Builds the part that stays: the radios, the hint and an empty list. The lines get a layout of
// their own, which refresh() can empty without touching the rest.
PdfOrderTab::PdfOrderTab(QWidget *parent) : QScrollArea(parent)
{
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(12, 12, 12, 90);
    auto *modes = card();
    auto *ml = new QVBoxLayout(modes);
    m_sortGroup = new QButtonGroup(this);
    for (int i = 0; i < sortTiles().size(); ++i) {
        // Qt reads a lone & in a button's text as the mark of a shortcut key; doubled, it is shown
        // as written.
        auto *radio = new QRadioButton(QString(sortTiles().at(i).second).replace("&", "&&"));
        radio->setObjectName(QStringLiteral("pdfSortMode%1").arg(i));
        m_sortGroup->addButton(radio, i);
        ml->addWidget(radio);
    }
    // idClicked answers a click, not setChecked, so the ticks set by refresh() do not come back as
    // a choice of the user.
    connect(m_sortGroup, &QButtonGroup::idClicked, this,
            [this](int id) { Q_EMIT sortModeChosen(sortTiles().at(id).first); });
    l->addWidget(modes);
    l->addSpacing(10);
    m_customHint = new QLabel(QStringLiteral("Glisser-déposer ou Alt+↑/↓ → réordonner."));
    m_customHint->setObjectName("pdfOrderHint");
    m_customHint->setWordWrap(true);
    AppTheme::setRole(m_customHint, AppTheme::Role::Secondary);
    m_customHint->hide();
    l->addWidget(m_customHint);
    auto *orderList = new QWidget;
    m_orderListLayout = new QVBoxLayout(orderList);
    m_orderListLayout->setContentsMargins(0, 0, 0, 0);
    m_orderListLayout->setSpacing(4);
    l->addWidget(orderList);
    l->addStretch();
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setWidget(content);
}

void PdfOrderTab::refresh(PdfSortMode mode, const QList<TravailWithType> &rows, bool nothingSelected)
{
    // The old lines must be gone before the new ones are named: the same uuids give the same
    // object names, and the findChild at the end could otherwise return an old handle.
    UiHelpers::clearLayout(m_orderListLayout, UiHelpers::LayoutWidgets::DeleteNow);
    // A mode that is not in the table gives -1, which matches no button id, and the radios are
    // then all left unticked.
    const int modeIndex = [mode] {
        for (int i = 0; i < sortTiles().size(); ++i)
            if (sortTiles().at(i).first == mode)
                return i;
        return -1;
    }();
    // An exclusive group refuses to untick its ticked button, so the rule is lifted while the
    // ticks are set one by one.
    m_sortGroup->setExclusive(false);
    for (QAbstractButton *b : m_sortGroup->buttons())
        b->setChecked(m_sortGroup->id(b) == modeIndex);
    m_sortGroup->setExclusive(true);

    // Taken and cleared at once, even when the list turns out empty below, so that the request
    // serves one refresh and a later one does not pull the keyboard back here.
    const QString focusAfter = std::exchange(m_focusAfterRefresh, QString());
    m_customHint->setVisible(mode == PdfSortMode::custom && !nothingSelected && !rows.isEmpty());
    if (nothingSelected || rows.isEmpty()) {
        auto *empty = new QLabel("Aucune intervention sélectionnée.");
        empty->setObjectName("pdfOrderEmpty");
        empty->setAlignment(Qt::AlignCenter);
        m_orderListLayout->addWidget(empty);
        return;
    }
    const bool custom = mode == PdfSortMode::custom;
    for (int i = 0; i < rows.size(); ++i) {
        const TravailWithType &row = rows.at(i);
        // A copy, because the callbacks below run long after this call, when the caller's list may
        // be gone.
        const QString uuid = row.travailUuid;
        auto *line = card();
        line->setObjectName("pdfOrderLine_" + uuid);
        auto *ll = new QHBoxLayout(line);
        ll->setContentsMargins(8, 4, 8, 4);
        const QString title =
            travailLabel(row) + QString::fromUtf8(" — ") + FrenchDates::day(PdfEditorScreen::doneDateOrPlanned(row));
        if (custom) {
            auto *handle = new DragHandle(
                line,
                [this](QWidget *dragged, int y) {
                    const int from = m_orderListLayout->indexOf(dragged);
                    int to = m_orderListLayout->count() - 1;
                    for (int k = 0; k < m_orderListLayout->count(); ++k) {
                        QWidget *w = m_orderListLayout->itemAt(k)->widget();
                        if (w && y < w->geometry().bottom()) {
                            to = k;
                            break;
                        }
                    }
                    const int target = std::max(0, to);
                    // The handle is still inside its mouse release, and a refresh() in answer to
                    // the signal would delete it, so the signal waits for the next turn. A drop on
                    // the line itself is reported too, with equal positions.
                    QTimer::singleShot(0, this, [this, from, target] { Q_EMIT lineMoved(from, target); });
                },
                [this, uuid](QWidget *moved, int step) {
                    const int from = m_orderListLayout->indexOf(moved);
                    // Alt+↑ on the first line gives -1 and Alt+↓ on the last gives the count: both
                    // stop here, with no signal and no focus request left behind.
                    const int to = from + step;
                    if (from < 0 || to < 0 || to >= m_orderListLayout->count())
                        return;
                    // The list is built again from the move: the keyboard
                    // stays on the line moved.
                    m_focusAfterRefresh = uuid;
                    QTimer::singleShot(0, this, [this, from, to] { Q_EMIT lineMoved(from, to); });
                });
            handle->setObjectName("pdfOrderHandle_" + uuid);
            handle->setAccessibleName(QStringLiteral("Déplacer « %1 »").arg(title));
            handle->setToolTip(QStringLiteral("Glisser-déposer ou Alt+↑/↓ pour déplacer"));
            ll->addWidget(handle);
        } else {
            auto *number = boldLabel(QString::number(i + 1));
            number->setFixedWidth(28);
            number->setAlignment(Qt::AlignCenter);
            ll->addWidget(number);
        }
        auto *texts = new QVBoxLayout;
        // The label shows the head of the title, while the handle's accessible name above keeps it
        // whole.
        auto *titleLabel = new QLabel(ShownText::head(title, ShownText::kMostOnOneLine));
        titleLabel->setObjectName("pdfOrderTitle_" + uuid);
        // By default a QLabel guesses whether its text is rich text, and a title holding tags
        // would be rendered instead of shown as typed.
        titleLabel->setTextFormat(Qt::PlainText);
        titleLabel->setWordWrap(true);
        texts->addWidget(titleLabel);
        const QString cat = row.tacheCategorie;
        if (!cat.trimmed().isEmpty()) {
            auto *c = new QLabel(TacheCategorie::label(cat));
            c->setTextFormat(Qt::PlainText);
            AppTheme::setRole(c, AppTheme::Role::Secondary);
            texts->addWidget(c);
        }
        ll->addLayout(texts, 1);
        auto *remove = new QToolButton;
        remove->setObjectName("pdfOrderRemove_" + uuid);
        remove->setText(custom ? QString::fromUtf8("✕") : QString::fromUtf8("⊖"));
        remove->setToolTip(custom ? "Retirer" : "Retirer de la sélection");
        // The button clicked is part of the line that a refresh() would delete, hence the wait
        // here as well.
        connect(remove, &QToolButton::clicked, this,
                [this, uuid] { QTimer::singleShot(0, this, [this, uuid] { Q_EMIT removeRequested(uuid); }); });
        ll->addWidget(remove);
        m_orderListLayout->addWidget(line);
    }
    if (!focusAfter.isEmpty()) {
        // Handles exist in the custom mode alone, and the moved work may have left the rows: when
        // none is found, the keyboard stays where it is.
        if (auto *handle = findChild<QWidget *>("pdfOrderHandle_" + focusAfter)) {
            // Shown now rather than at the layout's next turn: a control
            // still hidden would not take the keyboard.
            if (isVisible())
                handle->parentWidget()->show();
            handle->setFocus(Qt::OtherFocusReason);
            ensureWidgetVisible(handle);
        }
    }
}

} // namespace ormelune
