/*
 * Checks which typed texts are read as a colour and which give back the fallback. Each row of
 * parse_data goes through colorFromText with a grey fallback, and the outcome is compared as text,
 * alpha included.
 */
#include "utils/color_text.h"

#include <QtTest>

namespace ormelune {

class TestColorText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allowAlpha");
        QTest::addColumn<QString>("expected"); // #AARRGGBB

        // The grey that parse() passes as fallback, its opaque alpha written out: a row that
        // expects it holds a text that must be refused.
        const QString fb = QStringLiteral("#ff9e9e9e");
        QTest::newRow("rrggbb") << "#4CAF50" << false << "#ff4caf50";
        QTest::newRow("lower case") << "#fb8c00" << false << "#fffb8c00";
        QTest::newRow("spaces around") << " #2196F3 " << false << "#ff2196f3";
        QTest::newRow("aarrggbb refused without alpha") << "#804CAF50" << false << fb;
        QTest::newRow("aarrggbb where alpha is stored") << "#804CAF50" << true << "#804caf50";
        QTest::newRow("short form") << "#ABC" << true << fb;
        QTest::newRow("colour name") << "rouge" << true << fb;
        QTest::newRow("empty") << "" << false << fb;
        QTest::newRow("no hash") << "4CAF50" << false << fb;
        QTest::newRow("not hexadecimal") << "#GG0000" << false << fb;
        // Six characters follow the hash here and in the next row, so counting them is not enough:
        // each must be a hexadecimal digit.
        QTest::newRow("sign inside") << "#+12345" << false << fb;
        QTest::newRow("0x prefix") << "#0x1234" << false << fb;
        QTest::newRow("seven digits") << "#1234567" << true << fb;
        // Digits for Unicode but not for ASCII.
        QTest::newRow("full-width digits") << QString::fromUtf8("#１２３４５６") << false << fb;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, allowAlpha);
        QFETCH(QString, expected);
        const QColor c = colorFromText(text, QColor(0x9E, 0x9E, 0x9E), allowAlpha);
        QCOMPARE(c.name(QColor::HexArgb), expected);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestColorText)
#include "test_color_text.moc"
