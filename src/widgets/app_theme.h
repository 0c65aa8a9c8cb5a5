#pragma once

#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

namespace ormelune {

// The one light theme of every page, applied to the whole application, and
// the fixed French locale with Qt's own French texts.
//
// Screens and widgets name colours by what they are for, never by value:
// painting code uses the constants below, style sheets use `@name` tokens
// through css(), and the looks that recur (captions, section titles, text
// buttons, confirm and destructive buttons…) are roles of the application
// style sheet chosen with setRole().
class AppTheme
{
public:
    // ---- brand: the olive of the bars and buttons, the dark green of texts
    // The olive is deep enough for white text on it to read at 4.5:1, and its
    // hover, pressed and border shades are deeper still.
    static inline const QColor primary{0x67, 0x73, 0x44};
    static inline const QColor primaryHover{0x5C, 0x67, 0x3D};
    static inline const QColor primaryPressed{0x50, 0x5A, 0x35};
    static inline const QColor primaryBorder{0x56, 0x60, 0x39};
    static inline const QColor primaryDisabled{0xC9, 0xCF, 0xB5};
    // The 1 px outline of white chips and fields on the olive theme.
    static inline const QColor primaryOutline{0xB9, 0xC2, 0xA0};
    static inline const QColor secondary{0x4D, 0x60, 0x4B};
    static inline const QColor secondaryHover{0x5C, 0x72, 0x5A};
    static inline const QColor secondaryDark{0x33, 0x40, 0x2F};
    // Text on an olive-tinted chip.
    static inline const QColor onTint{0x2B, 0x35, 0x1A};
    // The leaf green of the species sheet and its pale ground.
    static inline const QColor leaf{0x5E, 0x7A, 0x3A};
    static inline const QColor leafPale{0xE6, 0xEE, 0xD6};
    // Olive tints, palest first: grounds of selected rows, chips and cards.
    static inline const QColor tintPale{0xF7, 0xF8, 0xF2};
    static inline const QColor tintLight{0xEE, 0xF1, 0xE4};
    static inline const QColor tint{0xE6, 0xEB, 0xD9};
    static inline const QColor tintStrong{0xDC, 0xE5, 0xC8};

    // ---- grounds
    static inline const QColor surface{0xF4, 0xF1, 0xEA};
    // The ground of dialogs and sheets.
    static inline const QColor surfaceTint{0xF1, 0xF3, 0xEA};
    static inline const QColor surfaceHover{0xED, 0xEA, 0xE1};
    static inline const QColor card{0xFF, 0xFF, 0xFF};
    // Sand lines and outlines drawn on the surface.
    static inline const QColor sandLight{0xE4, 0xE1, 0xD8};
    static inline const QColor sand{0xDD, 0xD7, 0xC9};
    static inline const QColor sandDark{0xC9, 0xC5, 0xBA};
    static inline const QColor background{0xF5, 0xF5, 0xF5};
    static inline const QColor backgroundFaint{0xFA, 0xFA, 0xFA};

    // ---- neutral texts and lines, darkest first; every text colour down to
    // textHint reads at 4.5:1 on the surface and on white cards
    static inline const QColor textPrimary{0x21, 0x21, 0x21};
    static inline const QColor textDark{0x33, 0x33, 0x33};
    static inline const QColor textStrong{0x42, 0x42, 0x42};
    static inline const QColor textSecondary{0x61, 0x61, 0x61};
    static inline const QColor textMuted{0x66, 0x66, 0x66};
    static inline const QColor textDisabled{0x8A, 0x8A, 0x8A};
    static inline const QColor textHint{0x6B, 0x6B, 0x6B};
    static inline const QColor border{0xBD, 0xBD, 0xBD};
    static inline const QColor borderLight{0xD0, 0xD0, 0xD0};
    static inline const QColor divider{0xE0, 0xE0, 0xE0};
    static inline const QColor subtle{0xEE, 0xEE, 0xEE};
    // Blue grey: the default programme colour and the on switch.
    static inline const QColor slate{0x60, 0x7D, 0x8B};
    static inline const QColor slateTint{0xE6, 0xEE, 0xF3};

    // ---- errors, deletions, late works
    static inline const QColor errorDeep{0xB7, 0x1C, 0x1C};
    static inline const QColor errorDark{0xC6, 0x28, 0x28};
    static inline const QColor error{0xD3, 0x2F, 0x2F};
    static inline const QColor errorStrong{0xE5, 0x39, 0x35};
    static inline const QColor errorBright{0xF4, 0x43, 0x36};
    static inline const QColor errorAccent{0xFF, 0x52, 0x52};
    static inline const QColor errorLight{0xE5, 0x73, 0x73};
    static inline const QColor errorBorder{0xEF, 0x9A, 0x9A};
    static inline const QColor errorBackground{0xFF, 0xEB, 0xEE};

    // ---- warnings, plans, the manual marks
    // The two deep oranges carry white text (buttons that go on despite a
    // warning) and read as text on white.
    static inline const QColor warningDeep{0xA8, 0x3C, 0x00};
    static inline const QColor warningDark{0xB8, 0x40, 0x00};
    static inline const QColor warning{0xEF, 0x6C, 0x00};
    static inline const QColor warningBright{0xF5, 0x7C, 0x00};
    static inline const QColor warningVivid{0xFB, 0x8C, 0x00};
    static inline const QColor warningLight{0xFF, 0x98, 0x00};
    static inline const QColor warningBorder{0xFF, 0xB7, 0x4D};
    static inline const QColor warningSoft{0xFF, 0xCC, 0x80};
    static inline const QColor warningPale{0xFF, 0xE0, 0xB2};
    static inline const QColor warningBackground{0xFF, 0xF3, 0xE0};
    static inline const QColor amber{0xFF, 0xC1, 0x07};
    static inline const QColor amberBackground{0xFF, 0xF8, 0xE1};
    // The stars of the photo viewer: pot cover and species cover.
    static inline const QColor starPot{0xFF, 0xAB, 0x40};
    static inline const QColor starSpecies{0xB2, 0xFF, 0x59};

    // ---- success, done works
    static inline const QColor success{0x2E, 0x7D, 0x32};
    static inline const QColor successMedium{0x38, 0x8E, 0x3C};
    static inline const QColor successBright{0x43, 0xA0, 0x47};
    static inline const QColor successLight{0x4C, 0xAF, 0x50};
    static inline const QColor successPale{0xB9, 0xF6, 0xCA};
    static inline const QColor successBackground{0xE8, 0xF5, 0xE9};

    // ---- information, planned works
    static inline const QColor infoDeep{0x0D, 0x47, 0xA1};
    static inline const QColor infoDark{0x15, 0x65, 0xC0};
    static inline const QColor info{0x19, 0x76, 0xD2};
    static inline const QColor infoBright{0x1E, 0x88, 0xE5};
    static inline const QColor infoVivid{0x21, 0x96, 0xF3};
    static inline const QColor infoSoft{0x64, 0xB5, 0xF6};
    static inline const QColor infoBorder{0x90, 0xCA, 0xF9};
    static inline const QColor infoPale{0xBB, 0xDE, 0xFB};
    static inline const QColor infoBackground{0xE3, 0xF2, 0xFD};

    // ---- the accents that tell kinds apart (documents, groups, calendar days)
    static inline const QColor indigoDark{0x28, 0x35, 0x93};
    static inline const QColor indigo{0x30, 0x3F, 0x9F};
    static inline const QColor indigoLight{0x9F, 0xA8, 0xDA};
    static inline const QColor indigoPale{0xC5, 0xCA, 0xE9};
    static inline const QColor indigoBackground{0xE8, 0xEA, 0xF6};
    static inline const QColor purpleDark{0x51, 0x2D, 0xA8};
    static inline const QColor purple{0x67, 0x3A, 0xB7};
    static inline const QColor purpleBackground{0xED, 0xE7, 0xF6};
    static inline const QColor violet{0x7B, 0x1F, 0xA2};
    static inline const QColor tealDark{0x00, 0x69, 0x5C};
    static inline const QColor tealMedium{0x00, 0x79, 0x6B};
    static inline const QColor teal{0x00, 0x89, 0x7B};
    static inline const QColor tealBright{0x00, 0x96, 0x88};
    static inline const QColor tealLight{0x80, 0xCB, 0xC4};
    static inline const QColor tealBackground{0xE0, 0xF2, 0xF1};
    static inline const QColor brownDark{0x5D, 0x40, 0x37};
    static inline const QColor brown{0x79, 0x55, 0x48};
    static inline const QColor brownPale{0xD7, 0xCC, 0xC8};

    // The track of an on/off switch, on and off.
    static inline const QColor switchOn = slate;
    static inline const QColor switchOff = border;

    // Every colour above by its name, as css() knows them.
    struct NamedColor
    {
        QString name;
        QColor color;
    };
    static const QList<NamedColor> &colors();
    // The colour named `name`; an invalid colour (and a logged programming
    // error) when the theme has no such colour.
    static QColor color(const QString &name);

    // "#RRGGBB" text of `color`, for code that hands a colour on as text.
    static QString hex(const QColor &color);
    // `color` with the opacity `alpha` (0–255).
    static QColor withAlpha(const QColor &color, int alpha);

    // ---- text sizes (px), by use
    enum class TextSize
    {
        Tiny = 11,         // badges, counters
        Small = 12,        // captions, hints under a field
        Caption = 13,      // secondary lines of a row
        Body = 14,         // ordinary text
        BodyLarge = 15,    // the main line of a row, empty-state texts
        Subtitle = 16,     // dialog titles
        CardTitle = 17,    // card and sheet titles
        SectionTitle = 18, // section headings of a page
        PageTitle = 20,    // the title of a page or of the app bar
        Headline = 24,     // the big figure or name at the top of a sheet
    };
    static constexpr int px(TextSize size) { return static_cast<int>(size); }

    // ---- spacing and shapes (px)
    static constexpr int kPageMargin = 16;
    static constexpr int kGap = 8;
    static constexpr int kGapLarge = 12;
    static constexpr int kCardRadius = 16;
    static constexpr int kFieldRadius = 12;
    static constexpr int kChipRadius = 8;

    // `style` with each `@name` token replaced: colour names by their
    // #RRGGBB text, text size names (`@fontSmall`, `@fontBody`…) and the
    // radii (`@cardRadius`, `@fieldRadius`, `@chipRadius`) by their pixel size. An unknown token is a programming
    // error: asserted in debug builds, logged and left as it stands otherwise.
    static QString css(const QString &style);

    // The looks the application style sheet gives by name.
    enum class Role
    {
        None,
        Caption,         // a muted small line under or beside a value
        Muted,           // muted text at the inherited size
        Hint,            // pale grey text
        Secondary,       // grey text at the inherited size
        Note,            // a grey small note under a field or a list
        SectionTitle,    // a section heading of a page
        CardTitle,       // a card or sheet title
        Headline,        // the big name or figure at the top of a sheet
        Strong,          // bold text at the inherited size
        Divider,         // a thin line (a QFrame HLine or VLine)
        TextButton,      // a transparent button with a dark green text
        DestructiveText, // a transparent button with a red text (unlink…)
        Confirm,         // the button that confirms a dialog
        Destructive,     // the button that deletes or loses something
    };
    // Gives `widget` the look named `role` from the application style sheet
    // (its style is polished again, so a change shows at once).
    static void setRole(QWidget *widget, Role role);
    static QString roleName(Role role);

    // The colours a grower may give a programme, stored as "#RRGGBB" text.
    static const QStringList &swatches();
    // The colours a grower may give a task type, in the order offered.
    static const QList<QColor> &taskTypeSwatches();

    static QPalette palette();
    static QString styleSheet();

    // Palette and style sheet on the application.
    static void apply(QApplication &app);
    // Qt's own texts (dialog buttons, context menus…) in French; once.
    static void loadQtTranslations(QApplication &app);
};

} // namespace ormelune
