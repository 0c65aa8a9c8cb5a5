/*
 * Checks the transfer guide: the layout of its folder tree, scrolling by keyboard, its wording and
 * the ways out of it. The guide is pushed above a plain page, so leaving it shows as the
 * navigator's count falling back to 1. ExternalOpener is put in recording mode before each test,
 * which lets the click on the site link be compared with a recorded address. The wording is read
 * from the labels the page really built, both for sentences that must appear and for words that
 * must not.
 */
#include "platform/external_opener.h"
#include "screens/transfer/aide_transfert_screen.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "utils/maker_info.h"
#include "widgets/app_theme.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

class TestAideTransfertScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Applied once for the whole run, so sizes and scroll ranges are those of the styled page.
    void initTestCase() { AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance())); }

    void init() { ExternalOpener::setRecordingForTesting(true); }

    void folderTreeKeepsItsArrowsInOneColumn()
    {
        const QStringList lines = AideTransfertScreen::folderTree().split('\n');
        QCOMPARE(lines.last(), QString()); // ends with a line break
        QCOMPARE(lines.mid(0, 2), (QStringList{"Documents/", "└── Ormelune/"}));
        // Leaves out the two folder lines and the empty string that split() yields after the final
        // line break. With nine parts, 9 - 3 gives the six entries.
        const QStringList entries = lines.mid(2, lines.size() - 3);
        QCOMPARE(entries.size(), 6);
        // Four columns of indent, four for the branch and its space, then 29 for the padded name,
        // so each arrow stands at index 37.
        for (const QString &line : entries)
            QCOMPARE(line.indexOf(QStringLiteral("← ")), 4 + 4 + 29);
        QVERIFY(entries.last().startsWith("    └── backup_before_import.db"));
        QVERIFY(entries.first().startsWith("    ├── ormelune.db "));
    }

    // Read by keys: wherever the keyboard stands on the guide, Down and
    // PageDown scroll it, Up and Home bring it back, at every width.
    void scrollsByKeys_data()
    {
        QTest::addColumn<int>("width");
        for (int width : {600, 1280, 1920})
            QTest::newRow(qPrintable(QString::number(width))) << width;
    }
    void scrollsByKeys()
    {
        QFETCH(int, width);
        TestEnv env;
        Navigator nav;
        nav.resize(width, 800);
        nav.push(new ScreenPage("Réglages"));
        auto *screen = new AideTransfertScreen;
        nav.push(screen);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        QScrollBar *bar = screen->findChild<QScrollArea *>("aideScroll")->verticalScrollBar();
        // The rest means something only if the page is taller than the window, even at the widest
        // size.
        QVERIFY(bar->maximum() > 0);
        // Focus may settle after the window is exposed, and focusWidget() can be null until then.
        QTRY_VERIFY(screen->body()->isAncestorOf(QApplication::focusWidget()));
        QWidget *start = QApplication::focusWidget();
        // It opens at its top, with the keyboard on what is in sight there.
        QCOMPARE(bar->value(), 0);
        auto *viewport = screen->findChild<QScrollArea *>("aideScroll")->viewport();
        // Puts the focused widget in the viewport's coordinates, so that contains() asks whether
        // all of it is in sight.
        const QRect shown(start->mapTo(viewport, QPoint(0, 0)), start->size());
        QVERIFY2(viewport->rect().contains(shown), qPrintable(start->objectName()));
        bar->setValue(0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        const int afterDown = bar->value();
        QVERIFY(afterDown > 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QVERIFY(bar->value() > afterDown);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        // Compared with the maximum, not the previous value: PageDown may have reached the bottom,
        // and one Up has to leave it.
        QVERIFY(bar->value() < bar->maximum());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QCOMPARE(bar->value(), 0);
        // The keyboard stayed where it was; the page did not leave.
        QCOMPARE(QApplication::focusWidget(), start);
        QCOMPARE(nav.currentPage(), screen);
    }

    void speaksOfThisComputerAndClosesBothWays()
    {
        TestEnv env;
        Navigator nav;
        nav.resize(600, 800);
        nav.push(new ScreenPage("Réglages"));
        auto *screen = new AideTransfertScreen;
        nav.push(screen);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));

        QString all;
        for (QLabel *l : screen->findChildren<QLabel *>())
            all += l->text() + '\n';
        // The search is case-sensitive, so "PC" matches only the capitals.
        for (const char *word : {"Android", "Windows", "Mes fichiers", "galerie", "nomedia", "PC"})
            QVERIFY2(!all.contains(QLatin1String(word)), word);
        // The archive of what changed goes by the export button's own words.
        QVERIFY(!all.contains("delta", Qt::CaseInsensitive));
        QVERIFY(all.contains("Exporter les modifications"));
        QVERIFY(all.contains("Comment transférer vos données d’Ormelune"));
        QVERIFY(all.contains("Sur l’autre ordinateur"));
        QVERIFY(all.contains("le dossier de données"));
        // The import lists the archives, newest first, and the grower chooses.
        QVERIFY(!all.contains("détectera automatiquement"));
        QVERIFY(all.contains("le plus récent en premier : choisissez celui à importer"));

        // The page scrolls as a whole; the tree scrolls sideways when narrow
        // instead of breaking its lines.
        QVERIFY(screen->findChild<QScrollArea *>("aideScroll")->verticalScrollBar()->maximum() > 0);
        auto *tree = screen->findChild<QLabel *>("aideFolderTree");
        // Seven breaks make eight lines: the two folders and the six entries. folderTree() has one
        // more break, at its end.
        QCOMPARE(tree->text().count('\n'), 7);
        QVERIFY(!tree->wordWrap());
        if (screenshotsWanted()) {
            auto *scroll = screen->findChild<QScrollArea *>("aideScroll")->verticalScrollBar();
            for (int width : {1280, 600, 1920}) {
                nav.resize(width, 800);
                for (int part = 0; part < 4; ++part) {
                    // Steps of 700 in a window 800 high make successive pictures overlap. The
                    // scroll bar caps values past its end, so the last pictures may repeat the
                    // bottom of the page.
                    scroll->setValue(part * 700);
                    saveScreenshot(&nav, QStringLiteral("aide_%1_%2").arg(width).arg(part));
                }
                scroll->setValue(0);
            }
        }

        QTest::mouseClick(screen->findChild<QPushButton *>("aideSiteLink"), Qt::LeftButton);
        QCOMPARE(ExternalOpener::recordedForTesting().last(), MakerInfo::siteUrl());
        // Opening the site must not leave the guide.
        QCOMPARE(nav.currentPage(), screen);

        QTest::mouseClick(screen->findChild<QPushButton *>("aideRetour"), Qt::LeftButton);
        QCOMPARE(nav.count(), 1);
        // The second way out needs a new page, as the first has left the navigator.
        auto *again = new AideTransfertScreen;
        nav.push(again);
        QTest::mouseClick(again->findChild<QToolButton *>("appBarBack"), Qt::LeftButton);
        QCOMPARE(nav.count(), 1);
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestAideTransfertScreen)
#include "test_aide_transfert_screen.moc"
