/*
 * Pins the JSON form of the PDF report settings: the defaults, the exact keys and their order, and
 * what becomes of values of the wrong type. Tests feed JSON to a fromJson function, then look at
 * the fields or write them back with toJson. The table-driven tests reduce the result to one short
 * string, so that a row needs only input and expected text. Reading falls back field by field, so
 * one bad value doesn't spoil the rest of the settings.
 */
#include "models/pdf_config.h"

#include <QtTest>

namespace ormelune {

namespace {

Json j(const char *text)
{
    return Json::parse(text);
}

// Lists the keys of one level in iteration order, so comparing the list checks the order as well
// as the names. Nested objects have to be passed on their own.
QStringList keysOf(const Json &obj)
{
    QStringList keys;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        keys.append(fromStd(it.key()));
    return keys;
}

} // namespace

class TestPdfConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty object must give the same settings as a fresh start, and writing them must spell
    // out every key, defaults included.
    void emptyObjectGivesDefaultsAndWritesFifteenKeysInOrder()
    {
        const PdfConfig c = PdfConfig::fromJson(Json::object());
        QVERIFY(c.selectedTravailUuids.isEmpty());
        QVERIFY(c.customOrderTravailUuids.isEmpty());
        // Enums are compared through toString so that a failure prints their names.
        QCOMPARE(toString(c.sortMode), toString(PdfSortMode::dateDesc));
        QCOMPARE(c.customCategoryOrder, PdfConfig::defaultCategoryOrder());
        QCOMPARE(toString(c.density), toString(PdfDensity::normal));
        // This is 4278225275 in decimal, the number expected in the JSON further down. It is above
        // 2147483647, so a signed 32-bit value can't hold it; hence the read as qint64.
        QCOMPARE(c.titleColorArgb, 0xFF00897Bu);
        QCOMPARE(c.titleFontFamily, QStringLiteral("GreatVibes"));
        QCOMPARE(c.bodyFontFamily, QStringLiteral("Merriweather"));
        QCOMPARE(c.coverTitleText, QStringLiteral("Rapport de suivi du bonsaï"));
        QCOMPARE(c.fontScale, 1.0);
        QCOMPARE(c.titleScale, 1.0);
        QCOMPARE(c.bodyScale, 1.0);
        QVERIFY(c.coverOptions == PdfCoverOptions());
        QVERIFY(c.coverLayout == PdfCoverPresets::preset1());
        QVERIFY(c.travailPhotos.empty());

        const Json out = c.toJson();
        QCOMPARE(keysOf(out),
                 QStringList({"selectedTravailUuids", "sortMode", "customOrderTravailUuids", "customCategoryOrder",
                              "titleColorArgb", "titleFontFamily", "bodyFontFamily", "coverOptions", "coverLayout",
                              "density", "fontScale", "titleScale", "bodyScale", "coverTitleText", "travailPhotos"}));
        QCOMPARE(keysOf(out["coverOptions"]),
                 QStringList({"showCover", "showLeft", "showRight", "showBack", "showNebari", "showLabels",
                              "showBonsaiInfo", "showBonsaiNotes", "showPotPhoto", "showPotInfo"}));
        QVERIFY(out["titleColorArgb"].is_number_integer());
        QCOMPARE(out["titleColorArgb"].get<qint64>(), qint64(4278225275));
        // A scale of 1 must be written as 1.0 and not 1: the type of the number is part of the
        // format, as it is for the integer colour above.
        QVERIFY(out["fontScale"].is_number_float());
        QCOMPARE(fromStd(out["fontScale"].dump()), QStringLiteral("1.0"));
    }

    // The values set here differ from the defaults, so a field lost in writing or reading shows up
    // as a difference instead of being hidden by its fallback.
    void fullConfigRoundTrips()
    {
        PdfConfig c;
        c.selectedTravailUuids = {"t1", "t2"};
        c.sortMode = PdfSortMode::typeThenCustomCustomCats;
        c.customOrderTravailUuids = {"t2", "t1"};
        c.customCategoryOrder = {"sante"};
        c.density = PdfDensity::dense;
        c.titleColorArgb = 0x80FF0000;
        c.titleFontFamily = "Caveat";
        // An empty cover title is a choice to be kept, not a missing value to be replaced by the
        // default title.
        c.coverTitleText = "";
        c.coverOptions.showNebari = true;
        c.fontScale = 1.2;
        c.titleScale = 2;
        c.bodyScale = 0.9;
        PdfTravailPhotoBlock b;
        b.order = {"p1", "p2"};
        b.before = {"p1"};
        b.mode = PdfPhotoLayoutMode::band;
        b.size = PdfPhotoSize::large;
        b.aspectRatio = 1.5;
        b.maxImages = 3;
        // t2 comes before t1 on purpose: sorting the keys on the way out would swap them and fail
        // the key check below. The second block holds only defaults and must still be written.
        c.travailPhotos = {{"t2", b}, {"t1", PdfTravailPhotoBlock()}};
        const Json out = c.toJson();
        QVERIFY(PdfConfig::fromJson(out) == c);
        QCOMPARE(keysOf(out["travailPhotos"]), QStringList({"t2", "t1"}));
        QCOMPARE(keysOf(out["travailPhotos"]["t2"]),
                 QStringList({"order", "before", "after", "hidden", "mode", "size", "aspectRatio", "maxImages"}));
        // maxImages stays an integer in the JSON, while titleScale, set from the integer 2, is
        // written as 2.0.
        QVERIFY(out["travailPhotos"]["t2"]["maxImages"].is_number_integer());
        QCOMPARE(fromStd(out["titleScale"].dump()), QStringLiteral("2.0"));
    }

    // The field column names the part of the settings to turn into text; tolerantReading has one
    // branch for each name used here.
    void tolerantReading_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one category") << R"({"customCategoryOrder":["sante"]})"
                                      << "cats"
                                      << "sante";
        // An empty category list is replaced by the full default order, unlike a list with a
        // single category, which is kept as it is.
        QTest::newRow("empty categories") << R"({"customCategoryOrder":[]})"
                                          << "cats"
                                          << "acquisition,mise_en_forme,rempotage,entretien,sante,divers";
        // fontScale stands in for the title and body scales when they are absent, so 1.3 appears
        // three times.
        QTest::newRow("font scale feeds both") << R"({"fontScale":1.3})"
                                               << "scales"
                                               << "1.3/1.3/1.3";
        // The title scale doesn't spread to the others: they stay at 1.
        QTest::newRow("integer title scale") << R"({"titleScale":2})"
                                             << "scales"
                                             << "1/2/1";
        // Zero counts as given: the title scale stays 0 instead of taking 1.2, while the absent
        // body scale does take it.
        QTest::newRow("zero scale kept") << R"({"fontScale":1.2,"titleScale":0})"
                                         << "scales"
                                         << "1.2/0/1.2";
        QTest::newRow("colour as decimal text") << R"({"titleColorArgb":"4278225275"})"
                                                << "colour"
                                                << "ff00897b";
        // The 0x prefix is understood in text. The result differs from the default colour, so the
        // row can't pass through the fallback.
        QTest::newRow("colour as hex text") << R"({"titleColorArgb":"0xFFFF0000"})"
                                            << "colour"
                                            << "ffff0000";
        QTest::newRow("colour not a number") << R"({"titleColorArgb":"rouge"})"
                                             << "colour"
                                             << "ff00897b";
        // An empty family falls back to the default, but a name that isn't known, as in the next
        // row, is kept unchanged.
        QTest::newRow("empty title family") << R"({"titleFontFamily":""})"
                                            << "titleFont"
                                            << "GreatVibes";
        QTest::newRow("unknown family kept") << R"({"titleFontFamily":"Comic"})"
                                             << "titleFont"
                                             << "Comic";
        QTest::newRow("empty cover title kept") << R"({"coverTitleText":""})"
                                                << "coverTitle"
                                                << "";
        // A number is turned into its text here, where a wrong type elsewhere, such as an array
        // for the cover options, gives the default.
        QTest::newRow("numeric cover title") << R"({"coverTitleText":12})"
                                             << "coverTitle"
                                             << "12";
        QTest::newRow("unknown sort") << R"({"sortMode":"byMoon"})"
                                      << "sort"
                                      << "PdfSortMode.dateDesc";
        QTest::newRow("known sort") << R"({"sortMode":"custom"})"
                                    << "sort"
                                    << "PdfSortMode.custom";
        // Enum names are matched with their case, so DENSE is unknown and gives normal.
        QTest::newRow("density upper case") << R"({"density":"DENSE"})"
                                            << "density"
                                            << "PdfDensity.normal";
        // Each entry becomes text and none is dropped: null turns into an empty string, which
        // leaves the comma at the end of "a,1,".
        QTest::newRow("selection as texts") << R"({"selectedTravailUuids":["a",1,null]})"
                                            << "selected"
                                            << "a,1,";
        QTest::newRow("selection not a list") << R"({"selectedTravailUuids":"a"})"
                                              << "selected"
                                              << "";
        // The text "false" is not a boolean, so showCover keeps its default of true, while the
        // true boolean beside it is taken.
        QTest::newRow("cover options non-boolean") << R"({"coverOptions":{"showNebari":true,"showCover":"false"}})"
                                                   << "options"
                                                   << "cover=1 nebari=1";
        QTest::newRow("cover options not object") << R"({"coverOptions":[true]})"
                                                  << "options"
                                                  << "cover=1 nebari=0";
        QTest::newRow("layout not object") << R"({"coverLayout":"row"})"
                                           << "layoutIsPreset"
                                           << "1";
        // The number 5 is no block, but the entry for t1 is still created, with default mode and
        // size and no photos.
        QTest::newRow("photo entry a number") << R"({"travailPhotos":{"t1":5}})"
                                              << "photoT1"
                                              << "grid/medium/0";
    }

    void tolerantReading()
    {
        QFETCH(QString, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // Goes through Json::parse first, so each row must be valid JSON; only the types and
        // values inside it may be wrong.
        const PdfConfig c = PdfConfig::fromJson(Json::parse(json.toStdString()));
        // A field name without a branch leaves this empty.
        QString got;
        if (field == "cats")
            got = c.customCategoryOrder.join(',');
        else if (field == "scales")
            got = QString("%1/%2/%3").arg(c.fontScale).arg(c.titleScale).arg(c.bodyScale);
        else if (field == "colour")
            got = QString::number(c.titleColorArgb, 16);
        else if (field == "titleFont")
            got = c.titleFontFamily;
        else if (field == "coverTitle")
            got = c.coverTitleText;
        else if (field == "sort")
            got = toString(c.sortMode);
        else if (field == "density")
            got = toString(c.density);
        else if (field == "selected")
            got = c.selectedTravailUuids.join(',');
        else if (field == "options")
            got = QString("cover=%1 nebari=%2").arg(c.coverOptions.showCover).arg(c.coverOptions.showNebari);
        else if (field == "layoutIsPreset")
            got = QString::number(c.coverLayout == PdfCoverPresets::preset1());
        else if (field == "photoT1") {
            // The lookup gives a pointer that is null when the travail has no block, so it is
            // checked before the three values are read.
            const PdfTravailPhotoBlock *b = c.photoBlockFor("t1");
            QVERIFY(b);
            got = pdfEnumName(b->mode) + "/" + pdfEnumName(b->size) + "/" + QString::number(b->order.size());
        }
        QCOMPARE(got, expected);
    }

    // Each expected text holds six parts split by bars. An empty part is an empty list, and
    // 1.33333 is the default ratio of 4/3 at six significant digits.
    void photoBlockNormalisation_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // order|before|after|hidden|ratio|max
        // Without an order, one is made from before followed by after, each photo once: a,b then
        // b,c gives a,b,c. The photo b stays in both of its lists.
        QTest::newRow("no order: before then after") << R"({"before":["a","b"],"after":["b","c"]})"
                                                     << "a,b,c|a,b|b,c||1.33333|0";
        // The explicit order x, empty, x shrinks to x; then y, which only before names, is added
        // at the end so that no placed photo lacks a rank.
        QTest::newRow("repeats and empties dropped") << R"({"order":["x","","x"],"before":["y"]})"
                                                     << "x,y|y|||1.33333|0";
        QTest::newRow("null order is explicit") << R"({"order":null,"before":["a"]})"
                                                << "a|a|||1.33333|0";
        // Hidden photos count only beside an order key. Here h vanishes from the hidden list too,
        // while in the next row it is kept there and added to the order.
        QTest::newRow("hidden ignored without order") << R"({"before":["a"],"hidden":["h"]})"
                                                      << "a|a|||1.33333|0";
        QTest::newRow("hidden joins explicit order") << R"({"order":["a"],"hidden":["h"]})"
                                                     << "a,h|||h|1.33333|0";
        // maxImages accepts a number written as text, and text that isn't one gives 0.
        QTest::newRow("max images as text") << R"({"maxImages":"4"})"
                                            << "||||1.33333|4";
        QTest::newRow("max images garbage") << R"({"maxImages":"lots"})"
                                            << "||||1.33333|0";
        // The ratio is stricter than maxImages: only a positive JSON number is taken, so 0, -2.5
        // and the text "2" all give 4/3.
        QTest::newRow("ratio kept") << R"({"aspectRatio":1.5})"
                                    << "||||1.5|0";
        QTest::newRow("ratio zero") << R"({"aspectRatio":0})"
                                    << "||||1.33333|0";
        QTest::newRow("ratio negative") << R"({"aspectRatio":-2.5})"
                                        << "||||1.33333|0";
        QTest::newRow("ratio as text") << R"({"aspectRatio":"2"})"
                                       << "||||1.33333|0";
        QTest::newRow("not an object") << R"([1,2])"
                                       << "||||1.33333|0";
    }

    void photoBlockNormalisation()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const PdfTravailPhotoBlock b = PdfTravailPhotoBlock::fromJson(Json::parse(json.toStdString()));
        // The order of these parts must match the comment on the expected column.
        const QString got = QStringList({b.order.join(','), b.before.join(','), b.after.join(','), b.hidden.join(','),
                                         QString::number(b.aspectRatio, 'g', 6), QString::number(b.maxImages)})
                                .join('|');
        QCOMPARE(got, expected);
    }

    void photoBlockModeAndSize()
    {
        // Mode and size fall back separately: the unknown size becomes medium without disturbing
        // the valid mode.
        const auto b = PdfTravailPhotoBlock::fromJson(j(R"({"mode":"fullWidth","size":"huge"})"));
        QCOMPARE(toString(b.mode), toString(PdfPhotoLayoutMode::fullWidth));
        QCOMPARE(toString(b.size), toString(PdfPhotoSize::medium));
        // The arguments are order, before, after, hidden and the maximum. The mode isn't among
        // them and must carry over from the source block.
        const auto copy = b.copyWith({"a"}, {}, {"a"}, {}, 2);
        QCOMPARE(toString(copy.mode), toString(PdfPhotoLayoutMode::fullWidth));
        QCOMPARE(copy.after, QStringList({"a"}));
        QCOMPARE(copy.maxImages, 2);
    }

    void bonsaiSettingsReadAndWrite()
    {
        // The custom order is a string instead of a list, so it reads as empty while its
        // neighbours are still taken. The unknown style key is ignored and doesn't come back when
        // the settings are written.
        const auto s = PdfBonsaiSettings::fromJson(j(
            R"({"selectedTravailUuids":["a","b"],"customOrderTravailUuids":"x","travailPhotos":{"a":{"before":["p"]}},"style":1})"));
        QCOMPARE(s.selectedTravailUuids, QStringList({"a", "b"}));
        QVERIFY(s.customOrderTravailUuids.isEmpty());
        QCOMPARE(s.travailPhotos.size(), size_t(1));
        QCOMPARE(keysOf(s.toJson()), QStringList({"selectedTravailUuids", "customOrderTravailUuids", "travailPhotos"}));
    }
};

} // namespace ormelune

// Creates a core application without a graphical one, so the test can run with no display.
QTEST_GUILESS_MAIN(ormelune::TestPdfConfig)
#include "test_pdf_config.moc"
