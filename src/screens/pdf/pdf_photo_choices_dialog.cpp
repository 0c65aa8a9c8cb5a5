/*
 * Shows a work's pictures as a grid of tiles whose order and states the user changes before saving
 * or giving up. The changes are made in the dialog's own lists, and rebuild() then makes the tiles
 * anew from them, so the lists are the truth and the tiles a view. A tap on a tile opens the sheet
 * of states, a drop goes to dropPhoto(), and Alt with the arrows reaches movePhoto() through the
 * event filter. The caller gets nothing until it reads arrangement(), which it can do on
 * saveRequested.
 */
#include "screens/pdf/pdf_photo_choices_dialog.h"

#include "screens/pdf/pdf_editor_widgets.h"
#include "screens/pdf/pdf_photo_tile.h"
#include "widgets/cropped_pictures.h"
#include "widgets/picker_keys.h"
#include "widgets/ui_helpers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

using namespace PdfEditorWidgets;

PdfPhotoChoicesDialog::PdfPhotoChoicesDialog(const QString &workLabel, const QList<std::pair<QString, QString>> &photos,
                                             const std::optional<PdfTravailPhotoBlock> &stored, QWidget *context)
    : OverlayDialog(context)
{
    // The order given becomes the default one, to which a reset returns, and the keys of
    // m_pathByUuid tell which pictures still exist.
    for (const auto &[uuid, path] : photos) {
        m_pathByUuid.insert(uuid, path);
        m_defaultOrder.append(uuid);
    }
    // The stored lists are taken as they are and may name pictures that are gone; normalizeOrder()
    // sorts that out at the first rebuild.
    if (stored) {
        m_block = *stored;
        m_order = stored->order;
        m_before = stored->before;
        m_after = stored->after;
        m_hidden = stored->hidden;
    } else {
        m_order = m_defaultOrder;
    }

    setObjectName("pdfPhotoChoicesDialog");
    m_pictures = new CroppedPictures(this);
    // At most 900 by 700, with 32 kept free in each direction: a space of 1000 by 600 gives 900 by
    // 568.
    setPanelSizer([](QSize w) { return QSize(std::min(900, w.width() - 32), std::min(700, w.height() - 32)); });
    auto *layout = new QVBoxLayout(panel());
    layout->addWidget(boldLabel(QString::fromUtf8("Photos PDF — ") + workLabel, 16));
    auto *help =
        new QLabel("Clic ou Entrée → Normal / Avant / Après / Masquer. Glisser-déposer ou Alt+flèches → réordonner.");
    help->setObjectName("pdfPhotoHelp");
    help->setWordWrap(true);
    layout->addWidget(help);
    m_gridHost = new QWidget;
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setSpacing(8);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_area = scrolling(m_gridHost);
    m_area->setFocusPolicy(Qt::NoFocus); // the pictures take the keyboard, not their frame
    // The arrows walk the pictures; Return or Space opens a picture's choices.
    PickerKeys::arrowsWalk(m_gridHost);
    layout->addWidget(m_area, 1);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *reset = new QPushButton(QString::fromUtf8("↺ Réinitialiser (défaut)"));
    reset->setObjectName("pdfPhotoReset");
    reset->setFlat(true);
    auto *cancel = new QPushButton("Annuler");
    cancel->setObjectName("pdfPhotoCancel");
    cancel->setFlat(true);
    auto *save = new QPushButton("Enregistrer");
    save->setObjectName("pdfPhotoSave");
    setSaveAction(save);
    actions->addWidget(reset);
    actions->addWidget(cancel);
    actions->addWidget(save);
    layout->addLayout(actions);

    connect(reset, &QPushButton::clicked, this, [this] {
        // The reset changes the dialog's lists alone, so "Annuler" still undoes it. Saved, it
        // makes arrangement() return none.
        m_order = m_defaultOrder;
        m_before.clear();
        m_after.clear();
        m_hidden.clear();
        rebuild();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this] {
        // The lists are put in order here too, for a save pressed before the first rebuild has
        // run. The dialog stays open after the signal.
        normalizeOrder();
        Q_EMIT saveRequested();
    });
    // Opened, the keyboard waits on "Annuler" (never on the reset, which
    // Return would press) until the pictures are laid out, then goes to the
    // first of them unless it was moved meanwhile.
    cancel->setProperty("initialFocus", true);
    // The grid takes its columns from the shown width: laid out once open.
    QTimer::singleShot(0, this, [this, cancel] {
        rebuild();
        QWidget *first = m_order.isEmpty() ? nullptr : m_tiles.value(m_order.first());
        if (first && (!focusWidget() || focusWidget() == cancel))
            first->setFocus(Qt::OtherFocusReason);
    });
}

std::optional<PdfTravailPhotoBlock> PdfPhotoChoicesDialog::arrangement() const
{
    // None is a result here, not a failure. For pictures a, b, c by default, the order a, b, c
    // with no state gives none; the order b, a, c, or one picture hidden, gives a block.
    const bool isDefault = m_order == m_defaultOrder && m_before.isEmpty() && m_after.isEmpty() && m_hidden.isEmpty();
    if (isDefault)
        return std::nullopt;
    // m_block carries along what this dialog does not edit: maxImages goes out as it came in.
    return m_block.copyWith(m_order, m_before, m_after, m_hidden, m_block.maxImages);
}

// Leaves each known picture exactly once in m_order, which the tiles and the moves count on. With
// a default order of a, b, c and a stored one of c, x, a, c, the first loop keeps c, a and the
// second adds b: c, a, b.
void PdfPhotoChoicesDialog::normalizeOrder()
{
    QStringList kept;
    for (const QString &u : m_order)
        if (m_pathByUuid.contains(u) && !kept.contains(u))
            kept.append(u);
    for (const QString &u : m_defaultOrder)
        if (!kept.contains(u))
            kept.append(u);
    m_order = kept;
    for (QStringList *set : {&m_before, &m_after, &m_hidden}) {
        QStringList k;
        for (const QString &u : *set)
            if (m_pathByUuid.contains(u))
                k.append(u);
        *set = k;
    }
}

// The picture leaves the three lists before it joins one, so it has a single state afterwards.
// "normal", or any other word, leaves it in none. The caller has to redraw.
void PdfPhotoChoicesDialog::setPhotoState(const QString &uuid, const QString &state)
{
    m_before.removeAll(uuid);
    m_after.removeAll(uuid);
    m_hidden.removeAll(uuid);
    if (state == "before")
        m_before.append(uuid);
    else if (state == "after")
        m_after.append(uuid);
    else if (state == "hidden")
        m_hidden.append(uuid);
}

// Deletes the tiles and makes new ones, so it must not run while a tile is handling an event; the
// moves and drops put it off with a timer for that reason.
void PdfPhotoChoicesDialog::rebuild()
{
    normalizeOrder();
    UiHelpers::clearLayout(m_grid, UiHelpers::LayoutWidgets::DeleteNow);
    m_tiles.clear();
    const int avail = m_area->viewport()->width();
    const int cols = avail < 360 ? 2 : avail < 520 ? 3 : avail < 820 ? 4 : 5;
    // The 8 is the grid's spacing set in the constructor, and the two must change together. A
    // width of 600 gives 4 columns, cells of (600 - 24) / 4 = 144 and tiles 137 high. A width not
    // known yet, 0, falls back to 60.
    const int cellW = std::max(60, (avail - (cols - 1) * 8) / cols);
    for (int i = 0; i < m_order.size(); ++i) {
        const QString photo = m_order.at(i);
        auto *tile = new PdfPhotoTile(
            m_pathByUuid.value(photo), m_pictures, [this, photo] { openStateSheet(photo); },
            [this, photo](const QPoint &global) { dropPhoto(photo, global); });
        // The name carries the uuid: eventFilter() and dropPhoto() cut it back out after this same
        // prefix.
        tile->setObjectName("pdfPhotoTile_" + photo);
        // Alt with the arrows moves the picture rather than leaving the dialog.
        tile->setProperty("usesAltArrows", true);
        tile->installEventFilter(this);
        tile->setFixedHeight(int(cellW / 1.05));
        // Should a stored block list a picture as both, "Après" wins, as in the sheet of states.
        // The hidden mark is separate and can show beside a pill.
        const QString pill = m_after.contains(photo) ? QStringLiteral("Après")
            : m_before.contains(photo)               ? QStringLiteral("Avant")
                                                     : QString();
        tile->setState(pill, m_hidden.contains(photo));
        m_grid->addWidget(tile, i / cols, i % cols);
        // Shown now rather than at the layout's next turn: the keyboard may
        // be handed to it at once, and a control still hidden then would
        // lose it to the dialog's default.
        if (m_gridHost->isVisible())
            tile->show();
        m_tiles.insert(photo, tile);
    }
    for (int c = 0; c < cols; ++c)
        m_grid->setColumnStretch(c, 1);
    // An empty row below the tiles takes the spare height and keeps them at the top: 7 pictures in
    // 4 columns fill rows 0 and 1, and row 2 stretches.
    m_grid->setRowStretch(int(m_order.size() / cols) + 1, 1);
    m_gridHost->adjustSize();
}

void PdfPhotoChoicesDialog::openStateSheet(const QString &photo)
{
    auto *sheet = new OverlayDialog(this);
    sheet->setObjectName("pdfPhotoStateSheet");
    sheet->setPlacement(OverlayDialog::Placement::BottomSheet);
    sheet->setPanelSizer([](QSize) { return QSize(0, 230); });
    auto *sl = new QVBoxLayout(sheet->panel());
    const QString current = m_after.contains(photo) ? QStringLiteral("after")
        : m_before.contains(photo)                  ? QStringLiteral("before")
        : m_hidden.contains(photo)                  ? QStringLiteral("hidden")
                                                    : QStringLiteral("normal");
    const QList<std::pair<QString, QString>> states{{QString::fromUtf8("○  Normal"), "normal"},
                                                    {QString::fromUtf8("↑  Avant"), "before"},
                                                    {QString::fromUtf8("↓  Après"), "after"},
                                                    {QString::fromUtf8("⊘  Masquer"), "hidden"}};
    for (const auto &[text, state] : states) {
        auto *b = new QPushButton(text);
        b->setObjectName("pdfPhotoState_" + state);
        b->setFlat(true);
        b->setStyleSheet("text-align: left; padding: 8px;");
        // The button of the state in force is marked to have the keyboard first.
        b->setProperty("initialFocus", state == current);
        const QString s = state;
        connect(b, &QPushButton::clicked, sheet, [this, sheet, photo, s] {
            sheet->accept();
            setPhotoState(photo, s);
            // No wait is needed here: the click comes from a button of the sheet, not from a tile
            // about to be deleted.
            rebuild();
            // The keyboard stays on the picture just changed, once it is shown.
            if (QWidget *tile = m_tiles.value(photo))
                QTimer::singleShot(0, tile, [tile] { tile->setFocus(Qt::OtherFocusReason); });
        });
        sl->addWidget(b);
    }
    // The arrows walk the four choices; Return or Space takes one.
    PickerKeys::arrowsWalk(sheet->panel());
    sheet->open();
}

bool PdfPhotoChoicesDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->objectName().startsWith(QLatin1String("pdfPhotoTile_"))) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The arrows alone are left to the base class and the walk between tiles. Up and Down move
        // by one place like Left and Right, not by a row: in 4 columns, Alt+↑ on the picture at 5
        // takes it to 4.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier) {
            const QString photo = watched->objectName().mid(QStringLiteral("pdfPhotoTile_").size());
            switch (key->key()) {
            case Qt::Key_Left:
            case Qt::Key_Up: movePhoto(photo, -1); return true;
            case Qt::Key_Right:
            case Qt::Key_Down: movePhoto(photo, 1); return true;
            default: break;
            }
        }
    }
    return OverlayDialog::eventFilter(watched, event);
}

void PdfPhotoChoicesDialog::movePhoto(const QString &photo, int step)
{
    const qsizetype from = m_order.indexOf(photo);
    const qsizetype to = from + step;
    if (from < 0 || to < 0 || to >= m_order.size())
        return;
    // The list changes at once and just the drawing waits, so a second key pressed before the
    // redraw starts from the new place.
    m_order.move(from, to);
    // The tile is still handling its key: drawn again after.
    QTimer::singleShot(0, m_grid, [this, photo] {
        rebuild();
        if (QWidget *tile = m_tiles.value(photo)) {
            tile->setFocus(Qt::OtherFocusReason);
            m_area->ensureWidgetVisible(tile, 0, 8);
        }
    });
}

void PdfPhotoChoicesDialog::dropPhoto(const QString &photo, const QPoint &global)
{
    QString target;
    // The release point is in screen coordinates and is mapped into each tile to find the one
    // under it. A drop between tiles, outside the grid or on the picture itself changes nothing.
    for (int k = 0; k < m_grid->count(); ++k) {
        QWidget *w = m_grid->itemAt(k)->widget();
        if (w && w->rect().contains(w->mapFromGlobal(global)))
            target = w->objectName().mid(QStringLiteral("pdfPhotoTile_").size());
    }
    if (target.isEmpty() || target == photo)
        return;
    const qsizetype a = m_order.indexOf(photo);
    const qsizetype b = m_order.indexOf(target);
    if (a < 0 || b < 0)
        return;
    m_order.removeAt(a);
    // The picture lands just before the target either way; taking it out first shifts a later
    // target back by one. In p, q, r, s, dropping p on r has a = 0, b = 2 and inserts at 1: q, p,
    // r, s. Dropping s on q inserts at 1: p, s, q, r.
    m_order.insert(a < b ? b - 1 : b, photo);
    // The dragged tile is still handling its release: redraw after.
    QTimer::singleShot(0, m_grid, [this] { rebuild(); });
}

} // namespace ormelune
