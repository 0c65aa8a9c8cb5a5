/*
 * Checks how the JSON of a species record is read and how the text typed in its editor is written
 * back. Reading goes from text through parseObject or parseJson to trimmed strings and group
 * entries; writing goes from EditorValues through buildObject, merged with the stored object if
 * there is one, to encode. Most of the writing checks compare whole encoded strings, so a changed
 * key order fails as surely as a changed value. No test shares state with another.
 */
#include "models/espece_expert_data.h"

#include <QtTest>

namespace ormelune {

using namespace EspeceExpertData;

namespace {

// Stands for what the editor hands over: the common name, then key and text pairs for the general
// fields, the calendar and the tasks. A group left out is empty, which buildObject treats as
// nothing typed there.
EditorValues values(const QString &nom, QList<std::pair<QString, QString>> general = {},
                    QList<std::pair<QString, QString>> calendar = {}, QList<std::pair<QString, QString>> tasks = {})
{
    return {nom, std::move(general), std::move(calendar), std::move(tasks)};
}

// JSON written with ' for " so that it reads in a test.
QString js(const char *text)
{
    // Every apostrophe is replaced, so the text can't hold a real one. A backslash before an
    // apostrophe survives and becomes an escaped quote, as in the 'Pin noir' case below.
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
}

} // namespace

class TestEspeceExpertData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the function of the same name without _data once per row. isObject has its own
    // column because an object can parse well and still give no scientific name.
    void readersIgnoreWhatIsNotAnObjectOfStrings_data()
    {
        QTest::addColumn<QString>("dataJson");
        QTest::addColumn<bool>("isObject");
        QTest::addColumn<QString>("scientific");
        QTest::newRow("blank") << "  " << false << "";
        QTest::newRow("not json") << "{nomScientifique: Acer" << false << "";
        QTest::newRow("array") << js("['Acer palmatum']") << false << "";
        QTest::newRow("string") << js("'Acer palmatum'") << false << "";
        // The object is valid here, but 12 is not a string, so the name counts as absent and is
        // not turned into "12".
        QTest::newRow("number value") << js("{'nomScientifique':12}") << true << "";
        QTest::newRow("blank value") << js("{'nomScientifique':'   '}") << true << "";
        QTest::newRow("trimmed") << js("{'nomScientifique':'  Acer palmatum '}") << true << "Acer palmatum";
    }
    void readersIgnoreWhatIsNotAnObjectOfStrings()
    {
        QFETCH(QString, dataJson);
        QFETCH(bool, isObject);
        QFETCH(QString, scientific);
        QCOMPARE(parseObject(dataJson).has_value(), isObject);
        // value_or makes an absent name an empty string, which is how the rows write "no name".
        QCOMPARE(scientificName(dataJson).value_or(QString()), scientific);
    }

    void fiveMegabytesAreReadWhole()
    {
        // That is 5,242,880 characters, so a size limit or a cut anywhere in the reading would
        // change the length compared below.
        const QString big(5 * 1024 * 1024, QLatin1Char('x'));
        const QString text = js("{'nomScientifique':'Ulmus','notes':'%1'}").arg(big);
        const std::optional<Json> object = parseObject(text);
        // QVERIFY leaves the test on failure, so the object is not dereferenced when parsing gave
        // nothing.
        QVERIFY(object);
        QCOMPARE(trimmedString(*object, "notes")->size(), big.size());
        QCOMPARE(scientificName(text).value(), "Ulmus");
    }

    void groupEntriesKeepStoredOrderAndUnknownKeys()
    {
        // One entry for each rule: ' Mars ' is trimmed, the unknown zzPerso is kept, the number 7
        // under ligature is dropped, and so is the blank parasites. The three left keep their
        // stored order, not that of the fields.
        const Json object = parseJson(js("{'calendrierEntretien':{'rempotage':' Mars "
                                         "','zzPerso':'Oui','taille':'Juin','ligature':7,'parasites':' '}}")
                                          .toUtf8());
        const QList<std::pair<QString, QString>> expected = {
            {"rempotage", "Mars"}, {"zzPerso", "Oui"}, {"taille", "Juin"}};
        QCOMPARE(groupEntries(object, kCalendrier), expected);
        // A group that is a string instead of an object reads as having no entries.
        QVERIFY(groupEntries(parseJson(js("{'calendrierEntretien':'Mars'}").toUtf8()), kCalendrier).isEmpty());
    }

    void nothingTypedWritesTheNameAlone()
    {
        // With no stored object and nothing typed, neither empty fields nor empty groups are
        // written.
        QCOMPARE(encode(buildObject(values("Érable du Japon"), std::nullopt)), js("{'nomCommun':'Érable du Japon'}"));
        QCOMPARE(encode(buildObject(values("Olivier", {{"type", " méditerranéen "}, {"notes", ""}}), std::nullopt)),
                 js("{'nomCommun':'Olivier','type':'méditerranéen'}"));
    }

    void keysFollowTheFixedOrderTrimmedAndEscaped()
    {
        // The pairs are given out of order on purpose: notes comes before famille here, but after
        // it in the result. The blank taille is dropped, while parasites keeps the calendar group
        // alive.
        const EditorValues typed = values(
            "Pin \"noir\"",
            {{"notes", "Note\nsur deux lignes "}, {"famille", " Pinacées"}, {"nomScientifique", "Pinus\\thunbergii"}},
            {{"parasites", "Cochenilles"}, {"taille", "  "}},
            {{"gestionEnergie", "Équilibrer"}, {"tailleStructurelle", "Hiver"}});
        // Escapes pass through three layers: four backslashes in the source are two in the JSON,
        // which stand for the single one in the name. The line break inside the notes stays, and
        // the space at their end goes.
        QCOMPARE(encode(buildObject(typed, std::nullopt)),
                 (js("{'nomCommun':'Pin \\'noir\\'','nomScientifique':'Pinus\\\\thunbergii',")
                  + js("'famille':'Pinacées','notes':'Note\\nsur deux lignes',")
                  + js("'calendrierEntretien':{'parasites':'Cochenilles'},")
                  + js("'tachesDetaillees':{'tailleStructurelle':'Hiver','gestionEnergie':'Équilibrer'}}")));
    }

    void keysWithoutFieldStayInPlaceAndEditedOnesFollowTheFields()
    {
        // The stored object mixes keys that have a field with others that have none (packExtra,
        // sourceUrl, fin, astuce), and holds values of the wrong type: a number for rusticite and
        // an array for the calendar.
        const Json stored = parseJson(
            (js("{'packExtra':1,'nomCommun':'Ancien','nomScientifique':'Acer','rusticite':-20,'sourceUrl':'x',")
             + js("'famille':'Sapindacées','tachesDetaillees':{'tailleEntretien':'Été','astuce':'Pincer','defoliation':"
                  "'Juin'},")
             + js("'calendrierEntretien':['pas un objet'],'fin':{'a':'b'}}"))
                .toUtf8());
        // Famille emptied, the scientific name kept, a calendar entry typed,
        // the numeric hardiness left as the field showed it (empty). "fin"
        // followed the calendar, so it stays after it.
        const EditorValues typed = values("Érable", {{"nomScientifique", "Acer"}}, {{"taille", "Printemps"}},
                                          {{"tailleEntretien", "Été"}, {"defoliation", ""}});
        // The array gives way to an object with the typed entry, in the array's place before fin.
        // The tasks stood before the calendar in the stored text but now come last, as the fixed
        // order puts them after it. Inside them, defoliation goes and astuce stays.
        QCOMPARE(encode(buildObject(typed, stored)),
                 (js("{'packExtra':1,'nomCommun':'Érable','nomScientifique':'Acer','sourceUrl':'x',")
                  + js("'calendrierEntretien':{'taille':'Printemps'},'fin':{'a':'b'},")
                  + js("'tachesDetaillees':{'tailleEntretien':'Été','astuce':'Pincer'}}")));
    }

    void aGroupLeftWithOnlyUnknownEntriesIsKept()
    {
        // No task is typed, yet the group must not be removed as empty: astuce has no field, so
        // the user could not have cleared it.
        const Json stored = parseJson(js("{'nomCommun':'A','tachesDetaillees':{'astuce':'Pincer'}}").toUtf8());
        QCOMPARE(encode(buildObject(values("A"), stored)),
                 js("{'nomCommun':'A','tachesDetaillees':{'astuce':'Pincer'}}"));
    }
};

} // namespace ormelune

// No application object is created, since the tests need no event loop. The moc include must
// follow the class, because a Q_OBJECT class defined in a .cpp file needs its generated code
// there.
QTEST_APPLESS_MAIN(ormelune::TestEspeceExpertData)
#include "test_espece_expert_data.moc"
