#include "screens/collection/collection_fixture.h"

#include "models/culture_template.h"
#include "models/substrat.h"
#include "repositories/culture_template_repository.h"
#include "repositories/culture_template_writes.h"
#include "repositories/substrat_repository.h"
#include "repositories/substrat_writes.h"
#include "screens/care/programmes/culture_templates_screen.h"
#include "screens/catalogue/substrats_screen.h"
#include "screens/catalogue/tache_types_screen.h"
#include "widgets/action_card_list.h"
#include "widgets/card_text.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QtTest>

namespace ormelune {

namespace {

// The page named `page`, with `count` rows of its own ("Rang 01"…) and no other.
ScreenPage *pageWithRows(CollectionFixture &f, const QString &page, int count)
{
    f.db->execute("DELETE FROM tache_type");
    f.db->execute("DELETE FROM substrat");
    f.db->execute("DELETE FROM culture_template");
    for (int i = 1; i <= count; ++i) {
        const QString name = QStringLiteral("Rang %1").arg(i, 2, 10, QLatin1Char('0'));
        const QString uuid = QStringLiteral("u%1").arg(i);
        if (page == "types")
            f.db->execute("INSERT INTO tache_type (uuid, libelle) VALUES (?, ?)", {uuid, name});
        else if (page == "substrates")
            SubstratWrites::insertSubstrat(Substrat(name, QString("fine"), {.uuid = uuid}));
        else
            CultureTemplateWrites::insertTemplate(
                CultureTemplate(name, std::nullopt, "#9C27B0", false, 7, {.uuid = uuid}));
    }
    if (page == "types") {
        auto *screen = f.open(new TacheTypesScreen);
        CollectionFixture::waitLoaded(screen);
        return screen;
    }
    if (page == "substrates") {
        auto *screen = f.open(new SubstratsScreen);
        CollectionFixture::waitLoaded(screen);
        return screen;
    }
    auto *screen = f.open(new CultureTemplatesScreen);
    CollectionFixture::waitLoaded(screen);
    return screen;
}

} // namespace

class TestActionCardList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A page's rows are drawn by one view, read on a worker: a page of 40
    // rows holds as many widgets as a page of one, and a screen reader
    // reads every row by its name.
    void pagesBuildNoWidgetPerRow_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("Types d’intervention") << "types";
        QTest::newRow("Substrats") << "substrates";
        QTest::newRow("Programmes de soins") << "programmes";
    }
    void pagesBuildNoWidgetPerRow()
    {
        QFETCH(QString, page);
        qsizetype widgets[2] = {0, 0};
        for (int pass = 0; pass < 2; ++pass) {
            const int count = pass == 0 ? 1 : 40;
            CollectionFixture f;
            ScreenPage *screen = pageWithRows(f, page, count);
            QCoreApplication::processEvents();
            widgets[pass] = screen->findChildren<QWidget *>().size();
            auto *view = screen->findChild<ActionCardList *>();
            QVERIFY(view);
            QVERIFY(view->isVisible());
            QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
            QCOMPARE(list->role(), QAccessible::List);
            QCOMPARE(list->childCount(), count);
            QStringList heard;
            for (int i = 0; i < count; ++i)
                heard << list->child(i)->text(QAccessible::Name);
            heard.sort();
            QCOMPARE(heard.first(), QString("Rang 01"));
            QCOMPARE(heard.last(), QStringLiteral("Rang %1").arg(count, 2, 10, QLatin1Char('0')));
            // The list is as tall as its cards: the page around it scrolls.
            QCOMPARE(view->height(), view->sizeHint().height());
            QCOMPARE(view->visualRect(view->model()->index(count - 1, 0)).bottom() < view->height(), true);
        }
        QCOMPARE(widgets[1], widgets[0]);
    }

    // A stored text is shown on the lines a card gives it, the last one
    // ending with "…" when the text goes on.
    void shownLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QString() << 2 << QStringList();
        QTest::newRow("short") << "Akadama 3-6 mm" << 2 << QStringList{"Akadama 3-6 mm"};
        QTest::newRow("line breaks kept") << "Akadama\nPouzzolane" << 2 << QStringList{"Akadama", "Pouzzolane"};
        QTest::newRow("more lines than shown")
            << "Akadama\nPouzzolane\nKiryu" << 2 << QStringList{"Akadama", "Pouzzolane…"};
        QTest::newRow("one line") << "Akadama\nPouzzolane" << 1 << QStringList{"Akadama…"};
    }
    void shownLines()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(QStringList, lines);
        QCOMPARE(CardText::shownLines(text, QApplication::font(), 600, maxLines), lines);
    }

    // A description stored long, before its field had a bound, takes two
    // lines that fit the card, however long it is.
    void longTextTakesTheLinesShown()
    {
        QString text;
        for (int i = 0; i < 200000; ++i)
            text += QStringLiteral("substrat ");
        const QFont font = QApplication::font();
        const QStringList lines = CardText::shownLines(text, font, 300, 2);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QStringLiteral("…")));
        for (const QString &line : lines)
            QVERIFY2(QFontMetrics(font).horizontalAdvance(line) <= 300, qPrintable(line));
        QVERIFY2(!lines.last().chopped(1).back().isSpace(), qPrintable(lines.last()));
        // One word wider than the card is cut, not spilled.
        const QStringList word = CardText::shownLines(QString(5000, QLatin1Char('x')), font, 300, 2);
        QCOMPARE(word.size(), 2);
        QVERIFY(word.last().endsWith(QStringLiteral("…")));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestActionCardList)
#include "test_action_card_list.moc"
