#include "screens/shell/bonsai_app.h"
#include "screens/shell/startup.h"
#include "services/transfer/interrupted_move.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/database_core.h"
#include "support/disk_refusal.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/dialog_pickers.h"
#include "widgets/focus_ring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <functional>

namespace ormelune {

// Every window the start may show before the main one, driven by keyboard
// alone: it opens on its harmless choice with the focus ring on it, the ring
// follows Tab, Escape is that harmless choice, and Qt's own dialogs among
// them speak French.
//
// The functions run in this order on purpose: none before the last reaches
// the main window, which would install the ring for those after it.

namespace {

void restart()
{
    DatabaseCore::instance().close();
    CollectionLock::release();
    AppPaths::resetForTesting();
    AppConfigService::resetCacheForTesting();
}

void chooseFolderInConfiguration(const QString &folder)
{
    AppConfigService::save(AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = folder}));
    AppConfigService::resetCacheForTesting();
}

// Runs `act` on the next modal window `matches` accepts, once it is up.
void whenShown(std::function<bool(QWidget *)> matches, std::function<void(QWidget *)> act)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, matches, act] {
        QWidget *window = QApplication::activeModalWidget();
        if (!window || !window->isVisible() || !matches(window))
            return;
        poll->stop();
        poll->deleteLater();
        act(window);
    });
    poll->start();
}

std::function<bool(QWidget *)> named(const QString &name)
{
    return [name](QWidget *w) { return w->objectName() == name; };
}

QString label(const QWidget *w)
{
    const auto *button = qobject_cast<const QAbstractButton *>(w);
    return button ? button->text() : (w ? w->objectName() : QStringLiteral("(rien)"));
}

// The keyboard is on the button labelled `text` and the ring is around it.
bool ringOn(QWidget *window, const QString &text, QString &seen)
{
    QWidget *focus = window->focusWidget();
    QWidget *ring = FocusRing::visibleRing();
    seen = QStringLiteral("focus: %1, anneau: %2").arg(label(focus), ring ? label(ring->parentWidget()) : "aucun");
    return focus && label(focus) == text && ring && ring->parentWidget() == focus;
}

// What a window showed of the ring, checked once the start has returned:
// a failure inside the window's own event loop would leave it open.
struct RingLog
{
    QStringList misses;

    // Waits for the ring on `text` in `window`; notes a miss.
    void expect(QWidget *window, const QString &text)
    {
        QString seen;
        if (!QTest::qWaitFor([&] { return ringOn(window, text, seen); }, 5000))
            misses << QStringLiteral("« %1 » attendu — %2").arg(text, seen);
    }
};

#define VERIFY_NO_MISS(log) QVERIFY2((log).misses.isEmpty(), qPrintable((log).misses.join(QStringLiteral(" ; "))))

} // namespace

class TestStartupWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { installDialogPickers(); }

    void cleanup()
    {
        ConfirmDialog::clearQueuedAnswers();
        restart();
    }

    // The collection's disk is not plugged in. The question opens on
    // "Vérifier à nouveau" with the ring; Tab walks the buttons with it; the
    // folder chooser it opens is French; Escape there comes back, and Escape
    // on the question quits, having created nothing.
    void missingFolderQuestionByKeyboard()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString disk = env.home() + "/media/Disque";
        chooseFolderInConfiguration(disk);

        RingLog rings;
        bool asked = false, chooserSeen = false, askedAgain = false;
        QString cancelText, lookInText;
        whenShown(named("collectionFolderDialog"), [&](QWidget *dialog) {
            asked = true;
            rings.expect(dialog, "Vérifier à nouveau");
            if (screenshotsWanted())
                saveScreenshot(dialog, "startup_folder_question_ring");
            // Tab: "Quitter", then "Commencer…", then "Choisir le dossier…", the ring on each.
            for (const char *next : {"Quitter", "Commencer une nouvelle collection ici", "Choisir le dossier…"}) {
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
                rings.expect(dialog, QString::fromUtf8(next));
            }
            whenShown([](QWidget *w) { return qobject_cast<QFileDialog *>(w) != nullptr; },
                      [&](QWidget *chooser) {
                          chooserSeen = true;
                          auto *buttons = chooser->findChild<QDialogButtonBox *>();
                          if (buttons && buttons->button(QDialogButtonBox::Cancel))
                              cancelText = buttons->button(QDialogButtonBox::Cancel)->text();
                          if (auto *lookIn = chooser->findChild<QLabel *>("lookInLabel"))
                              lookInText = lookIn->text();
                          whenShown(named("collectionFolderDialog"), [&](QWidget *again) {
                              askedAgain = true;
                              rings.expect(again, "Vérifier à nouveau");
                              QTest::keyClick(again->focusWidget(), Qt::Key_Escape);
                          });
                          QTest::keyClick(chooser->focusWidget() ? chooser->focusWidget() : chooser, Qt::Key_Escape);
                      });
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Space);
        });
        QVERIFY(!Startup::launch());
        VERIFY_NO_MISS(rings);
        QVERIFY(asked);
        QVERIFY(chooserSeen);
        QCOMPARE(cancelText, QStringLiteral("Annuler"));
        QVERIFY2(!lookInText.isEmpty() && !lookInText.contains("Look in"), qPrintable(lookInText));
        QVERIFY(askedAgain);
        QVERIFY(!QFileInfo::exists(disk));
        QVERIFY(!QFileInfo::exists(env.defaultRoot()));
    }

    // The portable folder cannot be written: its question opens on
    // "Vérifier à nouveau" with the ring, and Escape quits.
    void unusablePortableFolderByKeyboard()
    {
        TestEnv env;
        env.installShippedAssets();
        AppConfigService::enablePortableMode();
        AppConfigService::resetCacheForTesting();
        QVERIFY(QDir().mkpath(env.exeDir() + "/Ormelune"));
        DiskRefusal readOnly(EROFS);
        RingLog rings;
        bool asked = false;
        whenShown(named("collectionFolderDialog"), [&](QWidget *dialog) {
            asked = true;
            rings.expect(dialog, "Vérifier à nouveau");
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
        });
        QVERIFY(!Startup::launch());
        VERIFY_NO_MISS(rings);
        QVERIFY(asked);
    }

    // The configuration cannot be read: the question opens on "Quitter"
    // with the ring, Tab takes the ring to the other answer and back, and
    // Escape quits without opening any folder.
    void damagedConfigurationByKeyboard()
    {
        TestEnv env;
        env.installShippedAssets();
        TestEnv::writeFile(AppConfigService::supportConfigPath(), "{ pas du JSON");
        AppConfigService::resetCacheForTesting();
        RingLog rings;
        bool asked = false;
        whenShown(named("confirmDialog"), [&](QWidget *box) {
            asked = true;
            rings.expect(box, "Quitter");
            if (screenshotsWanted())
                saveScreenshot(box, "startup_configuration_question_ring");
            QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
            rings.expect(box, "Continuer avec le dossier par défaut");
            QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
            rings.expect(box, "Quitter");
            QTest::keyClick(box->focusWidget(), Qt::Key_Escape);
        });
        QVERIFY(!Startup::launch());
        VERIFY_NO_MISS(rings);
        QVERIFY(asked);
        QVERIFY(!QFileInfo::exists(env.defaultRoot()));
    }

    // The start fails: its window opens with the ring on "Quitter", before
    // any key, and Escape closes it.
    void startFailureWindowByKeyboard()
    {
        TestEnv env;
        env.installShippedAssets();
        AppConfigService::save(
            AppConfig::defaultConfig().copyWith({.rootMode = RootMode::androidSaf, .androidSafUri = "content://x"}));
        AppConfigService::resetCacheForTesting();
        std::unique_ptr<QMainWindow> window = Startup::launch();
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("startupErrorWindow"));
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        RingLog rings;
        rings.expect(window.get(), "Quitter");
        VERIFY_NO_MISS(rings);
        QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());
    }

    // The configuration leads to a half copy a killed move left: the
    // question names the whole collection's folder, opens on "Quitter" with
    // the ring, and Escape quits without opening either folder.
    void halfCopyQuestionByKeyboard()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString root = env.defaultRoot();
        const QString target = env.home() + "/Disque/Ma collection";
        {
            std::unique_ptr<BonsaiApp> first = Startup::run();
            QVERIFY(first);
        }
        restart();
        QVERIFY(QDir().mkpath(target));
        InterruptedMove::pointTo(root, target);
        InterruptedMove::markUnfinished(target, root, {"ormelune.db"}, false);
        QVERIFY(QFile::copy(root + "/ormelune.db", target + "/ormelune.db"));
        chooseFolderInConfiguration(target);

        RingLog rings;
        QString text;
        whenShown(named("confirmDialog"), [&](QWidget *box) {
            text = static_cast<QMessageBox *>(box)->text();
            rings.expect(box, "Quitter");
            if (screenshotsWanted())
                saveScreenshot(box, "startup_half_copy_question");
            QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
            rings.expect(box, "Ouvrir la collection complète");
            QTest::keyClick(box->focusWidget(), Qt::Key_Escape);
        });
        QVERIFY(!Startup::launch());
        VERIFY_NO_MISS(rings);
        QVERIFY2(text.contains("Votre collection complète se trouve dans :\n" + root + "\n"), qPrintable(text));
        QVERIFY(InterruptedMove::unfinishedSource(target));
        QVERIFY(QFileInfo::exists(target + "/ormelune.db"));
        QVERIFY(!QFileInfo::exists(target + "/photos"));
        QCOMPARE(AppConfigService::load().rootPath, std::optional<QString>(target));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestStartupWindows)
#include "test_startup_windows.moc"
