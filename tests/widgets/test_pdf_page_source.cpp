#include "support/pdf_fixtures.h"
#include "widgets/pdf_page_source.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <atomic>

namespace ormelune {

using namespace std::chrono_literals;

class TestPdfPageSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first helper decodes a page drawn ahead for ages: the page on
    // screen is drawn by the other one meanwhile, while the pages around it
    // keep waiting for the first, even those asked before it.
    void aPageOnScreenNeverWaitsBehindPagesDrawnAhead()
    {
        PdfPageSource source({}, PdfFixtures::jbig2Bomb(100000, 3)); // page 1 alone takes over 10 s
        source.setShownPages(2, 2);
        std::atomic_bool stop = false;
        std::atomic_int bombWaits = 0;
        auto wanted = [&] { return !stop.load(); };
        auto ahead = QtConcurrent::run([&] {
            return source
                .render(0, QSize(300, 420), 600s, wanted,
                        [&] {
                            ++bombWaits;
                            return stop.load();
                        })
                .image;
        });
        QTRY_VERIFY_WITH_TIMEOUT(bombWaits.load() > 0, 20000); // the first helper is decoding it

        auto next = QtConcurrent::run([&] { return source.render(3, QSize(60, 84), 20s, wanted, {}).image; });
        auto shown = QtConcurrent::run([&] { return source.render(2, QSize(60, 84), 20s, wanted, {}).image; });
        QTRY_VERIFY_WITH_TIMEOUT(shown.isFinished(), 20000);
        QCOMPARE(shown.result().size(), QSize(60, 84));
        QVERIFY(!ahead.isFinished());
        QVERIFY(!next.isFinished());

        stop = true;
        QTRY_VERIFY(ahead.isFinished() && next.isFinished());
        QVERIFY(ahead.result().isNull());
        QVERIFY(next.result().isNull());
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestPdfPageSource)
#include "test_pdf_page_source.moc"
