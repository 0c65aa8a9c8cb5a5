/*
 * Runs the PDF editor and its cover layout editor against a seeded database, drives them with real
 * clicks and keys, then checks both what the widgets show and what was stored. A fixture holds a
 * navigator over that database: a test seeds a tree with its works, opens the editor on it, acts
 * on child widgets found by object name, and reads the result back through the repositories. Much
 * of the work in the screens ends only after the event loop has turned, so many checks retry until
 * they hold or time out. Some tests do without the editor screen and build a dialog, a tab, a
 * proportion bar or the layout editor directly. Queued dialog answers, the style sheet and the
 * opener's recording belong to the whole process, so the tests that touch them usually put them
 * back before they end.
 */
#include "services/pdf/pdf_fixture.h"

#include "platform/external_opener.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "repositories/pdf_preset_repository.h"
#include "repositories/pdf_preset_writes.h"
#include "screens/pdf/flex_proportion_bar.h"
#include "screens/pdf/mode_emploi_pdf_screen.h"
#include "screens/pdf/pdf_cover_layout_editor_screen.h"
#include "screens/pdf/pdf_editor_screen.h"
#include "screens/pdf/pdf_preview_screen.h"
#include "screens/pdf/pdf_style_tab.h"
#include "screens/pdf/pdf_title_color_dialog.h"
#include "screens/pdf/pdf_work_list.h"
#include "screens/pdf/stepper_int.h"
#include "storage/app_config_service.h"
#include "support/legibility.h"
#include "support/screen_words.h"
#include "support/screenshots.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/snack_bar.h"

#include "platform/clock.h"
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

namespace {

// The one tree of these tests: works and pictures are attached to this uuid, the editor is opened
// on it, and the settings are read back by it. It must be seeded before the editor opens.
const QString kTree = "11111111-1111-4111-8111-111111111111";

// Pads the number with zeros to twelve decimal digits, so that the result has the shape of a uuid:
// workUuid(7) ends in 000000000007. The same number gives the same uuid again, which lets a test
// name a work without keeping what it seeded.
QString workUuid(int i)
{
    return QStringLiteral("aaaaaaaa-0000-4000-8000-%1").arg(i, 12, 10, QChar('0'));
}

// Call seed, or the add functions of the base, before open: the editor takes its works from the
// database when it opens, and a work added later shows only after a reload. `screen` stays null
// until open has run, and the helpers that look for the list go through it.
struct Fixture : PdfFixture
{
    Navigator nav;
    PdfEditorScreen *screen = nullptr;

    // A tree with `done` done works (work i done on day i of 2025) and two
    // planned ones.
    void seed(int done)
    {
        // The tree and the task type come before the works that refer to them. The stored category
        // key is "mise_en_forme", which the order tab must later show as "Mise en forme".
        addTree(kTree, "Genévrier");
        addTaskType("tt-1", "Taille", "mise_en_forme");
        // The counter is also the day in January 2025, so a higher number means a later work, and
        // `done` must stay within 31. Work 14 is dated 14/01/2025 and is more recent than work 13.
        for (int i = 1; i <= done; ++i)
            addWork(workUuid(i), kTree, "tt-1", ms(2025, 1, i), ms(2025, 1, i), true, "travail " + QString::number(i));
        // The planned works have no done date and fall in June, after all the done ones. If the
        // editor took them for candidates they would head the latest-first selection, so the
        // expected lists of done works would no longer match.
        addWork(workUuid(90), kTree, "tt-1", ms(2025, 6, 1), QVariant(), false);
        addWork(workUuid(91), kTree, "tt-1", ms(2025, 6, 2), QVariant(), false);
    }
    // `count` pictures ("ph0"…) of the first done work.
    void addWorkPictures(int count)
    {
        // Uuids count from 0 while the last argument counts from 1, so ph0 comes first and carries
        // 1. The pictures hang on work 1, so seed needs at least one done work.
        for (int p = 0; p < count; ++p)
            addPhoto(QString("ph%1").arg(p),
                     putPicture(QString("p%1.jpg").arg(p), ImageFixtures::jpeg(PdfFixture::scene(64, 48, Qt::green))),
                     "travail", kTree, workUuid(1), p + 1);
    }
    // A picture's tile in the work's photo choices.
    QWidget *photoTile(const QString &uuid) { return nav.window()->findChild<QWidget *>("pdfPhotoTile_" + uuid); }
    // Reads the raw column instead of going through the repository, so that a null tells "nothing
    // was ever written" apart from settings that were written but hold an empty selection.
    QVariant storedSettings() { return db->scalar("SELECT pdf_settings_json FROM bonsai WHERE uuid = ?", {kTree}); }
    // Leaves the editor on top of a plain page once its loading is announced. The width is a
    // parameter because some layouts are checked in a narrow window as well.
    void open(int width = 1280)
    {
        // The page underneath gives the back button somewhere to go: the test on leaving checks
        // that the current page is no longer the editor.
        nav.push(new ScreenPage("Fiche"));
        nav.resize(width, 800);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        screen = new PdfEditorScreen(kTree);
        // The spy is set before the push, because the editor may announce its start while it is
        // being pushed. The check below therefore accepts a signal already counted before it waits
        // for one; waiting alone would miss it and run into the timeout.
        QSignalSpy started(screen, &PdfEditorScreen::started);
        nav.push(screen);
        QVERIFY(started.count() > 0 || started.wait(60000));
    }
    // The list of the works and one work's row in it.
    QListView *works() const { return screen->findChild<QListView *>("pdfWorkList"); }
    // Finds the row by its uuid at each call instead of keeping an index, since a reload or a
    // filter can move the rows. The result is an invalid index when the work is not listed.
    QModelIndex work(const QString &uuid) const
    {
        const auto *model = works()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data(PdfWorkListModel::UuidRole).toString() == uuid)
                return model->index(r, 0);
        return {};
    }
    // A work that is not listed reads as not ticked: the data of an invalid index is an empty
    // variant, which converts to 0, the value of Qt::Unchecked. A test that expects "not ticked"
    // should know that the row is there.
    bool ticked(const QString &uuid) const { return work(uuid).data(Qt::CheckStateRole).toInt() == Qt::Checked; }
    // A click where the grower sees the work's tick, or its photos mark.
    void clickRow(const QString &uuid, bool photos = false)
    {
        // The row must be scrolled into sight before its rectangle is asked for: visualRect is
        // relative to the viewport, and a row out of sight would give a point outside it. The
        // lookup is checked first, as an invalid index has no place to click.
        const QModelIndex index = work(uuid);
        QVERIFY(index.isValid());
        works()->scrollTo(index);
        const QRect row = works()->visualRect(index);
        // The target comes from the delegate's own geometry, so the click follows the tick or the
        // photos mark if their places in the row change. Its centre is sent to the viewport, which
        // is the widget that receives a list's mouse events.
        const QRect target = photos ? PdfWorkDelegate::photosRect(row) : PdfWorkDelegate::checkRect(row);
        QTest::mouseClick(works()->viewport(), Qt::LeftButton, {}, target.center());
    }
    void tick(const QString &uuid) { clickRow(uuid); }
    void openPhotos(const QString &uuid) { clickRow(uuid, true); }
    QString snack() const
    {
        // The lookup wants a non-const navigator, hence the cast inside a const function. Without
        // a message the result is an empty string, so a comparison with an expected text fails
        // plainly instead of following a null pointer.
        const SnackBar *bar = SnackBar::find(const_cast<Navigator *>(&nav));
        return bar ? bar->text() : QString();
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot once for each row
// of its "_data" twin. Tests share one QApplication, so a style sheet or a queued answer left
// behind by one is seen by the next.
class TestPdfEditorScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt's own widgets (the colour picker) speak the program's French.
    void initTestCase() { AppTheme::loadQtTranslations(*qApp); }

    void firstOpeningSelectsTheTwelveLatestWorksWithoutWriting()
    {
        Fixture f;
        f.seed(14);
        f.open();
        QStringList expected;
        // Of fourteen done works the twelve latest are 14 down to 3, most recent first; 2 and 1
        // stay out. The two planned works of June are absent, although their dates are later.
        for (int i = 14; i >= 3; --i)
            expected << workUuid(i);
        QCOMPARE(f.screen->selectedUuids(), expected);
        QCOMPARE(f.screen->customOrder(), expected);
        // Opening computes a default selection but stores nothing: the column is still null. A
        // tree that was merely looked at thus keeps no settings of its own.
        QVERIFY(f.storedSettings().isNull());
        QCOMPARE(f.screen->findChild<QLabel *>("pdfEditorCount")->text(), "12 interventions sélectionnées");

        // A screen reader reads each row as its work and whether it is ticked.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(f.works());
        // The names are gathered from the list's accessible children, as a screen reader would get
        // them. Work 14 is in the default selection and work 1 is not, so the two cover both
        // endings of the name.
        QStringList read;
        for (int i = 0; i < list->childCount(); ++i)
            read << list->child(i)->text(QAccessible::Name);
        for (int i : {1, 14}) {
            const QString title = f.work(workUuid(i)).data(PdfWorkListModel::TitleRole).toString();
            QVERIFY2(read.contains(title + (i == 14 ? ", cochée" : ", non cochée")), qPrintable(read.join('|')));
        }

        // The next change writes the whole selection, default part included.
        f.tick(workUuid(1));
        // The write may come after the click has returned, so the test waits for the column to
        // fill. The dereference of `stored` further down relies on this wait having succeeded.
        QTRY_VERIFY(!f.storedSettings().isNull());
        const auto stored = BonsaiRepository::instance().getBonsaiPdfSettings(kTree);
        const PdfBonsaiSettings settings = PdfBonsaiSettings::fromJson(*stored);
        // The twelve works chosen by default and the one just ticked make thirteen, so the default
        // part is written out too. Work 1 stands last in the stored list.
        QCOMPARE(settings.selectedTravailUuids.size(), 13);
        QCOMPARE(settings.selectedTravailUuids.last(), workUuid(1));
    }

    // A tick, "Tout cocher" and "Tout décocher" change the ticks in place:
    // the rows of a tree with hundreds of works are not built again.
    // The works tab's "⟳" answers F5 and Ctrl+R while the tab is shown, as
    // every "⟳" does.
    void refreshKeysReloadTheWorks_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("F5") << QKeySequence(Qt::Key_F5);
        QTest::newRow("Ctrl+R") << QKeySequence(Qt::CTRL | Qt::Key_R);
    }
    // Runs once per key sequence. The keys are sent to the list itself, so the test also shows
    // that the shortcut works while the list holds the keyboard.
    void refreshKeysReloadTheWorks()
    {
        QFETCH(QKeySequence, keys);
        Fixture f;
        f.seed(3);
        f.open();
        f.screen->findChild<QTabWidget *>("pdfEditorTabs")->setCurrentIndex(1);
        // Three rows although the fixture seeds five works: the two planned ones are not offered.
        // Waiting here also makes sure that the count of four below comes from the reload.
        QTRY_COMPARE(f.works()->model()->rowCount(), 3);
        // Goes straight into the database behind the editor's back, so the model can learn of the
        // fourth work only by reading again.
        f.addWork(workUuid(4), kTree, "tt-1", f.ms(2025, 1, 4), f.ms(2025, 1, 4), true, "travail 4");
        f.works()->setFocus();
        QTest::keySequence(f.works(), keys);
        QTRY_COMPARE(f.works()->model()->rowCount(), 4);
    }

    void ticksChangeTheirRowsInPlace()
    {
        Fixture f;
        f.addTree(kTree, "Genévrier");
        f.addTaskType("tt-1", "Taille", "mise_en_forme");
        // Work i falls i days after 1 January 2024, so the 200 works run from 2 January to 19
        // July, one a day. Noon keeps each one well away from midnight, where a change of clock
        // could shift the day.
        const QDate first(2024, 1, 1);
        for (int i = 1; i <= 200; ++i) {
            const qint64 day = QDateTime(first.addDays(i), QTime(12, 0)).toMSecsSinceEpoch();
            f.addWork(workUuid(i), kTree, "tt-1", day, day, true);
        }
        f.open();
        const QAbstractItemModel *model = f.works()->model();
        QCOMPARE(model->rowCount(), 200);
        // Counts the ticks by asking the model again for each work, so it measures what the list
        // shows and not what the screen believes is selected. The selection is compared
        // separately.
        auto boxes = [&] {
            int ticked = 0;
            for (int i = 1; i <= 200; ++i)
                ticked += f.ticked(workUuid(i)) ? 1 : 0;
            return ticked;
        };
        // The rows are never laid out again; a change names the rows it touches.
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        // Together with the reset, removal and layout spies, this covers the signals by which a
        // model tells its views that rows came, went or were rearranged. They are set after the
        // opening, whose own filling must not count.
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy relaid(model, &QAbstractItemModel::layoutChanged);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        auto sameRows = [&] { return reset.isEmpty() && inserted.isEmpty() && removed.isEmpty() && relaid.isEmpty(); };
        QCOMPARE(boxes(), 12);

        f.tick(workUuid(1));
        QCoreApplication::processEvents();
        QVERIFY(f.screen->selectedUuids().contains(workUuid(1)));
        QVERIFY(f.ticked(workUuid(1)));
        QVERIFY(!changed.isEmpty());
        // The first two arguments of dataChanged are the top left and bottom right of the changed
        // range. Both must be the index of work 1, so a change that covered the whole list,
        // correct but slow, would fail here.
        for (const QList<QVariant> &change : std::as_const(changed)) {
            QCOMPARE(change.at(0).toModelIndex(), f.work(workUuid(1)));
            QCOMPARE(change.at(1).toModelIndex(), f.work(workUuid(1)));
        }
        QCOMPARE(PdfBonsaiSettings::fromJson(*BonsaiRepository::instance().getBonsaiPdfSettings(kTree))
                     .selectedTravailUuids.size(),
                 13);
        QCOMPARE(f.screen->findChild<QLabel *>("pdfEditorCount")->text(), "13 interventions sélectionnées");
        QVERIFY(sameRows());

        // No filter is set, so the button reaches the 200 works. The twelve default works and the
        // one ticked by hand are already selected and must not be counted twice.
        f.screen->findChild<QPushButton *>("pdfCheckAll")->click();
        QCoreApplication::processEvents();
        QCOMPARE(f.screen->selectedUuids().size(), 200);
        QCOMPARE(boxes(), 200);
        QVERIFY(sameRows());

        f.screen->findChild<QPushButton *>("pdfUncheckAll")->click();
        QCoreApplication::processEvents();
        QCOMPARE(f.screen->selectedUuids().size(), 0);
        QCOMPARE(boxes(), 0);
        QVERIFY(sameRows());
        // With nothing left to untick the button turns itself off. The tick by Space just below
        // starts again from this empty selection.
        QVERIFY(!f.screen->findChild<QPushButton *>("pdfUncheckAll")->isEnabled());

        // Space ticks the row the keyboard is on; the order tab, hidden
        // meanwhile, shows the selection once opened.
        f.works()->setFocus(Qt::TabFocusReason);
        // Space acts on the current row, so the row has to be made current first; giving the list
        // the keyboard is not enough to say which work is meant.
        f.works()->setCurrentIndex(f.work(workUuid(7)));
        QTest::keyClick(f.works(), Qt::Key_Space);
        QVERIFY(f.ticked(workUuid(7)));
        QVERIFY(sameRows());
        f.screen->findChild<QTabWidget *>("pdfEditorTabs")->setCurrentIndex(2);
        // The order tab was hidden while the ticks changed. Once opened it must have a line for
        // work 7, the one selected, and none for work 8, which was ticked by "Tout cocher" and
        // then unticked.
        QVERIFY(f.screen->findChild<QWidget *>("pdfOrderLine_" + workUuid(7)));
        QVERIFY(!f.screen->findChild<QWidget *>("pdfOrderLine_" + workUuid(8)));
    }

    void staleChoicesArePrunedAndWritten()
    {
        Fixture f;
        f.seed(3);
        PdfBonsaiSettings stored;
        // Two kinds of stale choice beside a good one: a work that does not exist, and work 90,
        // which exists but is only planned. Both must go from the selection and from the order,
        // leaving work 2 alone.
        stored.selectedTravailUuids = {workUuid(2), "gone-work", workUuid(90)};
        stored.customOrderTravailUuids = {"gone-work", workUuid(2), workUuid(90)};
        PdfTravailPhotoBlock block;
        block.order = {"p1"};
        stored.travailPhotos = {{"gone-work", block}, {workUuid(2), block}};
        // Stored before the opening, because the pruning is done as the editor loads. The checks
        // below read the database at once, without any change by hand: the opening itself writes
        // the pruned lists back.
        BonsaiWrites::saveBonsaiPdfSettings(kTree, stored.toJson());
        f.open();
        QCOMPARE(f.screen->selectedUuids(), QStringList{workUuid(2)});
        const PdfBonsaiSettings now =
            PdfBonsaiSettings::fromJson(*BonsaiRepository::instance().getBonsaiPdfSettings(kTree));
        QCOMPARE(now.selectedTravailUuids, QStringList{workUuid(2)});
        QCOMPARE(now.customOrderTravailUuids, QStringList{workUuid(2)});
        // Of the two picture blocks only the one of work 2 is left. The block of the vanished work
        // goes with it, so the settings do not keep choices for works nobody can reach.
        QCOMPARE(int(now.travailPhotos.size()), 1);
        QCOMPARE(now.travailPhotos.front().first, workUuid(2));
    }

    void presetScalesAreClampedOnLoadAndPresetsKeepTheirLevel()
    {
        Fixture f;
        f.seed(2);
        PdfConfig config;
        // Two scales lie outside what the editor accepts and must be brought to the nearest limit:
        // 3.0 becomes 2.0 and 0.5 becomes 0.7. The font scale of 1.7 has to come through loading
        // and saving unchanged.
        config.titleScale = 3.0;
        config.bodyScale = 0.5;
        config.fontScale = 1.7;
        config.selectedTravailUuids = {workUuid(1)};
        // The last argument makes this the default preset. That is why the editor takes it on
        // opening without being asked and records it in the configuration, and why the deletion at
        // the end is refused.
        PdfPresetWrites::upsertPdfPreset("preset-a", "Expo", QString::fromStdString(config.toJson().dump()), true);
        f.open();
        QCOMPARE(f.screen->titleScale(), 2.0);
        QCOMPARE(f.screen->bodyScale(), 0.7);
        QCOMPARE(AppConfigService::load().selectedPdfPresetUuid.value_or(QString()), QString("preset-a"));
        // The preset's own selection is never read.
        QCOMPARE(f.screen->selectedUuids().size(), 2);

        f.screen->findChild<QPushButton *>("pdfPresetSave")->click();
        QCOMPARE(f.snack(), "✅ Préréglage enregistré");
        // The preset is read again from the repository, so the check is on what was written: the
        // clamped title scale replaces the 3.0 stored before. The selection is empty in it, as the
        // works belong to the tree and not to the preset.
        const PdfConfig saved = PdfConfig::fromJson(Json::parse(
            PdfPresetRepository::instance().getPdfPresetByUuid("preset-a")->json.value_or(QString()).toStdString()));
        QCOMPARE(saved.titleScale, 2.0);
        QCOMPARE(saved.fontScale, 1.7);
        QVERIFY(saved.selectedTravailUuids.isEmpty());

        f.screen->findChild<QPushButton *>("pdfPresetDelete")->click();
        QCOMPARE(f.snack(), "⚠️ Impossible de supprimer le préréglage par défaut.");
        QVERIFY(PdfPresetRepository::instance().getPdfPresetByUuid("preset-a").has_value());
    }

    // Without a default preset, a deleted preset leaves none selected, here
    // and in the configuration: the next save makes a new preset.
    void deletedPresetIsNotSavedBack()
    {
        // Traced through the stored presets: a and b at first, a alone once b is deleted, then a
        // and a new one after the save. The deleted uuid must not come back.
        Fixture f;
        f.seed(1);
        const QString json = QString::fromStdString(PdfConfig().toJson().dump());
        PdfPresetWrites::upsertPdfPreset("preset-a", "Expo", json, false);
        PdfPresetWrites::upsertPdfPreset("preset-b", "Club", json, false);
        AppConfigChanges changes;
        changes.selectedPdfPresetUuid = std::optional<QString>(QString("preset-b"));
        // The choice of preset-b is put into the configuration before the opening, since neither
        // preset is the default and the editor has to learn from there which one to show.
        AppConfigService::save(AppConfigService::load().copyWith(changes));
        f.open();
        auto *combo = f.screen->findChild<QComboBox *>("pdfPresetCombo");
        QCOMPARE(combo->currentData().toString(), QString("preset-b"));

        f.screen->findChild<QPushButton *>("pdfPresetDelete")->click();
        QCOMPARE(f.snack(), "🗑️ Préréglage supprimé");
        // Index -1 is how a combo box says that no entry is chosen. Falling back to the entry left
        // in the list would make the next save overwrite preset-a, which the grower never picked.
        QCOMPARE(combo->currentIndex(), -1);
        QVERIFY(!AppConfigService::load().selectedPdfPresetUuid.has_value());

        f.screen->findChild<QPushButton *>("pdfPresetSave")->click();
        QCOMPARE(f.snack(), "✅ Préréglage enregistré");
        QVERIFY(!PdfPresetRepository::instance().getPdfPresetByUuid("preset-b").has_value());
        QStringList uuids;
        for (const PdfPreset &preset : PdfPresetRepository::instance().listPdfPresets())
            uuids << preset.uuid;
        QCOMPARE(uuids.size(), 2);
        QVERIFY(uuids.contains("preset-a"));
        const QString created = AppConfigService::load().selectedPdfPresetUuid.value_or(QString());
        // The saved preset carries a uuid of its own, and the list, the configuration and the
        // combo box must agree on it.
        QVERIFY(uuids.contains(created) && created != "preset-a");
        QCOMPARE(combo->currentData().toString(), created);
    }

    // The style settings wait for "Sauvegarder": going back with a change
    // asks first, and goes at once once the preset holds it. The works
    // chosen are kept as they are ticked and never make it ask.
    void leavingWithAnUnsavedStyleAsks()
    {
        Fixture f;
        f.seed(2);
        f.open();
        // The queued answers and the last title are kept for the whole process, so anything left
        // by an earlier test is dropped before this one counts on them.
        ConfirmDialog::clearQueuedAnswers();
        auto *back = f.screen->findChild<QToolButton *>("appBarBack");
        f.tick(workUuid(1));
        QVERIFY(!f.screen->hasUnsavedEdits());

        auto *density = f.screen->findChild<QComboBox *>("pdfDensity");
        density->setCurrentIndex(2);
        // Setting the index from code does not emit `activated`, which Qt keeps for a choice made
        // by the user. The signal is therefore emitted by hand, so that the screen takes the
        // change for the grower's own.
        Q_EMIT density->activated(2);
        QVERIFY(f.screen->hasUnsavedEdits());
        // The answer has to be queued before the click, as the question is asked while the click
        // is handled. The answer `false` keeps the editor open.
        ConfirmDialog::queueAnswer(false); // "Continuer l'édition"
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(ConfirmDialog::lastTitle(), "Abandonner les modifications ?");
        QCOMPARE(f.nav.currentPage(), f.screen);

        f.screen->findChild<QPushButton *>("pdfPresetSave")->click();
        QVERIFY(!f.screen->hasUnsavedEdits());
        ConfirmDialog::clearQueuedAnswers();
        // This answer acts as a trap: if the screen asked once more it would take `false` and
        // stay, and the wait below would time out. It normally remains in the queue, so the last
        // line clears it for the next test.
        ConfirmDialog::queueAnswer(false); // taken only if it asked again
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_VERIFY(f.nav.currentPage() != f.screen);
        QVERIFY(ConfirmDialog::lastTitle().isEmpty());
        ConfirmDialog::clearQueuedAnswers();
    }

    // Once the sheet is written, the message names it and offers to open it.
    void exportedSheetCanBeOpened()
    {
        Fixture f;
        f.seed(2);
        f.open();
        // Recording must be on before the export, so that opening the file notes its path for the
        // test to read. The guard switches it off on leaving, even when a check returns early.
        ExternalOpener::setRecordingForTesting(true);
        const auto stopRecording = qScopeGuard([] { ExternalOpener::setRecordingForTesting(false); });
        f.screen->findChild<QPushButton *>("pdfEditorExport")->click();
        OverlayDialog *done = nullptr;
        // The assignment stands inside the retried condition, so the search is made anew at each
        // try until the dialog exists. The export gets 30 seconds, as it builds a whole PDF.
        QTRY_VERIFY_WITH_TIMEOUT((done = f.nav.findChild<OverlayDialog *>("pdfExportedDialog")), 30000);
        QCOMPARE(done->findChild<QLabel *>("writtenFileTitle")->text(), "PDF exporté dans exports");
        // The name on its own line, whole: a name has no space to wrap at.
        QLabel *nameLabel = done->findChild<QLabel *>("writtenFileName");
        QVERIFY(nameLabel->isVisible());
        const QString name = nameLabel->text();
        QVERIFY(name.endsWith(".pdf"));
        // Compares the width of the name in the label's own font with the room inside the label. A
        // file name has no space to wrap at, so any excess would be cut off; the message gives
        // both widths in pixels.
        QVERIFY2(nameLabel->fontMetrics().horizontalAdvance(name) <= nameLabel->contentsRect().width(),
                 qPrintable(QString("%1 px for %2 px")
                                .arg(nameLabel->fontMetrics().horizontalAdvance(name))
                                .arg(nameLabel->contentsRect().width())));
        saveScreenshotAtWidths(&f.nav, QStringLiteral("pdf_exported"));
        QTest::mouseClick(done->findChild<QPushButton *>("writtenFileOpen"), Qt::LeftButton);
        // One click must give one opening, of a file that bears the name shown and really exists
        // on disk.
        const QStringList opened = ExternalOpener::recordedForTesting();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(QFileInfo(opened.first()).fileName(), name);
        QVERIFY(QFileInfo(opened.first()).isFile());
    }

    void customOrderDropIsWrittenAndUncheckingFromOrderTab()
    {
        Fixture f;
        f.seed(3);
        f.open();
        QCOMPARE(f.screen->customOrder(), (QStringList{workUuid(3), workUuid(2), workUuid(1)}));
        // The button whose name ends in 3 chooses the custom order. Changing the mode alone leaves
        // the tree's column null; the move that follows is what gets written.
        f.screen->findChild<QAbstractButton *>("pdfSortMode3")->click();
        QVERIFY(f.screen->sortMode() == PdfSortMode::custom);
        QVERIFY(f.storedSettings().isNull()); // a mode is a preset setting
        // The line at index 0 is taken out and ends at index 2: the order 3, 2, 1 becomes 2, 1, 3.
        // The second number is the place the line has after the move.
        f.screen->moveCustomLine(0, 2);
        QTRY_VERIFY(!f.storedSettings().isNull());
        const PdfBonsaiSettings now =
            PdfBonsaiSettings::fromJson(*BonsaiRepository::instance().getBonsaiPdfSettings(kTree));
        QCOMPARE(now.customOrderTravailUuids, (QStringList{workUuid(2), workUuid(1), workUuid(3)}));
    }

    // The custom order by keys: Tab reaches each line's handle, Alt+↑/↓
    // moves the line and the keyboard stays on it; the keys are named.
    void customOrderMovedByKeys()
    {
        Fixture f;
        f.seed(3);
        f.open();
        // Keyboard focus is given only in the active window, so without this wait the checks on
        // the focus widget could fail for reasons outside the screen.
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        f.screen->findChild<QTabWidget *>("pdfEditorTabs")->setCurrentIndex(2);
        f.screen->findChild<QAbstractButton *>("pdfSortMode3")->click();
        QVERIFY(f.screen->findChild<QLabel *>("pdfOrderHint")->isVisible());
        QVERIFY(f.screen->findChild<QLabel *>("pdfOrderHint")->text().contains("Alt+↑/↓"));
        // Looks the handle up by name at each call, because a move may draw the lines again and
        // leave an older pointer without its widget.
        auto handle = [&](int i) { return f.screen->findChild<QWidget *>("pdfOrderHandle_" + workUuid(i)); };
        QVERIFY(handle(3)->accessibleName().startsWith("Déplacer « "));
        // Tab reaches every handle.
        QTRY_VERIFY(handle(1) && handle(1)->isVisible());
        QStringList reached;
        f.screen->findChild<QAbstractButton *>("pdfSortMode3")->setFocus(Qt::TabFocusReason);
        // Twelve presses of Tab are enough to pass the three handles, starting from the button of
        // the sort mode. The names are collected and compared as a set, so other controls may lie
        // between the handles.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget()->objectName();
        }
        for (int i = 1; i <= 3; ++i)
            QVERIFY2(reached.contains("pdfOrderHandle_" + workUuid(i)), qPrintable(reached.join(' ')));

        handle(3)->setFocus(Qt::TabFocusReason);
        // Sends the key to whatever holds the keyboard, then waits for the order and for the
        // handle of work 3 to hold the focus again. Each press depends on the one before having
        // left the keyboard there.
        const auto press = [&](Qt::Key key, const QStringList &order) {
            QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
            QTRY_COMPARE(f.screen->customOrder(), order);
            QTRY_COMPARE(QApplication::focusWidget(), handle(3));
        };
        // From 3, 2, 1 the line of work 3 goes down to 2, 3, 1 and then to 2, 1, 3. A third press
        // at the end changes nothing, and Up brings back 2, 3, 1, which is what must be stored.
        press(Qt::Key_Down, {workUuid(2), workUuid(3), workUuid(1)});
        press(Qt::Key_Down, {workUuid(2), workUuid(1), workUuid(3)});
        press(Qt::Key_Down, {workUuid(2), workUuid(1), workUuid(3)}); // already last
        press(Qt::Key_Up, {workUuid(2), workUuid(3), workUuid(1)});
        QTRY_COMPARE(PdfBonsaiSettings::fromJson(*BonsaiRepository::instance().getBonsaiPdfSettings(kTree))
                         .customOrderTravailUuids,
                     (QStringList{workUuid(2), workUuid(3), workUuid(1)}));
    }

    void previewWhoseStableRetryFailsSaysSo()
    {
        Fixture f;
        f.seed(2);
        f.open();
        // The tree vanishes under the open editor: both builds fail.
        f.db->execute("UPDATE bonsai SET uuid = 'other' WHERE uuid = ?", {kTree});
        f.screen->findChild<QPushButton *>("pdfEditorPreview")->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.snack().startsWith("Erreur aperçu PDF : "), 10000);
        // After the failure the button must be usable again, so that the grower can retry, and no
        // preview page may have been pushed.
        QTRY_VERIFY(f.screen->findChild<QPushButton *>("pdfEditorPreview")->isEnabled());
        QVERIFY(!qobject_cast<PdfPreviewScreen *>(f.nav.currentPage()));
    }

    void filtersNarrowTheListButNeverTheSelection()
    {
        Fixture f;
        // The date is chosen for the end of a month: six months before 31 August would be 31
        // February, which in 2024 runs over to 2 March. The work of 1 March is thus just outside
        // and that of 2 March just inside; stopping at 29 February would let both in.
        Clock::setNow(QDateTime(QDate(2024, 8, 31), QTime(10, 0)));
        f.addTree(kTree, "Orme");
        f.addTaskType("tt-1", "Traitement", "Santé");
        f.addTaskType("tt-2", "Taille", "mise_en_forme");
        f.addWork("w-old", kTree, "tt-2", f.ms(2024, 3, 1), f.ms(2024, 3, 1), true, "Élagage des branches");
        f.addWork("w-new", kTree, "tt-1", f.ms(2024, 3, 2), f.ms(2024, 3, 2));
        f.open();
        auto *period = f.screen->findChild<QComboBox *>("pdfWorkPeriod");
        period->setCurrentIndex(1);
        Q_EMIT period->activated(1); // "6 derniers mois": from 02/03/2024
        QCOMPARE(f.screen->filteredUuids(), QStringList{"w-new"});
        period->setCurrentIndex(0);
        Q_EMIT period->activated(0);
        // Typed in capitals and without the accent, the word must still find "Santé", the category
        // of w-new. The next search finds "Élagage" in the comment of w-old in the same way.
        QTest::keyClicks(f.screen->findChild<QLineEdit *>("pdfWorkSearch"), "SANTE");
        QTRY_COMPARE(f.screen->filteredUuids(), QStringList{"w-new"});
        f.screen->findChild<QLineEdit *>("pdfWorkSearch")->setText("elagage");
        QTRY_COMPARE(f.screen->filteredUuids(), QStringList{"w-old"});
        // "Tout décocher" then "Tout cocher (filtre)" adds only what is listed.
        f.screen->findChild<QPushButton *>("pdfUncheckAll")->click();
        // The search still lists w-old alone when both buttons are pressed. The first empties the
        // selection, the second adds the listed work, and w-new, hidden by the filter, stays out.
        f.screen->findChild<QPushButton *>("pdfCheckAll")->click();
        QCOMPARE(f.screen->selectedUuids(), QStringList{"w-old"});
    }

    // A work's type, category and comment are shown as typed: a tag in them
    // is text, never markup that bolds what follows.
    void worksShowTheGrowersTextAsTyped()
    {
        Fixture f;
        f.addTree(kTree, "Orme");
        // Tags in the type and the category as well as in the comment, since the three reach the
        // list through separate roles. Each must come back letter for letter, neither stripped nor
        // escaped.
        f.addTaskType("tt-1", "<i>Taille</i>", "<b>maison</b>");
        f.addWork("w1", kTree, "tt-1", f.ms(2025, 3, 1), f.ms(2025, 3, 1), true, "<b>gras</b> puis normal");
        f.open();
        const QModelIndex row = f.work("w1");
        QCOMPARE(row.data(PdfWorkListModel::TitleRole).toString(), "<i>Taille</i> — 01/03/2025");
        QCOMPARE(row.data(PdfWorkListModel::CategoryRole).toString(), "<b>maison</b>");
        QCOMPARE(row.data(PdfWorkListModel::CommentRole).toString(), "<b>gras</b> puis normal");
        // The order tab names the work the same way.
        f.screen->findChild<QTabWidget *>("pdfEditorTabs")->setCurrentIndex(2);
        auto *ordered = f.screen->findChild<QLabel *>("pdfOrderTitle_w1");
        QVERIFY(ordered);
        QCOMPARE(ordered->text(), "<i>Taille</i> — 01/03/2025");
        // The text alone does not prove how it is drawn: a QLabel left to guess its format would
        // read these tags as markup. Plain text has to be set on the label.
        QCOMPARE(ordered->textFormat(), Qt::PlainText);
    }

    // The title colour tile reads well whatever colour the grower chose: the
    // colour shows in its mark, the words keep the text colour.
    void titleColourTileStaysReadable_data()
    {
        // The rows go from very light to very dark colours, because words painted in the chosen
        // colour, or straight upon it, would fail at one end or the other.
        QTest::addColumn<QColor>("colour");
        QTest::newRow("pale yellow") << QColor(0xFF, 0xF5, 0x9D);
        QTest::newRow("white") << QColor(Qt::white);
        QTest::newRow("olive") << AppTheme::primary;
        QTest::newRow("dark blue") << QColor(0x1A, 0x23, 0x7E);
    }
    void titleColourTileStaysReadable()
    {
        QFETCH(QColor, colour);
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        PdfStyleTab tab;
        tab.resize(800, 700);
        // The tab is used without editor or database: no preset, none selected, and just the title
        // colour given. The other settings of the look keep their defaults.
        tab.refresh({}, QString(), PdfStyleTab::Look{.titleColor = colour});
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        auto *tile = tab.findChild<QPushButton *>("pdfTitleColor");
        // The disc shows the colour; no code is written beside it.
        QCOMPARE(tile->text(), QString("Couleur des titres   ✎"));
        QCOMPARE(forbiddenWordsIn(tile->text()), QString());
        // Measured while the theme is still applied. The style sheet is cleared before the check,
        // because a failed QVERIFY2 returns at once and would leave the sheet to the tests that
        // follow.
        const double contrast = Legibility::shownTextContrast(tile);
        qApp->setStyleSheet(QString());
        QVERIFY2(contrast >= 4.5, qPrintable(QString("contrast %1:1").arg(contrast)));
    }

    // The title colour picker shows all its fields without scrolling on a
    // usual screen, and Escape from any field cancels the whole dialog.
    void titleColourDialogShowsItsFieldsAndEscapeCancels_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1920") << QSize(1920, 1080);
        QTest::newRow("1280") << QSize(1280, 800);
        QTest::newRow("1024") << QSize(1024, 700);
        QTest::newRow("600") << QSize(600, 800);
    }
    // Repeated at four window sizes, the smallest being 600 pixels wide. The checks go from the
    // outside in: no scroll bar, the picker whole, then each field by itself.
    void titleColourDialogShowsItsFieldsAndEscapeCancels()
    {
        QFETCH(QSize, window);
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        Navigator nav;
        nav.resize(window);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        // A guarded pointer, because the dialog may be destroyed once it has finished, while the
        // test still holds it.
        QPointer<PdfTitleColorDialog> dialog = new PdfTitleColorDialog(QColor(0x2E, 0x7D, 0x32), &nav);
        QSignalSpy finished(dialog.data(), &QDialog::finished);
        dialog->open();
        QTRY_VERIFY(dialog->panel()->isVisible());
        auto *scroll = dialog->findChild<QScrollArea *>("pdfTitleColorScroll");
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        QList<QSpinBox *> fields;
        // Searching the children also returns fields the picker keeps hidden. Only those visible
        // within the dialog are measured, as a hidden one may have any size or place.
        for (QSpinBox *field : dialog->findChildren<QSpinBox *>())
            if (field->isVisibleTo(dialog))
                fields << field;
        QVERIFY(fields.size() >= 6); // hue, saturation, value, red, green, blue
        // The picker keeps at least its own size whatever its scroll area
        // gets: it must lie whole in sight, with nothing left to scroll to.
        QWidget *picker = dialog->findChild<QWidget *>("pdfTitleColorPicker");
        // Puts the picker in the coordinates of the viewport, so that "whole in sight" becomes one
        // rectangle containing another. A picker larger than its view, or pushed above or left of
        // it, fails either way.
        const QRect pickerAt(picker->mapTo(scroll->viewport(), QPoint(0, 0)), picker->size());
        QVERIFY2(scroll->viewport()->rect().contains(pickerAt),
                 qPrintable(QString("picker %1×%2 in a view of %3×%4")
                                .arg(picker->width())
                                .arg(picker->height())
                                .arg(scroll->viewport()->width())
                                .arg(scroll->viewport()->height())));
        // A hidden scroll bar does not prove that everything fits, as a bar can be switched off. A
        // maximum of 0 says that there is no distance left to scroll.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        const QRect sight = scroll->viewport()->rect();
        const QRect card = dialog->panel()->rect();
        QList<QRect> taken;
        // Each field is placed twice, in the viewport and in the dialog's card, since it could lie
        // inside one and be cut by the other.
        for (QSpinBox *field : fields) {
            const QRect at(field->mapTo(scroll->viewport(), QPoint(0, 0)), field->size());
            const QRect inCard(field->mapTo(dialog->panel(), QPoint(0, 0)), field->size());
            QVERIFY2(sight.contains(at) && card.contains(inCard),
                     qPrintable(QString("field at %1,%2 %3×%4 outside %5×%6")
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(at.width())
                                    .arg(at.height())
                                    .arg(sight.width())
                                    .arg(sight.height())));
            QVERIFY2(
                field->height() >= field->minimumSizeHint().height(),
                qPrintable(
                    QString("field %1 px high for %2").arg(field->height()).arg(field->minimumSizeHint().height())));
            // Each field is compared with those already accepted, so a pair is tested once. Both
            // rectangles are in the card's coordinates; mixing them with the viewport's would make
            // the comparison meaningless.
            for (const QRect &other : std::as_const(taken))
                QVERIFY(!other.intersects(inCard));
            taken << inCard;
        }
        saveScreenshot(&nav, QString("title_colour_%1").arg(window.width()));
        fields.first()->setFocus(Qt::TabFocusReason);
        // Escape is sent to a spin box, not to the dialog, to show that the field does not keep
        // the key for itself. The dialog must finish once, as rejected.
        QTest::keyClick(fields.first(), Qt::Key_Escape);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    }

    // The colour picker names its fields in whole French words, and no
    // colour is written as a code: the colour the titles have now is shown.
    void titleColourDialogSpeaksFrench()
    {
        Navigator nav;
        nav.resize(1280, 800);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        QPointer<PdfTitleColorDialog> dialog = new PdfTitleColorDialog(QColor(0x00, 0x96, 0x88), &nav);
        dialog->open();
        QTRY_VERIFY(dialog->panel()->isVisible());
        QStringList shown;
        // The ampersand that marks a keyboard shortcut is part of the label's text but is not
        // drawn as such, so it is removed before comparing: "&Rouge :" has to match "Rouge :".
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->isVisibleTo(dialog) && !label->text().isEmpty())
                shown << label->text().remove('&');
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
            if (button->isVisibleTo(dialog) && !button->text().isEmpty())
                shown << button->text().remove('&');
        for (const QString expected : {"Teinte :", "Saturation :", "Valeur :", "Rouge :", "Vert :", "Bleu :",
                                       "Code couleur :", "Couleur actuelle :", "Annuler", "Valider"})
            QVERIFY2(shown.contains(expected), qPrintable(expected + " absent de : " + shown.join(" | ")));
        // Looks through all the visible texts, not just the expected ones, so a code or an
        // untranslated name appearing in a new label would be caught too.
        for (const QString &text : std::as_const(shown))
            QVERIFY2(!text.contains("HEX") && !text.contains("HTML") && !text.contains('#'), qPrintable(text));
        auto *swatch = dialog->findChild<QFrame *>("pdfTitleColorCurrent");
        QVERIFY(swatch && swatch->isVisibleTo(dialog));
        // Samples the middle pixel of the swatch as drawn, and it must be the very colour given to
        // the dialog. The middle keeps clear of any frame around it.
        QVERIFY(swatch->grab().toImage().pixelColor(swatch->width() / 2, swatch->height() / 2)
                == QColor(0x00, 0x96, 0x88));
        dialog->reject();
    }

    // An opened drop-down list shows all its entries, the last one included,
    // without scrolling.
    void periodListShowsItsLastEntry()
    {
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        Fixture f;
        f.seed(2);
        f.open();
        auto *period = f.screen->findChild<QComboBox *>("pdfWorkPeriod");
        period->showPopup();
        QAbstractItemView *list = period->view();
        QTRY_VERIFY(list->isVisible());
        // The last entry is found from the count and its text is checked, so that the geometry
        // below is surely measured on the entry it claims.
        const QModelIndex last = period->model()->index(period->count() - 1, 0);
        QCOMPARE(last.data().toString(), QString("24 derniers mois"));
        const QRect shown = list->visualRect(last);
        const QRect room = list->viewport()->rect();
        // The message is composed while the list is still open, since its sizes mean nothing once
        // it is hidden. The popup is closed and the style sheet cleared before the check, which
        // may return early.
        const QString where = QString("last entry at %1..%2 × %3..%4, list %5 × %6 px, popup %7 px, bar %8")
                                  .arg(shown.top())
                                  .arg(shown.bottom())
                                  .arg(shown.left())
                                  .arg(shown.right())
                                  .arg(room.width())
                                  .arg(room.height())
                                  .arg(list->window()->height())
                                  .arg(list->verticalScrollBar()->isVisible());
        period->hidePopup();
        qApp->setStyleSheet(QString());
        QVERIFY2(shown.top() >= room.top() && shown.bottom() <= room.bottom(), qPrintable(where));
    }

    // The category filter offers the categories by their names and still
    // filters on what is stored.
    void categoryFilterShowsLabels()
    {
        Fixture f;
        Clock::setNow(QDateTime(QDate(2024, 8, 31), QTime(10, 0)));
        f.addTree(kTree, "Orme");
        // The stored keys are "sante" and "mise_en_forme", while the box must show "Santé" and
        // "Mise en forme". The filter then has to go back from the label chosen to the key in the
        // database.
        f.addTaskType("tt-1", "Traitement", "sante");
        f.addTaskType("tt-2", "Taille", "mise_en_forme");
        f.addWork("w-care", kTree, "tt-1", f.ms(2024, 3, 2), f.ms(2024, 3, 2));
        f.addWork("w-cut", kTree, "tt-2", f.ms(2024, 3, 1), f.ms(2024, 3, 1));
        f.open();
        auto *category = f.screen->findChild<QComboBox *>("pdfWorkCategory");
        QStringList shown;
        for (int i = 0; i < category->count(); ++i)
            shown << category->itemText(i);
        QCOMPARE(shown, (QStringList{"Toutes", "Mise en forme", "Santé"}));
        // The entry is found by its label, as the grower would do it, and `activated` is emitted
        // by hand because a change made from code does not emit it.
        const int health = category->findText("Santé");
        category->setCurrentIndex(health);
        Q_EMIT category->activated(health);
        QTRY_COMPARE(f.screen->filteredUuids(), QStringList{"w-care"});
        QVERIFY(category->currentText() == "Santé");
    }

    void failedWritesSaySo_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("message");
        // "work tick" is not the name of a widget but a mark for the test, which then clicks a row
        // of the list. The two other rows give the object name of the button to press.
        QTest::newRow("tree settings") << "work tick"
                                       << "Erreur d’enregistrement des choix du PDF : ";
        QTest::newRow("preset save") << "pdfPresetSave"
                                     << "Erreur préréglage : ";
        QTest::newRow("preset default") << "pdfPresetDefault"
                                        << "Erreur préréglage : ";
    }
    void failedWritesSaySo()
    {
        QFETCH(QString, control);
        QFETCH(QString, message);
        Fixture f;
        f.seed(2);
        f.open();
        // Set after the opening, so that the fault waits for the write started by the control
        // under test and does not spoil the loading.
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1);
        if (control == "work tick")
            f.tick(workUuid(1));
        else
            f.screen->findChild<QAbstractButton *>(control)->click();
        QTRY_VERIFY(f.snack().startsWith(message));
        QCOMPARE(SnackBar::find(&f.nav)->kind(), SnackBar::Kind::Error);
        // Whichever write failed, neither place may hold anything: no settings on the tree and no
        // preset in the list. A message alone would not show that nothing was half written.
        QVERIFY(f.storedSettings().isNull());
        QVERIFY(PdfPresetRepository::instance().listPdfPresets().isEmpty());
    }

    // Opened by keyboard, the choices hold it on their first picture, never
    // on the reset that Return would press: Return there opens that
    // picture's choices.
    void photoChoicesOpenOnTheFirstPicture()
    {
        Fixture f;
        f.seed(1);
        for (int p = 0; p < 2; ++p)
            f.addPhoto(
                QString("ph%1").arg(p),
                f.putPicture(QString("p%1.jpg").arg(p), ImageFixtures::jpeg(PdfFixture::scene(64, 48, Qt::green))),
                "travail", kTree, workUuid(1), p + 1);
        f.open();
        f.works()->setFocus(Qt::TabFocusReason);
        f.works()->setCurrentIndex(f.work(workUuid(1)));
        // Return in the list opens the picture choices of the current row, just as a click on its
        // photos mark does. The row was made current just before for that reason.
        QTest::keyClick(f.works(), Qt::Key_Return);
        QWidget *first = nullptr;
        QTRY_VERIFY((first = f.nav.window()->findChild<QWidget *>("pdfPhotoTile_ph0")));
        QTRY_COMPARE(QApplication::focusWidget(), first);
        if (screenshotsWanted())
            saveScreenshotAtWidths(&f.nav, QStringLiteral("pdf_photo_choices_opened"), {1280, 600});
        // The tile is looked up again, because saving the screenshots resizes the window and may
        // replace the tiles. The focus is also given anew, so that Return goes to the picture.
        QTRY_VERIFY((first = f.nav.window()->findChild<QWidget *>("pdfPhotoTile_ph0")) && first->isVisible());
        first->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(first, Qt::Key_Return);
        QTRY_VERIFY(f.nav.window()->findChild<QWidget *>("pdfPhotoStateSheet"));
    }

    void photoChoicesTagDragSaveAndReset()
    {
        Fixture f;
        f.seed(1);
        f.addWorkPictures(4);
        f.open();
        // Waits for ph3, the last of the four pictures, so that the other tiles can be expected
        // too by the time the test uses them.
        auto openDialog = [&f] {
            f.openPhotos(workUuid(1));
            QTRY_VERIFY(f.nav.window()->findChild<QWidget *>("pdfPhotoTile_ph3"));
        };
        auto tile = [&f](const QString &uuid) { return f.photoTile(uuid); };
        // Reads the stored settings anew at each call. Taking the front entry is enough, as there
        // is a single work here; no entry at all means that the default arrangement applies.
        auto block = [&f]() -> std::optional<PdfTravailPhotoBlock> {
            const PdfBonsaiSettings s =
                PdfBonsaiSettings::fromJson(*BonsaiRepository::instance().getBonsaiPdfSettings(kTree));
            if (s.travailPhotos.empty())
                return std::nullopt;
            return s.travailPhotos.front().second;
        };
        openDialog();
        // Tap → "Avant" on ph2; long press ph0 and drop it on ph2: it lands just before it.
        QTest::mouseClick(tile("ph2"), Qt::LeftButton);
        QTRY_VERIFY(f.nav.window()->findChild<QPushButton *>("pdfPhotoState_before"));
        f.nav.window()->findChild<QPushButton *>("pdfPhotoState_before")->click();
        QTRY_VERIFY(tile("ph0"));
        // The guarded pointer turns null when the tile is destroyed. The test uses that further
        // down to know that the grid has been drawn again.
        QPointer<QWidget> from = tile("ph0");
        QTest::mousePress(from, Qt::LeftButton);
        QTRY_VERIFY(from->graphicsEffect()); // held long enough: the tile fades, the drag is on
        // The release goes to the tile that took the press, as it would with a grabbed mouse, even
        // though the pointer is over another one. The point 10, 10 inside ph2 is therefore carried
        // over screen coordinates into the first tile's own.
        QTest::mouseRelease(from, Qt::LeftButton, {}, from->mapFromGlobal(tile("ph2")->mapToGlobal(QPoint(10, 10))));
        QTRY_VERIFY(!from); // the grid is drawn again in the new order
        f.nav.window()->findChild<QPushButton *>("pdfPhotoSave")->click();
        QTRY_VERIFY(block().has_value());
        // Dropped on ph2, ph0 lands just before it: 0, 1, 2, 3 becomes 1, 0, 2, 3. The state given
        // to ph2 beforehand has to survive the new drawing of the grid.
        QCOMPARE(block()->order, (QStringList{"ph1", "ph0", "ph2", "ph3"}));
        QCOMPARE(block()->before, QStringList{"ph2"});
        QVERIFY(f.work(workUuid(1)).data(PdfWorkListModel::HasPhotosRole).toBool());

        // Back to the default arrangement: the work has no block any more.
        QTRY_VERIFY(!f.nav.window()->findChild<QWidget *>("pdfPhotoChoicesDialog"));
        // The first dialog must be gone by now: openDialog looks for tiles by name and could
        // otherwise find those of the dialog being closed.
        openDialog();
        f.nav.window()->findChild<QPushButton *>("pdfPhotoReset")->click();
        // The reset is followed by a save, and the whole block must then be gone from the
        // settings. A stored copy of the default order would not do.
        f.nav.window()->findChild<QPushButton *>("pdfPhotoSave")->click();
        QTRY_VERIFY(!block().has_value());
    }

    // A picture moved by Alt+Right keeps the keyboard once the grid is
    // drawn again: a second move takes it further, Return opens its choices
    // (it does not press "Annuler"), and the order is kept.
    void movedPictureKeepsTheKeyboard()
    {
        Fixture f;
        f.seed(1);
        f.addWorkPictures(3);
        f.open();
        QVERIFY(QTest::qWaitForWindowActive(f.nav.window()));
        f.works()->setFocus(Qt::TabFocusReason);
        f.works()->setCurrentIndex(f.work(workUuid(1)));
        QTest::keyClick(f.works(), Qt::Key_Return);
        QTRY_VERIFY(f.photoTile("ph0") && f.photoTile("ph0")->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), f.photoTile("ph0"));
        // Everything the move sets going has run before the keyboard is looked at.
        const auto settled = [] {
            for (int i = 0; i < 5; ++i) {
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        };
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::AltModifier);
        settled();
        // Compared once and without retrying, on purpose: after `settled` the keyboard must
        // already be in its place. A retry could hide a moment when another control had it.
        QCOMPARE(QApplication::focusWidget(), f.photoTile("ph0"));
        QVERIFY(f.photoTile("ph0")->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::AltModifier);
        settled();
        QCOMPARE(QApplication::focusWidget(), f.photoTile("ph0"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(f.nav.window()->findChild<QWidget *>("pdfPhotoStateSheet"));
        QVERIFY(f.nav.window()->findChild<QWidget *>("pdfPhotoChoicesDialog"));
        // Escape closes the sheet of states but not the dialog beneath it, and the keyboard
        // returns to ph0. Ctrl+S is sent from there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!f.nav.window()->findChild<QWidget *>("pdfPhotoStateSheet"));
        QTRY_COMPARE(QApplication::focusWidget(), f.photoTile("ph0"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!f.nav.window()->findChild<QWidget *>("pdfPhotoChoicesDialog"));
        const PdfBonsaiSettings stored =
            PdfBonsaiSettings::fromJson(*BonsaiRepository::instance().getBonsaiPdfSettings(kTree));
        // Two moves to the right, traced: ph0, ph1, ph2 becomes ph1, ph0, ph2 and then ph1, ph2,
        // ph0.
        QCOMPARE(stored.travailPhotos.front().second.order, (QStringList{"ph1", "ph2", "ph0"}));
    }

    // Each picture covers its cell, cut as the PDF cuts it, whatever its
    // shape: a wide one leaves no band of ground above or below, a tall one
    // none beside.
    void photoChoicesCoverTheirCells_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << QSize(240, 60) << 1280;
        QTest::newRow("tall") << QSize(40, 200) << 1280;
        QTest::newRow("wide, 600 px") << QSize(240, 60) << 600;
    }
    void photoChoicesCoverTheirCells()
    {
        QFETCH(QSize, picture);
        QFETCH(int, width);
        Fixture f;
        f.seed(1);
        QImage red(picture, QImage::Format_RGB32);
        // One flat colour, so that any pixel that is not red must be bare ground. The picture goes
        // through JPEG and scaling, which shift colours a little, hence the wide limits in `redAt`
        // instead of an exact match.
        red.fill(QColor(220, 20, 20));
        f.addPhoto("ph0", f.putPicture("red.jpg", ImageFixtures::jpeg(red)), "travail", kTree, workUuid(1), 1);
        f.open(width);
        f.openPhotos(workUuid(1));
        QTRY_VERIFY(f.photoTile("ph0") && f.photoTile("ph0")->isVisible());
        QWidget *tile = f.photoTile("ph0");
        // Points inside the rounded corners, near each edge.
        const auto redAt = [tile](int x, int y) {
            const QColor c = tile->grab().toImage().pixelColor(x, y);
            return c.red() > 180 && c.green() < 70 && c.blue() < 70;
        };
        const int w = tile->width(), h = tile->height();
        // The centre is retried because the picture may still be loading when the tile appears.
        // Once it is red the picture is there, and the edges can be checked without waiting.
        QTRY_VERIFY(redAt(w / 2, h / 2));
        // The four points lie three pixels in from the middle of each side: row h - 4 is three
        // above the last one, h - 1. A wide picture fitted whole would leave the top and bottom
        // bare, a tall one the left and right.
        QVERIFY(redAt(w / 2, 3));
        QVERIFY(redAt(w / 2, h - 4));
        QVERIFY(redAt(3, h / 2));
        QVERIFY(redAt(w - 4, h / 2));
        saveScreenshot(&f.nav, QStringLiteral("pdf_photo_choices_cover_") + QTest::currentDataTag());
    }

    // The order tab names each work's category as the grower reads it,
    // never by its stored key.
    void orderTabShowsCategoryLabels()
    {
        Fixture f;
        f.seed(2);
        f.open();
        // Tab 2 is the order tab. Both works of the fixture are in the default selection, so work
        // 1 has a line there without being ticked.
        f.screen->findChild<QTabWidget *>("pdfEditorTabs")->setCurrentIndex(2);
        QWidget *line = f.screen->findChild<QWidget *>("pdfOrderLine_" + workUuid(1));
        QVERIFY(line);
        QStringList texts;
        for (const QLabel *label : line->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY2(texts.contains("Mise en forme"), qPrintable(texts.join(" | ")));
        QVERIFY2(!texts.contains("mise_en_forme"), qPrintable(texts.join(" | ")));
    }

    // Ctrl+F puts the keyboard in the works' search from any tab, bringing
    // their tab forward.
    void ctrlFFindsTheWorksSearch_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("cover") << 0;
        QTest::newRow("interventions") << 1;
        QTest::newRow("order") << 2;
        QTest::newRow("style") << 3;
    }
    void ctrlFFindsTheWorksSearch()
    {
        QFETCH(int, tab);
        Fixture f;
        f.seed(2);
        f.open();
        auto *tabs = f.screen->findChild<QTabWidget *>("pdfEditorTabs");
        tabs->setCurrentIndex(tab);
        auto *search = f.screen->findChild<QLineEdit *>("pdfWorkSearch");
        QVERIFY(search);
        QVERIFY(search->toolTip().contains(QKeySequence(QKeySequence::Find).toString(QKeySequence::NativeText)));
        // The keyboard starts on the tab bar, outside the search field, so the field can hold it
        // afterwards only because the shortcut put it there. For the row "interventions" the tab
        // is already the right one and must simply stay.
        tabs->tabBar()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tabs->tabBar(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), search);
        QCOMPARE(tabs->currentIndex(), 1);
    }

    // The pictures of a work by keyboard: the arrows walk them, Return
    // opens a picture's choices (the current one holding the keyboard), the
    // arrows and Return pick; Ctrl+S stores the arrangement.
    void photoChoicesByKeyboard()
    {
        Fixture f;
        f.seed(1);
        f.addWorkPictures(3);
        f.open();
        f.openPhotos(workUuid(1));
        auto tile = [&f](const QString &uuid) { return f.photoTile(uuid); };
        QTRY_VERIFY(tile("ph2") && tile("ph2")->isVisible());
        tile("ph0")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), tile("ph1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(f.nav.window()->findChild<QWidget *>("pdfPhotoStateSheet"));
        // The sheet opens with the keyboard on the state the picture has now, "normal" for one
        // never touched. One step down therefore reaches "before", without any need to know where
        // the list begins.
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("pdfPhotoState_normal"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("pdfPhotoState_before"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!f.nav.window()->findChild<QWidget *>("pdfPhotoStateSheet"));
        QTRY_COMPARE(QApplication::focusWidget(), tile("ph1"));
        // Picking a state closes the sheet and returns the keyboard to ph1. The choice is checked
        // in the database after Ctrl+S has closed the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!f.nav.window()->findChild<QWidget *>("pdfPhotoChoicesDialog"));
        const PdfBonsaiSettings s =
            PdfBonsaiSettings::fromJson(*BonsaiRepository::instance().getBonsaiPdfSettings(kTree));
        QCOMPARE(s.travailPhotos.front().second.before, QStringList{"ph1"});
    }

    // Alt with the arrows moves the picture holding the keyboard in the
    // order (the dialog stays open), and the order is kept on Ctrl+S.
    void photoChoicesReorderedByKeys()
    {
        Fixture f;
        f.seed(1);
        f.addWorkPictures(3);
        f.open();
        f.openPhotos(workUuid(1));
        auto tile = [&f](const QString &uuid) { return f.photoTile(uuid); };
        QTRY_VERIFY(tile("ph2") && tile("ph2")->isVisible());
        QVERIFY(!f.nav.window()->findChild<QLabel *>("pdfPhotoHelp")->text().contains("Glisser-déposer →"));
        tile("ph0")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), tile("ph0"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), tile("ph0"));
        // Alt+Left moves it back one place; it does not close the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), tile("ph0"));
        QVERIFY(f.nav.window()->findChild<QWidget *>("pdfPhotoChoicesDialog"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!f.nav.window()->findChild<QWidget *>("pdfPhotoChoicesDialog"));
        const PdfBonsaiSettings s =
            PdfBonsaiSettings::fromJson(*BonsaiRepository::instance().getBonsaiPdfSettings(kTree));
        // Two moves right and one left, traced: 0, 1, 2 becomes 1, 0, 2, then 1, 2, 0, then 1, 0,
        // 2 again. Ending on a different order than the first shows that Alt+Left really moved the
        // picture.
        QCOMPARE(s.travailPhotos.front().second.order, (QStringList{"ph1", "ph0", "ph2"}));
    }

    void intFlexesByLargestRemainder_data()
    {
        QTest::addColumn<QList<double>>("weights");
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<int>>("expected");
        // The whole parts, 333 three times, make 999; the missing unit goes to the largest
        // remainder, 0.4, which gives 334.
        QTest::newRow("thirds") << QList<double>{333.4, 333.3, 333.3} << 1000 << QList<int>{334, 333, 333};
        QTest::newRow("dragged to the end") << QList<double>{999, 1} << 1000 << QList<int>{999, 1};
        // Without any weight there is nothing to share out, and each part gets the least it may
        // have, 1. This is the one row whose result does not add up to the target.
        QTest::newRow("no weight") << QList<double>{0, 0} << 1000 << QList<int>{1, 1};
        // The weight of 0.1 would round down to 0, which no part may have. It is raised to 1 and
        // the unit is taken from a large part, so the sum stays 1 + 500 + 499 = 1000.
        QTest::newRow("tiny raised, others give") << QList<double>{0.1, 500, 500} << 1000 << QList<int>{1, 500, 499};
    }
    void intFlexesByLargestRemainder()
    {
        QFETCH(QList<double>, weights);
        QFETCH(int, target);
        QFETCH(QList<int>, expected);
        QCOMPARE(FlexProportionBar::toIntFlexes(weights, target), expected);
    }

    void proportionBarDragAndStepperLimits()
    {
        FlexProportionBar bar(Qt::Horizontal);
        bar.setFlexes({3, 2});
        // The bar works in thousandths of the whole: 3 and 2 out of 5 become 600 and 400.
        QCOMPARE(bar.weights(), (QList<double>{600, 400}));
        QSignalSpy changed(&bar, &FlexProportionBar::changed);
        // A drag of 100 pixels on a bar of 200 is half its length, so 500 units. From 600 that
        // would pass the end; the right part keeps its minimum of 1 and the left one stops at 999.
        QVERIFY(bar.dragDivider(0, 100, 200)); // 500 units: clamped at 1
        QCOMPARE(changed.last().at(0).value<QList<int>>(), (QList<int>{999, 1}));
        FlexProportionBar one(Qt::Horizontal);
        one.setFlexes({4});
        // A single part has no divider, so the drag is refused and reported as such, instead of
        // reaching for a second weight that does not exist.
        QVERIFY(!one.dragDivider(0, 10, 200));

        // The arguments are the value and its limits. A value of 612, far above the maximum of 8,
        // is kept as it came: Plus is disabled, and Minus goes one step to 611 instead of jumping
        // down to 8.
        StepperInt atMin(1, 1, 8), over(612, 1, 8);
        QVERIFY(!atMin.minusButton()->isEnabled());
        QVERIFY(!over.plusButton()->isEnabled());
        QSignalSpy stepped(&over, &StepperInt::changed);
        over.minusButton()->click();
        QCOMPARE(stepped.last().at(0).toInt(), 611);
    }

    void layoutEditorSplitsAndLeavesPotBlocksOfUntouchedLayouts()
    {
        Fixture f;
        f.seed(1);
        f.nav.resize(1280, 900);
        f.nav.push(new ScreenPage("Fiche"));
        f.nav.show();
        const PdfLayoutNode initial = PdfCoverPresets::preset1();
        PdfLayoutNode returned;
        auto *editor = new PdfCoverLayoutEditorScreen(initial, kTree, PdfConfig{}, false);
        // The layout handed back is copied into a local variable, so it can still be compared once
        // the editor has left the screen.
        QObject::connect(editor, &PdfCoverLayoutEditorScreen::layoutReturned,
                         [&returned](const PdfLayoutNode &l) { returned = l; });
        f.nav.push(editor);
        // The view shows no pot block…
        const QString shown = QString::fromStdString(editor->root().toJson().dump());
        QVERIFY(!shown.contains("potInfo") && !shown.contains("potPhoto"));
        // …but leaving without an edit hands back the layout as it came.
        Q_EMIT editor->backRequested();
        // The layout comes back with the pot blocks that the view left out. Handing back the
        // reduced tree would remove them from a layout the grower only looked at.
        QCOMPARE(returned, initial);

        auto *second =
            new PdfCoverLayoutEditorScreen(PdfLayoutNode::row({PdfLayoutNode::block(PdfBlockId::bonsaiInfo, 5),
                                                               PdfLayoutNode::block(PdfBlockId::potInfo)}),
                                           kTree, PdfConfig{}, true);
        f.nav.push(second);
        // Selects the first block by its path, {0}, because the split acts on the selection.
        second->apply(PdfLayoutEdit::select({second->root(), {}}, {0}), false);
        second->findChild<QPushButton *>("pdfLayoutSplitRow")->click();
        // Splitting the block of 5 gives two of 3 and 2, so the row goes from two children to
        // three while the shares of the two halves still add up to 5.
        QCOMPARE(int(second->root().children.size()), 3);
        QCOMPARE(second->root().children[0].flex, 3);
        QCOMPARE(second->root().children[1].flex, 2);
        QTRY_VERIFY_WITH_TIMEOUT(!second->isRendering() && !second->isRenderPending(), 20000);

        // Back after an edit asks: keeping on editing hands nothing back,
        // dropping the edits hands back the layout as it came.
        std::optional<PdfLayoutNode> fromSecond;
        QObject::connect(second, &PdfCoverLayoutEditorScreen::layoutReturned,
                         [&fromSecond](const PdfLayoutNode &l) { fromSecond = l; });
        // The same layout built again, since the editor's own tree has been split by now. It
        // serves as the reference for what dropping the edits must give back.
        const PdfLayoutNode secondInitial = PdfLayoutNode::row(
            {PdfLayoutNode::block(PdfBlockId::bonsaiInfo, 5), PdfLayoutNode::block(PdfBlockId::potInfo)});
        ConfirmDialog::clearQueuedAnswers();
        // The first answer keeps the editor open and nothing may be handed back. The optional is
        // still empty then, which a plain layout could not tell from an empty one.
        ConfirmDialog::queueAnswer(false);
        QTest::mouseClick(second->findChild<QToolButton *>("appBarBack"), Qt::LeftButton);
        QCOMPARE(ConfirmDialog::lastTitle(), "Abandonner les modifications ?");
        QCOMPARE(f.nav.currentPage(), second);
        QVERIFY(!fromSecond);
        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(second->findChild<QToolButton *>("appBarBack"), Qt::LeftButton);
        QTRY_VERIFY(f.nav.currentPage() != second);
        QCOMPARE(fromSecond, std::optional<PdfLayoutNode>(secondInitial));
        ConfirmDialog::clearQueuedAnswers();
    }

    void rendersAreCoalescedAndTapsCycle()
    {
        Fixture f;
        f.seed(1);
        // Every block of the layout below is drawn: a cover and a face.
        for (const QString type : {"cover", "gauche"})
            f.addPhoto(type, f.putPicture(type + ".jpg", ImageFixtures::jpeg(PdfFixture::scene(64, 48, Qt::green))),
                       type, kTree);
        f.nav.resize(1280, 900);
        f.nav.push(new ScreenPage("Fiche"));
        f.nav.show();
        auto *editor = new PdfCoverLayoutEditorScreen(
            PdfLayoutNode::col({PdfLayoutNode::row({PdfLayoutNode::block(PdfBlockId::bonsaiInfo),
                                                    PdfLayoutNode::block(PdfBlockId::coverPhoto)}),
                                PdfLayoutNode::block(PdfBlockId::facesGrid)}),
            kTree, PdfConfig{}, true);
        f.nav.push(editor);
        // The edits below must fall while the first render is running, or there would be nothing
        // to coalesce. The test therefore waits for the start of the render and not for its end.
        QTRY_VERIFY(editor->isRendering());
        // Three changes to the block at path {1} during one render leave a single render pending,
        // made from the last state. The total is thus two renders, not four.
        for (int flex : {2, 3, 4})
            editor->apply(PdfLayoutEdit::setFlex({editor->root(), {1}}, flex));
        QVERIFY(editor->isRenderPending());
        QTRY_VERIFY_WITH_TIMEOUT(editor->renderCount() == 2 && !editor->isRendering(), 30000);
        QTest::qWait(0); // a third render asked would start now
        QVERIFY(!editor->isRendering());
        QCOMPARE(editor->renderCount(), 2);
        QVERIFY(!editor->previewImage().isNull());

        // Block 0.0, then its row, then the root column, then the block again.
        QRectF block;
        for (const auto &[key, r] : editor->boxes())
            if (key == "0.0")
                block = r;
        const QPointF p = block.center();
        QStringList seen;
        // Taps on the same point climb from the innermost block to its containers, and after the
        // root start again at the block. The fourth tap is there to show that return.
        for (int i = 0; i < 4; ++i) {
            editor->tapAt(p);
            seen << PdfLayoutEdit::pathKey(editor->selection());
        }
        QCOMPARE(seen, (QStringList{"0.0", "0", "root", "0.0"}));
    }

    // A tree without face pictures: the page drops the faces' grid and the
    // title takes its place; the frames do the same, so a click on the
    // drawn title selects the title.
    void layoutFramesFollowTheBlocksDrawn()
    {
        Fixture f;
        f.seed(1);
        f.addPhoto("cv", f.putPicture("cv.jpg", ImageFixtures::jpeg(PdfFixture::scene(64, 48, Qt::green))), "cover",
                   kTree);
        f.nav.resize(1280, 900);
        f.nav.push(new ScreenPage("Fiche"));
        f.nav.show();
        auto *editor = new PdfCoverLayoutEditorScreen(
            PdfLayoutNode::col({PdfLayoutNode::row({PdfLayoutNode::block(PdfBlockId::bonsaiInfo),
                                                    PdfLayoutNode::block(PdfBlockId::coverPhoto)}),
                                PdfLayoutNode::block(PdfBlockId::facesGrid),
                                PdfLayoutNode::block(PdfBlockId::coverTitle)}),
            kTree, PdfConfig{}, true);
        f.nav.push(editor);
        QStringList keys;
        QRectF page, title;
        for (const auto &[key, r] : editor->boxes()) {
            keys << key;
            if (key == "root")
                page = r;
            if (key == "2")
                title = r;
        }
        // The faces' grid, at place 1, has no frame, yet the title keeps the key "2". Keys are
        // paths in the layout, not places on the page, so an edit made through a frame still
        // reaches the right node.
        QCOMPARE(keys, (QStringList{"root", "0", "0.0", "0.1", "2"}));
        // Two bands, as on the page: the title's is the lower half.
        QVERIFY(qAbs(title.top() - page.center().y()) < page.height() * 0.02);
        // The point at 55 % of the height lies in the lower of two equal bands. Had the grid kept
        // a third of the page, the same point would fall in the middle band and select it.
        editor->tapAt(QPointF(page.center().x(), page.top() + page.height() * 0.55));
        QCOMPARE(PdfLayoutEdit::pathKey(editor->selection()), QString("2"));
        QTRY_VERIFY_WITH_TIMEOUT(!editor->isRendering() && !editor->isRenderPending(), 20000);
    }

    void guideUsesTheScreensDensityWords()
    {
        ModeEmploiPdfScreen guide;
        QStringList texts;
        for (const QLabel *l : guide.findChildren<QLabel *>())
            texts << l->text();
        // The texts are joined so that the phrases can be searched without knowing which label
        // holds them. The line breaks keep the end of one label from running into the next.
        const QString all = texts.join('\n');
        QVERIFY(all.contains("• densité (Compact / Normal / Large)"));
        QVERIFY(all.contains("→ Passez en densité « Large » ou ajustez les tailles / la mise en page."));
        QVERIFY(!all.contains("aéré\""));
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower sees.
    void screenshots()
    {
        // Reported as skipped, not passed, so that a normal run does not suggest that pictures
        // were taken.
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        {
            // Each part has a scope of its own, so the first navigator and its database are gone
            // before the second seeds the same tree uuid.
            Fixture f;
            f.seed(3);
            f.open(1280);
            auto *tabs = f.screen->findChild<QTabWidget *>("pdfEditorTabs");
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                saveScreenshotAtWidths(&f.nav, QStringLiteral("pdf_editor_tab%1").arg(i), {1280, 600});
            }
            tabs->setCurrentIndex(1);
            auto *period = f.screen->findChild<QComboBox *>("pdfWorkPeriod");
            period->showPopup();
            QTRY_VERIFY(period->view()->isVisible());
            // An opened drop-down is a window of its own, so a picture of the navigator would not
            // contain it. It is taken from the list's window, once the list is visible.
            saveScreenshot(period->view()->window(), QStringLiteral("pdf_editor_period_popup"));
            period->hidePopup();
        }
        {
            Fixture f;
            f.seed(1);
            f.nav.resize(1280, 900);
            f.nav.push(new ScreenPage("Fiche"));
            f.nav.show();
            auto *editor = new PdfCoverLayoutEditorScreen(PdfCoverPresets::preset1(), kTree, PdfConfig{}, true);
            f.nav.push(editor);
            QTRY_VERIFY_WITH_TIMEOUT(!editor->isRendering() && !editor->isRenderPending(), 30000);
            saveScreenshotAtWidths(&f.nav, QStringLiteral("pdf_cover_layout"), {1280, 600});
        }
    }
};

} // namespace ormelune

// Expands to the `main` function that creates the application and runs the slots. The include
// after it brings in the meta-object code, which has to be compiled here because the Q_OBJECT
// class is declared in this source and not in a header.
QTEST_MAIN(ormelune::TestPdfEditorScreen)
#include "test_pdf_editor_screen.moc"
