/*
 * Fills a database with a synthetic bonsai collection and then gives its photo rows real files.
 * The first step writes species, substrates, task types, pots, trees and works in one transaction,
 * each group keeping the uuids that later groups refer to. The second step reads the photo paths
 * back from the database and hard-links them to a few generated JPEGs, so it has to run after the
 * first. Quantities, dates and choices follow the sizes and the seed, but uuids are random and
 * differ between runs.
 */
#include "collection_generator.h"

#include "platform/sqlite_database.h"
#include "services/photos/photo_service.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace ormelune {

namespace {

const QStringList kEspeces = {"Érable du Japon",
                              "Érable trident",
                              "Orme de Chine",
                              "Genévrier de Chine",
                              "Pin noir du Japon",
                              "Pin sylvestre",
                              "Pin blanc du Japon",
                              "Ficus retusa",
                              "Ficus ginseng",
                              "Charme commun",
                              "Hêtre commun",
                              "Azalée satsuki",
                              "Olivier",
                              "Buis commun",
                              "If commun",
                              "Mélèze du Japon",
                              "Zelkova",
                              "Chêne pédonculé",
                              "Cognassier du Japon",
                              "Pommier d'ornement",
                              "Ginkgo",
                              "Cèdre de l'Atlas",
                              "Carmona",
                              "Serissa",
                              "Grenadier",
                              "Pistachier lentisque"};
// Given out by position, not by botany: the third species, an elm, is stored as tropical.
const QStringList kTypes = {"feuillu", "conifère", "tropical", "méditerranéen"};
// The position here is also the position in tacheUuids. The text "Rempotage" is compared by value
// in generate, so renaming it would leave the collection without repottings or substrate mixes.
const QStringList kTaches = {"Rempotage",  "Taille de structure", "Taille d'entretien", "Pincement",     "Ligature",
                             "Déligature", "Défoliation",         "Traitement",         "Fertilisation", "Arrosage",
                             "Greffe",     "Marcottage",          "Jin et shari",       "Observation"};
// Picked by the work's index, independently of its task, so text and task need not agree.
const QStringList kCommentaires = {"Racines bien développées, substrat renouvelé aux deux tiers.",
                                   "Sélection des branches primaires, cicatrisant appliqué sur les plaies.",
                                   "Pincement des nouvelles pousses à deux feuilles.",
                                   "Fil d'aluminium de 2,5 mm posé sur la branche basse gauche.",
                                   "Fil retiré avant marquage de l'écorce, bonne tenue de la branche.",
                                   "Engrais organique solide, dose réduite après le rempotage.",
                                   "Traitement préventif contre l'oïdium, temps humide cette semaine.",
                                   "Défoliation partielle pour réduire la taille des feuilles.",
                                   "Arrosage copieux, le substrat séchait vite avec le vent du sud.",
                                   "Mise à l'abri hors gel, pot enterré dans le bac à sable."};
const QStringList kFormes = {"rectangulaire", "ovale", "rond", "carré", "cascade", "tambour"};
// As long as as the shapes list and read with the same index, so a given shape always comes in the
// same colour.
const QStringList kCouleurs = {"brun", "gris", "bleu émaillé", "vert céladon", "crème", "rouge brique"};
// The mixes below refer to these by position, up to index 9, so reordering changes every mix: the
// first one reads Akadama 60, Pouzzolane 30, Kiryu 10.
const QStringList kSubstrats = {"Akadama", "Pouzzolane",       "Kiryu",         "Pierre ponce", "Kanuma",
                                "Terreau", "Sable de rivière", "Écorce de pin", "Zéolithe",     "Sphaigne"};
// Mixes of two or three substrates, percentages adding up to 100.
const QList<QList<std::pair<int, int>>> kMixes = {
    {{0, 60}, {1, 30}, {2, 10}}, {{0, 50}, {3, 50}}, {{4, 70}, {0, 30}},          {{0, 40}, {1, 40}, {5, 20}},
    {{2, 50}, {1, 30}, {6, 20}}, {{0, 80}, {8, 20}}, {{4, 50}, {3, 30}, {9, 20}}, {{0, 33}, {1, 33}, {7, 34}}};

QString uuid()
{
    // Drawn outside the seeded generator: making more or fewer uuids does not disturb the other
    // random choices.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString slugOf(const QString &name)
{
    // Decomposition splits an accented letter into its base letter and a combining mark, and the
    // filter below drops the mark. "Taille d'entretien" becomes taille_d_entretien and
    // "Déligature" becomes deligature; other punctuation disappears.
    QString s = name.normalized(QString::NormalizationForm_D);
    QString out;
    for (QChar c : s) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c.toLower();
        else if (c.isSpace() || c == QLatin1Char('\''))
            out += QLatin1Char('_');
    }
    return out;
}

} // namespace

void CollectionGenerator::generate(SqliteDatabase &db, const Sizes &sizes)
{
    // Trees and works all draw from this one sequence, so adding, removing or moving a draw
    // changes everything generated after it.
    QRandomGenerator rng(sizes.seed);
    const qint64 base = 1577836800000; // 2020-01-01
    // Milliseconds in a day, the unit of the dates stored below.
    const qint64 day = 86400000;

    // One transaction for the whole collection spares SQLite a commit for each of the many
    // inserts.
    db.transaction([&] {
        QStringList especeUuids;
        for (int i = 0; i < sizes.especes; ++i) {
            // Past the 26 base names a suffix keeps names distinct: index 26 gives "Érable du
            // Japon (variété 1)". This matters because the insert ignores a row that breaks a
            // uniqueness constraint, while its uuid stays in the list that trees draw from.
            const QString name = kEspeces[i % kEspeces.size()]
                + (i < kEspeces.size() ? QString() : QStringLiteral(" (variété %1)").arg(i / kEspeces.size()));
            const QString id = uuid();
            especeUuids << id;
            db.execute(
                "INSERT OR IGNORE INTO espece (uuid, nom, type, description, data_json, is_from_pack, source_pack, "
                "created_at, updated_at) VALUES (?, ?, ?, ?, ?, 0, NULL, ?, ?)",
                {id, name, kTypes[i % kTypes.size()],
                 QStringLiteral("Espèce robuste, supporte bien la taille ; hivernage %1.")
                     .arg(i % 2 ? "hors gel" : "en extérieur"),
                 QStringLiteral(R"({"exposition":"soleil","arrosage":"régulier","rempotage":"tous les 2 à 3 ans"})"),
                 base, base});
        }
        // One picture per species, as its sheet shows it.
        for (int i = 0; i < especeUuids.size(); ++i) {
            const QString pid = uuid();
            const QString path = QStringLiteral("photos/especes/%1/photo_%2.jpg").arg(especeUuids[i]).arg(base + i);
            db.execute("INSERT INTO photo (uuid, path, type, espece_uuid, created_at, updated_at) "
                       "VALUES (?, ?, 'espece', ?, ?, ?)",
                       {pid, path, especeUuids[i], base, base});
            // The species row had to exist before its photo could refer to it, so the link back to
            // the photo is set by this update.
            db.execute("UPDATE espece SET photo_path = ?, cover_photo_uuid = ? WHERE uuid = ?",
                       {path, pid, especeUuids[i]});
        }
        QStringList substratUuids;
        for (const QString &nom : kSubstrats) {
            const QString id = uuid();
            substratUuids << id;
            db.execute("INSERT INTO substrat (uuid, nom, description, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
                       {id, nom, QStringLiteral("Granulométrie 2 à 6 mm, tamisé."), base, base});
        }
        QStringList tacheUuids;
        for (const QString &t : kTaches) {
            const QString id = uuid();
            tacheUuids << id;
            // Only the repotting type gets a substrate mode; the others store null.
            db.execute("INSERT INTO tache_type (uuid, libelle, couleur, categorie, slug, substrat_mode, created_at, "
                       "updated_at) "
                       "VALUES (?, ?, '#8A9A5B', 'entretien', ?, ?, ?, ?)",
                       {id, t, slugOf(t), t == "Rempotage" ? QVariant("auto") : QVariant(), base, base});
        }
        QStringList potUuids;
        for (int i = 0; i < sizes.pots; ++i) {
            const QString id = uuid();
            potUuids << id;
            const QString nom = QStringLiteral("Pot %1 %2").arg(kFormes[i % kFormes.size()]).arg(i + 1);
            const QString cover =
                QStringLiteral("photos/%1/photo_%2.jpg").arg(PhotoService::potFolderName(id, nom)).arg(base + i);
            // Made before either insert, so that the pot and its photo can name each other without
            // a later update.
            const QString coverUuid = uuid();
            db.execute("INSERT INTO pot (uuid, nom, forme, taille, couleur, materiau, notes, cover_photo_path, "
                       "cover_photo_uuid, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 'grès', ?, ?, ?, ?, ?)",
                       {id, nom, kFormes[i % kFormes.size()], QStringLiteral("%1 cm").arg(10 + i % 40),
                        kCouleurs[i % kCouleurs.size()], QStringLiteral("Acheté à l'exposition de printemps."), cover,
                        coverUuid, base, base});
            db.execute("INSERT INTO photo (uuid, path, type, pot_uuid, created_at, updated_at) VALUES (?, ?, 'cover', "
                       "?, ?, ?)",
                       {coverUuid, cover, id, base, base});
        }

        // What the works need to know about their tree, plus the latest repotting found so far.
        // The -1 is below any generated date, so the first done repotting is always taken.
        struct Tree
        {
            QString uuid, folder, name;
            qint64 lastRepot = -1; // date of its latest done repotting
            QString substrat;      // that repotting's mix, as the tree shows it
        };
        QList<Tree> trees;
        for (int i = 0; i < sizes.bonsais; ++i) {
            const QString id = uuid();
            // The index can fall on a variety. The tree's texts then use the base name, while
            // espece_uuid points at the variety's own row.
            const int e = int(rng.bounded(especeUuids.size()));
            const QString name = QStringLiteral("%1 n°%2").arg(kEspeces[e % kEspeces.size()]).arg(i + 1);
            const QString folder = QStringLiteral("photos/") + PhotoService::bonsaiFolderName(id, name);
            trees.append({id, folder, name});
            const QString cover = folder + QStringLiteral("/faces/photo_%1.jpg").arg(base + i);
            // A braced list is evaluated left to right, so age, diameter, height and width are
            // drawn in that order; swapping them changes the data. Ages run from 3 to 62. Pots are
            // handed out in rotation, so trees share them when there are fewer pots than trees,
            // and at least one pot must exist.
            db.execute("INSERT INTO bonsai (uuid, nom, espece, espece_uuid, age, diametre, hauteur, largeur, notes, "
                       "cover_photo_path, cover_photo_uuid, pot_uuid, created_at, updated_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {id, name, kEspeces[e % kEspeces.size()], especeUuids[e], qint64(3 + rng.bounded(60)),
                        1.0 + rng.bounded(30.0), 15.0 + rng.bounded(90.0), 15.0 + rng.bounded(80.0),
                        QStringLiteral("Prélevé en %1, formé en style moyogi.").arg(1990 + i % 35), cover,
                        QStringLiteral("cover-%1").arg(i), potUuids[i % potUuids.size()], base, base});
            db.execute("INSERT INTO photo (uuid, path, type, bonsai_uuid, created_at, updated_at) VALUES (?, ?, "
                       "'cover', ?, ?, ?)",
                       {QStringLiteral("cover-%1").arg(i), cover, id, base, base});
        }

        // In date order the days are drawn beforehand from a generator of
        // their own; the default's draw of a day is still made, so that the
        // trees, tasks and photos stay those of the default.
        QList<int> dayInOrder;
        if (sizes.worksInDateOrder) {
            QRandomGenerator days(sizes.seed + 1);
            dayInOrder.reserve(sizes.travaux);
            for (int i = 0; i < sizes.travaux; ++i)
                dayInOrder.append(int(days.bounded(2200)));
            std::sort(dayInOrder.begin(), dayInOrder.end());
        }
        // Which tree the i-th work belongs to.
        const int busiest = trees.size() > 1 ? qBound(0, sizes.worksOnFirstTree, sizes.travaux) : 0;
        // With 3 trees, 7 works and 4 asked for the first tree, the works go to trees 0, 0, 0, 0,
        // 1, 2, 1. A single tree uses the plain rotation, since the other formula would divide by
        // zero. In date order the first tree therefore gets the earliest works.
        const auto treeOf = [&](int i) {
            if (busiest == 0)
                return int(i % trees.size());
            return i < busiest ? 0 : 1 + int((i - busiest) % (trees.size() - 1));
        };
        // Starts at the tree covers already inserted. Species and pot pictures are not counted, so
        // they come on top of the requested total.
        int photos = sizes.bonsais;
        for (int i = 0; i < sizes.travaux; ++i) {
            const Tree &tree = trees[treeOf(i)];
            const QString id = uuid();
            const int t = int(rng.bounded(tacheUuids.size()));
            const bool repot = kTaches[t] == QLatin1String("Rempotage");
            const int drawnDay = int(rng.bounded(2200));
            const qint64 planned = base + qint64(sizes.worksInDateOrder ? dayInOrder.at(i) : drawnDay) * day;
            // Days 0 to 1999 are done and 2000 to 2199 still planned, about one work in eleven. A
            // done work is dated the day after its plan and has no reminders.
            const bool done = planned < base + 2000 * day;
            // With 100 trees, 500 works and 1000 photos, each work gets 900 / 500 = 1 photo and
            // every fourth one more, 625 in all; the 275 left over go to the trees' faces at the
            // end. When the extra photos would overshoot the total, the loop below stops at it and
            // later works get none.
            const int perWork = (photos < sizes.photos)
                ? int((sizes.photos - sizes.bonsais) / sizes.travaux) + (i % 4 == 0 ? 1 : 0)
                : 0;
            QString coverPath, coverUuid;
            // An interval of 0 turns the older naming off, and the newer interval wins where both
            // match: with 2 and 4, works 2, 6 and 10 are older, while 0, 4 and 8 are not. The
            // older form puts the tree's name before the task.
            const bool older = sizes.olderWorkFolderEvery > 0 && i % sizes.olderWorkFolderEvery == 0
                && !(sizes.newerWorkFolderEvery > 0 && i % sizes.newerWorkFolderEvery == 0);
            const QString folder = tree.folder + QStringLiteral("/travaux/")
                + PhotoService::travailFolderName(id, older ? tree.name + QLatin1Char(' ') + kTaches[t] : kTaches[t]);
            // Runs before the work's own insert because it settles the cover, the first photo,
            // that the work row stores. Adding p to the date keeps file names distinct within the
            // work.
            for (int p = 0; p < perWork && photos < sizes.photos; ++p, ++photos) {
                const QString pid = uuid();
                const QString path = folder + QStringLiteral("/photo_%1.jpg").arg(planned + p);
                if (p == 0) {
                    coverPath = path;
                    coverUuid = pid;
                }
                db.execute(
                    "INSERT INTO photo (uuid, path, type, bonsai_uuid, travail_uuid, tache_type_uuid, created_at, "
                    "updated_at) VALUES (?, ?, 'travail', ?, ?, ?, ?, ?)",
                    {pid, path, tree.uuid, id, tacheUuids[t], planned, planned});
            }
            db.execute(
                "INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, planned_date, done_date, commentaire, done, "
                "cover_photo_path, cover_photo_uuid, reminders_json, created_at, updated_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {id, tree.uuid, tacheUuids[t], planned, done ? QVariant(planned + day) : QVariant(),
                 kCommentaires[i % kCommentaires.size()], done ? 1 : 0,
                 coverPath.isEmpty() ? QVariant() : QVariant(coverPath),
                 coverUuid.isEmpty() ? QVariant() : QVariant(coverUuid), done ? QVariant() : QVariant("[1,7]"), planned,
                 planned});
            if (repot) {
                // Every repotting, planned or done, carries its mix.
                const auto &mix = kMixes[i % kMixes.size()];
                QStringList text;
                for (const auto &[s, pct] : mix) {
                    db.execute(
                        "INSERT INTO travaux_substrat (uuid, travail_uuid, substrat_uuid, substrat_nom, "
                        "substrat_description, pourcentage, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                        {uuid(), id, substratUuids[s], kSubstrats[s], QVariant(), pct, planned, planned});
                    text << QStringLiteral("%1 %2%").arg(kSubstrats[s]).arg(pct);
                }
                // The same element as tree, taken again because that reference is const.
                Tree &owner = trees[treeOf(i)];
                // Works may come in any date order, so dates are compared instead of keeping the
                // last one seen. On equal dates the first stays.
                if (done && planned + day > owner.lastRepot) {
                    owner.lastRepot = planned + day;
                    owner.substrat = text.join(QStringLiteral(" • "));
                }
            }
        }
        // Done after all works, when each tree's latest repotting is known. A tree with no done
        // repotting keeps its substrate unset.
        for (const Tree &tree : trees)
            if (!tree.substrat.isEmpty())
                db.execute("UPDATE bonsai SET substrat = ? WHERE uuid = ?", {tree.substrat, tree.uuid});
        // Any photo rows still to reach the total belong to the trees' faces.
        for (int i = 0; photos < sizes.photos; ++i, ++photos) {
            // The offset of 1000 keeps faces apart from the cover in the same folder: with 100
            // trees, tree 5 has its cover at base + 5 and its faces at base + 1005, base + 1105
            // and so on.
            const Tree &tree = trees[i % trees.size()];
            db.execute("INSERT INTO photo (uuid, path, type, bonsai_uuid, created_at, updated_at) "
                       "VALUES (?, ?, 'face', ?, ?, ?)",
                       {uuid(), tree.folder + QStringLiteral("/faces/photo_%1.jpg").arg(base + 1000 + i), tree.uuid,
                        base, base});
        }
    });
}

namespace {

// A small photo-like JPEG (a few tens of kilobytes), as a phone picture
// reduced for the collection would be.
QByteArray samplePicture(int index)
{
    // A new QImage has undefined pixels, so the fill below has to cover the whole picture before
    // the ellipses are drawn.
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor::fromHsv((index * 53) % 360, 80, 200));
    // Seeded from the index alone, so a picture does not depend on those made before it.
    QRandomGenerator rng(index + 1);
    for (int i = 0; i < 120; ++i) {
        p.setBrush(QColor::fromHsv(rng.bounded(60, 140), 160, rng.bounded(80, 220)));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(rng.bounded(640), rng.bounded(480)), rng.bounded(8, 60), rng.bounded(8, 60));
    }
    // Painting has to be finished before the image is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

} // namespace

int CollectionGenerator::writePictureFiles(SqliteDatabase &db, const QString &root)
{
    // A file system caps the links of one file (65,000 on ext4): each seed
    // picture serves a bounded number of paths.
    constexpr int kLinksPerSeed = 30000;
    // Hard links cannot cross file systems, so the seeds live under the same root as the photos.
    const QString seeds = root + QStringLiteral("/.bench_seeds");
    QDir().mkpath(seeds);
    QSet<QString> folders;
    int written = 0;
    QByteArray seed;
    for (const Row &row : db.query(QStringLiteral("SELECT path FROM photo ORDER BY rowid"))) {
        // Rows 0 to 29999 share seed 0, and row 30000 starts seed 1. The seed's name outlives this
        // block because the following rows link to it.
        if (written % kLinksPerSeed == 0) {
            const int n = written / kLinksPerSeed;
            seed = QFile::encodeName(seeds + QStringLiteral("/seed_%1.jpg").arg(n));
            QFile f(QFile::decodeName(seed));
            if (!f.open(QIODevice::WriteOnly) || f.write(samplePicture(n)) < 0)
                qFatal("cannot write %s", seed.constData());
        }
        const QString path = root + QLatin1Char('/') + row.value(QStringLiteral("path")).toString();
        const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
        // Remembering the folders avoids a mkpath call for every photo in the same one.
        if (!folders.contains(folder)) {
            QDir().mkpath(folder);
            folders.insert(folder);
        }
        // Linked paths share one file's content, so changing one in place changes them all. A path
        // that already exists is left as it is and still counted, which makes the result the
        // number of photo rows, not of new links; any other error ends the program.
        if (::link(seed.constData(), QFile::encodeName(path).constData()) != 0 && errno != EEXIST)
            qFatal("cannot link %s", qPrintable(path));
        ++written;
    }
    return written;
}

} // namespace ormelune
