/*
 * Checks that Qt speaks French, in its locales and in the file model behind file dialogs, although
 * the environment asks for English. main() sets the English variables, applies the French
 * environment, creates the application and loads Qt's translations, in that order. The test
 * methods then only read that process-wide state.
 */
#include "platform/french_environment.h"
#include "widgets/app_theme.h"

#include <QApplication>
#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QtTest>

namespace ormelune {

// The process starts as on an English desktop; main() then does what the
// program's own main() does before its application object exists.
class TestFrenchEnvironment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void systemLocaleIsFrench()
    {
        const QLocale system = QLocale::system();
        QCOMPARE(system.language(), QLocale::French);
        // Day 15 cannot be a month, so a month-first format cannot pass.
        QCOMPARE(system.toString(QDate(2026, 3, 15), QLocale::ShortFormat), QStringLiteral("15/03/2026"));
        QCOMPARE(system.toString(1.5, 'f', 1), QStringLiteral("1,5"));
        // The default locale is separate from the system one, so it is checked too.
        QCOMPARE(QLocale().language(), QLocale::French);
    }

    // What a file dialog shows of a file: its column names, size and date.
    void fileDialogListsInFrench()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("photo.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 1536 × 1024 bytes is one and a half times 1024 × 1024, so the size shown needs a decimal
        // separator.
        QVERIFY(file.write(QByteArray(1536 * 1024, 'x')) > 0);
        file.close();

        QFileSystemModel model;
        const QModelIndex root = model.setRootPath(dir.path());
        // The model reads the folder in the background; the row must exist before it is indexed.
        QTRY_COMPARE(model.rowCount(root), 1);
        const QModelIndex entry = model.index(0, 0, root);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nom"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Taille"));
        const QString size = model.index(entry.row(), 1, root).data().toString();
        QVERIFY2(size.startsWith(QStringLiteral("1,5")), qPrintable(size));
        const QString date = model.index(entry.row(), 3, root).data().toString();
        const QString today =
            QLocale(QLocale::French, QLocale::France).toString(QDate::currentDate(), QLocale::ShortFormat);
        QVERIFY2(date.startsWith(today), qPrintable(date + QStringLiteral(" / ") + today));
    }
};

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    // Set before apply(), so that French can't come from the desktop running the test.
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LANGUAGE", "en_US:en");
    FrenchEnvironment::apply();
    QApplication app(argc, argv);
    AppTheme::loadQtTranslations(app);
    TestFrenchEnvironment test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_french_environment.moc"
