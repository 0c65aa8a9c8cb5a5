/*
 * Turns works into cards and serves them as a list model. Making a card joins a work to its tree
 * and task type and measures its comment once, so that later layout needs no text measuring. The
 * model keeps the cards in m_cards, an optional sort in m_order and the rows on display in
 * m_shown; the last two hold indexes into m_cards, so a removal has to renumber both. Filtering
 * rebuilds m_shown alone. Thumbnail paths are read later, in batches, when the list asks for them,
 * and come back by uuid because rows may have moved meanwhile.
 */
#include "widgets/work_card_model.h"

#include "services/care/travail_status_service.h"
#include "utils/french_dates.h"
#include "utils/log.h"
#include "widgets/pill_badge.h"
#include "widgets/screen_job.h"
#include "widgets/shown_text.h"
#include "widgets/ui_helpers.h"

#include <QFontMetricsF>
#include <algorithm>
#include <numeric>

namespace ormelune {

namespace {

// Wider than most cards: a paragraph measured past it is only known to need
// more than one line on them (the card then breaks it at its width), and a
// long one is measured no further.
constexpr qreal kWidestCard = 2048;

} // namespace

// A done work shows the day it was done, any other the day it is planned for.
qint64 WorkCard::shownDateMs() const
{
    return TravailStatusService::isDone(travail)
        ? TravailStatusService::effectiveDoneDateTime(travail).toMSecsSinceEpoch()
        : travail.plannedDate;
}

WorkCardModel::WorkCardModel(QObject *parent) : QAbstractListModel(parent) { }

// A cover path wins without a look at the disk. Otherwise the photos are tried in the order given,
// so the caller's order decides which one is the oldest; empty when no file is found.
QString WorkCardModel::pictureOf(const Travail &travail, const QList<PhotoRecord> &photos)
{
    if (const QString cover = travail.coverPhotoPath().value_or(QString()); !cover.isEmpty())
        return cover;
    // The oldest whose file is there.
    for (const PhotoRecord &photo : photos)
        if (!PhotoRepository::photosOnDisk({photo}).isEmpty())
            return photo.path;
    return {};
}

// Fetches the photos of all the works in one call rather than one per card. Each work gets an
// entry, with an empty path when it has no picture.
QHash<QString, QString> WorkCardModel::readPictures(const QList<Travail> &works)
{
    QStringList uuids;
    uuids.reserve(works.size());
    for (const Travail &t : works)
        uuids.append(t.uuid());
    const QHash<QString, QList<PhotoRecord>> photos = PhotoRepository::instance().fetchPhotosForTravaux(uuids);
    QHash<QString, QString> out;
    for (const Travail &t : works)
        out.insert(t.uuid(), pictureOf(t, photos.value(t.uuid())));
    return out;
}

QList<WorkCard> WorkCardModel::makeCards(QList<Travail> travaux, const QHash<QString, Bonsai> &trees,
                                         const QList<TacheType> &types, const QString &missingTypeLabel,
                                         const QFont &font)
{
    // The identity order: three works give {0, 1, 2}, so the cards come out as the works came in.
    QList<int> order(travaux.size());
    std::iota(order.begin(), order.end(), 0);
    return makeCards(std::move(travaux), order, trees, types, missingTypeLabel, font);
}

WorkCardModel::Maker::Maker(const QHash<QString, Bonsai> &trees, const QList<TacheType> &types,
                            QString missingTypeLabel, const QFont &font)
    : m_trees(trees), m_missingTypeLabel(std::move(missingTypeLabel)), m_metrics(font)
{
    // m_types points into the caller's list, which must outlive the maker and stay unchanged. Of
    // two types with the same uuid, the first is kept.
    for (const TacheType &type : types)
        if (!m_types.contains(type.uuid()))
            m_types.insert(type.uuid(), &type);
}

WorkCard WorkCardModel::Maker::make(Travail &&travail)
{
    // The work is moved into the card first and read from there on, since the parameter is spent.
    // The missing-type label and no substrate stand unless a type is found below.
    WorkCard card{std::move(travail), {}, m_missingTypeLabel, false, {}, false, 0, 0};
    const Travail &work = card.travail;
    if (const auto tree = m_trees.constFind(work.bonsaiUuid()); tree != m_trees.constEnd())
        card.treeName = tree->nom();
    if (const TacheType *type = work.tacheTypeUuid() ? m_types.value(*work.tacheTypeUuid()) : nullptr) {
        card.typeLabel = type->libelle();
        card.hasSubstrat = type->hasSubstrat();
    }
    card.picture = work.coverPhotoPath().value_or(QString());
    // Without a cover the picture stays unknown, which is what lets askPictures look for one
    // later.
    card.pictureKnown = !card.picture.isEmpty();
    if (const std::optional<QString> &comment = work.commentaire(); comment && !comment->isEmpty()) {
        // Measures are kept by text, so a comment repeated over many works is measured once.
        // "ab\nabcd" gives two paragraphs and the width of the longer one.
        auto it = m_measured.constFind(*comment);
        if (it == m_measured.constEnd()) {
            qreal widest = 0;
            const QStringList paragraphs = comment->split(QLatin1Char('\n'));
            for (const QString &paragraph : paragraphs)
                widest = qMax(widest, ShownText::advance(m_metrics, paragraph, kWidestCard));
            it = m_measured.insert(*comment, {widest, int(paragraphs.size())});
        }
        card.commentWidth = it->first;
        card.commentParagraphs = it->second;
    }
    return card;
}

QList<WorkCard> WorkCardModel::makeCards(QList<Travail> travaux, const QList<int> &order,
                                         const QHash<QString, Bonsai> &trees, const QList<TacheType> &types,
                                         const QString &missingTypeLabel, const QFont &font)
{
    // Each index in the order must be within the works and appear once: its work is moved out, and
    // a second visit would find it emptied.
    Maker maker(trees, types, missingTypeLabel, font);
    QList<WorkCard> out;
    out.reserve(order.size());
    for (const int i : order)
        out.append(maker.make(std::move(travaux[i])));
    return out;
}

void WorkCardModel::setCards(QList<WorkCard> cards, const std::function<bool(const WorkCard &)> &keep)
{
    setOrderedCards(std::move(cards), {}, keep);
}

void WorkCardModel::setOrderedCards(QList<WorkCard> cards, QList<int> order,
                                    const std::function<bool(const WorkCard &)> &keep)
{
    beginResetModel();
    // Reads still running belong to the former list: with its uuid gone from here, an answer is
    // dropped unless the new list has asked for that work again.
    m_asked.clear();
    m_cards = std::move(cards);
    m_order = std::move(order);
    m_shown.clear();
    m_shown.reserve(m_cards.size());
    keepShown(keep);
    endResetModel();
}

// Cards, order and pending picture reads are left as they are, so a picture may still arrive for a
// card the filter hides. An empty function shows every card.
void WorkCardModel::setFilter(const std::function<bool(const WorkCard &)> &keep)
{
    beginResetModel();
    m_shown.clear();
    keepShown(keep);
    endResetModel();
}

// Appends only, so callers clear m_shown first. With an order of {2, 0, 1} and card 0 refused,
// m_shown becomes {2, 1}: row 0 is then card 2.
void WorkCardModel::keepShown(const std::function<bool(const WorkCard &)> &keep)
{
    const auto consider = [&](int i) {
        if (!keep || keep(m_cards.at(i)))
            m_shown.append(i);
    };
    if (m_order.isEmpty()) {
        for (int i = 0; i < m_cards.size(); ++i)
            consider(i);
    } else {
        for (const int i : std::as_const(m_order))
            consider(i);
    }
}

int WorkCardModel::cardIndexOf(const QString &uuid) const
{
    for (int i = 0; i < m_cards.size(); ++i)
        if (m_cards.at(i).travail.uuid() == uuid)
            return i;
    return -1;
}

// Gives -1 both for an unknown uuid and for a card the filter hides.
int WorkCardModel::rowOf(const QString &uuid) const
{
    const int card = cardIndexOf(uuid);
    return card < 0 ? -1 : int(m_shown.indexOf(card));
}

void WorkCardModel::removeCard(const QString &uuid)
{
    const int card = cardIndexOf(uuid);
    if (card < 0)
        return;
    const int row = int(m_shown.indexOf(card));
    // Views are told only when the card has a row; a hidden card goes silently.
    if (row >= 0)
        beginRemoveRows({}, row, row);
    m_cards.removeAt(card);
    if (row >= 0)
        m_shown.removeAt(row);
    // Indexes past the removed card slide down by one: with m_shown at {2, 0, 1}, removing card 0
    // leaves {2, 1}, then {1, 0}.
    for (int &i : m_shown)
        if (i > card)
            --i;
    // The order is renumbered too, or the next setFilter would pick wrong cards or run past the
    // end.
    if (!m_order.isEmpty()) {
        m_order.removeOne(card);
        for (int &i : m_order)
            if (i > card)
                --i;
    }
    if (row >= 0)
        endRemoveRows();
}

void WorkCardModel::setPicture(const QString &uuid, const QString &picture)
{
    const int card = cardIndexOf(uuid);
    if (card < 0)
        return;
    // A card told it has no picture changes too: its placeholder shows.
    if (m_cards.at(card).pictureKnown && m_cards.at(card).picture == picture)
        return;
    // Set even for an empty path, so that a card without a picture is not asked for again.
    m_cards[card].pictureKnown = true;
    m_cards[card].picture = picture;
    if (const int row = int(m_shown.indexOf(card)); row >= 0)
        Q_EMIT dataChanged(index(row), index(row), {PictureRole});
}

void WorkCardModel::askPictures(const QList<int> &rows)
{
    QList<Travail> works;
    for (const int row : rows) {
        // The list gathers rows while drawing and asks on a later timer turn, so a row may be gone
        // by now.
        if (row < 0 || row >= m_shown.size())
            continue;
        const WorkCard &card = cardAt(row);
        if (card.pictureKnown || m_asked.contains(card.travail.uuid()))
            continue;
        // Marked before the read starts: a row listed twice, or drawn again meanwhile, is read
        // once.
        m_asked.insert(card.travail.uuid());
        works.append(card.travail);
    }
    if (works.isEmpty())
        return;
    ScreenJob::start<QHash<QString, QString>>(
        this, [works] { return readPictures(works); },
        [this, works](ScreenJob::Outcome<QHash<QString, QString>> got) {
            if (!got.value)
                LOG_DEV(Warning, QStringLiteral("⚠️ Photos des interventions illisibles : ") + got.error);
            for (const Travail &t : works) {
                if (!m_asked.remove(t.uuid()))
                    continue; // the list was read again meanwhile
                // A read that failed leaves the placeholder until the list is
                // read again.
                setPicture(t.uuid(), got.value ? got.value->value(t.uuid()) : QString());
            }
        });
}

// The card keeps its place, tree name and picture; neither the order nor the filter is run again.
void WorkCardModel::replaceTravail(const Travail &travail, const TacheType &type)
{
    const int card = cardIndexOf(travail.uuid());
    if (card < 0)
        return;
    WorkCard &kept = m_cards[card];
    // Its comment keeps the measures of the text it had: a new text is
    // counted as one line per paragraph until the list is read again.
    if (kept.comment() != travail.commentaire().value_or(QString())) {
        const QString comment = travail.commentaire().value_or(QString());
        // Counts as make() does: "a\nb\n" has two breaks and so three paragraphs, the last one
        // empty.
        kept.commentParagraphs = comment.isEmpty() ? 0 : int(comment.count(QLatin1Char('\n'))) + 1;
        kept.commentWidth = 0;
    }
    kept.travail = travail;
    kept.typeLabel = type.libelle();
    kept.hasSubstrat = type.hasSubstrat();
    // No roles are named, as the label, date, status and comment may all have changed.
    if (const int row = int(m_shown.indexOf(card)); row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

int WorkCardModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a card has no children.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant WorkCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const WorkCard &card = cardAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return card.treeName.isEmpty() ? QStringLiteral("Bonsaï introuvable") : card.treeName;
    case UuidRole: return card.travail.uuid();
    case TypeRole: return card.typeLabel;
    case DateRole: return FrenchDates::day(QDateTime::fromMSecsSinceEpoch(card.shownDateMs()));
    case StatusRole: return PillBadge::workStatusText(card.travail);
    case CommentRole: return card.comment();
    case PictureRole: return card.picture;
    case HasSubstratRole: return card.hasSubstrat;
    default: return {};
    }
}

} // namespace ormelune
