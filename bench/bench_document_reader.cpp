// The reader's page list on a long PDF: time from opening to the ready
// notice, time of a jump to a far page until that page is drawn, and the
// memory held after scrolling through many pages at a high zoom. Then the
// same view on a JBIG2 decompression bomb (2.5 GB once decoded), closed while
// its page is drawn: how long closing holds the interface, and this
// program's peak memory (the page is drawn by the view's helper process).
//
//   QT_QPA_PLATFORM=offscreen bench_document_reader [pages=2000] [jump=1900]

#include "jbig2_bomb.h"
#include "platform/render_helper.h"
#include "widgets/pdf_page_list_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

namespace ormelune {

namespace {

qint64 rssKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// `count` pages titled "Page <n>", written without any library.
QByteArray manyPages(int count)
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    auto object = [&](const QByteArray &body) {
        offsets.append(out.size());
        out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    QByteArray kids;
    for (int i = 0; i < count; ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < count; ++i) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
               "/Contents "
               + QByteArray::number(5 + 2 * i) + " 0 R >>");
        QByteArray content = "BT /F1 36 Tf 60 740 Td (Page " + QByteArray::number(i + 1) + ") Tj ET\n";
        for (int line = 0; line < 30; ++line)
            content += "60 " + QByteArray::number(680 - line * 20) + " 450 8 re f\n";
        object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

bool waitFor(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    QApplication app(argc, argv);
    const int pages = argc > 1 ? atoi(argv[1]) : 2000;
    const int jump = argc > 2 ? atoi(argv[2]) : 1900;
    PdfPageListView::setAnimationMsForTesting(0);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(manyPages(pages)) < 0)
        return 1;
    file.close();
    std::printf("PDF of %d pages, %lld KB\n", pages, file.size() / 1024);

    PdfPageListView view;
    view.resize(1000, 800);
    view.show();
    QElapsedTimer t;
    t.start();
    view.openFile(path);
    if (!waitFor([&] { return view.isReady(); }))
        return 2;
    std::printf("open → ready:            %6lld ms\n", t.elapsed());
    t.restart();
    if (!waitFor([&] { return view.renderedPages().contains(0); }))
        return 3;
    std::printf("first page drawn:        %6lld ms\n", t.elapsed());

    t.restart();
    bool reached = false;
    view.goToPage(jump, [&](bool) { reached = true; });
    if (!waitFor([&] { return reached; }))
        return 4;
    std::printf("jump to page %d:       %6lld ms (page now %d)\n", jump, t.elapsed(), view.currentPage());
    if (!waitFor([&] { return view.renderedPages().contains(jump - 1); }))
        return 5;
    std::printf("page %d drawn:         %6lld ms after the jump\n", jump, t.elapsed());

    // Scroll through 300 pages at zoom 4, a screen at a time.
    view.setZoom(4.0);
    t.restart();
    const int startY = view.verticalScrollBar()->value();
    const int endY = view.pageRect(qMin(pages - 1, 300)).top();
    for (int y = 0; y < endY - startY && y >= 0; y += view.viewport()->height()) {
        view.verticalScrollBar()->setValue(y);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    waitFor([&] { return !view.renderedPages().isEmpty(); }, 5000);
    std::printf("300 pages scrolled at zoom 4: %lld ms; drawings kept: %lld MB (budget %lld MB)\n", t.elapsed(),
                view.cachedBytes() / (1024 * 1024), PdfPageListView::kCacheBudget / (1024 * 1024));
    // The drawings come from the helpers in memory files: resident here only
    // once painted, the rest is held all the same (within the budget above).
    std::printf("resident now %lld MB (painted drawings %lld MB), peak %lld MB\n", rssKb("VmRSS:") / 1024,
                rssKb("RssShmem:") / 1024, rssKb("VmHWM:") / 1024);

    const int helpersBefore = RenderHelper::runningCount();
    auto *bombView = new PdfPageListView;
    bombView->resize(1000, 800);
    bombView->show();
    bombView->openData(jbig2BombPdf());
    if (!waitFor([&] { return bombView->isReady() && RenderHelper::runningCount() > helpersBefore; }))
        return 6;
    t.restart();
    waitFor([] { return false; }, 3000); // well into the decoding
    t.restart();
    delete bombView;
    const qint64 closing = t.nsecsElapsed() / 1000;
    waitFor([&] { return RenderHelper::runningCount() <= helpersBefore; }, 20000);
    std::printf("bomb page: closing the view took %.2f ms; helper gone after %lld ms; program peak %lld MB\n",
                closing / 1000.0, t.elapsed(), rssKb("VmHWM:") / 1024);
    return 0;
}
