#pragma once

#include <QLayout>
#include <QList>

namespace ormelune {

// A layout that places its items in a row and wraps them onto the next row
// when the width runs out (chips, tags, action buttons). Rows are aligned to
// the left, or to the right with setAlignment(Qt::AlignRight). The height
// follows the width, so a parent layout gives it the rows it needs.
//
// Usage:
//   auto *chips = new FlowLayout(container, /*hSpacing*/ 8, /*vSpacing*/ 8);
//   chips->addWidget(new FilterChipButton(container));
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent = nullptr, int hSpacing = 8, int vSpacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    int horizontalSpacing() const { return m_hSpacing; }
    int verticalSpacing() const { return m_vSpacing; }

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int doLayout(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_hSpacing;
    int m_vSpacing;
};

} // namespace ormelune
