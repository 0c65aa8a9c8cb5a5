/*
 * Shows the start page: two picture tiles that open the tree grid and the pot grid, a bar of
 * shortcuts, a link to the maker and a greeting. The tile pictures are files in the home photos
 * folder, seeded from shipped ones before the tiles are built. The pencil leads through picking,
 * checking and cropping to storeHomePicture, which writes the file, drops the cached picture and
 * reloads the tile. Each showing of the page first compares the picture paths with the current
 * data folder, and the first showing also queues the greeting. The strings "bonsai" and "pot" tell
 * the two tiles apart throughout.
 */
#include "screens/collection/home_screen.h"

#include "platform/clock.h"
#include "platform/external_opener.h"
#include "platform/known_folders.h"
#include "platform/pickers.h"
#include "screens/collection/collection_bonsai_screen.h"
#include "screens/collection/collection_pot_screen.h"
#include "services/photos/app_image_provider.h"
#include "services/photos/picture_check.h"
#include "storage/app_config_service.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/safe_file.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/maker_info.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/crop_screen.h"
#include "widgets/image_box.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/routes.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace ormelune {

namespace {

// Shared by the picture's corners, the caption's lower corners and the painted outline, which must
// follow the same curve.
constexpr int kRadius = 16;
// tileSideFor counts on this value in its own numbers: 24 is two edges and the gap, 16 is two
// edges. Change them together.
constexpr int kGap = 8;

QString shippedPicture(const QString &name)
{
    return KnownFolders::assetsDir() + QStringLiteral("/images/") + name;
}

// These names must match those that ensureDefaultHomeImages seeds and followDataRoot compares, or
// a replaced picture would not be found again. Any kind other than "bonsai" means the pot picture.
QString fileNameFor(const QString &kind)
{
    return kind == QLatin1String("bonsai") ? QStringLiteral("bonsai.jpg") : QStringLiteral("pot.jpg");
}

// The three values are put in by a single arg call, in one pass, so a percent sequence inside the
// address is not taken for a placeholder. The address and label are escaped because they land in
// HTML; the colour is inserted as given.
QString linkHtml(const QString &color)
{
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration: underline;\">%3</a>")
        .arg(MakerInfo::siteUrl().toHtmlEscaped(), color, MakerInfo::siteLabel().toHtmlEscaped());
}

} // namespace

// One collection tile: the picture fitted whole on the page's ground, the
// pencil that replaces it at the top right, the caption band at the bottom.
// A click anywhere but on the pencil opens the tile's grid.
class HomeScreen::Tile : public QAbstractButton
{
public:
    // The picture and the caption let mouse events through, so a click on them reaches the tile
    // itself, while the pencil keeps its own clicks. The order of creation matters too: later
    // children lie above earlier ones, which puts the caption and the pencil over the picture.
    Tile(const QString &title, const QString &kind, QWidget *parent) : QAbstractButton(parent)
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        ClickableCard::install(this);
        setAccessibleName(title);

        m_image = new ImageBox(this);
        m_image->setObjectName(kind + QStringLiteral("TileImage"));
        m_image->setGround(AppTheme::surface);
        m_image->setCornerRadius(kRadius);
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);

        m_caption = new QLabel(title, this);
        m_caption->setObjectName(kind + QStringLiteral("TileCaption"));
        m_caption->setAlignment(Qt::AlignCenter);
        m_caption->setTextFormat(Qt::PlainText);
        m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_caption->setStyleSheet(
            AppTheme::css(
                QStringLiteral(
                    "QLabel { background: rgba(0, 0, 0, 115); color: white; font-weight: 700; font-size: "
                    "@fontSectionTitle;"
                    " border-bottom-left-radius: %1px; border-bottom-right-radius: %1px; padding: 4px 8px; }"))
                .arg(kRadius));

        m_pencil = new QToolButton(this);
        m_pencil->setObjectName(kind + QStringLiteral("TilePencil"));
        m_pencil->setIcon(LineIcons::pencil(Qt::white));
        m_pencil->setIconSize(QSize(20, 20));
        m_pencil->setToolTip(QStringLiteral("Changer l’image"));
        m_pencil->setCursor(Qt::PointingHandCursor);
        m_pencil->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0, 0, 0, 115); border: none;"
                                               " border-radius: 10px; padding: 8px; }"
                                               "QToolButton:hover { background: rgba(0, 0, 0, 160); }"));
    }

    ImageBox *image() const { return m_image; }
    QToolButton *pencil() const { return m_pencil; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_image->setGeometry(rect().adjusted(1, 1, -1, -1)); // the outline stays visible
        // A seventh of the height, held between 32 and 52 px: a tile of 200 px gets 32 (28 is too
        // low), one of 280 gets 40, one of 400 gets 52 (57 is too high).
        const int band = qBound(32, height() / 7, 52);
        m_caption->setGeometry(0, height() - band, width(), band);
        const QSize pencil = m_pencil->sizeHint();
        m_pencil->setGeometry(width() - pencil.width() - 8, 8, pencil.width(), pencil.height());
    }

    // QAbstractButton leaves painting to its subclasses, and the text given to setText is not
    // drawn here: the caption label shows it.
    void paintEvent(QPaintEvent *) override
    {
        // The card's outline, drawn over the picture so the square reads as
        // one card even where the letter-boxing shows the page's ground.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The outline's colour is the tile's sign of keyboard focus.
        p.setPen(QPen(hasFocus() ? AppTheme::primary : AppTheme::sand, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius, kRadius);
    }

private:
    ImageBox *m_image = nullptr;
    QLabel *m_caption = nullptr;
    QToolButton *m_pencil = nullptr;
};

// Places the two tiles: side by side above 600 px of width, one above the
// other at or below, each a square as large as the area allows, the pair
// centred with 8 px around it.
class HomeScreen::TileArea : public QWidget
{
public:
    // The tiles arrive as children of the page body. They are moved under this widget because
    // resizeEvent places them in its coordinates, and because they must show and hide with it.
    TileArea(Tile *first, Tile *second, QWidget *parent) : QWidget(parent), m_first(first), m_second(second)
    {
        first->setParent(this);
        second->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(0, 0);
    }

    // Zero until the first resize.
    int side() const { return m_side; }
    bool stacked() const { return width() <= kSideBySideAbove; }

protected:
    // Places the pair by hand, without a layout. An area of 1000 x 500 gives squares of 476 and a
    // pair 960 wide, starting at x 20 and y 12; the second tile is at x 504. An area of 500 x 800
    // is stacked: squares of 388, a pair 784 high starting at x 56 and y 8, the second tile at y
    // 404.
    void resizeEvent(QResizeEvent *) override
    {
        m_side = tileSideFor(size());
        const int s = m_side;
        const QSize pair = stacked() ? QSize(s, 2 * s + kGap) : QSize(2 * s + kGap, s);
        const QPoint origin((width() - pair.width()) / 2, (height() - pair.height()) / 2);
        m_first->setGeometry(QRect(origin, QSize(s, s)));
        m_second->setGeometry(stacked() ? QRect(origin + QPoint(0, s + kGap), QSize(s, s))
                                        : QRect(origin + QPoint(s + kGap, 0), QSize(s, s)));
    }

private:
    Tile *m_first;
    Tile *m_second;
    int m_side = 0;
};

// Takes the smaller of what the width and the height allow, halving the direction in which the
// tiles follow each other. For 1000 x 500 that is the lesser of 488 and 476, for 500 x 800 the
// lesser of 388 and 484.
int HomeScreen::tileSideFor(const QSize &area)
{
    const int w = area.width();
    const int h = area.height();
    int side = 0;
    if (w > kSideBySideAbove)
        side = qMin((w - 24) / 2, qMax(0, h - 24));
    else
        side = qMin((h - 24) / 2, qMax(0, w - 16));
    // An area narrower or lower than the margins gives a negative half, for instance (10 - 24) / 2
    // = -7, and a tile cannot have a negative side.
    return qMax(0, side);
}

HomeScreen::HomeScreen(QWidget *parent) : ScreenPage(QStringLiteral("Ormelune"), parent)
{
    setObjectName(QStringLiteral("homeScreen"));

    struct Action
    {
        const char *name;
        const char *tip;
        QIcon icon;
    };
    const QColor white(Qt::white);
    const Action actions[] = {
        {"groupEntryButton", "Saisie groupée", LineIcons::notePencil(white)},
        {"calendarButton", "Calendrier global", LineIcons::calendar(white)},
        {"especesButton", "Fiches espèces", LineIcons::flower(white)},
        {"bibliothequeButton", "Bibliothèque", LineIcons::openBook(white)},
        {"settingsButton", "Paramètres", LineIcons::gear(white)},
    };
    for (const Action &action : actions) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(action.name));
        // The tips hold accented letters in UTF-8, whereas the object names are plain ASCII and
        // can be read as Latin-1.
        button->setToolTip(QString::fromUtf8(action.tip));
        button->setAccessibleName(button->toolTip());
        button->setIcon(action.icon);
        button->setIconSize(QSize(24, 24));
        addAppBarAction(button);
        const QString name = button->objectName();
        connect(button, &QToolButton::clicked, this, [this, name, title = button->toolTip()] {
            // Looked up at each click, not when the page is built; without a navigator the click
            // does nothing.
            Navigator *nav = Navigator::of(this);
            if (!nav)
                return;
            // The button's object name picks the route. The last branch takes any name not listed,
            // so a button added to the table above needs its own branch here, or it opens the
            // settings.
            if (name == QLatin1String("groupEntryButton"))
                nav->pushNamed(Routes::groupEntry);
            else if (name == QLatin1String("calendarButton"))
                nav->pushNamed(Routes::calendar);
            else if (name == QLatin1String("especesButton"))
                nav->pushNamed(Routes::especes);
            else if (name == QLatin1String("bibliothequeButton"))
                nav->pushNamed(Routes::library);
            else
                nav->pushNamed(Routes::settings);
        });
    }

    // Must come before the tiles are built, as it sets the two paths they are given. If it fails,
    // the paths are still empty.
    ensureDefaultHomeImages();
    m_bonsaiTile = buildHomeTile(m_bonsaiPath, QStringLiteral("Collection Bonsaïs"), QStringLiteral("bonsai"));
    m_potTile = buildHomeTile(m_potPath, QStringLiteral("Collection Pots"), QStringLiteral("pot"));
    m_tileArea = new TileArea(m_bonsaiTile, m_potTile, body());
    m_tileArea->setObjectName(QStringLiteral("homeTileArea"));

    auto *footer = new QLabel(linkHtml(AppTheme::secondary.name()), body());
    footer->setObjectName(QStringLiteral("makerLink"));
    footer->setAlignment(Qt::AlignCenter);
    footer->setTextFormat(Qt::RichText);
    footer->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With this on, QLabel would open the link itself and not emit linkActivated, and
    // ExternalOpener would be bypassed.
    footer->setOpenExternalLinks(false);
    footer->setToolTip(MakerInfo::siteUrl());
    connect(footer, &QLabel::linkActivated, this, [](const QString &url) { ExternalOpener::openUrl(url); });

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(4);
    layout->addWidget(m_tileArea, 1);
    layout->addWidget(footer);
}

// Goes up by one each time a new picture is stored for that tile. The path stays the same then, so
// it cannot tell the change.
int HomeScreen::pictureVersion(const QString &kind) const
{
    return kind == QLatin1String("bonsai") ? m_bonsaiVersion : m_potVersion;
}

OverlayDialog *HomeScreen::welcomeDialog() const
{
    return m_welcome;
}

int HomeScreen::tileSide() const
{
    return m_tileArea->side();
}
bool HomeScreen::tilesStacked() const
{
    return m_tileArea->stacked();
}

// Seeds both pictures and then sets both paths. The paths change together or not at all: an
// exception on either copy leaves them as they were.
void HomeScreen::ensureDefaultHomeImages()
{
    QString dir;
    try {
        dir = AppPaths::getHomePhotosDir();
        for (const QString &name : {QStringLiteral("bonsai.jpg"), QStringLiteral("pot.jpg")}) {
            // Copied whole and never over an existing file, so a grower's own
            // picture is never replaced.
            SafeFile::createCopy(shippedPicture(name), dir + QLatin1Char('/') + name, dir, SafeFile::NewCopy::Copy,
                                 SafeFile::Flush::Now);
        }
    } catch (const std::exception &e) {
        // The tiles keep their placeholder until the next start.
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Images d'accueil indisponibles : ") + errorText(e));
        return;
    }
    m_bonsaiPath = dir + QStringLiteral("/bonsai.jpg");
    m_potPath = dir + QStringLiteral("/pot.jpg");
}

// The kind names the tile's widgets and is captured by both click handlers. The tile starts as a
// child of the body until TileArea adopts it.
HomeScreen::Tile *HomeScreen::buildHomeTile(const QString &path, const QString &title, const QString &kind)
{
    auto *tile = new Tile(title, kind, body());
    tile->setObjectName(kind + QStringLiteral("Tile"));
    tile->image()->setPath(path);
    connect(tile, &QAbstractButton::clicked, this, [this, kind] { openTileScreen(kind); });
    connect(tile->pencil(), &QToolButton::clicked, this, [this, kind] { pickNewImage(kind); });
    return tile;
}

// A new grid screen is made at each click, so it reads its collection afresh. The navigator is
// checked first, so that no screen is created without a place to go.
void HomeScreen::openTileScreen(const QString &kind)
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    if (kind == QLatin1String("bonsai"))
        nav->push(new CollectionBonsaiScreen);
    else
        nav->push(new CollectionPotScreen);
}

// Each step can end the change with the old picture untouched: nothing picked, a file refused, a
// file that cannot be opened, or a crop abandoned. Nothing is written before the crop hands back
// its bytes.
void HomeScreen::pickNewImage(const QString &kind)
{
    // The desktop asks no gallery permission: the picker opens at once.
    const QStringList picked = Pickers::pickImages(false);
    if (picked.isEmpty())
        return;
    const QString source = picked.first();

    // Decoded whole before it is read into memory: a file of another kind,
    // or a picture cut short, never takes the tile's place.
    if (const std::optional<QString> why = PictureCheck::refusal(source)) {
        showErrorSnackBar(this, QStringLiteral("Photo non ajoutée : ") + *why);
        return;
    }
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        showErrorSnackBar(this, QStringLiteral("Impossible de lire le fichier choisi : ") + file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    // The crop answers through a callback, and this page may have been destroyed in the meantime.
    QPointer<HomeScreen> self(this);
    // The time in milliseconds makes the tag differ from one picking to the next, even for the
    // same tile.
    const QString tag = kind + QLatin1Char('_') + QString::number(Clock::nowMs());
    CropScreen::open(this, bytes, tag, std::nullopt, [self, kind](const std::optional<QByteArray> &cropped) {
        if (!self || !cropped)
            return;
        self->storeHomePicture(kind, *cropped);
    });
}

// The order matters: the file is replaced first, then the provider forgets the old picture, and
// the tile reloads last. A reload before the eviction could show the old picture again.
void HomeScreen::storeHomePicture(const QString &kind, const QByteArray &bytes)
{
    QString target;
    try {
        target = AppPaths::getHomePhotosDir() + QLatin1Char('/') + fileNameFor(kind);
        // Written whole beside the old picture, then renamed over it: a
        // failure leaves the old picture as it was.
        AppFile::writeFileAtomically(target, bytes);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur lors de la sauvegarde de l'image : ") + errorText(e));
        // Neither the path nor the version has changed yet, so the tile goes on showing the
        // picture still on disk.
        return;
    }
    // Same path, new content: only this picture is read again.
    AppImageProvider::instance().evict(target);
    Tile *tile = kind == QLatin1String("bonsai") ? m_bonsaiTile : m_potTile;
    if (kind == QLatin1String("bonsai")) {
        m_bonsaiPath = target;
        ++m_bonsaiVersion;
    } else {
        m_potPath = target;
        ++m_potVersion;
    }
    tile->image()->setPath(target);
    // The path is normally the one the tile already had, so the new content has to be asked for
    // explicitly.
    tile->image()->reload();
}

// Runs at each showing of the page and does nothing while both paths lie in the current folder.
// Paths left empty by a failed seeding do not match either, so the next showing tries to seed
// again.
void HomeScreen::followDataRoot()
{
    QString dir;
    try {
        dir = AppPaths::getHomePhotosDir();
    } catch (const std::exception &) {
        return; // no root to follow: the tiles stay as they are
    }
    if (m_bonsaiPath == dir + QStringLiteral("/bonsai.jpg") && m_potPath == dir + QStringLiteral("/pot.jpg"))
        return;
    // The collection moved while the page was hidden: its pictures are read
    // from where the collection now is (seeded there if missing).
    ensureDefaultHomeImages();
    // If the seeding failed, these are still the former paths, and the tiles keep pointing where
    // they did.
    m_bonsaiTile->image()->setPath(m_bonsaiPath);
    m_potTile->image()->setPath(m_potPath);
}

void HomeScreen::showEvent(QShowEvent *event)
{
    followDataRoot();
    ScreenPage::showEvent(event);
    if (m_welcomeAsked)
        return;
    // Set before the timer is queued, so that hiding and showing the page again does not queue a
    // second greeting.
    m_welcomeAsked = true;
    // After the first frame, like a page that greets once it is drawn.
    QTimer::singleShot(0, this, [this] { maybeShowWelcomeMessage(); });
}

void HomeScreen::maybeShowWelcomeMessage()
{
    // The call was queued, so the page may have been hidden since. The greeting is then skipped
    // for good on this page, as m_welcomeAsked is already set.
    if (!AppConfigService::load().showWelcomeMessage || !isVisible())
        return;

    auto *dialog = new OverlayDialog(this);
    dialog->setObjectName(QStringLiteral("welcomeDialog"));
    m_welcome = dialog;

    auto *title = new QLabel(QStringLiteral("Bienvenue 🌿"), dialog->panel());
    title->setObjectName(QStringLiteral("welcomeTitle"));
    title->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontPageTitle; font-weight: 600;")));

    // No parent yet: the scroll area below takes ownership of it, along with the labels and the
    // box it holds.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("welcomeContent"));
    auto centred = [content](const QString &text, Qt::TextFormat format) {
        auto *label = new QLabel(text, content);
        label->setTextFormat(format);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        return label;
    };
    QLabel *maker =
        centred(QStringLiteral("Application créée par votre potier :\n") + MakerInfo::name(), Qt::PlainText);
    maker->setObjectName(QStringLiteral("welcomeMaker"));
    QLabel *link = centred(linkHtml(AppTheme::hex(AppTheme::infoDark)), Qt::RichText);
    link->setObjectName(QStringLiteral("welcomeMakerLink"));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setOpenExternalLinks(false);
    connect(link, &QLabel::linkActivated, dialog, [](const QString &url) { ExternalOpener::openUrl(url); });
    QLabel *invite =
        centred(QStringLiteral("💬 Laissez un commentaire ou vos idées d’amélioration sur le site !"), Qt::PlainText);
    auto *dontShow = new QCheckBox(QStringLiteral("Ne plus afficher ce message au démarrage"), content);
    dontShow->setObjectName(QStringLiteral("welcomeDontShowAgain"));

    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(14);
    contentLayout->addWidget(maker);
    contentLayout->addWidget(link);
    contentLayout->addWidget(invite);
    contentLayout->addWidget(dontShow, 0, Qt::AlignHCenter);

    auto *scroll = new QScrollArea(dialog->panel());
    scroll->setObjectName(QStringLiteral("welcomeScroll"));
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #welcomeContent { background: white; }"));

    auto *close = new QPushButton(QStringLiteral("Fermer"), dialog->panel());
    close->setObjectName(QStringLiteral("welcomeCloseButton"));
    // The greeting is read, then closed: Return does it at once.
    close->setProperty("initialFocus", true);
    dialog->setMainAction(close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);

    constexpr int kMargin = 22;
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(kMargin, kMargin, kMargin, 16);
    layout->setSpacing(16);
    layout->addWidget(title);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);

    // As tall as its text at the width offered, within the window.
    dialog->setPanelSizer([title, contentLayout, close](QSize window) {
        // The width stops at 480 px: a window of 1000 gives a panel of 480 and 436 px for the
        // text, a window of 400 gives 368 and 324.
        const int width = qMin(480, window.width() - 32);
        const int inner = width - 2 * kMargin;
        // Adds up the layout above from top to bottom: top margin, title, spacing, text, spacing,
        // button, bottom margin. A change to those margins or spacings must be repeated here. The
        // labels wrap, so their height is asked for at the inner width. When the window is too low
        // for the sum, the panel is cut to fit and the text scrolls.
        const int height = kMargin + title->sizeHint().height() + 16 + contentLayout->totalHeightForWidth(inner) + 16
            + close->sizeHint().height() + 16;
        return QSize(width, qMin(height, window.height() - 32));
    });

    // Shared by the two handlers below, which run after this function has returned.
    auto closedWithButton = std::make_shared<bool>(false);
    // The flag is raised before accept, because accept emits finished, whose handler reads it.
    connect(close, &QPushButton::clicked, dialog, [dialog, closedWithButton] {
        *closedWithButton = true;
        dialog->accept();
    });
    QPointer<HomeScreen> self(this);
    connect(dialog, &QDialog::finished, this, [self, dontShow, closedWithButton](int) {
        // Only "Fermer" with the box ticked stops the greeting; a dismissal
        // saves nothing, so it comes back at the next start.
        if (!self || !*closedWithButton || !dontShow->isChecked())
            return;
        try {
            // Loaded again at this point, so settings changed since the greeting opened are not
            // overwritten with older values.
            AppConfigService::save(AppConfigService::load().copyWith({.showWelcomeMessage = false}));
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Préférence d'accueil non enregistrée : ") + errorText(e));
        }
    });
    dialog->open();
}

} // namespace ormelune
