#include "services/pdf/pdf_service.h"

#include "models/bonsai.h"
#include "models/pdf_json_read.h"
#include "platform/clock.h"
#include "services/pdf/pdf_cover_page.h"
#include "services/pdf/pdf_image_cache.h"
#include "services/pdf/pdf_sheet_style.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "utils/errors.h"
#include "utils/count_text.h"
#include "utils/log.h"
#include "utils/number_text.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>

namespace ormelune {

namespace {

// Picture width and JPEG quality for each use, normal and stable.
struct PictureFormat
{
    int maxWidth;
    int quality;
};
constexpr PictureFormat kLarge{2400, 83};
constexpr PictureFormat kMedium{1600, 83};
constexpr PictureFormat kLargeStable{1800, 75};
constexpr PictureFormat kMediumStable{1400, 75};
constexpr PictureFormat kPot{1600, 83};
constexpr PictureFormat kPotStable{1200, 75};
// Shorter prepared pictures are taken for broken files.
constexpr qint64 kMinPictureBytes = 32;

QString textOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return PdfJsonRead::doubleText(v.toDouble());
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// A size as the sheet prints it: "35,0", whatever kind the column held.
QString sizeText(const QVariant &v)
{
    const QString stored = textOf(v);
    const NumberText::Reading<double> read = NumberText::readDecimal(stored);
    return read.value ? NumberText::shownDecimal(*read.value) : stored;
}

qint64 msOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return v.toLongLong();
    bool ok = false;
    const qint64 n = textOf(v).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

PictureFormat autoForTravailPhotos(const PdfTravailPhotoBlock *block, bool stable)
{
    const bool large = block && (block->mode == PdfPhotoLayoutMode::fullWidth || block->size == PdfPhotoSize::large);
    if (stable)
        return large ? kLargeStable : kMediumStable;
    return large ? kLarge : kMedium;
}

int autoMaxWidthForCover(const QString &type, bool stable)
{
    if (type == QLatin1String("cover"))
        return stable ? kLargeStable.maxWidth : kLarge.maxWidth;
    return stable ? kMediumStable.maxWidth : kMedium.maxWidth;
}

// The loaders of one generation: each gives nothing rather than failing.
struct PictureLoader
{
    SqliteDatabase &db;
    QString bonsaiUuid;
    bool stable;

    static bool photoExists(const QString &path)
    {
        if (path.isEmpty())
            return false;
        return AppPaths::isRelative(path) ? AppFile::exists(path) : QFileInfo(path).isFile();
    }

    static std::optional<PdfPicture> prepared(const QString &path, PictureFormat format, bool lengthTest)
    {
        try {
            std::optional<PdfPicture> p = PdfImageCache::prepare(path, format.maxWidth, format.quality);
            if (!p || !p->isValid())
                return std::nullopt;
            if (lengthTest && PdfImageCache::preparedLength(*p) < kMinPictureBytes)
                return std::nullopt;
            return p;
        } catch (const std::exception &e) {
            Log::dev(QStringLiteral("⚠️ [pdf] photo ignorée : %1").arg(errorText(e)));
            return std::nullopt;
        }
    }

    std::optional<PdfPicture> bonsaiImageByType(const QString &type) const
    {
        const QList<Row> rows = db.query(QStringLiteral("SELECT * FROM photo WHERE bonsai_uuid = ? AND travail_uuid IS NULL "
                                                        "AND type = ? ORDER BY created_at DESC LIMIT 1"),
                                         {bonsaiUuid, type});
        if (rows.isEmpty())
            return std::nullopt;
        const QString path = textOf(rows.first().value(QStringLiteral("path")));
        if (!photoExists(path))
            return std::nullopt;
        return prepared(path, {autoMaxWidthForCover(type, stable), stable ? 75 : 83}, true);
    }

    // A photo of a card waiting to be prepared: its file, size and group.
    struct Pending
    {
        QString path;
        PictureFormat format;
        size_t card = 0;
        int group = 0;   // 0 normal, 1 before, 2 after
    };

    // The photo's file when its row exists and the file is there.
    QString photoPathByUuid(const QString &uuid) const
    {
        const QList<Row> rows = db.query(QStringLiteral("SELECT * FROM photo WHERE uuid = ? LIMIT 1"), {uuid});
        if (rows.isEmpty())
            return {};
        const QString path = textOf(rows.first().value(QStringLiteral("path")));
        return photoExists(path) ? path : QString();
    }

    // Lists the photos of one card, in their groups and order (database
    // reads only; the pictures are prepared afterwards).
    void listCardPhotos(const TravailPdf &card, size_t index, std::vector<Pending> &out) const
    {
        if (!card.opt) {
            static const QRegularExpression usable(QStringLiteral("\\.(jpe?g|png)$"),
                                                   QRegularExpression::CaseInsensitiveOption);
            const PictureFormat format = autoForTravailPhotos(nullptr, stable);
            for (const Row &row : db.query(QStringLiteral("SELECT * FROM photo WHERE travail_uuid = ? ORDER BY created_at ASC"),
                                           {card.uuid})) {
                const QString path = textOf(row.value(QStringLiteral("path")));
                if (photoExists(path) && usable.match(path).hasMatch())
                    out.push_back({path, format, index, 0});
            }
            return;
        }
        const PdfTravailPhotoBlock &block = *card.opt;
        const PictureFormat format = autoForTravailPhotos(&block, stable);
        QStringList own;
        for (const Row &row : db.query(QStringLiteral("SELECT uuid FROM photo WHERE travail_uuid = ? ORDER BY created_at ASC"),
                                       {card.uuid})) {
            const QString uuid = textOf(row.value(QStringLiteral("uuid")));
            if (!uuid.isEmpty())
                own.append(uuid);
        }
        QStringList sequence;
        for (const QString &uuid : block.order.isEmpty() ? own : block.order)
            if (own.contains(uuid) && !sequence.contains(uuid))
                sequence.append(uuid);
        for (const QString &uuid : own)
            if (!sequence.contains(uuid))
                sequence.append(uuid);
        sequence.removeIf([&block](const QString &uuid) { return block.hidden.contains(uuid); });
        if (block.maxImages > 0 && block.maxImages < sequence.size())
            sequence = sequence.mid(0, block.maxImages);

        // Normal photos first, then "Avant", then "Après", each in sequence order.
        for (int group = 0; group < 3; ++group)
            for (const QString &uuid : sequence) {
                const int g = block.before.contains(uuid) ? 1 : block.after.contains(uuid) ? 2 : 0;
                if (g != group)
                    continue;
                const QString path = photoPathByUuid(uuid);
                if (!path.isEmpty())
                    out.push_back({path, format, index, g});
            }
    }
};

Row readTree(SqliteDatabase &db, const QString &uuid)
{
    const QList<Row> rows = db.query(QStringLiteral("SELECT * FROM bonsai WHERE uuid = ? LIMIT 1"), {uuid});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("Ce bonsaï n’existe plus dans la collection"));
    return rows.first();
}

std::vector<TravailPdf> buildCards(SqliteDatabase &db, const QString &bonsaiUuid, const PdfConfig &config,
                                   const PictureLoader &loader, const PdfService::Progress &progress)
{
    const QSet<QString> selected(config.selectedTravailUuids.begin(), config.selectedTravailUuids.end());
    QList<Row> kept;
    for (const Row &row : db.query(QStringLiteral("SELECT * FROM travail WHERE bonsai_uuid = ? AND done = 1"), {bonsaiUuid})) {
        const QString uuid = textOf(row.value(QStringLiteral("uuid")));
        if (!uuid.isEmpty() && selected.contains(uuid))
            kept.append(row);
    }
    QHash<QString, Row> types;
    for (const Row &row : db.query(QStringLiteral("SELECT * FROM tache_type"))) {
        const QString uuid = textOf(row.value(QStringLiteral("uuid")));
        if (!uuid.isEmpty())
            types.insert(uuid, row);
    }

    std::vector<TravailPdf> cards;
    cards.reserve(size_t(kept.size()));
    for (int i = 0; i < kept.size(); ++i) {
        const Row &row = kept.at(i);
        TravailPdf card;
        card.uuid = textOf(row.value(QStringLiteral("uuid")));
        const QString typeUuid = textOf(row.value(QStringLiteral("tache_type_uuid")));
        const Row *type = typeUuid.isEmpty() || !types.contains(typeUuid) ? nullptr : &types[typeUuid];
        const QVariant libelle = type ? type->value(QStringLiteral("libelle")) : QVariant();
        card.libelle = libelle.isValid() && !libelle.isNull() ? textOf(libelle) : QStringLiteral("Travail");
        card.categorie = PdfService::normalizeCategorie(type ? textOf(type->value(QStringLiteral("categorie"))) : QString());
        card.commentaire = textOf(row.value(QStringLiteral("commentaire")));
        card.plannedDate = QDateTime::fromMSecsSinceEpoch(msOf(row.value(QStringLiteral("planned_date"))));
        const QVariant doneDate = row.value(QStringLiteral("done_date"));
        if (doneDate.isValid() && !doneDate.isNull())
            card.doneDate = QDateTime::fromMSecsSinceEpoch(msOf(doneDate));
        card.done = msOf(row.value(QStringLiteral("done"))) == 1;
        if (const PdfTravailPhotoBlock *block = config.photoBlockFor(card.uuid))
            card.opt = *block;
        cards.push_back(std::move(card));
    }

    std::vector<PictureLoader::Pending> pending;
    for (size_t i = 0; i < cards.size(); ++i)
        loader.listCardPhotos(cards[i], i, pending);
    // Pictures are prepared a batch at a time on several cores: decoding and
    // re-encoding is nearly all the cost of a sheet with an empty cache. Few
    // enough threads that full-size decodes (PNG cannot be decoded smaller)
    // stay within memory.
    static QThreadPool pool;
    pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
    constexpr size_t kBatch = 32;
    for (size_t from = 0; from < pending.size(); from += kBatch) {
        const std::vector<PictureLoader::Pending> batch(pending.begin() + long(from),
                                                        pending.begin() + long(std::min(pending.size(), from + kBatch)));
        const QList<std::optional<PdfPicture>> ready = QtConcurrent::blockingMapped<QList<std::optional<PdfPicture>>>(
            &pool, batch, [](const PictureLoader::Pending &p) { return PictureLoader::prepared(p.path, p.format, true); });
        for (size_t k = 0; k < batch.size(); ++k) {
            if (!ready.at(qsizetype(k)))
                continue;   // a photo that gives nothing is dropped, its place not refilled
            TravailPdf &card = cards[batch[k].card];
            (batch[k].group == 1 ? card.before : batch[k].group == 2 ? card.after : card.normal).push_back(*ready.at(qsizetype(k)));
        }
        if (progress)
            progress(0.05 + 0.55 * double(std::min(pending.size(), from + kBatch)) / double(pending.size()));
    }
    return cards;
}

PdfCoverData coverData(SqliteDatabase &db, const Row &tree, const PdfConfig &config, const PictureLoader &loader,
                       bool stable, const QString &coverTitle)
{
    PdfCoverData data;
    const QVariant nom = tree.value(QStringLiteral("nom"));
    if (nom.isValid() && !nom.isNull())
        data.nom = textOf(nom);
    data.espece = textOf(tree.value(QStringLiteral("espece")));
    data.notes = textOf(tree.value(QStringLiteral("notes")));
    // The tree page's age: the recorded age grown by the years since.
    if (const std::optional<qint64> age = Bonsai::fromMap(tree).ageActuel())
        data.age = countText(*age, QStringLiteral("an"));
    data.diametre = sizeText(tree.value(QStringLiteral("diametre")));
    data.hauteur = sizeText(tree.value(QStringLiteral("hauteur")));
    data.largeur = sizeText(tree.value(QStringLiteral("largeur")));
    data.coverTitle = coverTitle;
    data.options = config.coverOptions;

    const QString potUuid = textOf(tree.value(QStringLiteral("pot_uuid")));
    if (!potUuid.isEmpty()) {
        const QList<Row> pots = db.query(QStringLiteral("SELECT * FROM pot WHERE uuid = ? LIMIT 1"), {potUuid});
        if (!pots.isEmpty()) {
            const Row &pot = pots.first();
            data.hasPot = true;
            data.potNom = textOf(pot.value(QStringLiteral("nom")));
            data.potForme = textOf(pot.value(QStringLiteral("forme")));
            data.potTaille = textOf(pot.value(QStringLiteral("taille")));
            data.potCouleur = textOf(pot.value(QStringLiteral("couleur")));
            data.potMateriau = textOf(pot.value(QStringLiteral("materiau")));
            data.potNotes = textOf(pot.value(QStringLiteral("notes")));
            const QString photo = textOf(pot.value(QStringLiteral("cover_photo_path")));
            if (PictureLoader::photoExists(photo))
                data.potPhoto = PictureLoader::prepared(photo, stable ? kPotStable : kPot, false);
        }
    }
    if (!data.hasPot) {
        data.options.showPotPhoto = false;
        data.options.showPotInfo = false;
    }

    const PdfCoverOptions &o = data.options;
    if (o.showCover)
        data.cover = loader.bonsaiImageByType(QStringLiteral("cover"));
    if (o.showLeft)
        data.gauche = loader.bonsaiImageByType(QStringLiteral("gauche"));
    if (o.showRight)
        data.droite = loader.bonsaiImageByType(QStringLiteral("droite"));
    if (o.showBack)
        data.arriere = loader.bonsaiImageByType(QStringLiteral("arriere"));
    if (o.showNebari)
        data.nebari = loader.bonsaiImageByType(QStringLiteral("nebari"));
    return data;
}

PdfElementPtr photosBlock(const std::vector<PdfPicture> &pictures, const std::optional<PdfTravailPhotoBlock> &opt,
                          const PdfSheetStyle &style)
{
    const PdfPhotoLayoutMode mode = opt ? opt->mode : PdfPhotoLayoutMode::grid;
    const PdfPhotoSize size = opt ? opt->size : PdfPhotoSize::medium;
    const double ratio = opt ? opt->aspectRatio : PdfTravailPhotoBlock::kDefaultAspectRatio;
    const double h = style.spP(size == PdfPhotoSize::small ? 55 : size == PdfPhotoSize::large ? 120 : 80);
    const double radius = style.spP(6);
    const double gap = style.spP(6);
    const auto tile = [&](const PdfPicture &p) {
        return std::make_shared<PdfImageBox>(p, PdfImageBox::Fit::Cover, h, radius);
    };
    switch (mode) {
    case PdfPhotoLayoutMode::band: {
        std::vector<PdfFlexLine::Child> children;
        for (size_t i = 0; i < pictures.size() && i < 3; ++i)
            children.push_back({tile(pictures[i]), 1});
        return std::make_shared<PdfFlexLine>(PdfFlexLine::Axis::Horizontal, std::move(children), gap);
    }
    case PdfPhotoLayoutMode::fullWidth:
        return tile(pictures.front());
    case PdfPhotoLayoutMode::grid:
        break;
    }
    std::vector<PdfElementPtr> tiles;
    for (const PdfPicture &p : pictures)
        tiles.push_back(tile(p));
    return std::make_shared<PdfWrap>(std::move(tiles), QSizeF(PdfSheetStyle::bounded(h * ratio), h), gap);
}

PdfElementPtr card(const TravailPdf &t, const PdfSheetStyle &style)
{
    std::vector<PdfElementPtr> items{style.titleText(
        t.libelle + QStringLiteral(" — ") + t.date().toString(QStringLiteral("dd/MM/yyyy")), style.txTP(14))};
    if (!t.commentaire.trimmed().isEmpty()) {
        items.push_back(std::make_shared<PdfSpacer>(style.spP(4)));
        items.push_back(style.bodyText(t.commentaire, style.txBP(10)));
    }
    const auto group = [&](const std::vector<PdfPicture> &pictures, const QString &label) {
        if (pictures.empty())
            return;
        items.push_back(std::make_shared<PdfSpacer>(style.spP(6)));
        if (!label.isEmpty()) {
            items.push_back(style.boldText(label, style.txBP(10)));
            items.push_back(std::make_shared<PdfSpacer>(style.spP(4)));
        }
        items.push_back(photosBlock(pictures, t.opt, style));
    };
    const bool tagged = t.opt && (!t.opt->before.isEmpty() || !t.opt->after.isEmpty());
    group(t.normal, {});
    if (tagged) {
        group(t.before, QStringLiteral("Avant"));
        group(t.after, QStringLiteral("Après"));
    }
    return std::make_shared<PdfBox>(std::make_shared<PdfColumn>(std::move(items)),
                                    PdfBoxStyle{style.spP(8), 1.0, QColor(0xE0, 0xE0, 0xE0), 6.0, false, false});
}

} // namespace

QDateTime TravailPdf::date() const { return done && doneDate ? *doneDate : plannedDate; }

QString PdfService::normalizeCategorie(const QString &categorie)
{
    const QString c = categorie.toLower().trimmed();
    if (c.isEmpty())
        return QStringLiteral("divers");
    if (c == QLatin1String("acquisition") || c == QLatin1String("achat") || c == QLatin1String("prelevement")
        || c == QStringLiteral("prélèvement"))
        return QStringLiteral("acquisition");
    if (c == QLatin1String("mise_en_forme") || c == QLatin1String("mise en forme"))
        return QStringLiteral("mise_en_forme");
    if (c == QLatin1String("sante") || c == QStringLiteral("santé"))
        return QStringLiteral("sante");
    return c;   // "rempotage", "entretien" and any other key stay themselves
}

void PdfService::sortTravaux(std::vector<TravailPdf> &cards, const PdfConfig &config)
{
    QHash<QString, int> position;   // a uuid listed twice counts at its last place
    for (int i = 0; i < config.customOrderTravailUuids.size(); ++i)
        position.insert(config.customOrderTravailUuids.at(i), i);
    const auto rank = [&config](const TravailPdf &t) {
        const int i = int(config.customCategoryOrder.indexOf(t.categorie));
        return i < 0 ? 999 : i;
    };
    const auto newerFirst = [](const TravailPdf &a, const TravailPdf &b) { return a.date() > b.date(); };
    // <0: a first, >0: b first, 0: undecided.
    const auto byCustom = [&position](const TravailPdf &a, const TravailPdf &b) {
        const auto pa = position.constFind(a.uuid);
        const auto pb = position.constFind(b.uuid);
        const bool la = pa != position.constEnd();
        const bool lb = pb != position.constEnd();
        if (la && lb)
            return *pa - *pb;
        if (la != lb)
            return la ? -1 : 1;
        return 0;
    };
    std::function<bool(const TravailPdf &, const TravailPdf &)> less;
    switch (config.sortMode) {
    case PdfSortMode::dateDesc:
        less = newerFirst;
        break;
    case PdfSortMode::dateAsc:
        less = [](const TravailPdf &a, const TravailPdf &b) { return a.date() < b.date(); };
        break;
    case PdfSortMode::typeThenDateDesc:
        less = [&](const TravailPdf &a, const TravailPdf &b) {
            const int c = QString::compare(a.categorie, b.categorie, Qt::CaseSensitive);
            return c != 0 ? c < 0 : newerFirst(a, b);
        };
        break;
    case PdfSortMode::typeThenDateCustomCats:
        less = [&](const TravailPdf &a, const TravailPdf &b) {
            return rank(a) != rank(b) ? rank(a) < rank(b) : newerFirst(a, b);
        };
        break;
    case PdfSortMode::typeThenCustomCustomCats:
        less = [&](const TravailPdf &a, const TravailPdf &b) {
            if (rank(a) != rank(b))
                return rank(a) < rank(b);
            const int c = byCustom(a, b);
            return c != 0 ? c < 0 : newerFirst(a, b);
        };
        break;
    case PdfSortMode::custom:
        less = [&](const TravailPdf &a, const TravailPdf &b) {
            const int c = byCustom(a, b);
            return c != 0 ? c < 0 : newerFirst(a, b);
        };
        break;
    }
    std::stable_sort(cards.begin(), cards.end(), less);
}

QByteArray PdfService::generateBonsaiPdfCustomBytes(const QString &bonsaiUuid, const PdfConfig &config, bool stable,
                                                    bool onlyCover, const Progress &progress)
{
    const std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    if (!onlyCover)
        PdfImageCache::cleanup();
    const Row tree = readTree(*db, bonsaiUuid);
    if (progress)
        progress(0.05);

    const PictureLoader loader{*db, bonsaiUuid, stable};
    std::vector<TravailPdf> cards;
    if (!onlyCover) {
        cards = buildCards(*db, bonsaiUuid, config, loader, progress);
        sortTravaux(cards, config);
    }
    const PdfCoverData cover = coverData(*db, tree, config, loader, stable, config.coverTitleText);

    PdfDocumentBuilder document(cover.nom);
    PdfSheetStyle style;
    style.device = document.device();
    const quint32 argb = config.titleColorArgb;
    style.titleColor = QColor(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF));
    style.fonts = stable ? PdfFontSet::builtIn() : PdfFontSet::load(config.bodyFontFamily, config.titleFontFamily);
    const double fontScale = PdfSheetStyle::usableScale(config.fontScale, 1.0);
    style.titleScale = PdfSheetStyle::usableScale(config.titleScale, fontScale);
    style.bodyScale = PdfSheetStyle::usableScale(config.bodyScale, fontScale);
    style.density = PdfSheetStyle::densityFactor(config.density);
    if (progress)
        progress(0.62);

    const double coverMargin = style.spC(6);
    document.addPage(PdfCoverPage::build(config.coverLayout, cover, style),
                     QMarginsF(coverMargin, coverMargin, coverMargin, coverMargin));

    if (!onlyCover) {
        std::vector<PdfElementPtr> items{std::make_shared<PdfSpacer>(style.spP(6))};
        for (const TravailPdf &t : cards) {
            items.push_back(card(t, style));
            items.push_back(std::make_shared<PdfSpacer>(style.spP(10), true));
        }
        const QColor grey(0x61, 0x61, 0x61);
        const auto footerFor = [style, grey](int page, int count) -> PdfElementPtr {
            return std::make_shared<PdfColumn>(std::vector<PdfElementPtr>{
                std::make_shared<PdfSpacer>(style.spP(4)),
                style.text(QStringLiteral("%1 / %2").arg(page).arg(count), style.fonts.bodyRegular, style.txBP(9), grey,
                           Qt::AlignRight)});
        };
        const double margin = style.spP(6);
        const QSizeF page = PdfDocumentBuilder::pageSize();
        const double footerHeight = footerFor(99, 99)->heightFor(page.width() - 2 * margin);
        document.addFlow(std::move(items), QMarginsF(margin, margin, margin, margin), footerFor, footerHeight);
    }

    const QByteArray bytes = document.render([&progress](double share) {
        if (progress)
            progress(0.62 + 0.38 * share);
    });
    if (progress)
        progress(1.0);
    return bytes;
}

QString PdfService::slugOf(const QString &nom)
{
    static const QRegularExpression other(QStringLiteral("[^a-z0-9_-]+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString slug = nom.toLower();
    slug.replace(other, QStringLiteral("_"));
    slug.replace(underscores, QStringLiteral("_"));
    return slug.isEmpty() ? QStringLiteral("bonsai") : slug;
}

QString PdfService::exportFileName(const QString &bonsaiUuid, const QString &nom, const QDateTime &now)
{
    // A uuid shorter than 8 characters gives what it has.
    const QString id8 = QString(bonsaiUuid).remove(QLatin1Char('-')).left(8);
    return QStringLiteral("bonsai_") + id8 + QLatin1Char('_') + slugOf(nom) + QStringLiteral("_expo_")
           + now.toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")) + QStringLiteral(".pdf");
}

QString PdfService::exportBonsaiPdfCustomToExports(const QString &bonsaiUuid, const PdfConfig &config,
                                                   const Progress &progress)
{
    const QByteArray bytes = generateBonsaiPdfCustomBytes(bonsaiUuid, config, false, false, progress);
    const Row tree = readTree(*DatabaseCore::instance().database(), bonsaiUuid);
    const QVariant nom = tree.value(QStringLiteral("nom"));
    const QString name = nom.isValid() && !nom.isNull() ? textOf(nom) : QStringLiteral("bonsai");
    const QString dir = AppPaths::getExportDir();
    QDir().mkpath(dir);
    const QString path = QDir(dir).absoluteFilePath(exportFileName(bonsaiUuid, name, Clock::now()));
    AppFile::writeFileAtomically(path, bytes);
    Log::dev(QStringLiteral("✅ [pdf] fiche écrite : %1").arg(path));
    return path;
}

} // namespace ormelune
