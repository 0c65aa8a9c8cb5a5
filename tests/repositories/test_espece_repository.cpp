/*
 * Checks how species are matched by name on insert, what an update leaves alone, and how the
 * species lists are sorted and filtered. Rows enter either straight through the Fixture, which
 * skips the program's name matching, or through EspeceWrites. They are then read back through
 * EspeceRepository or with plain SQL.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/espece_repository.h"
#include "repositories/espece_writes.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"

#include <QtTest>

namespace ormelune {

namespace {

struct Fixture : DbFixture
{
    // Writes the row directly, so the name is stored exactly as given and no existing species is
    // looked for. The returned uuid is what a later match must give back.
    QString addEspece(const QString &nom)
    {
        const QString uuid = DatabaseCore::genUuid();
        db->insert("espece", Row{{"uuid", uuid}, {"nom", nom}});
        return uuid;
    }
    void addPhoto(const QString &uuid, const QString &espece, const QString &path, const QString &type, qint64 at)
    {
        db->insert("photo",
                   Row{{"uuid", uuid},
                       {"path", path},
                       {"type", type},
                       {"espece_uuid", espece},
                       {"created_at", at},
                       {"updated_at", at}});
    }
    QVariant value(const QString &sql, const QVariantList &params = {}) { return db->scalar(sql, params); }
    // Also used below to read timestamps, as it simply turns the first value of a query into an
    // integer.
    qint64 count(const QString &sql, const QVariantList &params = {}) { return value(sql, params).toLongLong(); }
};

// Keeps the order of the list but drops names outside the given set, so other species in the table
// can't disturb a comparison.
QStringList names(const QList<Espece> &list, const QStringList &only)
{
    QStringList out;
    for (const Espece &e : list)
        if (only.contains(e.nom()))
            out.append(e.nom());
    return out;
}

} // namespace

class TestEspeceRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void insertMatchesNormalisedNames_data()
    {
        QTest::addColumn<QString>("existingName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matchesExisting"); // else inserted (or "" for a blank name)
        QTest::newRow("accents, case, spaces") << "erable"
                                               << "  Érable  " << true;
        QTest::newRow("capitals") << "erable"
                                  << "ERABLE" << true;
        QTest::newRow("exact") << "erable"
                               << "erable" << true;
        // The existing name is only the beginning of the typed one: the whole name has to match.
        QTest::newRow("other name") << "erable"
                                    << "Érable du Japon" << false;
        QTest::newRow("blank") << "erable"
                               << "   " << false;
        // Names pasted from a web page or a PDF carry other kinds of space.
        QTest::newRow("no-break spaces") << "Érable du Japon" << QStringLiteral("érable\u00A0du\u00A0japon") << true;
        QTest::newRow("thin and narrow spaces")
            << "Érable du Japon" << QStringLiteral("Érable\u2009du\u202FJapon") << true;
        // The ideographic space and the tab stand side by side, so a run of spaces must count as a
        // single one for this to match.
        QTest::newRow("ideographic space, tab, newline")
            << "Érable du Japon" << QStringLiteral("Érable\u3000\tdu\nJapon") << true;
        // Kinds of space are treated alike but not ignored: a name without them is another
        // species.
        QTest::newRow("no space at all") << "Érable du Japon"
                                         << "ÉrableduJapon" << false;
    }
    void insertMatchesNormalisedNames()
    {
        QFETCH(QString, existingName);
        QFETCH(QString, typed);
        QFETCH(bool, matchesExisting);
        // The full record and the quick-add must follow the same matching rule. Each pass has a
        // new Fixture, otherwise the species inserted by the first pass would be found by the
        // second.
        for (bool viaRecord : {false, true}) {
            Fixture f;
            // Sets a known time, against which the stored timestamps are compared to the
            // millisecond.
            Clock::setNow(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
            const QString existing = f.addEspece(existingName);
            const qint64 before = f.count("SELECT COUNT(*) FROM espece");
            const QString got = viaRecord
                ? EspeceWrites::insertEspece(Espece(typed, {}, {}))
                : EspeceWrites::insertEspeceIfMissing(typed, QString("d"), QString("feuillu"));
            // Must come before the other branches: the blank row has matchesExisting false and
            // would otherwise be checked as an insert. A blank name gives back an empty uuid and
            // adds no row.
            if (typed.trimmed().isEmpty()) {
                QCOMPARE(got, QString());
                QCOMPARE(f.count("SELECT COUNT(*) FROM espece"), before);
            } else if (matchesExisting) {
                QCOMPARE(got, existing);
                QCOMPARE(f.count("SELECT COUNT(*) FROM espece"), before);
            } else {
                QVERIFY(!got.isEmpty() && got != existing);
                // Normalising serves the comparison only. "Érable du Japon" is stored with its
                // accent and capitals, just without spaces around it.
                QCOMPARE(f.value("SELECT nom FROM espece WHERE uuid = ?", {got}).toString(), typed.trimmed());
                QCOMPARE(f.count("SELECT updated_at FROM espece WHERE uuid = ?", {got}), Clock::nowMs());
                // A sheet from the editor has no creation time yet; a quick-add does.
                QCOMPARE(f.count("SELECT created_at FROM espece WHERE uuid = ?", {got}),
                         viaRecord ? 0 : Clock::nowMs());
            }
        }
    }

    void updateNeverClearsAndListsSort()
    {
        Fixture f;
        Espece e("Zelkova", QString("orme du Japon"), QString("feuillu"),
                 {.nomScientifique = QString("Zelkova serrata")});
        QCOMPARE(EspeceWrites::insertEspece(e), e.uuid());
        // The edit has the same uuid but neither description nor scientific name. Absent values
        // mean "leave as stored", so only the type changes, from "feuillu" to "conifère".
        Espece edit("Zelkova", std::nullopt, QString("conifère"), {.uuid = e.uuid()});
        QCOMPARE(EspeceWrites::updateEspece(edit), 1);
        const auto back = EspeceRepository::instance().fetchEspeceByUuid(e.uuid());
        QVERIFY(back);
        QCOMPARE(back->description, std::optional<QString>("orme du Japon"));
        QCOMPARE(back->type, std::optional<QString>("conifère"));
        QCOMPARE(back->nomScientifique(), std::optional<QString>("Zelkova serrata"));

        f.addEspece("abies");
        const QString erable = f.addEspece("Érable");
        // Plain byte order would give Zelkova, abies, Érable, since capital Z comes before small a
        // and É after both. The expected order ignores case and accents.
        const QStringList ours{"Zelkova", "abies", "Érable"};
        QCOMPARE(names(EspeceRepository::instance().fetchAllEspeces(), ours),
                 (QStringList{"abies", "Érable", "Zelkova"}));
        // Zelkova ends up with two trees, Érable with one and abies with none. The list of used
        // species must thus leave out abies and name Zelkova once, despite its two trees.
        for (const QString &u : {e.uuid(), erable})
            f.db->insert("bonsai", Row{{"uuid", DatabaseCore::genUuid()}, {"nom", "t"}, {"espece_uuid", u}});
        f.db->insert("bonsai", Row{{"uuid", DatabaseCore::genUuid()}, {"nom", "t2"}, {"espece_uuid", e.uuid()}});
        QCOMPARE(names(EspeceRepository::instance().fetchEspecesUsedByBonsais(), ours),
                 (QStringList{"Érable", "Zelkova"}));
        QCOMPARE(EspeceRepository::instance().countBonsaisForEspece(*back), 2);
        QCOMPARE(EspeceRepository::instance().fetchBonsaisForEspece(*back).size(), 2);
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestEspeceRepository)
#include "test_espece_repository.moc"
