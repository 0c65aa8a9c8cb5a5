#include "screens/catalogue/travaux_par_tache_type_screen.h"

#include "repositories/bonsai_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "screens/catalogue/sheet_widgets.h"
#include "screens/catalogue/substrat_detail_screen.h"
#include "services/care/travail_status_service.h"
#include "services/care/work_actions.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/image_box.h"
#include "widgets/intervention_photos_sheet.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/pill_badge.h"
#include "widgets/routes.h"
#include "widgets/snack_bar.h"
#include "widgets/travail_edit_dialog.h"
#include "widgets/ui_helpers.h"
#include "widgets/work_follow_up.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

using UiHelpers::plainLabel;

namespace {

// The thumbnail box: clicking it opens the work's photos.
class Thumbnail : public ImageBox
{
public:
    Thumbnail(std::function<void()> onClick, QWidget *parent) : ImageBox(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        ClickableCard::install(this);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }
    bool hasHeightForWidth() const override { return m_fourByThree; }
    int heightForWidth(int width) const override { return width * 3 / 4; }

public:
    bool m_fourByThree = false;

private:
    std::function<void()> m_onClick;
};

} // namespace

TravauxParTacheTypeScreen::TravauxParTacheTypeScreen(const TacheType &tacheType, QWidget *parent)
    : ScreenPage(QString(), parent), m_tacheType(tacheType)
{
    setObjectName(QStringLiteral("travauxParTacheTypeScreen"));
    auto *refresh = new QToolButton(this);
    refresh->setObjectName(QStringLiteral("reloadWorksAction"));
    refresh->setText(QStringLiteral("⟳"));
    refresh->setToolTip(QStringLiteral("Actualiser"));
    connect(refresh, &QToolButton::clicked, this, [this] {
        if (m_error.isEmpty())
            loadAll();
    });
    addAppBarAction(refresh);
    m_layout = new QVBoxLayout(body());
    m_layout->setContentsMargins(0, 0, 0, 0);
    updateTitle();
    loadAll();
}

void TravauxParTacheTypeScreen::updateTitle()
{
    setTitle(QStringLiteral("%1 (%2)").arg(m_tacheType.libelle()).arg(m_travaux.size()));
}

void TravauxParTacheTypeScreen::loadAll()
{
    try {
        QList<Travail> travaux = TravailRepository::instance().fetchTravauxByTacheTypeUuid(m_tacheType.uuid());
        QList<TacheType> types = TacheTypeRepository::instance().fetchAllTacheTypes();
        QHash<QString, Bonsai> bonsais;
        for (const Bonsai &b : BonsaiRepository::instance().fetchAllBonsais())
            bonsais.insert(b.uuid(), b);
        QHash<QString, QList<PhotoRecord>> photos;
        for (const Travail &t : std::as_const(travaux))
            photos.insert(t.uuid(), PhotoRepository::instance().fetchPhotosForTravail(t.uuid()));
        m_travaux = std::move(travaux);
        m_types = std::move(types);
        m_bonsais = std::move(bonsais);
        m_photos = std::move(photos);
        m_error.clear();
    } catch (const std::exception &e) {
        m_error = failureText(e, FailedAction::Read);
        Log::dev(QStringLiteral("⚠️ Interventions du type %1 illisibles : %2").arg(m_tacheType.uuid(), m_error));
    }
    m_loaded = true;
    rebuild();
}

const TacheType *TravauxParTacheTypeScreen::loadedType(const std::optional<QString> &uuid) const
{
    if (!uuid)
        return nullptr;
    for (const TacheType &t : m_types)
        if (t.uuid() == *uuid)
            return &t;
    return nullptr;
}

TacheType TravauxParTacheTypeScreen::typeOf(const Travail &travail, const QString &missingLabel) const
{
    if (const TacheType *t = loadedType(travail.tacheTypeUuid()))
        return *t;
    // The stand-in keeps the work's own reference, none included.
    TacheTypeOptions options;
    options.uuid = travail.tacheTypeUuid().value_or(QString());
    return TacheType(missingLabel, options);
}

void TravauxParTacheTypeScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    const bool narrow = width() <= kNarrowMaxWidth;
    if (narrow != m_narrow) {
        m_narrow = narrow;
        if (m_loaded)
            rebuild();
    }
}

void TravauxParTacheTypeScreen::rebuild()
{
    updateTitle();
    UiHelpers::clearLayout(m_layout);
    if (!m_error.isEmpty() || m_travaux.isEmpty()) {
        QLabel *text = plainLabel(m_error.isEmpty() ? QStringLiteral("Aucune intervention liée à ce type.")
                                                    : QStringLiteral("Erreur : ") + m_error,
                                  body(), AppTheme::css(QStringLiteral("font-size: @fontBodyLarge;")));
        text->setObjectName(m_error.isEmpty() ? QStringLiteral("worksEmpty") : QStringLiteral("worksError"));
        text->setAlignment(Qt::AlignCenter);
        text->setContentsMargins(24, 24, 24, 24);
        m_layout->addWidget(text);
        return;
    }

    auto *scroll = new QScrollArea(body());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("worksList"));
    scroll->setStyleSheet(AppTheme::css(QStringLiteral("QScrollArea, #worksList { background: @surface; }")));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(12, 12, 12, 12);
    list->setSpacing(10);

    for (const Travail &w : std::as_const(m_travaux)) {
        const TacheType type = typeOf(w, QStringLiteral("Autre"));
        const auto tree = m_bonsais.constFind(w.bonsaiUuid());
        auto *card = new QFrame(content);
        card->setObjectName(QStringLiteral("workCard_") + w.uuid());
        card->setProperty("card", true);

        auto *thumb = new Thumbnail(
            [this, w] {
                if (!m_photos.contains(w.uuid()))
                    return;
                InterventionPhotosSheet::showForWork(
                    this, m_photos, w, [this] { rebuild(); }, [this] { loadAll(); });
            },
            card);
        thumb->setObjectName(QStringLiteral("workThumbnail"));
        thumb->setGround(AppTheme::subtle);
        thumb->setCornerRadius(8);
        QString picture = w.coverPhotoPath().value_or(QString());
        if (picture.isEmpty() && !m_photos.value(w.uuid()).isEmpty())
            picture = m_photos.value(w.uuid()).first().path;
        thumb->setPath(picture);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *nameRow = new QHBoxLayout;
        nameRow->setSpacing(AppTheme::kGap);
        QLabel *name = plainLabel(tree != m_bonsais.constEnd() ? tree->nom() : QStringLiteral("Bonsaï introuvable"),
                                  card, AppTheme::css(QStringLiteral("font-weight: 700; font-size: @fontBodyLarge;")));
        name->setObjectName(QStringLiteral("workTreeName"));
        nameRow->addWidget(name);
        nameRow->addWidget(PillBadge::forWorkStatus(w, card), 0, Qt::AlignVCenter);
        nameRow->addStretch(1);
        texts->addLayout(nameRow);
        QLabel *typeLabel = plainLabel(type.libelle(), card);
        typeLabel->setObjectName(QStringLiteral("workTypeLabel"));
        texts->addWidget(typeLabel);
        const QDateTime shown =
            w.done == 1 ? TravailStatusService::effectiveDoneDateTime(w) : TravailStatusService::plannedDateTime(w);
        QLabel *date = plainLabel(UiHelpers::dayText(shown), card, AppTheme::Role::Muted);
        date->setObjectName(QStringLiteral("workDate"));
        texts->addWidget(date);
        const QString comment = w.commentaire().value_or(QString());
        if (!comment.isEmpty()) {
            // Two lines on a wide card, three when stacked; the editor shows it whole.
            auto *note = new LineClampLabel(comment, m_narrow ? 3 : 2, card);
            note->setObjectName(QStringLiteral("workComment"));
            texts->addWidget(note);
        }

        auto *actions = new QWidget(card);
        auto *flow = new FlowLayout(actions, 4, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setAlignment(Qt::AlignRight);
        auto *open = new QPushButton(QStringLiteral("↗ Ouvrir bonsaï"), actions);
        open->setObjectName(QStringLiteral("openBonsaiButton"));
        open->setCursor(Qt::PointingHandCursor);
        open->setStyleSheet(AppTheme::css(
            QStringLiteral("QPushButton { background: transparent; color: @secondary; padding: 6px 10px; }"
                           "QPushButton:hover { background: @tintLight; }")));
        connect(open, &QPushButton::clicked, this, [this, w] { openBonsai(w); });
        flow->addWidget(open);
        auto tool = [actions](const QIcon &icon, const QString &tip, const QString &objectName) {
            auto *b = new QToolButton(actions);
            b->setObjectName(objectName);
            b->setIcon(icon);
            b->setIconSize(QSize(22, 22));
            b->setToolTip(tip);
            b->setAutoRaise(true);
            b->setCursor(Qt::PointingHandCursor);
            return b;
        };
        if (type.hasSubstrat()) {
            QToolButton *mix = tool(LineIcons::leaf(AppTheme::successBright),
                                    QStringLiteral("Voir / modifier le substrat"), QStringLiteral("substratButton"));
            connect(mix, &QToolButton::clicked, this, [this, w] { openSubstrat(w); });
            flow->addWidget(mix);
        }
        QToolButton *edit =
            tool(LineIcons::pencil(AppTheme::tealBright), QStringLiteral("Modifier"), QStringLiteral("editWorkButton"));
        connect(edit, &QToolButton::clicked, this, [this, w] { editTravail(w); });
        flow->addWidget(edit);
        QToolButton *remove =
            tool(LineIcons::dustbin(AppTheme::error), QStringLiteral("Supprimer"), QStringLiteral("deleteWorkButton"));
        connect(remove, &QToolButton::clicked, this, [this, w] { deleteTravail(w); });
        flow->addWidget(remove);

        if (m_narrow) {
            auto *v = new QVBoxLayout(card);
            v->setContentsMargins(12, 12, 12, 8);
            v->setSpacing(AppTheme::kGap);
            thumb->m_fourByThree = true;
            thumb->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            v->addWidget(thumb);
            v->addLayout(texts);
            auto *divider = new QFrame(card);
            divider->setFrameShape(QFrame::HLine);
            AppTheme::setRole(divider, AppTheme::Role::Divider);
            v->addWidget(divider);
            v->addWidget(actions);
        } else {
            auto *h = new QHBoxLayout(card);
            h->setContentsMargins(12, 12, 12, 12);
            h->setSpacing(AppTheme::kGapLarge);
            thumb->setFixedSize(80, 60);
            h->addWidget(thumb, 0, Qt::AlignTop);
            h->addLayout(texts, 1);
            actions->setMinimumWidth(150);
            actions->setMaximumWidth(260);
            h->addWidget(actions, 0, Qt::AlignVCenter);
        }
        list->addWidget(card);
    }
    list->addStretch(1);
    scroll->setWidget(content);
    m_layout->addWidget(scroll);
}

void TravauxParTacheTypeScreen::openBonsai(const Travail &travail)
{
    const auto tree = m_bonsais.constFind(travail.bonsaiUuid());
    if (tree == m_bonsais.constEnd()) {
        showInfoSnackBar(this, QStringLiteral("Bonsaï introuvable"));
        return;
    }
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    QPointer<TravauxParTacheTypeScreen> self(this);
    nav->pushNamed(Routes::bonsai, {{Routes::argBonsai, QVariant::fromValue(*tree)}}, [self](bool) {
        if (self)
            self->loadAll();
    });
}

void TravauxParTacheTypeScreen::openSubstrat(const Travail &travail)
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    QPointer<TravauxParTacheTypeScreen> self(this);
    nav->push(new SubstratDetailScreen(travail, typeOf(travail, QStringLiteral("Autre")), travail.bonsaiUuid()),
              [self](bool) {
                  if (self)
                      self->loadAll();
              });
}

void TravauxParTacheTypeScreen::deleteTravail(const Travail &travail)
{
    ConfirmDialog::confirm(this,
                           ConfirmDialog::deletion(QStringLiteral("Supprimer l’intervention ?"),
                                                   QStringLiteral("Cette action est irréversible.")),
                           [this, travail] { deleteTravailConfirmed(travail); });
}

void TravauxParTacheTypeScreen::deleteTravailConfirmed(const Travail &travail)
{
    try {
        WorkActions::remove(travail.uuid());
    } catch (const std::exception &e) {
        Log::dev(
            QStringLiteral("⚠️ Suppression de l'intervention %1 échouée : %2").arg(travail.uuid(), errorText(e)));
        showErrorSnackBar(
            this, QStringLiteral("L’intervention n’a pas pu être supprimée : ") + failureText(e, FailedAction::Delete));
        return;
    }
    m_travaux.erase(std::remove_if(m_travaux.begin(), m_travaux.end(),
                                   [&](const Travail &t) { return t.uuid() == travail.uuid(); }),
                    m_travaux.end());
    m_photos.remove(travail.uuid());
    rebuild();
    showInfoSnackBar(this, QStringLiteral("Intervention supprimée"));
}

EntryDialog *TravauxParTacheTypeScreen::editTravail(const Travail &travail)
{
    const auto tree = m_bonsais.constFind(travail.bonsaiUuid());
    const QString treeName = tree != m_bonsais.constEnd() ? tree->nom() : QStringLiteral("Bonsaï");
    auto *dialog = new TravailEditDialog(this, travail, m_types,
                                         {.title = QStringLiteral("Modifier l’intervention"),
                                          .typePickerTitle = QStringLiteral("Type d’intervention"),
                                          .plannedDateWhenDone = true,
                                          .keepTimeOfDay = true});
    QPointer<TravauxParTacheTypeScreen> self(this);
    // Moving to a type without substrate removes the work's mix: say so first.
    dialog->askBeforeDroppingComposition([self](const std::exception &e) { showErrorSnackBar(self, failureText(e)); });
    connect(dialog, &TravailEditDialog::saveRequested, this, [self, dialog, treeName] {
        if (!self)
            return;
        QPointer<EntryDialog> dialogGuard(dialog);
        const Travail travail = dialog->travail();
        const bool wasDone = dialog->wasDone();
        Travail saved = dialog->editedTravail();
        const TacheType chosen = dialog->chosenType();
        int updated = 0;
        try {
            updated = WorkActions::save(saved, WorkActions::ReminderText{treeName, chosen.libelle()});
        } catch (const std::exception &e) {
            Log::dev(QStringLiteral("⚠️ Intervention %1 non enregistrée : %2").arg(travail.uuid(), errorText(e)));
            showErrorSnackBar(self, QStringLiteral("L’intervention n’a pas pu être enregistrée : ") + failureText(e));
            return;
        }
        if (!dialogGuard)
            return;
        dialog->accept();
        if (!self)
            return;
        if (updated == 0) {
            // Deleted meanwhile (with its tree, or elsewhere): nothing was written.
            showErrorSnackBar(self, QStringLiteral("Cette intervention n’existe plus : rien n’a été enregistré."));
            self->loadAll();
            return;
        }
        if (WorkActions::nextAfterSave(chosen, wasDone, saved) == WorkActions::Next::Nothing) {
            self->loadAll();
            return;
        }
        // The works of one type offer no pot: the tree page and the
        // planned-works list do.
        WorkFollowUp::enterMix(self, saved, chosen, {.offerPot = false}, [self] {
            if (self)
                self->loadAll();
        });
    });
    dialog->open();
    return dialog;
}

} // namespace ormelune
