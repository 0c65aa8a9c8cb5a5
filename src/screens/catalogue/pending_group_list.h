#pragma once

#include "screens/catalogue/group_entry_screen.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <functional>

class QTimer;

namespace ormelune {

class CroppedPictures;

// The pending programme days of group entry as one list: a line for each
// day's head, and under the chosen day's head a line for each of its works.
// The model keeps the days, their works' ticks (given back when a day is
// chosen again) and which day is chosen. A day's works are read through the
// work reader the first time the day is chosen.
class PendingGroupModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        IsHeaderRole = Qt::UserRole + 1,
        // The day's group uuid on a head, the work's uuid on a work.
        UuidRole,
        GroupRole,
        // Head: its date, then the number of its trees, each counted once
        // whatever its works that day ("10/03/2026  ·  2 bonsaïs").
        DateLineRole,
        // Head: the day is already past.
        LateRole,
        ColorRole,
        ChosenRole,
        // Work: its task type (which tells a tree's works of one day apart),
        // the tree's species, the work's comment, its cover, its letter.
        TypeRole,
        SpeciesRole,
        CommentRole,
        CoverRole,
        LetterRole,
        // Work: its tree is gone.
        MissingTreeRole,
        // The last line of its day's card.
        LastOfCardRole,
    };

    // The works of the day `groupUuid`; may throw.
    using WorkReader = std::function<QList<GroupEntryScreen::PendingItem>(const QString &groupUuid)>;

    explicit PendingGroupModel(QObject *parent = nullptr);

    void setWorkReader(WorkReader reader) { m_reader = std::move(reader); }
    void setGroups(QList<GroupEntryScreen::PendingGroup> groups);
    const QList<GroupEntryScreen::PendingGroup> &groups() const { return m_groups; }
    // Index into groups(), -1 when none is chosen.
    int chosen() const { return m_chosen; }
    // Opens the works of `group` under its head, reading them the first
    // time, and closes the day open before; -1 closes it. A read that
    // throws changes nothing.
    void setChosen(int group);
    int headerRow(int group) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    // The day of `row`, and the work of the chosen day (-1 on a head).
    struct Place
    {
        int group = -1;
        int item = -1;
    };
    Place placeOf(int row) const;
    int chosenCount() const;

    QList<GroupEntryScreen::PendingGroup> m_groups;
    int m_chosen = -1;
    WorkReader m_reader;
};

// The list itself, as tall as its lines so that it scrolls with the page
// around it: each day is drawn as a card, its head and, when chosen, its
// works. Only the lines on screen are drawn, and only they are measured
// before they are: the others count as one line of text each until they are
// measured a slice at a time on later turns of the event loop, so a day of
// thousands of trees or hundreds of pending days open at once. A click on a head, or Return or
// Space on it, chooses the day (or lets it go); a click on a work, or Space
// on it, ticks or unticks it. The arrows move from line to line.
class PendingGroupList : public QListView
{
    Q_OBJECT

public:
    explicit PendingGroupList(PendingGroupModel *model, QWidget *parent = nullptr);
    ~PendingGroupList() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where `row` stands, in this view's coordinates.
    QRect lineRect(int row) const;
    // Lines measured at the view's width, and measurements made since the
    // list was made.
    int measuredLines() const;
    int measurements() const;
    // The round covers of the works' lines, made at their size.
    CroppedPictures *pictures() const { return m_pictures; }

Q_SIGNALS:
    void groupClicked(int group);
    // The current line moved: the page around should bring it into view.
    void currentLineMoved(const QRect &line);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class Delegate;
    // The list's height from its lines' heights, measured or counted as one
    // line of text each; the lines left unmeasured are measured later.
    void fit();
    void updateHeight();
    // Measures the next slice of lines not measured yet.
    void measureSlice();
    // Measures the lines in `area` of the viewport; true when one of them
    // changed height (the list was laid out again).
    bool measureShown(const QRect &area);

    PendingGroupModel *m_model;
    CroppedPictures *m_pictures;
    Delegate *m_delegate;
    int m_contentHeight = 0;
    QTimer *m_slices;
    int m_nextRow = 0;
};

} // namespace ormelune
