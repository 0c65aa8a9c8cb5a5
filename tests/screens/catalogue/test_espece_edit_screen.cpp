#include "platform/sqlite_database.h"
#include "repositories/espece_repository.h"
#include "screens/catalogue/espece_edit_screen.h"
#include "storage/database_core.h"
#include "support/screen_words.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>

#include <sqlite3.h>

namespace ormelune {

namespace {

// JSON written with ` for " so that it reads in a test.
QString js(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('`'), QLatin1Char('"'));
}

struct Fixture
{
    TestEnv env;
    QString root = env.initRoot();
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;
    EspeceEditScreen *screen = nullptr;
    std::optional<bool> popped;

    ~Fixture()
    {
        SqliteDatabase::clearFaultsForTesting();
        db.reset();
        DatabaseCore::instance().close();
    }
    void espece(const QVariant &type, const QVariant &description, const QVariant &dataJson,
                const QVariant &nomScientifique = {})
    {
        db->insert("espece",
                   Row{{"uuid", "e1"},
                       {"nom", "Pin"},
                       {"type", type},
                       {"description", description},
                       {"data_json", dataJson},
                       {"nom_scientifique", nomScientifique}});
    }
    void open()
    {
        nav.push(new ScreenPage("Fiche"));
        nav.resize(800, 700);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        screen = new EspeceEditScreen(*EspeceRepository::instance().fetchEspeceByUuid("e1"));
        nav.push(screen, [this](bool result) { popped = result; });
    }
    void clear(const QString &name)
    {
        QWidget *w = screen->findChild<QWidget *>(name);
        if (auto *line = qobject_cast<QLineEdit *>(w))
            line->clear();
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
            plain->clear();
    }
    void save() { QTest::mouseClick(screen->findChild<QToolButton *>("saveEspeceButton"), Qt::LeftButton); }
    QVariant column(const QString &name) { return db->scalar("SELECT " + name + " FROM espece WHERE uuid = 'e1'"); }
};

} // namespace

class TestEspeceEditScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The names and notes these tests give the collection, typed as a grower types them.
        spareGrowerText(QStringLiteral("Conifère d'extérieur"));
    }

    // Going back asks before dropping an edit of any field; an editor left
    // as it opened goes at once and writes nothing.
    void leavingAsksOnlyWhenSomethingChanged_data()
    {
        QTest::addColumn<QString>("field"); // empty: nothing typed
        QTest::newRow("untouched") << "";
        QTest::newRow("a general field") << "field_origine";
        QTest::newRow("the notes") << "field_notes";
        QTest::newRow("a detailed task") << "task_ligature";
    }

    void leavingAsksOnlyWhenSomethingChanged()
    {
        QFETCH(QString, field);
        const bool asks = !field.isEmpty();
        Fixture f;
        f.espece("feuillu", "Un arbre", js("{`nomCommun`:`Pin`}"));
        f.open();
        if (asks) {
            QWidget *w = f.screen->findChild<QWidget *>(field);
            QVERIFY(w);
            w->setFocus();
            QTest::keyClicks(w, "Japon");
        }
        QCOMPARE(f.screen->hasUnsavedEdits(), asks);

        ConfirmDialog::clearQueuedAnswers();
        auto *back = f.screen->findChild<QToolButton *>("appBarBack");
        if (asks) {
            ConfirmDialog::queueAnswer(false); // "Continuer l'édition"
            QTest::mouseClick(back, Qt::LeftButton);
            QCOMPARE(ConfirmDialog::lastTitle(), "Abandonner les modifications ?");
            QCOMPARE(f.nav.currentPage(), f.screen);
        }
        ConfirmDialog::queueAnswer(asks); // taken only by an editor that asks
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_COMPARE(f.popped, std::optional<bool>(false));
        QCOMPARE(ConfirmDialog::lastTitle().isEmpty(), !asks);
        ConfirmDialog::clearQueuedAnswers();
        QCOMPARE(f.column("data_json").toString(), js("{`nomCommun`:`Pin`}"));
        QCOMPARE(f.column("description").toString(), "Un arbre");
    }

    void savingWithoutDataWritesTheNameAndTheType()
    {
        Fixture f;
        f.espece("conifère", {}, {});
        f.open();
        QCOMPARE(f.screen->title(), "Modifier Pin");
        QVERIFY(!f.screen->hadExpertData());
        QVERIFY(f.screen->findChild<QLabel *>("noExpertDataNote")->isVisible());
        QVERIFY(!f.screen->findChild<QLineEdit *>("nomCommunField")->isEnabled());
        f.save();
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.column("data_json").toString(), js("{`nomCommun`:`Pin`,`type`:`conifère`}"));
        QCOMPARE(f.column("type").toString(), "conifère");
        QVERIFY(f.column("description").isNull());
    }

    void emptiedTypeAndNotesClearTheirColumns()
    {
        Fixture f;
        f.espece("feuillu", "Un arbre", js("{`nomCommun`:`Pin`,`nomScientifique`:`Pinus`}"), "Pinus sylvestris");
        f.open();
        QCOMPARE(f.screen->generalText("type"), "feuillu");
        QCOMPARE(f.screen->generalText("notes"), "Un arbre");
        // The scientific-name column is not what the field shows.
        QCOMPARE(f.screen->generalText("nomScientifique"), "Pinus");
        f.clear("field_type");
        f.clear("field_notes");
        f.clear("field_nomScientifique");
        f.save();
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        QVERIFY(f.column("type").isNull());
        QVERIFY(f.column("description").isNull());
        QCOMPARE(f.column("data_json").toString(), js("{`nomCommun`:`Pin`}"));
        QCOMPARE(f.column("nom_scientifique").toString(), "Pinus sylvestris");
    }

    void fieldsComeFromTheStoredSheetAndUnknownKeysSurviveASave()
    {
        Fixture f;
        f.espece("  ", {},
                 js("{`nomCommun`:`Ancien`,`origine`:`  Japon `,`rusticite`:-15,`type`:`Conifère d'extérieur`,")
                     + js("`notes`:`Pack`,`source`:`pack_v2`,`calendrierEntretien`:{`taille`:`  Juin  `,`zz`:`x`},")
                     + js("`tachesDetaillees`:{`jinShari`:`Oui`,`astuce`:`Pincer`}}"));
        f.open();
        QVERIFY(f.screen->hadExpertData());
        QVERIFY(!f.screen->findChild<QLabel *>("noExpertDataNote")->isVisible());
        QCOMPARE(f.screen->generalText("origine"), "Japon");
        QCOMPARE(f.screen->generalText("rusticite"), "");
        QCOMPARE(f.screen->generalText("type"), "Conifère d'extérieur"); // the column is blank
        QCOMPARE(f.screen->generalText("notes"), "Pack");
        QCOMPARE(f.screen->calendarText("taille"), "  Juin  ");
        QCOMPARE(f.screen->taskText("jinShari"), "Oui");
        QTest::keyClicks(f.screen->findChild<QPlainTextEdit *>("task_ligature"), "Aluminium");
        f.save();
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(
            f.column("data_json").toString(),
            js("{`nomCommun`:`Pin`,`origine`:`Japon`,`type`:`Conifère d'extérieur`,`notes`:`Pack`,`source`:`pack_v2`,")
                + js("`calendrierEntretien`:{`taille`:`Juin`,`zz`:`x`},")
                + js("`tachesDetaillees`:{`ligature`:`Aluminium`,`jinShari`:`Oui`,`astuce`:`Pincer`}}"));
        QCOMPARE(f.column("type").toString(), "Conifère d'extérieur");
        QCOMPARE(f.column("description").toString(), "Pack");
    }

    void unreadableSheetOpensEmptyAndIsReplaced()
    {
        Fixture f;
        f.espece("tropical", {}, "{pas du json");
        f.open();
        QVERIFY(!f.screen->hadExpertData());
        QVERIFY(f.env.log().hasAnywhere("⚠️ Erreur de parsing dataJson pour espece e1: "));
        QCOMPARE(f.screen->generalText("type"), "tropical");
        f.save();
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.column("data_json").toString(), js("{`nomCommun`:`Pin`,`type`:`tropical`}"));
    }

    // A stored value longer than a line takes is shown whole in a field of
    // several lines, and saved whole.
    void aLongValueComesBackWhole()
    {
        Fixture f;
        const QString longText(100000, QLatin1Char('a'));
        f.espece({}, {}, (js("{`famille`:`%1`}")).arg(longText));
        f.open();
        auto *field = f.screen->findChild<QPlainTextEdit *>("field_famille");
        QVERIFY(field);
        QCOMPARE(field->toPlainText(), longText);
        f.save();
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.column("data_json").toString(), (js("{`nomCommun`:`Pin`,`famille`:`%1`}")).arg(longText));
    }

    // A paste longer than a line takes is bounded, never half an emoji, and
    // the grower is told where a long text goes.
    void aLongPasteIsBoundedAndSaid()
    {
        Fixture f;
        f.espece({}, {}, {});
        f.open();
        auto *field = f.screen->findChild<QLineEdit *>("field_famille");
        QVERIFY(field);
        field->setFocus();
        QTest::keyClicks(field, "U");
        QString pasted;
        for (int i = 0; i < 2000; ++i)
            pasted += QStringLiteral("🌳");
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        const QString kept = field->text();
        QVERIFY2(kept.size() <= 500 && kept.size() > 400, qPrintable(QString::number(kept.size())));
        QVERIFY(!kept.back().isHighSurrogate());
        QCOMPARE(kept, "U" + pasted.left(kept.size() - 1));
        QVERIFY(
            SnackBar::find(f.screen)->text().startsWith("⚠️ « Famille » tient sur une ligne : 500 caractères"));
        saveScreenshotAtWidths(&f.nav, QStringLiteral("espece_edit_long_paste"));
        f.save();
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.column("data_json").toString(), (js("{`nomCommun`:`Pin`,`famille`:`%1`}")).arg(kept));
    }

    void aFailedSaveKeepsTheEditorOpen()
    {
        Fixture f;
        f.espece("feuillu", {}, {});
        f.open();
        f.screen->findChild<QLineEdit *>("field_famille")->insert("Ulmacées");
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, "UPDATE");
        f.save();
        QVERIFY(!f.popped);
        QVERIFY(SnackBar::find(f.screen)->text().startsWith("Erreur lors de la sauvegarde : "));
        QVERIFY(f.column("data_json").isNull());
        QCOMPARE(f.screen->generalText("famille"), "Ulmacées");
        f.save();
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.column("data_json").toString(), js("{`nomCommun`:`Pin`,`famille`:`Ulmacées`,`type`:`feuillu`}"));
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower sees.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        Fixture f;
        f.espece("conifère", "Pin à cinq aiguilles, rustique.", QVariant(), "Pinus parviflora");
        f.open();
        saveScreenshotAtWidths(&f.nav, QStringLiteral("espece_edit"), {1280, 600});
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestEspeceEditScreen)
#include "test_espece_edit_screen.moc"
