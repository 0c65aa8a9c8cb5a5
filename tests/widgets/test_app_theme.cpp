#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/ui_helpers.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>
#include <QtTest>

// The theme is a table of names: style sheets and painting code ask it by
// name, so a name that does not resolve or a role that does not reach its
// widget would silently paint the program in Qt's default grey.
class TestAppTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    // Qt's own texts are French in every module the program uses, the file
    // dialog's kinds of entry ("Folder") included, which Qt's French
    // catalogue leaves out.
    void qtTextsAreFrench_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("french");
        QTest::newRow("file dialog button") << "QFileDialog" << "&Open" << "&Ouvrir";
        QTest::newRow("file dialog column") << "QFileSystemModel" << "Name" << "Nom";
        QTest::newRow("kind of a folder") << "QAbstractFileIconProvider" << "Folder" << "Dossier";
        QTest::newRow("kind of a file") << "QAbstractFileIconProvider" << "%1 File" << "Fichier %1";
        QTest::newRow("kind of a drive") << "QAbstractFileIconProvider" << "Drive" << "Lecteur";
        QTest::newRow("print dialog") << "QPrintDialog" << "Print" << "Imprimer";
        QTest::newRow("context menu of a field") << "QLineEdit" << "&Copy" << "Cop&ier";
    }

    void qtTextsAreFrench()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, french);
        AppTheme::loadQtTranslations(*qApp);
        AppTheme::loadQtTranslations(*qApp);   // once only, however often asked
        QCOMPARE(QCoreApplication::translate(context.toLatin1(), source.toLatin1()), french);
    }

    void colourNamesAreUniqueAndResolve()
    {
        QSet<QString> seen;
        for (const auto &named : AppTheme::colors()) {
            QVERIFY2(!seen.contains(named.name), qPrintable(named.name));
            seen.insert(named.name);
            QVERIFY(named.color.isValid());
            QCOMPARE(AppTheme::color(named.name), named.color);
        }
        QCOMPARE(AppTheme::color(QStringLiteral("textMuted")), AppTheme::textMuted);
    }

    void cssReplacesNames_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("expected");
        QTest::newRow("colour") << "color: @textMuted;" << "color: #757575;";
        QTest::newRow("two colours and a size")
            << "QPushButton { background: @error; color: white; font-size: @fontSmall; }"
            << "QPushButton { background: #D32F2F; color: white; font-size: 12px; }";
        QTest::newRow("radius") << "border-radius: @cardRadius;" << "border-radius: 16px;";
        QTest::newRow("name followed by punctuation") << "<span style='color:@textHint'>x</span>"
                                                       << "<span style='color:#9E9E9E'>x</span>";
        QTest::newRow("a longer name is not cut at a shorter one") << "@primaryHover @primary"
                                                                   << "#7B8B4F #8A9A5B";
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
        QVERIFY(!sheet.contains(QLatin1Char('@')));
        QVERIFY(sheet.contains(QStringLiteral("background: #8A9A5B")));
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
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        QCOMPARE(caption->property("role").toString(), QStringLiteral("caption"));
        QCOMPARE(caption->palette().color(caption->foregroundRole()), AppTheme::textMuted);
        QCOMPARE(caption->font().pixelSize(), AppTheme::px(AppTheme::TextSize::Small));
        QCOMPARE(title->font().pixelSize(), AppTheme::px(AppTheme::TextSize::SectionTitle));
        QCOMPARE(title->font().weight(), QFont::DemiBold);
        QVERIFY(plain->palette().color(plain->foregroundRole()) != AppTheme::textMuted);

        // A role given later, or taken away, shows at once.
        AppTheme::setRole(plain, AppTheme::Role::Muted);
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

        const QImage shot = page.grab().toImage();
        const QPoint inRemove = remove->geometry().center() + QPoint(remove->width() / 2 - 14, 0);
        const QPoint inConfirm = confirm->geometry().center() + QPoint(confirm->width() / 2 - 14, 0);
        QCOMPARE(QColor(shot.pixel(inRemove * shot.devicePixelRatio())), AppTheme::error);
        QCOMPARE(QColor(shot.pixel(inConfirm * shot.devicePixelRatio())), AppTheme::primary);
    }

    void swatchesAreStoredText()
    {
        // Stored in the database as they stand: the values never change.
        const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
        QCOMPARE(AppTheme::swatches().size(), 8);
        QCOMPARE(AppTheme::swatches().first(), QStringLiteral("#607D8B"));
        for (const QString &swatch : AppTheme::swatches())
            QVERIFY2(hex.match(swatch).hasMatch(), qPrintable(swatch));
        QCOMPARE(AppTheme::taskTypeSwatches().size(), 20);
        QCOMPARE(AppTheme::taskTypeSwatches().first(), QColor(QStringLiteral("#F44336")));
        QCOMPARE(AppTheme::taskTypeSwatches().last(), QColor(Qt::black));
    }
};

QTEST_MAIN(TestAppTheme)
#include "test_app_theme.moc"
