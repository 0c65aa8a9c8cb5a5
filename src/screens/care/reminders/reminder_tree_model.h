#pragma once

#include "models/reminder.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace ormelune {

// The reminders as the page lists them, a tree of rows: a card for each
// tree (its works' blocks under it, each work's reminders under them), one
// for the programme days (their reminders), one for the custom reminders
// (their series, each series' rows under it). The whole tree is made off
// the interface thread (build), with every text a row shows, then handed to
// the model in one reset: the view draws only the rows in sight.
class ReminderTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum class Kind
    {
        Card,
        Block,
        Line
    };
    enum class Mark
    {
        None,
        Clock,
        Timer,
        Calendar
    };
    // How a text under a row's title is drawn.
    enum class Tone
    {
        Plain,
        Secondary,
        Repeat,
        Opened
    };
    struct Text
    {
        QString text;
        Tone tone = Tone::Secondary;
    };

    struct Node
    {
        Kind kind = Kind::Line;
        // Stable across readings: what stays open and where the keyboard
        // was are found again by it ("treeCard_<uuid>", "workBlock_<work>",
        // "seriesBlock_<group>", "programmeCard", "customCard",
        // "reminder_<id>").
        QString key;
        QString title;
        // Set for a title the row draws in bold (a card's, a block's, a
        // programme day's).
        bool strongTitle = false;
        QList<Text> under;
        Mark mark = Mark::None;
        bool highlighted = false;
        bool openByDefault = false;
        // A line's reminder, and whether deleting it takes its whole series.
        qint64 reminderId = 0;
        bool deletesSeries = false;
        QString seriesId;
        // Read by a screen reader: the row, and what deleting it does.
        QString spoken;
        QString deleteName;

        int parent = -1;
        int row = 0;
        QList<int> children;
    };

    struct Tree
    {
        QList<Node> nodes;
        QList<int> roots;
        bool highlightMissed = false;
        std::optional<QString> highlightedSeries;
    };

    enum Role
    {
        KeyRole = Qt::UserRole + 1,
        ReminderIdRole
    };

    // Sorts `reminders` into cards, blocks and lines as the page shows them:
    // runs on a worker. A tree gone has its reminders under "Bonsaï
    // inconnu"; a work gone says its date cannot be found. The series that
    // carries `highlightId` (a reminder's uuid or a series' group) is
    // highlighted and opens with its card.
    static Tree build(const QList<Reminder> &reminders, const QHash<QString, QString> &treeNames,
                      const QHash<QString, qint64> &plannedDates, const std::optional<QString> &highlightId,
                      qint64 nowMs);

    using QAbstractItemModel::QAbstractItemModel;

    void setTree(Tree tree);
    const Tree &tree() const { return m_tree; }
    const Node &nodeAt(const QModelIndex &index) const;
    QModelIndex indexOfKey(const QString &key) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    Tree m_tree;
    QHash<QString, int> m_byKey;
};

} // namespace ormelune
