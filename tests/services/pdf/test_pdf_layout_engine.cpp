/*
 * Tests the layout engine behind the PDFs: breaking a flow into pages, wrapping French text, page
 * size and footers, and tiles set in rows. Most tests build elements against a PdfDocumentBuilder,
 * render it, and read the pages back with pdftotext, so they judge what a reader would see. The
 * elements are measured on the builder's own device, which is why the builder comes first in each
 * of them. The tile test only asks an element for its height.
 */
#include "services/pdf/pdf_layout_engine.h"

#include <QFile>
#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTextOption>
#include <QtTest>

namespace ormelune {

namespace {

QStringList pagesOf(const QByteArray &pdf)
{
    QTemporaryDir dir;
    QFile f(dir.path() + "/doc.pdf");
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    // Closing flushes the bytes to disk before pdftotext opens the file by name.
    f.close();
    QProcess p;
    p.start("pdftotext", {"-layout", f.fileName(), "-"});
    p.waitForFinished(60000);
    // Each page ends with a form feed, which leaves one blank part after the last page.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QChar('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// A black, left-aligned line in one fixed font, measured on the document's device so that its
// height matches the rendered page.
PdfElementPtr text(const PdfDocumentBuilder &doc, const QString &s, double size = 10)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(size);
    return std::make_shared<PdfText>(s, PdfTextStyle{font, Qt::black, Qt::AlignLeft}, doc.device());
}

} // namespace

class TestPdfLayoutEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boxesThatFitAreKeptWholeAndTallerOnesAreCutInOrder()
    {
        PdfDocumentBuilder doc;
        std::vector<PdfElementPtr> items;
        // Adds a box holding a title and numbered lines, followed by a spacer. The numbers let the
        // checks tell where a box was cut.
        const auto card = [&](const QString &name, int lines) {
            std::vector<PdfElementPtr> column{text(doc, name, 14)};
            for (int i = 0; i < lines; ++i)
                column.push_back(text(doc, QStringLiteral("%1 ligne %2").arg(name).arg(i)));
            items.push_back(std::make_shared<PdfBox>(std::make_shared<PdfColumn>(column),
                                                     PdfBoxStyle{8, 1, QColor(0xE0, 0xE0, 0xE0), 6}));
            items.push_back(std::make_shared<PdfSpacer>(10, true));
        };
        card("Alpha", 40);
        card("Beta", 40);   // does not fit under Alpha: starts page 2
        card("Gamma", 200); // taller than a page: cut
        card("Delta", 2);
        // The footer receives the total as well as the page number, so it can be built only once
        // the flow has been divided into pages.
        const auto footer = [&doc](int n, int count) {
            return text(doc, QStringLiteral("page %1 sur %2").arg(n).arg(count), 9);
        };
        doc.addFlow(std::move(items), QMarginsF(20, 20, 20, 20), footer, 14);
        const QStringList pages = pagesOf(doc.render());
        QCOMPARE(doc.pageCount(), int(pages.size()));
        QVERIFY(pages.size() >= 4);
        for (int p = 0; p < pages.size(); ++p)
            QVERIFY2(pages[p].contains(QStringLiteral("page %1 sur %2").arg(p + 1).arg(pages.size())),
                     qPrintable(pages[p]));
        QVERIFY(pages[0].contains("Alpha ligne 39"));
        QVERIFY(!pages[0].contains("Beta"));
        QVERIFY(pages[1].contains("Beta ligne 0") && pages[1].contains("Beta ligne 39"));
        // Gamma's lines appear once each, in order, across its pages.
        const QString all = pages.join('\n');
        qsizetype at = 0;
        for (int i = 0; i < 200; ++i) {
            const QString line = QStringLiteral("Gamma ligne %1\n").arg(i);
            // Requiring the end of the line after the number keeps "Gamma ligne 1" from matching
            // "Gamma ligne 10".
            const qsizetype next = all.indexOf(
                QRegularExpression(QRegularExpression::escape(QStringLiteral("Gamma ligne %1").arg(i)) + "\\s*\\n"),
                at);
            QVERIFY2(next > at, qPrintable(line));
            at = next;
        }
        QVERIFY(pages.last().contains("Delta ligne 1"));
    }

    // Across many widths, no line of the sheet ends on an opening guillemet
    // nor starts with a closing one or with ; : ! ? (the widths are chosen
    // so that plain word wrapping breaks at each of those spaces).
    void frenchMarksStayWithTheirWords()
    {
        const QString said = QStringLiteral("Arrosage réduit ; « mousse » ajoutée ! Pourquoi ? Note : sol sec");
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(10);
        PdfDocumentBuilder doc;
        const double pageWidth = PdfDocumentBuilder::pageSize().width();
        // The widths where plain wrapping would leave a mark alone.
        QSet<QChar> strayMarks;
        QList<double> widths;
        // Wide enough for each word with its marks: narrower, a word itself
        // must break anywhere.
        const QFontMetricsF metrics(font, doc.device());
        double narrowest = 0;
        // The widest of these units, plus 2 points of slack, is the narrowest width tried.
        for (const QString unit : {"Arrosage", "réduit ;", "« mousse »", "ajoutée !", "Pourquoi ?", "Note :"})
            narrowest = std::max(narrowest, metrics.horizontalAdvance(unit) + 2);
        for (double width = narrowest; width <= 260; width += 2) {
            // A plain QTextLayout with the same text, font and device, used only to find widths at
            // which ordinary wrapping goes wrong.
            QTextLayout plain(said, font, doc.device());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            option.setUseDesignMetrics(true);
            plain.setTextOption(option);
            plain.beginLayout();
            bool stray = false;
            for (QTextLine line = plain.createLine(); line.isValid(); line = plain.createLine()) {
                // The width decides how much text the line takes, so its start and length are read
                // only afterwards.
                line.setLineWidth(width);
                // The space at the break belongs to the line before it; trimming brings the last
                // visible character to the end.
                const QString shown = said.mid(line.textStart(), line.textLength()).trimmed();
                if (shown.endsWith(QChar(0x00AB))) {
                    strayMarks.insert(QChar(0x00AB));
                    stray = true;
                }
                if (!shown.isEmpty() && QStringLiteral("»;:!?").contains(shown.front())) {
                    strayMarks.insert(shown.front());
                    stray = true;
                }
            }
            plain.endLayout();
            if (stray)
                widths.append(width);
        }
        // Guards against an empty test: if plain wrapping hardly ever separated a mark, the checks
        // below would prove nothing. At least four of the six marks must have strayed.
        QVERIFY2(strayMarks.size() >= 4, "the widths chosen show no stray mark with plain wrapping");
        // One page for each width. The left margin takes up the rest: for a width of 200 on a
        // 595.28-point page it is 365.28, and 595.28 - 365.28 - 30 leaves 200.
        for (double width : std::as_const(widths))
            doc.addPage(std::make_shared<PdfText>(said, PdfTextStyle{font, Qt::black, Qt::AlignLeft}, doc.device()),
                        QMarginsF(pageWidth - width - 30, 30, 30, 30));
        const QStringList pages = pagesOf(doc.render());
        QCOMPARE(pages.size(), widths.size());
        for (const QString &page : pages)
            for (const QString &raw : page.split('\n', Qt::SkipEmptyParts)) {
                // The layout mode of pdftotext indents by the left margin, so the line is trimmed
                // before its first character is examined.
                const QString line = raw.trimmed();
                QVERIFY2(!line.endsWith(QChar(0x00AB)), qPrintable(page));
                QVERIFY2(line.isEmpty() || !QStringLiteral("»;:!?").contains(line.front()), qPrintable(page));
            }
    }

    void emptyFlowStillHasItsPageAndExactA4()
    {
        PdfDocumentBuilder doc;
        doc.addPage(text(doc, "Couverture"), QMarginsF(6, 6, 6, 6));
        doc.addFlow(
            {}, QMarginsF(6, 6, 6, 6),
            [&doc](int n, int c) { return text(doc, QStringLiteral("%1 sur %2").arg(n).arg(c)); }, 14);
        const QByteArray pdf = doc.render();
        QCOMPARE(doc.pageCount(), 2);
        // 210 × 297 mm at 72 points to 25.4 mm; a size rounded to whole points is ruled out next.
        QVERIFY(pdf.contains("/MediaBox [0 0 595.275591 841.889764]"));
        QVERIFY(!pdf.contains("/MediaBox [0 0 595.000000"));
        // The total includes the page added before the flow. value() gives an empty string if the
        // second page is missing, so the comparison fails without an out-of-range access.
        QCOMPARE(pagesOf(pdf).value(1).trimmed(), QStringLiteral("2 sur 2"));
    }

    void wrappedTilesFollowTheWidth()
    {
        // Seven tiles sharing one empty spacer: the tile size given to PdfWrap, not the content,
        // sets the height.
        std::vector<PdfElementPtr> tiles(7, std::make_shared<PdfSpacer>(0));
        const PdfWrap wrap(tiles, QSizeF(100, 50), 6);
        // Three tiles and two gaps need 312 of the 320 points, a fourth would need 418; seven
        // tiles therefore take three rows.
        QCOMPARE(wrap.heightFor(320), 3 * 50.0 + 2 * 6); // three tiles a line
        // All seven need 7 × 100 + 6 × 6 = 736, which fits.
        QCOMPARE(wrap.heightFor(1000), 50.0);            // one line
        QCOMPARE(wrap.heightFor(40), 7 * 50.0 + 6 * 6);  // tiles narrowed to the width, one a line
    }
};

} // namespace ormelune

// Fonts and text layout need the GUI application that QTEST_MAIN creates.
QTEST_MAIN(ormelune::TestPdfLayoutEngine)
#include "test_pdf_layout_engine.moc"
