// How long the window goes without answering around the long texts of a
// tree's works, a substrate and a species pack: 1.2 MB of emoji (300,000 of
// them) pasted with Ctrl+V into "Commentaire" of the tree page's "record a
// work" dialog and into "Granulométrie / description" of a new substrate;
// the page of a tree holding a work whose comment is 70 KB of emoji, written
// straight into the database as an older collection holds it; the sheet and
// the expert editor of a species whose description, notes and calendar are
// 5,000,000 letters each, as a species pack brings them. The longest
// interval without the interface thread's event loop turning (a timer that
// fires every 2 ms), from the key or the click until what it changed is
// painted; its reference is 100 ms, a freeze a grower feels.
//
//   bench_long_work_texts [runs=3]
//   BENCH_ONLY=tree|comment|substrate|species bench_long_work_texts  (one step, for a profile)
#include "bench_home.h"
#include "freeze_probe.h"
#include "load_average.h"
#include "paint_watch.h"

#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/espece_repository.h"
#include "screens/catalogue/espece_detail_screen.h"
#include "screens/catalogue/espece_edit_screen.h"
#include "screens/catalogue/substrats_screen.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "storage/database_core.h"
#include "widgets/bounded_text_edit.h"
#include "widgets/clamped_text.h"
#include "widgets/long_text_view.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace ormelune {

namespace {

constexpr qint64 kFreezeMs = 100;

QLineEdit *shownField(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *field = top->findChild<QLineEdit *>(name); field && field->isVisible())
            return field;
    return nullptr;
}

void pressPaste(QWidget *target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(target, &release);
}

// The dialog that holds `field`, closed without saving.
void closeDialogOf(QWidget *field)
{
    for (QWidget *w = field; w; w = w->parentWidget())
        if (auto *dialog = qobject_cast<QDialog *>(w)) {
            dialog->reject();
            return;
        }
}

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
    const QString storedComment = QStringLiteral("🍂").repeated(18784); // 70 KB
    const QString letters(5000000, QLatin1Char('n'));
    {
        auto db = DatabaseCore::instance().database();
        db->insert(QStringLiteral("bonsai"), Row{{"uuid", "t-long"}, {"nom", "Érable au long commentaire"}});
        const QString type =
            db->scalar(QStringLiteral("SELECT uuid FROM tache_type ORDER BY libelle LIMIT 1")).toString();
        db->insert(QStringLiteral("travail"),
                   Row{{"uuid", "w-long"},
                       {"bonsai_uuid", "t-long"},
                       {"tache_type_uuid", type},
                       {"planned_date", QDateTime::currentMSecsSinceEpoch() - 86400000LL},
                       {"done_date", QDateTime::currentMSecsSinceEpoch() - 86400000LL},
                       {"done", 1},
                       {"commentaire", storedComment}});
        const std::string long8 = letters.toStdString();
        const QString json = QString::fromStdString(std::string("{\"nomCommun\":\"Pack long\",\"notes\":\"") + long8
                                                    + "\",\"calendrierEntretien\":{\"taille\":\"" + long8
                                                    + "\",\"rempotage\":\"" + long8 + "\"}}");
        db->insert(QStringLiteral("espece"),
                   Row{{"uuid", "pack-long"},
                       {"nom", "Pack long"},
                       {"description", letters},
                       {"data_json", json},
                       {"is_from_pack", 1}});
    }

    FreezeSteps steps;
    const auto note = [&steps](const char *step, const FreezeProbe &probe) { steps.note(step, probe); };
    const QString only = qEnvironmentVariable("BENCH_ONLY");
    const auto wanted = [&only](const char *step) { return only.isEmpty() || only == QLatin1String(step); };
    PaintWatch watch;
    FreezeProbe probe;
    for (int run = 0; run < runs; ++run) {
        Navigator nav;
        nav.resize(1280, 800);
        nav.push(new ScreenPage(QStringLiteral("Accueil")));
        nav.show();
        settle([&] { return nav.isVisible(); });

        // The tree page, with the stored 70 KB comment on a work's card.
        if (wanted("tree") || wanted("comment")) {
            BonsaiDetailScreen *page = nullptr;
            const auto commentShown = [&] {
                if (!page || page->isLoading())
                    return false;
                for (const ClampedText *text : page->findChildren<ClampedText *>())
                    if (text->text().size() > 1000 && watch.painted(text))
                        return true;
                return false;
            };
            watch.clear();
            probe.run(
                [&] {
                    page = new BonsaiDetailScreen(*BonsaiRepository::instance().fetchBonsaiByUuid("t-long"));
                    nav.push(page);
                },
                commentShown);
            if (wanted("tree"))
                note("open a tree page with a 70 KB comment", probe);

            // Ctrl+V of the 1.2 MB into the comment of a new work.
            if (wanted("comment")) {
                QMetaObject::invokeMethod(page->findChild<QAbstractButton *>(QStringLiteral("addDoneInterventionFab")),
                                          "click");
                QLineEdit *comment = nullptr;
                settle([&] { return (comment = shownField(QStringLiteral("workCommentField"))) != nullptr; });
                comment->setFocus();
                QApplication::clipboard()->setText(emoji);
                watch.clear();
                probe.run([&] { pressPaste(comment); }, [&] { return watch.painted(comment); });
                note("paste 1.2 MB of emoji into a work's comment", probe);
                if (run == 0)
                    std::printf("the comment took %lld of the %lld pasted characters\n",
                                (long long)comment->text().size() / 2, (long long)emoji.size() / 2);
                closeDialogOf(comment);
            }
            nav.pop();
            settle([&] { return !nav.canPop(); });
        }

        // The same into a new substrate's description.
        if (wanted("substrate")) {
            QApplication::clipboard()->setText(emoji);
            auto *substrats = new SubstratsScreen;
            nav.push(substrats);
            // The add button comes with the list, once the substrates are read.
            QAbstractButton *add = nullptr;
            settle([&] {
                return (add = substrats->findChild<QAbstractButton *>(QStringLiteral("addSubstratButton"))) != nullptr;
            });
            QMetaObject::invokeMethod(add, "click");
            QLineEdit *description = nullptr;
            settle([&] { return (description = shownField(QStringLiteral("substratDescriptionField"))) != nullptr; });
            description->setFocus();
            watch.clear();
            probe.run([&] { pressPaste(description); }, [&] { return watch.painted(description); });
            note("paste 1.2 MB of emoji into a substrate", probe);
            closeDialogOf(description);
            nav.pop();
            settle([&] { return !nav.canPop(); });
        }

        // The species of the pack: its sheet, then its expert editor.
        if (!wanted("species"))
            continue;
        EspeceDetailScreen *sheet = nullptr;
        watch.clear();
        probe.run(
            [&] {
                sheet = new EspeceDetailScreen(*EspeceRepository::instance().fetchEspeceByUuid("pack-long"));
                nav.push(sheet);
            },
            [&] {
                const auto *view = sheet ? sheet->findChild<LongTextView *>() : nullptr;
                return view && watch.painted(view->label());
            });
        note("open the sheet of a pack's 3 x 5,000,000 letters", probe);
        EspeceEditScreen *edit = nullptr;
        watch.clear();
        probe.run(
            [&] {
                edit = new EspeceEditScreen(*EspeceRepository::instance().fetchEspeceByUuid("pack-long"));
                nav.push(edit);
            },
            [&] {
                auto *field = edit ? edit->findChild<BoundedTextEdit *>(QStringLiteral("field_notes")) : nullptr;
                return field && !field->toPlainText().isEmpty() && watch.painted(field->viewport());
            });
        note("open the editor of a pack's 3 x 5,000,000 letters", probe);
        nav.pop();
        nav.pop();
        settle([&] { return !nav.canPop(); });
    }
    steps.print(runs, kFreezeMs, 52);
    return 0;
}
