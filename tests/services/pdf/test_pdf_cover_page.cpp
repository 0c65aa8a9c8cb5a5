/*
 * Tests which parts of a cover page are shown, and how many lines its notes are expected to take.
 * Visibility comes from the cover data and its option switches, for single blocks through
 * blockVisible and for nested layout nodes through nodeVisible. Nothing is rendered, so the tests
 * run without a GUI application.
 */
#include "services/pdf/pdf_cover_page.h"

#include <QtTest>

namespace ormelune {

class TestPdfCoverPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row sets up the data with a few words and expects one string for the whole page. With
    // "infoOff notes" the info block stays, because notes alone are enough to show it; cover and
    // nebari need both a picture and their switch.
    void blocksAndNodesShowOnlyWhatExists_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("visible"); // blocks in PdfBlockId order, then the preset's pot row
        QTest::newRow("nothing but a name") << ""
                                            << "title info - - - - | pot row hidden";
        QTest::newRow("info off, no notes") << "infoOff"
                                            << "title - - - - - | pot row hidden";
        QTest::newRow("info off, notes") << "infoOff notes"
                                         << "title info - - - - | pot row hidden";
        QTest::newRow("blank notes count as none") << "infoOff blankNotes"
                                                   << "title - - - - - | pot row hidden";
        QTest::newRow("cover switched off") << "cover coverOff"
                                            << "title info - - - - | pot row hidden";
        QTest::newRow("cover loaded") << "cover"
                                      << "title info cover - - - | pot row hidden";
        QTest::newRow("nebari needs its switch") << "nebari"
                                                 << "title info - - - - | pot row hidden";
        QTest::newRow("nebari switched on") << "nebari nebariOn"
                                            << "title info - faces - - | pot row hidden";
        QTest::newRow("pot without photo") << "pot"
                                           << "title info - - potInfo - | pot row shown";
        QTest::newRow("pot with photo") << "pot potPhoto"
                                        << "title info - - potInfo potPhoto | pot row shown";
    }

    void blocksAndNodesShowOnlyWhatExists()
    {
        QFETCH(QString, setup);
        QFETCH(QString, visible);
        // Words are matched whole, so "coverOff" does not also set "cover". The empty setup gives
        // an empty list.
        const QStringList s = setup.split(' ', Qt::SkipEmptyParts);
        PdfCoverData data;
        // One meaningless byte is enough: a picture counts as present without being decoded.
        const PdfPicture picture{QString(), QByteArray("x"), QSize(4, 3)};
        if (s.contains("infoOff"))
            data.options.showBonsaiInfo = false;
        if (s.contains("notes"))
            data.notes = "Rempoté en 2020.";
        if (s.contains("blankNotes"))
            data.notes = "   ";
        if (s.contains("cover"))
            data.cover = picture;
        if (s.contains("coverOff"))
            data.options.showCover = false;
        if (s.contains("nebari"))
            data.nebari = picture;
        if (s.contains("nebariOn"))
            data.options.showNebari = true;
        if (s.contains("pot"))
            data.hasPot = true;
        if (s.contains("potPhoto"))
            data.potPhoto = picture;
        const PdfCoverPage page(data, PdfSheetStyle());
        // The position in this list is cast to PdfBlockId, so it must follow the enum's order.
        const QStringList names = {"title", "info", "cover", "faces", "potInfo", "potPhoto"};
        QStringList got;
        for (int i = 0; i < names.size(); ++i)
            got.append(page.blockVisible(PdfBlockId(i)) ? names[i] : "-");
        // The pot row is found by position; another node put before it in preset1 would shift the
        // index.
        const PdfLayoutNode preset = PdfCoverPresets::preset1();
        got.append(page.nodeVisible(preset.children[2]) ? "| pot row shown" : "| pot row hidden");
        QCOMPARE(got.join(' '), visible);
    }

    void aLayoutOfHiddenBlocksDrawsAnEmptyPage()
    {
        const PdfCoverPage page{PdfCoverData(), PdfSheetStyle()};
        QVERIFY(!page.nodeVisible(PdfLayoutNode::block(PdfBlockId::coverPhoto)));
        // A container shows only if something in it does. The row holds an empty grid and an empty
        // column, so the answer has to come from looking inside nested containers.
        QVERIFY(!page.nodeVisible(PdfLayoutNode::row({PdfLayoutNode::grid({}, 1, 8), PdfLayoutNode::col({})})));
        // A block node whose id was left unset counts as hidden.
        PdfLayoutNode noId;
        noId.type = PdfLayoutType::block;
        QVERIFY(!page.nodeVisible(noId));
    }

    void notesLinesAreEstimated_data()
    {
        QTest::addColumn<int>("chars");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << 0 << 300.0 << 0;
        // With no usable width the estimate is the same six lines as the cap, leaving the most
        // room.
        QTest::newRow("width unknown") << 10 << 0.0 << 6;
        QTest::newRow("one line") << 40 << 300.0 << 1; // 300 / (0.55 × 9) = 60 characters a line
        // 121 characters at 60 a line fill two lines and leave one character for a third.
        QTest::newRow("three lines") << 121 << 300.0 << 3;
        // 5000 / 60 would be 84 lines; the estimate stops at six.
        QTest::newRow("capped") << 5000 << 300.0 << 6;
        // 20 / 4.95 gives only 4 characters a line; the floor of ten makes it 25 / 10, rounded up
        // to 3.
        QTest::newRow("narrow keeps ten a line") << 25 << 20.0 << 3;
    }

    void notesLinesAreEstimated()
    {
        QFETCH(int, chars);
        QFETCH(double, width);
        QFETCH(int, lines);
        // The last argument is the font size, the 9 in the width formula above.
        QCOMPARE(PdfCoverPage::estimateWrappedLines(QString(chars, QChar('a')), width, 9), lines);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestPdfCoverPage)
#include "test_pdf_cover_page.moc"
