/*
 * Shows one pot: its main picture beside or above a card of details and the linked tree, then a
 * gallery of its other pictures. What the page displays comes in through loadAll(), which reads in
 * a job and hands the result to showLoaded(); that one updates m_pot, m_photos and m_linked and
 * ends in rebuild(), which refills the widgets from them. Adding a picture, changing the cover,
 * the viewer and the edit form store their change first and then go through loadAll() again. Reads
 * may overlap, so a serial number lets the latest one alone reach the page. Deleting the pot
 * closes the page instead of reloading it.
 */
#include "screens/collection/pot_detail_screen.h"

#include "platform/pickers.h"
#include "repositories/bonsai_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/pot_repository.h"
#include "screens/collection/add_pot_screen.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "services/catalogue/pot_service.h"
#include "services/photos/app_image_provider.h"
#include "services/photos/photo_covers.h"
#include "services/photos/photo_service.h"
#include "services/photos/picture_check.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/floating_button_stack.h"
#include "widgets/image_box.h"
#include "widgets/line_icons.h"
#include "widgets/long_text_view.h"
#include "widgets/navigator.h"
#include "widgets/photo_grid_view.h"
#include "widgets/photo_viewer.h"
#include "widgets/screen_job.h"
#include "widgets/shown_text.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

namespace {

constexpr int kPageMargin = 16;
constexpr int kHeaderGap = 16;
// fitGallery() works out the height of the grid from these two, so they have to agree with what
// PhotoGridView really leaves between and around its cells.
constexpr int kGridSpacing = 8; // the photo grid's spacing and margins
constexpr int kGridMargin = 10;

// A missing text and one of spaces alone both give an empty string, so callers need a single
// isEmpty() test. Any other text comes back as it is, outer spaces included.
QString blankToEmpty(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty() ? *text : QString();
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(
        AppTheme::css(QStringLiteral("font-size: @fontSubtitle; font-weight: 600; color: @secondaryDark;")));
    return label;
}

// The linked tree: its thumbnail, its name and species, a chevron; the
// whole box reacts to a click.
class LinkedTreeCard : public QAbstractButton
{
public:
    // The thumbnail is either a plant icon or the tree's cover; both get the same fixed size, so
    // the card keeps its shape whether or not the tree has a picture.
    LinkedTreeCard(const Bonsai &tree, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("linkedBonsaiCard"));
        setCursor(Qt::PointingHandCursor);
        ClickableCard::install(this);
        setAccessibleName(tree.nom());
        setToolTip(ShownText::head(tree.nom(), ShownText::kMostOnOneLine));

        QWidget *thumb = nullptr;
        const QString cover = PotDetailScreen::normalizePhotoPath(tree.coverPhotoPath());
        if (cover.isEmpty()) {
            auto *icon = new QLabel(this);
            icon->setAlignment(Qt::AlignCenter);
            icon->setPixmap(LineIcons::plant(AppTheme::textHint).pixmap(40, 40));
            icon->setStyleSheet(AppTheme::css(QStringLiteral("background: @subtle; border-radius: @chipRadius;")));
            thumb = icon;
        } else {
            auto *image = new ImageBox(this);
            image->setCornerRadius(8);
            image->setPath(cover);
            thumb = image;
        }
        thumb->setObjectName(QStringLiteral("linkedBonsaiImage"));
        thumb->setFixedSize(120, 90);
        // Mouse events pass through the thumbnail to the button beneath, so a click on the picture
        // counts as a click on the card.
        thumb->setAttribute(Qt::WA_TransparentForMouseEvents);

        auto *name = new QLabel(ShownText::head(tree.nom(), ShownText::kMostOnOneLine), this);
        name->setObjectName(QStringLiteral("linkedBonsaiName"));
        name->setTextFormat(Qt::PlainText);
        name->setStyleSheet(AppTheme::css(QStringLiteral("font-weight: 700; color: @textPrimary;")));
        name->setMinimumWidth(40);
        // With the Ignored policy the length of the name does not count in the layout: a long name
        // is cut at the room left instead of widening the card. The minimum of 40 keeps a little
        // of it visible in a narrow one.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // This stretch and the one after the species share the spare height, which centres the
        // texts beside the thumbnail with or without a species.
        texts->addStretch(1);
        texts->addWidget(name);
        const QString species = blankToEmpty(tree.espece());
        if (!species.isEmpty()) {
            auto *sp = new QLabel(ShownText::head(species, ShownText::kMostOnOneLine), this);
            sp->setObjectName(QStringLiteral("linkedBonsaiSpecies"));
            sp->setTextFormat(Qt::PlainText);
            sp->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            sp->setStyleSheet(AppTheme::css(QStringLiteral("color: @textMuted; font-style: italic;")));
            texts->addWidget(sp);
        }
        texts->addStretch(1);

        auto *chevron = new QLabel(this);
        chevron->setPixmap(LineIcons::chevron(false, AppTheme::textMuted).pixmap(20, 20));

        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(AppTheme::kGapLarge);
        row->addWidget(thumb);
        row->addLayout(texts, 1);
        row->addWidget(chevron);
        // Has to come after the last label is created, since it only reaches labels that exist by
        // now. The chevron and the texts then let clicks through, as the thumbnail does.
        for (QLabel *label : findChildren<QLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Relies on the row layout set by the constructor; the card is as large as its contents ask
    // for.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // QAbstractButton draws nothing by itself, so the frame, the focus ring and the hover tint are
    // all painted here; the child widgets then paint above them.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(hasFocus() ? AppTheme::primary : AppTheme::sand, hasFocus() ? 2 : 1));
        p.setBrush(underMouse() ? AppTheme::tintPale : QColor(Qt::white));
        // The half pixel taken off each side puts the one-pixel outline on pixel centres, so it
        // stays inside the widget and is not smeared over two rows of pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

} // namespace

// The main picture and the information card: side by side (6 to 4) when the
// window is wider than 800 px, the card below the picture otherwise. Its
// height follows from its width.
class PotDetailScreen::Header : public QWidget
{
public:
    explicit Header(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("potHeader"));
        m_picture = new QWidget(this);
        m_picture->setObjectName(QStringLiteral("potMainPicture"));
    }

    QWidget *picture() const { return m_picture; }
    // setParent() hides a widget, hence the show() after it, and place() comes last because it
    // measures the new card. A former card is neither hidden nor deleted here: rebuild() does
    // that.
    void setCard(QWidget *card)
    {
        m_card = card;
        card->setParent(this);
        card->show();
        place();
    }
    // Measures the whole window and not this widget, so the page margins do not shift the limit.
    bool sideBySide() const { return window()->width() > kSideBySideAbove; }
    // Sets the geometry of both parts by hand, then the header's own height. Side by side with a
    // width of 1016: the picture gets (1016 - 16) * 6 / 10 = 600 by 450, the card the remaining
    // 400, and the taller of the two gives the height. Stacked with a width of 400: the picture is
    // 400 by 300 and the card starts at 316. Before the first setCard() the picture is placed
    // alone.
    void place()
    {
        const int w = width();
        int height = 0;
        if (sideBySide()) {
            const int pw = (w - kHeaderGap) * 6 / 10;
            const int ph = pw * 3 / 4;
            const int cw = w - kHeaderGap - pw;
            m_picture->setGeometry(0, 0, pw, ph);
            const int ch = m_card ? cardHeight(cw) : 0;
            if (m_card)
                m_card->setGeometry(pw + kHeaderGap, 0, cw, ch);
            height = qMax(ph, ch);
        } else {
            const int ph = w * 3 / 4;
            m_picture->setGeometry(0, 0, w, ph);
            const int ch = m_card ? cardHeight(w) : 0;
            if (m_card)
                m_card->setGeometry(0, ph + kHeaderGap, w, ch);
            height = ph + (m_card ? kHeaderGap + ch : 0);
        }
        // setFixedHeight() resizes the widget, which calls place() again through resizeEvent().
        // The height depends on the width and not on the current height, so the second pass finds
        // it unchanged and the calls end there.
        if (height != this->height())
            setFixedHeight(height);
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    // The card holds wrapped texts, so its height depends on the width it is given. When its
    // layout has no such answer, or gives zero or less, the size hint is used. Needs a card:
    // place() checks m_card before calling.
    int cardHeight(int width) const
    {
        const int h = m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : -1;
        return h > 0 ? h : m_card->sizeHint().height();
    }

    QWidget *m_picture = nullptr;
    // Guarded because the header does not decide when a card is deleted; the pointer turns null by
    // itself if the card goes first.
    QPointer<QWidget> m_card;
};

// Gives paths one spelling so that they can be compared as strings: "photos\pot\a.jpg" and
// "photos/pot/a.jpg" become equal. A missing or blank path becomes empty, which callers take to
// mean no picture. Other spaces and the letter case are left alone.
QString PotDetailScreen::normalizePhotoPath(const std::optional<QString> &path)
{
    if (!path || path->trimmed().isEmpty())
        return {};
    QString out = *path;
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

PotDetailScreen::PotDetailScreen(const Pot &pot, QWidget *parent) : ScreenPage(pot.nom(), parent), m_pot(pot)
{
    setObjectName(QStringLiteral("potDetailScreen"));

    auto *columns = new QToolButton(this);
    columns->setObjectName(QStringLiteral("galleryColumnsButton"));
    columns->setToolTip(QStringLiteral("Colonnes galerie"));
    columns->setAccessibleName(columns->toolTip());
    columns->setIcon(LineIcons::grid(2, Qt::white));
    columns->setIconSize(QSize(24, 24));
    columns->setPopupMode(QToolButton::InstantPopup);
    m_columnsMenu = new QMenu(columns);
    m_columnsMenu->setObjectName(QStringLiteral("galleryColumnsMenu"));
    for (int n : {2, 4, 6}) {
        QAction *action = m_columnsMenu->addAction(QStringLiteral("%1 par ligne").arg(n));
        // The new count is stored before fitGallery() runs, because the number of rows, and so the
        // height, is divided by it.
        connect(action, &QAction::triggered, this, [this, n] {
            m_galleryColumns = n;
            m_gallery->setColumnCount(n);
            fitGallery();
        });
    }
    columns->setMenu(m_columnsMenu);
    addAppBarAction(columns);

    auto *edit = new QToolButton(this);
    edit->setObjectName(QStringLiteral("editPotButton"));
    edit->setToolTip(QStringLiteral("Modifier le pot"));
    edit->setAccessibleName(edit->toolTip());
    edit->setIcon(LineIcons::pencil(Qt::white));
    edit->setIconSize(QSize(24, 24));
    connect(edit, &QToolButton::clicked, this, &PotDetailScreen::editPot);
    addAppBarAction(edit);

    auto *remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("deletePotButton"));
    remove->setToolTip(QStringLiteral("Supprimer le pot"));
    remove->setAccessibleName(remove->toolTip());
    remove->setIcon(LineIcons::dustbin(Qt::white));
    remove->setIconSize(QSize(24, 24));
    connect(remove, &QToolButton::clicked, this, &PotDetailScreen::deletePot);
    addAppBarAction(remove);

    m_scroll = new QScrollArea(body());
    m_scroll->setObjectName(QStringLiteral("potPageScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("potPageContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    layout->setSpacing(AppTheme::kGapLarge);

    m_header = new Header(content);
    m_mainImage = new ImageBox(m_header->picture());
    m_mainImage->setObjectName(QStringLiteral("potMainImage"));
    m_mainImage->setCornerRadius(12);
    m_mainImage->setCursor(Qt::PointingHandCursor);
    m_mainImage->installEventFilter(this);
    ClickableCard::install(m_mainImage);
    // Created after the main image under the same parent, so it is stacked above the image and
    // gets its own clicks.
    m_cameraButton = new QToolButton(m_header->picture());
    m_cameraButton->setObjectName(QStringLiteral("changeMainPhotoButton"));
    m_cameraButton->setToolTip(QStringLiteral("Changer la photo principale"));
    m_cameraButton->setIcon(LineIcons::camera(Qt::white));
    m_cameraButton->setIconSize(QSize(20, 20));
    m_cameraButton->setCursor(Qt::PointingHandCursor);
    m_cameraButton->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0, 0, 0, 120); border: none;"
                                                 " border-radius: 16px; padding: 6px; }"
                                                 "QToolButton:hover { background: rgba(0, 0, 0, 170); }"));
    connect(m_cameraButton, &QToolButton::clicked, this, &PotDetailScreen::changeMainPhoto);
    // Installed once both the image and the camera button exist, since the filter places the two
    // of them whenever this widget is resized.
    m_header->picture()->installEventFilter(this);
    layout->addWidget(m_header);

    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(AppTheme::css(QStringLiteral("color: @sand;")));
    layout->addWidget(divider);

    auto *galleryTitle = new QHBoxLayout;
    galleryTitle->setSpacing(AppTheme::kGap);
    auto *galleryIcon = new QLabel(content);
    galleryIcon->setPixmap(LineIcons::photoLibrary(AppTheme::secondary).pixmap(22, 22));
    galleryTitle->addWidget(galleryIcon);
    QLabel *galleryLabel = sectionTitle(QStringLiteral("Galerie du pot"), content);
    galleryLabel->setObjectName(QStringLiteral("potGalleryTitle"));
    galleryTitle->addWidget(galleryLabel);
    galleryTitle->addStretch(1);
    layout->addLayout(galleryTitle);

    m_noPhoto = new QLabel(QStringLiteral("Aucune photo"), content);
    m_noPhoto->setObjectName(QStringLiteral("potGalleryEmpty"));
    m_noPhoto->setAlignment(Qt::AlignCenter);
    m_noPhoto->setStyleSheet(AppTheme::css(QStringLiteral("color: @textMuted; padding: 16px;")));
    layout->addWidget(m_noPhoto);

    // Part of the page's scrolling: as tall as its rows, never scrolling by
    // itself; only the tiles on screen are decoded.
    m_gallery = new PhotoGridView(content);
    m_gallery->setObjectName(QStringLiteral("potGallery"));
    m_gallery->setCellAspect(4.0 / 3.0);
    m_gallery->setColumnCount(m_galleryColumns);
    m_gallery->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gallery->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_gallery->installEventFilter(this);
    // The index is a position in galleryPhotos(), the list rebuild() makes the tiles from. The
    // paths have to come from the same function: with m_photos instead, the hidden cover would
    // shift every picture after it by one.
    connect(m_gallery, &PhotoGridView::tileActivated, this, [this](int index) {
        QStringList paths;
        for (const PhotoModel &photo : galleryPhotos())
            paths.append(photo.path());
        openViewer(paths, index);
    });
    layout->addWidget(m_gallery);

    auto *fabs = new FloatingButtonStack(body());
    QPushButton *add = fabs->addButton(LineIcons::addPhoto(Qt::white), QStringLiteral("Ajouter"), AppTheme::primary,
                                       QStringLiteral("Ajouter"));
    add->setObjectName(QStringLiteral("addPotPhotoButton"));
    connect(add, &QPushButton::clicked, this, &PotDetailScreen::addPhoto);
    // Takes up the spare height of a short page, so that the sections stay together at the top.
    layout->addStretch(1);

    m_scroll->setWidget(content);
    auto *bodyLayout = new QVBoxLayout(body());
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(m_scroll);
    fabs->raise();

    // Until the pot is read, its given cover alone shows.
    m_mainImage->setPath(normalizePhotoPath(m_pot.coverPhotoPath()));
    // Neither the grid nor "Aucune photo" shows before the read has answered, so the page does not
    // say that a pot has no pictures while it is still looking. rebuild() then shows one of the
    // two.
    m_noPhoto->hide();
    m_gallery->hide();
    loadAll();
}

// Does three jobs for child widgets: lays out the main picture, adjusts the gallery's height and
// opens the cover. Apart from the click on the cover, events continue to the base class and then
// to their widget.
bool PotDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header->picture() && event->type() == QEvent::Resize) {
        const QRect area = m_header->picture()->rect();
        m_mainImage->setGeometry(area);
        const QSize button = m_cameraButton->sizeHint();
        // Keeps the camera in the top right corner, 8 px from both edges: a button 32 px wide on a
        // picture of 600 starts at x = 560.
        m_cameraButton->setGeometry(area.width() - button.width() - 8, 8, button.width(), button.height());
    } else if (watched == m_gallery && event->type() == QEvent::Resize) {
        // The grid lays its cells out in its own resize handling, after this.
        QTimer::singleShot(0, this, &PotDetailScreen::fitGallery);
    } else if (watched == m_mainImage && event->type() == QEvent::MouseButtonRelease) {
        const QString cover = normalizePhotoPath(m_pot.coverPhotoPath());
        if (!cover.isEmpty())
            openViewer({cover}, 0);
        // The release is consumed even without a cover, in which case nothing opens.
        return true;
    }
    return ScreenPage::eventFilter(watched, event);
}

bool PotDetailScreen::headerSideBySide() const
{
    return m_header->sideBySide();
}

// The pot's pictures without its cover, which the header already shows. Every row that names the
// cover file is left out, not just the first. The test for an empty cover matters: without it, a
// row with a blank path would equal the missing cover and be dropped.
QList<PhotoModel> PotDetailScreen::galleryPhotos() const
{
    const QString cover = normalizePhotoPath(m_pot.coverPhotoPath());
    QList<PhotoModel> out;
    for (const PhotoModel &photo : m_photos)
        if (cover.isEmpty() || normalizePhotoPath(photo.path()) != cover)
            out.append(photo);
    return out;
}

// Works from the uuid alone and touches no member of the page, because the page stays in use while
// this runs. The cover is settled last of the first three steps, as it needs both the record and
// the rows. An exception from those three ends the whole read; only the lookup of the tree is
// caught.
PotDetailScreen::Loaded PotDetailScreen::readAll(const QString &uuid)
{
    Loaded read;
    read.record = PotRepository::instance().fetchPotByUuid(uuid);
    read.photos = PhotoRepository::instance().fetchPhotosByPotUuid(uuid);
    read.cover = PhotoCovers::settlePotCover(read.record, read.photos);
    try {
        read.linked = BonsaiRepository::instance().fetchBonsaiByPotUuid(uuid);
    } catch (const std::exception &e) {
        // The rest of the page still shows.
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Bonsaï associé illisible : ") + errorText(e));
    }
    return read;
}

void PotDetailScreen::loadAll()
{
    // The pictures of a pot are looked up among every picture of the
    // collection: the page answers meanwhile, and a later read supersedes
    // this one.
    const int serial = ++m_readSerial;
    m_loading = true;
    ScreenJob::start<Loaded>(
        this, [uuid = m_pot.uuid()] { return readAll(uuid); },
        [this, serial](const ScreenJob::Outcome<Loaded> &got) {
            // If reads 4 and 5 overlap, m_readSerial is 5 by the time read 4 answers, so its
            // result is dropped whichever finishes first. m_loading is left set as well, since
            // read 5 still has to clear it.
            if (serial != m_readSerial)
                return;
            m_loading = false;
            if (got.failed()) {
                // The page keeps what it showed; the reason goes to the console.
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Pot illisible : ") + got.error);
                // Needed on failure too: after a first read that fails, the information card does
                // not exist yet and the gallery is still hidden. The card is then built from the
                // pot given to the constructor.
                rebuild();
                return;
            }
            showLoaded(*got.value);
        });
}

// When the record is no longer found, the pot's former fields stay, while the photos and the tree
// are replaced all the same. The detected cover takes the place of the stored path, even when it
// is empty.
void PotDetailScreen::showLoaded(const Loaded &read)
{
    const QString &detected = read.cover.path;
    if (read.record)
        m_pot = read.record->copyWith({.coverPhotoPath = detected});
    // Changed only when the detected cover has a row of its own; otherwise the uuid from the
    // record remains.
    if (read.cover.photoUuid)
        m_pot = m_pot.copyWith({.coverPhotoUuid = *read.cover.photoUuid});
    m_photos = read.photos;
    m_linked = read.linked;
    setTitle(m_pot.nom());

    // Pictures cropped in place are read again.
    auto &provider = AppImageProvider::instance();
    // The eviction has to come before rebuild(), which asks for the pictures again. It uses the
    // normalized path, the form in which rebuild() passes paths to the widgets.
    for (const PhotoModel &photo : m_photos)
        provider.evict(normalizePhotoPath(photo.path()));
    // The cover is evicted separately because its path may stand in the pot's record without any
    // photo row.
    if (!detected.isEmpty())
        provider.evict(normalizePhotoPath(detected));

    LOG_CONSOLE(Info,
                QStringLiteral("🏺 Pot '") + m_pot.nom() + QStringLiteral("' → cover détectée : ")
                    + (detected.isEmpty() ? QStringLiteral("aucune") : detected));
    rebuild();
}

// Refills the widgets from m_pot, m_photos and m_linked and reads nothing from the database, so
// those three must be up to date before the call.
void PotDetailScreen::rebuild()
{
    const QString cover = normalizePhotoPath(m_pot.coverPhotoPath());
    m_mainImage->setPath(cover);
    // After a crop the path is the same though the file has changed, so setting the path is not
    // enough to ask for the new content.
    m_mainImage->reload();
    m_mainImage->setCursor(cover.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);

    QWidget *old = m_card;
    m_card = infoCard();
    m_header->setCard(m_card);
    if (old) {
        // The old card remains a child of the header until the event loop deletes it. Hiding it at
        // once keeps it from showing beside or behind the new one.
        old->hide();
        old->deleteLater();
    }

    const QList<PhotoModel> shown = galleryPhotos();
    QList<PhotoGridView::Tile> tiles;
    for (const PhotoModel &photo : shown)
        tiles.append({normalizePhotoPath(photo.path()), QString(), QString()});
    m_gallery->setTiles(tiles);
    m_noPhoto->setVisible(shown.isEmpty());
    m_gallery->setVisible(!shown.isEmpty());
    // Comes after setTiles(), because the height is worked out from the number of tiles.
    fitGallery();
}

void PotDetailScreen::fitGallery()
{
    // Rounds up, so that a last row that is only partly filled counts: 7 tiles in 4 columns give
    // (7 + 3) / 4 = 2 rows. The column count divides here and must not be 0.
    const int rows = (m_gallery->tileCount() + m_galleryColumns - 1) / m_galleryColumns;
    // Each row counts its cell and one spacing, half above and half below; the outer margin adds
    // what is left, 10 - 4 = 6 at the top and at the bottom. Two rows of cells 150 px high give 2
    // * 158 + 12 = 328.
    m_gallery->setFixedHeight(rows * (m_gallery->cellSize().height() + kGridSpacing)
                              + 2 * (kGridMargin - kGridSpacing / 2));
}

// One line of the information card. The key's fixed width aligns the values from row to row. The
// widget comes back without a parent, so the caller has to add it to a layout.
QWidget *PotDetailScreen::kv(const QString &label, const QString &value)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(AppTheme::kGap);
    auto *key = new QLabel(label, row);
    key->setFixedWidth(90);
    key->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    key->setStyleSheet(AppTheme::css(QStringLiteral("color: @textSecondary; font-weight: 600;")));
    auto *text = new QLabel(ShownText::head(value, ShownText::kMostOnOneLine), row);
    // Shown literally: a value that contains tags is not read as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The value takes the width the row leaves and wraps there; its own length cannot widen the
    // card.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(key, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

// Builds a new card from m_pot and m_linked at each rebuild(), without a parent; Header::setCard()
// adopts it. It must not be kept elsewhere, as the next rebuild() deletes it.
QWidget *PotDetailScreen::infoCard()
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("potInfoCard"));
    card->setStyleSheet(AppTheme::css(QStringLiteral("#potInfoCard { background: white; border: 1px solid @sand;"
                                                     " border-radius: @fieldRadius; }")));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);
    const struct
    {
        const char *label;
        std::optional<QString> value;
    } fields[] = {
        {"Forme", m_pot.forme()},
        {"Taille", m_pot.taille()},
        {"Couleur", m_pot.couleur()},
        {"Matériau", m_pot.materiau()},
    };
    for (const auto &field : fields) {
        // Blank fields get no row. The test covers a missing value too, so the dereference below
        // it has a value to read.
        if (blankToEmpty(field.value).isEmpty())
            continue;
        QWidget *row = kv(QString::fromUtf8(field.label), *field.value);
        row->setObjectName(QStringLiteral("potField_") + QString::fromUtf8(field.label));
        layout->addWidget(row);
    }
    if (m_pot.notes() && !m_pot.notes()->isEmpty()) {
        layout->addSpacing(4);
        layout->addWidget(sectionTitle(QStringLiteral("Notes"), card));
        auto *notes = new LongTextView(*m_pot.notes(), card);
        notes->label()->setObjectName(QStringLiteral("potNotes"));
        notes->label()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(notes);
    }
    auto *divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(AppTheme::css(QStringLiteral("color: @sand;")));
    layout->addWidget(divider);
    layout->addWidget(sectionTitle(QStringLiteral("Bonsaï associé"), card));

    const std::optional<Bonsai> &tree = m_linked;
    if (!tree) {
        auto *none = new QLabel(QStringLiteral("Aucun"), card);
        none->setObjectName(QStringLiteral("linkedBonsaiNone"));
        AppTheme::setRole(none, AppTheme::Role::Hint);
        layout->addWidget(none);
    } else {
        auto *box = new LinkedTreeCard(*tree, card);
        // The click handler keeps its own copy of the tree, so it does not depend on m_linked,
        // which a later read replaces.
        const Bonsai linked = *tree;
        connect(box, &QAbstractButton::clicked, this, [this, linked] { openBonsaiDetail(linked); });
        layout->addWidget(box);
    }
    layout->addStretch(1);
    return card;
}

// Does nothing for an index outside the list or when the page has no navigator. The options name
// the pot as owner of the pictures. Two events lead to a new read: a change of cover, reported
// through its own callback, and the viewer closing with a change; if both happen, loadAll() keeps
// the later read.
void PotDetailScreen::openViewer(const QStringList &paths, int index)
{
    Navigator *nav = Navigator::of(this);
    if (!nav || index < 0 || index >= paths.size())
        return;
    // The callbacks are held by the viewer and may be called when this page no longer exists; the
    // guarded pointer is then null and they do nothing.
    QPointer<PotDetailScreen> self(this);
    PhotoViewer::Options options;
    options.potUuid = m_pot.uuid();
    options.aspectRatio = 4.0 / 3.0;
    options.onCoverChanged = [self] {
        if (self)
            self->loadAll();
    };
    auto *viewer = new PhotoViewer(
        paths, index,
        [self](const QString &path) {
            if (self)
                self->deleteViewedPhoto(path);
        },
        options);
    nav->push(viewer, [self](bool changed) {
        if (self && changed)
            self->loadAll();
    });
}

void PotDetailScreen::deleteViewedPhoto(const QString &path)
{
    // This pot's rows only: another owner's row naming the same file keeps
    // it. A failure reaches the viewer, which reports it.
    QStringList rows;
    for (const PhotoModel &photo : m_photos)
        if (normalizePhotoPath(photo.path()) == path)
            rows.append(photo.uuid());
    PotService::deletePicture(m_pot.uuid(), rows, path);
}

void PotDetailScreen::addPhoto()
{
    // Pictures are stored under the pot's uuid; without one there is nothing to attach them to.
    if (m_pot.uuid().isEmpty())
        return;
    const QStringList picked = Pickers::pickImages(true);
    QStringList failed;
    // Tells a cancelled choice from one where every file failed: the first ends quietly, the
    // second still reloads the page and reports the reasons.
    bool any = false;
    for (const QString &file : picked) {
        if (file.isEmpty())
            continue;
        any = true;
        // A file that is no picture is never stored; the others still go in.
        try {
            PhotoService::savePhoto(file, QStringLiteral("pot"), m_pot.uuid(), m_pot.nom());
        } catch (const std::exception &e) {
            // Logged by the photo service.
            failed.append(failureText(e));
        }
    }
    if (!any)
        return;
    loadAll();
    // With three files of which one fails, two are stored, the page is read again and one message
    // gives the single reason. The one arg() fills both %1 places, so noun and participle agree;
    // several reasons are joined by semicolons.
    if (!failed.isEmpty())
        showErrorSnackBar(this,
                          QStringLiteral("Photo%1 non ajoutée%1 : ").arg(pluralEnding(failed.size()))
                              + failed.join(QStringLiteral(" ; ")));
}

void PotDetailScreen::changeMainPhoto()
{
    const QStringList picked = Pickers::pickImages(false);
    if (picked.isEmpty() || picked.first().isEmpty())
        return;
    // Asked before anything is stored, so a refused file leaves the pot as it was and the user is
    // told why.
    if (const std::optional<QString> why = PictureCheck::refusal(picked.first())) {
        showErrorSnackBar(this, QStringLiteral("Photo non ajoutée : ") + *why);
        return;
    }
    try {
        // The new picture is stored first: if that fails, the old cover stays.
        PotService::replaceCover(m_pot.uuid(), picked.first());
    } catch (const std::exception &e) {
        tellFailure(this, {QStringLiteral("La nouvelle photo n’a pas été enregistrée : ")}, e);
        // The page is read again after a failure as well, so that it shows what is stored and not
        // what was attempted.
        loadAll();
        return;
    }
    // The cover is already stored at this point, so a failure to read the pot back is only logged,
    // and the loadAll() below tries again. If the pot is not found, m_pot stays as it was.
    try {
        if (const std::optional<Pot> stored = PotRepository::instance().fetchPotByUuid(m_pot.uuid()))
            m_pot = *stored;
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Relecture du pot impossible : ") + errorText(e));
    }
    LOG_CONSOLE(Info, QStringLiteral("✅ Nouvelle photo de couverture enregistrée pour pot ") + m_pot.nom());
    loadAll();
}

void PotDetailScreen::editPot()
{
    openAddPot(m_pot);
}

// Only asks; deletePotConfirmed() does the work when the user agrees.
void PotDetailScreen::deletePot()
{
    const QString text = QStringLiteral(
        "Ce pot et toutes les photos associées seront définitivement supprimés (fichiers et base de données).\n\n"
        "Les bonsaïs liés seront simplement détachés.\n\n"
        "Cette action est irréversible.");
    ConfirmDialog::confirm(this, ConfirmDialog::deletion(QStringLiteral("Supprimer ce pot ?"), text),
                           [this] { deletePotConfirmed(); });
}

void PotDetailScreen::deletePotConfirmed()
{
    try {
        // The rows and their tombstone in one transaction, then the folders
        // and files: a failed transaction leaves every picture.
        PotService::deletePot(m_pot.uuid());
    } catch (const std::exception &e) {
        tellFailure(this,
                    {.told = QStringLiteral("Erreur lors de la suppression du pot"),
                     .action = FailedAction::Delete,
                     .withCause = false},
                    e);
        // After a failure the page stays open and is not marked as changed.
        return;
    }
    // Marked before the test below, since the pop may not take place: with another page on top,
    // popping would close that one and not this.
    markChanged();
    if (Navigator *nav = Navigator::of(this); nav && nav->currentPage() == this)
        nav->pop(true);
}

// The tree's page can change what the card shows, such as the name or the cover, so the pot is
// read again when that page closes with a change, and left alone otherwise.
void PotDetailScreen::openBonsaiDetail(const Bonsai &bonsai)
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    QPointer<PotDetailScreen> self(this);
    nav->push(new BonsaiDetailScreen(bonsai), [self](bool changed) {
        if (self && changed)
            self->loadAll();
    });
}

void PotDetailScreen::openAddPot(const std::optional<Pot> &pot)
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    // The form may close after this page is gone; the pointer is then null and nothing is read.
    QPointer<PotDetailScreen> self(this);
    // The page reloads whatever the form answers.
    nav->push(new AddPotScreen(pot), [self](bool) {
        if (self)
            self->loadAll();
    });
}

} // namespace ormelune
