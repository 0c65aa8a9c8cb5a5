/*
 * Builds the blocks of the species sheet as ready widgets: the photo header and the cards for
 * bonsais, attached files, library references and field lists. Each function takes plain data and
 * callbacks, makes its frame, fills it row by row and returns it; nothing is kept here between
 * calls. Clicks travel from a PictureBox or ClickableRow through its onClick to a callback the
 * caller gave, while buttons and menus use Qt signals tied to the card. The widgets do not follow
 * later changes of the data, so a changed list needs a newly built card.
 */
#include "screens/catalogue/espece_detail_sections.h"

#include "models/espece_expert_data.h"
#include "screens/catalogue/espece_detail_screen.h"
#include "screens/catalogue/espece_detail_widgets.h"
#include "utils/french_dates.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/elided_label.h"
#include "widgets/line_icons.h"
#include "widgets/long_text_view.h"
#include "widgets/ratio_box.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

using namespace EspeceDetailWidgets;
using namespace EspeceExpertData;

namespace {

constexpr int kPlaceholderMaxWidth = 280;

} // namespace

namespace EspeceDetailSections {

// Works in three steps: choose the cover, gather the thumbnails, then lay both out for the width.
// The layout is settled once from wide, so a window that crosses the limit needs a new header.
// With at least one photo, open must hold a callable: it is copied into each picture's click
// action and called there without a test. Without photos it is never called.
QWidget *photoHeader(const QString &storedCover, const QStringList &photos, bool wide,
                     std::function<void(const QString &path, double aspect)> open, QWidget *parent)
{
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("especePhotoHeader"));
    QString cover;
    // A stored cover that is no longer among the photos is passed over rather than shown as a
    // broken picture. With photos b and c and a stored a, the cover is b; an empty list leaves
    // cover empty and leads to the placeholder branch.
    if (!storedCover.isEmpty() && photos.contains(storedCover))
        cover = storedCover;
    else if (!photos.isEmpty())
        cover = photos.first();

    auto *coverBox = new PictureBox(Mark::Flower, kPaleGreen, kGreen, nullptr);
    coverBox->setObjectName(QStringLiteral("especeCover"));
    coverBox->setGround(AppTheme::subtle);
    coverBox->setCornerRadius(12);
    auto *coverRatio = new RatioBox(coverBox, 4.0 / 3.0, header);
    if (cover.isEmpty()) {
        // Nothing to open: the pale placeholder only, kept small so that a
        // large window does not spend its height on it.
        coverRatio->setMaximumWidth(kPlaceholderMaxWidth);
        auto *layout = new QVBoxLayout(header);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(coverRatio, 0, Qt::AlignHCenter);
        return header;
    }
    coverBox->setPath(cover);
    coverBox->setCursor(Qt::PointingHandCursor);
    // The callback and the path are captured by value, since the click comes long after this
    // function has returned. The ratio passed on is the one given to the RatioBox around the
    // cover.
    coverBox->onClick = [open, cover] { open(cover, 4.0 / 3.0); };
    ClickableCard::install(coverBox);

    QStringList thumbs;
    // The cover is left out by comparing paths, so a repeated entry of it goes too. With photos a
    // to f and c as the cover, the thumbnails are a, b, d and e; f is past the limit of four.
    for (const QString &path : photos)
        if (path != cover && thumbs.size() < 4)
            thumbs.append(path);
    ThumbGrid *grid = nullptr;
    if (!thumbs.isEmpty()) {
        grid = new ThumbGrid(header);
        grid->setObjectName(QStringLiteral("especeThumbGrid"));
        // The tile's object name follows its place among the thumbnails, not in the photo list:
        // the first is especeThumb_0 even when the cover was photo 0.
        for (int i = 0; i < thumbs.size(); ++i) {
            const QString path = thumbs.at(i);
            auto *tile = new PictureBox(Mark::Flower, kPaleGreen, kGreen, nullptr);
            tile->setObjectName(QStringLiteral("especeThumb_%1").arg(i));
            tile->setGround(AppTheme::subtle);
            tile->setCornerRadius(8);
            tile->setPath(path);
            tile->setCursor(Qt::PointingHandCursor);
            // The ratio is 1.0 because ThumbGrid lays its tiles out as squares.
            tile->onClick = [open, path] { open(path, 1.0); };
            ClickableCard::install(tile);
            // The tile was made without a parent; add makes the grid its parent, which then
            // deletes it.
            grid->add(tile);
        }
    }
    if (wide) {
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(AppTheme::kGapLarge);
        row->addWidget(coverRatio, 3, Qt::AlignTop);
        // Cover and grid share the width three to two. With a single photo there is no grid, and
        // an empty stretch of the same weight holds its place, so the cover does not spread over
        // the whole row.
        if (grid)
            row->addWidget(grid, 2, Qt::AlignTop);
        else
            row->addStretch(2);
    } else {
        auto *stack = new QVBoxLayout(header);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(AppTheme::kGap);
        stack->addWidget(coverRatio);
        if (grid)
            stack->addWidget(grid);
    }
    return header;
}

// The heading carries the count, zero included, and an empty list gets one muted sentence instead
// of rows. Each row opens the bonsai it was built from, through a copy of it, so the list passed
// in need not outlive the call.
QWidget *bonsaisCard(const QList<Bonsai> &bonsais, std::function<void(const Bonsai &)> open, QWidget *parent)
{
    QFrame *card = makeCard(parent, QStringLiteral("bonsaisLiesCard"));
    // The cast is unchecked and rests on makeCard giving its frame a QVBoxLayout. The other cards
    // here do the same, so a change of layout there must be followed in each of them.
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    layout->addWidget(
        label(QStringLiteral("Bonsaïs liés (%1)").arg(bonsais.size()), QStringLiteral("font-weight: 700;"), card));
    if (bonsais.isEmpty()) {
        layout->addWidget(label(QStringLiteral("Aucun bonsaï lié à cette espèce."),
                                AppTheme::css(QStringLiteral("color: @textMuted;")), card));
        return card;
    }
    for (int i = 0; i < bonsais.size(); ++i) {
        const Bonsai bonsai = bonsais.at(i);
        auto *row = new ClickableRow(card);
        row->setObjectName(QStringLiteral("bonsaiRow_%1").arg(i));
        row->onClick = [open, bonsai] { open(bonsai); };
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(AppTheme::kGapLarge);
        auto *picture = new PictureBox(Mark::Tree, AppTheme::subtle, kPlaceholderGrey, row);
        picture->setFixedSize(52, 40);
        picture->setCornerRadius(6);
        // Without this the picture would take the mouse release itself: PictureBox handles it, has
        // no onClick here, and the row below would never run its own action.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A bonsai without a cover gives an empty path, and the PictureBox then paints its tree
        // mark on the subtle ground.
        picture->setPath(bonsai.coverPhotoPath().value_or(QString()));
        h->addWidget(picture);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(label(bonsai.nom(), AppTheme::css(QStringLiteral("font-size: @fontBody;")), row));
        // Trimming serves only the test: a species made of spaces adds no second line, while a
        // real one is shown as stored.
        const QString espece = bonsai.espece().value_or(QString()).trimmed();
        if (!espece.isEmpty())
            texts->addWidget(label(bonsai.espece().value_or(QString()),
                                   AppTheme::css(QStringLiteral("color: @textMuted; font-size: @fontSmall;")), row));
        h->addLayout(texts, 1);
        auto *chevron = new QLabel(row);
        chevron->setPixmap(LineIcons::chevron(false, AppTheme::textMuted).pixmap(18, 18));
        h->addWidget(chevron);
        layout->addWidget(row);
    }
    return card;
}

// Rows and menus hand back a position in the list, not the document itself. The caller must
// therefore resolve the index against the same list in the same order, and build the card again
// once a file is added or removed; otherwise a row could open or delete its neighbour.
QWidget *documentsCard(const QList<EspeceDocument> &documents, bool attaching, const DocumentActions &actions,
                       QWidget *parent)
{
    QFrame *card = makeCard(parent, QStringLiteral("documentsCard"));
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(label(QStringLiteral("Documents"), QStringLiteral("font-weight: 700;"), card), 1);
    auto *attach = new QPushButton(attaching ? QStringLiteral("…") : QStringLiteral("📎 Joindre"), card);
    attach->setObjectName(QStringLiteral("attachDocumentButton"));
    // "…" while a file is copied in: still read as what it does.
    attach->setAccessibleName(QStringLiteral("Joindre un document"));
    attach->setEnabled(!attaching);
    attach->setStyleSheet(
        AppTheme::css(QStringLiteral("QPushButton { background: transparent; color: @secondary; padding: 4px 10px; }"
                                     "QPushButton:hover { background: @tintLight; }")));
    // The card is the context object, so the connection ends when the card is destroyed. The
    // callback is copied, which lets actions go out of scope after the call.
    QObject::connect(attach, &QPushButton::clicked, card, actions.attach);
    titleRow->addWidget(attach);
    layout->addLayout(titleRow);
    if (documents.isEmpty()) {
        layout->addWidget(
            label(QStringLiteral("Aucun document joint."), AppTheme::css(QStringLiteral("color: @textMuted;")), card));
        return card;
    }
    for (int i = 0; i < documents.size(); ++i) {
        const EspeceDocument &document = documents.at(i);
        auto *row = new ClickableRow(card);
        row->setObjectName(QStringLiteral("documentRow_%1").arg(i));
        // Only the one callback is copied into the row, not the reference to actions, which may be
        // gone by the time of the click.
        row->onClick = [openAt = actions.open, i] { openAt(i); };
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(AppTheme::kGapLarge);
        auto *icon = new QLabel(row);
        // documentIcon compares with lower-case names, so a type stored as "PDF" has to be lowered
        // first to get its own colour and tag.
        icon->setPixmap(documentIcon(document.type().toLower()).pixmap(30, 30));
        h->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = new ElidedLabel(document.displayName(), row);
        name->setMinimumWidth(40);
        name->setObjectName(QStringLiteral("documentName_%1").arg(i));
        texts->addWidget(name);
        texts->addWidget(label(FrenchDates::momentOfMs(document.createdAt()),
                               AppTheme::css(QStringLiteral("color: @textMuted; font-size: @fontTiny;")), row));
        h->addLayout(texts, 1);
        auto *more = new QToolButton(row);
        more->setObjectName(QStringLiteral("documentMenu_%1").arg(i));
        more->setText(QStringLiteral("⋮"));
        more->setToolTip(QStringLiteral("Actions du document"));
        // The menu opens on the press itself. The button takes the left click, so using the menu
        // does not also open the document through the row.
        more->setPopupMode(QToolButton::InstantPopup);
        more->setStyleSheet(AppTheme::css(QStringLiteral(
            "QToolButton { border: none; font-size: @fontSectionTitle; padding: 2px 8px; color: @secondary; }"
            "QToolButton::menu-indicator { image: none; }")));
        auto *menu = new QMenu(more);
        QAction *open = menu->addAction(QStringLiteral("Ouvrir"));
        open->setObjectName(QStringLiteral("openDocumentAction"));
        QAction *remove = menu->addAction(QStringLiteral("Supprimer"));
        remove->setObjectName(QStringLiteral("deleteDocumentAction"));
        menu->setStyleSheet(AppTheme::css(QStringLiteral("QMenu::item:last { color: @error; }")));
        QObject::connect(open, &QAction::triggered, card, [openAt = actions.open, i] { openAt(i); });
        QObject::connect(remove, &QAction::triggered, card, [removeAt = actions.remove, i] { removeAt(i); });
        // setMenu does not take ownership; the menu is deleted with the button because the button
        // was given as its parent.
        more->setMenu(menu);
        h->addWidget(more);
        layout->addWidget(row);
    }
    return card;
}

// fetchDoc is called once for each reference while the card is built, and is not kept, so it may
// refer to things that live only as long as this call. It must hold a callable and give an empty
// optional for a document it cannot supply. An empty refs leaves a card with just its heading.
QWidget *docRefsCard(const QList<DocumentTopic> &refs,
                     const std::function<std::optional<BiblioDocument>(const QString &uuid)> &fetchDoc,
                     const QHash<QString, DocumentTopicType> &topicTypes,
                     std::function<void(const DocumentTopic &)> open, QWidget *parent)
{
    QFrame *card = makeCard(parent, QStringLiteral("docRefsCard"));
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    layout->addWidget(label(QStringLiteral("Documentation liée"), QStringLiteral("font-weight: 700;"), card));
    for (int i = 0; i < refs.size(); ++i) {
        const DocumentTopic topic = refs.at(i);
        const std::optional<BiblioDocument> document = fetchDoc(topic.documentUuid());
        std::optional<DocumentTopicType> type;
        // A reference may have no kind, or name one that topicTypes does not hold. Both leave type
        // empty: no chip is drawn and the title falls back further.
        if (topic.topicTypeUuid()) {
            const auto found = topicTypes.constFind(*topic.topicTypeUuid());
            if (found != topicTypes.constEnd())
                type = *found;
        }
        QString title = topic.title().value_or(QString());
        // The fallback goes from the reference's own title to its kind, then to its document, then
        // to an ellipsis. Untitled, with a kind labelled "Taille" in a document called "Guide", it
        // shows "Taille"; without the kind, "Guide".
        if (title.isEmpty())
            title = type ? type->label() : (document ? document->title : QStringLiteral("…"));

        auto *row = new ClickableRow(card);
        row->setObjectName(QStringLiteral("docRefRow_%1").arg(i));
        if (document) {
            row->onClick = [open, topic] { open(topic); };
        } else {
            // ClickableRow sets the pointing hand when it is constructed, so a row without an
            // action has to put the arrow back.
            row->setCursor(Qt::ArrowCursor);
        }
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(10);
        QLabel *pages = chip(EspeceDetailScreen::pageChipText(topic.pageStart(), topic.pageEnd()),
                             AppTheme::tealBackground, kTeal, row);
        pages->setObjectName(QStringLiteral("docRefPages_%1").arg(i));
        pages->setAlignment(Qt::AlignCenter);
        // The width never goes under 72, nor under what the text asks for: a hint of 50 gives 72,
        // a hint of 90 stays 90, and that row's title then starts further right.
        pages->setMinimumWidth(qMax(72, pages->sizeHint().width())); // titles line up
        h->addWidget(pages, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *titleLabel = label(title, QStringLiteral("font-weight: 600;"), row);
        titleLabel->setObjectName(QStringLiteral("docRefTitle_%1").arg(i));
        texts->addWidget(titleLabel);
        auto *sub = new QHBoxLayout;
        sub->setSpacing(6);
        // Wrapping is off because this label shares its line with the kind chip.
        QLabel *docTitle = label(document ? document->title : QStringLiteral("…"),
                                 AppTheme::css(QStringLiteral("color: @textMuted; font-size: @fontTiny;")), row, false);
        docTitle->setObjectName(QStringLiteral("docRefDocument_%1").arg(i));
        sub->addWidget(docTitle);
        if (type)
            sub->addWidget(chip(type->label(), AppTheme::subtle, AppTheme::textStrong, row));
        sub->addStretch(1);
        texts->addLayout(sub);
        const QString note = topic.note().value_or(QString());
        if (!note.isEmpty()) {
            // A long note (an older collection's, an archive's) shows a part at a time.
            auto *shown = new LongTextView(note, row);
            shown->label()->setStyleSheet(
                AppTheme::css(QStringLiteral("color: @textMuted; font-size: @fontTiny; font-style: italic;")));
            texts->addWidget(shown);
        }
        h->addLayout(texts, 1);
        auto *chevron = new QLabel(row);
        chevron->setPixmap(LineIcons::chevron(false, AppTheme::textMuted).pixmap(14, 14));
        h->addWidget(chevron);
        layout->addWidget(row);
    }
    return card;
}

// Adds each pair in the order given, blank values included; unlike advancedCard it filters
// nothing, so the caller decides what is worth a row.
QWidget *infoCard(const QList<std::pair<QString, QString>> &rows, QWidget *parent)
{
    QFrame *card = makeCard(parent, QStringLiteral("infoCard"));
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    for (const auto &[title, value] : rows)
        addLabelledRow(layout, title, value, card);
    return card;
}

// Returns nullptr when each value is blank, so the caller must test the result before adding it to
// a layout. That test comes before the card is made, which leaves no empty frame behind in parent.
QWidget *advancedCard(const QList<std::pair<QString, QString>> &entries, bool calendar, const QString &title,
                      QWidget *parent)
{
    QList<std::pair<QString, QString>> shownEntries;
    // A value of spaces or line breaks counts as blank. The values kept are passed on untrimmed.
    for (const auto &entry : entries)
        if (!entry.second.trimmed().isEmpty())
            shownEntries.append(entry);
    if (shownEntries.isEmpty())
        return nullptr;
    QHash<QString, QString> labels;
    for (const Field &field : calendar ? calendarFields() : taskFields())
        labels.insert(QLatin1String(field.key), field.sheetLabel);
    QFrame *card = makeCard(parent, calendar ? QStringLiteral("calendarCard") : QStringLiteral("tasksCard"));
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    layout->addWidget(
        label(title, AppTheme::css(QStringLiteral("font-weight: 700; font-size: @fontBodyLarge;")), card));
    // A key that the field list does not know is still shown, under the key itself, so extra
    // entries in a sheet are not lost from view.
    for (const auto &[key, value] : shownEntries)
        addLabelledRow(layout, labels.value(key, key), value, card);
    return card;
}

} // namespace EspeceDetailSections

} // namespace ormelune
