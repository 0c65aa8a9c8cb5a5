#pragma once

#include "models/pdf_config.h"
#include "repositories/travail_repository.h"

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

namespace ormelune {

// The works a PDF can show, one row each, ticked when the work goes in.
// A tick changes its own row only: a tree can have hundreds of works.
class PdfWorkListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        UuidRole = Qt::UserRole + 1,
        LabelRole,
        TitleRole,
        CategoryRole,
        CommentRole,
        ColorRole,
        HasPhotosRole
    };

    struct Work
    {
        QString uuid;
        QString label;    // the type's name
        QString title;    // type — date
        QString category; // its label
        QString comment;
        QColor color;
        bool hasPhotos = false;
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<Work> &rows, const QSet<QString> &selected);
    void setSelected(const QSet<QString> &selected);
    int rowOf(const QString &uuid) const { return m_index.value(uuid, -1); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    // A tick the grower made (not one set by setSelected).
    void toggled(const QString &uuid, bool on);

private:
    QList<Work> m_rows;
    QHash<QString, int> m_index;
    QSet<QString> m_selected;
};

// Draws a work's row: its tick, a dot in its type's colour, its title, its
// category, its comment cut to what the row shows, and the mark that opens
// its PDF photos (filled when the work has chosen pictures).
class PdfWorkDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    static QRect checkRect(const QRect &row);
    static QRect photosRect(const QRect &row);

Q_SIGNALS:
    void photosClicked(const QModelIndex &index);
};

} // namespace ormelune
