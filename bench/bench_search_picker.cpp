// The searchable picker over many entries: time to open it, then each
// keystroke of a typed query (filter and list redraw), against the floor of
// that work: the same filter over keys normalised once beforehand, with no
// list to draw, in the same run.
//
//   QT_QPA_PLATFORM=offscreen bench_search_picker [count=5000]

#include "bench_home.h"
#include "utils/helpers.h"
#include "widgets/search_picker_sheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QWidget>
#include <algorithm>
#include <cstdio>

namespace ormelune {

namespace {

struct Item
{
    QString label;
    QString subtitle;
};

QList<Item> makeItems(int count)
{
    const QStringList genera{"Érable", "Genévrier", "Orme",       "Pin",     "Hêtre",  "Frêne",  "Cèdre",  "Mélèze",
                             "Chêne",  "Aubépine",  "Cognassier", "Glycine", "Azalée", "Charme", "Épicéa", "Ficus"};
    const QStringList kinds{"du Japon", "de Chine", "commun",        "noir",       "à feuilles étroites",
                            "pleureur", "nain",     "des montagnes", "de Sibérie", "rouge"};
    QList<Item> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items.append(
            {genera[i % genera.size()] + " " + kinds[(i / genera.size()) % kinds.size()] + " n°" + QString::number(i),
             i % 3 == 0 ? QStringLiteral("Acer palmatum « Déshôjô » %1").arg(i) : QString()});
    return items;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    QApplication app(argc, argv);
    const int count = countArg(argc, argv, 1, 5000);
    const QList<Item> items = makeItems(count);
    const QString query = QStringLiteral("erable du j");

    QWidget window;
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    SearchPickerSheet *sheet = SearchPickerSheet::show<Item>(
        &window, items, [](const Item &i) { return i.label; }, [](const Item &i) { return i.subtitle; },
        QStringLiteral("Espèce"), [](const std::optional<Item> &) {}, {.showAllOption = true});
    QApplication::processEvents();
    const double openMs = timer.nsecsElapsed() / 1e6;

    // The floor: the keys normalised once (not timed), then at each
    // keystroke the query normalised and looked for in every key. Ours and
    // the floor alternate keystroke by keystroke.
    QList<QPair<QString, QString>> keys;
    keys.reserve(items.size());
    for (const Item &i : items)
        keys.append({normalizeForCompare(i.label), normalizeForCompare(i.subtitle)});
    QList<double> keystrokes, floor;
    int hits = 0;
    for (int round = 0; round < 5; ++round) {
        for (int n = 1; n <= query.size(); ++n) {
            timer.restart();
            sheet->applySearch(query.left(n));
            sheet->listView()->viewport()->repaint();
            keystrokes << timer.nsecsElapsed() / 1e6;

            timer.restart();
            const QString q = normalizeForCompare(query.left(n));
            hits = 0;
            for (const auto &k : std::as_const(keys))
                hits += k.first.contains(q) || k.second.contains(q);
            floor << timer.nsecsElapsed() / 1e6;
        }
    }
    const int found = sheet->shownCount();

    std::printf("entries: %d, query \"%s\" → %d shown\n", count, qPrintable(query), found);
    std::printf("open (keys computed, first paint): %.1f ms\n", openMs);
    std::printf("keystroke, filter + redraw: median %.2f ms, worst %.2f ms\n", median(keystrokes),
                *std::max_element(keystrokes.begin(), keystrokes.end()));
    std::printf("floor, the filter over keys normalised once: median %.3f ms (%d found)\n", median(floor), hits);
    std::printf("ratio picker / floor: %.2f\n", median(keystrokes) / std::max(0.001, median(floor)));
    sheet->reject();
    return 0;
}
