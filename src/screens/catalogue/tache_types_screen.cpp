/*
 * Manages the grower's intervention types on one tab and shows technique sheets, filtered by kind
 * of tree, on another. loadTypes() reads the types with the number of works using them on a
 * worker, buildTypes() makes the cards, and a click on a card goes through typeAt() to the edit
 * dialog, the works page or the deletion dialog. A save, a deletion and the return from the works
 * page each lead back to loadTypes(). The sheets follow a separate path: fillInfos() builds them
 * once, on the first showing of their tab, and showSheets() hides or shows them according to
 * m_filter.
 */
#include "screens/catalogue/tache_types_screen.h"

#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "screens/catalogue/sheet_widgets.h"
#include "screens/catalogue/travaux_par_tache_type_screen.h"
#include "services/catalogue/tache_type_service.h"
#include "storage/text_bounds.h"
#include "utils/color_text.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/helpers.h"
#include "utils/log.h"
#include "utils/seam.h"
#include "widgets/action_card_list.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/card_rows_model.h"
#include "widgets/colour_names.h"
#include "widgets/entry_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"
#include "widgets/tool_buttons.h"
#include "widgets/ui_helpers.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace ormelune {

using UiHelpers::plainLabel;

namespace {

// Besides the add button, this is the starting colour of a new type and the second argument
// colorOf() gives to colorFromText(), so changing it changes more than a button.
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kTeal(0x00, 0x96, 0x88);
const QColor kBlue(0x19, 0x76, 0xD2);
const QColor kRed(0xD3, 0x2F, 0x2F);

// One entry serves the combo box of the dialog and the subtitle of the rows, which name the same
// category at different lengths.
struct Category
{
    // The text kept in a type's categorie and compared as it stands by prettyCategorie() and by
    // the combo's findData().
    const char *value;
    const char *menuLabel;
    const char *listLabel;
};

// The order is that of the combo box. Changing a value here would cut off types already saved with
// it: their row would show the raw text and their dialog would open with no category selected.
// "divers" is also written out in openTypeDialog(), for a type without a category.
const Category kCategories[] = {
    {"divers", "Divers / non classé", "Divers / non classé"},
    {"acquisition", "Acquisition (achat / prélèvement)", "Acquisition"},
    {"mise_en_forme", "Mise en forme / structure", "Mise en forme / structure"},
    {"entretien", "Entretien courant", "Entretien courant"},
    {"rempotage", "Rempotage / substrat", "Rempotage / substrat"},
    {"sante", "Santé / sanitaire", "Santé / sanitaire"},
};

struct Mode
{
    // None is a choice of its own, "Pas de substrat", and not a missing answer.
    std::optional<QString> value;
    const char *label;
    const char *mark;
};

// The position in this table gives the radio button its object name, typeMode_0 to typeMode_2, so
// reordering the entries renames the buttons.
const Mode kModes[] = {
    {std::nullopt, "Pas de substrat", "🚫"},
    {QStringLiteral("auto"), "Remplace automatiquement le substrat de l’arbre", "🔄"},
    {QStringLiteral("manual"), "Choix de remplacer ou non le substrat", "👉"},
};

// A choice selected by a click anywhere on its line, not only on its text.
class LineRadio : public QRadioButton
{
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

// These three values are written by buildTypes() and read by the delegate below: a QColor, a whole
// number of works, and a subtitle of two lines separated by a line break.
constexpr int ColorRole = TacheTypesScreen::ColorRole;
constexpr int CountRole = TacheTypesScreen::CountRole;
constexpr int SubtitleRole = TacheTypesScreen::SubtitleRole;

// A type's row: a disc of its colour, its name with the number of works
// that use it, its category, colour and use, then its three buttons.
class TypeRowDelegate : public ActionCardDelegate
{
public:
    using ActionCardDelegate::ActionCardDelegate;

    // Follows the steps of paint(), which needs 16 plus the title's line height plus two subtitle
    // lines. With a title font of 16 pixels whose line is 20 high and subtitle lines of 15, this
    // gives 20 + 16 + 8 + 30 = 74, and the text ends at 10 + 22 + 4 + 30 = 66. A third subtitle
    // line would need more height here.
    int cardHeight(const QModelIndex &, const QStyleOptionViewItem &option) const override
    {
        return 20 + titleFont(option.font).pixelSize() + 8 + 2 * subtitleMetrics(option.font).lineSpacing();
    }

    // paint() takes the left edge of the first entry as the limit of the text, so the order
    // matters beyond the buttons themselves. Each label carries the name of the type, since
    // "Modifier" alone would not tell a screen reader which row is meant.
    QList<ActionCardPart> partsOf(const QModelIndex &index, const QRect &card) const override
    {
        const QString name = index.data().toString();
        const QList<QRect> at = buttonRects(card, 3);
        return {
            {TacheTypesScreen::EditPart, at[0], QStringLiteral("Modifier ") + name, LineIcons::pencil(kTeal)},
            {TacheTypesScreen::WorksPart,
             at[1],
             QStringLiteral("Gérer les interventions liées à ") + name,
             LineIcons::magnifier(kBlue),
             {},
             index.data(CountRole).toLongLong() > 0},
            {TacheTypesScreen::DeletePart, at[2], QStringLiteral("Supprimer ") + name, LineIcons::dustbin(kRed)},
        };
    }

    // Draws the card, the disc and the texts, then the buttons last. The room for the name depends
    // on the width of the count, so the count is measured before the name is shortened.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        paintCard(painter, option, index, AppTheme::subtle, AppTheme::kCardRadius);
        const QRect card = cardOf(option.rect);
        const QList<ActionCardPart> parts = partsOf(index, card);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(index.data(ColorRole).value<QColor>());
        painter->drawEllipse(QRect(card.left() + 14, card.center().y() - 13, 26, 26));
        // The text starts 52 pixels into the card: 14 before the disc, 28 for the disc, which is
        // 26 wide, and 10 of gap.
        const int left = card.left() + 14 + 28 + 10;
        const int right = parts.first().rect.left() - 6;
        const QFont title = titleFont(option.font);
        const QFontMetrics titleMetrics(title);
        const qint64 count = index.data(CountRole).toLongLong();
        // A type without works gets no pill at all, rather than one showing 0; the empty text
        // makes pillWidth 0, which is tested further down.
        const QString countText = count > 0 ? QString::number(count) : QString();
        QFont pillFont = option.font;
        pillFont.setPixelSize(AppTheme::px(AppTheme::TextSize::Small));
        pillFont.setBold(true);
        const QFontMetrics pillMetrics(pillFont);
        const int pillWidth = countText.isEmpty() ? 0 : pillMetrics.horizontalAdvance(countText) + 16;
        int y = card.top() + 10;
        const int titleHeight = titleMetrics.height() + 2;
        // The name gives up the width of the pill and 8 pixels of gap. A count 14 pixels wide
        // makes a pill of 14 + 16 = 30, so the name loses 38. The floor at 0 covers a card too
        // narrow for both.
        const QString name = titleMetrics.elidedText(index.data().toString(), Qt::ElideRight,
                                                     std::max(0, right - left - (pillWidth ? pillWidth + 8 : 0)));
        painter->setFont(title);
        painter->setPen(AppTheme::textPrimary);
        // The grower's words are drawn as text, never read as markup.
        painter->drawText(QRect(left, y, right - left, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
        if (pillWidth) {
            // Placed after the shortened name, not after the full one, so the pill follows the
            // text that is really drawn. The vertical term centres it on the title line.
            const QRect pill(left + titleMetrics.horizontalAdvance(name) + 8,
                             y + (titleHeight - pillMetrics.height() - 4) / 2, pillWidth, pillMetrics.height() + 4);
            painter->setPen(Qt::NoPen);
            painter->setBrush(AppTheme::warningPale);
            painter->drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
            painter->setFont(pillFont);
            painter->setPen(AppTheme::warningDark);
            painter->drawText(pill, Qt::AlignCenter, countText);
        }
        y += titleHeight + 4;
        const QFontMetrics lineMetrics = subtitleMetrics(option.font);
        painter->setFont(option.font);
        painter->setPen(AppTheme::textSecondary);
        // Each line is shortened on its own, so a long category does not push the use of the type
        // out of sight. buildTypes() puts one line break between the two.
        for (const QString &line : index.data(SubtitleRole).toString().split(QLatin1Char('\n'))) {
            painter->drawText(QRect(left, y, right - left, lineMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                              lineMetrics.elidedText(line, Qt::ElideRight, std::max(0, right - left)));
            y += lineMetrics.lineSpacing();
        }
        // The buttons are painted after the restore, free of the antialiasing, brush, pen and font
        // set for the texts.
        painter->restore();
        paintParts(painter, option, index);
    }

private:
    // The size is set in pixels, and cardHeight() reads it back with pixelSize(); a QFont sized in
    // points would answer -1 there.
    static QFont titleFont(QFont font)
    {
        font.setPixelSize(AppTheme::px(AppTheme::TextSize::BodyLarge));
        font.setWeight(QFont::DemiBold);
        return font;
    }
    static QFontMetrics subtitleMetrics(const QFont &font) { return QFontMetrics(font); }
};

// Lets a test run code inside a reading: setReadHookForTesting() stores the function and
// loadTypes() reaches it on the worker.
ORMELUNE_SEAM(ReadHook, void());

QPushButton *addTypeButton(QWidget *parent)
{
    return SheetWidgets::addButton(QStringLiteral("Ajouter un type d’intervention"), QStringLiteral("addTypeButton"),
                                   kGreen, parent);
}

// A kind without a label is returned as it stands, so a sheet naming a new kind still gets a
// readable chip.
QString kindLabel(const QString &kind)
{
    if (kind == QLatin1String("coniferes"))
        return QStringLiteral("Conifères");
    if (kind == QLatin1String("feuillus"))
        return QStringLiteral("Feuillus");
    if (kind == QLatin1String("tropicaux"))
        return QStringLiteral("Tropicaux");
    return kind;
}

// Reads the list leniently: a sheet that is not an object, or whose "typeArbres" is absent or not
// an array, gives an empty list, and items that are not text are skipped. From ["feuillus", 3,
// "tropicaux"] come the two texts. A sheet with an empty list is visible only under "Tous", since
// no other filter can match it.
QStringList treeKinds(const Json &sheet)
{
    QStringList out;
    if (!sheet.is_object())
        return out;
    const auto it = sheet.find("typeArbres");
    if (it == sheet.end() || !it->is_array())
        return out;
    for (const Json &item : *it)
        if (item.is_string())
            out << fromStd(item.get<std::string>());
    return out;
}

} // namespace

// The model and card list are made before loadTypes(), whose answer fills them. The technique tab
// is only put in place here; its content waits until it is shown.
TacheTypesScreen::TacheTypesScreen(QWidget *parent) : ScreenPage(QStringLiteral("Types d’intervention"), parent)
{
    setObjectName(QStringLiteral("tacheTypesScreen"));
    m_tabs = new QTabWidget(body());
    m_tabs->setObjectName(QStringLiteral("tacheTypesTabs"));
    m_tabs->setDocumentMode(true);
    m_typesTab = new QWidget(m_tabs);
    m_typesLayout = new QVBoxLayout(m_typesTab);
    m_typesLayout->setContentsMargins(0, 0, 0, 0);
    m_rows = new CardRowsModel(this);
    m_cards =
        new CatalogueCardList(this, m_typesLayout, m_rows,
                              {QStringLiteral("typesView"),
                               QStringLiteral("Types d’intervention"),
                               QStringLiteral("typesList"),
                               {QStringLiteral("Aucun type d’intervention pour le moment."),
                                QStringLiteral("Erreur lors du chargement des types :\n"), QStringLiteral("types")},
                               [] { return new TypeRowDelegate; },
                               addTypeButton,
                               [this] { openTypeDialog(); },
                               [this](ActionCardList *list) {
                                   // The row is turned into a type when the button is used, and a
                                   // row without one is ignored. The three actions each receive a
                                   // copy of the type.
                                   connect(list, &ActionCardList::partActivated, this, [this](int row, int part) {
                                       const std::optional<TacheType> type = typeAt(row);
                                       if (!type)
                                           return;
                                       if (part == EditPart)
                                           openTypeDialog(*type);
                                       else if (part == WorksPart)
                                           openWorksOfType(*type);
                                       else if (part == DeletePart)
                                           confirmDeleteType(*type);
                                   });
                                   // A second way to ask for a deletion, sent by the list itself;
                                   // it leads to the same question as the dustbin.
                                   connect(list, &ActionCardList::deleteRequested, this, [this](int row) {
                                       if (const std::optional<TacheType> type = typeAt(row))
                                           confirmDeleteType(*type);
                                   });
                               }});
    m_tabs->addTab(m_typesTab, LineIcons::bulletList(Qt::white), QStringLiteral("Mes types"));
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    buildInfos();
    loadTypes();
}

const QList<QColor> &TacheTypesScreen::palette()
{
    return AppTheme::taskTypeSwatches();
}

// Used for the disc of a row and for the starting colour of the dialog, so that both show the same
// colour for the same stored text.
QColor TacheTypesScreen::colorOf(const QString &stored)
{
    return colorFromText(stored, kGreen);
}

// Writes the colour as "#" and six hexadecimal digits in capitals. The mask drops the alpha byte
// that rgb() puts in front, and the padding keeps leading zeros: red 0, green 150, blue 136 is
// 0xFF009688, masked to 0x009688, and becomes "#009688" instead of "#9688".
QString TacheTypesScreen::colorText(const QColor &color)
{
    return QStringLiteral("#%1").arg(color.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// "acquisition" becomes "Acquisition", the short label, not the longer one of the combo box. A
// value not in the table is shown as it is stored.
QString TacheTypesScreen::prettyCategorie(const QString &value)
{
    for (const Category &c : kCategories)
        if (value == QLatin1String(c.value))
            return QString::fromUtf8(c.listLabel);
    return value;
}

// The hook runs before either repository is read, so a test can change data or hold the worker
// between the request and the reading.
void TacheTypesScreen::setReadHookForTesting(std::function<void()> hook)
{
    ReadHook::set(std::move(hook));
}

// Returns before the types are read; m_types and m_counts are replaced in the second callback. The
// reading part captures nothing, so it leaves the members of the screen alone while running on the
// worker.
void TacheTypesScreen::loadTypes()
{
    // Carries both results back in one answer, so that a new list of types is not shown with the
    // counts of an earlier reading.
    struct Read
    {
        QList<TacheType> types;
        QHash<QString, qint64> counts;
    };
    m_loading = true;
    // With two readings under way, numbered 1 and 2, the answer to 1 finds m_loads at 2 and is
    // dropped whether it arrives before or after the other. m_loading stays true until the latest
    // one answers.
    const int load = ++m_loads;
    ScreenJob::start<Read>(
        this,
        [] {
            ReadHook::reached();
            Read read;
            read.types = TacheTypeRepository::instance().fetchAllTacheTypes();
            read.counts = TravailRepository::instance().countTravauxByTacheTypeUuid();
            return read;
        },
        [this, load](ScreenJob::Outcome<Read> got) {
            // A later reading (after a save) has the last word.
            if (load != m_loads)
                return;
            m_loading = false;
            if (got.failed()) {
                LOG_DEV(Warning, QStringLiteral("⚠️ Types d'intervention illisibles : ") + got.error);
                buildTypes(failureText(got.failure, FailedAction::Read));
                return;
            }
            // Both members are replaced before buildTypes(), which reads them together.
            m_counts = std::move(got.value->counts);
            m_types = std::move(got.value->types);
            buildTypes({});
        });
}

// Turns m_types and m_counts into cards, keyed by uuid so that typeAt() can find the type again.
// An empty error text stands for a successful reading.
void TacheTypesScreen::buildTypes(const QString &error)
{
    QList<CardRowsModel::Card> rows;
    rows.reserve(m_types.size());
    for (const TacheType &t : std::as_const(m_types)) {
        // A type absent from the counts has no works and counts as 0, which also leaves out its
        // pill and gives the subtitle "Non utilisée".
        const qint64 n = m_counts.value(t.uuid(), 0);
        // For a type of category "entretien" coloured #1976D2 and without works, this makes
        // "Entretien courant • #1976D2", a line break, then "Non utilisée". The colour is shown as
        // stored, not as colorOf() reads it.
        const QString subtitle = prettyCategorie(t.categorie()) + QStringLiteral(" • ") + t.couleur()
            + QLatin1Char('\n')
            + (n == 0 ? QStringLiteral("Non utilisée")
                      : QStringLiteral("Utilisée par ") + countText(n, QStringLiteral("intervention")));
        // A row read by a screen reader says the type and its use; each of
        // its buttons names the type it acts on.
        rows.append({t.uuid(),
                     t.libelle(),
                     QString(subtitle).replace(QLatin1Char('\n'), QStringLiteral(", ")),
                     {{ColorRole, colorOf(t.couleur())}, {CountRole, n}, {SubtitleRole, subtitle}}});
    }
    m_cards->show(error, std::move(rows));
}

// Looks the type up by the key of the row, not by its position in m_types. It returns a copy,
// which the dialogs can go on using after a reading has replaced m_types; none means that the row
// is out of range or its type is not found.
std::optional<TacheType> TacheTypesScreen::typeAt(int row) const
{
    if (row < 0 || row >= m_rows->rowCount())
        return std::nullopt;
    const QString uuid = m_rows->rowAt(row).key;
    for (const TacheType &t : m_types)
        if (t.uuid() == uuid)
            return t;
    return std::nullopt;
}

// With no type it builds the dialog for a new one. It returns as soon as the dialog is open; the
// choices made afterwards are gathered in a shared State, which the save handler reads, while the
// name is taken straight from its field.
EntryDialog *TacheTypesScreen::openTypeDialog(const std::optional<TacheType> &type)
{
    auto *dialog = new EntryDialog(this,
                                   type ? QStringLiteral("Modifier le type d’intervention")
                                        : QStringLiteral("Ajouter un type d’intervention"),
                                   520);
    dialog->setObjectName(QStringLiteral("typeDialog"));
    BoundedLineEdit *name = dialog->addBoundedField(
        QStringLiteral("Nom du type"), QStringLiteral("typeNameField"),
        TextBounds::of(QStringLiteral("tache_type"), QStringLiteral("libelle")), type ? type->libelle() : QString());

    // Holds what will be saved, apart from what the widgets can show. A stored category, mode or
    // colour that matches no widget is thus kept and saved again unless the grower picks another.
    struct State
    {
        QColor color;
        QString categorie;
        std::optional<QString> mode;
    };
    // Shared by the handlers, which run after this method has returned; a local State would be
    // gone by then.
    auto state = std::make_shared<State>();
    state->color = type ? colorOf(type->couleur()) : kGreen;
    // A type stored without a category opens on "divers" and will be saved with it.
    state->categorie = type && !type->categorie().isEmpty() ? type->categorie() : QStringLiteral("divers");
    state->mode = type ? type->substratMode() : std::nullopt;

    auto *caption = plainLabel(QStringLiteral("Catégorie (pour le PDF)"), dialog->contentWidget());
    caption->setProperty("fieldLabel", true);
    dialog->content()->addWidget(caption);
    auto *combo = new QComboBox(dialog->contentWidget());
    combo->setObjectName(QStringLiteral("typeCategoryCombo"));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(10);
    for (const Category &c : kCategories)
        combo->addItem(QString::fromUtf8(c.menuLabel), QString::fromLatin1(c.value));
    combo->setCurrentIndex(combo->findData(state->categorie)); // -1 for a value of no category
    // activated is sent for a choice made by the user and not for setCurrentIndex(), so opening
    // the dialog on a value of no category does not overwrite that value.
    connect(combo, &QComboBox::activated, dialog,
            [combo, state](int index) { state->categorie = combo->itemData(index).toString(); });
    dialog->content()->addWidget(combo);

    dialog->content()->addSpacing(4);
    dialog->content()->addWidget(
        plainLabel(QStringLiteral("Substrat"), dialog->contentWidget(),
                   AppTheme::css(QStringLiteral("font-weight: 700; font-size: @fontCaption;"))));
    auto *modes = new QButtonGroup(dialog);
    int index = 0;
    for (const Mode &m : kModes) {
        auto *radio = new LineRadio(QStringLiteral("%1  %2").arg(QString::fromUtf8(m.mark), QString::fromUtf8(m.label)),
                                    dialog->contentWidget());
        radio->setObjectName(QStringLiteral("typeMode_%1").arg(index));
        // The unset mode ticks the first line, since two empty optionals compare equal. A stored
        // mode outside the table ticks none and stays in the state.
        radio->setChecked(m.value == state->mode);
        const std::optional<QString> value = m.value;
        // clicked is not sent by setChecked(), so only the grower's own choice changes the state.
        connect(radio, &QRadioButton::clicked, dialog, [state, value] { state->mode = value; });
        modes->addButton(radio, index++);
        dialog->content()->addWidget(radio);
    }

    dialog->content()->addSpacing(4);
    dialog->content()->addWidget(
        plainLabel(QStringLiteral("Couleur"), dialog->contentWidget(),
                   AppTheme::css(QStringLiteral("font-weight: 700; font-size: @fontCaption;"))));
    auto *swatches = new QWidget(dialog->contentWidget());
    swatches->setObjectName(QStringLiteral("typeSwatches"));
    auto *flow = new FlowLayout(swatches, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // The swatches read as one choice, as radio buttons do: Tab enters on
    // the ticked one (the first when none is) and the arrows tick another.
    const auto keepOneStop = [swatches] {
        const QList<QToolButton *> buttons = swatches->findChildren<QToolButton *>();
        // The buttons are searched on each call, so the list reflects the swatches that exist at
        // that time. first() is reached only inside the loop, where there is at least one.
        const auto ticked = std::find_if(buttons.cbegin(), buttons.cend(), [](auto *b) { return b->isChecked(); });
        for (QToolButton *b : buttons)
            b->setFocusPolicy(b == (ticked != buttons.cend() ? *ticked : buttons.first()) ? Qt::TabFocus : Qt::NoFocus);
    };
    // Makes one round button per palette colour. Being auto-exclusive children of the same parent,
    // they untick one another without a button group.
    for (int i = 0; i < palette().size(); ++i) {
        const QColor color = palette().at(i);
        auto *swatch = new QToolButton(swatches);
        // mid(1) drops the "#", which gives names such as swatch_009688.
        swatch->setObjectName(QStringLiteral("swatch_") + colorText(color).mid(1));
        swatch->setCheckable(true);
        swatch->setAutoExclusive(true);
        swatch->setAccessibleName(ColourNames::of(color));
        swatch->setFixedSize(40, 40);
        swatch->setIconSize(QSize(22, 22));
        swatch->setCursor(Qt::PointingHandCursor);
        // The tick has to stand out on its swatch: white has a lightness of 255 and gets a black
        // tick, while #009688 has (150 + 0) / 2 = 75 and gets a white one.
        const QColor markColor = color.lightness() > 160 ? QColor(Qt::black) : QColor(Qt::white);
        swatch->setStyleSheet(
            AppTheme::css(
                QStringLiteral("QToolButton { background: %1; border-radius: 20px; border: 1px solid @border; }"
                               "QToolButton:checked { border: 3px solid @secondaryDark; }"))
                .arg(color.name()));
        // A type whose colour is not in the palette leaves all swatches unticked, and its colour
        // is saved unchanged unless one is clicked.
        swatch->setChecked(color.rgb() == state->color.rgb());
        // Set by hand because the toggled handler is connected after setChecked() and does not see
        // the starting state.
        swatch->setIcon(swatch->isChecked() ? LineIcons::check(markColor) : QIcon());
        // The swatch being unticked also receives this signal and loses its icon. Only the one
        // being ticked moves the Tab stop.
        connect(swatch, &QToolButton::toggled, swatch, [swatch, markColor, keepOneStop](bool on) {
            swatch->setIcon(on ? LineIcons::check(markColor) : QIcon());
            if (on)
                keepOneStop();
        });
        connect(swatch, &QToolButton::clicked, dialog, [state, color] { state->color = color; });
        flow->addWidget(swatch);
    }
    // Needed once after the loop: the starting tick was set before the handlers were connected,
    // and now all the swatches exist.
    keepOneStop();
    dialog->content()->addWidget(swatches);

    dialog->addButton(QStringLiteral("Annuler"), QStringLiteral("typeDialogCancel"), EntryDialog::Style::Flat,
                      [dialog] { dialog->reject(); });
    // None asks saveForm() for a new type; an edit passes the uuid of the type being changed.
    const std::optional<QString> uuid = type ? std::optional<QString>(type->uuid()) : std::nullopt;
    QPointer<TacheTypesScreen> self(this);
    dialog->addButton(
        QStringLiteral("Enregistrer"), QStringLiteral("typeDialogSave"), EntryDialog::Style::Raised,
        [this, dialog, name, state, uuid] {
            // A name made only of spaces counts as empty: nothing is written and the dialog stays
            // open. It also stays open after an exception, with the typed name and choices kept;
            // only a completed save closes it and reads the types again.
            const QString libelle = name->value().trimmed();
            if (libelle.isEmpty())
                return;
            try {
                TacheTypeService::saveForm({uuid, libelle, colorText(state->color), state->categorie, state->mode});
            } catch (const std::exception &e) {
                tellFailure(this, {QStringLiteral("Le type n’a pas pu être enregistré : ")}, e);
                return;
            }
            dialog->accept();
            loadTypes();
        });
    name->setFocus();
    dialog->open();
    return dialog;
}

// Asks before deleting and returns the open dialog, or null for a type without a uuid, so a caller
// has to expect both. The number of works comes from the last reading and is not counted again
// here.
EntryDialog *TacheTypesScreen::confirmDeleteType(const TacheType &type)
{
    if (type.uuid().isEmpty())
        return nullptr;
    const qint64 n = m_counts.value(type.uuid(), 0);
    auto *dialog = new EntryDialog(this, QStringLiteral("Supprimer ce type de tâche ?"), 520);
    dialog->setObjectName(QStringLiteral("deleteTypeDialog"));
    const QString quoted = QStringLiteral("« %1 »").arg(type.libelle());
    QString text;
    if (n == 0)
        text = QStringLiteral("Le type %1 n’est utilisé par aucune intervention.").arg(quoted);
    else
        text = QStringLiteral(
                   "Le type %1 est utilisé par %2.\n\nSi vous le supprimez, ces interventions "
                   "perdront leur référence précise et risquent d’apparaître en « Autre ».\n\nVous pouvez d’abord "
                   "ouvrir la page de gestion pour les vérifier / réattribuer.")
                   .arg(quoted, countText(n, QStringLiteral("intervention")));
    dialog->addText(text, QStringLiteral("deleteTypeText"));
    // "Annuler" holds the keyboard: Return there keeps the type.
    dialog
        ->addButton(QStringLiteral("Annuler"), QStringLiteral("deleteTypeCancel"), EntryDialog::Style::Flat,
                    [dialog] { dialog->reject(); })
        ->setProperty("initialFocus", true);
    // Offered only when there are works to look at. The dialog is closed before the works page is
    // pushed, so it does not remain over that page.
    if (n > 0)
        dialog->addButton(QStringLiteral("Gérer les interventions"), QStringLiteral("deleteTypeManage"),
                          EntryDialog::Style::Flat, [this, dialog, type] {
                              dialog->reject();
                              openWorksOfType(type);
                          });
    dialog->addButton(
        QStringLiteral("Supprimer"), QStringLiteral("deleteTypeConfirm"), EntryDialog::Style::Danger,
        [this, dialog, type, quoted] {
            // The dialog closes before the deletion is tried, so a failure is told on the screen
            // itself and the type stays in the list. After a success the types are read again,
            // which removes the row.
            dialog->accept();
            try {
                TacheTypeService::deleteTacheType(type.uuid());
            } catch (const std::exception &e) {
                tellFailure(this, {QStringLiteral("Le type n’a pas pu être supprimé : "), FailedAction::Delete}, e);
                return;
            }
            loadTypes();
            showInfoSnackBar(this, QStringLiteral("Type %1 supprimé").arg(quoted));
        });
    dialog->open();
    return dialog;
}

// Does nothing for a type without a uuid or when the screen is not inside a Navigator.
void TacheTypesScreen::openWorksOfType(const TacheType &type)
{
    if (type.uuid().isEmpty())
        return;
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    // The callback may run after this screen has been destroyed, for instance when the whole stack
    // is closed; the QPointer is then null and the reading is skipped.
    QPointer<TacheTypesScreen> self(this);
    // The result of the page is ignored: works may have been reassigned or changed there whichever
    // way it was left, so the counts are read again in either case.
    nav->push(new TravauxParTacheTypeScreen(type), [self](bool) {
        if (self)
            self->loadTypes();
    });
}

// Adds an empty tab with its layout and leaves the content to fillInfos(), which relies on that
// layout being a QVBoxLayout.
void TacheTypesScreen::buildInfos()
{
    auto *tab = new QWidget(m_tabs);
    tab->setObjectName(QStringLiteral("infosTechniquesTab"));
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs->addTab(tab, LineIcons::info(Qt::white), QStringLiteral("Infos techniques"));
    // The sheets are read and laid out the first time their tab is shown,
    // not while the page opens on the types.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this, tab](int index) {
        // The tab is recognised by its widget, so this holds even if the order of the tabs
        // changes.
        if (m_tabs->widget(index) == tab)
            fillInfos(tab);
    });
}

// Runs its body once per screen; later showings of the tab find the widgets already there. It ends
// with either a message or the row of filters above the list of sheets.
void TacheTypesScreen::fillInfos(QWidget *tab)
{
    if (m_infosFilled)
        return;
    // Set before the reading, so a failed one counts too: its message stays, and coming back to
    // the tab neither reads again nor adds a second message.
    m_infosFilled = true;
    auto *layout = static_cast<QVBoxLayout *>(tab->layout());

    QList<Json> sheets;
    QString error;
    try {
        sheets = SheetWidgets::readAssetList(QStringLiteral("tache_types_info.json"), "techniques");
    } catch (const std::exception &e) {
        error = failureText(e, FailedAction::Read);
        LOG_DEV(Warning, QStringLiteral("⚠️ Infos techniques illisibles : ") + error);
    }
    // Returning here leaves m_sheetsList null, which showSheets() checks for.
    if (!error.isEmpty() || sheets.isEmpty()) {
        layout->addWidget(SheetWidgets::sheetsMessage(QStringLiteral("Aucune fiche technique disponible."),
                                                      QStringLiteral("Erreur de chargement des infos techniques :\n"),
                                                      error, QStringLiteral("infosTechniquesMessage"), tab));
        return;
    }

    auto *chipsScroll = new QScrollArea(tab);
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setWidgetResizable(true);
    // The row has margins of 8 above and below, which leaves 56 - 16 = 40 for the chips. With the
    // vertical bar off, a narrow window scrolls them sideways.
    chipsScroll->setFixedHeight(56);
    auto *chipsRow = new QWidget;
    chipsRow->setObjectName(QStringLiteral("infoFilterChips"));
    auto *chips = new QHBoxLayout(chipsRow);
    chips->setContentsMargins(12, 8, 12, 8);
    chips->setSpacing(AppTheme::kGap);
    // The group makes the chips exclusive, so ticking one unticks the one before.
    auto *group = new QButtonGroup(tab);
    // The second values are compared with the texts of "typeArbres", so they have to be spelled as
    // in the sheets; none means no filter.
    const QList<QPair<QString, std::optional<QString>>> filters = {
        {QStringLiteral("Tous"), std::nullopt},
        {QStringLiteral("Conifères"), QStringLiteral("coniferes")},
        {QStringLiteral("Feuillus"), QStringLiteral("feuillus")},
        {QStringLiteral("Tropicaux"), QStringLiteral("tropicaux")},
    };
    for (const auto &[label, value] : filters) {
        auto *chip = new QPushButton(label, chipsRow);
        // showSheets() finds the chip again by this name, with "tous" standing for no filter, so
        // both places must build it alike.
        chip->setObjectName(QStringLiteral("infoFilter_") + value.value_or(QStringLiteral("tous")));
        chip->setCheckable(true);
        chip->setChecked(!value);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(AppTheme::css(
            QStringLiteral("QPushButton { background: white; color: @secondaryDark; border: 1px solid @primaryOutline;"
                           " border-radius: @cardRadius; padding: 6px 14px; font-weight: 500; }"
                           "QPushButton:checked { background: @tintStrong; border-color: @primary; }")));
        group->addButton(chip);
        // A plain copy for the lambda: before C++20 a structured binding such as value cannot be
        // captured.
        const std::optional<QString> filter = value;
        connect(chip, &QPushButton::clicked, this, [this, filter] { setInfoFilter(filter); });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    chipsScroll->setWidget(chipsRow);
    layout->addWidget(chipsScroll);

    m_sheetsList = new QWidget;
    m_sheetsList->setObjectName(QStringLiteral("infosTechniquesList"));
    m_sheetsLayout = new QVBoxLayout(m_sheetsList);
    m_sheetsLayout->setContentsMargins(12, 4, 12, 12);
    m_sheetsLayout->setSpacing(AppTheme::kGap);
    for (const Json &sheet : std::as_const(sheets)) {
        auto *card = new ExpandableCard(LineIcons::wrench(AppTheme::secondary), m_sheetsList);
        card->setObjectName(QStringLiteral("techniqueSheet"));
        // Kept on the card so that showSheets() can filter without reading the sheets again.
        card->setProperty("treeKinds", treeKinds(sheet));
        QLabel *title = plainLabel(SheetWidgets::text(sheet, "nom"), card,
                                   AppTheme::css(QStringLiteral("font-weight: 700; font-size: @fontBodyLarge;")));
        title->setObjectName(QStringLiteral("sheetTitle"));
        card->head()->addWidget(title);
        const QString categorie = SheetWidgets::text(sheet, "categorie");
        // Category, summary and kinds are each optional, and a missing one leaves no empty line in
        // the head of the card.
        if (!categorie.isEmpty())
            card->head()->addWidget(plainLabel(categorie, card, AppTheme::Role::Note));
        const QString resume = SheetWidgets::text(sheet, "resume");
        if (!resume.isEmpty()) {
            auto *summary = new LineClampLabel(resume, 2, card);
            summary->setStyleSheet(QStringLiteral("font-style: italic;"));
            summary->setObjectName(QStringLiteral("sheetSummary"));
            card->head()->addWidget(summary);
        }
        const QStringList kinds = treeKinds(sheet);
        if (!kinds.isEmpty()) {
            auto *kindsRow = new QHBoxLayout;
            kindsRow->setSpacing(6);
            for (const QString &kind : kinds)
                kindsRow->addWidget(SheetWidgets::chip(kindLabel(kind), card));
            kindsRow->addStretch(1);
            card->head()->addLayout(kindsRow);
        }
        // Maps the keys of a sheet to their headings, in the order they are shown. A section
        // without text is skipped along with its heading.
        const struct
        {
            const char *key;
            const char *title;
        } sections[] = {
            {"butPrincipal", "But recherché :"}, {"description", "Description :"}, {"periode", "Période :"},
            {"concerne", "Concerne :"},          {"risques", "Risques :"},         {"conseils", "Conseils :"},
        };
        for (const auto &section : sections) {
            const QString body = SheetWidgets::text(sheet, section.key);
            if (body.isEmpty())
                continue;
            card->details()->addWidget(
                plainLabel(QString::fromUtf8(section.title), card,
                           AppTheme::css(QStringLiteral("font-weight: 700; font-size: @fontSmall;"))));
            card->details()->addWidget(plainLabel(body, card));
        }
        m_sheetsLayout->addWidget(card);
    }
    m_sheetsLayout->addStretch(1);
    // The stretch of 1 gives the list all the height left under the row of chips.
    layout->addWidget(SheetWidgets::surfaceScroll(m_sheetsList, tab), 1);
    // Applies a filter that may have been set before the sheets existed, which also moves the tick
    // from "Tous" to the matching chip.
    showSheets();
}

// Keeps the filter even while the sheets are not built yet; fillInfos() applies it later.
void TacheTypesScreen::setInfoFilter(const std::optional<QString> &filter)
{
    m_filter = filter;
    showSheets();
}

// Brings the cards and the chips into line with m_filter. It can be called at any time, as it
// returns when there are no sheets.
void TacheTypesScreen::showSheets()
{
    if (!m_sheetsList)
        return;
    // With the filter "feuillus", a card marked coniferes and feuillus stays and one marked
    // tropicaux is hidden. Without a filter all cards are shown. Cards are hidden, not removed, so
    // going back to "Tous" needs no rebuilding.
    for (ExpandableCard *card : m_sheetsList->findChildren<ExpandableCard *>(QStringLiteral("techniqueSheet")))
        card->setVisible(!m_filter || card->property("treeKinds").toStringList().contains(*m_filter));
    // Needed when the filter was set from code and not by a click. setChecked() does not send
    // clicked, so this does not call setInfoFilter() again.
    if (QWidget *tab = findChild<QWidget *>(QStringLiteral("infosTechniquesTab")))
        if (auto *chip = tab->findChild<QPushButton *>(QStringLiteral("infoFilter_")
                                                       + m_filter.value_or(QStringLiteral("tous"))))
            chip->setChecked(true);
}

} // namespace ormelune
