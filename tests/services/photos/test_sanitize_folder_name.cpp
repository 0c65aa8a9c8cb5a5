#include "services/photos/photo_service.h"
#include "support/test_env.h"

#include <QDir>
#include <QtTest>

namespace ormelune {

class TestSanitizeFolderName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folderPart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "SansNom";
        QTest::newRow("only spaces") << " \t  "
                                     << "SansNom";
        QTest::newRow("trimmed, accents, inner spaces") << "  Érable du Japon  "
                                                        << "Erable_du_Japon";
        QTest::newRow("space runs collapse") << "Pin   noir \t du\nJapon"
                                             << "Pin_noir_du_Japon";
        QTest::newRow("cedilla and circumflex") << "Façade Chêne"
                                                << "Facade_Chene";
        // These letters have no Unicode decomposition, so stripping accents would leave them as
        // they are. They need replacements of their own, and a capital one gives two capitals: "Œ"
        // becomes "OE".
        QTest::newRow("ligatures") << "Cœur Œil æther Æ Straße"
                                   << "Coeur_OEil_aether_AE_Strasse";
        // Trimming comes before the forbidden characters are removed. Taking out ":" and "?"
        // leaves "Pin  noir ", whose double space becomes one underscore and whose last space
        // becomes the trailing one.
        QTest::newRow("colon and question mark") << "Pin : noir ?"
                                                 << "Pin_noir_";
        QTest::newRow("every forbidden character") << "a<b>c:d\"e/f\\g|h?i*j"
                                                   << "abcdefghij";
        QTest::newRow("only forbidden characters") << "<>:\"/\\|?*"
                                                   << "";
        // Dots stay and slashes go, so the result remains a single path component.
        QTest::newRow("slashes and dots cannot climb") << "../../etc"
                                                       << "....etc";
        QTest::newRow("dots only are kept") << ".."
                                            << "..";
        QTest::newRow("control characters removed") << QString("a") + QChar(0x01) + "b" + QChar(0x7f) << "ab";
        // U+FF0F folds to a plain "/". Folding therefore has to come before the removal of
        // forbidden characters, or a path separator would appear in the finished name.
        QTest::newRow("full-width slash folds then goes") << QString("a") + QChar(0xFF0F) + "b"
                                                          << "ab";
        QTest::newRow("case, digits, hyphens, apostrophes kept") << "Pin-2 d'Été"
                                                                 << "Pin-2_d'Ete";
    }
    void folderPart()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(PhotoService::sanitizeFolderName(name), expected);
    }

    // Long names are cut at a character boundary, within the byte budget.
    void longNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // One byte per letter, so the 200 letters kept show the budget directly.
        QTest::newRow("300 ASCII letters") << QString(300, 'a') << QString(200, 'a');
        // Folding happens before the cut. Counted as "é", at two bytes each, only 100 letters
        // would have fitted.
        QTest::newRow("300 accented letters fold to one byte each") << QString(300, QChar(0xE9)) << QString(200, 'e');
        // 66 characters take 198 bytes, and a 67th would make 201.
        QTest::newRow("three-byte characters") << QString(150, QChar(0x65E5)) << QString(66, QChar(0x65E5));
        QString trees;
        for (int i = 0; i < 100; ++i)
            trees += QString::fromUtf8("🌳");
        // Each tree is four bytes in UTF-8 but two QChars in a QString. Fifty trees fill the 200
        // bytes, hence left(100).
        QTest::newRow("four-byte characters are never split") << trees << trees.left(100);
    }
    void longNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString part = PhotoService::sanitizeFolderName(name);
        QCOMPARE(part, expected);
        QVERIFY(part.toUtf8().size() <= PhotoService::kMaxFolderNameBytes);
    }

    // The longest owner folder names can really be created.
    void longestOwnerFoldersFitTheFileSystem()
    {
        TestEnv env;
        const QString root = env.initRoot();
        const QString uuid = "0b7c3e2a-9f7d-4c1e-8a55-3d2f1e0c9b8a";
        // 900 bytes in UTF-8, far above the budget. The third folder name below gets two of these
        // joined by an underscore.
        const QString longName = QString(300, QChar(0x65E5));
        for (const QString &folder :
             {PhotoService::bonsaiFolderName(uuid, longName), PhotoService::potFolderName(uuid, longName),
              PhotoService::travailFolderName(uuid, longName + "_" + longName)}) {
            // 255 bytes is the usual limit for one path component on Linux file systems, and it is
            // counted in bytes, not characters. A 200-byte part with a 36-character uuid would
            // take 236 and leave 19 for the rest.
            QVERIFY(folder.toUtf8().size() <= 255);
            QVERIFY2(QDir().mkpath(root + "/photos/" + folder), qPrintable(folder));
        }
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestSanitizeFolderName)
#include "test_sanitize_folder_name.moc"
