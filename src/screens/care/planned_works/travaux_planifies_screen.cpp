#include "screens/care/planned_works/travaux_planifies_screen.h"

#include "models/tache_categorie.h"
#include "repositories/bonsai_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "services/care/travail_status_service.h"
#include "services/care/work_actions.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/french_collation.h"
#include "utils/helpers.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/elided_label.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/image_box.h"
#include "widgets/intervention_photos_sheet.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/pill_badge.h"
#include "widgets/routes.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"
#include "widgets/tool_buttons.h"
#include "widgets/travail_edit_dialog.h"
#include "widgets/work_follow_up.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

namespace {

const QColor kInk(0x4D, 0x60, 0x4B);
const QColor kRed(0xF4, 0x43, 0x36);

bool isProgrammeWork(const Travail &t)
{
    return t.templateStepUuid() && !t.templateStepUuid()->isEmpty();
}

QString chipStyle(bool selected)
{
    return selected
        ? AppTheme::css(
            QStringLiteral("QPushButton { background:@tintStrong; color:@secondaryDark; border:1px solid @primary;"
                           " border-radius:11px; padding:4px 12px; font-weight:600; }"))
        : AppTheme::css(QStringLiteral("QPushButton { background:white; color:@secondaryDark; border:1px solid @border;"
                                       " border-radius:11px; padding:4px 12px; font-weight:normal; }"));
}

const QString kTextButtonStyle = AppTheme::css(
    QStringLiteral("QPushButton { background:transparent; color:@secondary; border:none; padding:6px 10px; }"
                   " QPushButton:hover { background:rgba(138,154,91,40); }"));

const QString kFieldStyle =
    AppTheme::css(QStringLiteral("QPushButton { text-align:left; padding:8px 10px; border:1px solid @textHint;"
                                 " border-radius:6px; background:white; color:black; font-weight:normal; }"));

// A thumbnail that opens the work's photos when clicked.
class Thumb : public ImageBox
{
public:
    Thumb(std::function<void()> onClick, QWidget *parent) : ImageBox(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        ClickableCard::install(this);
    }
    // In a column card the picture spans the width at 4:3.
    void setFourThree(bool on)
    {
        m_fourThree = on;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return m_fourThree; }
    int heightForWidth(int w) const override { return m_fourThree ? w * 3 / 4 : ImageBox::heightForWidth(w); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        ImageBox::mouseReleaseEvent(event);
        if (m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
    bool m_fourThree = false;
};

} // namespace

TravauxPlanifiesScreen::TravauxPlanifiesScreen(std::optional<QString> initialBonsaiUuid, QWidget *parent)
    : ScreenPage(QStringLiteral("Interventions planifiées (0)"), parent), m_treeFilter(std::move(initialBonsaiUuid))
{
    setObjectName(QStringLiteral("travauxPlanifiesScreen"));
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(body());
    layout->addWidget(m_stack);

    auto *loading = new QLabel(QStringLiteral("Chargement…"), m_stack);
    loading->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(loading);
    m_errorLabel = new QLabel(m_stack);
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_stack->addWidget(m_errorLabel);

    auto *main = new QWidget(m_stack);
    auto *ml = new QVBoxLayout(main);
    ml->setContentsMargins(12, 10, 12, 0);
    ml->setSpacing(AppTheme::kGap);
    auto *treeRow = new QHBoxLayout;
    m_treeField = new QPushButton(main);
    m_treeField->setObjectName(QStringLiteral("treeFilterField"));
    m_treeField->setIcon(LineIcons::magnifier(AppTheme::textSecondary));
    m_treeField->setToolTip(QStringLiteral("Recherche bonsaï"));
    m_treeField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_treeField->setStyleSheet(kFieldStyle);
    connect(m_treeField, &QPushButton::clicked, this, &TravauxPlanifiesScreen::pickBonsaiFilter);
    treeRow->addWidget(m_treeField, 1);
    m_treeClear = ToolButtons::iconButton(QStringLiteral("treeFilterClear"), LineIcons::cross(AppTheme::textSecondary),
                                          QStringLiteral("Afficher tous les bonsaïs"), main);
    connect(m_treeClear, &QToolButton::clicked, this, [this] { setTreeFilter(std::nullopt); });
    treeRow->addWidget(m_treeClear);
    ml->addLayout(treeRow);

    auto *chips = new QWidget(main);
    auto *flow = new FlowLayout(chips, 8, 8);
    m_typeChip = new QPushButton(chips);
    m_typeChip->setObjectName(QStringLiteral("typeFilterChip"));
    m_typeChip->setIcon(LineIcons::grid(2, kInk));
    m_typeChip->setStyleSheet(chipStyle(false));
    connect(m_typeChip, &QPushButton::clicked, this, &TravauxPlanifiesScreen::pickTacheTypeFilter);
    flow->addWidget(m_typeChip);
    m_typeClear = new QPushButton(LineIcons::cross(kInk), QStringLiteral("Effacer type"), chips);
    m_typeClear->setObjectName(QStringLiteral("typeFilterClear"));
    m_typeClear->setStyleSheet(chipStyle(false));
    connect(m_typeClear, &QPushButton::clicked, this, [this] { setTypeFilter(std::nullopt); });
    flow->addWidget(m_typeClear);
    const QList<QPair<QString, OriginFilter>> origins{{QStringLiteral("Tous"), OriginFilter::all},
                                                      {QStringLiteral("Manuels"), OriginFilter::manual},
                                                      {QStringLiteral("Programmes"), OriginFilter::template_}};
    for (const auto &[label, value] : origins) {
        auto *chip = new QPushButton(label, chips);
        chip->setObjectName(QStringLiteral("originChip_") + label);
        const OriginFilter v = value;
        connect(chip, &QPushButton::clicked, this, [this, v] { setOriginFilter(v); });
        flow->addWidget(chip);
        m_originChips.append(chip);
    }
    ml->addWidget(chips);

    auto *listStack = new QStackedWidget(main);
    listStack->setObjectName(QStringLiteral("listStack"));
    m_scroll = new QScrollArea(listStack);
    m_scroll->setObjectName(QStringLiteral("plannedList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget;
    auto *ll = new QVBoxLayout(m_list);
    ll->setContentsMargins(0, 0, 0, 12);
    ll->setSpacing(10);
    m_scroll->setWidget(m_list);
    listStack->addWidget(m_scroll);
    m_empty = new QLabel(QStringLiteral("Aucune intervention planifiée trouvée."), listStack);
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    listStack->addWidget(m_empty);
    ml->addWidget(listStack, 1);
    m_stack->addWidget(main);

    loadAll();
}

void TravauxPlanifiesScreen::loadAll()
{
    try {
        QList<Travail> all = TravailRepository::instance().fetchAllTravaux();
        QList<TacheType> types = TacheTypeRepository::instance().fetchAllTacheTypes();
        const QList<Bonsai> trees = BonsaiRepository::instance().fetchAllBonsais();
        QList<Travail> kept;
        for (const Travail &t : all)
            if (t.done != 1)
                kept.append(t);
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Travail &a, const Travail &b) { return a.plannedDate < b.plannedDate; });
        QHash<QString, Bonsai> byUuid;
        for (const Bonsai &b : trees)
            byUuid.insert(b.uuid(), b);
        QHash<QString, QList<PhotoRecord>> photos;
        for (const Travail &t : kept)
            if (!t.uuid().isEmpty())
                photos.insert(t.uuid(), PhotoRepository::instance().fetchPhotosForTravail(t.uuid()));
        m_travaux = std::move(kept);
        m_types = std::move(types);
        m_bonsais = std::move(byUuid);
        m_photos = std::move(photos);
        m_error.reset();
    } catch (const std::exception &e) {
        m_error = failureText(e, FailedAction::Read);
    }
    m_loading = false;
    rebuild();
}

QList<Travail> TravauxPlanifiesScreen::filteredTravaux() const
{
    QList<Travail> out;
    for (const Travail &t : m_travaux) {
        if (m_treeFilter && t.bonsaiUuid() != *m_treeFilter)
            continue;
        if (m_typeFilter && t.tacheTypeUuid() != m_typeFilter)
            continue;
        if (m_origin == OriginFilter::template_ && !isProgrammeWork(t))
            continue;
        if (m_origin == OriginFilter::manual && isProgrammeWork(t))
            continue;
        out.append(t);
    }
    return out;
}

void TravauxPlanifiesScreen::setTreeFilter(const std::optional<QString> &uuid)
{
    m_treeFilter = uuid;
    rebuild();
}

void TravauxPlanifiesScreen::setTypeFilter(const std::optional<QString> &uuid)
{
    m_typeFilter = uuid;
    rebuild();
}

void TravauxPlanifiesScreen::setOriginFilter(OriginFilter filter)
{
    m_origin = filter;
    rebuild();
}

std::optional<TacheType> TravauxPlanifiesScreen::typeOf(const std::optional<QString> &uuid) const
{
    if (!uuid)
        return std::nullopt;
    for (const TacheType &t : m_types)
        if (t.uuid() == *uuid)
            return t;
    return std::nullopt;
}

void TravauxPlanifiesScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    const bool narrow = width() <= kNarrowMaxWidth;
    if (narrow != m_narrow) {
        m_narrow = narrow;
        rebuild();
    }
}

void TravauxPlanifiesScreen::refreshFilters()
{
    if (m_treeFilter) {
        const auto it = m_bonsais.constFind(*m_treeFilter);
        const QString name = it != m_bonsais.constEnd() ? it->nom() : QStringLiteral("Bonsaï");
        m_treeField->setText(
            m_treeField->fontMetrics().elidedText(name, Qt::ElideRight, std::max(80, m_treeField->width() - 60)));
        m_treeField->setStyleSheet(kFieldStyle);
    } else {
        m_treeField->setText(QStringLiteral("Tous les bonsaïs"));
        m_treeField->setStyleSheet(
            QString(kFieldStyle)
                .replace(QStringLiteral("color:black;"), AppTheme::css(QStringLiteral("color:@textSecondary;"))));
    }
    m_treeClear->setVisible(m_treeFilter.has_value());
    const auto type = typeOf(m_typeFilter);
    m_typeChip->setText(type ? type->libelle() : QStringLiteral("Tous les types"));
    m_typeClear->setVisible(m_typeFilter.has_value());
    const OriginFilter values[] = {OriginFilter::all, OriginFilter::manual, OriginFilter::template_};
    for (int i = 0; i < m_originChips.size(); ++i) {
        m_originChips[i]->setCheckable(true);
        m_originChips[i]->setChecked(values[i] == m_origin);
        m_originChips[i]->setStyleSheet(chipStyle(values[i] == m_origin));
    }
}

void TravauxPlanifiesScreen::rebuild()
{
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_error) {
        m_errorLabel->setText(QStringLiteral("Erreur : ") + *m_error);
        m_stack->setCurrentIndex(1);
        return;
    }
    m_stack->setCurrentIndex(2);
    const QList<Travail> shown = filteredTravaux();
    setTitle(QStringLiteral("Interventions planifiées (%1)").arg(shown.size()));
    refreshFilters();
    auto *layout = static_cast<QVBoxLayout *>(m_list->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    auto *listStack = static_cast<QStackedWidget *>(m_empty->parentWidget());
    if (shown.isEmpty()) {
        listStack->setCurrentWidget(m_empty);
        return;
    }
    listStack->setCurrentWidget(m_scroll);
    for (const Travail &t : shown)
        layout->addWidget(interventionCard(t, m_list));
    layout->addStretch(1);
}

QWidget *TravauxPlanifiesScreen::interventionCard(const Travail &t, QWidget *parent)
{
    const TacheType type = typeOf(t.tacheTypeUuid()).value_or(TacheType(QStringLiteral("Autre")));
    const auto tree = m_bonsais.constFind(t.bonsaiUuid());
    const bool hasTree = tree != m_bonsais.constEnd();

    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("card_") + t.uuid());
    card->setStyleSheet(
        AppTheme::css(QStringLiteral("#card_%1 { background:white; border:1px solid @divider; border-radius:10px; }"))
            .arg(t.uuid()));

    QString path;
    if (t.coverPhotoPath() && !t.coverPhotoPath()->isEmpty())
        path = *t.coverPhotoPath();
    else if (const QList<PhotoRecord> photos = m_photos.value(t.uuid()); !photos.isEmpty())
        path = photos.first().path;
    auto *thumb = new Thumb([this, t] { openInterventionGrid(t); }, card);
    thumb->setObjectName(QStringLiteral("thumbnail"));
    thumb->setGround(AppTheme::subtle);
    thumb->setCornerRadius(m_narrow ? 12 : 8);
    thumb->setPath(path);
    thumb->setProperty("shownPath", path);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(AppTheme::kGap);
    // Long names and types are cut with "…" rather than pushing the card's
    // buttons out of the window.
    // The name takes its own width and gives way down to a few letters; the
    // badge stays beside it.
    auto *name = new ElidedLabel(hasTree ? tree->nom() : QStringLiteral("Bonsaï introuvable"), card);
    name->setObjectName(QStringLiteral("treeName"));
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    AppTheme::setRole(name, AppTheme::Role::Strong);
    nameRow->addWidget(name);
    auto *badge = PillBadge::forWorkStatus(t, card);
    badge->setObjectName(QStringLiteral("statusBadge"));
    nameRow->addWidget(badge);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    auto *typeLabel = new ElidedLabel(type.libelle(), card);
    typeLabel->setObjectName(QStringLiteral("typeLabel"));
    texts->addWidget(typeLabel);
    auto *date = new QLabel(TravailStatusService::plannedDateTime(t).toString(QStringLiteral("dd/MM/yyyy")), card);
    date->setObjectName(QStringLiteral("plannedDate"));
    date->setStyleSheet(QStringLiteral("color:rgba(0,0,0,138);"));
    texts->addWidget(date);
    const QString comment = t.commentaire().value_or(QString());
    if (!comment.isEmpty()) {
        auto *c = new QLabel(comment, card);
        c->setObjectName(QStringLiteral("comment"));
        c->setTextFormat(Qt::PlainText);
        c->setWordWrap(true);
        c->setMaximumHeight(c->fontMetrics().lineSpacing() * (m_narrow ? 3 : 2) + 2);
        c->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
        texts->addWidget(c);
    }

    auto *actions = new QHBoxLayout;
    actions->setSpacing(2);
    auto *open = new QPushButton(LineIcons::openInNew(kInk), QStringLiteral("Ouvrir bonsaï"), card);
    open->setObjectName(QStringLiteral("openBonsaiButton"));
    open->setFlat(true);
    open->setStyleSheet(kTextButtonStyle);
    connect(open, &QPushButton::clicked, this, [this, t] { openBonsai(t); });
    actions->addWidget(open);
    if (type.hasSubstrat()) {
        auto *sub = ToolButtons::iconButton(QStringLiteral("substratButton"), LineIcons::grass(AppTheme::successLight),
                                            QStringLiteral("Substrat"), card);
        connect(sub, &QToolButton::clicked, this, [this, t, type] { openSubstrat(t, type); });
        actions->addWidget(sub);
    }
    auto *edit = ToolButtons::iconButton(QStringLiteral("editButton"), LineIcons::pencil(kInk),
                                         QStringLiteral("Modifier"), card);
    connect(edit, &QToolButton::clicked, this, [this, t] { editTravail(t); });
    actions->addWidget(edit);
    auto *del = ToolButtons::iconButton(QStringLiteral("deleteButton"), LineIcons::dustbin(kRed),
                                        QStringLiteral("Supprimer"), card);
    connect(del, &QToolButton::clicked, this, [this, t] { deleteTravail(t); });
    actions->addWidget(del);

    if (m_narrow) {
        auto *v = new QVBoxLayout(card);
        v->setContentsMargins(10, 10, 10, 6);
        thumb->setFourThree(true);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        thumb->setSizePolicy(policy);
        v->addWidget(thumb);
        v->addLayout(texts);
        auto *line = new QFrame(card);
        line->setFrameShape(QFrame::HLine);
        AppTheme::setRole(line, AppTheme::Role::Divider);
        v->addWidget(line);
        actions->insertStretch(0, 1);
        v->addLayout(actions);
    } else {
        auto *h = new QHBoxLayout(card);
        h->setContentsMargins(10, 8, 10, 8);
        thumb->setFixedSize(80, 60);
        h->addWidget(thumb, 0, Qt::AlignTop);
        h->addLayout(texts, 1);
        h->addLayout(actions);
    }
    return card;
}

void TravauxPlanifiesScreen::pickBonsaiFilter()
{
    QList<Bonsai> trees = m_bonsais.values();
    std::sort(trees.begin(), trees.end(),
              [](const Bonsai &a, const Bonsai &b) { return FrenchCollation::less(a.nom(), b.nom()); });
    std::optional<Bonsai> current;
    if (m_treeFilter)
        if (const auto it = m_bonsais.constFind(*m_treeFilter); it != m_bonsais.constEnd())
            current = *it;
    QPointer<TravauxPlanifiesScreen> self(this);
    SearchPickerSheet::show<Bonsai>(
        this, trees, [](const Bonsai &b) { return b.nom(); },
        [](const Bonsai &b) {
            QStringList parts;
            const QString espece = b.espece().value_or(QString()).trimmed();
            if (!espece.isEmpty())
                parts.append(espece);
            if (const auto age = b.ageActuel())
                parts.append(countText(*age, QStringLiteral("an")));
            return parts.join(QStringLiteral(" • "));
        },
        QStringLiteral("Choisir un bonsaï"),
        [self](const std::optional<Bonsai> &chosen) {
            if (self)
                self->setTreeFilter(chosen ? std::optional<QString>(chosen->uuid()) : std::nullopt);
        },
        {.selected = current, .showAllOption = true, .allOptionLabel = QStringLiteral("Tous les bonsaïs")});
}

void TravauxPlanifiesScreen::pickTacheTypeFilter()
{
    QList<TacheType> types = m_types;
    std::sort(types.begin(), types.end(),
              [](const TacheType &a, const TacheType &b) { return FrenchCollation::less(a.libelle(), b.libelle()); });
    QPointer<TravauxPlanifiesScreen> self(this);
    SearchPickerSheet::show<TacheType>(
        this, types, [](const TacheType &t) { return t.libelle(); },
        [](const TacheType &t) { return TacheCategorie::label(t.categorie()); },
        QStringLiteral("Filtrer par type de tâche"),
        [self](const std::optional<TacheType> &chosen) {
            if (self)
                self->setTypeFilter(chosen ? std::optional<QString>(chosen->uuid()) : std::nullopt);
        },
        {.selected = typeOf(m_typeFilter), .showAllOption = true, .allOptionLabel = QStringLiteral("Tous les types")});
}

void TravauxPlanifiesScreen::openInterventionGrid(const Travail &t)
{
    InterventionPhotosSheet::showForWork(
        this, m_photos, t, [this] { rebuild(); }, [this] { loadAll(); });
}

void TravauxPlanifiesScreen::openBonsai(const Travail &t)
{
    const auto it = m_bonsais.constFind(t.bonsaiUuid());
    if (it == m_bonsais.constEnd()) {
        showInfoSnackBar(this, QStringLiteral("Bonsaï introuvable"));
        return;
    }
    QPointer<TravauxPlanifiesScreen> self(this);
    if (Navigator *nav = Navigator::of(this))
        nav->pushNamed(Routes::bonsai, {{Routes::argBonsai, QVariant::fromValue(*it)}}, [self](bool) {
            if (self)
                self->loadAll();
        });
}

void TravauxPlanifiesScreen::openSubstrat(const Travail &t, const TacheType &type)
{
    QPointer<TravauxPlanifiesScreen> self(this);
    if (Navigator *nav = Navigator::of(this))
        nav->pushNamed(Routes::substratDetail, Routes::substratDetailArguments(t, type, t.bonsaiUuid()), [self](bool) {
            if (self)
                self->loadAll();
        });
}

void TravauxPlanifiesScreen::deleteTravail(const Travail &t)
{
    ConfirmDialog::confirm(this,
                           ConfirmDialog::deletion(QStringLiteral("Supprimer l’intervention ?"),
                                                   QStringLiteral("Cette action est irréversible.")),
                           [this, t] { deleteTravailConfirmed(t); });
}

void TravauxPlanifiesScreen::deleteTravailConfirmed(const Travail &t)
{
    try {
        WorkActions::remove(t.uuid());
    } catch (const std::exception &e) {
        showErrorSnackBar(this, QStringLiteral("Erreur : ") + failureText(e, FailedAction::Delete));
        return;
    }
    const QString uuid = t.uuid();
    m_travaux.erase(
        std::remove_if(m_travaux.begin(), m_travaux.end(), [&uuid](const Travail &w) { return w.uuid() == uuid; }),
        m_travaux.end());
    m_photos.remove(uuid);
    rebuild();
}

// ------------------------------------------------------------- edit dialog

void TravauxPlanifiesScreen::editTravail(const Travail &travail)
{
    auto *dialog = new TravailEditDialog(this, travail, m_types,
                                         {.title = QStringLiteral("Modifier l’intervention"),
                                          .typePickerTitle = QStringLiteral("Choisir un type d’intervention"),
                                          .plannedDateWhenDone = true});
    QPointer<TravauxPlanifiesScreen> self(this);
    const auto tree = m_bonsais.constFind(travail.bonsaiUuid());
    const QString treeName = tree != m_bonsais.constEnd() ? tree->nom() : QStringLiteral("Bonsaï");
    connect(dialog, &TravailEditDialog::saveRequested, this, [self, dialog, treeName] {
        if (!self)
            return;
        Travail saved = dialog->editedTravail();
        const TacheType type = dialog->chosenType();
        const bool wasDone = dialog->wasDone();
        int updated = 0;
        try {
            updated = WorkActions::save(saved, WorkActions::ReminderText{treeName, type.libelle()});
        } catch (const std::exception &e) {
            showErrorSnackBar(self, QStringLiteral("Erreur : ") + failureText(e));
            return;
        }
        dialog->accept();
        if (updated == 0) {
            // Deleted meanwhile (with its tree, or elsewhere): nothing was written.
            showErrorSnackBar(self, QStringLiteral("Cette intervention n’existe plus : rien n’a été enregistré."));
            self->loadAll();
            return;
        }
        self->afterEditSave(saved, type, wasDone);
    });
    dialog->open();
}

void TravauxPlanifiesScreen::afterEditSave(const Travail &saved, const TacheType &type, bool wasDone)
{
    if (WorkActions::nextAfterSave(type, wasDone, saved) == WorkActions::Next::Nothing) {
        loadAll();
        return;
    }
    QPointer<TravauxPlanifiesScreen> self(this);
    WorkFollowUp::enterMix(this, saved, type, {}, [self] {
        if (self)
            self->loadAll();
    });
}

} // namespace ormelune
