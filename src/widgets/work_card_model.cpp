#include "widgets/work_card_model.h"

#include "services/care/travail_status_service.h"
#include "widgets/pill_badge.h"
#include "widgets/ui_helpers.h"

#include <QFontMetricsF>

namespace ormelune {

qint64 WorkCard::shownDateMs() const
{
    return TravailStatusService::isDone(travail)
        ? TravailStatusService::effectiveDoneDateTime(travail).toMSecsSinceEpoch()
        : travail.plannedDate;
}

WorkCardModel::WorkCardModel(QObject *parent) : QAbstractListModel(parent) { }

QString WorkCardModel::pictureOf(const Travail &travail, const QList<PhotoRecord> &photos)
{
    if (const QString cover = travail.coverPhotoPath().value_or(QString()); !cover.isEmpty())
        return cover;
    const QList<PhotoRecord> kept = PhotoRepository::photosOnDisk(photos.mid(0, 1));
    if (!kept.isEmpty())
        return kept.first().path;
    // The oldest is gone from the disk: the next one that is there.
    const QList<PhotoRecord> rest = PhotoRepository::photosOnDisk(photos.mid(1));
    return rest.isEmpty() ? QString() : rest.first().path;
}

QList<WorkCard> WorkCardModel::makeCards(const QList<Travail> &travaux, const QHash<QString, Bonsai> &trees,
                                         const QList<TacheType> &types,
                                         const QHash<QString, QList<PhotoRecord>> &photos,
                                         const QString &missingTypeLabel, const QFont &font)
{
    QHash<QString, const TacheType *> typeByUuid;
    for (const TacheType &type : types)
        if (!typeByUuid.contains(type.uuid()))
            typeByUuid.insert(type.uuid(), &type);
    const QFontMetricsF metrics(font);
    // Comments repeat (a programme's steps give theirs to every tree): each
    // is measured once.
    QHash<QString, QPair<qreal, int>> measured;
    QList<WorkCard> out;
    out.reserve(travaux.size());
    for (const Travail &t : travaux) {
        WorkCard card{t, {}, missingTypeLabel, false, {}, 0, 0};
        if (const auto tree = trees.constFind(t.bonsaiUuid()); tree != trees.constEnd())
            card.treeName = tree->nom();
        if (const TacheType *type = t.tacheTypeUuid() ? typeByUuid.value(*t.tacheTypeUuid()) : nullptr) {
            card.typeLabel = type->libelle();
            card.hasSubstrat = type->hasSubstrat();
        }
        if (const auto found = photos.constFind(t.uuid()); found != photos.constEnd())
            card.picture = pictureOf(t, *found);
        else
            card.picture = t.coverPhotoPath().value_or(QString());
        const QString comment = card.comment();
        if (!comment.isEmpty()) {
            auto it = measured.constFind(comment);
            if (it == measured.constEnd()) {
                qreal widest = 0;
                const QStringList paragraphs = comment.split(QLatin1Char('\n'));
                for (const QString &paragraph : paragraphs)
                    widest = qMax(widest, metrics.horizontalAdvance(paragraph));
                it = measured.insert(comment, {widest, int(paragraphs.size())});
            }
            card.commentWidth = it->first;
            card.commentParagraphs = it->second;
        }
        out.append(std::move(card));
    }
    return out;
}

void WorkCardModel::setCards(QList<WorkCard> cards)
{
    beginResetModel();
    m_cards = std::move(cards);
    m_shown.clear();
    m_shown.reserve(m_cards.size());
    for (int i = 0; i < m_cards.size(); ++i)
        m_shown.append(i);
    endResetModel();
}

void WorkCardModel::setFilter(const std::function<bool(const WorkCard &)> &keep)
{
    beginResetModel();
    m_shown.clear();
    for (int i = 0; i < m_cards.size(); ++i)
        if (keep(m_cards.at(i)))
            m_shown.append(i);
    endResetModel();
}

int WorkCardModel::cardIndexOf(const QString &uuid) const
{
    for (int i = 0; i < m_cards.size(); ++i)
        if (m_cards.at(i).travail.uuid() == uuid)
            return i;
    return -1;
}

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
    if (row >= 0)
        beginRemoveRows({}, row, row);
    m_cards.removeAt(card);
    if (row >= 0)
        m_shown.removeAt(row);
    for (int &i : m_shown)
        if (i > card)
            --i;
    if (row >= 0)
        endRemoveRows();
}

void WorkCardModel::setPicture(const QString &uuid, const QString &picture)
{
    const int card = cardIndexOf(uuid);
    if (card < 0 || m_cards.at(card).picture == picture)
        return;
    m_cards[card].picture = picture;
    if (const int row = int(m_shown.indexOf(card)); row >= 0)
        Q_EMIT dataChanged(index(row), index(row), {PictureRole});
}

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
        kept.commentParagraphs = comment.isEmpty() ? 0 : int(comment.count(QLatin1Char('\n'))) + 1;
        kept.commentWidth = 0;
    }
    kept.travail = travail;
    kept.typeLabel = type.libelle();
    kept.hasSubstrat = type.hasSubstrat();
    if (const int row = int(m_shown.indexOf(card)); row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

int WorkCardModel::rowCount(const QModelIndex &parent) const
{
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
    case DateRole: return UiHelpers::dayText(QDateTime::fromMSecsSinceEpoch(card.shownDateMs()));
    case StatusRole: return PillBadge::workStatusText(card.travail);
    case CommentRole: return card.comment();
    case PictureRole: return card.picture;
    case HasSubstratRole: return card.hasSubstrat;
    default: return {};
    }
}

} // namespace ormelune
