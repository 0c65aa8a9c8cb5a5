// How long the window goes without answering when a grower's text is long:
// 1.2 MB of emoji (300,000 of them) pasted with Ctrl+V into "Notes /
// description" of a species' editor, the editor saved, then the sheet of
// that species opened; and the sheet and the editor of species whose
// description was stored whole by another program (a species pack, an
// older collection): 5,000,000 letters in one paragraph, and 1.2 MB of
// emoji. The longest interval without the interface thread's event loop
// turning (a timer that fires every 2 ms), from the key or the click until
// what it changed is painted; its reference is 100 ms, a freeze a grower
// feels.
//
//   bench_long_text [runs=3]
#include "bench_home.h"
#include "freeze_probe.h"
#include "paint_watch.h"

#include "platform/sqlite_database.h"
#include "repositories/espece_repository.h"
#include "screens/catalogue/espece_detail_screen.h"
#include "screens/catalogue/espece_edit_screen.h"
#include "storage/database_core.h"
#include "widgets/bounded_text_edit.h"
#include "widgets/long_text_view.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace ormelune {

namespace {

constexpr qint64 kFreezeMs = 100;

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QApplication app(argc, argv);
    const int runs = countArg(argc, argv, 1, 3);
    QTemporaryDir dir;
    useBenchHome(dir.path());

    const QString emoji = QStringLiteral("🌳").repeated(300000);
    {
        auto db = DatabaseCore::instance().database();
        db->insert(QStringLiteral("espece"),
                   Row{{"uuid", "stored-letters"},
                       {"nom", "Pack lettres"},
                       {"description", QString(5000000, QLatin1Char('n'))}});
        db->insert(QStringLiteral("espece"),
                   Row{{"uuid", "stored-emoji"}, {"nom", "Pack emoji"}, {"description", emoji}});
    }

    // By step, in the order of the runs: the first run meets every font a
    // text is drawn with for the first time in the process.
    FreezeSteps steps;
    const auto note = [&steps](const char *step, const FreezeProbe &probe) { steps.note(step, probe); };
    PaintWatch watch;
    for (int run = 0; run < runs; ++run) {
        const QString pasted = QStringLiteral("pasted-%1").arg(run);
        DatabaseCore::instance().database()->insert(
            QStringLiteral("espece"), Row{{"uuid", pasted}, {"nom", QStringLiteral("Collé %1").arg(run)}});
        Navigator nav;
        nav.resize(900, 800);
        nav.push(new ScreenPage(QStringLiteral("Fiches espèces")));
        nav.show();
        settle([&] { return nav.isVisible(); });

        // The paste, as the grower's Ctrl+V.
        auto *editor = new EspeceEditScreen(*EspeceRepository::instance().fetchEspeceByUuid(pasted));
        nav.push(editor);
        auto *notes = editor->findChild<BoundedTextEdit *>(QStringLiteral("field_notes"));
        watch.clear();
        settle([&] { return watch.painted(notes->viewport()); });
        notes->setFocus();
        QApplication::clipboard()->setText(emoji);
        FreezeProbe probe;
        watch.clear();
        probe.run(
            [&] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
                QApplication::sendEvent(notes, &press);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier);
                QApplication::sendEvent(notes, &release);
            },
            [&] { return watch.painted(notes->viewport()); });
        note("paste 1.2 MB of emoji into the notes", probe);
        if (run == 0)
            std::printf("the notes took %lld of the %lld pasted characters (%s)\n",
                        (long long)notes->toPlainText().size() / 2, (long long)emoji.size() / 2,
                        qPrintable(notes->boundText()));

        // Saved, then its sheet opened.
        probe.run([&] { editor->save(); }, [&] { return nav.currentPage() != editor; });
        note("save the editor", probe);
        for (const QString &uuid : {pasted, QStringLiteral("stored-letters"), QStringLiteral("stored-emoji")}) {
            EspeceDetailScreen *sheet = nullptr;
            watch.clear();
            probe.run(
                [&] {
                    sheet = new EspeceDetailScreen(*EspeceRepository::instance().fetchEspeceByUuid(uuid));
                    nav.push(sheet);
                },
                [&] {
                    const auto *view = sheet ? sheet->findChild<LongTextView *>() : nullptr;
                    return view && watch.painted(view->label());
                });
            note(uuid == pasted                                ? "open the sheet holding the pasted notes"
                     : uuid == QLatin1String("stored-letters") ? "open a sheet of 5,000,000 stored letters"
                                                               : "open a sheet of 1.2 MB of stored emoji",
                 probe);
            if (uuid != pasted) {
                auto *next = sheet->findChild<QWidget *>(QStringLiteral("longTextNext"));
                watch.clear();
                probe.run([&] { QMetaObject::invokeMethod(next, "click"); },
                          [&] { return watch.painted(sheet->findChild<LongTextView *>()->label()); });
                note(uuid == QLatin1String("stored-letters") ? "read on in the 5,000,000 letters"
                                                             : "read on in the 1.2 MB of emoji",
                     probe);
                EspeceEditScreen *edit = nullptr;
                watch.clear();
                probe.run(
                    [&] {
                        edit = new EspeceEditScreen(*EspeceRepository::instance().fetchEspeceByUuid(uuid));
                        nav.push(edit);
                    },
                    [&] {
                        auto *field =
                            edit ? edit->findChild<BoundedTextEdit *>(QStringLiteral("field_notes")) : nullptr;
                        return field && watch.painted(field->viewport());
                    });
                note(uuid == QLatin1String("stored-letters") ? "open the editor of the 5,000,000 letters"
                                                             : "open the editor of the 1.2 MB of emoji",
                     probe);
                nav.pop();
            }
            nav.pop();
            settle([&] { return !nav.canPop(); });
        }
    }
    steps.print(runs, kFreezeMs, 46);
    return 0;
}
