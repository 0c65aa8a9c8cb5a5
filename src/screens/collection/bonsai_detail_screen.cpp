#include "screens/collection/bonsai_detail_screen.h"

#include "screens/catalogue/espece_detail_screen.h"
#include "screens/care/apply_template_screen.h"
#include "widgets/substrat_mix_widget.h"
#include "widgets/pot_picker_dialog.h"
#include "screens/catalogue/substrat_detail_screen.h"
#include "screens/collection/pot_detail_screen.h"
#include "screens/collection/add_pot_screen.h"
#include "screens/collection/add_bonsai_screen.h"
#include "platform/clock.h"
#include "platform/pickers.h"
#include "repositories/bonsai_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/pot_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "widgets/app_theme.h"
#include "screens/collection/bonsai_detail_dialogs.h"
#include "screens/collection/bonsai_detail_texts.h"
#include "screens/collection/bonsai_gallery_screen.h"
#include "screens/care/calendrier_global_screen.h"
#include "screens/care/suivi_soins_screen.h"
#include "services/photos/app_image_provider.h"
#include "storage/database_core.h"
#include "storage/photo_file_guard.h"
#include "services/photos/photo_service.h"
#include "storage/settings_service.h"
#include "services/catalogue/substrat_service.h"
#include "services/care/travail_status_service.h"
#include "utils/color_text.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/confirm_dialog.h"
#include "widgets/filter_chip_button.h"
#include "widgets/floating_button_stack.h"
#include "widgets/image_box.h"
#include "widgets/intervention_photos_sheet.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/photo_viewer.h"
#include "widgets/pill_badge.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <memory>

namespace {

const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kPanelGrey(0xEE, 0xEE, 0xEE);
const QColor kBannerGreen(0xE8, 0xF1, 0xE0);
const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kPlanOrange(0xFB, 0x8C, 0x00);
const QColor kDoneGreen(0x4C, 0xAF, 0x50);

bool isCoverType(const QVariant &type)
{
    const QString t = type.toString();
    return !type.isValid() || t.isEmpty() || t == QLatin1String("cover") || t == QLatin1String("bonsai_cover");
}

QString dateText(const QDateTime &dt) { return dt.toString(QStringLiteral("dd/MM/yyyy")); }

// The shortest decimal form that reads back to the same value, always with
// a decimal part: 30 → "30.0", 12.5 → "12.5".
QString decimalText(double value)
{
    QString s = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1String("inf"))
        && !s.contains(QLatin1String("nan")))
        s += QStringLiteral(".0");
    return s;
}

QString text(const std::optional<QString> &value) { return value.value_or(QString()); }

qint64 sortKey(const Travail &t)
{
    return t.done == 1 && t.doneDate ? *t.doneDate : t.plannedDate;
}

QToolButton *smallTextButton(const QString &label, const QIcon &icon, const QColor &color, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(label);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1;"
                                         " font-weight: 600; padding: 4px 6px; border-radius: 8px; }"
                                         "QToolButton:hover { background: rgba(0, 0, 0, 20); }")
                              .arg(color.name()));
    return button;
}

QToolButton *iconButton(const QIcon &icon, const QString &tip, QWidget *parent, int side = 36)
{
    auto *button = new QToolButton(parent);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(side, side);
    // Styled by the page's one style sheet: a thousand cards must not parse
    // one sheet per button.
    button->setProperty("roundIcon", side);
    return button;
}

QFrame *divider(QWidget *parent, Qt::Orientation orientation = Qt::Horizontal)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(orientation == Qt::Horizontal ? 1 : QWIDGETSIZE_MAX);
    line->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 30);"));
    return line;
}

// A plain area that answers a left click, for pictures and cards.
class TapArea : public QWidget
{
public:
    explicit TapArea(QWidget *parent = nullptr) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }
    std::function<void()> onTap;
    // A rounded ground drawn under the children (none by default).
    QColor ground;
    qreal radius = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!ground.isValid())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            QTimer::singleShot(0, this, [this] {
                if (onTap)
                    onTap();
            });
        event->accept();
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

// A picture area kept at a width-to-height proportion.
class RatioBox : public TapArea
{
public:
    RatioBox(double ratio, QWidget *parent) : TapArea(parent), m_ratio(ratio)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        image = new ImageBox(this);
        image->setObjectName(QStringLiteral("cardImage"));
        image->setGround(kPanelGrey);
        image->setCornerRadius(8);
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    ImageBox *image = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        TapArea::resizeEvent(event);
        const int h = qMax(1, int(width() / m_ratio));
        if (height() != h)
            setFixedHeight(h);
        image->setGeometry(rect());
    }

private:
    double m_ratio;
};

QToolButton *cameraBadge(QWidget *parent)
{
    auto *badge = new QToolButton(parent);
    badge->setIcon(LineIcons::camera(Qt::white));
    badge->setIconSize(QSize(18, 18));
    badge->setFixedSize(34, 34);
    badge->setCursor(Qt::PointingHandCursor);
    badge->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0, 0, 0, 120); border: none; border-radius: 17px; }"
                                        "QToolButton:hover { background: rgba(0, 0, 0, 170); }"));
    return badge;
}

// The grip of the hidden-types sheet: dragged, it sets the sheet's height
// between 40 % and 90 % of the window; let go well below 40 %, it closes it.
class SheetGrip : public QWidget
{
public:
    static constexpr double kMin = 0.4;
    static constexpr double kMax = 0.9;

    SheetGrip(OverlayDialog *sheet, std::shared_ptr<double> fraction, QWidget *parent)
        : QWidget(parent), m_sheet(sheet), m_fraction(std::move(fraction))
    {
        setObjectName(QStringLiteral("sheetGrip"));
        setFixedHeight(22);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xBD, 0xBD, 0xBD));
        p.drawRoundedRect(QRectF(width() / 2.0 - 20, 9, 40, 4), 2, 2);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_startY = event->globalPosition().y();
        m_startFraction = *m_fraction;
        m_below = 0;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QWidget *window = m_sheet->parentWidget();
        if (m_startY < 0 || !window || window->height() <= 0)
            return;
        const double wanted = m_startFraction - (event->globalPosition().y() - m_startY) / window->height();
        *m_fraction = std::clamp(wanted, kMin, kMax);
        m_below = wanted < kMin ? int((kMin - wanted) * window->height()) : 0;
        m_sheet->setPanelSizer([f = m_fraction](QSize w) { return QSize(w.width(), int(w.height() * *f)); });
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_startY = -1;
        event->accept();
        if (m_below > OverlayDialog::kDragCloseDistance)
            m_sheet->reject();
    }

private:
    OverlayDialog *m_sheet;
    std::shared_ptr<double> m_fraction;
    double m_startY = -1;
    double m_startFraction = 0.6;
    int m_below = 0;
};

BonsaiDetailScreen::PotPicker &potPicker()
{
    static BonsaiDetailScreen::PotPicker picker;
    return picker;
}

} // namespace

// ------------------------------------------------------------ private views

// The cover (three fifths of the width, 4:3) beside the four faces (two
// columns of square tiles), or, when the tree has no picture at all, a grey
// panel and "Ajouter une photo".
class BonsaiDetailScreen::PhotosSection : public QWidget
{
public:
    static constexpr int kMargin = 12;
    static constexpr int kGap = 8;

    struct Tile
    {
        TapArea *area = nullptr;
        ImageBox *image = nullptr;
        QLabel *icon = nullptr;
        QLabel *label = nullptr;
        QToolButton *badge = nullptr;
    };

    explicit PhotosSection(BonsaiDetailScreen *page) : QWidget(page)
    {
        setObjectName(QStringLiteral("photosSection"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

        // empty state
        m_empty = new QWidget(this);
        m_empty->setObjectName(QStringLiteral("photosEmptyState"));
        auto *panel = new QFrame(m_empty);
        panel->setObjectName(QStringLiteral("photosEmptyPanel"));
        panel->setStyleSheet(QStringLiteral("#photosEmptyPanel { background: #EEEEEE; border-radius: 12px; }"));
        panel->setFixedHeight(150);
        auto *icon = new QLabel(panel);
        icon->setPixmap(LineIcons::brokenPicture(kGrey).pixmap(48, 48));
        icon->setAlignment(Qt::AlignCenter);
        auto *label = new QLabel(QStringLiteral("Aucune photo pour ce bonsaï"), panel);
        label->setObjectName(QStringLiteral("photosEmptyText"));
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: #757575;"));
        auto *panelLayout = new QVBoxLayout(panel);
        panelLayout->addStretch(1);
        panelLayout->addWidget(icon);
        panelLayout->addWidget(label);
        panelLayout->addStretch(1);
        auto *add = new QPushButton(LineIcons::addPhoto(Qt::white), QStringLiteral("Ajouter une photo"), m_empty);
        add->setObjectName(QStringLiteral("addMainPhotoButton"));
        add->setCursor(Qt::PointingHandCursor);
        connect(add, &QPushButton::clicked, page, [page] { page->_setMainPhoto(); });
        auto *emptyLayout = new QVBoxLayout(m_empty);
        emptyLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
        emptyLayout->setSpacing(12);
        emptyLayout->addWidget(panel);
        emptyLayout->addWidget(add, 0, Qt::AlignHCenter);

        // cover
        m_cover = makeTile(QStringLiteral("coverPanel"), 12);
        m_cover.icon->setPixmap(LineIcons::addPhoto(kGrey).pixmap(56, 56));
        m_cover.badge->setObjectName(QStringLiteral("coverCameraButton"));
        m_cover.badge->setToolTip(QStringLiteral("Changer la photo principale"));
        m_cover.area->onTap = [page] {
            if (!text(page->_bonsai.coverPhotoPath()).isEmpty())
                page->_openViewerSingle(page->_bonsai.coverPhotoPath(), 4.0 / 3.0);
        };
        connect(m_cover.badge, &QToolButton::clicked, page, [page] { page->_setMainPhoto(); });

        // faces
        static const QHash<QString, Qt::ArrowType> arrows{{QStringLiteral("nebari"), Qt::UpArrow},
                                                          {QStringLiteral("arriere"), Qt::DownArrow},
                                                          {QStringLiteral("gauche"), Qt::LeftArrow},
                                                          {QStringLiteral("droite"), Qt::RightArrow}};
        for (const QString &face : faceKeys()) {
            Tile tile = makeTile(QStringLiteral("faceTile_") + face, 10);
            tile.icon->setPixmap(LineIcons::arrow(arrows.value(face), QColor(0x75, 0x75, 0x75)).pixmap(28, 28));
            tile.label->setText(face.toUpper());
            tile.label->setObjectName(QStringLiteral("faceLabel_") + face);
            tile.badge->setObjectName(QStringLiteral("faceCameraButton_") + face);
            tile.badge->setToolTip(QStringLiteral("Photo ") + face);
            tile.area->onTap = [page, face] {
                const QString path = text(page->_facePhotos.value(face));
                if (!path.isEmpty())
                    page->_openViewerSingle(path, 1.0);
            };
            connect(tile.badge, &QToolButton::clicked, page, [page, face] { page->_askReplaceFace(face); });
            m_faces.insert(face, tile);
        }
    }

    bool isEmptyState() const { return m_empty->isVisible(); }

    void show(const QString &cover, const QMap<QString, std::optional<QString>> &faces, int version)
    {
        bool anyFace = false;
        for (const QString &face : faceKeys())
            anyFace = anyFace || !text(faces.value(face)).isEmpty();
        const bool empty = cover.isEmpty() && !anyFace;
        m_empty->setVisible(empty);
        setTileShown(m_cover, !empty);
        const bool reread = version != m_version;
        m_version = version;
        fill(m_cover, cover, reread);
        for (const QString &face : faceKeys()) {
            setTileShown(m_faces[face], !empty);
            fill(m_faces[face], text(faces.value(face)), reread);
        }
        place();
    }

    void reloadAll()
    {
        m_cover.image->reload();
        for (const Tile &tile : std::as_const(m_faces))
            tile.image->reload();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    Tile makeTile(const QString &name, qreal radius)
    {
        Tile tile;
        tile.area = new TapArea(this);
        tile.area->setObjectName(name);
        tile.area->ground = kPanelGrey;
        tile.area->radius = radius;
        tile.image = new ImageBox(tile.area);
        tile.image->setObjectName(name + QStringLiteral("Image"));
        tile.image->setGround(kPanelGrey);
        tile.image->setCornerRadius(radius);
        tile.image->setAttribute(Qt::WA_TransparentForMouseEvents);
        tile.icon = new QLabel(tile.area);
        tile.icon->setAlignment(Qt::AlignCenter);
        tile.icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        tile.label = new QLabel(tile.area);
        tile.label->setAlignment(Qt::AlignCenter);
        tile.label->setStyleSheet(QStringLiteral("color: #616161; font-weight: 700; letter-spacing: 1px;"));
        tile.label->setAttribute(Qt::WA_TransparentForMouseEvents);
        tile.badge = cameraBadge(tile.area);
        return tile;
    }

    static void setTileShown(Tile &tile, bool shown) { tile.area->setVisible(shown); }

    static void fill(Tile &tile, const QString &path, bool reread)
    {
        const bool has = !path.isEmpty();
        tile.image->setPath(path);
        // Without a picture the grey ground shows the tile's own mark.
        tile.image->setVisible(has);
        if (reread && has)
            tile.image->reload();
        tile.icon->setVisible(!has);
        tile.label->setVisible(!has && !tile.label->text().isEmpty());
        tile.area->setCursor(has ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    static void placeTile(Tile &tile, const QRect &r)
    {
        tile.area->setGeometry(r);
        const QRect inside(QPoint(0, 0), r.size());
        tile.image->setGeometry(inside);
        const bool labelled = tile.label->isVisibleTo(tile.area);
        const int iconH = tile.icon->sizeHint().height();
        const int labelH = labelled ? tile.label->sizeHint().height() : 0;
        const int top = (r.height() - iconH - labelH - (labelled ? 4 : 0)) / 2;
        tile.icon->setGeometry(0, top, r.width(), iconH);
        tile.label->setGeometry(0, top + iconH + 4, r.width(), labelH);
        const QSize b = tile.badge->size();
        tile.badge->move(r.width() - b.width() - 6, 6);
        tile.badge->raise();
    }

    void place()
    {
        const int w = width() - 2 * kMargin;
        int h = 0;
        if (m_empty->isVisibleTo(this)) {
            h = m_empty->sizeHint().height();
            m_empty->setGeometry(0, 0, width(), h);
        } else if (w > 0) {
            const int coverW = (w - kGap) * 3 / 5;
            const int facesW = w - kGap - coverW;
            const int coverH = coverW * 3 / 4;
            const int tile = (facesW - kGap) / 2;
            placeTile(m_cover, QRect(kMargin, kMargin, coverW, coverH));
            const int x0 = kMargin + coverW + kGap;
            const QStringList &faces = faceKeys();
            for (int i = 0; i < faces.size(); ++i) {
                const int col = i % 2, row = i / 2;
                placeTile(m_faces[faces[i]], QRect(x0 + col * (tile + kGap), kMargin + row * (tile + kGap), tile, tile));
            }
            h = qMax(coverH, 2 * tile + kGap) + 2 * kMargin;
        }
        if (h > 0 && height() != h)
            setFixedHeight(h);
    }

    QWidget *m_empty = nullptr;
    Tile m_cover;
    QHash<QString, Tile> m_faces;
    int m_version = -1;
};

// One work of the list: its picture, task type, status, date, comment and
// actions; a row above 600 px of width, a column at or below.
class BonsaiDetailScreen::InterventionCard : public QFrame
{
public:
    InterventionCard(BonsaiDetailScreen *page, const Travail &travail, const TacheType &type,
                     const QString &picture, bool wide)
        : QFrame(page)
    {
        setObjectName(QStringLiteral("interventionCard"));
        setProperty("travailUuid", travail.uuid());
        setProperty("card", true);
        setFrameShape(QFrame::NoFrame);

        const bool done = TravailStatusService::isDone(travail);
        const QDateTime shown =
            done ? TravailStatusService::effectiveDoneDateTime(travail) : TravailStatusService::plannedDateTime(travail);
        const QString comment = text(travail.commentaire());

        auto *label = new ElidedLabel(type.libelle(), this);
        label->setObjectName(QStringLiteral("cardTypeLabel"));
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        PillBadge *badge = PillBadge::forWorkStatus(travail, this);
        auto *date = new QLabel(dateText(shown), this);
        date->setObjectName(QStringLiteral("cardDate"));
        date->setStyleSheet(QStringLiteral("color: #757575;"));

        // actions
        auto *actions = new QHBoxLayout;
        actions->setSpacing(2);
        actions->addStretch(1);
        QToolButton *addPhoto = iconButton(LineIcons::addPhoto(AppTheme::secondary), QStringLiteral("Ajouter photo"), this);
        addPhoto->setObjectName(QStringLiteral("cardAddPhotoButton"));
        actions->addWidget(addPhoto);
        const Travail work = travail;
        connect(addPhoto, &QToolButton::clicked, page, [page, work] { page->_addPhotoToTravail(work); });
        if (type.hasSubstrat()) {
            QToolButton *substrat = iconButton(LineIcons::grass(QColor(0x43, 0xA0, 0x47)),
                                               QStringLiteral("Voir / modifier le substrat"), this);
            substrat->setObjectName(QStringLiteral("cardSubstratButton"));
            actions->addWidget(substrat);
            connect(substrat, &QToolButton::clicked, page, [page, work, type] { page->_openSubstratDetail(work, type); });
        }
        QToolButton *edit = iconButton(LineIcons::pencil(AppTheme::secondary), QStringLiteral("Modifier"), this);
        edit->setObjectName(QStringLiteral("cardEditButton"));
        actions->addWidget(edit);
        connect(edit, &QToolButton::clicked, page, [page, work] { page->_editTravail(work); });
        QToolButton *remove = iconButton(LineIcons::dustbin(kRed), QStringLiteral("Supprimer"), this);
        remove->setObjectName(QStringLiteral("cardDeleteButton"));
        actions->addWidget(remove);
        connect(remove, &QToolButton::clicked, page, [page, work] { page->_deleteTravail(work); });

        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(8);
        titleRow->addWidget(label, 1);
        titleRow->addWidget(badge, 0, Qt::AlignVCenter);

        if (wide) {
            auto *thumb = new TapArea(this);
            thumb->setObjectName(QStringLiteral("cardPicture"));
            thumb->setFixedSize(80, 60);
            m_image = new ImageBox(thumb);
            m_image->setObjectName(QStringLiteral("cardImage"));
            m_image->setGround(kPanelGrey);
            m_image->setCornerRadius(8);
            m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_image->setGeometry(0, 0, 80, 60);
            m_image->setPath(picture);
            thumb->onTap = [page, work] { page->_openInterventionGrid(work); };

            auto *column = new QVBoxLayout;
            column->setSpacing(3);
            column->addLayout(titleRow);
            column->addWidget(date);
            if (!comment.isEmpty()) {
                auto *c = new ClampedText(comment, 2, this);
                c->setObjectName(QStringLiteral("cardComment"));
                column->addWidget(c);
            }
            column->addStretch(1);

            auto *row = new QHBoxLayout(this);
            row->setContentsMargins(12, 10, 8, 10);
            row->setSpacing(12);
            row->addWidget(thumb, 0, Qt::AlignTop);
            row->addLayout(column, 1);
            // Room for every button, so that the badges of all cards line up.
            auto *actionBox = new QWidget(this);
            actionBox->setFixedWidth(4 * 36 + 3 * 2);
            actionBox->setLayout(actions);
            actions->setContentsMargins(0, 0, 0, 0);
            row->addWidget(actionBox);
        } else {
            auto *box = new RatioBox(4.0 / 3.0, this);
            box->setObjectName(QStringLiteral("cardPicture"));
            m_image = box->image;
            m_image->setPath(picture);
            box->onTap = [page, work] { page->_openInterventionGrid(work); };

            auto *column = new QVBoxLayout(this);
            column->setContentsMargins(12, 12, 12, 8);
            column->setSpacing(6);
            column->addWidget(box);
            column->addLayout(titleRow);
            column->addWidget(date);
            if (!comment.isEmpty()) {
                auto *c = new ExpandableText(comment, this);
                c->setObjectName(QStringLiteral("cardComment"));
                column->addWidget(c);
            }
            column->addWidget(divider(this));
            column->addLayout(actions);
        }
    }

    ImageBox *image() const { return m_image; }

private:
    ImageBox *m_image = nullptr;
};

// ------------------------------------------------------------------- page

const QStringList &BonsaiDetailScreen::faceKeys()
{
    static const QStringList keys{QStringLiteral("nebari"), QStringLiteral("arriere"), QStringLiteral("gauche"),
                                  QStringLiteral("droite")};
    return keys;
}

void BonsaiDetailScreen::setPotPicker(PotPicker picker) { potPicker() = std::move(picker); }

QString BonsaiDetailScreen::dimensionsText(const Bonsai &bonsai)
{
    if (!bonsai.hauteur() && !bonsai.largeur() && !bonsai.diametre())
        return {};
    auto value = [](std::optional<double> v) { return v ? decimalText(*v) : QStringLiteral("-"); };
    return QStringLiteral("H: ") + value(bonsai.hauteur()) + QStringLiteral(" cm • L: ") + value(bonsai.largeur())
           + QStringLiteral(" cm • D: ") + value(bonsai.diametre()) + QStringLiteral(" cm");
}

QString BonsaiDetailScreen::ageText(const Bonsai &bonsai)
{
    const std::optional<qint64> age = bonsai.ageActuel();
    if (!age)
        return {};
    return QStringLiteral("Âge : ") + QString::number(*age) + QStringLiteral(" an")
           + (*age == 1 ? QString() : QStringLiteral("s"));
}

BonsaiDetailScreen::BonsaiDetailScreen(const Bonsai &bonsai, QWidget *parent)
    : ScreenPage(bonsai.nom(), parent), _bonsai(bonsai)
{
    setObjectName(QStringLiteral("bonsaiDetailScreen"));
    m_appBar = findChild<QFrame *>(QStringLiteral("appBar"));

    struct Action { const char *name; const char *tip; QIcon icon; void (BonsaiDetailScreen::*run)(); };
    const QColor white(Qt::white);
    const Action actions[] = {
        {"suiviSoinsButton", "Suivi des soins", LineIcons::barChart(white), &BonsaiDetailScreen::_openSuiviSoins},
        {"applyTemplateButton", "Appliquer un programme", LineIcons::diagram(white), &BonsaiDetailScreen::_openApplyTemplate},
        {"galleryButton", "Galerie globale", LineIcons::photoLibrary(white), &BonsaiDetailScreen::_openGallery},
        {"calendarButton", "Calendrier individuel", LineIcons::calendar(white), &BonsaiDetailScreen::_openCalendrier},
        {"editBonsaiButton", "Modifier", LineIcons::pencil(white), &BonsaiDetailScreen::_editBonsai},
        {"deleteBonsaiButton", "Supprimer", LineIcons::dustbin(white), &BonsaiDetailScreen::_deleteBonsai},
    };
    for (const Action &action : actions) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(action.name));
        button->setToolTip(QString::fromUtf8(action.tip));
        button->setAccessibleName(button->toolTip());
        button->setIcon(action.icon);
        button->setIconSize(QSize(22, 22));
        addAppBarAction(button);
        connect(button, &QToolButton::clicked, this, action.run);
    }

    // loading
    m_loadingView = new QWidget(body());
    m_loadingView->setObjectName(QStringLiteral("loadingView"));
    {
        auto *bar = new QProgressBar(m_loadingView);
        bar->setObjectName(QStringLiteral("loadingIndicator"));
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedWidth(160);
        auto *l = new QVBoxLayout(m_loadingView);
        l->addStretch(1);
        l->addWidget(bar, 0, Qt::AlignHCenter);
        l->addStretch(1);
    }

    // the list
    m_scroll = new QScrollArea(body());
    m_scroll->setObjectName(QStringLiteral("detailScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("detailContent"));
    m_content->setStyleSheet(QStringLiteral(
        "#detailContent { background: #F4F1EA; }"
        "QToolButton[roundIcon] { border: none; background: transparent; border-radius: 18px; }"
        "QToolButton[roundIcon=\"40\"] { border-radius: 20px; }"
        "QToolButton[roundIcon]:hover { background: rgba(0, 0, 0, 20); }"));
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    m_photos = new PhotosSection(this);
    m_photos->setParent(m_content);
    content->addWidget(m_photos);

    m_bannerHolder = new QVBoxLayout;
    m_bannerHolder->setContentsMargins(0, 0, 0, 0);
    content->addLayout(m_bannerHolder);
    content->addWidget(divider(m_content));

    // filter bar
    auto *filters = new QWidget(m_content);
    filters->setObjectName(QStringLiteral("filterBar"));
    m_typeChip = new FilterChipButton(filters);
    m_typeChip->setObjectName(QStringLiteral("typeFilterChip"));
    m_typeChip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_typeChip, &QAbstractButton::clicked, this, [this] { _showTypeFilterPicker(); });
    connect(m_typeChip, &FilterChipButton::clearRequested, this, [this] {
        _filterTacheTypeUuid.reset();
        _updateFilters();
        _rebuildCards();
    });
    m_hiddenTypesButton = iconButton(LineIcons::tuning(AppTheme::secondary), QStringLiteral("Configurer les types affichés"),
                                     filters, 40);
    m_hiddenTypesButton->setObjectName(QStringLiteral("hiddenTypesButton"));
    connect(m_hiddenTypesButton, &QToolButton::clicked, this, [this] { _showTypeFilterSheet(); });
    m_hiddenDot = new QWidget(m_hiddenTypesButton);
    m_hiddenDot->setObjectName(QStringLiteral("hiddenTypesDot"));
    m_hiddenDot->setGeometry(27, 5, 9, 9);
    m_hiddenDot->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hiddenDot->setStyleSheet(QStringLiteral("background: #FB8C00; border-radius: 4px;"));
    m_hiddenDot->hide();
    m_sortButton = iconButton(QIcon(), QString(), filters, 40);
    m_sortButton->setObjectName(QStringLiteral("sortButton"));
    connect(m_sortButton, &QToolButton::clicked, this, [this] {
        _sortDesc = !_sortDesc;
        _updateFilters();
        _rebuildCards();
    });
    auto *controls = new QHBoxLayout;
    controls->setSpacing(6);
    controls->addWidget(m_typeChip, 1);
    controls->addWidget(m_hiddenTypesButton);
    controls->addWidget(m_sortButton);

    m_doneToggle = new QPushButton(QStringLiteral("Réalisées"), filters);
    m_doneToggle->setObjectName(QStringLiteral("modeDoneButton"));
    m_plannedToggle = new QPushButton(QStringLiteral("Planifiées"), filters);
    m_plannedToggle->setObjectName(QStringLiteral("modePlannedButton"));
    const QString toggleStyle = QStringLiteral(
        "QPushButton { background: white; color: #4D604B; border: 1px solid #8A9A5B; padding: 7px 18px;"
        " %1 }"
        "QPushButton:checked { background: #8A9A5B; color: white; }"
        "QPushButton:hover:!checked { background: #EEF1E4; }");
    m_doneToggle->setStyleSheet(toggleStyle.arg(QStringLiteral(
        "border-top-left-radius: 16px; border-bottom-left-radius: 16px; border-top-right-radius: 0px;"
        " border-bottom-right-radius: 0px; border-right: none;")));
    m_plannedToggle->setStyleSheet(toggleStyle.arg(QStringLiteral(
        "border-top-right-radius: 16px; border-bottom-right-radius: 16px; border-top-left-radius: 0px;"
        " border-bottom-left-radius: 0px;")));
    auto *group = new QButtonGroup(filters);
    group->setExclusive(true);
    for (QPushButton *b : {m_doneToggle, m_plannedToggle}) {
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        group->addButton(b);
    }
    m_doneToggle->setChecked(true);
    connect(m_doneToggle, &QPushButton::clicked, this, [this] {
        _mode = TravauxMode::done;
        _updateFilters();
        _rebuildCards();
    });
    connect(m_plannedToggle, &QPushButton::clicked, this, [this] {
        _mode = TravauxMode::planned;
        _updateFilters();
        _rebuildCards();
    });
    auto *toggles = new QHBoxLayout;
    toggles->setSpacing(0);
    toggles->addWidget(m_doneToggle);
    toggles->addWidget(m_plannedToggle);
    toggles->addStretch(1);

    auto *filtersLayout = new QVBoxLayout(filters);
    filtersLayout->setContentsMargins(12, 10, 12, 6);
    filtersLayout->setSpacing(8);
    filtersLayout->addLayout(controls);
    filtersLayout->addLayout(toggles);
    content->addWidget(filters);

    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setContentsMargins(12, 4, 12, 0);
    m_cardsLayout->setSpacing(10);
    content->addLayout(m_cardsLayout);
    m_endSpace = new QWidget(m_content);
    content->addWidget(m_endSpace);
    content->addStretch(1);
    m_scroll->setWidget(m_content);
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        const QScrollBar *bar = m_scroll->verticalScrollBar();
        if (value >= bar->maximum() - m_scroll->viewport()->height())
            _appendCards();
    });

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_loadingView, 1);
    layout->addWidget(m_scroll, 1);
    m_scroll->hide();

    m_fabs = new FloatingButtonStack(body());
    QPushButton *plan = m_fabs->addButton(LineIcons::calendar(Qt::white), QStringLiteral("Planifier une intervention future"),
                                          kPlanOrange);
    plan->setObjectName(QStringLiteral("planInterventionFab"));
    connect(plan, &QPushButton::clicked, this, [this] { _addIntervention(); });
    QPushButton *add = m_fabs->addButton(LineIcons::plus(Qt::white), QStringLiteral("Ajouter une intervention réalisée"),
                                         kDoneGreen);
    add->setObjectName(QStringLiteral("addDoneInterventionFab"));
    connect(add, &QPushButton::clicked, this, [this] { _addTravailImmediat(); });
    m_endSpace->setFixedHeight(m_fabs->reservedHeight());

    // deleting: the whole page becomes one progress indicator
    m_deletingView = new QWidget(this);
    m_deletingView->setObjectName(QStringLiteral("deletingView"));
    m_deletingView->setAttribute(Qt::WA_StyledBackground);
    m_deletingView->setStyleSheet(QStringLiteral("#deletingView { background: #F4F1EA; }"));
    {
        auto *bar = new QProgressBar(m_deletingView);
        bar->setObjectName(QStringLiteral("deletingIndicator"));
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedWidth(160);
        auto *l = new QVBoxLayout(m_deletingView);
        l->addStretch(1);
        l->addWidget(bar, 0, Qt::AlignHCenter);
        l->addStretch(1);
    }
    m_deletingView->hide();

    m_wide = width() > kWideAbove;
    for (const QString &face : faceKeys())
        _facePhotos.insert(face, std::nullopt);
    _updateFilters();
    // Both start now; neither waits for the other.
    _loadHiddenTypes();
    _loadAll();
}

BonsaiDetailScreen::~BonsaiDetailScreen() = default;

bool BonsaiDetailScreen::isWide() const { return m_wide; }

QList<QWidget *> BonsaiDetailScreen::cards() const { return m_cards; }

void BonsaiDetailScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    m_deletingView->setGeometry(rect());
    const bool wide = width() > kWideAbove;
    if (m_cards.size() < m_shown.size() && m_scroll->isVisible()) {
        const QScrollBar *bar = m_scroll->verticalScrollBar();
        if (bar->maximum() - bar->value() < m_scroll->viewport()->height())
            QTimer::singleShot(0, this, [this] { _appendCards(); });
    }
    if (wide != m_wide) {
        m_wide = wide;
        if (!_loading) {
            _rebuildBanner();
            _rebuildCards();
        }
    }
}

void BonsaiDetailScreen::keyPressEvent(QKeyEvent *event)
{
    // The pull that refreshes a list, for a keyboard.
    if (event->key() == Qt::Key_F5 || (event->key() == Qt::Key_R && event->modifiers() & Qt::ControlModifier)) {
        _loadAll();
        return;
    }
    ScreenPage::keyPressEvent(event);
}

bool BonsaiDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
        if (dy > 0 && m_scroll->verticalScrollBar()->value() == 0) {
            // A pull is one gesture: turns a second apart do not add up.
            if (!m_pullTimer.isValid() || m_pullTimer.elapsed() > 1000) {
                m_pull = 0;
                m_pullTimer.start();
            }
            m_pull += dy;
            if (m_pull >= kPullDelta) {
                m_pull = 0;
                _loadAll();
            }
        } else {
            m_pull = 0;
        }
    }
    return ScreenPage::eventFilter(watched, event);
}

// ---------------------------------------------------------------- loading

void BonsaiDetailScreen::_loadHiddenTypes()
{
    const QStringList stored = SettingsService::hiddenTacheTypeUuids();
    _hiddenTypeUuids = QSet<QString>(stored.begin(), stored.end());
    _updateFilters();
    if (!_loading)
        _rebuildCards();
}

void BonsaiDetailScreen::_saveHiddenTypes(const QSet<QString> &uuids)
{
    QStringList list(uuids.begin(), uuids.end());
    list.sort();
    SettingsService::setHiddenTacheTypeUuids(list);
}

void BonsaiDetailScreen::_loadAll()
{
    QMap<QString, std::optional<QString>> faces;
    std::optional<QString> cover;
    try {
        const QList<Row> rows = PhotoRepository::instance().fetchBonsaiPhotosWithFaces(_bonsai.uuid());
        for (const QString &face : faceKeys())
            faces.insert(face, std::nullopt);
        for (const Row &row : rows) {
            // A row without a path (or an empty one) names no picture and
            // must not hide the cover another row gives.
            const QVariant path = row.value(QStringLiteral("path"));
            if (!path.isValid() || path.isNull() || path.toString().isEmpty())
                continue;
            const QVariant type = row.value(QStringLiteral("type"));
            if (isCoverType(type)) {
                if (!cover)
                    cover = path.toString();
            } else if (faces.contains(type.toString()) && !faces.value(type.toString())) {
                faces[type.toString()] = path.toString();
            }
        }
        _tacheTypes = TacheTypeRepository::instance().fetchAllTacheTypes();
        _travaux = TravailRepository::instance().fetchTravauxForBonsai(_bonsai.uuid());
        _travailPhotos.clear();
        for (const Travail &t : std::as_const(_travaux))
            if (!t.uuid().isEmpty())
                _travailPhotos.insert(t.uuid(), PhotoRepository::instance().fetchPhotosForTravailUuid(t.uuid()));
        _loadPotAssocie();
        const std::optional<LastAutoSubstrat> last = SubstratService::instance().getLastAutoSubstrat(_bonsai.uuid());
        _substratMix = last ? last->mix : QList<TravauxSubstrat>();
        _substratDate = last ? std::optional<QDateTime>(last->date) : std::nullopt;
    } catch (const std::exception &e) {
        // What the page showed stays; the reason goes to the console only.
        Log::console(QStringLiteral("⚠️ Erreur chargement bonsaï : ") + errorText(e));
        return;
    }
    _facePhotos = faces;
    if (cover)
        _bonsai = _bonsai.copyWith({.coverPhotoPath = *cover});
    _loading = false;
    ++_photoVersion;
    QStringList withPath;
    for (const QString &face : faceKeys())
        if (_facePhotos.value(face))
            withPath.append(face);
    Log::dev(QStringLiteral("Photos faces : ") + withPath.join(QStringLiteral(", ")));
    _loadEspeceLiee();
    _rebuild();
    Q_EMIT loaded();
}

void BonsaiDetailScreen::_loadPotAssocie()
{
    const QString potUuid = text(_bonsai.potUuid());
    if (potUuid.isEmpty()) {
        _potAssocie.reset();
        return;
    }
    try {
        std::optional<Pot> pot = PotRepository::instance().fetchPotByUuid(potUuid);
        if (!pot) {
            _potAssocie.reset();
            return;
        }
        if (text(pot->coverPhotoPath()).isEmpty()) {
            const std::optional<QString> path = PotRepository::instance().fetchCoverPhotoPath(pot->uuid());
            if (path && !path->isEmpty()) {
                _potAssocie = pot->copyWith({.coverPhotoPath = *path});
                return;
            }
        }
        _potAssocie = pot;
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("Erreur chargement pot associe: ") + errorText(e));
        _potAssocie.reset();
    }
}

void BonsaiDetailScreen::_loadEspeceLiee()
{
    try {
        const std::optional<Espece> espece = BonsaiRepository::instance().fetchEspeceLiee(_bonsai);
        if (espece && !espece->nom().isEmpty() && espece->nom() != text(_bonsai.espece())) {
            BonsaiRepository::instance().updateEspeceLink(_bonsai.uuid(), Row{{QStringLiteral("espece"), espece->nom()}});
            _bonsai = _bonsai.copyWith({.espece = espece->nom(), .especeUuid = espece->uuid()});
        }
        _especeLiee = espece;
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Erreur _loadEspeceLiee: ") + errorText(e));
    }
}

void BonsaiDetailScreen::_reloadBonsai()
{
    try {
        if (const std::optional<Bonsai> fresh = BonsaiRepository::instance().fetchBonsaiByUuid(_bonsai.uuid()))
            _bonsai = *fresh;
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Erreur relecture bonsaï : ") + errorText(e));
    }
}

// --------------------------------------------------------------- sections

void BonsaiDetailScreen::_rebuild()
{
    setTitle(_bonsai.nom());
    m_loadingView->setVisible(_loading);
    m_scroll->setVisible(!_loading);
    m_photos->show(text(_bonsai.coverPhotoPath()), _facePhotos, _photoVersion);
    _rebuildBanner();
    _updateFilters();
    _rebuildCards();
}

void BonsaiDetailScreen::_rebuildBanner()
{
    if (m_banner) {
        m_banner->hide();
        m_banner->deleteLater();
    }
    auto *banner = new QFrame(m_content);
    banner->setObjectName(QStringLiteral("infoBanner"));
    banner->setProperty("layout", m_wide ? QStringLiteral("row") : QStringLiteral("stacked"));
    banner->setStyleSheet(QStringLiteral("#infoBanner { background: %1; }").arg(kBannerGreen.name()));
    QWidget *info = _buildBonsaiInfoSection();
    QWidget *substrat = _buildSubstratSection();
    QWidget *pot = _buildPotSection();
    for (QWidget *w : {info, substrat, pot})
        w->setParent(banner);
    if (m_wide) {
        auto *row = new QHBoxLayout(banner);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(20);
        row->addWidget(info, 1, Qt::AlignTop);
        row->addWidget(substrat, 1, Qt::AlignTop);
        pot->setFixedWidth(320);
        row->addWidget(pot, 0, Qt::AlignTop);
    } else {
        auto *column = new QVBoxLayout(banner);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(10);
        column->addWidget(info);
        column->addWidget(divider(banner));
        column->addWidget(substrat);
        column->addWidget(divider(banner));
        column->addWidget(pot);
    }
    m_banner = banner;
    m_bannerHolder->addWidget(banner);
}

QWidget *BonsaiDetailScreen::_buildBonsaiInfoSection()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("bonsaiInfoSection"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto *name = new ClampedText(_bonsai.nom(), 0, section);
    name->setObjectName(QStringLiteral("bannerName"));
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.45);
    big.setBold(true);
    name->setFont(big);
    layout->addWidget(name);

    const QString espece = text(_bonsai.espece());
    if (!espece.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        auto *label = new ElidedLabel(QStringLiteral("Espèce : ") + espece, section);
        label->setObjectName(QStringLiteral("bannerEspece"));
        row->addWidget(label, 1);
        if (_especeLiee) {
            QToolButton *open = smallTextButton(QStringLiteral("Voir la fiche"), LineIcons::openInNew(AppTheme::secondary),
                                                AppTheme::secondary, section);
            open->setObjectName(QStringLiteral("voirFicheButton"));
            connect(open, &QToolButton::clicked, this, [this] { _openEspeceDetail(); });
            row->addWidget(open);
        }
        layout->addLayout(row);
    }
    if (const QString age = ageText(_bonsai); !age.isEmpty()) {
        auto *label = new QLabel(age, section);
        label->setObjectName(QStringLiteral("bannerAge"));
        layout->addWidget(label);
    }
    if (const QString sizes = dimensionsText(_bonsai); !sizes.isEmpty()) {
        auto *label = new QLabel(sizes, section);
        label->setObjectName(QStringLiteral("bannerDimensions"));
        layout->addWidget(label);
    }
    if (const QString notes = text(_bonsai.notes()); !notes.isEmpty()) {
        auto *label = new ClampedText(QStringLiteral("Notes : ") + notes, 0, section);
        label->setObjectName(QStringLiteral("bannerNotes"));
        layout->addWidget(label);
    }
    return section;
}

QWidget *BonsaiDetailScreen::_buildSubstratSection()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("substratSection"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QString title = QStringLiteral("Substrat");
    if (_substratDate)
        title += QStringLiteral(" (") + dateText(*_substratDate) + QStringLiteral(")");
    title += QStringLiteral(" :");
    auto *label = new QLabel(title, section);
    label->setObjectName(QStringLiteral("substratTitle"));
    label->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(label);
    // The shared mix display takes this place once it exists.
    auto *mix = new SubstratMixWidget(_substratMix, section);
    mix->setObjectName(QStringLiteral("substratMix"));
    layout->addWidget(mix);
    return section;
}

QWidget *BonsaiDetailScreen::_buildPotSection()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("potSection"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!_potAssocie) {
        auto *none = new QLabel(QStringLiteral("Aucun pot associé"), section);
        none->setObjectName(QStringLiteral("noPotLabel"));
        none->setStyleSheet(QStringLiteral("color: #757575;"));
        layout->addWidget(none);
        QToolButton *link = smallTextButton(QStringLiteral("Associer un pot"), LineIcons::swap(AppTheme::secondary),
                                            AppTheme::secondary, section);
        link->setObjectName(QStringLiteral("associerPotButton"));
        connect(link, &QToolButton::clicked, this, [this] { _changePot(); });
        layout->addWidget(link, 0, Qt::AlignLeft);
        return section;
    }
    const Pot pot = *_potAssocie;
    auto *title = new QLabel(QStringLiteral("Pot associé :"), section);
    title->setObjectName(QStringLiteral("potTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(title);

    auto *card = new TapArea(section);
    card->setObjectName(QStringLiteral("potCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#potCard { background: white; border-radius: 12px; }"));
    auto *thumb = new ImageBox(card);
    thumb->setObjectName(QStringLiteral("potThumbnail"));
    thumb->setFixedSize(100, 75);
    thumb->setGround(kPanelGrey);
    thumb->setCornerRadius(8);
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    thumb->setPath(text(pot.coverPhotoPath()));
    auto *name = new ElidedLabel(pot.nom(), card);
    name->setObjectName(QStringLiteral("potName"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    QStringList details;
    for (const std::optional<QString> &v : {pot.forme(), pot.couleur(), pot.materiau()})
        if (!text(v).isEmpty())
            details.append(*v);
    auto *detail = new ElidedLabel(details.join(QStringLiteral(" • ")), card);
    detail->setObjectName(QStringLiteral("potDetails"));
    detail->setStyleSheet(QStringLiteral("color: #757575;"));
    detail->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addStretch(1);
    column->addWidget(name);
    column->addWidget(detail);
    column->addStretch(1);
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(8, 8, 8, 8);
    cardLayout->setSpacing(10);
    cardLayout->addWidget(thumb);
    cardLayout->addLayout(column, 1);
    card->onTap = [this, pot] { _openPotDetail(pot); };
    layout->addWidget(card);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    QToolButton *change = smallTextButton(QStringLiteral("Changer"), LineIcons::swap(AppTheme::secondary),
                                          AppTheme::secondary, section);
    change->setObjectName(QStringLiteral("changerPotButton"));
    connect(change, &QToolButton::clicked, this, [this] { _changePot(); });
    QToolButton *unlink = smallTextButton(QStringLiteral("Dissocier"), LineIcons::unlink(kRed), kRed, section);
    unlink->setObjectName(QStringLiteral("dissocierPotButton"));
    connect(unlink, &QToolButton::clicked, this, [this] { _dissocierPot(); });
    buttons->addWidget(change);
    buttons->addWidget(unlink);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return section;
}

void BonsaiDetailScreen::_updateFilters()
{
    QString label = QStringLiteral("Tous les types");
    if (_filterTacheTypeUuid) {
        label = QStringLiteral("Autre");
        for (const TacheType &t : std::as_const(_tacheTypes))
            if (t.uuid() == *_filterTacheTypeUuid)
                label = t.libelle();
    }
    m_typeChip->setLabel(label);
    m_typeChip->setActive(_filterTacheTypeUuid.has_value());
    m_hiddenDot->setVisible(!_hiddenTypeUuids.isEmpty());
    m_sortButton->setIcon(LineIcons::arrow(_sortDesc ? Qt::DownArrow : Qt::UpArrow, AppTheme::secondary));
    m_sortButton->setToolTip(_sortDesc ? QStringLiteral("Tri: récents → anciens") : QStringLiteral("Tri: anciens → récents"));
    m_doneToggle->setChecked(_mode == TravauxMode::done);
    m_plannedToggle->setChecked(_mode == TravauxMode::planned);
}

QList<Travail> BonsaiDetailScreen::filteredSortedTravaux() const
{
    QList<Travail> out;
    for (const Travail &t : _travaux) {
        if ((_mode == TravauxMode::planned) == (t.done == 1))
            continue;
        const QString type = text(t.tacheTypeUuid());
        if (!_filterTacheTypeUuid && !_hiddenTypeUuids.isEmpty() && t.tacheTypeUuid() && _hiddenTypeUuids.contains(type))
            continue;
        if (_filterTacheTypeUuid && type != *_filterTacheTypeUuid)
            continue;
        out.append(t);
    }
    std::stable_sort(out.begin(), out.end(), [this](const Travail &a, const Travail &b) {
        return _sortDesc ? sortKey(a) > sortKey(b) : sortKey(a) < sortKey(b);
    });
    return out;
}

TacheType BonsaiDetailScreen::_tacheTypeOf(const Travail &travail) const
{
    const QString uuid = text(travail.tacheTypeUuid());
    for (const TacheType &t : _tacheTypes)
        if (!uuid.isEmpty() && t.uuid() == uuid)
            return t;
    return TacheType(QStringLiteral("Autre"), {.couleur = QStringLiteral("#9E9E9E"), .categorie = QStringLiteral("divers")});
}

QString BonsaiDetailScreen::cardPicturePath(const Travail &travail) const
{
    const QList<Row> rows = _travailPhotos.value(travail.uuid());
    QString path = text(travail.coverPhotoPath());
    if (!path.isEmpty() && !rows.isEmpty()) {
        const bool named = std::any_of(rows.begin(), rows.end(), [&](const Row &r) {
            return r.value(QStringLiteral("path")).toString() == path;
        });
        if (!named)
            path.clear();
    }
    if (path.isEmpty() && !rows.isEmpty())
        path = rows.first().value(QStringLiteral("path")).toString();
    return path;
}

void BonsaiDetailScreen::_rebuildCards()
{
    for (QWidget *page : std::as_const(m_cardPages)) {
        page->hide();
        page->deleteLater();
    }
    m_cardPages.clear();
    m_cards.clear();
    m_shown = filteredSortedTravaux();
    _appendCards();
}

void BonsaiDetailScreen::_appendCards()
{
    const int from = int(m_cards.size());
    const int to = qMin<int>(m_shown.size(), from + kCardPage);
    if (to <= from)
        return;
    // Each page of cards has its own box: adding a page lays out that page
    // only, not the whole list again.
    auto *page = new QWidget(m_content);
    page->setObjectName(QStringLiteral("cardsPage"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(10);
    for (int i = from; i < to; ++i) {
        const Travail &t = m_shown.at(i);
        auto *card = new InterventionCard(this, t, _tacheTypeOf(t), cardPicturePath(t), m_wide);
        card->setParent(page);
        pageLayout->addWidget(card);
        m_cards.append(card);
    }
    m_cardsLayout->addWidget(page);
    m_cardPages.append(page);
    if (to < m_shown.size()) {
        // Until the list fills its view, the next page follows at once.
        QPointer<BonsaiDetailScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->m_scroll->isVisible())
                return;
            const QScrollBar *bar = self->m_scroll->verticalScrollBar();
            if (bar->maximum() - bar->value() < self->m_scroll->viewport()->height())
                self->_appendCards();
        });
    }
}

// -------------------------------------------------------------------- pot

void BonsaiDetailScreen::_changePot()
{
    QPointer<BonsaiDetailScreen> self(this);
    // Reloaded whatever the picker gave, a cancel included.
    _showPotPickerAfterRempotage([self] {
        if (self)
            self->_loadAll();
    });
}

void BonsaiDetailScreen::_dissocierPot()
{
    try {
        BonsaiRepository::instance().unlinkPot(_bonsai.uuid());
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Erreur dissociation pot : ") + errorText(e));
        return;
    }
    _reloadBonsai();
    _loadAll();
}

void BonsaiDetailScreen::_showPotPickerAfterRempotage(std::function<void()> done)
{
    QList<Pot> pots;
    try {
        pots = PotRepository::instance().fetchAvailablePotsForBonsai(_bonsai.uuid());
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Erreur lecture des pots libres : ") + errorText(e));
        if (done)
            done();
        return;
    }
    _pickPot(pots, _potAssocie, std::move(done));
}

void BonsaiDetailScreen::_pickPot(const QList<Pot> &pots, const std::optional<Pot> &current, std::function<void()> done)
{
    QPointer<BonsaiDetailScreen> self(this);
    auto answer = [self, done](const PotChoice &choice) {
        if (!self)
            return;
        if (choice.newPot) {
            self->_openNewPotForm([self, done](const std::optional<Pot> &created) {
                if (!self)
                    return;
                QList<Pot> again;
                try {
                    again = PotRepository::instance().fetchAvailablePotsForBonsai(self->_bonsai.uuid());
                } catch (const std::exception &e) {
                    Log::console(QStringLiteral("⚠️ Erreur lecture des pots libres : ") + errorText(e));
                    if (done)
                        done();
                    return;
                }
                // The pot just made, found by its uuid (never a namesake).
                std::optional<Pot> preselected = self->_potAssocie;
                if (created) {
                    for (const Pot &pot : again) {
                        if (pot.uuid() == created->uuid())
                            preselected = pot;
                    }
                }
                self->_pickPot(again, preselected, done);
            });
            return;
        }
        if (choice.pot) {
            try {
                BonsaiRepository::instance().linkPot(self->_bonsai.uuid(), choice.pot->uuid());
                self->_bonsai = self->_bonsai.copyWith({.potUuid = choice.pot->uuid()});
            } catch (const std::exception &e) {
                Log::console(QStringLiteral("⚠️ Erreur association pot : ") + errorText(e));
            }
        }
        if (done)
            done();
    };
    if (potPicker()) {
        potPicker()(this, pots, current, answer);
        return;
    }
    showPotPickerDialog(this, pots, current, [answer](const PotPickerResult &result) {
        PotChoice choice;
        choice.newPot = result.kind == PotPickerResult::Kind::NewPot;
        if (result.kind == PotPickerResult::Kind::Pot)
            choice.pot = result.pot;
        answer(choice);
    });
}

void BonsaiDetailScreen::_openNewPotForm(std::function<void(const std::optional<Pot> &)> done)
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    auto *form = new AddPotScreen;
    auto created = std::make_shared<std::optional<Pot>>();
    connect(form, &AddPotScreen::potSaved, form, [created](const Pot &pot) { *created = pot; });
    QPointer<BonsaiDetailScreen> self(this);
    nav->push(form, [self, done, created](bool) {
        if (self && done)
            done(*created);
    });
}

void BonsaiDetailScreen::_openPotDetail(const Pot &pot)
{
    if (Navigator *nav = Navigator::of(this))
        nav->push(new PotDetailScreen(pot), [self = QPointer<BonsaiDetailScreen>(this)](bool changed) {
            if (self && changed)
                self->_loadAll();
        });
}

// ------------------------------------------------------------------- tree

void BonsaiDetailScreen::_openEspeceDetail()
{
    Navigator *nav = Navigator::of(this);
    if (!_especeLiee || !nav)
        return;
    QPointer<BonsaiDetailScreen> self(this);
    nav->push(new EspeceDetailScreen(*_especeLiee), [self](bool) {
        if (!self)
            return;
        self->_loadEspeceLiee();
        self->_rebuildBanner();
    });
}

void BonsaiDetailScreen::_editBonsai()
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    QPointer<BonsaiDetailScreen> self(this);
    nav->push(new AddBonsaiScreen(_bonsai), [self](bool saved) {
        if (!self || !saved)
            return;
        self->_reloadBonsai();
        self->_loadAll();
    });
}

void BonsaiDetailScreen::_setDeleting(bool deleting)
{
    _deleting = deleting;
    m_deletingView->setGeometry(rect());
    m_deletingView->setVisible(deleting);
    m_deletingView->raise();
    if (m_appBar)
        m_appBar->setVisible(!deleting);
}

void BonsaiDetailScreen::_deleteBonsai()
{
    QPointer<BonsaiDetailScreen> self(this);
    const bool yes = ConfirmDialog::ask(
        this, QStringLiteral("Supprimer ce bonsaï ?"),
        QStringLiteral("Ce bonsaï, toutes ses interventions et toutes les photos associées seront définitivement "
                       "supprimés (fichiers et base de données).\n\nCette action est irréversible."),
        QStringLiteral("Supprimer"), QStringLiteral("Annuler"), true);
    if (!yes || !self)
        return;
    _setDeleting(true);
    AppImageProvider::instance().clear();
    QTimer::singleShot(100, this, [this] {
        try {
            BonsaiRepository::instance().deleteBonsai(_bonsai.uuid());
        } catch (const std::exception &e) {
            Log::console(QStringLiteral("❌ Erreur lors de la suppression du bonsaï : ") + errorText(e));
            _setDeleting(false);
            showErrorSnackBar(this, QStringLiteral("Erreur lors de la suppression du bonsaï"));
            return;
        }
        Navigator *nav = Navigator::of(this);
        if (nav && nav->currentPage() == this)
            nav->pop(true);
    });
}

// ----------------------------------------------------------------- photos

std::optional<QString> BonsaiDetailScreen::_pickSinglePhotoPath()
{
    const QStringList picked = Pickers::pickImages(false);
    if (picked.isEmpty() || picked.first().isEmpty())
        return std::nullopt;
    return picked.first();
}

void BonsaiDetailScreen::_setMainPhoto()
{
    const std::optional<QString> file = _pickSinglePhotoPath();
    if (!file)
        return;
    QPointer<BonsaiDetailScreen> self(this);
    try {
        const QString old = text(_bonsai.coverPhotoPath());
        const QString photoUuid = DatabaseCore::genUuid();
        // The new picture is stored first: the old one goes only once the
        // new one is safely recorded.
        const QString rel = PhotoService::savePhoto(*file, QStringLiteral("bonsai_cover"), _bonsai.uuid(), _bonsai.nom(),
                                                    photoUuid);
        if (!old.isEmpty() && old != rel) {
            try {
                // Rows of the old cover that the photo service did not replace
                // (an older cover kind, or no kind at all).
                for (const Row &row : PhotoRepository::instance().fetchBonsaiPhotosWithFaces(_bonsai.uuid()))
                    if (row.value(QStringLiteral("path")).toString() == old && isCoverType(row.value(QStringLiteral("type"))))
                        PhotoRepository::instance().deletePhoto(row.value(QStringLiteral("uuid")).toString());
                PhotoFileGuard::deleteIfUnreferenced(old);
                Log::console(QStringLiteral("🗑️ Ancienne photo cover supprimée : ") + old);
            } catch (const std::exception &e) {
                Log::console(QStringLiteral("⚠️ Erreur suppression ancienne cover : ") + errorText(e));
            }
            AppImageProvider::instance().evict(old);
        }
        BonsaiRepository::instance().updateCoverPhoto(_bonsai.uuid(), rel, photoUuid);
        _bonsai = _bonsai.copyWith({.coverPhotoPath = rel, .coverPhotoUuid = photoUuid});
        _reloadBonsai();
        _loadAll();
        if (self)
            showSuccessSnackBar(this, QStringLiteral("🌿 Nouvelle photo principale enregistrée"));
        Log::console(QStringLiteral("✅ Nouvelle cover bonsaï enregistrée (sans crop auto) : ") + rel);
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Erreur _setMainPhoto : ") + errorText(e));
    }
}

void BonsaiDetailScreen::_askReplaceFace(const QString &face)
{
    if (!text(_facePhotos.value(face)).isEmpty()) {
        QPointer<BonsaiDetailScreen> self(this);
        const bool yes = ConfirmDialog::ask(this, QStringLiteral("Remplacer '") + face.toUpper() + QStringLiteral("' ?"),
                                            QStringLiteral("Souhaitez-vous remplacer cette photo ?"),
                                            QStringLiteral("Remplacer"), QStringLiteral("Annuler"));
        if (!yes || !self)
            return;
    }
    _setFacePhoto(face);
}

void BonsaiDetailScreen::_setFacePhoto(const QString &face)
{
    const std::optional<QString> file = _pickSinglePhotoPath();
    if (!file)
        return;
    try {
        const QString old = text(_facePhotos.value(face));
        // The photo service records the new face first, then drops the
        // earlier pictures of that face (their files only when nothing else
        // names them).
        const QString rel = PhotoService::savePhoto(*file, face, _bonsai.uuid(), _bonsai.nom());
        if (!old.isEmpty() && old != rel) {
            AppImageProvider::instance().evict(old);
            Log::console(QStringLiteral("🗑️ Ancienne photo (") + face + QStringLiteral(") supprimée : ") + old);
        }
        _facePhotos[face] = rel;
        m_photos->show(text(_bonsai.coverPhotoPath()), _facePhotos, _photoVersion);
        Log::console(QStringLiteral("✅ Photo enregistrée → ") + face + QStringLiteral(" pour bonsaï ") + _bonsai.uuid()
                     + QStringLiteral(" : ") + rel);
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Erreur _setFacePhoto(") + face + QStringLiteral("): ") + errorText(e));
    }
}

void BonsaiDetailScreen::_openViewerSingle(const std::optional<QString> &path, double ratio)
{
    Navigator *nav = Navigator::of(this);
    if (!path || path->isEmpty() || !nav)
        return;
    PhotoViewer::Options options;
    options.aspectRatio = ratio;
    auto *viewer = new PhotoViewer({*path}, 0, [](const QString &shown) {
        // The rows first (a failure keeps the viewer open on the picture),
        // then the file, only when nothing else names it.
        PhotoRepository::instance().deletePhotoByPath(shown);
        try {
            PhotoFileGuard::deleteIfUnreferenced(shown);
        } catch (const std::exception &e) {
            Log::console(QStringLiteral("⚠️ Fichier non supprimé : ") + errorText(e));
        }
        AppImageProvider::instance().evict(shown);
    }, options);
    QPointer<BonsaiDetailScreen> self(this);
    nav->push(viewer, [self](bool changed) {
        if (!self || !changed)
            return;
        // A picture cropped in place is read again; a deleted cover is no
        // longer named by the tree, which is read again so that the page
        // never shows, nor later writes back, a path whose picture is gone.
        AppImageProvider::instance().clear();
        self->_reloadBonsai();
        self->_loadAll();
        self->m_photos->reloadAll();
    });
}

// ------------------------------------------------------------------- list

void BonsaiDetailScreen::_showTypeFilterPicker()
{
    std::optional<TacheType> selected;
    if (_filterTacheTypeUuid) {
        // A filter on a type no longer loaded marks no entry.
        selected = TacheType(QString());
        for (const TacheType &t : std::as_const(_tacheTypes))
            if (t.uuid() == *_filterTacheTypeUuid)
                selected = t;
    }
    QPointer<BonsaiDetailScreen> self(this);
    SearchPickerSheet::show<TacheType>(
        this, _tacheTypes, [](const TacheType &t) { return t.libelle(); },
        [](const TacheType &t) { return t.categorie(); }, QStringLiteral("Filtrer par type"),
        [self](const std::optional<TacheType> &chosen) {
            if (!self)
                return;
            // "Tous les types" and a dismissal both answer none: no filter.
            self->_filterTacheTypeUuid = chosen ? std::optional<QString>(chosen->uuid()) : std::nullopt;
            self->_updateFilters();
            self->_rebuildCards();
        },
        {.leadingBuilder = [](const TacheType &t) { return LineIcons::disc(colorFromText(t.couleur(), kGrey)); },
         .selected = selected,
         .showAllOption = true,
         .allOptionLabel = QStringLiteral("Tous les types")});
}

void BonsaiDetailScreen::_showTypeFilterSheet()
{
    // Categories in plain character order, types in the loaded order.
    std::map<QString, QList<TacheType>> byCategory;
    for (const TacheType &t : std::as_const(_tacheTypes))
        byCategory[t.categorie()].append(t);

    auto working = std::make_shared<QSet<QString>>(_hiddenTypeUuids);
    auto *sheet = new OverlayDialog(this);
    sheet->setObjectName(QStringLiteral("hiddenTypesSheet"));
    sheet->setPlacement(OverlayDialog::Placement::BottomSheet);
    auto fraction = std::make_shared<double>(0.6);
    sheet->setPanelSizer([fraction](QSize window) { return QSize(window.width(), int(window.height() * *fraction)); });
    auto *handle = new SheetGrip(sheet, fraction, sheet->panel());
    auto *title = new QLabel(QStringLiteral("Types affichés dans la liste"), sheet->panel());
    title->setObjectName(QStringLiteral("hiddenTypesTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    QToolButton *showAll = smallTextButton(QStringLiteral("Tout afficher"), QIcon(), AppTheme::secondary, sheet->panel());
    showAll->setObjectName(QStringLiteral("showAllTypesButton"));
    auto *header = new QHBoxLayout;
    header->addWidget(title, 1);
    header->addWidget(showAll);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("hiddenTypesList"));
    list->setStyleSheet(QStringLiteral("#hiddenTypesList { background: white; }"));
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(16, 4, 16, 8);
    listLayout->setSpacing(0);
    QList<QCheckBox *> boxes;
    for (const auto &[categorie, types] : byCategory) {
        auto *head = new QLabel(QString(categorie).replace(QLatin1Char('_'), QLatin1Char(' ')).toUpper(), list);
        head->setObjectName(QStringLiteral("hiddenTypesCategory"));
        head->setStyleSheet(QStringLiteral("color: #4D604B; font-weight: 700; font-size: 12px; padding-top: 10px;"
                                           " padding-bottom: 4px;"));
        listLayout->addWidget(head);
        for (const TacheType &t : types) {
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            auto *disc = new QLabel(list);
            disc->setPixmap(LineIcons::disc(colorFromText(t.couleur(), kGrey)).pixmap(18, 18));
            auto *label = new ElidedLabel(t.libelle(), list);
            auto *box = new QCheckBox(list);
            box->setObjectName(QStringLiteral("hiddenTypeCheck"));
            box->setProperty("tacheTypeUuid", t.uuid());
            box->setAccessibleName(t.libelle());
            box->setChecked(!working->contains(t.uuid()));
            const QString uuid = t.uuid();
            connect(box, &QCheckBox::toggled, sheet, [working, uuid](bool shown) {
                if (shown)
                    working->remove(uuid);
                else
                    working->insert(uuid);
            });
            boxes.append(box);
            row->addWidget(disc);
            row->addWidget(label, 1);
            row->addWidget(box);
            auto *rowWidget = new QWidget(list);
            rowWidget->setFixedHeight(34);
            rowWidget->setLayout(row);
            row->setContentsMargins(0, 0, 0, 0);
            listLayout->addWidget(rowWidget);
        }
    }
    listLayout->addStretch(1);
    connect(showAll, &QToolButton::clicked, sheet, [working, boxes] {
        working->clear();
        for (QCheckBox *box : boxes) {
            const QSignalBlocker block(box);
            box->setChecked(true);
        }
    });
    auto *scroll = new QScrollArea(sheet->panel());
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *apply = new QPushButton(QStringLiteral("Appliquer"), sheet->panel());
    apply->setObjectName(QStringLiteral("applyHiddenTypesButton"));
    apply->setAutoDefault(false);
    connect(apply, &QPushButton::clicked, sheet, &QDialog::accept);

    auto *layout = new QVBoxLayout(sheet->panel());
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(6);
    layout->addWidget(handle);
    auto *headerBox = new QVBoxLayout;
    headerBox->setContentsMargins(16, 4, 12, 0);
    headerBox->addLayout(header);
    layout->addLayout(headerBox);
    layout->addWidget(divider(sheet->panel()));
    layout->addWidget(scroll, 1);
    auto *applyBox = new QVBoxLayout;
    applyBox->setContentsMargins(16, 4, 16, 0);
    applyBox->addWidget(apply);
    layout->addLayout(applyBox);

    QPointer<BonsaiDetailScreen> self(this);
    connect(sheet, &QDialog::finished, this, [self, working](int result) {
        // Only "Appliquer" writes; any other way out discards the changes.
        if (!self || result != QDialog::Accepted)
            return;
        try {
            self->_saveHiddenTypes(*working);
        } catch (const std::exception &e) {
            Log::console(QStringLiteral("⚠️ Types masqués non enregistrés : ") + errorText(e));
            return;
        }
        self->_hiddenTypeUuids = *working;
        self->_updateFilters();
        self->_rebuildCards();
    });
    sheet->open();
}

void BonsaiDetailScreen::_openInterventionGrid(const Travail &travail)
{
    QPointer<BonsaiDetailScreen> self(this);
    const QString uuid = travail.uuid();
    InterventionPhotosSheet::show(
        this,
        [self, uuid](const QString &path) {
            if (!self)
                return;
            QList<Row> &rows = self->_travailPhotos[uuid];
            rows.erase(std::remove_if(rows.begin(), rows.end(),
                                      [&](const Row &r) { return r.value(QStringLiteral("path")).toString() == path; }),
                       rows.end());
            self->_rebuildCards();
        },
        [self] {
            if (self)
                self->_loadAll();
        },
        _travailPhotos.value(uuid), travail);
}

// ------------------------------------------- screens of other parts of the program
// Each opens its screen in one place; the screens still to come stand in as
// titled pages until then.

void BonsaiDetailScreen::_openSuiviSoins()
{
    if (Navigator *nav = Navigator::of(this))
        nav->push(new SuiviSoinsScreen(_bonsai));
}

void BonsaiDetailScreen::_openApplyTemplate()
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    QPointer<BonsaiDetailScreen> self(this);
    nav->push(new ApplyTemplateScreen(std::nullopt, _bonsai),
              [self](bool applied) {
                  if (self && applied)
                      self->_loadAll();
              });
}

void BonsaiDetailScreen::_openGallery()
{
    if (Navigator *nav = Navigator::of(this))
        nav->push(new BonsaiGalleryScreen(_bonsai.uuid()));
}

void BonsaiDetailScreen::_openCalendrier()
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    QPointer<BonsaiDetailScreen> self(this);
    nav->push(new CalendrierGlobalScreen(_bonsai.uuid()), [self](bool) {
        if (self)
            self->_loadAll();
    });
}

void BonsaiDetailScreen::_addIntervention() { BonsaiDetailDialogs::plan(this); }

void BonsaiDetailScreen::_addTravailImmediat() { BonsaiDetailDialogs::recordDone(this); }

void BonsaiDetailScreen::_addPhotoToTravail(const Travail &travail) { BonsaiDetailDialogs::addPhotos(this, travail); }

void BonsaiDetailScreen::_editTravail(const Travail &travail) { BonsaiDetailDialogs::edit(this, travail); }

void BonsaiDetailScreen::_deleteTravail(const Travail &travail) { BonsaiDetailDialogs::deleteTravail(this, travail); }

void BonsaiDetailScreen::_openSubstratDetail(const Travail &travail, const TacheType &tacheType)
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    QPointer<BonsaiDetailScreen> self(this);
    // Reloaded whatever it returns: the tree's substrate may follow the work.
    nav->push(new SubstratDetailScreen(travail, tacheType, _bonsai.uuid()), [self](bool) {
        if (self)
            self->_loadAll();
    });
}
