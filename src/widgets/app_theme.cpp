/*
 * Holds the application's colours, text sizes and widget roles in one place and turns them into a
 * palette and a style sheet. The sheet is written with @names: colors() feeds tokens(), css() puts
 * the values in, styleSheet() returns the result and apply() gives it to the application after the
 * style and the palette. The tables are built on first use and do not change afterwards, so the
 * references handed out stay good. Loading Qt's French texts is a separate step, with a small
 * translator placed in front for the words that the catalogue leaves out.
 */
#include "widgets/app_theme.h"

#include "utils/french_locale.h"
#include "utils/log.h"
#include "widgets/app_style.h"

#include <QApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QTranslator>
#include <QWidget>

namespace ormelune {

namespace {

// What Qt's French catalogue leaves in English or cut short: the file
// dialog's kinds of entry ("Folder", "Drive", "PDF File"), and the colour
// picker's abbreviated fields ("Sat", "Val") and its "HTML" code.
class QtGapsTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;

    // No catalogue file is loaded into this object, so the base class would call it empty;
    // installTranslator() looks at this before it announces a change of language.
    bool isEmpty() const override { return false; }
    // A null string means "not mine": Qt then asks the translator installed before this one. An
    // entry must therefore match both the context and the source text exactly, down to the & and
    // the colon.
    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (!context || !sourceText)
            return {};
        // In "%1 File" the %1 has to stay, as the caller fills it in: "PDF File" becomes "Fichier
        // PDF". In the colour fields, the letter after & is the keyboard shortcut, here S, L and
        // D; two fields of one dialog should not share a letter.
        static const QHash<QByteArray, QHash<QByteArray, QString>> french{
            {"QAbstractFileIconProvider",
             {
                 {"Folder", QStringLiteral("Dossier")},
                 {"Drive", QStringLiteral("Lecteur")},
                 {"File", QStringLiteral("Fichier")},
                 {"%1 File", QStringLiteral("Fichier %1")},
                 {"Alias", QStringLiteral("Alias")},
                 {"Shortcut", QStringLiteral("Raccourci")},
             }},
            {"QColorDialog",
             {
                 {"&Sat:", QStringLiteral("&Saturation :")},
                 {"&Val:", QStringLiteral("Va&leur :")},
                 {"&HTML:", QStringLiteral("Co&de couleur :")},
             }},
        };
        const auto words = french.constFind(QByteArray(context));
        // Both misses end in a null string: an unknown context by the test, an unknown text
        // because value() returns a default QString.
        return words == french.cend() ? QString() : words->value(QByteArray(sourceText));
    }
};

// The words a style sheet may use after an @, with the text that replaces them. Colours, sizes and
// measures share this one table, so a name must be unique across the three: insert() silently
// replaces an earlier entry.
const QHash<QString, QString> &tokens()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> out;
        // Colours pass through hex(), which drops any alpha. A translucent colour listed here
        // would come out opaque in the sheet.
        for (const auto &named : AppTheme::colors())
            out.insert(named.name, AppTheme::hex(named.color));
        // Sizes go through px(), as they do for code that sets a font by hand, so that painted
        // text and styled text keep the same measures.
        const QList<QPair<const char *, AppTheme::TextSize>> sizes{
            {"fontTiny", AppTheme::TextSize::Tiny},           {"fontSmall", AppTheme::TextSize::Small},
            {"fontCaption", AppTheme::TextSize::Caption},     {"fontBody", AppTheme::TextSize::Body},
            {"fontBodyLarge", AppTheme::TextSize::BodyLarge}, {"fontSubtitle", AppTheme::TextSize::Subtitle},
            {"fontCardTitle", AppTheme::TextSize::CardTitle}, {"fontSectionTitle", AppTheme::TextSize::SectionTitle},
            {"fontPageTitle", AppTheme::TextSize::PageTitle}, {"fontHeadline", AppTheme::TextSize::Headline},
        };
        for (const auto &[name, size] : sizes)
            out.insert(QString::fromLatin1(name), QStringLiteral("%1px").arg(AppTheme::px(size)));
        out.insert(QStringLiteral("cardRadius"), QStringLiteral("%1px").arg(AppTheme::kCardRadius));
        out.insert(QStringLiteral("fieldRadius"), QStringLiteral("%1px").arg(AppTheme::kFieldRadius));
        out.insert(QStringLiteral("chipRadius"), QStringLiteral("%1px").arg(AppTheme::kChipRadius));
        // These two come from AppStyle, so the sheet and the C++ code that uses the constants
        // cannot drift apart: @tabUnderline gives "3px" and @ringRoom gives "6px".
        out.insert(QStringLiteral("tabUnderline"), QStringLiteral("%1px").arg(AppStyle::kTabUnderline));
        out.insert(QStringLiteral("ringRoom"), QStringLiteral("%1px").arg(AppStyle::kFocusRingRoom));
        return out;
    }();
    return table;
}

} // namespace

// The one list of names: color() searches it and tokens() copies it. A new colour constant is
// unknown to style sheets until it has a line here, and its name must be made of letters and
// digits, starting with a letter, or css() cannot read it whole.
const QList<AppTheme::NamedColor> &AppTheme::colors()
{
    static const QList<NamedColor> table{
        {QStringLiteral("primary"), primary},
        {QStringLiteral("primaryHover"), primaryHover},
        {QStringLiteral("primaryPressed"), primaryPressed},
        {QStringLiteral("primaryBorder"), primaryBorder},
        {QStringLiteral("primaryDisabled"), primaryDisabled},
        {QStringLiteral("primaryOutline"), primaryOutline},
        {QStringLiteral("secondary"), secondary},
        {QStringLiteral("secondaryHover"), secondaryHover},
        {QStringLiteral("secondaryDark"), secondaryDark},
        {QStringLiteral("onTint"), onTint},
        {QStringLiteral("leaf"), leaf},
        {QStringLiteral("leafPale"), leafPale},
        {QStringLiteral("tintPale"), tintPale},
        {QStringLiteral("tintLight"), tintLight},
        {QStringLiteral("tint"), tint},
        {QStringLiteral("tintStrong"), tintStrong},
        {QStringLiteral("surface"), surface},
        {QStringLiteral("surfaceTint"), surfaceTint},
        {QStringLiteral("surfaceHover"), surfaceHover},
        {QStringLiteral("card"), card},
        {QStringLiteral("sandLight"), sandLight},
        {QStringLiteral("sand"), sand},
        {QStringLiteral("sandDark"), sandDark},
        {QStringLiteral("background"), background},
        {QStringLiteral("backgroundFaint"), backgroundFaint},
        {QStringLiteral("textPrimary"), textPrimary},
        {QStringLiteral("textDark"), textDark},
        {QStringLiteral("textStrong"), textStrong},
        {QStringLiteral("textSecondary"), textSecondary},
        {QStringLiteral("textMuted"), textMuted},
        {QStringLiteral("textDisabled"), textDisabled},
        {QStringLiteral("textHint"), textHint},
        {QStringLiteral("border"), border},
        {QStringLiteral("borderLight"), borderLight},
        {QStringLiteral("divider"), divider},
        {QStringLiteral("subtle"), subtle},
        {QStringLiteral("slate"), slate},
        {QStringLiteral("slateTint"), slateTint},
        {QStringLiteral("errorDeep"), errorDeep},
        {QStringLiteral("errorDark"), errorDark},
        {QStringLiteral("error"), error},
        {QStringLiteral("errorStrong"), errorStrong},
        {QStringLiteral("errorBright"), errorBright},
        {QStringLiteral("errorAccent"), errorAccent},
        {QStringLiteral("errorLight"), errorLight},
        {QStringLiteral("errorBorder"), errorBorder},
        {QStringLiteral("errorBackground"), errorBackground},
        {QStringLiteral("warningDeep"), warningDeep},
        {QStringLiteral("warningDark"), warningDark},
        {QStringLiteral("warning"), warning},
        {QStringLiteral("warningBright"), warningBright},
        {QStringLiteral("warningVivid"), warningVivid},
        {QStringLiteral("warningLight"), warningLight},
        {QStringLiteral("warningBorder"), warningBorder},
        {QStringLiteral("warningSoft"), warningSoft},
        {QStringLiteral("warningPale"), warningPale},
        {QStringLiteral("warningBackground"), warningBackground},
        {QStringLiteral("amber"), amber},
        {QStringLiteral("amberBackground"), amberBackground},
        {QStringLiteral("starPot"), starPot},
        {QStringLiteral("starSpecies"), starSpecies},
        {QStringLiteral("success"), success},
        {QStringLiteral("successMedium"), successMedium},
        {QStringLiteral("successBright"), successBright},
        {QStringLiteral("successLight"), successLight},
        {QStringLiteral("successPale"), successPale},
        {QStringLiteral("successBackground"), successBackground},
        {QStringLiteral("infoDeep"), infoDeep},
        {QStringLiteral("infoDark"), infoDark},
        {QStringLiteral("info"), info},
        {QStringLiteral("infoBright"), infoBright},
        {QStringLiteral("infoVivid"), infoVivid},
        {QStringLiteral("infoSoft"), infoSoft},
        {QStringLiteral("infoBorder"), infoBorder},
        {QStringLiteral("infoPale"), infoPale},
        {QStringLiteral("infoBackground"), infoBackground},
        {QStringLiteral("indigoDark"), indigoDark},
        {QStringLiteral("indigo"), indigo},
        {QStringLiteral("indigoLight"), indigoLight},
        {QStringLiteral("indigoPale"), indigoPale},
        {QStringLiteral("indigoBackground"), indigoBackground},
        {QStringLiteral("purpleDark"), purpleDark},
        {QStringLiteral("purple"), purple},
        {QStringLiteral("purpleBackground"), purpleBackground},
        {QStringLiteral("violet"), violet},
        {QStringLiteral("tealDark"), tealDark},
        {QStringLiteral("tealMedium"), tealMedium},
        {QStringLiteral("teal"), teal},
        {QStringLiteral("tealBright"), tealBright},
        {QStringLiteral("tealLight"), tealLight},
        {QStringLiteral("tealBackground"), tealBackground},
        {QStringLiteral("brownDark"), brownDark},
        {QStringLiteral("brown"), brown},
        {QStringLiteral("brownPale"), brownPale},
        // Colours with no constant, asked for by name: the fresh green and
        // the warm sand of two settings cards, the deep blue grey that white
        // text reads on.
        {QStringLiteral("tintFresh"), QColor(0xE8, 0xEF, 0xE0)},
        {QStringLiteral("surfaceWarm"), QColor(0xF3, 0xEE, 0xE4)},
        {QStringLiteral("slateDark"), QColor(0x45, 0x5A, 0x64)},
    };
    return table;
}

// Finds a colour by its exact name, upper and lower case included, by going through the list from
// the start. Code that knows the colour beforehand does better to use the constant, which the
// compiler checks.
QColor AppTheme::color(const QString &name)
{
    for (const auto &named : colors())
        if (named.name == name)
            return named.color;
    LOG_DEV(Warning, QStringLiteral("⚠️ Couleur inconnue du thème : ") + name);
    // Stops a build that has assertions on. Where they are off, the caller gets an invalid QColor,
    // which isValid() tells apart from a real one.
    Q_ASSERT_X(false, "AppTheme::color", qPrintable(name));
    return {};
}

// Gives "#RRGGBB" in capitals, such as "#E8EFE0" for 0xE8, 0xEF, 0xE0. The alpha is left out, so a
// colour made by withAlpha() loses its transparency here.
QString AppTheme::hex(const QColor &color)
{
    return color.name(QColor::HexRgb).toUpper();
}

// The colour passed in is left as it is; a changed copy comes back. Alpha runs from 0 (invisible)
// to 255 (opaque), so 128 is about half.
QColor AppTheme::withAlpha(const QColor &color, int alpha)
{
    QColor out = color;
    out.setAlpha(alpha);
    return out;
}

// Replaces the @names of a style sheet in a single pass from left to right. The result is built
// apart from the source, so a replaced value is not searched again and the positions of the
// matches stay true.
QString AppTheme::css(const QString &style)
{
    // Takes the longest run of letters and digits, so @surfaceHover is read whole and not as
    // @surface followed by "Hover". A digit cannot come first: "@2x" in an image name is left
    // alone. Any other character, an underscore or a hyphen included, ends the name.
    static const QRegularExpression token(QStringLiteral("@([A-Za-z][A-Za-z0-9]*)"));
    QString out;
    out.reserve(style.size() + 16);
    // The end of the last name handled; what lies before it has already been copied.
    qsizetype from = 0;
    auto it = token.globalMatch(style);
    while (it.hasNext()) {
        const auto match = it.next();
        // The plain text between two names. In "color: @card;" the match starts at 7 and ends at
        // 12: "color: " is copied here, then the value, and ";" is left for the end.
        out += QStringView(style).mid(from, match.capturedStart() - from);
        const auto found = tokens().constFind(match.captured(1));
        if (found != tokens().constEnd()) {
            out += *found;
        } else {
            LOG_DEV(Warning,
                    QStringLiteral("⚠️ Nom inconnu du thème dans une feuille de style : ") + match.captured(0));
            Q_ASSERT_X(false, "AppTheme::css", qPrintable(match.captured(0)));
            // An unknown name stays in the sheet as written, with its @, so the text around it is
            // kept and the wrong word can be found in the result.
            out += match.captured(0);
        }
        from = match.capturedEnd();
    }
    // The rest after the last name, or the whole sheet when it holds none.
    out += QStringView(style).mid(from);
    return out;
}

// These words are the ones that the [role="…"] selectors of styleSheet() compare with, so a change
// here needs the same change there. They do not always follow the enumerator: TextButton gives
// "text".
QString AppTheme::roleName(Role role)
{
    switch (role) {
    case Role::None: return {};
    case Role::Caption: return QStringLiteral("caption");
    case Role::Muted: return QStringLiteral("muted");
    case Role::Hint: return QStringLiteral("hint");
    case Role::Secondary: return QStringLiteral("secondary");
    case Role::Note: return QStringLiteral("note");
    case Role::SectionTitle: return QStringLiteral("sectionTitle");
    case Role::CardTitle: return QStringLiteral("cardTitle");
    case Role::Headline: return QStringLiteral("headline");
    case Role::Strong: return QStringLiteral("strong");
    case Role::Divider: return QStringLiteral("divider");
    case Role::TextButton: return QStringLiteral("text");
    case Role::DestructiveText: return QStringLiteral("destructiveText");
    case Role::Confirm: return QStringLiteral("confirm");
    case Role::Destructive: return QStringLiteral("destructive");
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so a
    // compiler that warns of unhandled enumerators can point out a new role.
    return {};
}

// Gives a widget its look by setting the "role" property that the sheet selects on; a null widget
// is ignored. The property must be in place before the style polishes the widget, since that is
// when the selectors are matched.
void AppTheme::setRole(QWidget *widget, Role role)
{
    if (!widget)
        return;
    // An invalid QVariant removes a dynamic property, so with None no role selector matches and
    // the widget returns to the plain rules.
    widget->setProperty("role", role == Role::None ? QVariant() : QVariant(roleName(role)));
    // A dynamic property is not watched by the style: polish again so a role
    // given after the widget was shown takes effect at once.
    widget->style()->unpolish(widget);
    // Comes after unpolish(), which lets go of what the style had set up for the previous role.
    // Only this widget is done, not its children.
    widget->style()->polish(widget);
}

// Written as "#RRGGBB" in capitals, the same form as hex() gives, so a colour turned into text by
// hex() can be looked up here directly.
const QStringList &AppTheme::swatches()
{
    static const QStringList list{QStringLiteral("#607D8B"), QStringLiteral("#9C27B0"), QStringLiteral("#E64A19"),
                                  QStringLiteral("#2E7D32"), QStringLiteral("#1565C0"), QStringLiteral("#8D6E63"),
                                  QStringLiteral("#F57F17"), QStringLiteral("#00838F")};
    return list;
}

const QList<QColor> &AppTheme::taskTypeSwatches()
{
    static const QList<QColor> list = [] {
        QList<QColor> out;
        // The numbers carry no alpha byte. QColor::fromRgb() ignores that byte and makes an opaque
        // colour; read with their alpha, these would all be fully transparent, the final black
        // included.
        for (QRgb rgb : {0xF44336u, 0xE91E63u, 0x9C27B0u, 0x673AB7u, 0x3F51B5u, 0x2196F3u, 0x03A9F4u,
                         0x00BCD4u, 0x009688u, 0x4CAF50u, 0x8BC34Au, 0xCDDC39u, 0xFFEB3Bu, 0xFFC107u,
                         0xFF9800u, 0xFF5722u, 0x795548u, 0x9E9E9Eu, 0x607D8Bu, 0x000000u})
            out << QColor::fromRgb(rgb);
        return out;
    }();
    return list;
}

// The colours for what is drawn from the palette and not from the sheet. Grounds and the text on
// them are set in pairs (Base and Text, Button and ButtonText, Highlight and HighlightedText), so
// changing one alone can make the words unreadable. Roles that are not named here keep what a
// default QPalette gives.
QPalette AppTheme::palette()
{
    QPalette p;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // Both groups get the same colours, so a window does not change its look when it stops being
    // the active one.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, surface);
        p.setColor(group, QPalette::WindowText, black);
        p.setColor(group, QPalette::Base, white);
        p.setColor(group, QPalette::AlternateBase, surface);
        p.setColor(group, QPalette::Text, black);
        p.setColor(group, QPalette::PlaceholderText, textSecondary);
        // Text drawn with ButtonText is white because it is meant for this ground; on a white
        // field it would not be seen.
        p.setColor(group, QPalette::Button, primary);
        p.setColor(group, QPalette::ButtonText, white);
        p.setColor(group, QPalette::Highlight, primary);
        p.setColor(group, QPalette::HighlightedText, white);
        // The same pair as the QToolTip rule of the sheet; change them together.
        p.setColor(group, QPalette::ToolTipBase, secondary);
        p.setColor(group, QPalette::ToolTipText, white);
        p.setColor(group, QPalette::Link, secondary);
    }
    // The loop above leaves the Disabled group untouched, so its colours are given one by one.
    p.setColor(QPalette::Disabled, QPalette::Window, surface);
    p.setColor(QPalette::Disabled, QPalette::Base, white);
    p.setColor(QPalette::Disabled, QPalette::Button, primaryDisabled);
    // Matches the QPushButton:disabled rule, which also puts the background colour on
    // primaryDisabled.
    p.setColor(QPalette::Disabled, QPalette::ButtonText, background);
    p.setColor(QPalette::Disabled, QPalette::Text, textDisabled);
    p.setColor(QPalette::Disabled, QPalette::WindowText, textDisabled);
    return p;
}

// Builds the sheet anew at each call. Colours with transparency are written as rgba(), because a
// @name can only give "#RRGGBB". A focused field keeps its words in place: its border grows from 1
// to 2 pixels while the padding shrinks from 8 and 10 to 7 and 9, so the sums stay 9 and 11. A
// change to one of these rules needs the matching change in the other. An @ followed by a letter
// is read as a name, even inside a comment of the sheet.
QString AppTheme::styleSheet()
{
    // Only the text-field outline and the field labels are translucent; every
    // other colour is opaque. An unselected tab keeps a near-white label (a
    // paler one would not read on the olive): the selected one is told by its
    // underline. The role rules come last: they must win over the plain
    // button states above them.
    return css(QStringLiteral(R"(
QMainWindow, QStackedWidget#navigator, QWidget#pageBody { background: @surface; }

QFrame#appBar { background: @primary; border-bottom: 1px solid @primaryBorder; }
QLabel#appBarTitle { color: white; font-size: @fontPageTitle; font-weight: 600; background: transparent; }
QFrame#appBar QToolButton {
    color: white; background: transparent; border: none; border-radius: 20px;
    min-width: 40px; min-height: 40px; font-size: 22px;
}
QFrame#appBar QToolButton:hover { background: @primaryHover; }
QFrame#appBar QToolButton:pressed { background: @primaryPressed; }

/* The focus ring is the one mark of the keyboard: no dotted rectangle besides it. */
QAbstractButton, QTabBar { outline: none; }
/* Room around the box and the words for the focus ring, which is drawn
   inside the control's own rectangle. */
QCheckBox, QRadioButton { padding: @ringRoom; }

QPushButton {
    background: @primary; color: white; border: none; border-radius: @fieldRadius;
    padding: 9px 20px; font-weight: 600;
}
QPushButton:hover { background: @primaryHover; }
QPushButton:pressed { background: @primaryPressed; }
QPushButton:disabled { background: @primaryDisabled; color: @background; }

QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QDateTimeEdit, QComboBox {
    background: white; color: black;
    border: 1px solid rgba(138, 154, 91, 0.30); border-radius: @fieldRadius; padding: 8px 10px;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,
QDateEdit:focus, QDateTimeEdit:focus, QComboBox:focus { border: 2px solid @primary; padding: 7px 9px; }
QLabel[fieldLabel="true"] { color: rgba(77, 96, 75, 0.90); }
/* A plain list under the field: the menu-like popup that opens over the
   current entry sizes itself short of the rounded frame and cuts its last entry. */
QComboBox { combobox-popup: 0; }
/* The arrows lie on the field's white, drawn from the application's own
   marks: the platform's bevelled button drew stray lines around them and
   the arrows in the white of the olive buttons' palette. The boxes are
   placed from the outer edge, so that the thicker outline of the focus
   moves nothing. */
QComboBox::drop-down {
    subcontrol-origin: border; subcontrol-position: center right; width: 30px;
    border: none; background: transparent;
}
QComboBox::down-arrow { image: url(:/marks/arrow_down.svg); width: 10px; height: 6px; }
QComboBox::down-arrow:disabled { image: url(:/marks/arrow_down_disabled.svg); }
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button {
    subcontrol-origin: border; width: 28px; border: none; background: transparent;
}
QAbstractSpinBox::up-button { subcontrol-position: top right; }
QAbstractSpinBox::down-button { subcontrol-position: bottom right; }
QAbstractSpinBox::up-arrow { image: url(:/marks/arrow_up.svg); width: 10px; height: 6px; }
QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::up-arrow:off { image: url(:/marks/arrow_up_disabled.svg); }
QAbstractSpinBox::down-arrow { image: url(:/marks/arrow_down.svg); width: 10px; height: 6px; }
QAbstractSpinBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:off { image: url(:/marks/arrow_down_disabled.svg); }
QComboBox QAbstractItemView {
    background: white; color: @textPrimary; border: 1px solid @borderLight; padding: 4px 0; outline: 0;
    selection-background-color: @tintStrong; selection-color: @onTint;
}
QComboBox QAbstractItemView::item { min-height: 32px; padding: 0 12px; }

QTabWidget::pane { border: none; }
QTabBar { background: @primary; }
QTabBar::tab {
    background: @primary; color: @tintPale; border: none;
    border-bottom: @tabUnderline solid @primary; padding: 10px 18px; font-weight: 600;
}
QTabBar::tab:selected { color: white; border-bottom: @tabUnderline solid white; }

QFrame[card="true"] { background: white; border-radius: @cardRadius; }

QToolTip { background: @secondary; color: white; border: none; padding: 4px 8px; }

QMenu { background: white; color: @textPrimary; border: 1px solid @borderLight; padding: 4px 0; }
QMenu::item { background: transparent; color: @textPrimary; padding: 8px 24px 8px 12px; }
QMenu::item:selected { background: @tintStrong; color: @onTint; }
QMenu::item:disabled { color: @textDisabled; }
QMenu::icon { padding-left: 10px; }
QMenu::separator { height: 1px; background: @divider; margin: 4px 8px; }

QLabel[role="caption"] { color: @textMuted; font-size: @fontSmall; }
QLabel[role="muted"] { color: @textMuted; }
QLabel[role="hint"] { color: @textHint; }
QLabel[role="secondary"] { color: @textSecondary; }
QLabel[role="note"] { color: @textSecondary; font-size: @fontSmall; }
QLabel[role="sectionTitle"] { font-size: @fontSectionTitle; font-weight: 600; }
QLabel[role="cardTitle"] { font-size: @fontCardTitle; font-weight: 600; }
QLabel[role="headline"] { font-size: @fontHeadline; font-weight: 600; }
QLabel[role="strong"] { font-weight: 700; }
QFrame[role="divider"] { color: @divider; }

QPushButton[role="text"], QPushButton[role="text"]:pressed { background: transparent; color: @secondary; }
QPushButton[role="text"]:hover, QPushButton[role="text"]:focus { background: @surfaceTint; }
QPushButton[role="destructiveText"], QPushButton[role="destructiveText"]:pressed {
    background: transparent; color: @errorDark;
}
QPushButton[role="destructiveText"]:hover { background: @errorBackground; }
QPushButton[role="confirm"] { background: @primary; color: white; }
QPushButton[role="confirm"]:hover { background: @primaryHover; }
QPushButton[role="confirm"]:pressed { background: @primaryPressed; }
QPushButton[role="destructive"] { background: @error; color: white; }
QPushButton[role="destructive"]:hover, QPushButton[role="destructive"]:pressed { background: @errorDeep; }
/* the button that goes on despite a warning (merge, empty anyway) */
QPushButton[role="caution"] { background: @warningDark; color: white; }
QPushButton[role="caution"]:hover, QPushButton[role="caution"]:pressed { background: @warningDeep; }
)"));
}

void AppTheme::apply(QApplication &app)
{
    // Once: each new style makes every widget's look anew.
    static QPointer<AppStyle> style;
    // The application owns the style it is given and deletes it; the QPointer then becomes null,
    // so a later application object gets a style of its own instead of a dangling pointer.
    if (!style) {
        style = new AppStyle;
        app.setStyle(style);
    }
    // After the style, since setting an application style puts the palette back to default
    // colours. A second call to apply() keeps the style but sets the palette and the sheet again.
    app.setPalette(palette());
    app.setStyleSheet(styleSheet());
}

// Can be called more than once: each translator is installed only if its pointer is null. Both
// have the application as parent, so they go with it and the pointers clear themselves.
void AppTheme::loadQtTranslations(QApplication &app)
{
    static QPointer<QTranslator> installed;
    static QPointer<QTranslator> gaps;
    if (!installed) {
        // "qt" is the catalogue that gathers every Qt module's own (qtbase:
        // Core, Gui, Widgets, PrintSupport…); "qtbase" alone where only
        // that one is installed.
        auto *translator = new QTranslator(&app);
        const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        const QLocale french = FrenchLocale::locale();
        // The name is put together from the file, the "_" and the locale, and load() tries shorter
        // forms when the full one is missing: for fr_FR, "qt_fr_FR" and then "qt_fr". "qtbase" is
        // tried only when no "qt" file could be loaded.
        if (translator->load(french, QStringLiteral("qt"), QStringLiteral("_"), dir)
            || translator->load(french, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
            app.installTranslator(translator);
            // Remembered only after a successful load, so a call that found no catalogue leaves
            // the pointer null and the next call searches again.
            installed = translator;
        } else {
            LOG_DEV(Warning, QStringLiteral("⚠️ Traductions françaises de Qt introuvables dans ") + dir);
            // Deleted at once although it has a parent; otherwise each failed call would leave one
            // more idle translator with the application until it ends.
            delete translator;
        }
    }
    if (!gaps) {
        // Installed last, so asked first; it answers only what Qt's catalogue lacks.
        gaps = new QtGapsTranslator(&app);
        // Installed whether or not Qt's catalogue was found, so these few words are in French even
        // without it.
        app.installTranslator(gaps);
    }
}

} // namespace ormelune
