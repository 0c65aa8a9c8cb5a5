#include "screens/catalogue/substrats_screen.h"

#include "repositories/substrat_repository.h"
#include "screens/catalogue/sheet_widgets.h"
#include "services/catalogue/substrat_service.h"
#include "storage/text_bounds.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "utils/log.h"
#include "utils/number_text.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/clamped_text.h"
#include "widgets/confirm_dialog.h"
#include "widgets/entry_dialog.h"
#include "widgets/failure_text.h"
#include "widgets/line_icons.h"
#include "widgets/snack_bar.h"
#include "widgets/ui_helpers.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

using UiHelpers::clearLayout;
using UiHelpers::plainLabel;

namespace {

const QColor kTeal(0x00, 0x96, 0x88);
const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kGreen(0x43, 0xA0, 0x47);

QScrollArea *scrollOf(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content->setObjectName(content->objectName().isEmpty() ? QStringLiteral("scrollContent") : content->objectName());
    scroll->setStyleSheet(AppTheme::css(QStringLiteral(
        "QScrollArea { background: @surface; } QScrollArea > QWidget > QWidget { background: @surface; }")));
    scroll->setWidget(content);
    return scroll;
}

QPushButton *addButton(QWidget *parent)
{
    return SheetWidgets::addButton(QStringLiteral("Ajouter un substrat"), QStringLiteral("addSubstratButton"), kGreen,
                                   parent);
}

} // namespace

SubstratsScreen::SubstratsScreen(QWidget *parent) : ScreenPage(QStringLiteral("Substrats"), parent)
{
    setObjectName(QStringLiteral("substratsScreen"));
    m_tabs = new QTabWidget(body());
    m_tabs->setObjectName(QStringLiteral("substratsTabs"));
    m_tabs->setDocumentMode(true);
    m_mesTab = new QWidget(m_tabs);
    m_mesLayout = new QVBoxLayout(m_mesTab);
    m_mesLayout->setContentsMargins(0, 0, 0, 0);
    m_tabs->addTab(m_mesTab, LineIcons::bulletList(Qt::white), QStringLiteral("Mes substrats"));
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    buildInfos();
    loadSubstrats();
}

QString SubstratsScreen::phLabel(std::optional<double> phMin, std::optional<double> phMax)
{
    if (!phMin || !phMax)
        return QStringLiteral("pH : variable");
    if (*phMin == *phMax)
        return QStringLiteral("pH ≈ ") + NumberText::shownFixed(*phMin, 1);
    return QStringLiteral("pH : %1 – %2").arg(NumberText::shownFixed(*phMin, 1), NumberText::shownFixed(*phMax, 1));
}

QString SubstratsScreen::cecLabel(const QString &niveau)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("tres_faible"), QStringLiteral("CEC très faible")},
        {QStringLiteral("faible"), QStringLiteral("CEC faible")},
        {QStringLiteral("moyenne"), QStringLiteral("CEC moyenne")},
        {QStringLiteral("bonne"), QStringLiteral("CEC bonne")},
        {QStringLiteral("elevee"), QStringLiteral("CEC élevée")},
        {QStringLiteral("tres_elevee"), QStringLiteral("CEC très élevée")},
    };
    return labels.value(niveau, QStringLiteral("CEC variable"));
}

void SubstratsScreen::loadSubstrats()
{
    try {
        m_substrats = SubstratRepository::instance().fetchAllSubstrats();
        buildMesSubstrats({});
    } catch (const std::exception &e) {
        Log::dev(QStringLiteral("⚠️ Substrats illisibles : ") + errorText(e));
        buildMesSubstrats(failureText(e, FailedAction::Read));
    }
}

void SubstratsScreen::buildMesSubstrats(const QString &error)
{
    clearLayout(m_mesLayout);
    if (!error.isEmpty() || m_substrats.isEmpty()) {
        QPushButton *add = nullptr;
        if (error.isEmpty()) {
            add = addButton(m_mesTab);
            setKeyAction(KeyAction::New, add);
            connect(add, &QPushButton::clicked, this, [this] { openEditDialog(); });
        }
        m_mesLayout->addWidget(SheetWidgets::listState({QStringLiteral("Aucun substrat pour le moment."),
                                                        QStringLiteral("Erreur lors du chargement des substrats :\n"),
                                                        QStringLiteral("substrats")},
                                                       error, add, m_mesTab));
        return;
    }

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("substratsList"));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(12, 12, 12, 12);
    list->setSpacing(AppTheme::kGap);
    for (const Substrat &s : std::as_const(m_substrats)) {
        auto *row = new QFrame(content);
        row->setObjectName(QStringLiteral("substratRow_") + s.uuid());
        row->setProperty("card", true);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(16, 10, 8, 10);
        h->setSpacing(6);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *name =
            plainLabel(s.nom(), row, AppTheme::css(QStringLiteral("font-weight: 600; font-size: @fontBodyLarge;")));
        name->setObjectName(QStringLiteral("substratRowName"));
        texts->addWidget(name);
        // Two lines at most, laid out no further: a description stored long
        // (before its field had a bound) never fills the list.
        auto *description = new ClampedText(s.description().value_or(QString()), 2, row);
        AppTheme::setRole(description, AppTheme::Role::Secondary);
        description->setObjectName(QStringLiteral("substratRowDescription"));
        texts->addWidget(description);
        h->addLayout(texts, 1);
        auto *edit = new QToolButton(row);
        edit->setObjectName(QStringLiteral("editSubstrat_") + s.uuid());
        edit->setIcon(LineIcons::pencil(kTeal));
        edit->setToolTip(QStringLiteral("Modifier"));
        edit->setIconSize(QSize(22, 22));
        edit->setAutoRaise(true);
        edit->setCursor(Qt::PointingHandCursor);
        connect(edit, &QToolButton::clicked, this, [this, s] { openEditDialog(s); });
        auto *remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("deleteSubstrat_") + s.uuid());
        remove->setIcon(LineIcons::dustbin(kRed));
        remove->setToolTip(QStringLiteral("Supprimer"));
        remove->setIconSize(QSize(22, 22));
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        connect(remove, &QToolButton::clicked, this, [this, s] { confirmDelete(s); });
        h->addWidget(edit);
        h->addWidget(remove);
        list->addWidget(row);
    }
    QPushButton *add = addButton(content);
    setKeyAction(KeyAction::New, add);
    connect(add, &QPushButton::clicked, this, [this] { openEditDialog(); });
    list->addWidget(add, 0, Qt::AlignLeft);
    list->addStretch(1);
    m_mesLayout->addWidget(scrollOf(content, m_mesTab));
}

EntryDialog *SubstratsScreen::openEditDialog(const std::optional<Substrat> &substrat)
{
    auto *dialog = new EntryDialog(
        this, substrat ? QStringLiteral("Modifier le substrat") : QStringLiteral("Ajouter un substrat"));
    dialog->setObjectName(QStringLiteral("substratDialog"));
    BoundedLineEdit *name = dialog->addBoundedField(QStringLiteral("Nom"), QStringLiteral("substratNameField"),
                                                    TextBounds::of(QStringLiteral("substrat"), QStringLiteral("nom")),
                                                    substrat ? substrat->nom() : QString());
    // Stays under the field until the dialog closes, even while the name changes.
    QLabel *taken = plainLabel(QStringLiteral("Ce nom existe déjà"), dialog->contentWidget(),
                               AppTheme::css(QStringLiteral("color: @errorDark; font-size: @fontSmall;")));
    taken->setObjectName(QStringLiteral("substratNameError"));
    taken->setVisible(false);
    dialog->content()->addWidget(taken);
    // Said under the field when "Enregistrer" finds no name; gone once one is typed.
    QLabel *required = plainLabel(QStringLiteral("Nom requis"), dialog->contentWidget(),
                                  AppTheme::css(QStringLiteral("color: @errorDark; font-size: @fontSmall;")));
    required->setObjectName(QStringLiteral("substratNameRequired"));
    required->setVisible(false);
    dialog->content()->addWidget(required);
    connect(name, &QLineEdit::textChanged, required, [required](const QString &text) {
        if (!text.trimmed().isEmpty())
            required->hide();
    });
    BoundedLineEdit *description = dialog->addBoundedField(
        QStringLiteral("Granulométrie / description"), QStringLiteral("substratDescriptionField"),
        TextBounds::of(QStringLiteral("substrat"), QStringLiteral("description")),
        substrat ? substrat->description().value_or(QString()) : QString());
    dialog->addButton(QStringLiteral("Annuler"), QStringLiteral("substratDialogCancel"), EntryDialog::Style::Flat,
                      [dialog] { dialog->reject(); });
    const std::optional<QString> excludeUuid = substrat ? std::optional<QString>(substrat->uuid()) : std::nullopt;
    dialog->addButton(
        QStringLiteral("Enregistrer"), QStringLiteral("substratDialogSave"), EntryDialog::Style::Raised,
        [this, dialog, name, description, taken, required, excludeUuid] {
            const QString nom = name->value().trimmed();
            if (nom.isEmpty()) {
                required->show();
                name->setFocus(Qt::OtherFocusReason);
                return;
            }
            try {
                const auto saved = SubstratService::saveForm(
                    {excludeUuid, nom,
                     description->keepsStoredText() ? description->value() : description->value().trimmed()});
                if (saved == SubstratService::FormSaved::NameTaken) {
                    taken->setVisible(true);
                    return;
                }
            } catch (const std::exception &e) {
                showErrorSnackBar(this, QStringLiteral("Le substrat n’a pas pu être enregistré : ") + failureText(e));
                return;
            }
            dialog->accept();
        });
    connect(dialog, &QDialog::finished, this, [this] { loadSubstrats(); });
    name->setFocus();
    dialog->open();
    return dialog;
}

void SubstratsScreen::confirmDelete(const Substrat &substrat)
{
    QList<SubstratUse> linked;
    try {
        linked = SubstratRepository::instance().fetchTravauxLinkedToSubstrat(substrat.uuid());
    } catch (const std::exception &e) {
        showErrorSnackBar(this, failureText(e));
        return;
    }
    QString text;
    if (linked.isEmpty()) {
        text = QStringLiteral("« %1 » sera définitivement supprimé.").arg(substrat.nom());
    } else {
        text = QStringLiteral("« %1 » est utilisé dans %2. Ces enregistrements conserveront le nom du "
                              "substrat en historique, mais le lien sera rompu.")
                   .arg(substrat.nom(), countText(linked.size(), QStringLiteral("intervention")));
        QStringList lines;
        for (const SubstratUse &use : linked) {
            const QString &tree = use.bonsaiNom;
            const QString &type = use.tacheTypeLibelle;
            // A work done is dated by the day it was done.
            const std::optional<qint64> when = use.doneDate ? use.doneDate : use.plannedDate;
            const QString day = !when ? QStringLiteral("?") : FrenchDates::dayOfMs(*when);
            lines << QStringLiteral("• %1 — %2 (%3)")
                         .arg(tree.isEmpty() ? QStringLiteral("?") : tree,
                              type.isEmpty() ? QStringLiteral("Travail") : type, day);
        }
        text += QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
    }
    ConfirmDialog::confirm(this,
                           {QStringLiteral("Supprimer ce substrat ?"), text, QStringLiteral("Supprimer quand même"),
                            QStringLiteral("Annuler"), ConfirmDialog::Tone::Destructive},
                           [this, substrat] { removeSubstrat(substrat); });
}

void SubstratsScreen::removeSubstrat(const Substrat &substrat)
{
    try {
        SubstratService::deleteSubstrat(substrat.uuid());
    } catch (const std::exception &e) {
        showErrorSnackBar(
            this, QStringLiteral("Le substrat n’a pas pu être supprimé : ") + failureText(e, FailedAction::Delete));
        return;
    }
    loadSubstrats();
    showSuccessSnackBar(this, QStringLiteral("🗑️ Substrat supprimé"));
}

void SubstratsScreen::buildInfos()
{
    auto *tab = new QWidget(m_tabs);
    tab->setObjectName(QStringLiteral("infosSubstratsTab"));
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs->addTab(tab, LineIcons::info(Qt::white), QStringLiteral("Infos substrats"));

    QList<Json> entries;
    QString error;
    try {
        entries = SheetWidgets::readAssetList(QStringLiteral("substrats.json"), "substrats");
    } catch (const std::exception &e) {
        error = failureText(e, FailedAction::Read);
        Log::dev(QStringLiteral("⚠️ Infos substrats illisibles : ") + error);
    }
    if (!error.isEmpty() || entries.isEmpty()) {
        layout->addWidget(SheetWidgets::sheetsMessage(QStringLiteral("Aucune information de substrat."),
                                                      QStringLiteral("Erreur de chargement des infos substrats :\n"),
                                                      error, QStringLiteral("infosSubstratsMessage"), tab));
        return;
    }
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("infosSubstratsList"));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(12, 12, 12, 12);
    list->setSpacing(AppTheme::kGap);
    for (const Json &entry : std::as_const(entries)) {
        const bool organic = SheetWidgets::text(entry, "type") == QLatin1String("organique");
        auto *card = new ExpandableCard(
            organic ? LineIcons::leaf(AppTheme::secondary) : LineIcons::landscape(AppTheme::primary), content);
        card->setObjectName(QStringLiteral("substratSheet"));
        card->setProperty("organic", organic);
        QLabel *title = plainLabel(SheetWidgets::text(entry, "nom"), card,
                                   AppTheme::css(QStringLiteral("font-weight: 700; font-size: @fontBodyLarge;")));
        title->setObjectName(QStringLiteral("sheetTitle"));
        card->head()->addWidget(title);
        auto *chips = new QHBoxLayout;
        chips->setSpacing(6);
        QLabel *ph = SheetWidgets::chip(
            phLabel(SheetWidgets::number(entry, "phMin"), SheetWidgets::number(entry, "phMax")), card);
        ph->setObjectName(QStringLiteral("phChip"));
        QLabel *cec = SheetWidgets::chip(cecLabel(SheetWidgets::text(entry, "cecNiveau")), card);
        cec->setObjectName(QStringLiteral("cecChip"));
        QLabel *kind =
            plainLabel(organic ? QStringLiteral("Organique") : QStringLiteral("Minéral"), card, AppTheme::Role::Note);
        kind->setObjectName(QStringLiteral("kindLabel"));
        kind->setWordWrap(false);
        chips->addWidget(ph);
        chips->addWidget(cec);
        chips->addWidget(kind);
        chips->addStretch(1);
        card->head()->addLayout(chips);
        const QString comment = SheetWidgets::text(entry, "phCommentaire");
        if (!comment.isEmpty())
            card->details()->addWidget(plainLabel(
                comment, card,
                AppTheme::css(QStringLiteral("font-style: italic; font-size: @fontSmall; color: @textSecondary;"))));
        card->details()->addWidget(plainLabel(SheetWidgets::text(entry, "note"), card));
        list->addWidget(card);
    }
    list->addStretch(1);
    layout->addWidget(scrollOf(content, tab));
}

} // namespace ormelune
