/*
 * Builds a one-line, sideways-scrolling row of toggle buttons from the current filters. The row
 * keeps no filter state: rebuild reads the filters once to set the checked looks, and a click
 * passes a small edit function to the m_onTap callback. The owner runs that edit on its own
 * filters and calls rebuild to bring the row back in line with them.
 */
#include "screens/library/library_filter_chips.h"

#include "widgets/app_theme.h"
#include "widgets/button_fit.h"
#include "widgets/library_look.h"
#include "widgets/shown_text.h"
#include "widgets/ui_helpers.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace ormelune {

LibraryFilterChips::LibraryFilterChips(std::function<void(const Edit &)> onTap, QWidget *parent)
    : QScrollArea(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("chipScroll"));
    setFrameShape(QFrame::NoFrame);
    // Lets the row widen to the visible area, where the stretch ending the layout keeps the chips
    // on the left.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFixedHeight(44);
    m_chipRow = new QWidget(this);
    m_chipRow->setObjectName(QStringLiteral("chipRow"));
    m_chipLayout = new QHBoxLayout(m_chipRow);
    m_chipLayout->setContentsMargins(10, 4, 10, 6);
    m_chipLayout->setSpacing(6);
    setWidget(m_chipRow);
}

void LibraryFilterChips::rebuild(const Filters &filters, const QStringList &categories)
{
    // Chips are appended to the layout, so the former ones and their closing stretch have to leave
    // first, or each rebuild would add a second set.
    UiHelpers::clearLayout(m_chipLayout, UiHelpers::LayoutWidgets::DeleteNow);
    auto chip = [this](const QString &name, const QString &text, bool selected, Edit edit) {
        // Only the visible text is shortened to fit one line; the object name and the edit keep
        // the full category.
        auto *b = new QPushButton(ShownText::head(text, ShownText::kMostOnOneLine), m_chipRow);
        b->setObjectName(name);
        b->setCheckable(true);
        // Qt flips only the button that was clicked. When one status replaces another, the chip of
        // the former status stays checked until a rebuild.
        b->setChecked(selected);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(AppTheme::css(QStringLiteral(
            "QPushButton { background: white; color: @textStrong; border: 1px solid @border; border-radius: 14px;"
            " padding: 3px 12px; font-size: @fontSmall; min-height: 20px; }"
            "QPushButton:checked { background: @tint; color: @secondary; border-color: @primary; font-weight: 600; }"
            "QPushButton:hover { border-color: @primary; }")));
        // The weight given here matches the 600 of the checked rule in the style sheet above;
        // change the two together.
        ButtonFit::reserveCheckedWeight(b, QFont::DemiBold);
        // The edit is captured by value because the local it comes from is gone by the time of a
        // click.
        connect(b, &QPushButton::clicked, this, [this, edit] { m_onTap(edit); });
        m_chipLayout->addWidget(b);
    };
    for (ReadStatus s : {ReadStatus::toRead, ReadStatus::reading, ReadStatus::done}) {
        // Tapping the active status clears it. With reading set, a tap on reading gives no status,
        // while a tap on done gives done. The comparison runs on the filters handed in at the tap,
        // not on those seen here.
        chip(QStringLiteral("statusChip_") + ReadStatusExt::value(s), LibraryLook::statusText(s), filters.status == s,
             [s](Filters &f) { f.status = f.status == s ? std::nullopt : std::optional<ReadStatus>(s); });
    }
    chip(QStringLiteral("favoritesChip"), QStringLiteral("★ Favoris"), filters.favoritesOnly,
         [](Filters &f) { f.favoritesOnly = !f.favoritesOnly; });
    for (const QString &category : categories) {
        chip(QStringLiteral("categoryChip_") + category, category, filters.category == category,
             [category](Filters &f) {
                 // Same toggle as for the status: one category at most is active, and choosing
                 // another replaces it.
                 f.category = f.category == category ? std::nullopt : std::optional<QString>(category);
             });
    }
    m_chipLayout->addStretch();
}

} // namespace ormelune
