/*
 * Shows the grower's substrates as cards on one tab and the reference sheets read from
 * substrats.json on another. loadSubstrats() reads the substrates on a worker, buildMesSubstrats()
 * turns m_substrats into rows keyed by uuid, and a click on a row's button comes back through
 * substratAt(), which finds the substrate of that row. Saving and deleting go through
 * SubstratService and end in a new reading instead of changing the rows in place. m_loads tells
 * the latest reading from older ones still under way, and m_handOnRow carries a deleted row's
 * position from removeSubstrat() to handKeyboardOn(). The reference sheets are read in the
 * constructor.
 */
#include "screens/catalogue/substrats_screen.h"

#include "repositories/substrat_repository.h"
#include "screens/catalogue/catalogue_card_list.h"
#include "screens/catalogue/sheet_widgets.h"
#include "services/catalogue/substrat_service.h"
#include "storage/text_bounds.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "utils/log.h"
#include "utils/number_text.h"
#include "widgets/action_card_list.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/card_rows_model.h"
#include "widgets/card_text.h"
#include "widgets/confirm_dialog.h"
#include "widgets/entry_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/line_icons.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"
#include "widgets/ui_helpers.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ormelune {

using UiHelpers::plainLabel;

namespace {

const QColor kTeal(0x00, 0x96, 0x88);
const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kGreen(0x43, 0xA0, 0x47);

// buildMesSubstrats() stores the whole description under this role and paint() reads it back, so
// the two must agree on it.
constexpr int DescriptionRole = SubstratsScreen::DescriptionRole;

// A substrate's row: its name, its description on two lines at most, then
// its two buttons.
class SubstratRowDelegate : public ActionCardDelegate
{
public:
    using ActionCardDelegate::ActionCardDelegate;

    // Adds up the vertical steps of paint(), with room for two description lines even when a
    // substrate has none, so the height does not depend on the row. With a name 20 high and lines
    // of 16, this gives 24 + 20 + 2 + 32 = 78, while the text ends 10 + 20 + 2 + 32 = 64 below the
    // card's top. A change to the steps in paint() needs the same change here.
    int cardHeight(const QModelIndex &, const QStyleOptionViewItem &option) const override
    {
        return 24 + QFontMetrics(nameFont(option.font)).height() + 2 + 2 * QFontMetrics(option.font).lineSpacing();
    }

    // The part numbers are those the constructor's partActivated handler compares with. paint()
    // ends its text at the left edge of the first entry, so the order of this list matters to the
    // drawing too.
    QList<ActionCardPart> partsOf(const QModelIndex &index, const QRect &card) const override
    {
        const QString name = index.data().toString();
        const QList<QRect> at = buttonRects(card, 2);
        return {
            {SubstratsScreen::EditPart, at[0], QStringLiteral("Modifier ") + name, LineIcons::pencil(kTeal)},
            {SubstratsScreen::DeletePart, at[1], QStringLiteral("Supprimer ") + name, LineIcons::dustbin(kRed)},
        };
    }

    // Draws from back to front: the card, the name, up to two lines of description, then the
    // buttons. The y position runs down the card by the heights that cardHeight() counts.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        paintCard(painter, option, index, AppTheme::subtle, AppTheme::kCardRadius);
        const QRect card = cardOf(option.rect);
        const int left = card.left() + 16;
        // The text stops 6 pixels before the first button. On a card starting at 0 with that
        // button at 220, left is 16 and the width is 220 - 6 - 16 = 198. A card too narrow for its
        // buttons would give a negative width, hence the floor at 0.
        const int width = std::max(0, partsOf(index, card).first().rect.left() - 6 - left);
        painter->save();
        const QFont name = nameFont(option.font);
        const QFontMetrics nameMetrics(name);
        int y = card.top() + 10;
        painter->setFont(name);
        painter->setPen(AppTheme::textPrimary);
        // The grower's words are drawn as text, never read as markup.
        painter->drawText(QRect(left, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(index.data().toString(), Qt::ElideRight, width));
        y += nameMetrics.height() + 2;
        const QFontMetrics lineMetrics(option.font);
        painter->setFont(option.font);
        painter->setPen(AppTheme::textSecondary);
        // Two is the number of lines cardHeight() leaves room for; a third would run out of the
        // card.
        for (const QString &line :
             CardText::shownLines(index.data(DescriptionRole).toString(), option.font, width, 2)) {
            painter->drawText(QRect(left, y, width, lineMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineMetrics.lineSpacing();
        }
        // Font and pen are put back before the buttons are painted, so paintParts() does not
        // inherit those of the description.
        painter->restore();
        paintParts(painter, option, index);
    }

private:
    // Used by both cardHeight() and paint(), so that the measured name and the drawn name have the
    // same font. The font comes in by value: the caller's option.font stays unchanged for the
    // description.
    static QFont nameFont(QFont font)
    {
        font.setPixelSize(AppTheme::px(AppTheme::TextSize::BodyLarge));
        font.setWeight(QFont::DemiBold);
        return font;
    }
};

// The object name given here is the one handKeyboardOn() searches for when no row is left to take
// the keyboard.
QPushButton *addButton(QWidget *parent)
{
    return SheetWidgets::addButton(QStringLiteral("Ajouter un substrat"), QStringLiteral("addSubstratButton"), kGreen,
                                   parent);
}

} // namespace

// Builds the substrates tab first, then the reference tab, and starts the first reading last, when
// the model and the card list that its answer fills both exist.
SubstratsScreen::SubstratsScreen(QWidget *parent) : ScreenPage(QStringLiteral("Substrats"), parent)
{
    setObjectName(QStringLiteral("substratsScreen"));
    m_tabs = new QTabWidget(body());
    m_tabs->setObjectName(QStringLiteral("substratsTabs"));
    m_tabs->setDocumentMode(true);
    m_mesTab = new QWidget(m_tabs);
    m_mesLayout = new QVBoxLayout(m_mesTab);
    m_mesLayout->setContentsMargins(0, 0, 0, 0);
    m_rows = new CardRowsModel(this);
    // The card list is given callbacks instead of finished widgets: one makes the row delegate,
    // one the add button, one opens the dialog with no substrate, and the last connects the
    // signals of the list it is handed.
    m_cards = new CatalogueCardList(
        this, m_mesLayout, m_rows,
        {QStringLiteral("substratsView"),
         QStringLiteral("Mes substrats"),
         QStringLiteral("substratsList"),
         {QStringLiteral("Aucun substrat pour le moment."),
          QStringLiteral("Erreur lors du chargement des substrats :\n"), QStringLiteral("substrats")},
         [] { return new SubstratRowDelegate; },
         addButton,
         [this] { openEditDialog(); },
         [this](ActionCardList *list) {
             // The signal carries a row number only. The substrate is looked up at the moment of
             // the click, and a row that no longer matches one is ignored.
             connect(list, &ActionCardList::partActivated, this, [this](int row, int part) {
                 const std::optional<Substrat> substrat = substratAt(row);
                 if (!substrat)
                     return;
                 if (part == EditPart)
                     openEditDialog(*substrat);
                 else if (part == DeletePart)
                     confirmDelete(*substrat);
             });
         }});
    m_tabs->addTab(m_mesTab, LineIcons::bulletList(Qt::white), QStringLiteral("Mes substrats"));
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    buildInfos();
    loadSubstrats();
}

// Both bounds are needed for a figure: with one or none the chip says the pH is variable. Equal
// bounds, such as 6 and 6, give the single "≈" form, while 5.5 and 6.5 give the form with both
// ends, each written with one decimal.
QString SubstratsScreen::phLabel(std::optional<double> phMin, std::optional<double> phMax)
{
    if (!phMin || !phMax)
        return QStringLiteral("pH : variable");
    if (*phMin == *phMax)
        return QStringLiteral("pH ≈ ") + NumberText::shownFixed(*phMin, 1);
    return QStringLiteral("pH : %1 – %2").arg(NumberText::shownFixed(*phMin, 1), NumberText::shownFixed(*phMax, 1));
}

// The keys are compared exactly, in lower case and without accents. A level not in the table, an
// empty one included, gives "CEC variable". The table is static, so it is built on the first call
// and kept.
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

// Returns at once; the rows change later, when the answer comes in. The reading part captures
// nothing of the screen, so it shares no member with the interface thread, and the members are
// written in the second callback.
void SubstratsScreen::loadSubstrats()
{
    m_loading = true;
    // Each reading keeps its own number. If reading 1 is still running when a save starts reading
    // 2, m_loads is 2 when the answer to 1 arrives, so that answer is dropped and m_loading stays
    // true until 2 answers.
    const int load = ++m_loads;
    ScreenJob::start<QList<Substrat>>(
        this, [] { return SubstratRepository::instance().fetchAllSubstrats(); },
        [this, load](ScreenJob::Outcome<QList<Substrat>> got) {
            // A later reading (after a save) has the last word.
            if (load != m_loads)
                return;
            m_loading = false;
            if (got.failed()) {
                LOG_DEV(Warning, QStringLiteral("⚠️ Substrats illisibles : ") + got.error);
                // Emptied before the build, so that the error message is not accompanied by rows
                // from an earlier reading.
                m_substrats.clear();
                buildMesSubstrats(failureText(got.failure, FailedAction::Read));
                return;
            }
            m_substrats = std::move(*got.value);
            // An empty text means no error. The rows must be built before handKeyboardOn(), which
            // compares the remembered position with the new number of rows.
            buildMesSubstrats({});
            handKeyboardOn();
        });
}

// Makes one card per substrate and hands them over with the error text. The uuid is the key of the
// card, which lets substratAt() go from a row back to its substrate.
void SubstratsScreen::buildMesSubstrats(const QString &error)
{
    QList<CardRowsModel::Card> rows;
    rows.reserve(m_substrats.size());
    for (const Substrat &s : std::as_const(m_substrats)) {
        const QString description = s.description().value_or(QString());
        // A screen reader hears the description as the row shows it, not a
        // stored text of any length.
        rows.append({s.uuid(), s.nom(), description.left(200), {{DescriptionRole, description}}});
    }
    m_cards->show(error, std::move(rows));
}

// Goes from the row to its uuid and from there to m_substrats, so it does not rely on the two
// lists having the same order. The result is a copy: a dialog or a pending deletion can hold it
// while a new reading replaces m_substrats. None is returned for a row out of range or a uuid not
// found.
std::optional<Substrat> SubstratsScreen::substratAt(int row) const
{
    if (row < 0 || row >= m_rows->rowCount())
        return std::nullopt;
    const QString uuid = m_rows->rowAt(row).key;
    for (const Substrat &s : m_substrats)
        if (s.uuid() == uuid)
            return s;
    return std::nullopt;
}

void SubstratsScreen::handKeyboardOn()
{
    // After a deletion, the keyboard goes on to what followed the deleted
    // row in reading order: the next row's pencil, else the add button.
    const int row = m_handOnRow;
    // Used up at once, so that a later reading with no deletion before it leaves the keyboard
    // where it is.
    m_handOnRow = -1;
    if (row < 0)
        return;
    // After deleting row 2 of five (counted from 0), four rows remain and row 2 is the former row
    // 3, so it takes the keyboard. After deleting row 4, the last, 4 < 4 fails and the add button
    // takes it; the same happens when the list becomes empty.
    if (row < m_rows->rowCount()) {
        m_cards->list()->setFocus(Qt::OtherFocusReason);
        m_cards->list()->setCurrent(row, EditPart);
    } else if (QPushButton *add = findChild<QPushButton *>(QStringLiteral("addSubstratButton"))) {
        add->setFocus(Qt::OtherFocusReason);
    }
}

// Builds the add dialog when no substrate is given and the edit dialog otherwise, opens it and
// returns without waiting for an answer. What follows happens in the handlers connected here,
// which is why they capture the fields they read.
EntryDialog *SubstratsScreen::openEditDialog(const std::optional<Substrat> &substrat)
{
    auto *dialog = new EntryDialog(
        this, substrat ? QStringLiteral("Modifier le substrat") : QStringLiteral("Ajouter un substrat"));
    dialog->setObjectName(QStringLiteral("substratDialog"));
    // The limit of the field is looked up from the table and column the text is stored in, here
    // and for the description below.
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
    // Spaces alone do not count as a name, as in the save handler, so typing them leaves the
    // message in place.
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
    // None stands for a new substrate; an edit passes the uuid of the substrate being changed to
    // saveForm().
    const std::optional<QString> excludeUuid = substrat ? std::optional<QString>(substrat->uuid()) : std::nullopt;
    // The dialog closes only after a successful save. A blank name, a name already taken and an
    // exception each return before accept(), so the grower's typing is still there for another
    // try.
    dialog->addButton(QStringLiteral("Enregistrer"), QStringLiteral("substratDialogSave"), EntryDialog::Style::Raised,
                      [this, dialog, name, description, taken, required, excludeUuid] {
                          const QString nom = name->value().trimmed();
                          if (nom.isEmpty()) {
                              required->show();
                              name->setFocus(Qt::OtherFocusReason);
                              return;
                          }
                          try {
                              // The name is sent trimmed. The description is sent trimmed too,
                              // unless the field reports that it keeps the stored text, in which
                              // case its value goes on exactly as it is.
                              const auto saved = SubstratService::saveForm({excludeUuid, nom,
                                                                            description->keepsStoredText()
                                                                                ? description->value()
                                                                                : description->value().trimmed()});
                              if (saved == SubstratService::FormSaved::NameTaken) {
                                  taken->setVisible(true);
                                  return;
                              }
                          } catch (const std::exception &e) {
                              tellFailure(this, {QStringLiteral("Le substrat n’a pas pu être enregistré : ")}, e);
                              return;
                          }
                          dialog->accept();
                      });
    // finished comes after accept() and after reject(), so "Annuler" also starts a reading, and
    // the save handler has no need to start one itself.
    connect(dialog, &QDialog::finished, this, [this] { loadSubstrats(); });
    name->setFocus();
    dialog->open();
    return dialog;
}

// Looks up the works that use the substrate before asking, since the question depends on them. If
// that lookup fails, the error is told and no question is asked, so nothing can be deleted without
// its uses having been shown.
void SubstratsScreen::confirmDelete(const Substrat &substrat)
{
    QList<SubstratUse> linked;
    try {
        linked = SubstratRepository::instance().fetchTravauxLinkedToSubstrat(substrat.uuid());
    } catch (const std::exception &e) {
        tellFailure(this, {}, e);
        return;
    }
    QString text;
    if (linked.isEmpty()) {
        text = QStringLiteral("« %1 » sera définitivement supprimé.").arg(substrat.nom());
    } else {
        // The two texts are passed in one call of arg(), which replaces all markers in a single
        // pass: a "%2" inside a substrate's name stays as typed.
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
            // Gaps are filled so that each use still has a full line: with no tree name, no type
            // and no date it reads "• ? — Travail (?)".
            lines << QStringLiteral("• %1 — %2 (%3)")
                         .arg(tree.isEmpty() ? QStringLiteral("?") : tree,
                              type.isEmpty() ? QStringLiteral("Travail") : type, day);
        }
        text += QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
    }
    // The deletion runs from the callback, which holds its own copy of the substrate because the
    // reference given to this method may be gone by then.
    ConfirmDialog::confirm(this,
                           {QStringLiteral("Supprimer ce substrat ?"), text, QStringLiteral("Supprimer quand même"),
                            QStringLiteral("Annuler"), ConfirmDialog::Tone::Destructive},
                           [this, substrat] { removeSubstrat(substrat); });
}

// Deletes without asking; confirmDelete() is what puts the question first. On failure it returns
// before the reading, and the rows stay as they are.
void SubstratsScreen::removeSubstrat(const Substrat &substrat)
{
    try {
        SubstratService::deleteSubstrat(substrat.uuid());
    } catch (const std::exception &e) {
        tellFailure(this, {QStringLiteral("Le substrat n’a pas pu être supprimé : "), FailedAction::Delete}, e);
        return;
    }
    // The position is taken while the model still holds the deleted row, so this has to come
    // before loadSubstrats(), whose answer replaces the rows. It stays -1 if the substrate is not
    // among them, and the keyboard is then left alone.
    m_handOnRow = -1;
    for (int row = 0; row < m_rows->rowCount(); ++row)
        if (m_rows->rowAt(row).key == substrat.uuid())
            m_handOnRow = row;
    loadSubstrats();
    showSuccessSnackBar(this, QStringLiteral("🗑️ Substrat supprimé"));
}

// Adds the tab before reading the sheets, so it is present whether it ends up holding cards or a
// message. A failed reading is caught here and does not stop the constructor from loading the
// grower's own substrates.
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
        LOG_DEV(Warning, QStringLiteral("⚠️ Infos substrats illisibles : ") + error);
    }
    // An error and an empty list share one message widget, which receives the text for both cases.
    // The method returns before the parentless content widget is created.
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
        // Only the exact text "organique" counts as organic. Any other type, an empty one
        // included, gets the landscape icon and the label "Minéral".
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
        // A bound that is missing from the sheet reaches phLabel() as none, which makes the chip
        // say that the pH is variable.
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
        // The comment is optional and leaves no empty label behind; the note after it is added in
        // any case.
        const QString comment = SheetWidgets::text(entry, "phCommentaire");
        if (!comment.isEmpty())
            card->details()->addWidget(plainLabel(
                comment, card,
                AppTheme::css(QStringLiteral("font-style: italic; font-size: @fontSmall; color: @textSecondary;"))));
        card->details()->addWidget(plainLabel(SheetWidgets::text(entry, "note"), card));
        list->addWidget(card);
    }
    // Takes up the spare height, so that a few cards stay together at the top instead of spreading
    // out.
    list->addStretch(1);
    layout->addWidget(SheetWidgets::surfaceScroll(content, tab));
}

} // namespace ormelune
