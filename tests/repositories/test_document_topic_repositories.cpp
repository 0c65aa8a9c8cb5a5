/*
 * Checks the themes that classify documents and the topics that tie a document to a theme and a
 * species. Seeding is tried against a new library, an edited one and one whose themes were all
 * deleted, with deletion_log making the difference. Topics are then detached from their theme and
 * species and finally deleted, with the rows and tombstones counted after the steps.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_type_repository.h"
#include "repositories/document_topic_type_writes.h"
#include "repositories/document_topic_writes.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"

#include <QtTest>

namespace ormelune {

namespace {

// count() turns any single value into a number, so it also serves to read a timestamp such as
// updated_at.
struct Fixture : DbFixture
{
    QVariant value(const QString &sql, const QVariantList &params = {}) { return db->scalar(sql, params); }
    qint64 count(const QString &sql, const QVariantList &params = {}) { return value(sql, params).toLongLong(); }
};

} // namespace

class TestDocumentTopicRepositories : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The seven defaults are written into a library that never had a theme;
    // after that, what the grower deleted or renamed stays so.
    void seedsDefaultsOnlyOnce()
    {
        Fixture f;
        auto &repo = DocumentTopicTypeRepository::instance();
        // Raw SQL leaves no tombstone, unlike deleteTopicType, so the library still looks as if it
        // never had a theme and gets its defaults.
        f.db->execute("DELETE FROM document_topic_types");
        DocumentTopicTypeWrites::seedDefaults();
        auto types = repo.fetchAll();
        QCOMPARE(types.size(), 7);
        QCOMPARE(types.first().label(), QString("Technique feuillus"));
        QCOMPARE(types.last().uuid(), QString("tt-0007-histoire"));
        DocumentTopicTypeWrites::seedDefaults();
        QCOMPARE(repo.fetchAll().size(), 7);

        DocumentTopicTypeWrites::update(
            DocumentTopicType("Feuillus (renommé)", 0, {.uuid = QString("tt-0001-technique-feuillus")}));
        DocumentTopicTypeWrites::deleteTopicType("tt-0006-kazari");
        // One theme is renamed and one deleted: seeding again neither restores the label nor
        // brings the seventh theme back.
        DocumentTopicTypeWrites::seedDefaults();
        QCOMPARE(f.count("SELECT COUNT(*) FROM document_topic_types"), 6);
        QCOMPARE(f.count("SELECT COUNT(*) FROM document_topic_types WHERE uuid = 'tt-0006-kazari'"), 0);
        QCOMPARE(f.value("SELECT label FROM document_topic_types WHERE uuid = 'tt-0001-technique-feuillus'").toString(),
                 QString("Feuillus (renommé)"));

        // Every theme deleted: the library stays without any.
        for (const DocumentTopicType &type : repo.fetchAll())
            DocumentTopicTypeWrites::deleteTopicType(type.uuid());
        // The table is as empty as at the start, but the tombstones of the deleted themes now keep
        // the defaults out.
        DocumentTopicTypeWrites::seedDefaults();
        QCOMPARE(f.count("SELECT COUNT(*) FROM document_topic_types"), 0);

        // An existing uuid is left as it is.
        f.db->execute("DELETE FROM deletion_log");
        // With the log cleared as well, the defaults return. The insert that follows reuses the
        // uuid of one of them and must leave its label alone.
        DocumentTopicTypeWrites::seedDefaults();
        DocumentTopicTypeWrites::insert(DocumentTopicType("Autre", 9, {.uuid = QString("tt-0005-ceramique")}));
        QCOMPARE(f.value("SELECT label FROM document_topic_types WHERE uuid = 'tt-0005-ceramique'").toString(),
                 QString("Céramique"));
    }

    void deletingATypeOrSpeciesDetachesTopics()
    {
        Fixture f;
        auto &topics = DocumentTopicRepository::instance();
        DocumentTopicType type("Taille", 10);
        DocumentTopicTypeWrites::insert(type);
        // late is inserted before early but must be read after it, so the order within a document
        // is not that of insertion.
        DocumentTopic late("doc", type.uuid(), QString("sp"), QString("B"), {}, 40, 42);
        DocumentTopic early("doc", type.uuid(), {}, QString("A"), QString("note"), 3, 5);
        DocumentTopic elsewhere("doc2", {}, QString("sp"), {}, {}, 1, 1);
        for (const auto &t : {late, early, elsewhere})
            DocumentTopicWrites::insert(t);
        const auto forDoc = topics.fetchByDocument("doc");
        QCOMPARE(forDoc.size(), 2);
        QCOMPARE(forDoc.first().uuid(), early.uuid());
        QCOMPARE(topics.fetchByEspece("sp").size(), 2);

        Clock::advanceMs(5000);
        DocumentTopicWrites::clearTopicTypeUuid(type.uuid());
        // Three, not two: elsewhere never had a theme and is counted with the two just detached.
        QCOMPARE(f.count("SELECT COUNT(*) FROM document_topics WHERE topic_type_uuid IS NULL"), 3);
        // Detaching counts as a change to the topic, so updated_at follows the clock, moved by
        // 5000 ms just before.
        QCOMPARE(f.count("SELECT updated_at FROM document_topics WHERE uuid = ?", {early.uuid()}), Clock::nowMs());

        DocumentTopicWrites::clearEspeceUuid("sp");
        QCOMPARE(f.count("SELECT COUNT(*) FROM document_topics"), 3); // kept, even with neither type nor species
        QCOMPARE(f.count("SELECT COUNT(*) FROM document_topics WHERE espece_uuid IS NOT NULL"), 0);

        DocumentTopicWrites::deleteTopic(elsewhere.uuid());
        DocumentTopicWrites::deleteByDocument("doc");
        QCOMPARE(f.count("SELECT COUNT(*) FROM document_topics"), 0);
        // Deleting by document leaves one tombstone per topic, not one for the document: two here,
        // plus one for elsewhere.
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = 'document_topics'"), 3);
    }
};

} // namespace ormelune

// Unlike QTEST_GUILESS_MAIN, this creates a GUI application object when the test is built with
// Qt's GUI or widgets module.
QTEST_MAIN(ormelune::TestDocumentTopicRepositories)
#include "test_document_topic_repositories.moc"
