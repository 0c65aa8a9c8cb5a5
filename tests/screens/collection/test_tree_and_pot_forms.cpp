#include "screens/collection/tree_and_pot_forms.h"

#include "storage/text_bounds.h"
#include "support/screenshots.h"
#include "widgets/labelled_field.h"
#include "widgets/overlay_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <memory>

namespace ormelune {

namespace {

// What the tree form and the pot form are called by where they share a
// scenario: their widgets, their row, and the texts they show.
struct FormKind
{
    QString table;
    const char *nameEdit;
    const char *saveButton;
    const char *photoBox;
    QString folderPrefix; // "<prefix><uuid>_<name>" under photos/
    QString savedWithPicture;
};

const FormKind kTree{"bonsai",         "bonsaiNameEdit", "bonsaiSaveButton",
                     "bonsaiPhotoBox", "bonsai_",        "💾 Bonsaï enregistré avec succès"};
const FormKind kPot{"pot", "potNameEdit", "potSaveButton", "potPhotoBox", "pot_", "🏺 Pot enregistré avec succès"};

// One of the two forms, driven the same way.
struct AnyForm
{
    explicit AnyForm(const QString &table)
    {
        if (table == kTree.table)
            tree = std::make_unique<TreeForm>();
        else
            pot = std::make_unique<PotForm>();
    }
    FormFixture &f() { return tree ? static_cast<FormFixture &>(*tree) : *pot; }
    const FormKind &kind() const { return tree ? kTree : kPot; }
    void add(const QString &uuid, const QString &nom, const Row &more = {})
    {
        tree ? tree->addTree(uuid, nom, more) : pot->addPot(uuid, nom, more);
    }
    void open(const std::optional<QString> &uuid = std::nullopt) { tree ? tree->open(uuid) : pot->open(uuid); }
    ScreenPage *screen() const
    {
        return tree ? static_cast<ScreenPage *>(tree->screen) : static_cast<ScreenPage *>(pot->screen);
    }
    std::optional<bool> popped() const { return tree ? tree->popped : pot->popped; }
    void save() { f().click(kind().saveButton); }
    // The complaint shown under the name field.
    QString nameError()
    {
        for (QWidget *w = f().find<QLineEdit>(kind().nameEdit); w; w = w->parentWidget())
            if (auto *field = qobject_cast<LabelledField *>(w))
                return field->error();
        return "<no field>";
    }

    std::unique_ptr<TreeForm> tree;
    std::unique_ptr<PotForm> pot;
};

} // namespace

class TestTreeAndPotForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nameIsRequiredAndUnique_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("stored"); // the name already in the collection
        QTest::addColumn<QString>("typed");  // the same name as the grower types it again
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("taken");
        QTest::newRow("tree, accent and case") << "bonsai"
                                               << "erable"
                                               << "Érable "
                                               << "Ajouter un bonsaï"
                                               << "Un autre bonsaï s’appelle déjà « Érable ».";
        QTest::newRow("pot, spaces, accent and case") << "pot"
                                                      << "Pot   émaillé"
                                                      << " POT EMAILLE "
                                                      << "Ajouter un pot"
                                                      << "Un autre pot s’appelle déjà « POT EMAILLE ».";
    }

    void nameIsRequiredAndUnique()
    {
        QFETCH(QString, table);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, title);
        QFETCH(QString, taken);
        AnyForm form(table);
        FormFixture &f = form.f();
        form.add("x1", stored);
        form.open();
        QCOMPARE(form.screen()->title(), title);
        QCOMPARE(f.find<QPushButton>(form.kind().saveButton)->text(), "Enregistrer");
        f.type(form.kind().nameEdit, "    ");
        form.save();
        QCOMPARE(form.nameError(), "Nom requis");
        // Typing a name takes the complaint away before the next save; spaces do not.
        QLineEdit *name = f.find<QLineEdit>(form.kind().nameEdit);
        QTest::keyClicks(name, " ");
        QCOMPARE(form.nameError(), "Nom requis");
        QTest::keyClicks(name, "P");
        QCOMPARE(form.nameError(), QString());
        f.type(form.kind().nameEdit, typed);
        form.save();
        OverlayDialog *dialog = f.shownDialog("nameTakenDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>("messageDialogText")->text(),
                 taken + "\nVeuillez choisir un autre nom pour éviter les conflits.");
        QTest::mouseClick(dialog->findChild<QPushButton *>("messageDialogOk"), Qt::LeftButton);
        QCOMPARE(f.count(table), 1);
        QVERIFY(!form.popped());
        QCOMPARE(f.nav.currentPage(), form.screen());
    }

    // The tree itself is not counted when it keeps its name.
    void treeKeepingItsNameIsSaved()
    {
        TreeForm f;
        f.addTree("t1", "erable");
        f.open("t1");
        QCOMPARE(f.screen->title(), "Modifier le bonsaï");
        f.save();
        QTRY_VERIFY(f.popped == true);
        QCOMPARE(f.snack(), "💾 Bonsaï enregistré sans changement de photo");
    }

    // A paste past the name's bound keeps its beginning and says so; the
    // save stores what the field shows. A name stored longer (before the
    // bound) stays whole through a save.
    void nameKeepsWithinItsBound_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("tree") << "bonsai";
        QTest::newRow("pot") << "pot";
    }
    void nameKeepsWithinItsBound()
    {
        QFETCH(QString, table);
        AnyForm form(table);
        FormFixture &f = form.f();
        const QString longer = QString(TextBounds::kLine + 100, QLatin1Char('a'));
        form.add("x1", longer);
        form.open();
        QLineEdit *name = f.find<QLineEdit>(form.kind().nameEdit);
        name->setFocus();
        QGuiApplication::clipboard()->setText(QString(2000, QLatin1Char('c')));
        QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(name->text(), QString(TextBounds::kLine, QLatin1Char('c')));
        QVERIFY2(f.snack().startsWith("⚠️ « Nom du ") && f.snack().contains("le reste n’a pas été pris"),
                 qPrintable(f.snack()));
        form.save();
        QTRY_VERIFY(form.popped() == true);
        QCOMPARE(f.db->scalar("SELECT nom FROM " + table + " WHERE uuid <> 'x1'").toString(),
                 QString(TextBounds::kLine, QLatin1Char('c')));

        form.open("x1");
        form.save();
        QTRY_VERIFY(f.nav.currentPage() != form.screen());
        QCOMPARE(f.db->scalar("SELECT nom FROM " + table + " WHERE uuid = 'x1'").toString(), longer);
    }

    void coverThatCannotBeStoredIsReported_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("field"); // a field typed beside the picture
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("notStored");
        QTest::addColumn<QString>("shot");
        QTest::newRow("tree") << "bonsai"
                              << "Orme"
                              << "hauteurEdit"
                              << "hauteur" << QVariant(42.0) << "Enregistrement impossible : "
                              << "tree_form_cover_not_stored";
        QTest::newRow("pot") << "pot"
                             << "Pot rond"
                             << "potFormeEdit"
                             << "forme" << QVariant("Ovale") << "Enregistrement impossible : "
                             << "pot_form_cover_not_stored";
    }

    // A cover that cannot be stored (here its folder cannot be made) fails
    // the whole save, which is said so: neither the field typed beside it
    // nor the picture is stored, and a second press stores both once the
    // cause is gone.
    void coverThatCannotBeStoredIsReported()
    {
        QFETCH(QString, table);
        QFETCH(QString, nom);
        QFETCH(QString, field);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QString, notStored);
        QFETCH(QString, shot);
        AnyForm form(table);
        FormFixture &f = form.f();
        form.add("x1", nom);
        const QString folder = f.root + "/photos/" + form.kind().folderPrefix + "x1_" + QString(nom).replace(' ', '_');
        const QString blocker = TestEnv::writeFile(folder, "un fichier à la place du dossier");
        form.open("x1");
        f.type(field.toUtf8().constData(), value.toString());
        f.pickCover(form.kind().photoBox, f.picture("a.jpg", Qt::red));
        form.save();
        QTRY_VERIFY(f.snack().startsWith(notStored));
        // The cause in words, naming the folder by its name, never its path.
        QVERIFY2(f.snack().contains("« " + QFileInfo(folder).fileName() + " »") && !f.snack().contains(f.root),
                 qPrintable(f.snack()));
        QVERIFY2(!f.snack().contains("❌"), qPrintable(f.snack())); // the red strip says it; the cause loses its own
        if (screenshotsWanted())
            saveScreenshotAtWidths(&f.nav, shot);
        QVERIFY(!form.popped());
        QVERIFY(f.scalar("SELECT " + column + " FROM " + table).isNull());
        QCOMPARE(f.count("photo"), 0);
        QVERIFY(f.find<QPushButton>(form.kind().saveButton)->isEnabled());

        QVERIFY(QFile::remove(blocker));
        form.save();
        QTRY_VERIFY(form.popped() == true);
        QCOMPARE(f.snack(), form.kind().savedWithPicture);
        QCOMPARE(f.count("photo"), 1);
        const QVariant saved = f.scalar("SELECT " + column + " FROM " + table);
        QCOMPARE(value.typeId() == QMetaType::Double ? QVariant(saved.toDouble()) : saved, value);
        const QString prefix =
            "photos/" + form.kind().folderPrefix + "x1_" + QString(nom).replace(' ', '_') + "/photo_";
        QVERIFY(f.scalar("SELECT cover_photo_path FROM " + table).toString().startsWith(prefix));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestTreeAndPotForms)
#include "test_tree_and_pot_forms.moc"
