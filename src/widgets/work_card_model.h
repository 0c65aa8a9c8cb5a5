#pragma once

#include "models/bonsai.h"
#include "models/tache_type.h"
#include "models/travail.h"
#include "repositories/photo_repository.h"

#include <QAbstractListModel>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>

namespace ormelune {

// What the card of one work shows, made once when the list is read (on a
// worker thread for a list of thousands) and drawn by WorkCardList.
struct WorkCard
{
    Travail travail;
    // The tree's name; empty when the tree is gone ("Bonsaï introuvable").
    QString treeName;
    // The work's task type, or the label of its stand-in.
    QString typeLabel;
    bool hasSubstrat = false;
    // The thumbnail's stored path: the work's cover, else its oldest photo
    // whose file is on disk; empty for none. A work without cover has its
    // photos read once its card is drawn (`pictureKnown` then holds).
    QString picture;
    bool pictureKnown = false;
    // The comment measured in the cards' font, so that the list can lay out
    // thousands of cards without measuring texts: the advance of its widest
    // paragraph, and its number of paragraphs (0 without comment).
    qreal commentWidth = 0;
    int commentParagraphs = 0;

    QString comment() const { return travail.commentaire().value_or(QString()); }
    // The day the card shows: the day it was done for a done work, else the
    // day it is planned.
    qint64 shownDateMs() const;
};

// The works of a list screen as cards: every card read, and those the
// screen's filters show, in order.
class WorkCardModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        UuidRole = Qt::UserRole + 1,
        TypeRole,
        DateRole,   // dd/MM/yyyy
        StatusRole, // "Réalisé", "En retard" or "Planifié"
        CommentRole,
        PictureRole,
        HasSubstratRole,
    };

    explicit WorkCardModel(QObject *parent = nullptr);

    // Makes the cards of works one by one, as a read hands them over: with
    // the trees and the task types; a work whose type is not among `types`
    // shows `missingTypeLabel` and has no substrate. Fit for a worker
    // thread: it reads nothing. The comments are measured with `font`, each
    // distinct text once.
    class Maker
    {
    public:
        Maker(const QHash<QString, Bonsai> &trees, const QList<TacheType> &types, QString missingTypeLabel,
              const QFont &font);
        WorkCard make(Travail &&travail);

    private:
        const QHash<QString, Bonsai> &m_trees;
        QHash<QString, const TacheType *> m_types;
        QString m_missingTypeLabel;
        QFontMetricsF m_metrics;
        // Comments repeat (a programme's steps give theirs to every tree).
        QHash<QString, QPair<qreal, int>> m_measured;
    };

    // The cards of `travaux`, in their order, with the trees and the task
    // types. A work whose type is not among `types` shows `missingTypeLabel`
    // and has no substrate. Fit for a worker thread: it reads nothing. The
    // comments are measured with `font`.
    static QList<WorkCard> makeCards(QList<Travail> travaux, const QHash<QString, Bonsai> &trees,
                                     const QList<TacheType> &types, const QString &missingTypeLabel, const QFont &font);
    // The same, the works taken in the order of `order` (indices into
    // `travaux`): a list of tens of thousands is sorted by its indices, not
    // by moving its records.
    static QList<WorkCard> makeCards(QList<Travail> travaux, const QList<int> &order,
                                     const QHash<QString, Bonsai> &trees, const QList<TacheType> &types,
                                     const QString &missingTypeLabel, const QFont &font);
    // The thumbnail of a work: its cover, else the first of `photos` whose
    // file is on disk; empty for none.
    static QString pictureOf(const Travail &travail, const QList<PhotoRecord> &photos);
    // The thumbnails of `works`, by work uuid, their photos read in one
    // statement (the files looked at only for the works without cover).
    // Fit for a worker thread; may throw.
    static QHash<QString, QString> readPictures(const QList<Travail> &works);

    // Every card; those `keep` accepts are shown (all without it).
    void setCards(QList<WorkCard> cards, const std::function<bool(const WorkCard &)> &keep = {});
    // The same, the cards shown in the order of `order` (indices into
    // `cards`, each once): a list of tens of thousands is ordered by its
    // indices, its records left where they were read.
    void setOrderedCards(QList<WorkCard> cards, QList<int> order,
                         const std::function<bool(const WorkCard &)> &keep = {});
    // Every card, in the order they were given.
    const QList<WorkCard> &cards() const { return m_cards; }
    // Every card in the order they are shown in, filtered or not.
    template <typename Visit>
    void forEachInOrder(Visit visit) const
    {
        if (m_order.isEmpty()) {
            for (const WorkCard &card : m_cards)
                visit(card);
        } else {
            for (const int i : m_order)
                visit(m_cards.at(i));
        }
    }
    // Shows the cards `keep` accepts, in order.
    void setFilter(const std::function<bool(const WorkCard &)> &keep);
    int shownCount() const { return int(m_shown.size()); }
    // The card on `row` of those shown.
    const WorkCard &cardAt(int row) const { return m_cards.at(m_shown.at(row)); }
    // The row of the work `uuid` among those shown, -1 when hidden or absent.
    int rowOf(const QString &uuid) const;
    // Takes the work out of the list, shown or not.
    void removeCard(const QString &uuid);
    void setPicture(const QString &uuid, const QString &picture);
    // Reads, beside the event loop, the thumbnails of the cards on `rows`
    // whose picture is not known yet (each asked once), and shows them.
    void askPictures(const QList<int> &rows);
    // The work as just saved, with its type, until the list is read again.
    void replaceTravail(const Travail &travail, const TacheType &type);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    int cardIndexOf(const QString &uuid) const;
    // Appends to m_shown the cards `keep` accepts (all without it), in order.
    void keepShown(const std::function<bool(const WorkCard &)> &keep);

    QList<WorkCard> m_cards;
    QList<int> m_order;    // indices into m_cards, in the order shown; empty: theirs
    QList<int> m_shown;    // indices into m_cards
    QSet<QString> m_asked; // works whose thumbnail is being read
};

} // namespace ormelune
