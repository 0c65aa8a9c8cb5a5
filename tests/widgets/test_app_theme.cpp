/*
 * Checks the application theme from its table of names up to the pixels on screen: Qt's own texts
 * in French, names and style sheets resolved to values, roles applied to live widgets, contrast of
 * text on its ground, and the height of drop-down lists. The theme is set once on the application
 * before the first test, and the tests that show widgets build on it. The functions ending in
 * _data supply rows, and Qt Test runs the function of the same name once for each. Contrast is
 * measured twice, on pairs listed by hand and on pairs read out of the style sheet itself.
 */
#include "support/legibility.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/ui_helpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>
#include <QtTest>

namespace ormelune {

namespace {

// `color` laid over `ground`, as a translucent text is seen.
QColor over(const QColor &color, const QColor &ground)
{
    // Each channel is the text's share plus the ground's remainder. QColor(77, 96, 75, 230) on
    // white has a = 230/255, about 0.90, so red is 0.90 × 77 + 0.10 × 255, about 94, and the whole
    // colour about (94, 112, 93). The result is opaque; the ground is taken as opaque too.
    const double a = color.alphaF();
    return QColor::fromRgbF(float(a * color.redF() + (1 - a) * ground.redF()),
                            float(a * color.greenF() + (1 - a) * ground.greenF()),
                            float(a * color.blueF() + (1 - a) * ground.blueF()));
}

} // namespace

// The theme is a table of names: style sheets and painting code ask it by
// name, so a name that does not resolve or a role that does not reach its
// widget would silently paint the program in Qt's default grey.
class TestAppTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase once, before any other test function, so every widget below is
    // made with the theme already in place.
    void initTestCase() { AppTheme::apply(*qApp); }

    // Qt's own texts are French in every module the program uses, the file
    // dialog's kinds of entry ("Folder") included, which Qt's French
    // catalogue leaves out.
    void qtTextsAreFrench_data()
    {
        // Context and source together are the key of the lookup, so the ampersand, the colon and
        // the %1 must be written exactly as Qt writes them in its code.
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("french");
        QTest::newRow("file dialog button") << "QFileDialog"
                                            << "&Open"
                                            << "&Ouvrir";
        QTest::newRow("file dialog column") << "QFileSystemModel"
                                            << "Name"
                                            << "Nom";
        QTest::newRow("kind of a folder") << "QAbstractFileIconProvider"
                                          << "Folder"
                                          << "Dossier";
        // The placeholder must survive the translation, though it changes place: with "txt" put
        // in, the text reads "Fichier txt".
        QTest::newRow("kind of a file") << "QAbstractFileIconProvider"
                                        << "%1 File"
                                        << "Fichier %1";
        QTest::newRow("kind of a drive") << "QAbstractFileIconProvider"
                                         << "Drive"
                                         << "Lecteur";
        QTest::newRow("print dialog") << "QPrintDialog"
                                      << "Print"
                                      << "Imprimer";
        QTest::newRow("colour picker hue") << "QColorDialog"
                                           << "Hu&e:"
                                           << "&Teinte :";
        QTest::newRow("colour picker saturation") << "QColorDialog"
                                                  << "&Sat:"
                                                  << "&Saturation :";
        QTest::newRow("colour picker value") << "QColorDialog"
                                             << "&Val:"
                                             << "Va&leur :";
        QTest::newRow("colour picker code") << "QColorDialog"
                                            << "&HTML:"
                                            << "Co&de couleur :";
        QTest::newRow("colour picker basic colours") << "QColorDialog"
                                                     << "&Basic colors"
                                                     << "Couleurs de &base";
        QTest::newRow("context menu of a field") << "QLineEdit"
                                                 << "&Copy"
                                                 << "Cop&ier";
    }

    // translate() gives back the source text when no translator knows it, so a missing entry shows
    // up here as the English text compared with the French.
    void qtTextsAreFrench()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, french);
        AppTheme::loadQtTranslations(*qApp);
        AppTheme::loadQtTranslations(*qApp); // once only, however often asked
        QCOMPARE(QCoreApplication::translate(context.toLatin1(), source.toLatin1()), french);
    }

    void colourNamesAreUniqueAndResolve()
    {
        QSet<QString> seen;
        for (const auto &named : AppTheme::colors()) {
            // Looked up before the insertion, otherwise each name would find itself. Two entries
            // with one name would leave one of the colours out of reach by name.
            QVERIFY2(!seen.contains(named.name), qPrintable(named.name));
            seen.insert(named.name);
            QVERIFY(named.color.isValid());
            QCOMPARE(AppTheme::color(named.name), named.color);
        }
        // The loop compares the table with its own lookup; this line ties one name to the constant
        // that C++ code uses.
        QCOMPARE(AppTheme::color(QStringLiteral("textMuted")), AppTheme::textMuted);
    }

    void cssReplacesNames_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("expected");
        // The expected values are written out rather than read from the theme, so changing one of
        // these colours or sizes means changing its row here as well.
        QTest::newRow("colour") << "color: @textMuted;"
                                << "color: #666666;";
        QTest::newRow("two colours and a size")
            << "QPushButton { background: @error; color: white; font-size: @fontSmall; }"
            << "QPushButton { background: #D32F2F; color: white; font-size: 12px; }";
        QTest::newRow("radius") << "border-radius: @cardRadius;"
                                << "border-radius: 16px;";
        // The name ends at the quote, which must stay in the text: rich text in labels uses names
        // this way, not only style sheets.
        QTest::newRow("name followed by punctuation") << "<span style='color:@textHint'>x</span>"
                                                      << "<span style='color:#6B6B6B'>x</span>";
        // Replacing @primary first, wherever it occurs, would turn @primaryHover into
        // "#677344Hover". The longer name has to be recognised whole.
        QTest::newRow("a longer name is not cut at a shorter one") << "@primaryHover @primary"
                                                                   << "#5C673D #677344";
        // The # of a selector and the %1 of a later arg() call are not names, and have to come
        // through unchanged.
        QTest::newRow("arguments and selectors untouched") << "QFrame#%1 { background: %2; }"
                                                           << "QFrame#%1 { background: %2; }";
    }

    void cssReplacesNames()
    {
        QFETCH(QString, style);
        QFETCH(QString, expected);
        QCOMPARE(AppTheme::css(style), expected);
    }

    void applicationStyleSheetResolvesEveryName()
    {
        const QString sheet = AppTheme::styleSheet();
        // An @ still in the sheet is a name that was not replaced.
        QVERIFY(!sheet.contains(QLatin1Char('@')));
        // An empty sheet would pass the check above; this one asks for a real rule, with the value
        // that @primary stands for.
        QVERIFY(sheet.contains(QStringLiteral("background: #677344")));
    }

    void rolesReachTheirWidgets()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        QLabel *caption = UiHelpers::styledLabel(QStringLiteral("légende"), AppTheme::Role::Caption, &page);
        auto *title = new QLabel(QStringLiteral("Titre"), &page);
        AppTheme::setRole(title, AppTheme::Role::SectionTitle);
        auto *plain = new QLabel(QStringLiteral("texte"), &page);
        layout->addWidget(caption);
        layout->addWidget(title);
        layout->addWidget(plain);
        // Qt applies a style sheet's fonts and colours to a widget when it is polished, at the
        // latest when first shown, so they are read only after the page is on screen.
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        // The role is held as text in the widget's dynamic property "role", which a style sheet
        // can select on.
        QCOMPARE(caption->property("role").toString(), QStringLiteral("caption"));
        QCOMPARE(caption->palette().color(caption->foregroundRole()), AppTheme::textMuted);
        QCOMPARE(caption->font().pixelSize(), AppTheme::px(AppTheme::TextSize::Small));
        QCOMPARE(title->font().pixelSize(), AppTheme::px(AppTheme::TextSize::SectionTitle));
        QCOMPARE(title->font().weight(), QFont::DemiBold);
        // The label without a role is the control: a rule that muted every label would satisfy the
        // caption checks and fail here.
        QVERIFY(plain->palette().color(plain->foregroundRole()) != AppTheme::textMuted);

        // A role given later, or taken away, shows at once.
        AppTheme::setRole(plain, AppTheme::Role::Muted);
        // Qt does not look at property selectors again when a property changes, so setRole()
        // itself has to get the style worked out anew on a widget already shown.
        QCOMPARE(plain->palette().color(plain->foregroundRole()), AppTheme::textMuted);
        AppTheme::setRole(plain, AppTheme::Role::None);
        QVERIFY(plain->palette().color(plain->foregroundRole()) != AppTheme::textMuted);
    }

    void destructiveAndConfirmButtonsComeFromTheTheme()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *remove = new QPushButton(QStringLiteral("Supprimer"), &page);
        auto *confirm = new QPushButton(QStringLiteral("Valider"), &page);
        AppTheme::setRole(remove, AppTheme::Role::Destructive);
        AppTheme::setRole(confirm, AppTheme::Role::Confirm);
        layout->addWidget(remove);
        layout->addWidget(confirm);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        // The buttons are judged by their painted pixels, since a ground set by a style sheet need
        // not appear in the widget's palette.
        const QImage shot = page.grab().toImage();
        // Sampled 14 pixels in from the right edge at mid-height, because the centre may fall on a
        // letter. On a button 100 wide that is 50 - 14 = 36 to the right of the centre.
        const QPoint inRemove = remove->geometry().center() + QPoint(remove->width() / 2 - 14, 0);
        const QPoint inConfirm = confirm->geometry().center() + QPoint(confirm->width() / 2 - 14, 0);
        // Geometry is in logical pixels and the image in device pixels: at a ratio of 2, the point
        // (100, 20) is read at (200, 40).
        QCOMPARE(QColor(shot.pixel(inRemove * shot.devicePixelRatio())), AppTheme::error);
        QCOMPARE(QColor(shot.pixel(inConfirm * shot.devicePixelRatio())), AppTheme::primary);
    }

    // Every text the theme paints reads at 4.5:1 on its ground, so that a
    // later change of one colour cannot make a bar, a button or a caption
    // hard to read again.
    void textReadsOnItsGround_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("ground");
        const QColor white(Qt::white);
        const QPalette palette = AppTheme::palette();
        // Takes a fixed name; the crossed rows further down build theirs from two parts and so use
        // addRow().
        const auto row = [](const char *name, const QColor &text, const QColor &ground) {
            QTest::newRow(name) << text << ground;
        };
        row("app bar title and buttons", white, AppTheme::primary);
        row("app bar button hovered", white, AppTheme::primaryHover);
        row("app bar button pressed", white, AppTheme::primaryPressed);
        row("selected tab", white, AppTheme::primary);
        row("unselected tab", AppTheme::tintPale, AppTheme::primary);
        row("palette button", palette.color(QPalette::ButtonText), palette.color(QPalette::Button));
        row("palette selection", palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight));
        row("palette window", palette.color(QPalette::WindowText), palette.color(QPalette::Window));
        row("palette field", palette.color(QPalette::Text), palette.color(QPalette::Base));
        row("palette placeholder", palette.color(QPalette::PlaceholderText), palette.color(QPalette::Base));
        row("palette tooltip", palette.color(QPalette::ToolTipText), palette.color(QPalette::ToolTipBase));
        // This text is translucent, so the colour seen depends on what lies under it. It is
        // blended with each ground first, and the blend is what gets measured.
        row("field label on a card", over(QColor(77, 96, 75, 230), white), white);
        row("field label on the surface", over(QColor(77, 96, 75, 230), AppTheme::surface), AppTheme::surface);
        row("menu entry", AppTheme::textPrimary, AppTheme::card);
        row("menu entry under the mouse", AppTheme::onTint, AppTheme::tintStrong);
        row("olive-tinted chip", AppTheme::onTint, AppTheme::tint);
        row("text on a pale olive", AppTheme::secondary, AppTheme::tint);
        row("selected row", AppTheme::secondaryDark, AppTheme::tintStrong);
        // Every text colour of the inner list is crossed with every ground of the outer one: 4
        // grounds by 6 texts make 24 rows. A ground added here must therefore carry all six texts.
        for (const auto &[name, ground] :
             {std::pair{"surface", AppTheme::surface}, std::pair{"card", AppTheme::card},
              std::pair{"dialog", AppTheme::surfaceTint}, std::pair{"pale olive", AppTheme::tintLight}}) {
            for (const auto &[role, text] :
                 {std::pair{"secondary", AppTheme::textSecondary}, std::pair{"caption", AppTheme::textMuted},
                  std::pair{"hint", AppTheme::textHint}, std::pair{"text button", AppTheme::secondary},
                  std::pair{"destructive text button", AppTheme::errorDark},
                  std::pair{"warning text", AppTheme::warningDark}}) {
                QTest::addRow("%s on %s", role, name) << text << ground;
            }
        }
        row("repeat of a reminder", AppTheme::color(QStringLiteral("slateDark")), AppTheme::card);
        row("reminder opened from a notification", AppTheme::success, AppTheme::card);
        row("destructive text button hovered", AppTheme::errorDark, AppTheme::errorBackground);
        row("confirm button", white, AppTheme::primary);
        row("destructive button", white, AppTheme::error);
        row("destructive button hovered", white, AppTheme::errorDeep);
        row("caution button", white, AppTheme::warningDark);
        row("caution button hovered", white, AppTheme::warningDeep);
        // The ground is asked of SnackBar itself, so a colour changed there is measured without
        // touching this table.
        row("success snack bar", white, SnackBar::colorFor(SnackBar::Kind::Success));
        row("error snack bar", white, SnackBar::colorFor(SnackBar::Kind::Error));
        row("info snack bar", white, SnackBar::colorFor(SnackBar::Kind::Info));
    }

    void textReadsOnItsGround()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, ground);
        // 4.5:1 is the WCAG minimum for text of normal size. By its formula #666666 on white comes
        // to about 5.74:1.
        const double ratio = Legibility::contrastRatio(text, ground);
        // The message rounds to two decimals but the check does not: a ratio of 4.496 fails
        // although it is printed as 4.50:1.
        QVERIFY2(ratio >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2: %3:1")
                                .arg(AppTheme::hex(text), AppTheme::hex(ground))
                                .arg(ratio, 0, 'f', 2)));
    }

    // The rules of the application style sheet that give both a ground and
    // a text colour: a rule added later is held to the same measure.
    void styleSheetPairsRead()
    {
        const QString sheet = AppTheme::styleSheet();
        // Splits the sheet into a selector, up to the opening brace, and a body, up to the closing
        // one. This relies on rules not being nested.
        static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
        // Reads the word white or six uppercase hex digits, the form the theme's names resolve to.
        // A ground written otherwise gives no match, and its rule is passed over.
        static const QRegularExpression ground(QStringLiteral("background:\\s*(#[0-9A-F]{6}|white)\\b"));
        // The lookbehind refuses a hyphen or letter before "color:". In "border-color: #677344;
        // color: white" it skips the border and captures white.
        static const QRegularExpression text(QStringLiteral("(?<![-\\w])color:\\s*(#[0-9A-F]{6}|white|black)\\b"));
        int pairs = 0;
        for (auto it = rule.globalMatch(sheet); it.hasNext();) {
            const auto match = it.next();
            const QString body = match.captured(2);
            const auto g = ground.match(body);
            const auto t = text.match(body);
            // A control that cannot be used is faded on purpose; the
            // guidelines leave inactive controls out of the measure.
            if (!g.hasMatch() || !t.hasMatch() || match.captured(1).contains(QStringLiteral(":disabled")))
                continue;
            ++pairs;
            // QColor reads both forms the patterns let through, "#D32F2F" as well as "white".
            const double ratio = Legibility::contrastRatio(QColor(t.captured(1)), QColor(g.captured(1)));
            QVERIFY2(ratio >= 4.5,
                     qPrintable(QStringLiteral("%1: %2 on %3, %4:1")
                                    .arg(match.captured(1).trimmed(), t.captured(1), g.captured(1))
                                    .arg(ratio, 0, 'f', 2)));
        }
        QVERIFY(pairs > 0); // the reading of the sheet still finds its rules
    }

    // A drop-down list opens whole: its last entry ("24 derniers mois", the
    // longest reminder lead) is not cut by the rounded field's popup, from
    // whichever entry it is opened.
    void dropDownShowsItsLastEntry_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("current");
        QTest::newRow("four periods, first chosen") << 4 << 0;
        QTest::newRow("four periods, last chosen") << 4 << 3;
        QTest::newRow("seven leads, middle chosen") << 7 << 3;
        // Ten is the number of entries a QComboBox shows at once by default, so this is the
        // longest list that must open without scrolling.
        QTest::newRow("as many as it shows at once") << 10 << 9;
    }

    void dropDownShowsItsLastEntry()
    {
        QFETCH(int, entries);
        QFETCH(int, current);
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *combo = new QComboBox(&page);
        combo->setFixedWidth(200);
        // Multiples of six months: four entries run 6, 12, 18, 24, which makes "24 derniers mois"
        // the last one.
        for (int i = 0; i < entries; ++i)
            combo->addItem(QStringLiteral("%1 derniers mois").arg(6 * (i + 1)));
        combo->setCurrentIndex(current);
        layout->addWidget(combo);
        // The stretch takes the spare height and keeps the field at the top of the page.
        layout->addStretch(1);
        page.resize(420, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // A widget has the keyboard focus only while its window is the active one, so the page is
        // activated before the field is given the focus.
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));

        // Opened as a grower does: the field has the focus, and with it the
        // thicker outline that the popup's height must allow for.
        combo->setFocus();
        QTRY_VERIFY(combo->hasFocus());
        QTest::mouseClick(combo, Qt::LeftButton);
        QAbstractItemView *view = combo->view();
        QTRY_VERIFY(view->isVisible());
        // A plain list opens under the field, sized to its entries; the
        // menu-like list that opens over the field reckons its height short
        // of the rounded outline.
        QVERIFY(view->window()->geometry().top() >= combo->mapToGlobal(QPoint(0, combo->height())).y() - 2);
        // In the viewport's own coordinates, the same that visualRect() answers in, so the two can
        // be compared directly.
        const QRect viewport = view->viewport()->rect();
        // The two ends are enough: a list too short, or scrolled to its current entry, cuts the
        // first row or the last.
        for (int row : {0, entries - 1}) {
            const QRect shown = view->visualRect(view->model()->index(row, 0));
            // A strip one pixel wide at the left edge stands for the row, so that only its top and
            // bottom count and its width has no say.
            QVERIFY2(viewport.contains(QRect(viewport.left(), shown.top(), 1, shown.height())),
                     qPrintable(QStringLiteral("entry %1 at %2–%3, list %4 tall")
                                    .arg(row)
                                    .arg(shown.top())
                                    .arg(shown.bottom())
                                    .arg(viewport.height())));
            // Rows squeezed to fit would pass the check above; each must still be as tall as a
            // line of text.
            QVERIFY(shown.height() >= combo->fontMetrics().height());
        }
        // The popup is a window of its own, closed here before the page and its field are
        // destroyed.
        combo->hidePopup();
    }

    void swatchesAreStoredText()
    {
        // Stored in the database as they stand: the values never change.
        const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
        // The size and the first entry are pinned as well as the form, since stored texts must go
        // on matching the palette offered.
        QCOMPARE(AppTheme::swatches().size(), 8);
        QCOMPARE(AppTheme::swatches().first(), QStringLiteral("#607D8B"));
        for (const QString &swatch : AppTheme::swatches())
            QVERIFY2(hex.match(swatch).hasMatch(), qPrintable(swatch));
        // These swatches are colours rather than texts, so they are compared as QColor; the count
        // and both ends are pinned.
        QCOMPARE(AppTheme::taskTypeSwatches().size(), 20);
        QCOMPARE(AppTheme::taskTypeSwatches().first(), QColor(QStringLiteral("#F44336")));
        QCOMPARE(AppTheme::taskTypeSwatches().last(), QColor(Qt::black));
    }
};

} // namespace ormelune

// QTEST_MAIN creates a full QApplication, which the widgets, the style sheet and qApp in
// initTestCase() need.
QTEST_MAIN(ormelune::TestAppTheme)
#include "test_app_theme.moc"
