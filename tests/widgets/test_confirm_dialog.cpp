#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/screen_page.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace ormelune {

namespace {

// Runs `act` on the question once it is shown over `window`, as the grower
// would answer it, while ConfirmDialog::ask waits.
void whenAsked(QWidget *window, std::function<void(OverlayDialog *)> act)
{
    auto *poll = new QTimer(window);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, window, act] {
        for (auto *dialog : window->findChildren<OverlayDialog *>(QStringLiteral("confirmDialog"))) {
            if (!dialog->isVisible())
                continue;
            poll->stop();
            poll->deleteLater();
            act(dialog);
            return;
        }
    });
    poll->start();
}

} // namespace

class TestConfirmDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    void init() { ConfirmDialog::clearQueuedAnswers(); }

    // The question stands in the dialog's body over the dimmed page, never
    // only in a window title; the "yes" button has the colour of what it
    // does, and only a deliberate click on it says yes.
    void questionOverThePage_data()
    {
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("answer");   // yes, no, enter, escape, outside
        QTest::addColumn<bool>("expected");
        const int destructive = int(ConfirmDialog::Tone::Destructive);
        QTest::newRow("destructive, yes clicked") << destructive << "destructive" << "yes" << true;
        QTest::newRow("destructive, Enter keeps") << destructive << "destructive" << "enter" << false;
        QTest::newRow("destructive, Escape") << destructive << "destructive" << "escape" << false;
        QTest::newRow("destructive, no clicked") << destructive << "destructive" << "no" << false;
        QTest::newRow("destructive, click beside") << destructive << "destructive" << "outside" << false;
        QTest::newRow("caution, yes clicked") << int(ConfirmDialog::Tone::Caution) << "caution" << "yes" << true;
        QTest::newRow("confirm, yes clicked") << int(ConfirmDialog::Tone::Confirm) << "confirm" << "yes" << true;
    }

    void questionOverThePage()
    {
        QFETCH(int, tone);
        QFETCH(QString, role);
        QFETCH(QString, answer);
        QFETCH(bool, expected);
        TestEnv env;
        Navigator nav;
        auto *page = new ScreenPage("Pots");
        nav.push(page);
        nav.resize(900, 700);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));

        QString title, text, yesRole, yesLabel, noLabel;
        bool coversWindow = false, noIsDefault = false, ownWindow = true;
        whenAsked(&nav, [&](OverlayDialog *dialog) {
            title = dialog->findChild<QLabel *>("confirmDialogTitle")->text();
            text = dialog->findChild<QLabel *>("confirmDialogText")->text();
            auto *yes = dialog->findChild<QPushButton *>("confirmDialogYes");
            auto *no = dialog->findChild<QPushButton *>("confirmDialogNo");
            yesRole = yes->property("role").toString();
            yesLabel = yes->text();
            noLabel = no->text();
            noIsDefault = no->isDefault() && !yes->isDefault();
            ownWindow = dialog->isWindow();
            coversWindow = dialog->geometry() == nav.rect();
            if (answer == "yes")
                QTest::mouseClick(yes, Qt::LeftButton);
            else if (answer == "no")
                QTest::mouseClick(no, Qt::LeftButton);
            else if (answer == "enter")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else if (answer == "escape")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        });
        const bool said = ConfirmDialog::ask(page, "Supprimer ce pot ?", "Le pot « Rond » sera supprimé.", "Supprimer",
                                             "Annuler", ConfirmDialog::Tone(tone));
        QCOMPARE(said, expected);
        QCOMPARE(title, "Supprimer ce pot ?");
        QCOMPARE(text, "Le pot « Rond » sera supprimé.");
        QCOMPARE(yesLabel, "Supprimer");
        QCOMPARE(noLabel, "Annuler");
        QCOMPARE(yesRole, role);
        QVERIFY(noIsDefault);
        QVERIFY(!ownWindow);
        QVERIFY(coversWindow);
        QCOMPARE(ConfirmDialog::lastTitle(), "Supprimer ce pot ?");
    }

    // The page goes away while the question is up (its window closes): the
    // question ends with "no" instead of waiting for ever.
    void windowGoneMeansNo()
    {
        TestEnv env;
        auto *nav = new Navigator;
        auto *page = new ScreenPage("Pots");
        nav->push(page);
        nav->resize(600, 500);
        nav->show();
        QVERIFY(QTest::qWaitForWindowExposed(nav));
        whenAsked(nav, [nav](OverlayDialog *) { nav->deleteLater(); });
        QVERIFY(!ConfirmDialog::ask(page, "Supprimer ce pot ?", "", "Supprimer", "Annuler", true));
    }

    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        TestEnv env;
        Navigator nav;
        auto *page = new ScreenPage("Pots");
        nav.push(page);
        for (int width : {1280, 600}) {
            nav.resize(width, 700);
            nav.show();
            QVERIFY(QTest::qWaitForWindowExposed(&nav));
            whenAsked(&nav, [&nav, width](OverlayDialog *dialog) {
                saveScreenshot(&nav, QStringLiteral("confirm_leave_%1").arg(width));
                dialog->reject();
            });
            ConfirmDialog::ask(page, "Abandonner les modifications ?",
                               "Les modifications de cette page n’ont pas été enregistrées.", "Abandonner",
                               "Continuer l’édition", ConfirmDialog::Tone::Destructive);
            for (auto tone : {ConfirmDialog::Tone::Destructive, ConfirmDialog::Tone::Caution}) {
                const QString name = QStringLiteral("confirm_%1_%2")
                                         .arg(tone == ConfirmDialog::Tone::Caution ? "caution" : "destructive")
                                         .arg(width);
                whenAsked(&nav, [&nav, name](OverlayDialog *dialog) {
                    saveScreenshot(&nav, name);
                    dialog->reject();
                });
                ConfirmDialog::ask(page, "Vider le journal ?",
                                   "⚠️ À faire seulement après avoir synchronisé tous vos ordinateurs dans les deux sens.",
                                   tone == ConfirmDialog::Tone::Caution ? "Vider quand même" : "Supprimer", "Annuler",
                                   tone);
            }
        }
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestConfirmDialog)
#include "test_confirm_dialog.moc"
