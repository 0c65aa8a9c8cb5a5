/*
 * Generates sheets through PdfService and checks the bytes by reading them back as document info,
 * page text, a font list and an image count. Tests that need stored data build their own
 * PdfFixture, fill it with trees, works and photos, then choose the content through a PdfConfig.
 * Sorting and category naming are tested directly, without a database. Two tests go through
 * PdfSheetJob, where results come back as signals or the job is deleted during its run, and the
 * last one checks the file written to the export folder.
 */
#include "pdf_fixture.h"
#include "utils/background_pools.h"

#include "platform/clock.h"
#include "platform/known_folders.h"
#include "services/pdf/pdf_service.h"
#include "services/pdf/pdf_sheet_job.h"
#include "storage/app_paths.h"
#include "utils/errors.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <thread>

namespace ormelune {

namespace {

// The export test expects the first eight characters, b0a1c2d3, in its file names, so a change
// here must be carried over there.
const QString kTree = "b0a1c2d3-e4f5-4a6b-8c7d-9e0f1a2b3c4d";

// Positions of each needle in the text, -1 when missing.
QList<qsizetype> positions(const QString &text, const QStringList &needles)
{
    // Each search starts at the beginning of the text, so only the first occurrence counts and a
    // needle given twice yields the same position twice.
    QList<qsizetype> out;
    for (const QString &n : needles)
        out.append(text.indexOf(n));
    return out;
}

// The footer "n / N" as text extraction gives it back (the thin spaces
// around the slash may be dropped).
QRegularExpression footer(qsizetype page, qsizetype count)
{
    // The leading group keeps page 2 from matching inside "12 / 2", and the end anchor accepts the
    // footer only as the last text of the page.
    return QRegularExpression(QStringLiteral("(^|\\s)%1\\s*/\\s*%2\\s*$").arg(page).arg(count));
}

// True when the positions strictly increase. A missing needle (-1) or two equal positions make it
// false; an empty list passes.
bool inOrder(const QList<qsizetype> &pos)
{
    for (int i = 0; i < pos.size(); ++i)
        if (pos[i] < 0 || (i > 0 && pos[i] <= pos[i - 1]))
            return false;
    return true;
}

} // namespace

// Qt Test runs the private slots as tests and takes the rows for a slot from the one with the same
// name plus `_data`. Helpers such as fullTree stay outside the slots section so that they are not
// run as tests.
class TestPdfService : public QObject
{
    Q_OBJECT

private:
    // A tree with everything a cover can show: facts, notes, four faces,
    // a cover photo and a pot with its photo.
    void fullTree(PdfFixture &f, const QString &uuid = kTree)
    {
        f.addPot(
            "pot-1",
            Row{{"nom", "Tokoname rectangulaire"},
                {"forme", "Rectangle"},
                {"taille", "32 cm"},
                {"couleur", "Brun"},
                {"materiau", "Grès"},
                {"notes", "Émaillé à l'intérieur"},
                {"cover_photo_path",
                 f.putPicture("pot.jpg", ImageFixtures::jpeg(PdfFixture::scene(800, 600, QColor(0x8D, 0x6E, 0x63))))}});
        // Recording the tree at the current time keeps its age at 25, because the sheet adds the
        // years passed since created_at.
        f.addTree(uuid, "Érable du Japon",
                  Row{{"espece", "Acer palmatum"},
                      {"age", qint64(25)},
                      {"created_at", Clock::nowMs()},
                      {"diametre", 4.5},
                      {"hauteur", 42.0},
                      {"largeur", 38.0},
                      {"pot_uuid", "pot-1"},
                      {"notes",
                       "Acheté en pépinière en 2015. Taille de structure chaque "
                       "printemps, défoliation partielle en juin. Sensible au vent."}});
        // The type serves as photo type, file name and part of the uuid: "gauche" becomes photo
        // "ph-gauche" stored from "gauche.jpg".
        const QList<QPair<QString, QColor>> types = {{"cover", QColor(0x4F, 0xC3, 0xF7)},
                                                     {"gauche", QColor(0x81, 0xC7, 0x84)},
                                                     {"droite", QColor(0xFF, 0xB7, 0x4D)},
                                                     {"arriere", QColor(0xBA, 0x68, 0xC8)},
                                                     {"nebari", QColor(0xE5, 0x73, 0x73)}};
        for (const auto &[type, colour] : types)
            f.addPhoto("ph-" + type,
                       f.putPicture(type + ".jpg", ImageFixtures::jpeg(PdfFixture::scene(1200, 900, colour, type))),
                       type, uuid);
    }

private Q_SLOTS:
    void noSelectedWorkGivesCoverAndOneFooterPage()
    {
        PdfFixture f;
        fullTree(f);
        // This work exists but is not selected, so it must not add a page of its own.
        f.addWork("w1", kTree, {}, PdfFixture::ms(2025, 4, 1), PdfFixture::ms(2025, 4, 2));
        PdfConfig config; // nothing selected
        const QByteArray bytes = PdfService::generateBonsaiPdfCustomBytes(kTree, config, false);
        const QString info = f.info(bytes);
        // The newline right after the digit keeps a count such as 20 from matching.
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+2\\n")), qPrintable(info));
        QVERIFY2(info.contains("595.276 x 841.89 pts (A4)"), qPrintable(info));
        const QStringList pages = f.pages(bytes, "full_no_work.pdf");
        QCOMPARE(pages.size(), 2);
        QVERIFY2(footer(2, 2).match(pages[1].trimmed()).hasMatch(), qPrintable(pages[1]));
        QVERIFY(pages[0].contains("Érable du Japon"));
        // Numbers are expected in French form with one decimal: 4.5 gives "4,5" and 42.0 gives
        // "42,0".
        for (const QString &line :
             QStringList{"- Espèce : Acer palmatum", "- Âge estimé : 25 ans", "- Diamètre du tronc : 4,5 cm",
                         "- Hauteur : 42,0 cm", "Pot actuel", "- Matière : Grès", "Faces", "Gauche", "Arrière"})
            QVERIFY2(pages[0].contains(line), qPrintable(line + QString(" in ") + pages[0]));
        // fullTree does store a nebari photo, so its absence here comes from the default config
        // and not from missing data.
        QVERIFY2(!pages[0].contains("Nebari"), "the nebari face is off by default");
    }

    // The sheet shows the age the tree page shows: the recorded age grown
    // by the years since it was recorded, counted with the one plural rule.
    void coverAgeIsTheTreePagesAge_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<qint64>("createdAt");
        QTest::addColumn<QString>("line");
        // With the clock held in December 2026, the expected age is the recorded one plus the
        // years since: 34 from November 2025 gives 35, and 0 from June 2024 gives 2. Both 0 and 1
        // take the singular "an".
        QTest::newRow("1 this year") << qint64(1) << PdfFixture::ms(2026, 3, 1) << "- Âge estimé : 1 an";
        QTest::newRow("0 this year") << qint64(0) << PdfFixture::ms(2026, 3, 1) << "- Âge estimé : 0 an";
        QTest::newRow("34 recorded last year") << qint64(34) << PdfFixture::ms(2025, 11, 2) << "- Âge estimé : 35 ans";
        QTest::newRow("0 recorded two years ago") << qint64(0) << PdfFixture::ms(2024, 6, 1) << "- Âge estimé : 2 ans";
    }
    void coverAgeIsTheTreePagesAge()
    {
        QFETCH(qint64, age);
        QFETCH(qint64, createdAt);
        QFETCH(QString, line);
        Clock::setNow(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
        // A failing QVERIFY returns from the function at once, so the guard is what keeps the
        // fixed date from leaking into later tests.
        const auto restore = qScopeGuard([] { Clock::reset(); });
        PdfFixture f;
        f.addTree(kTree, "Pin", Row{{"age", age}, {"created_at", createdAt}});
        const QStringList pages =
            f.pages(PdfService::generateBonsaiPdfCustomBytes(kTree, PdfConfig(), false), "age.pdf");
        QVERIFY(!pages.isEmpty());
        QVERIFY2(pages[0].contains(line), qPrintable(pages[0]));
    }

    void cardsFollowTheCustomOrderAndUntypedWorksAreTitledTravail()
    {
        PdfFixture f;
        f.addTree(kTree, "Pin");
        f.addTaskType("tt-taille", "Taille", "mise en forme");
        f.addWork("a", kTree, "tt-taille", PdfFixture::ms(2025, 1, 10), PdfFixture::ms(2025, 1, 11));
        f.addWork("b", kTree, "tt-taille", PdfFixture::ms(2025, 2, 10), PdfFixture::ms(2025, 2, 11));
        // c has lost its task type and has no done date: titled "Travail",
        // dated by its planned date, and newer than d.
        f.addWork("c", kTree, "tt-deleted", PdfFixture::ms(2025, 6, 20), {});
        f.addWork("d", kTree, "tt-taille", PdfFixture::ms(2025, 3, 10), PdfFixture::ms(2025, 3, 12));
        // Like c, this work has no second date, but c still gets a card. The final false is what
        // sets this one apart and keeps it off the sheet.
        f.addWork("planned", kTree, "tt-taille", PdfFixture::ms(2025, 7, 1), {}, false);
        f.addTree("other", "Autre");
        f.addWork("elsewhere", "other", "tt-taille", PdfFixture::ms(2025, 7, 1), PdfFixture::ms(2025, 7, 1));
        PdfConfig config;
        // Being selected is not enough: "planned" and "elsewhere" are listed too, yet neither may
        // appear.
        config.selectedTravailUuids = {"a", "b", "c", "d", "planned", "elsewhere"};
        config.sortMode = PdfSortMode::custom;
        // Only b and a are placed by hand. The works not named here follow them, newest first: c
        // (20 June), then d (12 March).
        config.customOrderTravailUuids = {"b", "a"};
        const QStringList pages =
            f.pages(PdfService::generateBonsaiPdfCustomBytes(kTree, config, false), "custom_order.pdf");
        QCOMPARE(pages.size(), 2);
        // Works with two dates are titled with the second one, so b shows 11/02/2025 and not the
        // 10th.
        QVERIFY2(inOrder(positions(
                     pages[1],
                     {"Taille — 11/02/2025", "Taille — 11/01/2025", "Travail — 20/06/2025", "Taille — 12/03/2025"}))
                     && footer(2, 2).match(pages[1]).hasMatch(),
                 qPrintable(pages[1]));
        // Both excluded works carry 1 July 2025 and no other work does, so this one check covers
        // the two of them.
        QVERIFY(!pages[1].contains("01/07/2025"));
    }

    void sortOrders_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        // Cards: uuid/category/day — a/sante/1, b/acquisition/3, c/rempotage/2, d/zzz/4; custom order c, a, c.
        QTest::newRow("dateDesc") << int(PdfSortMode::dateDesc) << "d,b,c,a";
        // Days 1, 2, 3 and 4 belong to a, c, b and d, hence this order; dateDesc above is its
        // exact reverse.
        QTest::newRow("dateAsc") << int(PdfSortMode::dateAsc) << "a,c,b,d";
        // This mode ignores customCategoryOrder: acquisition comes first, then rempotage, sante
        // and the unknown zzz.
        QTest::newRow("typeThenDateDesc") << int(PdfSortMode::typeThenDateDesc) << "b,c,a,d";
        // Here the configured order sante, rempotage, acquisition applies, and zzz, which it does
        // not name, goes last.
        QTest::newRow("typeThenDateCustomCats") << int(PdfSortMode::typeThenDateCustomCats) << "a,c,b,d";
        QTest::newRow("typeThenCustomCustomCats") << int(PdfSortMode::typeThenCustomCustomCats) << "a,c,b,d";
        // In c, a, c the later c overrides the first, which puts a before c. The unlisted cards
        // follow, newest first: d (day 4), then b (day 3).
        QTest::newRow("custom, repeat counts last") << int(PdfSortMode::custom) << "a,c,d,b";
    }

    void sortOrders()
    {
        QFETCH(int, mode);
        QFETCH(QString, expected);
        std::vector<TravailPdf> cards;
        const QList<std::tuple<QString, QString, int>> rows = {
            {"a", "sante", 1}, {"b", "acquisition", 3}, {"c", "rempotage", 2}, {"d", "zzz", 4}};
        for (const auto &[uuid, cat, day] : rows) {
            TravailPdf t;
            t.uuid = uuid;
            t.categorie = cat;
            // Only the planned date is set, so the date orders have to fall back on it.
            t.plannedDate = QDateTime(QDate(2025, 1, day), QTime(8, 0));
            cards.push_back(t);
        }
        PdfConfig config;
        // The mode travels through the data table as an int, so it is cast back to the enum here.
        config.sortMode = PdfSortMode(mode);
        config.customCategoryOrder = {"sante", "rempotage", "acquisition"};
        config.customOrderTravailUuids = {"c", "a", "c"};
        PdfService::sortTravaux(cards, config);
        QStringList got;
        for (const auto &c : cards)
            got.append(c.uuid);
        QCOMPARE(got.join(','), expected);
    }

    void categoriesAreNormalised_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // A work without a category must still land in a named group.
        QTest::newRow("empty") << ""
                               << "divers";
        // Surrounding spaces and capitals are dropped before the alias is looked up, so " Achat "
        // ends up in the same category as "Prélèvement".
        QTest::newRow("achat") << " Achat "
                               << "acquisition";
        QTest::newRow("prélèvement") << "Prélèvement"
                                     << "acquisition";
        // Spaces inside a name become underscores, which gives the key form used in the category
        // orders.
        QTest::newRow("mise en forme") << "Mise en forme"
                                       << "mise_en_forme";
        QTest::newRow("santé") << "SANTÉ"
                               << "sante";
        // A category without an alias is kept, only lowercased, and is not turned into "divers".
        QTest::newRow("other") << "Arrosage"
                               << "arrosage";
    }

    void categoriesAreNormalised()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(PdfService::normalizeCategorie(in), out);
    }

    void fontsAreEmbeddedAndStableModeReadsNoFontFile()
    {
        PdfFixture f;
        f.addTree(kTree, "Genévrier");
        f.addTaskType("tt", "Ligature", "mise_en_forme");
        f.addWork("w", kTree, "tt", PdfFixture::ms(2025, 5, 1), PdfFixture::ms(2025, 5, 2), true,
                  "Ligature des branches basses.");
        PdfConfig config;
        config.selectedTravailUuids = {"w"};
        const QString fonts = f.fonts(PdfService::generateBonsaiPdfCustomBytes(kTree, config, false));
        QVERIFY2(fonts.contains("Merriweather"), qPrintable(fonts));
        QVERIFY2(fonts.contains("GreatVibes"), qPrintable(fonts));
        // The first two lines are the table's header. On each remaining row the font must be
        // embedded and have a Unicode map; whether it is a subset does not matter.
        for (const QString &line : fonts.split('\n').mid(2))
            if (!line.trimmed().isEmpty())
                QVERIFY2(line.contains(QRegularExpression("\\byes\\s+(yes|no)\\s+yes\\b")),
                         qPrintable(line)); // emb sub uni

        config.titleFontFamily = "Caveat";
        config.bodyFontFamily = "Caveat";
        QVERIFY(f.fonts(PdfService::generateBonsaiPdfCustomBytes(kTree, config, false)).contains("Caveat"));

        const QTemporaryDir noFonts;
        // An empty folder now stands where the fonts are looked up. This must come after the two
        // calls above, which need the real font files.
        KnownFolders::setOverride(KnownFolders::Kind::Executable, noFonts.path());
        // Fonts used successfully a moment ago must fail now, so this call has to go back to the
        // files.
        QVERIFY_THROWS_EXCEPTION(AppError, PdfService::generateBonsaiPdfCustomBytes(kTree, config, false));
        // The config still names Caveat, but stable mode must neither look for it nor put it in
        // the document.
        const QByteArray stable = PdfService::generateBonsaiPdfCustomBytes(kTree, config, true);
        const QString stableFonts = f.fonts(stable);
        QVERIFY2(!stableFonts.contains("Caveat") && !stableFonts.contains("Merriweather"), qPrintable(stableFonts));
        QVERIFY(f.pages(stable).join('\n').contains("Ligature — 02/05/2025"));
    }

    void unknownTreeFails()
    {
        PdfFixture f;
        // A try block is used because the message is compared as well as the type. The expected
        // text contains a typographic apostrophe, not a plain one.
        try {
            PdfService::generateBonsaiPdfCustomBytes("nope", PdfConfig(), true);
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QStringLiteral("Ce bonsaï n’existe plus dans la collection"));
        }
    }

    void treeWithoutPotDropsThePotBlocks()
    {
        PdfFixture f;
        // The tree points to a pot that has no row, which must be treated like having no pot
        // instead of failing.
        f.addTree(kTree, "Orme", Row{{"espece", "Ulmus"}, {"pot_uuid", "missing-pot"}});
        f.addPhoto("c",
                   f.putPicture("c.jpg", ImageFixtures::jpeg(PdfFixture::scene(900, 700, QColor(0x90, 0xCA, 0xF9)))),
                   "cover", kTree);
        const QStringList pages =
            f.pages(PdfService::generateBonsaiPdfCustomBytes(kTree, PdfConfig(), false, true), "no_pot.pdf");
        // The fourth argument, left out in the other tests, leads to a single page; without it, a
        // sheet with no selected work has a second page carrying the footer.
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages[0].contains("- Espèce : Ulmus"));
        QVERIFY(!pages[0].contains("Pot actuel"));
        // The only photo is the cover, which does not count as a face, so the block with that
        // heading goes too.
        QVERIFY(!pages[0].contains("Faces"));
    }

    void emptyTreeAndHostileNamesStillGiveASheet()
    {
        PdfFixture f;
        f.addTree(kTree, "Ficus"); // nothing but a name
        PdfConfig config;
        // The layout holds values outside any useful range: 1000 columns for two children, text
        // where the gap needs a number, a huge flex and a negative one. Parsing and layout must
        // cope and still show the tree's name.
        config.coverLayout = PdfLayoutNode::fromJson(Json::parse(
            R"({"type":"grid","cols":1000,"gap":"nan","children":[{"type":"block","blockId":"coverTitle","flex":2000000},
                {"type":"row","flex":-5,"children":[{"type":"block","blockId":"bonsaiInfo"}]}]})"));
        // The 300 letters have no space between them, so the title cannot be wrapped at a word
        // boundary.
        config.coverTitleText = "🌳 Fiche " + QString(300, QChar('W'));
        QStringList pages = f.pages(PdfService::generateBonsaiPdfCustomBytes(kTree, config, false), "empty_tree.pdf");
        QCOMPARE(pages.size(), 2);
        QVERIFY(pages[0].contains("Ficus"));
        QVERIFY(footer(2, 2).match(pages[1].trimmed()).hasMatch());

        f.addTree("t2", "🌲 Pin " + QString(200, QChar('x')));
        f.addWork("w", "t2", {}, PdfFixture::ms(2025, 5, 1), PdfFixture::ms(2025, 5, 1), true,
                  "😀 " + QString(5000, QChar('y')));
        // Starts again from defaults so that the odd layout and title above do not affect the
        // second sheet.
        config = PdfConfig();
        config.selectedTravailUuids = {"w"};
        pages = f.pages(PdfService::generateBonsaiPdfCustomBytes("t2", config, false), "hostile.pdf");
        QVERIFY(pages.size() >= 2);
        // How many pages 5000 unbroken letters take is left open; the last footer only has to
        // agree with the actual count.
        QVERIFY(footer(pages.size(), pages.size()).match(pages.last()).hasMatch());
    }

    void longSheetsKeepCardsWholeAndNumberEveryPage()
    {
        PdfFixture f;
        f.addTree(kTree, "Charme");
        f.addTaskType("tt", "Pincement", "entretien");
        const QString picture =
            f.putPicture("w.jpg", ImageFixtures::jpeg(PdfFixture::scene(640, 480, QColor(0xA5, 0xD6, 0xA7))));
        PdfConfig config;
        for (int i = 0; i < 30; ++i) {
            // Zero-padded to two digits, giving w00 to w29.
            const QString uuid = QString("w%1").arg(i, 2, 10, QChar('0'));
            // The full stop matters to the search below: "Carte numéro 1." is not found inside
            // "Carte numéro 12.". The 86400000 ms in each date step are one day, so every card has
            // its own date.
            f.addWork(uuid, kTree, "tt", PdfFixture::ms(2024, 1, 1) + i * 86400000LL, {}, true,
                      QString("Carte numéro %1.").arg(i));
            // All 120 photo rows share one picture file; the four per card give it enough height
            // to make page breaks likely.
            for (int k = 0; k < 4; ++k)
                f.addPhoto(uuid + "-p" + QString::number(k), picture, "travail", kTree, uuid, k);
            config.selectedTravailUuids.append(uuid);
        }
        config.sortMode = PdfSortMode::dateAsc;
        const QStringList pages = f.pages(PdfService::generateBonsaiPdfCustomBytes(kTree, config, false), "long.pdf");
        QVERIFY(pages.size() > 3);
        // Index 0 is the cover, which is not checked for a footer. The printed number is the index
        // plus one and counts the cover.
        for (int p = 1; p < pages.size(); ++p)
            QVERIFY2(footer(p + 1, pages.size()).match(pages[p]).hasMatch(), qPrintable(pages[p]));
        // Every card's title and comment sit on the same page.
        for (int i = 0; i < 30; ++i) {
            const QString comment = QString("Carte numéro %1.").arg(i);
            int onPage = -1;
            for (int p = 1; p < pages.size(); ++p)
                if (pages[p].contains(comment))
                    onPage = p;
            QVERIFY2(onPage > 0, qPrintable(comment));
            // These works have no second date, so the title shows the planned one: card 29 is
            // dated 30/01/2024.
            const QDate day = QDate(2024, 1, 1).addDays(i);
            QVERIFY2(pages[onPage].contains("Pincement — " + day.toString("dd/MM/yyyy")), qPrintable(comment));
        }
    }

    void photoBlocksGroupCapAndHidePhotos()
    {
        PdfFixture f;
        f.addTree(kTree, "Olivier");
        f.addWork("w", kTree, {}, PdfFixture::ms(2025, 5, 1), PdfFixture::ms(2025, 5, 1));
        for (int k = 0; k < 5; ++k)
            f.addPhoto(
                QString("p%1").arg(k),
                f.putPicture(QString("p%1.jpg").arg(k), ImageFixtures::jpeg(PdfFixture::scene(400, 300, Qt::gray))),
                "travail", kTree, "w", k);
        // The file exists but cannot be decoded, unlike a photo whose file is missing.
        f.addPhoto("broken", f.putPicture("broken.jpg", "not a picture at all, but long enough to pass"), "travail",
                   kTree, "w", 9);
        PdfConfig config;
        config.selectedTravailUuids = {"w"};
        // p2 and p4 are deliberately absent from every list: photos the block does not mention
        // must still be shown, without a heading.
        PdfTravailPhotoBlock block;
        block.order = {"p3", "broken", "p1"};
        block.before = {"p3", "broken"};
        block.after = {"p1"};
        block.hidden = {"p0"};
        block.mode = PdfPhotoLayoutMode::band;
        config.travailPhotos = {{"w", block}};
        const QByteArray pdf = PdfService::generateBonsaiPdfCustomBytes(kTree, config, false);
        const QStringList pages = f.pages(pdf, "groups.pdf");
        QVERIFY2(inOrder(positions(pages[1], {"Travail — 01/05/2025", "Avant", "Après"})), qPrintable(pages[1]));
        // Untagged p2 and p4, p3 before (the broken one left out), p1 after.
        QCOMPARE(f.imageCount(pdf), 4);

        // Capped at two: p3 and the broken picture, whose place stays empty.
        config.travailPhotos.front().second.maxImages = 2;
        const QByteArray capped = PdfService::generateBonsaiPdfCustomBytes(kTree, config, false);
        QCOMPARE(f.imageCount(capped), 1);
        // The cap is used up by the first two entries of the order, so p1 is dropped and the
        // "Après" heading has to disappear with its only photo.
        QVERIFY(!f.pages(capped).value(1).contains("Après"));
    }

    void workerThreadReportsProgressThenTheSheet()
    {
        PdfFixture f;
        fullTree(f);
        PdfSheetJob job;
        // The spies are attached before the start so that no early signal is missed.
        QSignalSpy progress(&job, &PdfSheetJob::progress);
        QSignalSpy finished(&job, &PdfSheetJob::finished);
        QSignalSpy failed(&job, &PdfSheetJob::failed);
        QVERIFY(job.start(kTree, PdfConfig(), false));
        // A job takes one run at a time; a second start is refused while the first is under way.
        QVERIFY(!job.start(kTree, PdfConfig(), false));
        QVERIFY(finished.wait(60000));
        QVERIFY(finished.first().first().toByteArray().startsWith("%PDF-"));
        double last = 0;
        for (const auto &args : progress) {
            // Progress may repeat a value but must not go back, and 1.0 must have arrived by the
            // time the sheet does.
            QVERIFY(args.first().toDouble() >= last);
            last = args.first().toDouble();
        }
        QCOMPARE(last, 1.0);

        // The job can still count as running just after finished arrives, and a start at that
        // moment would be refused.
        QTRY_VERIFY(!job.isRunning());
        // An unknown tree does not make start return false; the error comes later, through the
        // failed signal.
        QVERIFY(job.start("nope", PdfConfig(), true));
        QVERIFY(failed.wait(60000));
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Ce bonsaï n’existe plus dans la collection"));
    }

    // A window that closes during a long sheet does not wait for it: the
    // job goes at once, and the run finishes without telling it anything.
    void aJobDestroyedMidRunDoesNotWaitForIt()
    {
        PdfFixture f;
        fullTree(f);
        // `entered` says that the run has begun, `release` holds it there, and `returned` says
        // that the delete has come back.
        QSemaphore entered, release, returned;
        std::atomic_bool passed = false;
        // The hook captures local variables by reference, so the run has to be over before this
        // function returns.
        PdfSheetJob::setRunStartForTesting([&] {
            entered.release();
            release.acquire();
            passed = true;
        });
        auto restore = qScopeGuard([] { PdfSheetJob::setRunStartForTesting({}); });
        auto *job = new PdfSheetJob;
        QVERIFY(job->start(kTree, PdfConfig(), false));
        // Without this wait the job could be deleted before its run had begun, and nothing would
        // be proved.
        entered.acquire();
        // Should the job wait for its run, it would wait for good: the run is
        // let go a while later in any case.
        std::thread watchdog([&] {
            // If the delete is still blocked after 30 seconds, the run is let go, so the test ends
            // with a failure and not a hang.
            if (!returned.tryAcquire(1, 30000))
                release.release();
        });
        delete job;
        // Read before the normal release below: it can be true only if the watchdog had to free
        // the run.
        const bool waited = passed;
        returned.release();
        watchdog.join();
        // Frees the run in the normal case; after a watchdog release it merely leaves one spare
        // unit.
        release.release();
        // The run works on the fixture's data and the semaphores, so it must end before they are
        // destroyed. Processing events then delivers whatever was queued meanwhile.
        BackgroundPools::waitForDone();
        QCoreApplication::processEvents();
        // Checked last because a failure returns at once, and leaving with the watchdog thread
        // unjoined would terminate the program.
        QVERIFY(!waited);
    }

    void exportWritesTheNamedFileInExports_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QVariant>("nom");
        QTest::addColumn<QString>("expected");
        // The uuid loses its hyphens and is cut to eight characters. The accented first letter
        // turns into an underscore, hence the double one before "rable".
        QTest::newRow("accented") << kTree << QVariant("Érable du Japon")
                                  << "bonsai_b0a1c2d3__rable_du_japon_expo_2026-03-15T10-00-00.pdf";
        // A uuid shorter than eight characters is used whole, and an empty name is replaced by
        // "bonsai".
        QTest::newRow("empty name") << "ab-cd" << QVariant("") << "bonsai_abcd_bonsai_expo_2026-03-15T10-00-00.pdf";
        // A run of unsuitable characters collapses into a single underscore, so "../" and " 🌲 / "
        // each give one and no path separator survives.
        QTest::newRow("slashes and emoji")
            << "1234567890" << QVariant("../Pin 🌲 / noir") << "bonsai_12345678__pin_noir_expo_2026-03-15T10-00-00.pdf";
        // 255 bytes in all: 16 before the slug, 29 after it.
        const QString longName = QString("LongNom-").repeated(63) + "zz";
        // The name is cut to 210 characters because 16 + 210 + 29 = 255, a common limit for file
        // names. Hyphens in the name are kept.
        QTest::newRow("500-character name")
            << kTree << QVariant(longName)
            << "bonsai_b0a1c2d3_" + longName.toLower().left(210) + "_expo_2026-03-15T10-00-00.pdf";
    }

    void exportWritesTheNamedFileInExports()
    {
        QFETCH(QString, uuid);
        QFETCH(QVariant, nom);
        QFETCH(QString, expected);
        // The expected names carry a fixed time that this test does not set, so the clock must
        // already stand at 10:00 on 15 March 2026 when the export runs.
        PdfFixture f;
        f.addTree(uuid, nom);
        const QString path = PdfService::exportBonsaiPdfCustomToExports(uuid, PdfConfig());
        QCOMPARE(path, QDir(AppPaths::getExportDir()).absoluteFilePath(expected));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("%PDF-"));
        // The folder must hold this one file, so a temporary file left behind by the export would
        // fail here.
        QCOMPARE(QDir(AppPaths::getExportDir()).entryList(QDir::Files), QStringList({expected}));
    }
};

} // namespace ormelune

// Creates the application object that the event loop and signal waits need, then runs the slots.
QTEST_MAIN(ormelune::TestPdfService)
#include "test_pdf_service.moc"
