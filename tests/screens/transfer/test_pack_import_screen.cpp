#include "platform/pickers.h"
#include "platform/sqlite_database.h"
#include "screens/transfer/pack_import_screen.h"
#include "storage/database_core.h"
#include "support/legibility.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QtTest>

namespace ormelune {

namespace {

const QByteArray kSamplePack = R"({"pack_id": "pack_test", "version": "2.0", "date": "2024-03", "especes": [
  {"uuid": "l-pin", "nom": "Pin noir", "nom_scientifique": "Pinus thunbergii"},
  {"uuid": "l-orme", "nom": "Orme", "type": "Semi-persistant"},
  {"uuid": "p-erable", "nom": "erable du japon", "nom_scientifique": "Acer palmatum", "type": "Caduc"},
  {"uuid": "p-ficus", "nom": "Ficus"},
  {"uuid": "p-shimpaku", "nom": "Shimpaku", "nom_scientifique": "juniperus  chinensis"},
  {"uuid": "p-buis", "nom": "Buis", "nom_scientifique": "Buxus sempervirens", "data_json": {"arrosage": "modéré"}},
  {"uuid": "p-olivier", "nom": "Olivier"},
  {"uuid": "p-blanc", "nom": "  "}
]})";

// Shown, or about to be: a widget just added to a shown layout is shown
// from the event loop, so only a hide() asked for counts.
bool shownIn(const QWidget *w, const QWidget *top)
{
    for (; w && w != top; w = w->parentWidget())
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return false;
    return w == top;
}

struct Fixture
{
    TestEnv env;
    QString root = env.initRoot();
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;
    PackImportScreen *screen = nullptr;

    explicit Fixture(int width = 1000)
    {
        ConfirmDialog::clearQueuedAnswers();
        Pickers::clearQueuedAnswers();
        db->execute("DELETE FROM espece");
        espece("l-pin", "Pin noir", "Pinus thunbergii");
        espece("l-orme", "Orme", {}, "Caduc");
        espece("l-erable", "Érable du Japon", "Acer palmatum");
        espece("l-ficus", "Ficus");
        espece("l-genevrier", "Genévrier", "Juniperus chinensis");
        db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Momiji"}, {"espece", "Érable"}, {"espece_uuid", "l-erable"}});
        db->insert("photo", Row{{"uuid", "ph1"}, {"path", "photos/especes/e.jpg"}, {"espece_uuid", "l-erable"}});
        nav.push(new ScreenPage("Réglages"));
        nav.resize(width, 800);
        nav.show();
        [this] { QVERIFY(QTest::qWaitForWindowExposed(&nav)); }();
        screen = new PackImportScreen;
        nav.push(screen);
        QCoreApplication::processEvents();
    }
    ~Fixture()
    {
        ConfirmDialog::clearQueuedAnswers();
        Pickers::clearQueuedAnswers();
        db.reset();
        DatabaseCore::instance().close();
    }
    void espece(const QString &uuid, const QString &nom, const QVariant &sci = {}, const QVariant &type = {})
    {
        db->insert("espece", Row{{"uuid", uuid}, {"nom", nom}, {"nom_scientifique", sci}, {"type", type}});
    }
    QString writePack(const QByteArray &text, const QString &name = "pack.json")
    {
        return TestEnv::writeFile(env.home() + "/Téléchargements/" + name, text);
    }
    // The grower picks `path` in the file dialog (absent: cancels it).
    void pick(const std::optional<QString> &path)
    {
        Pickers::queueAnswer(path ? std::optional<QStringList>(QStringList{*path}) : std::nullopt);
        const qsizetype asked = Pickers::requestsSeen().size();
        click(screen, "pickFileButton");
        QTRY_VERIFY(Pickers::requestsSeen().size() > asked);
        // The analysis runs on a worker: a large pack on a busy machine may
        // take longer than QTRY's usual five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!isShown("analysingRow") && button("pickFileButton")->isEnabled(), 60000);
    }
    QPushButton *button(const QString &name, QWidget *in = nullptr) const
    {
        for (QPushButton *b : (in ? in : screen)->findChildren<QPushButton *>(name))
            if (shownIn(b, screen))
                return b;
        return nullptr;
    }
    void click(QWidget *in, const QString &name)
    {
        QPushButton *b = button(name, in);
        QVERIFY2(b, qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    bool isShown(const QString &name) const
    {
        QWidget *w = screen->findChild<QWidget *>(name);
        return shownIn(w, screen);
    }
    QString text(const QString &name) const
    {
        for (QLabel *l : screen->findChildren<QLabel *>(name))
            if (shownIn(l, screen))
                return l->text();
        return {};
    }
    QWidget *tile(const char *kind, const char *property, const QString &uuid) const
    {
        for (QWidget *w : screen->findChildren<QWidget *>(kind))
            if (shownIn(w, screen) && w->property(property).toString() == uuid)
                return w;
        return nullptr;
    }
    QWidget *openTile(const char *kind, const char *property, const QString &uuid)
    {
        QWidget *t = tile(kind, property, uuid);
        if (t && !shownIn(t->findChild<QWidget *>("tileDetails"), t))
            QTest::mouseClick(t->findChild<QPushButton *>("tileHeader"), Qt::LeftButton);
        return t;
    }
    QString snack()
    {
        SnackBar *bar = SnackBar::find(&nav);
        return bar ? bar->text() : QString();
    }
    // The question shown over the page, once it is.
    QWidget *question() const
    {
        for (QWidget *d : nav.window()->findChildren<QWidget *>("confirmDialog"))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    int questionsShown() const
    {
        int n = 0;
        for (QWidget *d : nav.window()->findChildren<QWidget *>("confirmDialog"))
            n += d->isVisible() ? 1 : 0;
        return n;
    }
    // Answers the question over the page as the grower would.
    void answer(bool yes)
    {
        QTRY_VERIFY(question());
        QTest::mouseClick(question()->findChild<QPushButton *>(yes ? "confirmDialogYes" : "confirmDialogNo"),
                          Qt::LeftButton);
    }
    int count(const QString &sql) { return db->scalar(sql).toInt(); }
    qint64 especeCount() { return db->scalar("SELECT COUNT(*) FROM espece").toLongLong(); }
};

} // namespace

class TestPackImportScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    void growerSettlesEachGroup()
    {
        Fixture f;
        QCOMPARE(f.button("pickFileButton")->text(), QString("Choisir un fichier"));
        QVERIFY(!f.isShown("resultSection") && !f.isShown("pickedFileBox"));

        f.pick(f.writePack(kSamplePack));
        QCOMPARE(Pickers::requestsSeen().last().extensions, QStringList{"json"});
        QCOMPARE(f.text("pickedFileName"), QString("pack.json"));
        QCOMPARE(f.button("pickFileButton")->text(), QString("Changer de fichier"));
        QCOMPARE(f.text("packTitle"), QString("Pack : pack_test"));
        QCOMPARE(f.text("packVersion"), QString("Version 2.0 — 2024-03 — 7 espèces"));
        QCOMPARE(f.text("packSkipped"), QString("1 entrée ignorée : uuid ou nom absent, vide ou illisible."));
        QCOMPARE(f.text("toAddHeaderTitle"), QString("À ajouter (2)"));
        QCOMPARE(f.text("matchesHeaderTitle"), QString("Déjà présentes (2)"));
        QCOMPARE(f.text("candidatesHeaderTitle"), QString("À examiner — noms proches (3)"));
        QVERIFY(!f.isShown("emptyCard"));
        saveScreenshot(&f.nav, QStringLiteral("pack_import_%1").arg(f.nav.width()));

        // White reads at 4.5:1 on the green of the import.
        const double onImport =
            Legibility::paintedTextContrast(f.screen->findChild<QPushButton *>("importAdditionsButton"));
        QVERIFY2(onImport >= 4.5, qPrintable(QString("import %1:1").arg(onImport)));

        // The bulk import: "Annuler" writes nothing, "Importer" adds both.
        const qint64 before = f.especeCount();
        ConfirmDialog::queueAnswer(false);
        f.click(f.screen, "importAdditionsButton");
        QCOMPARE(
            ConfirmDialog::lastQuestion(),
            QString("Ajouter 2 espèces depuis le pack « pack_test » ?\n\nAucune espèce existante ne sera modifiée."));
        QCoreApplication::processEvents();
        QCOMPARE(f.especeCount(), before);
        ConfirmDialog::queueAnswer(true);
        f.click(f.screen, "importAdditionsButton");
        QTRY_COMPARE(f.snack(), QString("2 espèces importées avec succès."));
        QCOMPARE(
            f.count("SELECT COUNT(*) FROM espece WHERE uuid IN ('p-buis', 'p-olivier') AND source_pack = 'pack_test'"),
            2);
        QTRY_COMPARE(f.text("matchesHeaderTitle"), QString("Déjà présentes (4)"));
        QVERIFY(!f.button("importAdditionsButton"));
        QCOMPARE(f.tile("matchTile", "speciesUuid", "p-buis")->findChild<QLabel *>("matchChip")->text(),
                 QString("Identique"));

        // A match with a difference is brought up to the pack.
        QWidget *orme = f.openTile("matchTile", "speciesUuid", "l-orme");
        QCOMPARE(orme->findChild<QLabel *>("matchChip")->text(), QString("Différences"));
        // The field goes by its name on the sheet, not its stored key.
        QStringList labels;
        for (QLabel *label : orme->findChildren<QLabel *>())
            labels << label->text();
        QVERIFY2(labels.contains("Type") && !labels.contains("type"), qPrintable(labels.join(" | ")));
        ConfirmDialog::queueAnswer(true);
        f.click(orme, "applyPackDataButton");
        QVERIFY(ConfirmDialog::lastQuestion().contains("Champs mis à jour : Type."));
        QTRY_COMPARE(f.snack(), QString("« Orme » mis à jour depuis le pack."));
        QCOMPARE(f.db->scalar("SELECT type FROM espece WHERE uuid = 'l-orme'").toString(), QString("Semi-persistant"));
        // The tile stays open after the new analysis, now without differences.
        QTRY_VERIFY(f.tile("matchTile", "speciesUuid", "l-orme"));
        QCOMPARE(f.tile("matchTile", "speciesUuid", "l-orme")->findChild<QLabel *>("matchChip")->text(),
                 QString("Identique"));

        // A candidate by common name adopts the pack's uuid with its tree and photo.
        QWidget *erable = f.openTile("candidateTile", "packUuid", "p-erable");
        const double onMerge =
            Legibility::paintedTextContrast(erable->findChild<QPushButton *>("mergeCandidateButton"));
        QVERIFY2(onMerge >= 4.5, qPrintable(QString("merge %1:1").arg(onMerge)));
        ConfirmDialog::queueAnswer(false);
        f.click(erable, "mergeCandidateButton");
        QCoreApplication::processEvents();
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece WHERE uuid = 'l-erable'"), 1);
        ConfirmDialog::queueAnswer(true);
        f.click(erable, "mergeCandidateButton");
        QTRY_COMPARE(f.snack(), QString("« erable du japon » fusionné avec l’UUID canonique du pack."));
        QCOMPARE(f.db->scalar("SELECT espece_uuid FROM bonsai WHERE uuid = 'b1'").toString(), QString("p-erable"));
        QCOMPARE(f.db->scalar("SELECT espece_uuid FROM photo WHERE uuid = 'ph1'").toString(), QString("p-erable"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece WHERE uuid = 'l-erable'"), 0);
        QTRY_COMPARE(f.text("candidatesHeaderTitle"), QString("À examiner — noms proches (2)"));

        // Kept apart under its own name: a new species.
        ConfirmDialog::queueAnswer(true);
        f.click(f.openTile("candidateTile", "packUuid", "p-shimpaku"), "keepSeparateButton");
        QTRY_COMPARE(f.snack(), QString("« Shimpaku » importé séparément."));
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece WHERE uuid = 'p-shimpaku'"), 1);

        // Kept apart under a name already taken: nothing can be written, and
        // the grower is told so instead of a success.
        const qint64 beforeFicus = f.especeCount();
        ConfirmDialog::queueAnswer(true);
        f.click(f.openTile("candidateTile", "packUuid", "p-ficus"), "keepSeparateButton");
        QTRY_COMPARE(f.snack(),
                     QString("Erreur lors de l’import : « Ficus » n’a pas été ajouté, une espèce porte déjà ce "
                             "nom ou cet identifiant."));
        QCOMPARE(f.especeCount(), beforeFicus);
        QVERIFY(f.tile("candidateTile", "packUuid", "p-ficus"));
    }

    // While one tile's action runs, no other tile can start one.
    // A pack chosen by keys: once analysed, the keyboard is back on the
    // button that chose it, never on the arrow nor on the page itself.
    void packChosenByKeysKeepsTheKeyboard()
    {
        Fixture f;
        Pickers::queueAnswer(QStringList{f.writePack(kSamplePack)});
        QPushButton *pick = f.button("pickFileButton");
        pick->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pick, Qt::Key_Space);
        QTRY_VERIFY(!f.isShown("analysingRow") && f.button("pickFileButton")->isEnabled());
        QCOMPARE(f.text("packTitle"), QString("Pack : pack_test"));
        QTRY_COMPARE(QApplication::focusWidget(), f.button("pickFileButton"));
    }

    // The same with the window away while the file dialog is open, as a
    // window manager does: the button turned off meanwhile hands the window's
    // keyboard to the arrow unseen; once the window is back, the keyboard is
    // on the button again, not on "←".
    void packChosenWhileTheWindowIsAwayKeepsTheKeyboard()
    {
        Fixture f;
        QWidget *window = f.button("pickFileButton")->window();
        QVERIFY(QTest::qWaitForWindowActive(window));
        Pickers::queueAnswer(QStringList{f.writePack(kSamplePack)});
        QPushButton *pick = f.button("pickFileButton");
        pick->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), pick);
        QApplication::setActiveWindow(nullptr);
        QTest::keyClick(pick, Qt::Key_Space);
        QTRY_VERIFY(!f.isShown("analysingRow") && f.button("pickFileButton")->isEnabled());
        QCOMPARE(f.text("packTitle"), QString("Pack : pack_test"));
        QApplication::setActiveWindow(window);
        QTRY_VERIFY(window->isActiveWindow());
        QTRY_VERIFY2(QApplication::focusWidget() == f.button("pickFileButton"),
                     qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none"));
        // The next Tab goes on from there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != f.button("pickFileButton"));
        QVERIFY(QApplication::focusWidget()->objectName() != "appBarBack");
    }

    void oneActionAtATime_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 600;
    }
    void oneActionAtATime()
    {
        QFETCH(int, width);
        Fixture f(width);
        f.pick(f.writePack(kSamplePack));
        QWidget *erable = f.openTile("candidateTile", "packUuid", "p-erable");
        const double onMerge =
            Legibility::paintedTextContrast(erable->findChild<QPushButton *>("mergeCandidateButton"));
        QVERIFY2(onMerge >= 4.5, qPrintable(QString("merge %1:1").arg(onMerge)));
        QWidget *ficus = f.openTile("candidateTile", "packUuid", "p-ficus");
        QWidget *orme = f.openTile("matchTile", "speciesUuid", "l-orme");
        saveScreenshot(&f.nav, QStringLiteral("pack_import_before_%1").arg(f.nav.width()));
        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(f.button("mergeCandidateButton", erable), Qt::LeftButton);
        // Before the event loop runs the merge.
        QVERIFY(!f.button("mergeCandidateButton", erable));
        QVERIFY(!f.button("keepSeparateButton", ficus)->isEnabled());
        QVERIFY(!f.button("applyPackDataButton", orme)->isEnabled());
        QVERIFY(f.button("importAdditionsButton")->isEnabled());
        // A click that reaches another tile meanwhile asks nothing.
        ConfirmDialog::clearQueuedAnswers();
        f.button("keepSeparateButton", ficus)->click();
        QCOMPARE(ConfirmDialog::lastQuestion(), QString());
        // The page as it stands while the step waits its turn: drawn at once,
        // as letting the event loop run would run the step.
        if (screenshotsWanted()) {
            const QString shots = qEnvironmentVariable("ORMELUNE_SCREENSHOTS");
            QDir().mkpath(shots);
            QVERIFY(f.nav.grab().save(QStringLiteral("%1/pack_import_working_%2.png").arg(shots).arg(f.nav.width())));
        }
        QTRY_COMPARE(f.snack(), QString("« erable du japon » fusionné avec l’UUID canonique du pack."));
        QVERIFY(!f.question());
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece WHERE uuid = 'p-ficus'"), 0);
        QVERIFY(f.button("keepSeparateButton", f.tile("candidateTile", "packUuid", "p-ficus"))->isEnabled());
        saveScreenshot(&f.nav, QStringLiteral("pack_import_after_%1").arg(f.nav.width()));
    }

    // Each action's question leaves the click that asked it: the page keeps
    // answering under it, a second click asks nothing more, "Annuler" writes
    // nothing, and once "yes" is given a further click while the step runs
    // starts nothing either.
    void questionIsAskedOnceAndWaitsForItsAnswer_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("tile"); // kind, property and uuid of the tile that holds it
        QTest::addColumn<QString>("changed");  // a count that goes from 0 to 1 once the step is done
        QTest::newRow("additions") << "importAdditionsButton" << QStringList()
                                   << "SELECT COUNT(*) = 2 FROM espece WHERE uuid IN ('p-buis', 'p-olivier')";
        QTest::newRow("update") << "applyPackDataButton" << QStringList{"matchTile", "speciesUuid", "l-orme"}
                                << "SELECT COUNT(*) FROM espece WHERE uuid = 'l-orme' AND type = 'Semi-persistant'";
        QTest::newRow("merge") << "mergeCandidateButton" << QStringList{"candidateTile", "packUuid", "p-erable"}
                               << "SELECT COUNT(*) FROM bonsai WHERE espece_uuid = 'p-erable'";
        QTest::newRow("separate") << "keepSeparateButton" << QStringList{"candidateTile", "packUuid", "p-shimpaku"}
                                  << "SELECT COUNT(*) FROM espece WHERE uuid = 'p-shimpaku'";
    }
    void questionIsAskedOnceAndWaitsForItsAnswer()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, tile);
        QFETCH(QString, changed);
        Fixture f;
        f.pick(f.writePack(kSamplePack));
        const auto pressed = [&]() -> QPushButton * {
            QWidget *in = tile.isEmpty() ? nullptr : f.openTile(tile[0].toUtf8(), tile[1].toUtf8(), tile[2]);
            return f.button(button, in);
        };
        const qint64 before = f.especeCount();

        // The question is open while the click has already returned.
        bool clickReturned = false;
        bool openBeforeReturn = false;
        QTimer::singleShot(0, &f.nav, [&] {
            if (!clickReturned && f.question()) {
                openBeforeReturn = true;
                f.answer(false); // let a click held under the question go
            }
        });
        QPushButton *b = pressed();
        QVERIFY(b);
        b->click();
        clickReturned = true;
        QVERIFY2(!openBeforeReturn, "the click waited for the answer");
        QTRY_VERIFY(f.question());
        // A second click (a key repeat, a double click) asks nothing more.
        b->click();
        QCoreApplication::processEvents();
        QCOMPARE(f.questionsShown(), 1);
        f.answer(false);
        QTRY_VERIFY(!f.question());
        QCOMPARE(f.especeCount(), before);
        QCOMPARE(f.count(changed), 0);

        // "Yes": the step runs once, and a click meanwhile starts nothing.
        pressed()->click();
        f.answer(true);
        ConfirmDialog::clearQueuedAnswers();
        if (QPushButton *again = pressed())
            again->click();
        QCOMPARE(ConfirmDialog::lastQuestion(), QString());
        QTRY_COMPARE(f.count(changed), 1);
        QTRY_VERIFY(!f.snack().isEmpty());
        QVERIFY(!f.question());
    }

    void failuresLeaveThePage_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("not json") << QByteArray("pas du json") << "Le fichier sélectionné n’est pas un JSON valide.";
        QTest::newRow("no especes") << QByteArray(R"({"pack_id": "x"})")
                                    << "Format invalide : la clé « especes » est absente ou incorrecte.";
        QTest::newRow("wrong type") << QByteArray(R"({"especes": [{"uuid": "a", "nom": "A", "description": 4}]})")
                                    << "Erreur lors de l’analyse : Pack invalide : « description » n’est pas un texte.";
    }
    void failuresLeaveThePage()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        Fixture f;
        const qint64 before = f.especeCount();
        f.pick(f.writePack(text));
        QCOMPARE(f.text("errorText"), error);
        QVERIFY(!f.isShown("resultSection"));
        saveScreenshot(&f.nav,
                       QStringLiteral("pack_import_error_%1_%2").arg(QTest::currentDataTag()).arg(f.nav.width()));
        QCOMPARE(f.especeCount(), before);
    }

    // A file that cannot be read is told in French, with no "❌" inside the
    // sentence and nothing of the system's own words.
    void unreadablePackIsToldInFrench()
    {
        Fixture f;
        const QString missing = f.env.home() + "/absent.json";
        f.pick(missing);
        QCOMPARE(
            f.text("errorText"),
            QString("Erreur lors de l’analyse : Impossible de lire « %1 » : le fichier est introuvable.").arg(missing));
        const QString folder = f.env.home() + "/dossier.json";
        QVERIFY(QDir().mkpath(folder));
        f.pick(folder);
        QCOMPARE(f.text("errorText"),
                 QString("Erreur lors de l’analyse : Impossible de lire « %1 » : c’est un dossier.").arg(folder));
    }

    void emptyPackAndCancelledPick()
    {
        Fixture f;
        f.pick(f.writePack(
            R"({"pack_id": "vide", "especes": [{"uuid": "", "nom": "X"}, {"uuid": "a", "nom": "\u0301"}]})"));
        QVERIFY(f.isShown("emptyCard"));
        saveScreenshot(&f.nav, QStringLiteral("pack_import_empty_%1").arg(f.nav.width()));
        QCOMPARE(f.text("packVersion"), QString("Version 1.0 — 0 espèce"));
        QCOMPARE(f.text("packSkipped"), QString("2 entrées ignorées : uuid ou nom absent, vide ou illisible."));

        // Cancelling keeps the file but drops its analysis.
        f.pick(std::nullopt);
        QVERIFY(!f.isShown("resultSection") && !f.isShown("errorCard"));
        QCOMPARE(f.text("pickedFileName"), QString("pack.json"));
        QCOMPARE(f.button("pickFileButton")->text(), QString("Changer de fichier"));

        f.pick(QString());
        QCOMPARE(f.text("errorText"), QString("Impossible de lire le chemin du fichier."));
    }

    // A failed action keeps the previous result on the page.
    void failedUpdateIsReported()
    {
        Fixture f;
        f.pick(f.writePack(R"({"especes": [{"uuid": "l-orme", "nom": "Ficus"}]})"));
        ConfirmDialog::queueAnswer(true);
        f.click(f.openTile("matchTile", "speciesUuid", "l-orme"), "applyPackDataButton");
        QTRY_COMPARE(f.snack(),
                     QString("Erreur lors de la mise à jour : Une autre espèce porte déjà le nom « Ficus »."));
        QCOMPARE(f.db->scalar("SELECT nom FROM espece WHERE uuid = 'l-orme'").toString(), QString("Orme"));
        QVERIFY(f.tile("matchTile", "speciesUuid", "l-orme"));
    }

    // The species came in by another way after the analysis: the import
    // writes nothing and says so.
    void bulkImportWritingNothingIsAFailure()
    {
        Fixture f;
        f.pick(f.writePack(R"({"pack_id": "p", "especes": [{"uuid": "n1", "nom": "Nouvelle"}]})"));
        f.espece("n1", "Nouvelle");
        ConfirmDialog::queueAnswer(true);
        f.click(f.screen, "importAdditionsButton");
        QTRY_COMPARE(f.snack(),
                     QString("Erreur lors de l’import : aucune espèce n’a été ajoutée, leurs identifiants ou "
                             "leurs noms existent déjà dans votre base."));
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece WHERE uuid = 'n1' AND source_pack IS NULL"), 1);
    }

    // A pack of ten thousand species: the page lists the first ones and
    // counts the rest, and the import takes them all.
    void tenThousandSpecies()
    {
        Fixture f;
        QByteArray pack = R"({"pack_id": "grand", "especes": [)";
        for (int i = 0; i < 10000; ++i)
            pack += QStringLiteral(R"(%1{"uuid": "g-%2", "nom": "Espèce %2"})").arg(i ? "," : "").arg(i).toUtf8();
        pack += "]}";
        f.pick(f.writePack(pack));
        QCOMPARE(f.button("importAdditionsButton")->text(), QString("Importer 10\u202F000 espèces"));
        QCOMPARE(f.screen->findChildren<QWidget *>("toAddLine").size(), PackImportScreen::kShownPerSection);
        QCOMPARE(f.text("sectionMore"), QString("… et 9800 autres, listées quand celles-ci seront réglées."));
        ConfirmDialog::queueAnswer(true);
        f.click(f.screen, "importAdditionsButton");
        // The import and the analysis after it run on a worker: on a busy
        // machine they may take longer than QTRY's usual five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), QString("10\u202F000 espèces importées avec succès."), 60000);
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece WHERE source_pack = 'grand'"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.text("matchesHeaderTitle"), QString("Déjà présentes (10000)"), 60000);
    }

    // Every group with a tile of each kind open, at both widths; the
    // pictures are saved when ORMELUNE_SCREENSHOTS is set.
    void looks_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 600;
    }
    void looks()
    {
        QFETCH(int, width);
        Fixture f(width);
        // A real uuid is the widest value a candidate shows.
        const QString uuid = "3f0c6a52-8d8e-4c3b-9a57-0d1f6b2e7c41";
        f.pick(f.writePack(QByteArray(kSamplePack).replace("p-erable", uuid.toUtf8()),
                           "especes_officielles_bonsai_2024_version_complete_avec_fiches.json"));
        f.openTile("matchTile", "speciesUuid", "l-orme");
        QWidget *erable = f.openTile("candidateTile", "packUuid", uuid);
        const auto uuidLabel = [erable, uuid]() -> QLabel * {
            for (QLabel *l : erable->findChildren<QLabel *>())
                if (l->text() == uuid)
                    return l;
            return nullptr;
        };
        // Laid out from the event loop, the tile gives the uuid its whole width.
        QTRY_VERIFY(uuidLabel() && uuidLabel()->width() >= uuidLabel()->fontMetrics().horizontalAdvance(uuid));
        saveScreenshot(&f.nav, QStringLiteral("pack_import_%1").arg(f.nav.width()));
        auto *scroll = f.screen->findChild<QScrollArea *>("packImportScroll");
        saveScreenshot(scroll->widget(), QStringLiteral("pack_import_whole_%1").arg(scroll->widget()->width()));
        // Nothing is wider than the window.
        QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
        for (const char *name : {"mergeCandidateButton", "keepSeparateButton", "applyPackDataButton"})
            QVERIFY(f.button(name)->width() > f.button(name)->fontMetrics().horizontalAdvance(f.button(name)->text()));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestPackImportScreen)
#include "test_pack_import_screen.moc"
