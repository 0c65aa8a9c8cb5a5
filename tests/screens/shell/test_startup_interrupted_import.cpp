#include "screens/shell/bonsai_app.h"
#include "screens/shell/startup.h"
#include "services/transfer/import_journal.h"
#include "storage/database_core.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace ormelune {

namespace {

// Clicks the button `label` of the start-up question once it is shown, as
// the grower would, and keeps the text it showed.
class QuestionAnswerer
{
public:
    explicit QuestionAnswerer(QString label) : m_label(std::move(label)) { QTimer::singleShot(0, [this] { poll(); }); }
    QString shownText;
    bool clicked = false;

private:
    void poll()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || box->objectName() != QLatin1String("confirmDialog") || !box->isVisible())
                continue;
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == m_label) {
                    shownText = box->text();
                    clicked = true;
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
            }
        }
        QTimer::singleShot(20, [this] { poll(); });
    }

    QString m_label;
};

QStringList treeNames()
{
    QStringList names;
    for (const Row &row : DatabaseCore::instance().database()->query("SELECT nom FROM bonsai ORDER BY nom"))
        names << row.value("nom").toString();
    return names;
}

} // namespace

class TestStartupInterruptedImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        ConfirmDialog::clearQueuedAnswers();
        DatabaseCore::instance().close();
    }

    void interruptedImportIsReportedWithItsCopy_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("trees");
        QTest::newRow("the grower restores the copy") << "Restaurer la copie d’avant l’import" << QStringList{"Avant"};
        QTest::newRow("the grower keeps the collection")
            << "Garder la collection telle qu’elle est" << QStringList{"Après", "Avant"};
    }

    void interruptedImportIsReportedWithItsCopy()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, trees);
        TestEnv env;
        env.installShippedAssets();
        Startup::run().reset();
        const QString root = env.defaultRoot();
        {
            auto db = DatabaseCore::instance().database();
            db->execute("DELETE FROM bonsai");
            db->insert("bonsai", Row{{"uuid", "avant"}, {"nom", "Avant"}});
            DatabaseCore::instance().backupTo(root + "/backup_before_import.db");
            // The import's rows were committed; it was killed while its
            // files were being tidied.
            db->insert("bonsai", Row{{"uuid", "apres"}, {"nom", "Après"}});
        }
        DatabaseCore::instance().close();
        const qint64 started = QDateTime(QDate(2026, 3, 14), QTime(21, 30)).toMSecsSinceEpoch();
        TestEnv::writeFile(ImportJournal::markerPath(),
                           "{\"started_at\":" + QByteArray::number(started)
                               + ",\"archive\":\"import/bonsai_export_2026.zip\",\"backup\":\"" + root.toUtf8()
                               + "/backup_before_import.db\"}\n[\"N\",\"photos/bonsai_apres_Apres/p.jpg\"]\n[\"C\"]\n");
        TestEnv::writeFile(root + "/photos/bonsai_apres_Apres/p.jpg", "picture of the import");

        QuestionAnswerer answer(button);
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(answer.clicked);

        const QString kept = root + "/backup_before_import_2026-03-14_21-30-00.db";
        for (const QString &part : {QString("« bonsai_export_2026.zip »"), QString("14/03/2026 à 21:30"), kept,
                                    QString("enregistrées en entier")})
            QVERIFY2(answer.shownText.contains(part), qPrintable(answer.shownText));
        QVERIFY(QFileInfo(kept).isFile());
        QVERIFY(!QFileInfo::exists(root + "/backup_before_import.db"));
        QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));
        QCOMPARE(treeNames(), trees);
        // The import's picture stays only when a row names it: none does here.
        QVERIFY(!QFileInfo::exists(root + "/photos/bonsai_apres_Apres/p.jpg"));

        // The next start asks nothing more.
        shell.reset();
        DatabaseCore::instance().close();
        ConfirmDialog::clearQueuedAnswers();
        shell = Startup::run();
        QVERIFY(ConfirmDialog::lastQuestion().isEmpty());
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestStartupInterruptedImport)
#include "test_startup_interrupted_import.moc"
