/*
 * Builds the page of one library document: header, optional description, reading status and
 * species references, drawn from the row copy in m_doc and the list in m_refs. load() reads the
 * references and ends in rebuild(), which throws the cards away and makes them again, so a change
 * to either member shows in the cards after one of these two calls. Changes to the document's own
 * fields go to the service through write(), and m_doc takes the new value once that has succeeded.
 * The four edit fields are made once and moved in and out of the cards, which keeps their text
 * across rebuilds. The reader is pushed as a further page, and its return callback fetches the row
 * again before reloading.
 */
#include "screens/library/document_detail_screen.h"

#include "models/espece.h"
#include "repositories/biblio_document_repository.h"
#include "repositories/document_topic_repository.h"
#include "repositories/espece_repository.h"
#include "screens/library/document_reader_screen.h"
#include "services/library/biblio_document_service.h"
#include "services/library/document_topics.h"
#include "services/photos/app_image_provider.h"
#include "storage/text_bounds.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/bounded_text_edit.h"
#include "widgets/button_fit.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/floating_button_stack.h"
#include "widgets/labelled_field.h"
#include "widgets/library_look.h"
#include "widgets/line_icons.h"
#include "widgets/long_text_view.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/shown_text.h"
#include "widgets/snack_bar.h"
#include "widgets/ui_helpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

namespace {

// Blank text becomes nullopt, so an optional field holding just spaces is stored like one left
// empty: "  livre " gives "livre", "   " gives no value.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

QLabel *label(const QString &text, const QString &style, QWidget *parent)
{
    // A title or an author stored long before its field had a bound is shown
    // by its beginning: a word-wrapped label lays its whole text out.
    auto *l = new QLabel(ShownText::head(text, ShownText::kMostOnOneLine), parent);
    // Titles, authors and notes are free text: without this, QLabel guesses the format and would
    // read something like "<b>" as markup.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(style);
    l->setWordWrap(true);
    return l;
}

QFrame *card(QWidget *parent, const QString &name)
{
    auto *c = new QFrame(parent);
    c->setObjectName(name);
    // The rule names the object because QLabel is itself a QFrame: a bare QFrame rule would also
    // draw the white box and border around the labels inside the card. The name in the selector
    // must stay equal to the object name set above.
    c->setStyleSheet(
        AppTheme::css(
            QStringLiteral("QFrame#%1 { background: white; border: 1px solid @divider; border-radius: 10px; }"))
            .arg(name));
    // The card may not grow past its size hint, so spare height goes to the stretch at the end of
    // the column instead of inflating the cards.
    c->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return c;
}

// The thumbnail filling 80 × 110 with 8 px corners, or the PDF placeholder.
QPixmap headerThumbnail(const QString &path, qreal dpr)
{
    // The box is in logical pixels. The pixmap holds box × dpr real ones, 160 × 220 at a ratio of
    // 2, and with the ratio set on it all the drawing below still counts in 80 × 110.
    const QSize box(80, 110);
    QPixmap pm(box * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The size asked for has the same 8:11 shape as the box and is four times as large each way,
    // which leaves detail for screens with a high pixel ratio. An empty path skips the provider
    // and ends in the placeholder below.
    const QImage image = path.isEmpty() ? QImage() : AppImageProvider::instance().image(path, QSize(320, 440));
    if (image.isNull()) {
        LibraryLook::paintPdfPlaceholder(p, QRectF(QPointF(0, 0), QSizeF(box)), 36, 8);
        return pm;
    }
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), 8, 8);
    p.setClipPath(clip);
    // The image covers the box and what sticks out is cut evenly by the clip. A 300 × 300 image
    // scales to 110 × 110 and is drawn from x = (80 - 110) / 2 = -15, losing 15 px at the left and
    // at the right.
    const QSizeF s = QSizeF(image.size()).scaled(QSizeF(box), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(QPointF((box.width() - s.width()) / 2, (box.height() - s.height()) / 2), s), image);
    return pm;
}

} // namespace

// Makes the parts that live as long as the page: app bar buttons, edit fields, scroll area and
// read button. The cards are left to rebuild(). The document is copied into m_doc, so later
// changes to the caller's object are not seen here.
DocumentDetailScreen::DocumentDetailScreen(const BiblioDocument &document, QWidget *parent)
    : ScreenPage(document.title, parent), m_doc(document)
{
    setObjectName(QStringLiteral("documentDetailScreen"));

    m_favoriteButton = new QToolButton(this);
    m_favoriteButton->setObjectName(QStringLiteral("favoriteButton"));
    m_favoriteButton->setIconSize(QSize(22, 22));
    connect(m_favoriteButton, &QToolButton::clicked, this, &DocumentDetailScreen::toggleFavorite);
    addAppBarAction(m_favoriteButton);

    m_editButton = new QToolButton(this);
    m_editButton->setObjectName(QStringLiteral("editButton"));
    m_editButton->setIconSize(QSize(22, 22));
    // One button starts the editing and stores it; m_editing is looked at when the click comes, so
    // nothing is reconnected. A refused or failed save leaves m_editing true, and the next click
    // tries to save again.
    connect(m_editButton, &QToolButton::clicked, this, [this] {
        if (m_editing)
            saveEdits();
        else
            startEditing();
    });
    addAppBarAction(m_editButton);

    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("documentMenuButton"));
    m_menuButton->setIcon(LibraryLook::moreVertical(Qt::white));
    m_menuButton->setIconSize(QSize(22, 22));
    m_menuButton->setToolTip(QStringLiteral("Plus d’actions"));
    // The menu opens on the press itself, so the button needs no clicked connection. The style
    // below removes the small arrow Qt adds to a button that has a menu.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto *menu = new QMenu(m_menuButton);
    QAction *del = menu->addAction(LibraryLook::bin(AppTheme::error), QStringLiteral("Supprimer"));
    del->setObjectName(QStringLiteral("deleteDocumentAction"));
    connect(del, &QAction::triggered, this, &DocumentDetailScreen::deleteDocument);
    m_menuButton->setMenu(menu);
    addAppBarAction(m_menuButton);

    // Filled once from the document; unsaved text is dropped with the page.
    const auto bounded = [this](const QString &label, const QString &tableColumn, const QString &text) {
        // The bound is looked up by the table column the value is stored in, so a field and its
        // column name have to be changed together.
        auto *edit = new BoundedLineEdit(label, TextBounds::of(tableColumn), this);
        edit->setStoredText(text);
        return edit;
    };
    m_titleEdit = bounded(QStringLiteral("Titre"), QStringLiteral("documents.title"), m_doc.title);
    m_titleEdit->setObjectName(QStringLiteral("titleField"));
    m_authorEdit =
        bounded(QStringLiteral("Auteur"), QStringLiteral("documents.author"), m_doc.author.value_or(QString()));
    m_authorEdit->setObjectName(QStringLiteral("authorField"));
    m_categoryEdit = bounded(QStringLiteral("Catégorie"), QStringLiteral("documents.doc_category"),
                             m_doc.docCategory.value_or(QString()));
    m_categoryEdit->setObjectName(QStringLiteral("categoryField"));
    m_descEdit = new BoundedTextEdit(QStringLiteral("Description"), this,
                                     TextBounds::of(QStringLiteral("documents"), QStringLiteral("description")));
    m_descEdit->setStoredText(m_doc.description.value_or(QString()));
    m_descEdit->setObjectName(QStringLiteral("descriptionField"));
    m_descEdit->setFixedHeight(80);
    // The fields are children of the page but sit in no layout yet: left visible, they would be
    // drawn over one another in its top left corner. buildInfoCard() shows them when editing
    // starts.
    for (QWidget *w : std::initializer_list<QWidget *>{m_titleEdit, m_authorEdit, m_categoryEdit, m_descEdit})
        w->hide();

    auto *scroll = new QScrollArea(body());
    scroll->setObjectName(QStringLiteral("documentScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(scroll);
    m_content->setObjectName(QStringLiteral("documentContent"));
    m_column = new QVBoxLayout(m_content);
    // The read button is in no layout of this column but floats over it; the 80 px at the bottom
    // give the last card room to scroll clear of it.
    m_column->setContentsMargins(14, 14, 14, 80);
    m_column->setSpacing(0);
    scroll->setWidget(m_content);
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    auto *fabs = new FloatingButtonStack(body());
    m_readButton = fabs->addButton(LineIcons::openBook(Qt::white), QStringLiteral("Lire"), AppTheme::secondary,
                                   QStringLiteral("Lire"));
    m_readButton->setObjectName(QStringLiteral("readButton"));
    connect(m_readButton, &QPushButton::clicked, this, &DocumentDetailScreen::openReader);

    // Has to stay last: load() ends in rebuild(), which uses the column, the four fields, the app
    // bar buttons and the read button made above.
    load();
}

// Turns the two page fields into a range and reports problems as short texts instead of throwing.
// Both fields are examined even when the first is wrong, so both errors can show at once. With 100
// pages, "12" and "" give 12 to 12, "12" and "10" give the end error "≥ 12", and "5" and "120"
// give "≤ 100".
DocumentDetailScreen::PageRange DocumentDetailScreen::readPageRange(const QString &startText, const QString &endText,
                                                                    std::optional<qint64> pageCount)
{
    PageRange r;
    // A page count that is absent, zero or negative sets no upper limit.
    const bool known = pageCount && *pageCount > 0;
    bool startOk = false;
    const QString s = startText.trimmed();
    if (s.isEmpty()) {
        r.startError = QStringLiteral("Requis");
    } else {
        // toLongLong() fails on letters and also on numbers too large for 64 bits; both end as
        // "Nombre".
        r.start = s.toLongLong(&startOk);
        if (!startOk)
            r.startError = QStringLiteral("Nombre");
        else if (r.start < 1)
            r.startError = QStringLiteral("≥ 1");
        else if (known && r.start > *pageCount)
            r.startError = QStringLiteral("≤ %1").arg(*pageCount);
    }
    const QString e = endText.trimmed();
    if (e.isEmpty()) {
        // An empty end means a single page. The start is copied even if it was refused above; its
        // own error is still set in that case.
        r.end = r.start;
        return r;
    }
    bool endOk = false;
    r.end = e.toLongLong(&endOk);
    // A start that could be read sets the lower limit of the end, but never below 1: a start of 0
    // or -3 still asks for "≥ 1". If the start is no number, the end is held against 1 and the
    // page count alone.
    if (!endOk)
        r.endError = QStringLiteral("Nombre");
    else if (startOk && r.end < qMax<qint64>(1, r.start))
        r.endError = QStringLiteral("≥ %1").arg(qMax<qint64>(1, r.start));
    else if (r.end < 1)
        r.endError = QStringLiteral("≥ 1");
    else if (known && r.end > *pageCount)
        r.endError = QStringLiteral("≤ %1").arg(*pageCount);
    return r;
}

// Keeps the references that name a species and leaves the others out; buildRefTile() relies on
// this when it dereferences the species uuid. The page is rebuilt whether or not the read
// succeeded, so a failure shows in the references card while the rest stays usable.
void DocumentDetailScreen::load()
{
    try {
        QList<DocumentTopic> refs;
        for (const DocumentTopic &t : DocumentTopicRepository::instance().fetchByDocument(m_doc.uuid()))
            if (t.especeUuid())
                refs.append(t);
        // Assigned once the whole read has succeeded, so a failure midway does not leave a
        // half-filled list.
        m_refs = refs;
        m_loadError.clear();
    } catch (const std::exception &e) {
        m_loadError = tellFailure(this, {QStringLiteral("Erreur : "), FailedAction::Read}, e);
    }
    rebuild();
}

// Fits the title again when its label changes width. The filter is installed by fitTitle(), and
// the event is passed on to the base class in either case, so the label still handles its own
// resize.
bool DocumentDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched->objectName() == QLatin1String("appBarTitle"))
        fitTitle();
    return ScreenPage::eventFilter(watched, event);
}

// A long title is cut with an ellipsis on one line instead of widening the
// window.
void DocumentDetailScreen::fitTitle()
{
    auto *label = findChild<QLabel *>(QStringLiteral("appBarTitle"));
    if (!label)
        return;
    // Every resize of the title fits it again, the one of the first display
    // included (installing the filter again keeps a single one).
    label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
    // With the Ignored policy set above, the layout may now make the label narrower than its text,
    // which is what leaves the elision a real width to work with.
    label->setMinimumWidth(0);
    label->installEventFilter(this);
    // The tooltip gives back the part of the title that the ellipsis hides.
    label->setToolTip(ShownText::head(m_doc.title, ShownText::kMostOnOneLine));
    // A label that has not been laid out may still have no width; 200 px serves until its first
    // resize brings the fitting round again.
    const int width = label->width() > 0 ? label->width() : 200;
    setTitle(ShownText::elided(label->fontMetrics(), m_doc.title, width));
}

// Brings the app bar and the read button in line with m_doc and m_editing. rebuild() ends with it,
// and toggleFavorite() calls it alone.
void DocumentDetailScreen::refreshAppBar()
{
    fitTitle();
    m_favoriteButton->setIcon(
        LibraryLook::star(m_doc.isFavorite ? LibraryLook::kAmber : QColor(Qt::white), m_doc.isFavorite));
    m_favoriteButton->setToolTip(m_doc.isFavorite ? QStringLiteral("Retirer des favoris")
                                                  : QStringLiteral("Ajouter aux favoris"));
    m_editButton->setIcon(m_editing ? LineIcons::check(Qt::white) : LineIcons::pencil(Qt::white));
    m_editButton->setToolTip(m_editing ? QStringLiteral("Enregistrer") : QStringLiteral("Modifier"));
    // While the document is edited, Ctrl+S stores it.
    setKeyAction(KeyAction::Save, m_editing ? m_editButton : nullptr);
    // Having reached page 1 does not count as something to resume: a last page of 0 or 1 gives
    // "Lire", 12 gives "Reprendre p.12".
    m_readButton->setText(m_doc.lastPage() < 2 ? QStringLiteral("Lire")
                                               : QStringLiteral("Reprendre p.%1").arg(m_doc.lastPage()));
    m_readButton->adjustSize();
    // The new text changes the width of the button, so the stack around it has to be resized too.
    // The call is queued so that the size hint is read after this pass has finished, and it is
    // dropped if the stack is destroyed first.
    if (auto *stack = qobject_cast<FloatingButtonStack *>(m_readButton->parentWidget()))
        QMetaObject::invokeMethod(
            stack, [stack] { stack->resize(stack->sizeHint()); }, Qt::QueuedConnection);
}

// Makes the cards anew from m_doc, m_refs, m_loadError and m_editing, so those must be up to date
// before the call. No card is updated in place.
void DocumentDetailScreen::rebuild()
{
    // The edit fields outlive the cards they sit in.
    for (QWidget *w : std::initializer_list<QWidget *>{m_titleEdit, m_authorEdit, m_categoryEdit, m_descEdit}) {
        w->hide();
        // Must come before the layout is cleared: a field still inside the old info card would be
        // deleted with it, leaving its member pointing at freed memory.
        w->setParent(this);
    }
    UiHelpers::clearLayout(m_column, UiHelpers::LayoutWidgets::DeleteNow);
    m_column->addWidget(buildHeader());
    m_column->addSpacing(16);
    // Without a card the gap below it is left out too, so the status card moves up instead of
    // leaving a double space.
    if (QWidget *info = buildInfoCard()) {
        m_column->addWidget(info);
        m_column->addSpacing(12);
    }
    m_column->addWidget(buildStatusCard());
    m_column->addSpacing(12);
    m_column->addWidget(buildReferencesCard());
    m_column->addSpacing(24);
    m_column->addStretch();
    refreshAppBar();
}

// Shows the stored values even while the fields are being edited, since it reads m_doc and not the
// editors. Author, category and page count take no room when they are missing.
QWidget *DocumentDetailScreen::buildHeader()
{
    auto *header = new QWidget(m_content);
    header->setObjectName(QStringLiteral("documentHeader"));
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto *thumb = new QLabel(header);
    thumb->setObjectName(QStringLiteral("documentThumbnail"));
    thumb->setFixedSize(80, 110);
    // A document without a thumbnail passes an empty path, which draws the placeholder.
    thumb->setPixmap(headerThumbnail(m_doc.thumbnailPath().value_or(QString()), devicePixelRatioF()));
    row->addWidget(thumb, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = label(
        m_doc.title, AppTheme::css(QStringLiteral("font-size: @fontSubtitle; font-weight: bold; color: @textPrimary;")),
        header);
    title->setObjectName(QStringLiteral("documentTitle"));
    texts->addWidget(title);
    if (m_doc.author && !m_doc.author->isEmpty()) {
        auto *author = label(*m_doc.author,
                             AppTheme::css(QStringLiteral("font-size: @fontCaption; color: @textSecondary;")), header);
        author->setObjectName(QStringLiteral("documentAuthor"));
        texts->addWidget(author);
    }
    if (m_doc.docCategory && !m_doc.docCategory->isEmpty()) {
        auto *chip = new QLabel(ShownText::head(*m_doc.docCategory, ShownText::kMostOnOneLine), header);
        chip->setObjectName(QStringLiteral("categoryChip"));
        chip->setTextFormat(Qt::PlainText);
        chip->setStyleSheet(AppTheme::css(QStringLiteral(
            "font-size: @fontTiny; color: @indigo; background: @indigoBackground; border: 1px solid @indigoLight;"
            " border-radius: 4px; padding: 2px 6px;")));
        // Left alignment keeps the chip as wide as its text; without it the coloured background
        // would stretch across the column.
        texts->addWidget(chip, 0, Qt::AlignLeft);
    }
    if (m_doc.pageCount()) {
        auto *pages = label(countText(*m_doc.pageCount(), QStringLiteral("page")),
                            AppTheme::css(QStringLiteral("font-size: @fontSmall; color: @textMuted;")), header);
        pages->setObjectName(QStringLiteral("pageCountLabel"));
        texts->addWidget(pages);
    }
    texts->addStretch();
    row->addLayout(texts, 1);
    return header;
}

// Returns null when there is nothing to show: no description and no editing in progress. While
// editing the card is always made, because it holds the four fields, the title included.
QWidget *DocumentDetailScreen::buildInfoCard()
{
    if (!m_editing && (!m_doc.description || m_doc.description->isEmpty()))
        return nullptr;
    auto *c = card(m_content, QStringLiteral("infoCard"));
    auto *l = new QVBoxLayout(c);
    l->setContentsMargins(14, 12, 14, 12);
    l->setSpacing(AppTheme::kGap);
    if (m_editing) {
        const struct
        {
            const char *text;
            QWidget *editor;
        } fields[] = {
            {"Titre *", m_titleEdit},
            {"Auteur", m_authorEdit},
            {"Catégorie (ex : livre, magazine…)", m_categoryEdit},
            {"Description", m_descEdit},
        };
        for (const auto &f : fields) {
            // The captions are plain char literals with accents and an ellipsis, hence the
            // explicit UTF-8 decoding.
            auto *caption =
                label(QString::fromUtf8(f.text),
                      AppTheme::css(QStringLiteral("font-size: @fontSmall; color: @textSecondary; border: none;")), c);
            l->addWidget(caption);
            // Moves the long-lived field into this card. Qt hides a widget whose parent changes,
            // so the show() that follows is needed even for a field that was visible before.
            f.editor->setParent(c);
            f.editor->show();
            l->addWidget(f.editor);
        }
    } else {
        // A description is sure to exist here: the test at the top has already returned for a
        // document without one that is not being edited.
        auto *desc = new LongTextView(*m_doc.description, c);
        desc->label()->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontCaption; border: none;")));
        desc->label()->setObjectName(QStringLiteral("descriptionLabel"));
        l->addWidget(desc);
    }
    return c;
}

// Three status chips, and below them the progress, which appears for a document being read whose
// percentage can be worked out.
QWidget *DocumentDetailScreen::buildStatusCard()
{
    auto *c = card(m_content, QStringLiteral("statusCard"));
    auto *l = new QVBoxLayout(c);
    l->setContentsMargins(14, 12, 14, 12);
    l->setSpacing(AppTheme::kGap);
    l->addWidget(label(QStringLiteral("Statut de lecture"),
                       AppTheme::css(QStringLiteral("font-size: @fontBody; font-weight: bold; border: none;")), c));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(AppTheme::kGap);
    for (ReadStatus s : {ReadStatus::toRead, ReadStatus::reading, ReadStatus::done}) {
        auto *chip = new QPushButton(LibraryLook::statusText(s), c);
        chip->setObjectName(QStringLiteral("statusChip_") + ReadStatusExt::value(s));
        chip->setCheckable(true);
        // The chips form no exclusive group: a click toggles the clicked one and leaves its
        // neighbours alone. Exactly one is checked because setStatus() rebuilds the card from
        // m_doc after each click.
        chip->setChecked(m_doc.status == s);
        chip->setCursor(Qt::PointingHandCursor);
        const QString color = LibraryLook::statusColor(s).name();
        chip->setStyleSheet(
            AppTheme::css(
                QStringLiteral(
                    "QPushButton { background: white; color: @textStrong; border: 1px solid @border; border-radius: "
                    "14px;"
                    " padding: 4px 14px; font-size: @fontSmall; min-height: 20px; }"
                    "QPushButton:checked { background: %1; color: white; border-color: %1; font-weight: 600; }"))
                .arg(color));
        // The checked style uses weight 600, wider than the plain text, so the room for it is set
        // aside beforehand.
        ButtonFit::reserveCheckedWeight(chip, QFont::DemiBold);
        connect(chip, &QPushButton::clicked, this, [this, s] { setStatus(s); });
        chips->addWidget(chip);
    }
    chips->addStretch();
    l->addLayout(chips);
    const auto percent = m_doc.progressPercent();
    if (m_doc.status == ReadStatus::reading && percent) {
        auto *row = new QHBoxLayout;
        auto *bar = new QProgressBar(c);
        bar->setObjectName(QStringLiteral("readingProgress"));
        bar->setRange(0, 100);
        bar->setValue(int(*percent));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        bar->setStyleSheet(
            AppTheme::css(QStringLiteral("QProgressBar { background: @subtle; border: none; border-radius: 3px; }"
                                         "QProgressBar::chunk { background: @warningLight; border-radius: 3px; }")));
        row->addWidget(bar, 1);
        // The second percent sign has no digit after it, so arg() leaves it as it is: 42 reads
        // "42%".
        auto *pct = label(QStringLiteral("%1%").arg(*percent),
                          AppTheme::css(QStringLiteral("font-size: @fontSmall; border: none;")), c);
        pct->setObjectName(QStringLiteral("readingPercent"));
        // label() turns word wrap on; beside the stretching bar the short text has to stay on one
        // line.
        pct->setWordWrap(false);
        row->addWidget(pct);
        l->addLayout(row);
        // No page drawn yet: there is no last page to name.
        if (m_doc.lastPage() >= 1) {
            auto *last =
                label(QStringLiteral("Dernière page : %1").arg(m_doc.lastPage()),
                      AppTheme::css(QStringLiteral("font-size: @fontTiny; color: @textMuted; border: none;")), c);
            last->setObjectName(QStringLiteral("lastPageLabel"));
            l->addWidget(last);
        }
    }
    return c;
}

// Shows one of three things: the load error, a line saying there are no references, or the tiles.
// The error is tested first, because after a failed read m_refs may be empty or out of date and
// "Aucune référence." could be untrue.
QWidget *DocumentDetailScreen::buildReferencesCard()
{
    auto *c = card(m_content, QStringLiteral("referencesCard"));
    auto *l = new QVBoxLayout(c);
    l->setContentsMargins(14, 8, 8, 12);
    l->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->addWidget(label(QStringLiteral("Références espèces"),
                          AppTheme::css(QStringLiteral("font-size: @fontBody; font-weight: bold; border: none;")), c),
                    1);
    auto *add = new QPushButton(LineIcons::plus(AppTheme::secondary), QStringLiteral("Ajouter"), c);
    add->setObjectName(QStringLiteral("addReferenceButton"));
    add->setStyleSheet(AppTheme::css(
        QStringLiteral("QPushButton { background: transparent; color: @secondary; border: none; padding: 6px 8px; }"
                       "QPushButton:hover { background: @surfaceTint; }")));
    connect(add, &QPushButton::clicked, this, [this] { openAddReferenceDialog(); });
    head->addWidget(add);
    l->addLayout(head);
    if (!m_loadError.isEmpty()) {
        l->addWidget(label(m_loadError,
                           AppTheme::css(QStringLiteral("font-size: @fontCaption; color: @error; border: none;")), c));
    } else if (m_refs.isEmpty()) {
        auto *none =
            label(QStringLiteral("Aucune référence."),
                  AppTheme::css(QStringLiteral("font-size: @fontCaption; color: @textHint; border: none;")), c);
        none->setObjectName(QStringLiteral("noReferences"));
        l->addWidget(none);
    } else {
        for (const DocumentTopic &ref : m_refs)
            l->addWidget(buildRefTile(ref));
    }
    return c;
}

QWidget *DocumentDetailScreen::buildRefTile(const DocumentTopic &ref)
{
    // The content widget is the parent just for the moment; adding the tile to the layout of the
    // references card hands it over to that card.
    auto *tile = new QWidget(m_content);
    tile->setObjectName(QStringLiteral("reference_") + ref.uuid());
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    // The end is written when it lies beyond the start: 12 to 12 reads "p.12", 12 to 15 reads
    // "p.12–15".
    QString pages = QStringLiteral("p.%1").arg(ref.pageStart());
    if (ref.pageStart() < ref.pageEnd())
        pages += QStringLiteral("–%1").arg(ref.pageEnd());
    auto *badge = new QLabel(pages, tile);
    badge->setObjectName(QStringLiteral("referencePages"));
    badge->setStyleSheet(AppTheme::css(
        QStringLiteral("font-size: @fontTiny; font-weight: bold; color: @tealDark; background: @tealBackground;"
                       " border: 1px solid @tealLight; border-radius: 4px; padding: 2px 6px;")));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    // The species uuid is dereferenced without a test, which holds because load() keeps no
    // reference without one.
    auto *name = label(especeNom(*ref.especeUuid()),
                       AppTheme::css(QStringLiteral("font-size: @fontCaption; border: none;")), tile);
    name->setObjectName(QStringLiteral("referenceEspece"));
    texts->addWidget(name);
    if (ref.title() && !ref.title()->isEmpty())
        texts->addWidget(label(*ref.title(),
                               AppTheme::css(QStringLiteral("font-size: @fontTiny; color: @textMuted; border: none;")),
                               tile));
    if (ref.note() && !ref.note()->isEmpty()) {
        auto *note = new LongTextView(*ref.note(), tile);
        note->label()->setStyleSheet(
            AppTheme::css(QStringLiteral("font-size: @fontTiny; font-style: italic; color: @textHint; border: none;")));
        texts->addWidget(note);
    }
    row->addLayout(texts, 1);
    auto *bin = new QToolButton(tile);
    bin->setObjectName(QStringLiteral("deleteReferenceButton"));
    bin->setIcon(LibraryLook::bin(AppTheme::errorStrong));
    bin->setIconSize(QSize(18, 18));
    bin->setToolTip(QStringLiteral("Supprimer la référence"));
    bin->setAutoRaise(true);
    // Copied for the click handler: ref points into m_refs, whose content load() replaces.
    const QString uuid = ref.uuid();
    connect(bin, &QToolButton::clicked, this, [this, uuid] { deleteReference(uuid); });
    row->addWidget(bin, 0, Qt::AlignTop);
    return tile;
}

// Looks a species name up once and keeps it in m_especeNames, since load() rebuilds all tiles and
// several may name the same species. The uuid is the starting value and stays if the species is
// missing or the read throws; that answer is kept as well.
QString DocumentDetailScreen::especeNom(const QString &uuid)
{
    if (auto it = m_especeNames.constFind(uuid); it != m_especeNames.cend())
        return *it;
    QString name = uuid;
    try {
        if (auto e = EspeceRepository::instance().fetchEspeceByUuid(uuid))
            name = e->nom();
    } catch (const std::exception &) {
        // Shown by its uuid, as for a species that no longer exists.
    }
    m_especeNames.insert(uuid, name);
    return name;
}

// Runs one change of the document and reports whether it was stored. The change returns the new
// modification time, which goes into m_doc here; the other fields of m_doc are left to the caller,
// to be set after a true result. An exception is told to the user and becomes false, so callers
// need no try block of their own.
bool DocumentDetailScreen::write(const std::function<qint64()> &change)
{
    try {
        m_doc.updatedAt = change();
        markChanged();
        return true;
    } catch (const std::exception &e) {
        tellFailure(this, {QStringLiteral("Erreur : ")}, e);
        return false;
    }
}

// The new value is stored first and copied into m_doc afterwards, so a failure leaves the star as
// it was. No card shows the favourite, which is why refreshing the app bar is enough.
void DocumentDetailScreen::toggleFavorite()
{
    const bool favorite = !m_doc.isFavorite;
    if (!write([&] { return BiblioDocumentService::setFavorite(m_doc.uuid(), favorite); }))
        return;
    m_doc.isFavorite = favorite;
    refreshAppBar();
}

// Rebuilds after a failure as well: the clicked chip has already toggled itself, and the rebuild
// sets the chips back to the status still held in m_doc. The same goes for a click on the chip of
// the current status, which would otherwise be left unchecked.
void DocumentDetailScreen::setStatus(ReadStatus status)
{
    if (write([&] { return BiblioDocumentService::setStatus(m_doc.uuid(), status); }))
        m_doc.status = status;
    rebuild();
}

void DocumentDetailScreen::startEditing()
{
    m_editing = true;
    rebuild();
    // Comes after rebuild(), which hides the field, moves it into the new card and shows it again.
    m_titleEdit->setFocus();
}

// Stores the four fields in one call, trimmed, and then copies the same values into m_doc, so the
// row need not be read again. The title is required; the other three become empty values when
// blank.
void DocumentDetailScreen::saveEdits()
{
    const QString title = m_titleEdit->value().trimmed();
    if (title.isEmpty()) {
        showErrorSnackBar(this, QStringLiteral("Le titre ne peut pas être vide."));
        return;
    }
    const auto author = trimmedOrNone(m_authorEdit->value());
    const auto category = trimmedOrNone(m_categoryEdit->value());
    const auto description = trimmedOrNone(m_descEdit->text());
    // On failure the page stays in editing mode with the typed text still in the fields, ready for
    // another try.
    if (!write([&] { return BiblioDocumentService::saveDetails(m_doc.uuid(), title, author, category, description); }))
        return;
    m_doc.title = title;
    m_doc.author = author;
    m_doc.docCategory = category;
    m_doc.description = description;
    // Set before rebuild(), which chooses between fields and plain description, and between the
    // tick and the pencil, by this flag. The rebuild also puts the new title in the app bar.
    m_editing = false;
    rebuild();
    showSuccessSnackBar(this, QStringLiteral("Document mis à jour."));
}

// Reads the row again so that the reader starts from the path and last page as now stored. If the
// row cannot be found, the copy in m_doc is used; if the read throws, the reader is not opened.
void DocumentDetailScreen::openReader()
{
    BiblioDocument current = m_doc;
    std::optional<QString> path;
    try {
        if (auto fresh = BiblioDocumentRepository::instance().fetchByUuid(m_doc.uuid()))
            current = *fresh;
        path = BiblioDocumentRepository::resolveToLocalPath(current.filePath());
    } catch (const std::exception &e) {
        tellFailure(this, {QStringLiteral("Erreur : ")}, e);
        return;
    }
    // No path means that the stored file name leads to no local file; the user is told where to
    // put the PDF instead of getting an empty reader.
    if (!path) {
        showErrorSnackBar(this,
                          QStringLiteral("Fichier PDF introuvable.\nPlacez le PDF dans le dossier bibliothèque."));
        return;
    }
    pushReaderPage(current, *path);
}

void DocumentDetailScreen::pushReaderPage(const BiblioDocument &document, const QString &absPdfPath)
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    // The callback runs when the reader closes, and this page may have been destroyed by then. The
    // guarded pointer is null in that case, where a captured this would dangle.
    QPointer<DocumentDetailScreen> self(this);
    nav->push(new DocumentReaderScreen(document, absPdfPath), [self](bool) {
        if (!self)
            return;
        // The row is fetched again because reading can change what this page shows, such as the
        // last page. If it is gone or the read fails, the old copy stays, and load() below still
        // redraws the page.
        try {
            if (auto fresh = BiblioDocumentRepository::instance().fetchByUuid(self->m_doc.uuid()))
                self->m_doc = *fresh;
        } catch (const std::exception &e) {
            tellFailure(self, {QStringLiteral("Erreur : ")}, e);
        }
        self->load();
    });
}

// Reads the species before making any widget, so a failure gives a message and a null result, with
// no half-built dialog. Otherwise the dialog is returned while still open, and the work is done by
// the handler of its add button.
OverlayDialog *DocumentDetailScreen::openAddReferenceDialog()
{
    QList<Espece> especes;
    try {
        especes = EspeceRepository::instance().fetchAllEspeces();
    } catch (const std::exception &e) {
        tellFailure(this, {QStringLiteral("Erreur : ")}, e);
        return nullptr;
    }
    auto *dialog = new OverlayDialog(this);
    dialog->setObjectName(QStringLiteral("addReferenceDialog"));
    // At most 460 × 430, and 32 px less than the window in each direction when that is smaller: a
    // 400 × 300 window gives 368 × 268.
    dialog->setPanelSizer(
        [](QSize window) { return QSize(qMin(460, window.width() - 32), qMin(430, window.height() - 32)); });
    auto *l = new QVBoxLayout(dialog->panel());
    l->setContentsMargins(20, 18, 20, 14);
    l->setSpacing(AppTheme::kGap);
    auto *title =
        label(QStringLiteral("Ajouter une référence"),
              AppTheme::css(QStringLiteral("font-size: @fontSectionTitle; font-weight: 600;")), dialog->panel());
    l->addWidget(title);

    auto *species = new QComboBox(dialog->panel());
    species->setObjectName(QStringLiteral("referenceEspeceField"));
    species->setPlaceholderText(QStringLiteral("Espèce concernée"));
    // The width follows the minimum length of 12 characters instead of the longest species name,
    // which could push the dialog wider than its panel.
    species->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    species->setMinimumContentsLength(12);
    // The name is what the user sees; the uuid travels as item data and is what the reference
    // stores.
    for (const Espece &e : especes)
        species->addItem(e.nom(), e.uuid());
    // A combo box selects the first item added to it. Going back to -1 shows the placeholder and
    // makes the user choose, which the add handler checks.
    species->setCurrentIndex(-1);
    auto *speciesError = label(QStringLiteral("Sélectionnez une espèce"),
                               AppTheme::css(QStringLiteral("font-size: @fontTiny; color: @error;")), dialog->panel());
    speciesError->setObjectName(QStringLiteral("referenceEspeceError"));
    speciesError->hide();
    l->addWidget(species);
    l->addWidget(speciesError);
    connect(species, &QComboBox::currentIndexChanged, speciesError, [speciesError](int i) {
        if (i >= 0)
            speciesError->hide();
    });

    auto *pagesRow = new QHBoxLayout;
    auto *start = new QLineEdit(dialog->panel());
    start->setObjectName(QStringLiteral("referenceStartField"));
    // The hint merely picks the layout of an on-screen keyboard; letters can still be typed or
    // pasted, so readPageRange() checks the text.
    start->setInputMethodHints(Qt::ImhDigitsOnly);
    auto *end = new QLineEdit(dialog->panel());
    end->setObjectName(QStringLiteral("referenceEndField"));
    end->setInputMethodHints(Qt::ImhDigitsOnly);
    auto *startField = new LabelledField(QStringLiteral("Page début *"), start, dialog->panel());
    auto *endField = new LabelledField(QStringLiteral("Page fin (opt.)"), end, dialog->panel());
    pagesRow->addWidget(startField, 1);
    pagesRow->addWidget(endField, 1);
    l->addLayout(pagesRow);
    auto *passage = new BoundedLineEdit(QStringLiteral("Titre du passage"),
                                        TextBounds::of(QStringLiteral("document_topics"), QStringLiteral("title")),
                                        dialog->panel());
    passage->setObjectName(QStringLiteral("referenceTitleField"));
    l->addWidget(new LabelledField(QStringLiteral("Titre du passage (opt.)"), passage, dialog->panel()));
    auto *note = new BoundedTextEdit(QStringLiteral("Note"), dialog->panel(),
                                     TextBounds::of(QStringLiteral("document_topics"), QStringLiteral("note")));
    note->setObjectName(QStringLiteral("referenceNoteField"));
    note->setFixedHeight(56);
    l->addWidget(new LabelledField(QStringLiteral("Note (opt.)"), note, dialog->panel()));
    l->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Annuler"), dialog->panel());
    cancel->setObjectName(QStringLiteral("referenceCancel"));
    AppTheme::setRole(cancel, AppTheme::Role::TextButton);
    auto *ok = new QPushButton(QStringLiteral("Ajouter"), dialog->panel());
    ok->setObjectName(QStringLiteral("referenceAdd"));
    dialog->setSaveAction(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    l->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QPointer<DocumentDetailScreen> self(this);
    // The copied pointers are widgets of the dialog, and the dialog is the context of the
    // connection, so the handler cannot outlive them. The page itself is reached through the
    // guarded pointer.
    connect(ok, &QPushButton::clicked, dialog, [=] {
        if (!self)
            return;
        const PageRange range = readPageRange(start->text(), end->text(), self->m_doc.pageCount());
        // Both page errors and the species error are set before the handler returns, so one click
        // shows all that is wrong. An empty text here replaces an error left by an earlier try.
        startField->setError(range.startError);
        endField->setError(range.endError);
        const bool hasSpecies = species->currentIndex() >= 0;
        speciesError->setVisible(!hasSpecies);
        if (!range.ok() || !hasSpecies)
            return;
        const DocumentTopic topic(self->m_doc.uuid(), std::nullopt, species->currentData().toString(),
                                  trimmedOrNone(passage->text()), trimmedOrNone(note->text()), range.start, range.end);
        // A failure leaves the dialog open with its content, so the user can try again without
        // typing everything twice.
        try {
            DocumentTopics::add(topic);
        } catch (const std::exception &e) {
            tellFailure(self, {QStringLiteral("Erreur : ")}, e);
            return;
        }
        // Closed once the reference is stored; load() then reads the list again, so the new tile
        // comes from the stored row and not from the form.
        dialog->accept();
        self->markChanged();
        self->load();
        showSuccessSnackBar(self, QStringLiteral("Référence ajoutée."));
    });
    dialog->open();
    return dialog;
}

// Removes the reference at once, without asking, unlike the deletion of the document. The list is
// read again afterwards; if the removal throws, the tiles stay as they are.
void DocumentDetailScreen::deleteReference(const QString &uuid)
{
    try {
        DocumentTopics::remove(uuid);
    } catch (const std::exception &e) {
        tellFailure(this, {QStringLiteral("Erreur : ")}, e);
        return;
    }
    markChanged();
    load();
    showSuccessSnackBar(this, QStringLiteral("Référence supprimée."));
}

// Does no more than ask; the deletion is in the callback, which runs on confirmation.
void DocumentDetailScreen::deleteDocument()
{
    ConfirmDialog::confirm(
        this,
        ConfirmDialog::deletion(QStringLiteral("Supprimer ce document ?"),
                                QStringLiteral("« %1 » et toutes ses références seront supprimés.").arg(m_doc.title)),
        [this] { deleteDocumentConfirmed(); });
}

void DocumentDetailScreen::deleteDocumentConfirmed()
{
    try {
        // The row as stored now: its thumbnail may have been made meanwhile.
        const BiblioDocument current = BiblioDocumentRepository::instance().fetchByUuid(m_doc.uuid()).value_or(m_doc);
        // If the row can no longer be found, the copy held by the page is passed instead. When
        // this throws, the page stays open and shows the error.
        BiblioDocumentService::deleteDocument(current);
    } catch (const std::exception &e) {
        tellFailure(this, {QStringLiteral("Erreur : ")}, e);
        return;
    }
    // Closes the page with true as its result, which goes to whoever pushed it. Nothing of this
    // page may be used after the pop, since it can be destroyed by it.
    if (Navigator *nav = Navigator::of(this))
        nav->pop(true);
}

} // namespace ormelune
