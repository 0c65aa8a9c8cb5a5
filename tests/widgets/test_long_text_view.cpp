#include "widgets/long_text_view.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace ormelune {

class TestLongTextView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The part of a long text is as tall, at every width a layout may ask
    // about, as a word-wrapped label of the same text: measured once a
    // width, the page around it stands as it did.
    void partMeasuredAsALabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("words") << QStringLiteral("Tailler en mai après la pousse. ").repeated(30);
        QTest::newRow("lines") << QStringLiteral("ligne\n").repeated(6) + "fin";
        QTest::newRow("one long word") << QString(400, QLatin1Char('n'));
        QTest::newRow("emoji") << QStringLiteral("🌳").repeated(60);
        QTest::newRow("emoji and words") << QStringLiteral("Pin 🌲 noir, ").repeated(25);
        QTest::newRow("empty") << QString();
    }
    void partMeasuredAsALabel()
    {
        QFETCH(QString, text);
        LongTextPart part;
        QLabel label;
        for (QLabel *each : {static_cast<QLabel *>(&part), &label}) {
            each->setTextFormat(Qt::PlainText);
            each->setWordWrap(true);
        }
        part.setPart(text);
        label.setText(text);
        const auto same = [&](const char *when) {
            for (const int width : {1, 40, 133, 400, 900})
                QVERIFY2(part.heightForWidth(width) == label.heightForWidth(width),
                         qPrintable(QStringLiteral("%1 at %2: %3 against %4")
                                        .arg(when)
                                        .arg(width)
                                        .arg(part.heightForWidth(width))
                                        .arg(label.heightForWidth(width))));
        };
        same("first");
        same("asked again");
        // Another part, another font, margins: measured again.
        part.setPart(text + text);
        label.setText(text + text);
        same("next part");
        QFont font = part.font();
        font.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() + 7 : 21);
        part.setFont(font);
        label.setFont(font);
        same("larger font");
        part.setContentsMargins(3, 5, 7, 9);
        label.setContentsMargins(3, 5, 7, 9);
        part.setMargin(2);
        label.setMargin(2);
        same("margins");
        part.setFrameStyle(QFrame::Box);
        label.setFrameStyle(QFrame::Box);
        same("framed");
        part.setIndent(11);
        label.setIndent(11);
        same("indented");
        if (!text.isEmpty())
            QCOMPARE(part.sizeHint().height(), part.heightForWidth(part.sizeHint().width()));
    }

    // A long text on a page: the first part shown whole, the next one on
    // "Lire la suite", each laid out at the width the page gives it.
    void longTextPartsFollowTheWidth()
    {
        const QString text = QStringLiteral("Arroser le matin, jamais en plein soleil. ").repeated(200);
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *view = new LongTextView(text, &page);
        layout->addWidget(view);
        layout->addStretch(1);
        page.resize(500, 3000);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(view->isCut());
        QLabel *label = view->label();
        QCOMPARE(label->height(), label->heightForWidth(label->width()));
        const int narrow = label->height();
        page.resize(900, 3000);
        QTRY_COMPARE(label->width(), 900 - layout->contentsMargins().left() - layout->contentsMargins().right());
        QCOMPARE(label->height(), label->heightForWidth(label->width()));
        QVERIFY(label->height() < narrow);
        QTest::mouseClick(view->findChild<QPushButton *>("longTextNext"), Qt::LeftButton);
        QCOMPARE(view->part(), 1);
        QTRY_COMPARE(label->height(), label->heightForWidth(label->width()));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestLongTextView)
#include "test_long_text_view.moc"
