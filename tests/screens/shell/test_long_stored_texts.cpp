#include "screens/collection/collection_fixture.h"

#include "platform/clock.h"
#include "repositories/biblio_document_repository.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "repositories/espece_repository.h"
#include "repositories/pot_repository.h"
#include "screens/care/calendar/calendrier_global_screen.h"
#include "screens/care/planned_works/travaux_planifies_screen.h"
#include "screens/care/programmes/culture_template_edit_screen.h"
#include "screens/catalogue/espece_detail_screen.h"
#include "screens/catalogue/especes_screen.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "screens/collection/collection_bonsai_screen.h"
#include "screens/collection/collection_pot_screen.h"
#include "screens/collection/pot_detail_screen.h"
#include "screens/library/bibliotheque_screen.h"
#include "screens/library/document_detail_screen.h"
#include "screens/pdf/pdf_editor_screen.h"
#include "support/screenshots.h"
#include "widgets/clamped_text.h"
#include "widgets/elided_label.h"
#include "widgets/shown_text.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTabWidget>

namespace ormelune {

namespace {

// Texts stored long before their fields had a bound, as an older
// collection, a species pack or an archive brings them: 70 KB of emoji in
// a name or a comment, 200,000 letters in notes and descriptions.
const QString &longName()
{
    static const QString text = QStringLiteral("🍂").repeated(18784);
    return text;
}
const QString &longNotes()
{
    static const QString text = QString(200000, QLatin1Char('n'));
    return text;
}

// The most a label, a button or a tooltip holds: a label lays out all it
// holds, as often as a layout asks it, and a tooltip when the pointer
// stops over it. A long notes' part is the longest thing shown at once.
constexpr qsizetype kMostHeld = 3000;

// The longest text any widget of `root` holds to be laid out, and where.
QPair<qsizetype, QString> longestHeld(const QWidget *root)
{
    QPair<qsizetype, QString> longest{0, {}};
    const auto note = [&longest](const QString &text, const QWidget *w, const char *what) {
        if (text.size() > longest.first)
            longest = {text.size(),
                       w->metaObject()->className() + QStringLiteral(" ") + w->objectName() + QStringLiteral(" ")
                           + QLatin1String(what)};
    };
    QList<const QWidget *> all{root};
    for (const QWidget *w : root->findChildren<QWidget *>())
        all.append(w);
    for (const QWidget *w : std::as_const(all)) {
        if (const auto *label = qobject_cast<const QLabel *>(w))
            note(label->text(), w, "text");
        if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            note(button->text(), w, "text");
        note(w->toolTip(), w, "tooltip");
        note(w->windowTitle(), w, "window title");
    }
    return longest;
}

enum class Page
{
    TreePage,
    PotPage,
    SpeciesSheet,
    DocumentPage,
    ProgrammeEditor,
    TreeGrid,
    PotGrid,
    SpeciesList,
    Library,
    PlannedWorks,
    CalendarDay,
    SheetWorks,
};

} // namespace

// Every page that shows a grower's stored text lays out only what it shows:
// a name, a comment or notes stored long before their fields had a bound
// never freeze the page.
class TestLongStoredTexts : public QObject
{
    Q_OBJECT

    static void seed(CollectionFixture &f)
    {
        const QString &name = longName();
        const QString &notes = longNotes();
        f.db->insert("espece", Row{{"uuid", "e1"}, {"nom", name}, {"description", notes}});
        f.pot("p1", name, {{"forme", name}, {"couleur", name}, {"notes", notes}});
        f.db->insert("bonsai",
                     Row{{"uuid", "t1"},
                         {"nom", name},
                         {"espece", name},
                         {"espece_uuid", "e1"},
                         {"pot_uuid", "p1"},
                         {"notes", notes},
                         {"created_at", 1},
                         {"updated_at", 1}});
        f.db->insert("tache_type", Row{{"uuid", "k1"}, {"libelle", name}, {"couleur", "#4CAF50"}});
        const qint64 now = Clock::nowMs();
        const qint64 day = 24LL * 3600 * 1000;
        f.db->insert("travail",
                     Row{{"uuid", "w1"},
                         {"bonsai_uuid", "t1"},
                         {"tache_type_uuid", "k1"},
                         {"planned_date", now + day},
                         {"commentaire", name},
                         {"done", 0}});
        f.db->insert("travail",
                     Row{{"uuid", "w2"},
                         {"bonsai_uuid", "t1"},
                         {"tache_type_uuid", "k1"},
                         {"planned_date", now - day},
                         {"done_date", now - day},
                         {"commentaire", name},
                         {"done", 1}});
        f.db->insert("documents",
                     Row{{"uuid", "d1"},
                         {"title", name},
                         {"author", name},
                         {"description", notes},
                         {"doc_category", name},
                         {"file_path", "biblio_documents/d1.pdf"}});
        // The programme's own name and description are edited in fields of
        // the editor: short here, the steps' texts are what it shows.
        f.db->insert("culture_template", Row{{"uuid", "c1"}, {"nom", "Programme"}});
        f.db->insert("culture_template_step",
                     Row{{"uuid", "s1"},
                         {"template_uuid", "c1"},
                         {"tache_type_uuid", "k1"},
                         {"commentaire", name},
                         {"mois", Clock::today().month()},
                         {"jour", 20}});
    }

    static ScreenPage *open(CollectionFixture &f, Page page)
    {
        switch (page) {
        case Page::TreePage: {
            auto *screen = f.open(new BonsaiDetailScreen(*BonsaiRepository::instance().fetchBonsaiByUuid("t1")));
            f.waitLoaded(screen);
            return screen;
        }
        case Page::PotPage: return f.open(new PotDetailScreen(*PotRepository::instance().fetchPotByUuid("p1")));
        case Page::SpeciesSheet:
            return f.open(new EspeceDetailScreen(*EspeceRepository::instance().fetchEspeceByUuid("e1")));
        case Page::DocumentPage:
            return f.open(new DocumentDetailScreen(*BiblioDocumentRepository::instance().fetchByUuid("d1")));
        case Page::ProgrammeEditor:
            return f.open(
                new CultureTemplateEditScreen(CultureTemplateRepository::instance().fetchTemplateByUuid("c1")));
        case Page::TreeGrid: {
            auto *screen = f.open(new CollectionBonsaiScreen);
            f.waitLoaded(screen);
            return screen;
        }
        case Page::PotGrid: return f.open(new CollectionPotScreen);
        case Page::SpeciesList: return f.open(new EspecesScreen);
        case Page::Library: {
            auto *screen = f.open(new BibliothequeScreen);
            f.waitLoaded(screen);
            return screen;
        }
        case Page::PlannedWorks: {
            auto *screen = f.open(new TravauxPlanifiesScreen);
            f.waitLoaded(screen);
            return screen;
        }
        case Page::CalendarDay: {
            auto *screen = f.open(new CalendrierGlobalScreen);
            f.waitLoaded(screen);
            screen->selectDay(Clock::today().addDays(1));
            QCoreApplication::processEvents();
            return screen;
        }
        case Page::SheetWorks: {
            auto *screen = f.open(new PdfEditorScreen("t1"));
            f.waitLoaded(screen);
            screen->findChild<QTabWidget *>("pdfEditorTabs")->setCurrentIndex(1);
            QCoreApplication::processEvents();
            return screen;
        }
        }
        return nullptr;
    }

private Q_SLOTS:
    void pagesLayOutOnlyWhatTheyShow_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("width");
        QTest::newRow("tree page") << int(Page::TreePage) << 1280;
        QTest::newRow("pot page") << int(Page::PotPage) << 1280;
        QTest::newRow("species sheet") << int(Page::SpeciesSheet) << 1280;
        QTest::newRow("document page") << int(Page::DocumentPage) << 1280;
        QTest::newRow("programme editor") << int(Page::ProgrammeEditor) << 1280;
        QTest::newRow("tree grid") << int(Page::TreeGrid) << 1920;
        QTest::newRow("pot grid") << int(Page::PotGrid) << 1280;
        QTest::newRow("species list") << int(Page::SpeciesList) << 600;
        QTest::newRow("library") << int(Page::Library) << 1280;
        QTest::newRow("planned works") << int(Page::PlannedWorks) << 1280;
        QTest::newRow("calendar day") << int(Page::CalendarDay) << 1280;
        QTest::newRow("sheet editor's works") << int(Page::SheetWorks) << 1280;
    }
    void pagesLayOutOnlyWhatTheyShow()
    {
        QFETCH(int, page);
        QFETCH(int, width);
        CollectionFixture f(QSize(width, 800));
        seed(f);
        const qint64 clampedBefore = ClampedText::laidOutForTesting();
        ShownText::resetForTesting();
        ScreenPage *screen = open(f, Page(page));
        QVERIFY(screen);
        f.nav.grab(); // painted, cards and rows included
        const auto [held, where] = longestHeld(&f.nav);
        QVERIFY2(held <= kMostHeld, qPrintable(QString::number(held) + QStringLiteral(" held by ") + where));
        // Cards and rows that paint a text cut it from what their width can hold.
        QVERIFY2(ShownText::longestKeptForTesting() <= kMostHeld,
                 qPrintable(QString::number(ShownText::longestKeptForTesting())));
        QVERIFY2(ClampedText::laidOutForTesting() - clampedBefore <= 20 * ClampedText::kMostShown,
                 qPrintable(QString::number(ClampedText::laidOutForTesting() - clampedBefore)));
        if (screenshotsWanted())
            saveScreenshotAtWidths(&f.nav, QStringLiteral("long_stored_texts_") + QString::number(page));
    }

    // What a line shows of a long text is its beginning, never cut inside
    // a character, with "…" when text is left out.
    void aLineShowsTheBeginningOfALongText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("70 KB of emoji") << longName() << 300;
        QTest::newRow("200,000 letters") << longNotes() << 300;
        QTest::newRow("a short name") << QStringLiteral("Pin noir") << 300;
        QTest::newRow("no room") << longNotes() << 0;
    }
    void aLineShowsTheBeginningOfALongText()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QLabel label;
        const QFontMetrics metrics = label.fontMetrics();
        ShownText::resetForTesting();
        const QString shown = ShownText::elided(metrics, text, width);
        QVERIFY(ShownText::longestKeptForTesting() <= qsizetype(width + 1));
        QVERIFY(metrics.horizontalAdvance(shown) <= width);
        if (metrics.horizontalAdvance(text.left(400)) <= width) {
            QCOMPARE(shown, text);
        } else if (width > 0) {
            QVERIFY(shown.endsWith(QChar(0x2026)));
            QVERIFY(text.startsWith(shown.chopped(1)));
            QVERIFY(!shown.chopped(1).back().isHighSurrogate()); // no half emoji
        }
        const QString head = ShownText::head(text, ShownText::kMostOnOneLine);
        QVERIFY(head.size() <= 2 * ShownText::kMostOnOneLine + 1);
        QCOMPARE(head.endsWith(QChar(0x2026)), head != text);
    }

    // A page's title holds no more of a long name than its bar can show,
    // and so does the window that names it.
    void aLongTitleIsHeldByItsBeginning()
    {
        ElidedLabel label(longName());
        QVERIFY(label.text().size() <= 2 * ShownText::kMostOnOneLine + 1);
        QVERIFY(label.text().endsWith(QChar(0x2026)));
        QCOMPARE(label.toolTip(), label.text());
        ScreenPage page(longNotes());
        QVERIFY(page.windowTitle().size() <= 2 * ShownText::kMostOnOneLine + 1);
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestLongStoredTexts)
#include "test_long_stored_texts.moc"
