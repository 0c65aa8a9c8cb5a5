#include "repositories/travail_repository.h"
#include "services/care/work_actions.h"
#include "services/catalogue/group_entry_service.h"
#include "services/catalogue/substrat_service.h"
#include "storage/text_bounds.h"
#include "support/db_fixture.h"
#include "utils/errors.h"

#include <QtTest>

namespace ormelune {

// A text column's bound, read by the service that saves it: more is
// refused with the bound told and nothing written; a text stored longer
// before the bound stays while it is not edited.
class TestTextBounds : public QObject
{
    Q_OBJECT

    static QString over() { return QStringLiteral("🌳").repeated(TextBounds::kText / 20 + 1); }
    static QString within() { return QString(TextBounds::kText, QLatin1Char('n')); }

private Q_SLOTS:
    void servicesRefuseMoreThanTheBound_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("field");
        for (const char *write : {"new work", "edited work", "group of works"})
            QTest::newRow(write) << write << "Commentaire";
        for (const char *write : {"new substrate", "edited substrate", "quick substrate"})
            QTest::newRow(write) << write << "Granulométrie / description";
    }
    void servicesRefuseMoreThanTheBound()
    {
        QFETCH(QString, write);
        QFETCH(QString, field);
        DbFixture f;
        f.db->execute("INSERT INTO bonsai (uuid, nom, updated_at) VALUES ('t1', 'Orme', 1)");
        f.db->execute("INSERT INTO travail (uuid, bonsai_uuid, done, planned_date, commentaire, updated_at) "
                      "VALUES ('w1', 't1', 0, 5, 'Avant', 1)");
        f.db->execute("INSERT INTO substrat (uuid, nom, description, updated_at) VALUES ('s1', 'Akadama', 'fin', 1)");
        const QString rows = "SELECT (SELECT group_concat(ifnull(commentaire, '-') || updated_at) FROM travail) || "
                             "(SELECT group_concat(nom || ifnull(description, '-') || updated_at) FROM substrat)";
        const QVariant before = f.db->scalar(rows);
        const auto save = [&](const QString &text) {
            if (write == "new work") {
                Travail work("t1", std::nullopt, text, 0, 7);
                WorkActions::add(work, {});
            } else if (write == "edited work") {
                Travail work = *TravailRepository::instance().fetchTravailByUuid("w1");
                Travail edited(work.bonsaiUuid(), work.tacheTypeUuid(), text, 0, work.plannedDate,
                               {.uuid = work.uuid()});
                WorkActions::save(edited);
            } else if (write == "group of works") {
                GroupEntryService::recordGroupTravaux({"t1"}, QString(), text, 7);
            } else if (write == "new substrate") {
                SubstratService::saveForm({std::nullopt, "Kiryu", text});
            } else if (write == "edited substrate") {
                SubstratService::saveForm({QString("s1"), "Akadama", text});
            } else {
                SubstratService::insertSubstrat(Substrat("Pouzzolane", text));
            }
        };
        try {
            save(over());
            QFAIL("a text over its bound was stored");
        } catch (const AppError &e) {
            QVERIFY(e.isForGrower());
            QCOMPARE(e.reason(),
                     QStringLiteral("« %1 » : 10 000 caractères au plus (un émoji compte pour 20).").arg(field));
        }
        QCOMPARE(f.db->scalar(rows), before);
        save(within()); // the bound itself is taken
        QVERIFY(f.db->scalar(rows) != before);
    }

    // Stored longer before the bound (or by an older collection): an edit
    // of something else keeps it whole.
    void aLongerStoredTextStaysThroughAnotherEdit()
    {
        DbFixture f;
        const QString stored = QStringLiteral("🍂").repeated(18784);
        f.db->execute("INSERT INTO bonsai (uuid, nom, updated_at) VALUES ('t1', 'Orme', 1)");
        f.db->execute("INSERT INTO travail (uuid, bonsai_uuid, done, planned_date, commentaire, updated_at) "
                      "VALUES ('w1', 't1', 0, 5, ?, 1)",
                      {stored});
        f.db->execute("INSERT INTO substrat (uuid, nom, description, updated_at) VALUES ('s1', 'Akadama', ?, 1)",
                      {stored});
        Travail work = *TravailRepository::instance().fetchTravailByUuid("w1");
        work.plannedDate = 9;
        QCOMPARE(WorkActions::save(work), 1);
        QCOMPARE(f.db->scalar("SELECT commentaire FROM travail").toString(), stored);
        QCOMPARE(SubstratService::saveForm({QString("s1"), "Akadama fin", stored}), SubstratService::FormSaved::Saved);
        QCOMPARE(f.db->scalar("SELECT description FROM substrat").toString(), stored);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestTextBounds)
#include "test_text_bounds.moc"
