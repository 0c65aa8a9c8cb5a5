// The species list over many species with expert sheets: time to open it
// (load, sort, first paint), each keystroke of a search typed into it
// (filter over common and scientific names, list redraw) and a change of tab,
// against reading every sheet's scientific name again at each keystroke, in
// the same run.
//
//   QT_QPA_PLATFORM=offscreen bench_especes_list [count=500]

#include "bench_home.h"
#include "models/espece_expert_data.h"
#include "platform/sqlite_database.h"
#include "repositories/espece_repository.h"
#include "screens/catalogue/especes_screen.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "utils/helpers.h"
#include "widgets/navigator.h"
#include "widgets/search_bar_field.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTabBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace ormelune {

namespace {

// Takes its own copy, so sorting leaves the caller's list in the order it was measured. With an
// even number of values it gives the upper of the two middle ones: for 1, 2, 3, 4 the index is 4 /
// 2 = 2, hence 3. An empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Builds one species' expert sheet as encoded JSON. The scientific name carries the index, which
// is what lets the typed query single out some species, since the "Érable n°" names stored beside
// the sheets never contain it.
QString sheet(int i)
{
    // About the size of a shipped expert sheet.
    const QString text = QStringLiteral("Texte de conseil assez long pour ressembler à une vraie fiche, n°%1. ").arg(i);
    Json data = Json::object();
    data["nomCommun"] = toStd(QStringLiteral("Espèce %1").arg(i));
    data["nomScientifique"] = toStd(QStringLiteral("Acer palmatum var. %1").arg(i));
    for (const char *key : {"famille", "origine", "type", "categorie", "arrosage", "exposition", "rusticite", "notes"})
        data[key] = toStd(text);
    Json tasks = Json::object();
    for (const auto &field : EspeceExpertData::taskFields())
        tasks[field.key] = toStd(text + text);
    data["tachesDetaillees"] = tasks;
    return EspeceExpertData::encode(data);
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    QApplication app(argc, argv);
    const int count = countArg(argc, argv, 1, 500);
    QTemporaryDir home;
    // Has to come before the first use of DatabaseCore below, so that the database is opened under
    // the temporary home.
    useBenchHome(home.path());
    auto db = DatabaseCore::instance().database();
    const QStringList types{"conifère", "feuillu", "tropical", "méditerranéen", "Conifère méditerranéen"};
    // One transaction around all the inserts, so that filling the table costs a single commit
    // rather than one per species.
    db->transaction([&] {
        for (int i = 0; i < count; ++i)
            db->insert("espece",
                       Row{{"uuid", QStringLiteral("bench-%1").arg(i)},
                           {"nom", QStringLiteral("Érable n°%1").arg(i)},
                           {"type", types[i % types.size()]},
                           {"data_json", sheet(i)}});
    });

    Navigator nav;
    nav.resize(1280, 800);
    nav.push(new ScreenPage("Accueil"));
    nav.show();
    // Lets the window's pending show and paint events run now, so they are not counted in the
    // opening time.
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    auto *screen = new EspecesScreen;
    nav.push(screen);
    // repaint() draws before it returns, whereas update() would only queue the drawing and leave
    // it out of the time.
    screen->view()->viewport()->repaint();
    const double openMs = timer.nsecsElapsed() / 1e6;

    auto *tabs = screen->findChild<QTabBar *>("especesTabs");
    tabs->setCurrentIndex(EspecesScreen::Feuillus);
    QLineEdit *edit = screen->findChild<SearchBarField *>("especesSearch")->lineEdit();
    // Its 20 characters give 20 prefixes, so five rounds make 100 keystroke samples.
    const QString query = QStringLiteral("acer palmatum var. 4");
    QList<double> keystrokes;
    for (int round = 0; round < 5; ++round) {
        edit->clear();
        for (int n = 1; n <= query.size(); ++n) {
            timer.restart();
            edit->setText(query.left(n));
            // QLineEdit::setText() emits textChanged but not textEdited, which Qt keeps for edits
            // by the user, so it is emitted by hand to imitate typing.
            Q_EMIT edit->textEdited(edit->text());
            screen->view()->viewport()->repaint();
            keystrokes << timer.nsecsElapsed() / 1e6;
        }
    }
    // Read while the full query and the Feuillus tab are still in place, before the loop below
    // changes tabs.
    const int shown = screen->shownNames().size();
    QList<double> tabChanges;
    for (int round = 0; round < 3; ++round)
        for (int t = 0; t < EspecesScreen::TabCount; ++t) {
            timer.restart();
            // Starts at tab 1 and ends on tab 0, so the next round begins with a real change. The
            // search text stays in the field throughout.
            tabs->setCurrentIndex((t + 1) % EspecesScreen::TabCount);
            screen->view()->viewport()->repaint();
            tabChanges << timer.nsecsElapsed() / 1e6;
        }

    // Reference: the scientific name read from every sheet at each keystroke.
    const QList<Espece> all = EspeceRepository::instance().fetchAllEspeces();
    QList<double> plain;
    for (int round = 0; round < 5; ++round)
        for (int n = 1; n <= query.size(); ++n) {
            timer.restart();
            const QString q = normalizeForCompare(query.left(n));
            int hits = 0;
            for (const Espece &e : all) {
                const auto name = EspeceExpertData::scientificName(e.dataJson);
                // The sheet has already been read on the line above, so a match on the common name
                // spares only the normalising of the scientific one.
                hits += normalizeForCompare(e.nom()).contains(q) || (name && normalizeForCompare(*name).contains(q));
            }
            plain << timer.nsecsElapsed() / 1e6;
            Q_UNUSED(hits);
        }

    std::printf("species: %d, query \"%s\" → %d shown in Feuillus\n", count, qPrintable(query), shown);
    std::printf("open (load, sort, first paint): %.1f ms\n", openMs);
    std::printf("keystroke, filter + redraw: median %.2f ms, worst %.2f ms\n", median(keystrokes),
                *std::max_element(keystrokes.begin(), keystrokes.end()));
    std::printf("tab change + redraw: median %.2f ms, worst %.2f ms\n", median(tabChanges),
                *std::max_element(tabChanges.begin(), tabChanges.end()));
    std::printf("reference, every sheet parsed per keystroke (filter only): median %.2f ms\n", median(plain));
    // The floor of 0.001 ms keeps the division defined. Medians of 50 ms and 2 ms would print
    // 25.0×.
    std::printf("ratio reference / list: %.1f×\n", median(plain) / std::max(0.001, median(keystrokes)));
    // Gives up the local handle before the database is closed.
    db.reset();
    DatabaseCore::instance().close();
    return 0;
}
