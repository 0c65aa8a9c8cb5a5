/*
 * Builds the printable PDF sheet of one tree and writes it to the export folder. A generation
 * reads the tree, turns the selected done works into cards, lists and prepares their photos, sorts
 * the cards, gathers the cover data, then lays out a cover page followed by a flow of cards with
 * numbered footers. The same cover gathering also runs in an outline mode that checks picture
 * files without decoding them. Missing or unreadable pictures are left out, while a missing tree
 * stops the work with an error. Progress is reported along the way on a scale from 0 to 1, and
 * picture preparation shares one static thread pool between calls.
 */
#include "services/pdf/pdf_service.h"

#include "models/bonsai.h"
#include "models/pdf_json_read.h"
#include "platform/clock.h"
#include "repositories/bonsai_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/pot_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "services/pdf/pdf_cover_page.h"
#include "services/pdf/pdf_image_cache.h"
#include "services/pdf/pdf_sheet_style.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/file_stamps.h"
#include "utils/french_dates.h"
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
// Cover and side pictures take just their widths from these constants; their qualities, 83 and 75,
// are written again in bonsaiImageByType, so a quality changed here must be changed there too.
constexpr PictureFormat kLarge{2400, 83};
constexpr PictureFormat kMedium{1600, 83};
constexpr PictureFormat kLargeStable{1800, 75};
constexpr PictureFormat kMediumStable{1400, 75};
constexpr PictureFormat kPot{1600, 83};
constexpr PictureFormat kPotStable{1200, 75};
// Shorter prepared pictures are taken for broken files.
constexpr qint64 kMinPictureBytes = 32;

// A size as the sheet prints it: "35,0".
QString sizeText(const std::optional<double> &size)
{
    if (!size)
        return {};
    // The number goes to its stored text and is read back from it before being formatted. If that
    // reading gives no value, the stored text itself is printed rather than nothing.
    const QString stored = PdfJsonRead::doubleText(*size);
    const NumberText::Reading<double> read = NumberText::readDecimal(stored);
    return read.value ? NumberText::shownDecimal(*read.value) : stored;
}

// A null block, meaning a work without its own photo settings, counts as medium. Full width wins
// over the chosen size: a small photo in fullWidth mode on a stable sheet still gets kLargeStable,
// 1800 wide at quality 75.
PictureFormat autoForTravailPhotos(const PdfTravailPhotoBlock *block, bool stable)
{
    const bool large = block && (block->mode == PdfPhotoLayoutMode::fullWidth || block->size == PdfPhotoSize::large);
    if (stable)
        return large ? kLargeStable : kMediumStable;
    return large ? kLarge : kMedium;
}

// The main cover picture gets the large width and the other views the medium one: 2400 against
// 1600 normally, 1800 against 1400 when stable.
int autoMaxWidthForCover(const QString &type, bool stable)
{
    if (type == QLatin1String("cover"))
        return stable ? kLargeStable.maxWidth : kLarge.maxWidth;
    return stable ? kMediumStable.maxWidth : kMedium.maxWidth;
}

// The loaders of one generation: each gives nothing rather than failing.
struct PictureLoader
{
    QString bonsaiUuid;
    bool stable;
    // Finds the pictures without decoding them: a picture whose file is
    // there stands for itself (what shows, not how it looks).
    bool outline = false;

    static bool photoExists(const QString &path)
    {
        // An empty path is how a missing row or photo reaches this test, so it must count as
        // absent before the relative or absolute check.
        if (path.isEmpty())
            return false;
        // Relative paths are resolved by the app's own storage, absolute ones are looked up on
        // disk as they stand.
        return AppPaths::isRelative(path) ? AppFile::exists(path) : QFileInfo(path).isFile();
    }

    // Static and free of loader state, so buildCards can call it from several worker threads at
    // once. An exception ends here as an empty result, so one broken photo costs its own place and
    // not the whole sheet. The lengthTest flag adds the minimum size check, which card and tree
    // photos ask for and pot photos do not.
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
            LOG_DEV(Warning, QStringLiteral("⚠️ [pdf] photo ignorée : %1").arg(errorText(e)));
            return std::nullopt;
        }
    }

    std::optional<PdfPicture> bonsaiImageByType(const QString &type) const
    {
        // One picture per type: the newest photo of that type recorded for this tree.
        const QString path = PhotoRepository::instance().fetchNewestBonsaiPhotoPath(bonsaiUuid, type);
        if (!photoExists(path))
            return std::nullopt;
        // The 1 by 1 size makes the result a filled picture without opening the file, so an
        // outline tells a present view from an absent one but says nothing about its real
        // dimensions.
        if (outline)
            return PdfPicture{path, {}, QSize(1, 1)};
        return prepared(path, {autoMaxWidthForCover(type, stable), stable ? 75 : 83}, true);
    }

    // A photo of a card waiting to be prepared: its file, size and group.
    struct Pending
    {
        QString path;
        PictureFormat format;
        // An index into the cards rather than a pointer, used to bring the prepared picture back
        // to its card after the parallel step.
        size_t card = 0;
        int group = 0; // 0 normal, 1 before, 2 after
    };

    // The photo's file when its row exists and the file is there.
    QString photoPathByUuid(const QString &uuid) const
    {
        const QString path = PhotoRepository::instance().fetchPhotoPath(uuid);
        return photoExists(path) ? path : QString();
    }

    // Lists the photos of one card, in their groups and order (database
    // reads only; the pictures are prepared afterwards).
    void listCardPhotos(const TravailPdf &card, size_t index, std::vector<Pending> &out) const
    {
        // Without photo settings, the work's photos are taken in the repository's order, unlimited
        // and in the normal group. This branch filters on the file extension, ignoring case, so
        // "a.JPG" passes and "a.heic" is skipped; the branch with settings has no such filter.
        if (!card.opt) {
            static const QRegularExpression usable(QStringLiteral("\\.(jpe?g|png)$"),
                                                   QRegularExpression::CaseInsensitiveOption);
            const PictureFormat format = autoForTravailPhotos(nullptr, stable);
            for (const QString &path : PhotoRepository::instance().fetchPathsForTravail(card.uuid)) {
                if (photoExists(path) && usable.match(path).hasMatch())
                    out.push_back({path, format, index, 0});
            }
            return;
        }
        const PdfTravailPhotoBlock &block = *card.opt;
        const PictureFormat format = autoForTravailPhotos(&block, stable);
        QStringList own;
        // Photos without a uuid cannot be named by the block's order: left out.
        for (const PhotoUuidPath &photo : PhotoRepository::instance().fetchUuidPathsForTravail(card.uuid))
            own.append(photo.uuid);
        QStringList sequence;
        // The saved order may name photos that have since left the work, or name one twice: both
        // are dropped here. An empty order falls back on the work's own list.
        for (const QString &uuid : block.order.isEmpty() ? own : block.order)
            if (own.contains(uuid) && !sequence.contains(uuid))
                sequence.append(uuid);
        // Photos the saved order does not mention are appended, so a photo added after the order
        // was saved still shows.
        for (const QString &uuid : own)
            if (!sequence.contains(uuid))
                sequence.append(uuid);
        // Hiding comes before the limit, so hidden photos do not use up places. With own photos a,
        // b, c, d, order c, a, hidden a and a limit of 2, the sequence goes c, a, b, d, then c, b,
        // d, then c, b.
        sequence.removeIf([&block](const QString &uuid) { return block.hidden.contains(uuid); });
        // Zero or less means no limit. The limit counts the three groups together and applies
        // before the file check, so a photo whose file is gone still takes one of the places.
        if (block.maxImages > 0 && block.maxImages < sequence.size())
            sequence = sequence.mid(0, block.maxImages);

        // Normal photos first, then "Avant", then "Après", each in sequence order.
        for (int group = 0; group < 3; ++group)
            for (const QString &uuid : sequence) {
                // A photo listed both as before and after counts as before, which keeps it from
                // being printed twice.
                const int g = block.before.contains(uuid) ? 1 : block.after.contains(uuid) ? 2 : 0;
                if (g != group)
                    continue;
                const QString path = photoPathByUuid(uuid);
                if (!path.isEmpty())
                    out.push_back({path, format, index, g});
            }
    }
};

// Throws rather than returning an empty tree, so callers use the result without a test and stop
// before any picture work or file writing.
Bonsai readTree(const QString &uuid)
{
    std::optional<Bonsai> tree = BonsaiRepository::instance().fetchBonsaiByUuid(uuid);
    if (!tree)
        throw AppError(QStringLiteral("Ce bonsaï n’existe plus dans la collection"));
    return *std::move(tree);
}

// Works in three steps: filters the done works by the selection, fills one card for each, then
// prepares the photos of all cards together. Cards come back in the repository's order; sorting is
// left to sortTravaux.
std::vector<TravailPdf> buildCards(const QString &bonsaiUuid, const PdfConfig &config, const PictureLoader &loader,
                                   const PdfService::Progress &progress)
{
    // A set, so a uuid selected twice still gives one card, and its order has no effect on the
    // result.
    const QSet<QString> selected(config.selectedTravailUuids.begin(), config.selectedTravailUuids.end());
    QList<Travail> kept;
    for (const Travail &travail : TravailRepository::instance().fetchDoneTravauxForBonsai(bonsaiUuid))
        if (!travail.uuid().isEmpty() && selected.contains(travail.uuid()))
            kept.append(travail);
    // Task types are read once and looked up by uuid, which spares a database read per card.
    QHash<QString, TacheType> types;
    for (const TacheType &type : TacheTypeRepository::instance().fetchAllTacheTypes())
        if (!type.uuid().isEmpty())
            types.insert(type.uuid(), type);

    std::vector<TravailPdf> cards;
    cards.reserve(size_t(kept.size()));
    for (int i = 0; i < kept.size(); ++i) {
        const Travail &travail = kept.at(i);
        TravailPdf card;
        card.uuid = travail.uuid();
        const QString typeUuid = travail.tacheTypeUuid().value_or(QString());
        // A work without a type uuid and one whose type no longer exists both end at constEnd, and
        // so get the label "Travail" and, through normalizeCategorie, the category "divers".
        const auto type = typeUuid.isEmpty() ? types.constEnd() : types.constFind(typeUuid);
        const bool typed = type != types.constEnd();
        card.libelle = typed ? type->libelle() : QStringLiteral("Travail");
        card.categorie = PdfService::normalizeCategorie(typed ? type->categorie() : QString());
        card.commentaire = travail.commentaire().value_or(QString());
        card.plannedDate = QDateTime::fromMSecsSinceEpoch(travail.plannedDate);
        if (travail.doneDate)
            card.doneDate = QDateTime::fromMSecsSinceEpoch(*travail.doneDate);
        card.done = travail.done == 1;
        // The settings are copied into the card, which then carries them through sorting and
        // layout without looking at the config again.
        if (const PdfTravailPhotoBlock *block = config.photoBlockFor(card.uuid))
            card.opt = *block;
        cards.push_back(std::move(card));
    }

    // Database reads all happen here on the calling thread; the worker threads below only receive
    // paths and formats.
    std::vector<PictureLoader::Pending> pending;
    for (size_t i = 0; i < cards.size(); ++i)
        loader.listCardPhotos(cards[i], i, pending);
    // Pictures are prepared a batch at a time on several cores: decoding and
    // re-encoding is nearly all the cost of a sheet with an empty cache. Few
    // enough threads that full-size decodes (PNG cannot be decoded smaller)
    // stay within memory.
    static QThreadPool pool;
    // Between one and four threads whatever the machine reports: 16 cores give 4, and an unknown
    // count of -1 gives 1.
    pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
    // The batch size also sets how often progress moves. With 70 photos the batches hold 32, 32
    // and 6.
    constexpr size_t kBatch = 32;
    for (size_t from = 0; from < pending.size(); from += kBatch) {
        const std::vector<PictureLoader::Pending> batch(
            pending.begin() + long(from), pending.begin() + long(std::min(pending.size(), from + kBatch)));
        // Blocks until the whole batch is done and returns results in the order of the input, so
        // index k means the same photo in both lists.
        const QList<std::optional<PdfPicture>> ready = QtConcurrent::blockingMapped<QList<std::optional<PdfPicture>>>(
            &pool, batch,
            [](const PictureLoader::Pending &p) { return PictureLoader::prepared(p.path, p.format, true); });
        for (size_t k = 0; k < batch.size(); ++k) {
            if (!ready.at(qsizetype(k)))
                continue; // a photo that gives nothing is dropped, its place not refilled
            // Appending in batch order keeps the sequence that listCardPhotos chose within each
            // group, even though the pictures were prepared in parallel.
            TravailPdf &card = cards[batch[k].card];
            (batch[k].group == 1       ? card.before
                 : batch[k].group == 2 ? card.after
                                       : card.normal)
                .push_back(*ready.at(qsizetype(k)));
        }
        // This stage covers 0.05 to 0.60. With 70 photos the first batch reports 0.05 + 0.55 × 32
        // / 70, about 0.30. Without photos the loop does not run, so there is no division by zero.
        if (progress)
            progress(0.05 + 0.55 * double(std::min(pending.size(), from + kBatch)) / double(pending.size()));
    }
    return cards;
}

// Fills the text and pictures of the cover. It serves both the real sheet and the outline:
// loader.outline decides whether pictures are prepared or merely found, so both follow the same
// rules on what shows.
PdfCoverData coverData(const Bonsai &tree, const PdfConfig &config, const PictureLoader &loader, bool stable,
                       const QString &coverTitle)
{
    PdfCoverData data;
    data.nom = tree.nom();
    data.espece = tree.espece().value_or(QString());
    data.notes = tree.notes().value_or(QString());
    // The tree page's age: the recorded age grown by the years since.
    if (const std::optional<qint64> age = tree.ageActuel())
        data.age = countText(*age, QStringLiteral("an"));
    data.diametre = sizeText(tree.diametre());
    data.hauteur = sizeText(tree.hauteur());
    data.largeur = sizeText(tree.largeur());
    data.coverTitle = coverTitle;
    // A copy, because the pot options may be switched off below and the caller's config must stay
    // as it is.
    data.options = config.coverOptions;

    const QString potUuid = tree.potUuid().value_or(QString());
    if (!potUuid.isEmpty()) {
        if (const std::optional<Pot> pot = PotRepository::instance().fetchPotByUuid(potUuid)) {
            data.hasPot = true;
            data.potNom = pot->nom();
            data.potForme = pot->forme().value_or(QString());
            data.potTaille = pot->taille().value_or(QString());
            data.potCouleur = pot->couleur().value_or(QString());
            data.potMateriau = pot->materiau().value_or(QString());
            data.potNotes = pot->notes().value_or(QString());
            const QString photo = pot->coverPhotoPath().value_or(QString());
            // The flag false skips the minimum length test for the pot photo. A photo that cannot
            // be prepared leaves potPhoto empty while the pot's texts remain.
            if (PictureLoader::photoExists(photo))
                data.potPhoto = loader.outline ? PdfPicture{photo, {}, QSize(1, 1)}
                                               : PictureLoader::prepared(photo, stable ? kPotStable : kPot, false);
        }
    }
    // With no pot to show, its two options are turned off so that the layout, which receives these
    // options, is not asked for an empty pot section.
    if (!data.hasPot) {
        data.options.showPotPhoto = false;
        data.options.showPotInfo = false;
    }

    // Each view is looked up only when its option is on, so a hidden view costs neither a database
    // read nor a decode.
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

// Expects at least one picture, since fullWidth takes the front one; card() ensures this by
// skipping empty groups. Without settings it lays out a medium grid at the default ratio.
PdfElementPtr photosBlock(const std::vector<PdfPicture> &pictures, const std::optional<PdfTravailPhotoBlock> &opt,
                          const PdfSheetStyle &style)
{
    const PdfPhotoLayoutMode mode = opt ? opt->mode : PdfPhotoLayoutMode::grid;
    const PdfPhotoSize size = opt ? opt->size : PdfPhotoSize::medium;
    const double ratio = opt ? opt->aspectRatio : PdfTravailPhotoBlock::kDefaultAspectRatio;
    // Tile height before scaling is 55 for small, 80 for medium and 120 for large.
    const double h = style.spP(size == PdfPhotoSize::small ? 55 : size == PdfPhotoSize::large ? 120 : 80);
    const double radius = style.spP(6);
    const double gap = style.spP(6);
    const auto tile = [&](const PdfPicture &p) {
        return std::make_shared<PdfImageBox>(p, PdfImageBox::Fit::Cover, h, radius);
    };
    switch (mode) {
    case PdfPhotoLayoutMode::band: {
        std::vector<PdfFlexLine::Child> children;
        // A band holds three tiles of equal weight at most; further pictures of the group are not
        // drawn in this mode.
        for (size_t i = 0; i < pictures.size() && i < 3; ++i)
            children.push_back({tile(pictures[i]), 1});
        return std::make_shared<PdfFlexLine>(PdfFlexLine::Axis::Horizontal, std::move(children), gap);
    }
    // Full width shows the first picture of the group and ignores the rest.
    case PdfPhotoLayoutMode::fullWidth: return tile(pictures.front());
    case PdfPhotoLayoutMode::grid: break;
    }
    std::vector<PdfElementPtr> tiles;
    for (const PdfPicture &p : pictures)
        tiles.push_back(tile(p));
    // The tile width follows from the height: a scaled height of 80 with a ratio of 1.5 asks for
    // 120, before bounded() has its say.
    return std::make_shared<PdfWrap>(std::move(tiles), QSizeF(PdfSheetStyle::bounded(h * ratio), h), gap);
}

// Stacks the title, the comment and the photo groups in a bordered box. Spacers are added before
// each part and not after it, so a card without comment or photos ends right under its title.
PdfElementPtr card(const TravailPdf &t, const PdfSheetStyle &style)
{
    std::vector<PdfElementPtr> items{
        style.titleText(t.libelle + QStringLiteral(" — ") + FrenchDates::day(t.date()), style.txTP(14))};
    // The trimmed text serves for the test alone, so a comment of blanks leaves no gap; a real
    // comment is printed with its own spacing.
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
    // Before and after groups can hold pictures only when the settings name some, since
    // listCardPhotos sorts by these same lists.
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

// The done date counts only for a work marked done that has one; otherwise the planned date is
// used. Both the card title and the sort rely on this, so the printed dates agree with the order.
QDateTime TravailPdf::date() const
{
    return done && doneDate ? *doneDate : plannedDate;
}

// Reduces spelling variants to one key, so that sorting by category and the custom category order
// compare like with like. " Achat " and "Prélèvement" both become "acquisition", and an empty
// category becomes "divers".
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
    return c; // "rempotage", "entretien" and any other key stay themselves
}

// Sorts the cards in place by the chosen mode. The sort is stable, so cards that tie keep the
// order in which buildCards delivered them.
void PdfService::sortTravaux(std::vector<TravailPdf> &cards, const PdfConfig &config)
{
    QHash<QString, int> position; // a uuid listed twice counts at its last place
    for (int i = 0; i < config.customOrderTravailUuids.size(); ++i)
        position.insert(config.customOrderTravailUuids.at(i), i);
    // Categories missing from the custom order share rank 999 and come after the listed ones. They
    // tie with each other, so two unlisted categories are mixed by date or custom place instead of
    // being grouped.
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
        // With the order x, y, z, comparing z to x gives 2 - 0 = 2, so x goes first. A listed card
        // goes before an unlisted one, and two unlisted cards give 0, which leaves the choice to
        // the date.
        if (la && lb)
            return *pa - *pb;
        if (la != lb)
            return la ? -1 : 1;
        return 0;
    };
    // The comparators hold references to the local lambdas, the position table and the config,
    // which is sound because the sort ends before this function returns.
    std::function<bool(const TravailPdf &, const TravailPdf &)> less;
    switch (config.sortMode) {
    case PdfSortMode::dateDesc: less = newerFirst; break;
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

// Runs the whole generation and returns the PDF in memory. With onlyCover the cards, their photos
// and the footer are skipped; with stable, the smaller picture formats and built-in fonts are
// used. Throws when the tree no longer exists.
QByteArray PdfService::generateBonsaiPdfCustomBytes(const QString &bonsaiUuid, const PdfConfig &config, bool stable,
                                                    bool onlyCover, const Progress &progress)
{
    // Must stay ahead of the picture work, so the cache is not cleaned between preparing a picture
    // and drawing it.
    if (!onlyCover)
        PdfImageCache::cleanup();
    const Bonsai tree = readTree(bonsaiUuid);
    if (progress)
        progress(0.05);

    // The outline flag keeps its default of false here, so pictures are really prepared.
    const PictureLoader loader{bonsaiUuid, stable};
    std::vector<TravailPdf> cards;
    if (!onlyCover) {
        cards = buildCards(bonsaiUuid, config, loader, progress);
        sortTravaux(cards, config);
    }
    const PdfCoverData cover = coverData(tree, config, loader, stable, config.coverTitleText);

    PdfDocumentBuilder document(cover.nom);
    PdfSheetStyle style;
    // The style takes its device from the builder, so the document has to exist before the style
    // is filled and any element is measured.
    style.device = document.device();
    const quint32 argb = config.titleColorArgb;
    // The top byte, alpha, is ignored: 0xFF336699 gives red 51, green 102 and blue 153.
    style.titleColor = QColor(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF));
    style.fonts = stable ? PdfFontSet::builtIn() : PdfFontSet::load(config.bodyFontFamily, config.titleFontFamily);
    // The general scale is worked out first because the title and body scales are both computed
    // with it.
    const double fontScale = PdfSheetStyle::usableScale(config.fontScale, 1.0);
    style.titleScale = PdfSheetStyle::usableScale(config.titleScale, fontScale);
    style.bodyScale = PdfSheetStyle::usableScale(config.bodyScale, fontScale);
    style.density = PdfSheetStyle::densityFactor(config.density);
    if (progress)
        progress(0.62);

    const double coverMargin = style.spC(PdfCoverPage::kPageMargin);
    document.addPage(PdfCoverPage::build(config.coverLayout, cover, style),
                     QMarginsF(coverMargin, coverMargin, coverMargin, coverMargin));

    if (!onlyCover) {
        std::vector<PdfElementPtr> items{std::make_shared<PdfSpacer>(style.spP(6))};
        for (const TravailPdf &t : cards) {
            items.push_back(card(t, style));
            items.push_back(std::make_shared<PdfSpacer>(style.spP(10), true));
        }
        const QColor grey(0x61, 0x61, 0x61);
        // Called per page with its number and the page count. Style and colour are captured by
        // value, so the footer does not depend on these locals when it runs during rendering.
        const auto footerFor = [style, grey](int page, int count) -> PdfElementPtr {
            return std::make_shared<PdfColumn>(
                std::vector<PdfElementPtr>{std::make_shared<PdfSpacer>(style.spP(4)),
                                           style.text(QStringLiteral("%1 / %2").arg(page).arg(count),
                                                      style.fonts.bodyRegular, style.txBP(9), grey, Qt::AlignRight)});
        };
        const double margin = style.spP(6);
        const QSizeF page = PdfDocumentBuilder::pageSize();
        // The height to reserve must be known before the page count is, so a sample footer, "99 /
        // 99", is measured at the width left between the margins.
        const double footerHeight = footerFor(99, 99)->heightFor(page.width() - 2 * margin);
        document.addFlow(std::move(items), QMarginsF(margin, margin, margin, margin), footerFor, footerHeight);
    }

    // Rendering fills the last part of the scale: a share of 0.5 reports 0.62 + 0.19 = 0.81.
    const QByteArray bytes = document.render([&progress](double share) {
        if (progress)
            progress(0.62 + 0.38 * share);
    });
    if (progress)
        progress(1.0);
    return bytes;
}

// Tells what the cover would show, without decoding pictures, by sending the normal formats' path
// through coverData in outline mode. A file that exists but cannot be decoded counts as present
// here, though the real sheet leaves it out.
PdfCoverData PdfService::coverOutline(const QString &bonsaiUuid, const PdfConfig &config)
{
    const Bonsai tree = readTree(bonsaiUuid);
    const PictureLoader loader{bonsaiUuid, false, true};
    return coverData(tree, config, loader, false, config.coverTitleText);
}

// Lowercases the name and replaces each run of other characters with one underscore; accented
// letters count as other, so "Érable du Japon" becomes "_rable_du_japon".
QString PdfService::slugOf(const QString &nom)
{
    static const QRegularExpression other(QStringLiteral("[^a-z0-9_-]+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString slug = nom.toLower();
    slug.replace(other, QStringLiteral("_"));
    // Needed because underscores already in the name can sit beside new ones: "a _ b" first
    // becomes "a___b", then "a_b".
    slug.replace(underscores, QStringLiteral("_"));
    return slug.isEmpty() ? QStringLiteral("bonsai") : slug;
}

QString PdfService::exportFileName(const QString &bonsaiUuid, const QString &nom, const QDateTime &now)
{
    // A uuid shorter than 8 characters gives what it has.
    const QString id8 = QString(bonsaiUuid).remove(QLatin1Char('-')).left(8);
    const QString head = QStringLiteral("bonsai_") + id8 + QLatin1Char('_');
    const QString tail = QStringLiteral("_expo_") + FileStamps::iso(now) + QStringLiteral(".pdf");
    // A disk takes names of 255 bytes at most: a long tree name is cut, never
    // the rest of the name. The slug is ASCII, one byte a character.
    constexpr qsizetype kNameMax = 255;
    // The head takes 16 bytes with a full id; with a date stamp of 20 bytes the tail takes 30,
    // leaving 255 - 16 - 30 = 209 for the slug.
    const qsizetype room = kNameMax - head.toUtf8().size() - tail.toUtf8().size();
    // The minimum of 1 matters because left() with a negative count returns the whole string,
    // which would undo the cut.
    return head + slugOf(nom).left(std::max<qsizetype>(room, 1)) + tail;
}

// The bytes are complete before the folder or file is touched, so a failed generation leaves no
// file behind. Progress therefore reaches 1.0 before the write. Returns the absolute path of the
// new file.
QString PdfService::exportBonsaiPdfCustomToExports(const QString &bonsaiUuid, const PdfConfig &config,
                                                   const Progress &progress)
{
    const QByteArray bytes = generateBonsaiPdfCustomBytes(bonsaiUuid, config, false, false, progress);
    // The tree is read again because the generator returns bytes alone and the file name needs the
    // tree's name.
    const QString name = readTree(bonsaiUuid).nom();
    const QString dir = AppPaths::getExportDir();
    QDir().mkpath(dir);
    const QString path = QDir(dir).absoluteFilePath(exportFileName(bonsaiUuid, name, Clock::now()));
    AppFile::writeFileAtomically(path, bytes);
    LOG_DEV(Info, QStringLiteral("✅ [pdf] fiche écrite : %1").arg(path));
    return path;
}

} // namespace ormelune
