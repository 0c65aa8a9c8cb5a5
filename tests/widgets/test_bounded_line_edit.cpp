/*
 * Puts text into a bounded one-line field by its two roads and checks what each keeps. A paste
 * goes from the clipboard into a field that an entry dialog makes for a given table and column: it
 * is cut and the cut is signalled. A text set as stored goes in by itself and, when too long, is
 * kept whole but locked against editing.
 */
#include "storage/text_bounds.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/entry_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QtTest>

namespace ormelune {

// A one-line field of a bounded column takes no more than the column's
// bound, told, and keeps a longer stored text whole.
class TestBoundedLineEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aPasteIsCutToTheColumnsBound_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("kept"); // code units
        // One tree is two UTF-16 code units, so the 1000 kept are 500 whole trees, far fewer units
        // than the letters of the next row.
        QTest::newRow("work comment, 1.2 MB of emoji") << "travail"
                                                       << "commentaire" << QStringLiteral("🌳").repeated(300000) << 1000;
        QTest::newRow("work comment, letters past the bound")
            << "travail"
            << "commentaire" << QString(40000, QLatin1Char('n')) << 10000;
        QTest::newRow("substrate description, letters past the bound")
            << "substrat"
            << "description" << QString(32767, QLatin1Char('n')) << 10000;
        QTest::newRow("substrate description within") << "substrat"
                                                      << "description" << QStringLiteral("Akadama 3-6 mm") << 14;
    }
    void aPasteIsCutToTheColumnsBound()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, pasted);
        QFETCH(int, kept);
        QWidget window;
        auto *dialog = new EntryDialog(&window, QStringLiteral("Intervention"));
        BoundedLineEdit *field = dialog->addBoundedField(QStringLiteral("Commentaire"), QStringLiteral("comment"),
                                                         TextBounds::of(table, column));
        QCOMPARE(field->bound(), TextBounds::kText);
        QVERIFY(field->toolTip().contains("10 000 caractères au plus"));
        // Attached before the paste, or the signal would be missed.
        QSignalSpy cut(field, &BoundedLineEdit::inputCut);
        QApplication::clipboard()->setText(pasted);
        field->paste();
        QCOMPARE(field->value(), pasted.left(kept));
        // The signal comes exactly when something was lost: the 14 units of the short row all fit,
        // so it stays silent there.
        QCOMPARE(cut.isEmpty(), kept == pasted.size());
    }

    void aLongerStoredTextIsKeptWhole()
    {
        // 18784 leaves are 37568 code units, well past the bound.
        const QString stored = QStringLiteral("🍂").repeated(18784);
        BoundedLineEdit field(QStringLiteral("Commentaire"), TextBounds::kText);
        field.setStoredText(stored);
        QVERIFY(field.keepsStoredText());
        QVERIFY(field.isReadOnly());
        // text() is the shortened line on show, while value() still gives the whole stored text.
        QVERIFY(field.text().size() <= 2 * BoundedLineEdit::kKeptShown + 1);
        QCOMPARE(field.value(), stored);
        // A text within the bound ends the keeping state.
        field.setStoredText(QStringLiteral("Taille"));
        QVERIFY(!field.keepsStoredText());
        QCOMPARE(field.value(), QStringLiteral("Taille"));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestBoundedLineEdit)
#include "test_bounded_line_edit.moc"
