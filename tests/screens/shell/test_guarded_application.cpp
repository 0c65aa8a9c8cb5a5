#include "screens/shell/bonsai_app.h"
#include "screens/shell/guarded_application.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/screen_page.h"
#include "widgets/snack_bar.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <stdexcept>

namespace ormelune {

namespace {

enum class Delivery
{
    Click,
    Key,
    Timer
};

// A page whose one button fails the way `delivery` says.
ScreenPage *failingPage(Delivery delivery)
{
    auto *page = new ScreenPage(QStringLiteral("Fiche de l’érable"));
    auto *layout = new QVBoxLayout(page->body());
    auto *button = new QPushButton(QStringLiteral("Enregistrer"), page->body());
    button->setObjectName(QStringLiteral("saveButton"));
    layout->addWidget(button);
    layout->addStretch();
    QObject::connect(button, &QPushButton::clicked, page, [delivery, page] {
        switch (delivery) {
        case Delivery::Click: throw std::runtime_error("base verrouillée");
        case Delivery::Key: throw 42;
        case Delivery::Timer: QTimer::singleShot(0, page, [] { throw std::length_error("liste trop longue"); }); break;
        }
    });
    return page;
}

// The main window as the grower finds it, the welcome closed, with
// `page` shown.
void showShellWith(BonsaiApp &shell, ScreenPage *page)
{
    shell.resize(1280, 800);
    shell.show();
    QVERIFY(QTest::qWaitForWindowActive(&shell));
    if (OverlayDialog *welcome = OverlayDialog::topIn(&shell))
        QTest::mouseClick(welcome->findChild<QPushButton *>(QStringLiteral("welcomeCloseButton")), Qt::LeftButton);
    QTRY_VERIFY(!OverlayDialog::topIn(&shell));
    shell.navigator()->push(page);
    QTRY_VERIFY(page->findChild<QPushButton *>(QStringLiteral("saveButton"))->isVisible());
}

} // namespace

// The last guard of the program: what escapes a slot or an event handler is
// logged and told, and the grower keeps the window and what it showed.
class TestGuardedApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anExceptionEscapingASlotKeepsTheWindow_data()
    {
        QTest::addColumn<Delivery>("delivery");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("click, standard exception")
            << Delivery::Click << QStringList{"MouseButtonRelease", "QPushButton « saveButton »", "base verrouillée"};
        QTest::newRow("keyboard, exception of another type")
            << Delivery::Key << QStringList{"KeyRelease", "QPushButton « saveButton »", "exception d’un type inconnu"};
        QTest::newRow("slot run later by the event loop") << Delivery::Timer << QStringList{"liste trop longue"};
    }
    void anExceptionEscapingASlotKeepsTheWindow()
    {
        QFETCH(Delivery, delivery);
        QFETCH(QStringList, logged);
        TestEnv env;
        env.initRoot();
        BonsaiApp shell;
        ScreenPage *page = failingPage(delivery);
        showShellWith(shell, page);
        if (QTest::currentTestFailed())
            return;
        auto *button = page->findChild<QPushButton *>(QStringLiteral("saveButton"));

        if (delivery == Delivery::Key) {
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Space);
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }

        const auto escaped = [&env] {
            return env.log().lines(Log::Channel::Developer).filter(QStringLiteral("🚨 [application]"));
        };
        QTRY_COMPARE(escaped().size(), 1);
        for (const QString &part : logged)
            QVERIFY2(escaped().first().contains(part), qPrintable(escaped().first()));
        // Told in the window's own strip, once the event loop is back.
        SnackBar *bar = nullptr;
        QTRY_VERIFY((bar = SnackBar::find(&shell)) && bar->isVisible());
        QCOMPARE(bar->text(), GuardedApplication::kMessage);
        QCOMPARE(bar->kind(), SnackBar::Kind::Error);
        // The window and its page are still there, and still answer.
        QVERIFY(shell.isVisible());
        QCOMPARE(shell.navigator()->currentPage(), page);
        if (delivery == Delivery::Key)
            QTest::keyClick(button, Qt::Key_Space);
        else
            QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(escaped().size(), 2);
        QVERIFY(shell.isVisible());
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, the main window just
    // after a slot failed.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        TestEnv env;
        env.initRoot();
        SnackBar::setShowMsForTesting(600000);
        BonsaiApp shell;
        ScreenPage *page = failingPage(Delivery::Click);
        showShellWith(shell, page);
        if (QTest::currentTestFailed())
            return;
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
        QTRY_VERIFY(SnackBar::find(&shell) && SnackBar::find(&shell)->isVisible());
        saveScreenshotAtWidths(&shell, QStringLiteral("guarded_application_failed_slot"), {1280, 600});
        SnackBar::setShowMsForTesting(SnackBar::kShowMs);
    }
};

} // namespace ormelune

// The program's own application object, so that events reach its guard.
int main(int argc, char **argv)
{
    ormelune::GuardedApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    ormelune::TestGuardedApplication test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_guarded_application.moc"
