#include "widgets/bounded_text_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QtTest>

namespace ormelune {

class TestBoundedTextEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A paste takes what the field holds, and the field ends with the scroll
    // bar its text needs, whether the paste was longer than the field shows
    // or not.
    void aPasteEndsWithTheBarItNeeds_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("kept"); // code units
        QTest::addColumn<bool>("bar");
        QTest::newRow("emoji past the bound") << QStringLiteral("🌳").repeated(3000) << 1000 << true;
        QTest::newRow("letters within") << QStringLiteral("Taille en mai. ").repeated(300) << 4500 << true;
        QTest::newRow("lines") << QStringLiteral("ligne\n").repeated(40) << 240 << true;
        QTest::newRow("a few words") << QStringLiteral("Taille en mai.") << 14 << false;
        QTest::newRow("letters past the bound") << QString(30000, QLatin1Char('n')) << 10000 << true;
    }
    void aPasteEndsWithTheBarItNeeds()
    {
        QFETCH(QString, pasted);
        QFETCH(int, kept);
        QFETCH(bool, bar);
        BoundedTextEdit field(QStringLiteral("Notes"));
        field.resize(420, 160);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QApplication::clipboard()->setText(pasted);
        field.paste();
        QCOMPARE(field.toPlainText(), pasted.left(kept));
        QCOMPARE(field.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QTRY_COMPARE(field.verticalScrollBar()->isVisible(), bar);
        // Emptied, the bar goes as it came.
        field.selectAll();
        field.cut();
        QTRY_VERIFY(!field.verticalScrollBar()->isVisible());
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestBoundedTextEdit)
#include "test_bounded_text_edit.moc"
