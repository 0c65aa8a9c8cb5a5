#include "screens/collection/add_pot_screen.h"

#include "platform/clock.h"
#include "repositories/pot_repository.h"
#include "services/catalogue/pot_service.h"
#include "services/photos/app_image_provider.h"
#include "storage/collection_database.h"
#include "storage/text_bounds.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/bounded_text_edit.h"
#include "widgets/cover_photo_box.h"
#include "widgets/failure_text.h"
#include "widgets/labelled_field.h"
#include "widgets/leave_guard.h"
#include "widgets/line_icons.h"
#include "widgets/message_dialog.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace ormelune {

namespace {

constexpr int kMargin = 16;
constexpr int kBesideFrom = 600; // content width from which the photo stands beside the card

std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// A text of the pot's, bound as its column is.
BoundedLineEdit *lineEdit(const QString &objectName, const QString &label, const QString &column,
                          const std::optional<QString> &value)
{
    auto *edit = new BoundedLineEdit(label, TextBounds::of(QStringLiteral("pot"), column));
    edit->setObjectName(objectName);
    edit->setStoredText(value.value_or(QString()));
    return edit;
}

} // namespace

AddPotScreen::AddPotScreen(std::optional<Pot> pot, QWidget *parent)
    : ScreenPage(pot ? QStringLiteral("Modifier le pot") : QStringLiteral("Ajouter un pot"), parent),
      m_pot(std::move(pot)),
      m_stored(m_pot)
{
    setObjectName(QStringLiteral("addPotScreen"));
    if (m_pot)
        m_pickedCoverPath = m_pot->coverPhotoPath().value_or(QString());

    m_scroll = new QScrollArea(body());
    m_scroll->setObjectName(QStringLiteral("addPotScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("addPotContent"));
    content->setStyleSheet(AppTheme::css(QStringLiteral("#addPotContent { background: @surface; }")));
    m_split = new QBoxLayout(QBoxLayout::TopToBottom, content);
    m_split->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_split->setSpacing(16);
    m_split->addWidget(buildMainImage(), 0, Qt::AlignTop);
    m_split->addWidget(infoCard(), 0, Qt::AlignTop);
    m_split->addStretch(0);
    m_scroll->setWidget(content);
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    layOut();
    auto *guard = new LeaveGuard(this);
    guard->setExtraEdits(
        [this] { return m_pickedCoverPath != (m_pot ? m_pot->coverPhotoPath().value_or(QString()) : QString()); });
}

bool AddPotScreen::hasUnsavedEdits() const
{
    const LeaveGuard *guard = LeaveGuard::of(this);
    return guard && guard->hasUnsavedEdits();
}

AddPotScreen *AddPotScreen::open(QWidget *context, std::optional<Pot> pot,
                                 std::function<void(const std::optional<Pot> &saved)> onClosed)
{
    Navigator *nav = Navigator::of(context);
    if (!nav)
        return nullptr;
    auto *screen = new AddPotScreen(std::move(pot));
    auto saved = std::make_shared<std::optional<Pot>>();
    connect(screen, &AddPotScreen::potSaved, screen, [saved](const Pot &p) { *saved = p; });
    QPointer<QWidget> guard(context);
    nav->push(screen, [guard, saved, onClosed](bool) {
        if (guard && onClosed)
            onClosed(*saved);
    });
    return screen;
}

QWidget *AddPotScreen::buildMainImage()
{
    m_photo = new CoverPhotoBox;
    m_photo->setObjectName(QStringLiteral("potPhotoBox"));
    m_photo->setPath(m_pickedCoverPath);
    connect(m_photo, &CoverPhotoBox::clicked, this, &AddPotScreen::pickAndCrop);
    return m_photo;
}

QWidget *AddPotScreen::infoCard()
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("potInfoCard"));
    card->setProperty("card", true);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(AppTheme::kPageMargin, AppTheme::kPageMargin, AppTheme::kPageMargin,
                               AppTheme::kPageMargin);
    layout->setSpacing(10);

    m_name = lineEdit(QStringLiteral("potNameEdit"), QStringLiteral("Nom du pot"), QStringLiteral("nom"),
                      m_pot ? std::optional<QString>(m_pot->nom()) : std::nullopt);
    m_nameField = new LabelledField(QStringLiteral("Nom du pot"), m_name, card);
    // A name typed after a refused save takes the complaint away at once.
    connect(m_name, &QLineEdit::textChanged, m_nameField, [this](const QString &text) {
        if (!text.trimmed().isEmpty())
            m_nameField->setError({});
    });
    m_nameField->setObjectName(QStringLiteral("potNameField"));
    layout->addWidget(m_nameField);
    m_forme = lineEdit(QStringLiteral("potFormeEdit"), QStringLiteral("Forme"), QStringLiteral("forme"),
                       m_pot ? m_pot->forme() : std::nullopt);
    layout->addWidget(new LabelledField(QStringLiteral("Forme"), m_forme, card));
    m_taille = lineEdit(QStringLiteral("potTailleEdit"), QStringLiteral("Taille"), QStringLiteral("taille"),
                        m_pot ? m_pot->taille() : std::nullopt);
    layout->addWidget(new LabelledField(QStringLiteral("Taille"), m_taille, card));
    m_couleur = lineEdit(QStringLiteral("potCouleurEdit"), QStringLiteral("Couleur"), QStringLiteral("couleur"),
                         m_pot ? m_pot->couleur() : std::nullopt);
    layout->addWidget(new LabelledField(QStringLiteral("Couleur"), m_couleur, card));
    m_materiau = lineEdit(QStringLiteral("potMateriauEdit"), QStringLiteral("Matériau"), QStringLiteral("materiau"),
                          m_pot ? m_pot->materiau() : std::nullopt);
    layout->addWidget(new LabelledField(QStringLiteral("Matériau"), m_materiau, card));
    m_notes = new BoundedTextEdit(QStringLiteral("Notes"), nullptr,
                                  TextBounds::of(QStringLiteral("pot"), QStringLiteral("notes")));
    m_notes->setObjectName(QStringLiteral("potNotesEdit"));
    m_notes->setStoredText(m_pot ? m_pot->notes().value_or(QString()) : QString());
    m_notes->setTabChangesFocus(true);
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 3 + 26);
    layout->addWidget(new LabelledField(QStringLiteral("Notes"), m_notes, card));

    m_saveButton = new QPushButton(LineIcons::save(Qt::white),
                                   isEditing() ? QStringLiteral("Mettre à jour") : QStringLiteral("Enregistrer"), card);
    m_saveButton->setObjectName(QStringLiteral("potSaveButton"));
    setKeyAction(KeyAction::Save, m_saveButton);
    m_saveButton->setIconSize(QSize(20, 20));
    connect(m_saveButton, &QPushButton::clicked, this, &AddPotScreen::savePot);
    layout->addSpacing(6);
    layout->addWidget(m_saveButton, 0, Qt::AlignHCenter);
    return card;
}

void AddPotScreen::layOut()
{
    // The page is as wide as its scroll area; a scroll bar does not change
    // the arrangement, or it could flip at every scroll bar's appearance.
    const int contentWidth = width() - 2 * kMargin;
    const bool beside = contentWidth >= kBesideFrom;
    if (beside == m_beside && m_split->direction() == (beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    m_beside = beside;
    m_split->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_split->setStretch(0, beside ? 5 : 0);
    m_split->setStretch(1, beside ? 4 : 0);
    m_split->setStretch(2, beside ? 0 : 1);
    m_photo->setMaxBoxHeight(beside ? 360 : 240);
}

void AddPotScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    layOut();
}

void AddPotScreen::pickAndCrop()
{
    const QString tag =
        QStringLiteral("pot_") + (m_pot && !m_pot->uuid().isEmpty() ? m_pot->uuid() : QStringLiteral("temp"));
    QPointer<AddPotScreen> self(this);
    CoverPhotoBox::pickAndCrop(this, tag, QStringLiteral("pot_crop_"), [self](const QString &path) {
        if (!self)
            return;
        self->m_pickedCoverPath = path;
        self->m_photo->setPath(path);
    });
}

void AddPotScreen::savePot()
{
    if (m_saving)
        return;
    const QString name = m_name->value().trimmed();
    if (name.isEmpty()) {
        m_nameField->setError(QStringLiteral("Nom requis"));
        return;
    }
    m_nameField->setError({});
    try {
        const std::optional<QString> edited =
            m_stored && !m_stored->uuid().isEmpty() ? std::optional<QString>(m_stored->uuid()) : std::nullopt;
        if (PotRepository::instance().potNameExists(name, edited)) {
            showMessageDialog(this, QStringLiteral("Nom déjà utilisé"),
                              QStringLiteral("Un autre pot s’appelle déjà « ") + name
                                  + QStringLiteral(" ».\nVeuillez choisir un autre nom pour éviter les conflits."),
                              QStringLiteral("nameTakenDialog"));
            return;
        }
        const Pot record(name,
                         {.uuid = edited ? *edited : CollectionDatabase::newUuid(),
                          .forme = trimmedOrNone(m_forme->value()),
                          .taille = trimmedOrNone(m_taille->value()),
                          .couleur = trimmedOrNone(m_couleur->value()),
                          .materiau = trimmedOrNone(m_materiau->value()),
                          .notes = trimmedOrNone(m_notes->text()),
                          .createdAt = m_stored ? m_stored->createdAt() : std::optional<qint64>(Clock::nowMs())});
        // Only a picture chosen here is written: the cover the form opened
        // with may have been deleted meanwhile.
        const QString opened = m_stored ? m_stored->coverPhotoPath().value_or(QString()) : QString();
        const QString picture = m_pickedCoverPath != opened ? m_pickedCoverPath : QString();
        m_saving = true;
        m_saveButton->setEnabled(false);
        const std::optional<Pot> saved =
            PotService::saveForm({.opened = edited ? m_stored : std::nullopt, .edited = record, .picture = picture});
        // From here on a second press updates this row rather than adding another.
        m_stored = saved ? *saved : record;
        m_pickedCoverPath = m_stored->coverPhotoPath().value_or(QString());
        markChanged();
        Q_EMIT potSaved(*m_stored);
        const bool keptPicture = picture.isEmpty() && !opened.isEmpty();
        showSuccessSnackBar(this,
                            !keptPicture      ? QStringLiteral("🏺 Pot enregistré avec succès")
                                : isEditing() ? QStringLiteral("🏺 Pot enregistré sans changement de photo")
                                              : QStringLiteral("🏺 Pot enregistré"));
        if (!picture.isEmpty())
            AppImageProvider::instance().clear();
        if (Navigator *nav = Navigator::of(this); nav && nav->currentPage() == this) {
            nav->pop(true);
        } else {
            m_saving = false;
            m_saveButton->setEnabled(true);
        }
    } catch (const std::exception &e) {
        failed(e);
    }
}

void AddPotScreen::failed(const std::exception &e)
{
    m_saving = false;
    m_saveButton->setEnabled(true);
    Log::console(QStringLiteral("❌ Enregistrement du pot impossible : ") + errorText(e));
    showErrorSnackBar(this, QStringLiteral("Enregistrement impossible : ") + failureText(e));
}

} // namespace ormelune
