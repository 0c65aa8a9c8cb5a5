/*
 * Checks forbiddenWordsIn, which returns an empty text when a sentence may be shown, against a
 * table of accepted and refused sentences. A second test registers a text with spareGrowerText and
 * checks that later calls let it through, so the two functions share state that outlasts a call.
 */
#include "support/screen_words.h"

#include <QtTest>

namespace ormelune {

// The words no screen may show: what the check holds against a text a
// screen draws, and what it leaves to the grower and the shipped data.
class TestScreenWords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("ASCII apostrophe") << "Type d'intervention" << true;
        QTest::newRow("typographic apostrophe") << "Type d’intervention" << false;
        QTest::newRow("apostrophe in a quoted name") << "Supprimer « Pin d'Alep » ?" << false;
        // The apostrophe inside the « » is excused, but the one in "n'a" lies outside them, so the
        // sentence is still refused.
        QTest::newRow("apostrophe in a message around a quoted name")
            << "❌ La photo « Pin d'Alep » n'a pas été enregistrée" << true;
        QTest::newRow("apostrophe of the seed data")
            << "Entrée d'un arbre dans la collection : pépinière, producteur, exposition ou échange." << false;
        QTest::newRow("straight quotes") << "Type \"Taille\" supprimé" << true;
        QTest::newRow("French quotes") << "Type « Taille » supprimé" << false;
        QTest::newRow("raw uuid key") << "Rappel uuid=n1 : destination w-gone (travail inexistant)" << true;
        QTest::newRow("raw column key") << "« Érable » a espece_uuid=e-gone introuvable" << true;
        // Eight hexadecimal digits before an ellipsis are enough; the uuid need not be whole.
        QTest::newRow("uuid fragment") << "bonsai — 6a5b4c3d…" << true;
        QTest::newRow("whole uuid") << "Bonsaï 6a5b4c3d-aaaa-4bbb-8ccc-000000000002" << true;
        // The same uuid as in the row above passes here because it is part of a file path.
        QTest::newRow("uuid inside a folder name")
            << "photos/bonsai_6a5b4c3d-aaaa-4bbb-8ccc-000000000002_Pin/p.jpg" << false;
        QTest::newRow("delta") << "L’export delta est bien plus rapide" << true;
        QTest::newRow("delta in a file name") << "bonsai_delta_2026-03-15.zip" << false;
    }
    void texts()
    {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        // Only whether something was found is compared, not which words were reported.
        QCOMPARE(!forbiddenWordsIn(text).isEmpty(), refused);
    }

    // A name a grower typed is shown as typed.
    void sparedGrowerText()
    {
        const QString typed = "Taille d'entretien \"douce\"";
        // Must come before the text is spared: it proves that the apostrophe and straight quotes
        // are refused by default, without which the next checks would prove nothing.
        QVERIFY(!forbiddenWordsIn(typed).isEmpty());
        spareGrowerText(typed);
        QCOMPARE(forbiddenWordsIn(typed), QString());
        // Sparing also covers the text inside a longer sentence, yet the last check shows that an
        // apostrophe elsewhere is still refused.
        QCOMPARE(forbiddenWordsIn("Interventions de type " + typed), QString());
        QVERIFY(!forbiddenWordsIn("Type d'intervention").isEmpty());
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestScreenWords)
#include "test_screen_words.moc"
