/*
 * Reads a species pack from a JSON file, sorts its entries against the local species, and writes
 * chosen entries into the database. analyzePack writes nothing: it validates the file and sorts
 * each readable entry into matches (same uuid), candidates (same common or scientific name) or
 * additions. The writing methods then take one species or a list of entries; the three that write
 * pack values share packColumns, so a pack sets the same columns whether it inserts or updates.
 * Merges also move the references other tables hold to a species, inside the transaction that
 * changes or deletes its row.
 */
#include "services/transfer/espece_pack_service.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_writes.h"
#include "repositories/espece_document_repository.h"
#include "repositories/espece_document_writes.h"
#include "repositories/espece_repository.h"
#include "repositories/espece_writes.h"
#include "repositories/photo_repository.h"
#include "repositories/photo_writes.h"
#include "storage/database_core.h"
#include "utils/helpers.h"
#include "utils/log.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace ormelune {

namespace {

QString metaText(const Json &root, const char *key, const QString &fallback)
{
    // An absent key and a JSON null both give the fallback, while a number or an object is
    // refused: "version": 2 throws, "version": "2" passes. Blank text is returned as it is, not
    // replaced by the fallback.
    if (!root.contains(key) || root.at(key).is_null())
        return fallback;
    if (!root.at(key).is_string())
        throw AppError::forGrower(QStringLiteral("Pack invalide : « %1 » n’est pas un texte.").arg(QLatin1String(key)));
    return fromStd(root.at(key).get<std::string>());
}

// The columns a pack entry sets on a species sheet; a text the entry does
// not hold leaves the column alone.
Row packColumns(const EspecePack &p, const QString &packId, qint64 now)
{
    // Neither uuid nor created_at is set here: an insertion adds both itself, and an update must
    // leave the creation time alone.
    Row row{{QStringLiteral("nom"), p.nom}};
    const auto put = [&](const char *column, const std::optional<QString> &v) {
        if (v)
            row.insert(QLatin1String(column), *v);
    };
    put("nom_scientifique", p.nomScientifique);
    put("type", p.type);
    put("description", p.description);
    put("data_json", p.dataJson);
    row.insert(QStringLiteral("is_from_pack"), 1);
    row.insert(QStringLiteral("source_pack"), packId);
    row.insert(QStringLiteral("updated_at"), now);
    return row;
}

// The name is unique in the table: say which species holds it rather than
// let the constraint speak.
void refuseTakenName(SqliteDatabase &db, const QString &nom, const QString &ownUuid)
{
    // The species being written is excluded by its current uuid, so a pack that keeps its name is
    // not refused because of its own row.
    const QVariant other =
        db.scalar(QStringLiteral("SELECT uuid FROM espece WHERE nom = ? AND uuid <> ? LIMIT 1"), {nom, ownUuid});
    if (other.isValid())
        throw AppError::forGrower(QStringLiteral("Une autre espèce porte déjà le nom « %1 ».").arg(nom));
}

// Called when an update touched no row, which means the species was deleted after the caller
// obtained `local`. Thrown inside a transaction, it also undoes the writes made before it.
[[noreturn]] void speciesGone(const Espece &local)
{
    throw AppError::forGrower(QStringLiteral("L’espèce « %1 » n’existe plus dans la base.").arg(local.nom()));
}

QList<std::pair<QString, PackDiff>> computeDiffs(const EspecePack &pack, const Espece &local)
{
    QList<std::pair<QString, PackDiff>> diffs;
    const auto compareField = [&](const char *column, const std::optional<QString> &packValue,
                                  const std::optional<QString> &localValue) {
        if (!packValue)
            return;
        // Both sides are trimmed first, so "Ficus " against "Ficus" is no difference. A pack text
        // that is empty once trimmed is not reported, but one facing a missing local value is,
        // with nullopt as the local side.
        const QString p = packValue->trimmed();
        const std::optional<QString> l = localValue ? std::optional<QString>(localValue->trimmed()) : std::nullopt;
        if (p.isEmpty() || (l && p == *l))
            return;
        diffs.append({QLatin1String(column), PackDiff{p, l}});
    };
    compareField("nom", pack.nom, local.nom());
    compareField("nom_scientifique", pack.nomScientifique, local.nomScientifique());
    compareField("type", pack.type, local.type);
    compareField("description", pack.description, local.description);
    return diffs;
}

// Moves every reference to species `from` onto `to`; the caller holds
// the transaction.
void repointEspece(SqliteDatabase &db, const QString &from, const QString &to, qint64 now)
{
    BonsaiWrites::repointEspece(db, from, to, now);
    PhotoWrites::repointEspece(db, from, to, now);
    EspeceDocumentWrites::repointEspece(db, from, to, now);
    DocumentTopicWrites::repointEspece(db, from, to, now);
}

} // namespace

QString EspecePackService::fieldLabel(const QString &column)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("nom"), QStringLiteral("Nom")},
        {QStringLiteral("nom_scientifique"), QStringLiteral("Nom scientifique")},
        {QStringLiteral("type"), QStringLiteral("Type")},
        {QStringLiteral("description"), QStringLiteral("Description")}};
    // A column without a label is shown under its own name.
    return labels.value(column, column);
}

PackAnalysisResult EspecePackService::analyzePack(const QString &absPath)
{
    QFile file(absPath);
    if (!file.open(QIODevice::ReadOnly)) {
        // The system's own words stay out of the message.
        const QFileInfo info(absPath);
        // The order matters: a missing file is also neither a folder nor readable, so existence is
        // tested first to give the right reason.
        const QString why = !info.exists() ? QStringLiteral("le fichier est introuvable")
            : info.isDir()                 ? QStringLiteral("c’est un dossier")
            : !info.isReadable()           ? QStringLiteral("son accès est refusé")
                                           : QStringLiteral("le disque n’a pas pu le lire");
        throw AppError::forGrower(QStringLiteral("Impossible de lire « %1 » : %2.").arg(absPath, why));
    }
    // A pack of thousands of species is a few megabytes; a file far bigger
    // was picked by mistake and would only exhaust memory.
    constexpr qint64 kMaxPackBytes = 64 * 1024 * 1024;
    // Checked before readAll, which would load the whole file. Exactly 67,108,864 bytes still
    // passes.
    if (file.size() > kMaxPackBytes)
        throw PackFormatError(
            QStringLiteral("Le fichier sélectionné est trop volumineux pour un pack d’espèces (plus de 64 Mo)."));
    Json root;
    try {
        root = parseJson(file.readAll());
    } catch (const std::exception &) {
        throw PackFormatError(QStringLiteral("Le fichier sélectionné n’est pas un JSON valide."));
    }
    // Valid JSON whose root is an array or a bare value ends here, with the same message as a
    // syntax error. Past this point `root` can be searched by key.
    if (!root.is_object())
        throw PackFormatError(QStringLiteral("Le fichier sélectionné n’est pas un JSON valide."));
    if (!root.contains("especes") || !root.at("especes").is_array())
        throw PackFormatError(QStringLiteral("Format invalide : la clé « especes » est absente ou incorrecte."));

    PackAnalysisResult result;
    result.meta.packId = metaText(root, "pack_id", QStringLiteral("inconnu")).trimmed();
    result.meta.version = metaText(root, "version", QStringLiteral("1.0")).trimmed();
    // The date has no fallback text: absent or null, it leaves the field as the result was built.
    if (root.contains("date") && !root.at("date").is_null())
        result.meta.date = metaText(root, "date", {});
    QList<EspecePack> entries;
    for (const Json &entry : root.at("especes")) {
        // An entry that fromMap cannot turn into a species is counted and passed over, so one bad
        // entry does not refuse the whole pack. speciesCount below counts only the entries kept.
        if (std::optional<EspecePack> p = EspecePack::fromMap(entry))
            entries.append(*p);
        else
            ++result.meta.skippedCount;
    }
    result.meta.speciesCount = int(entries.size());

    // Look-ups hold indexes into the local list; a later species of the
    // same key replaces an earlier one.
    const QList<Espece> locals = EspeceRepository::instance().fetchAllEspeces();
    QHash<QString, qsizetype> byUuidIdx, byNomIdx, bySciIdx;
    for (qsizetype i = 0; i < locals.size(); ++i) {
        const Espece &e = locals.at(i);
        byUuidIdx.insert(e.uuid(), i);
        byNomIdx.insert(normalizeForCompare(e.nom()), i);
        // Blank scientific names stay out of the index; otherwise two species without one would
        // look alike.
        if (e.nomScientifique() && !e.nomScientifique()->trimmed().isEmpty())
            bySciIdx.insert(normalizeForCompare(*e.nomScientifique()), i);
    }
    // Call contains before value: for an unknown key the hash returns 0, and value would hand back
    // the first local species. It holds references, so the list and indexes must outlive it, and
    // the list must keep its order.
    struct Lookup
    {
        const QList<Espece> &list;
        const QHash<QString, qsizetype> &index;
        bool contains(const QString &k) const { return index.contains(k); }
        const Espece &value(const QString &k) const { return list.at(index.value(k)); }
    };
    const Lookup byUuid{locals, byUuidIdx}, byNom{locals, byNomIdx}, bySci{locals, bySciIdx};
    QSet<QString> marked;
    for (const EspecePack &p : std::as_const(entries)) {
        // The uuid decides first, then the common name, then the scientific name. An entry whose
        // uuid is local species A's and whose name is species B's is therefore a match for A, not
        // a candidate for B.
        if (byUuid.contains(p.uuid)) {
            const Espece &local = byUuid.value(p.uuid);
            result.matches.append(PackMatch{p, local, computeDiffs(p, local)});
        } else if (byNom.contains(normalizeForCompare(p.nom))) {
            result.candidates.append(
                PackCandidate{p, byNom.value(normalizeForCompare(p.nom)), QStringLiteral("Nom commun identique")});
            marked.insert(p.uuid);
        } else if (!p.nomScientifique || p.nomScientifique->trimmed().isEmpty()
                   || !bySci.contains(normalizeForCompare(*p.nomScientifique)) || marked.contains(p.uuid)) {
            result.toAdd.append(p);
        } else {
            result.candidates.append(PackCandidate{p, bySci.value(normalizeForCompare(*p.nomScientifique)),
                                                   QStringLiteral("Nom scientifique identique")});
            marked.insert(p.uuid);
        }
    }
    LOG_DEV(Info,
            QStringLiteral("📦 Analyse pack \"%1\" v%2 : %3 à ajouter, %4 déjà présentes, %5 candidates proches")
                .arg(result.meta.packId, result.meta.version)
                .arg(result.toAdd.size())
                .arg(result.matches.size())
                .arg(result.candidates.size()));
    return result;
}

int EspecePackService::applyAdditions(const QList<EspecePack> &especes, const QString &packId)
{
    // Nothing to add returns before the database is even asked for.
    if (especes.isEmpty())
        return 0;
    const auto db = DatabaseCore::instance().database();
    const qint64 now = Clock::nowMs();
    // One transaction covers the list, so an exception on the fifth species also takes back the
    // four before it. An insertion that reports nothing written does not stop the others; it only
    // leaves the count lower than the list's size.
    const int inserted = db->transaction([&] {
        int count = 0;
        for (const EspecePack &p : especes) {
            Row row = packColumns(p, packId, now);
            row.insert(QStringLiteral("uuid"), p.uuid);
            row.insert(QStringLiteral("created_at"), now);
            if (EspeceWrites::insertPackEspece(*db, row))
                ++count;
        }
        return count;
    });
    LOG_DEV(Info,
            QStringLiteral("📦 Pack \"%1\" : %2 espèces insérées sur %3").arg(packId).arg(inserted).arg(especes.size()));
    return inserted;
}

void EspecePackService::applyPackData(const Espece &local, const EspecePack &pack, const QString &packId)
{
    const auto db = DatabaseCore::instance().database();
    refuseTakenName(*db, pack.nom, local.uuid());
    // The row is found by the local uuid, which stays unchanged here, so references to the species
    // need no move.
    if (EspeceWrites::updatePackColumns(*db, local.uuid(), packColumns(pack, packId, Clock::nowMs())) == 0)
        speciesGone(local);
    LOG_DEV(Info, QStringLiteral("🔄 Données pack appliquées → espece uuid=%1 (pack=%2)").arg(local.uuid(), packId));
}

void EspecePackService::mergeLocalWithPack(const Espece &local, const EspecePack &pack, const QString &packId)
{
    // With equal uuids there is no reference to move, and the uuid check below would find the
    // local species itself and refuse it.
    if (local.uuid() == pack.uuid)
        return;
    const auto db = DatabaseCore::instance().database();
    const qint64 now = Clock::nowMs();
    db->transaction([&] {
        if (db->scalar(QStringLiteral("SELECT 1 FROM espece WHERE uuid = ?"), {pack.uuid}).isValid())
            throw AppError::forGrower(QStringLiteral("Une autre espèce porte déjà l’UUID « %1 ».").arg(pack.uuid));
        refuseTakenName(*db, pack.nom, local.uuid());
        // References move to the pack's uuid first, then the local row takes that uuid through the
        // update below. Both steps must stay in this transaction: one without the other would
        // leave references naming a uuid no species bears.
        repointEspece(*db, local.uuid(), pack.uuid, now);
        Row row = packColumns(pack, packId, now);
        row.insert(QStringLiteral("uuid"), pack.uuid);
        // The row is still looked up by its old uuid, since this very update replaces it.
        if (EspeceWrites::updatePackColumns(*db, local.uuid(), row) == 0)
            speciesGone(local);
    });
    LOG_DEV(Info, QStringLiteral("🔀 Fusion locale→canonique : %1 → %2").arg(local.uuid(), pack.uuid));
}

void EspecePackService::mergeEspeces(const Espece &absorbed, const Espece &kept)
{
    // Without this refusal, the deletion below would remove the only copy of the species.
    if (absorbed.uuid() == kept.uuid())
        throw AppError::forGrower(QStringLiteral("Une espèce ne peut pas être fusionnée avec elle-même."));
    const auto db = DatabaseCore::instance().database();
    const qint64 now = Clock::nowMs();
    db->transaction([&] {
        // References move before the absorbed row is deleted, so that none is left pointing at it.
        // The kept species' own columns are not touched: texts held only by the absorbed sheet are
        // not copied over.
        repointEspece(*db, absorbed.uuid(), kept.uuid(), now);
        EspeceWrites::deleteAbsorbedEspece(*db, absorbed.uuid());
    });
    LOG_DEV(Info, QStringLiteral("🔀 Fusion d'espèces : %1 → %2").arg(absorbed.uuid(), kept.uuid()));
}

} // namespace ormelune
