#pragma once

#include "widgets/overlay_dialog.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <type_traits>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace ormelune {

// The searchable single-choice picker of the whole application: a centred
// dialog on windows wider than 600 px, a sheet at the bottom otherwise.
// Typing filters the entries, accents and case ignored, on the label or the
// second line; a label equal to the text comes first, then the labels that
// begin with it, then the other matches. The arrows move the highlighted
// entry and Return takes it (the first match once something is typed), as
// in every picker (PickerKeys). The "all" entry, the close button, Escape, a click outside
// and dragging the sheet down all answer "none", so a caller that keeps a
// filter resets it whenever the answer is none.
//
// Usage (returns at once; the answer comes later, and never once `context`
// is gone):
//   SearchPickerSheet::show<TacheType>(this, types,
//       [](const TacheType &t) { return t.libelle; },
//       [](const TacheType &) { return QString(); },          // second line; empty = none
//       QStringLiteral("Type d'intervention"),
//       [this](const std::optional<TacheType> &chosen) { ... },
//       {.leadingBuilder = [](const TacheType &t) { return LineIcons::disc(colorFromText(t.couleur, Qt::gray)); },
//        .selected = m_current, .showAllOption = true});
class SearchPickerSheet : public OverlayDialog
{
    Q_OBJECT

public:
    struct Entry
    {
        QString label;
        QString subtitle; // empty = no second line
        QIcon leading;    // null = no mark
    };

    template <typename T>
    struct Options
    {
        std::function<QIcon(const T &)> leadingBuilder;
        std::optional<T> selected; // entries with the same label carry the check mark
        bool showAllOption = false;
        QString allOptionLabel = QStringLiteral("Tous");
    };

    // Above this window width the picker is a dialog; at or below, a sheet.
    static constexpr int kSheetMaxWidth = 600;
    static QSize dialogSize(const QSize &window);
    static int sheetHeight(const QSize &window);

    SearchPickerSheet(QWidget *context, const QString &title, QList<Entry> entries,
                      const std::optional<QString> &selectedLabel, bool showAllOption, const QString &allOptionLabel);

    template <typename T>
    static SearchPickerSheet *
    show(QWidget *context, const QList<T> &items, std::type_identity_t<std::function<QString(const T &)>> labelOf,
         std::type_identity_t<std::function<QString(const T &)>> subtitleOf, const QString &title,
         std::type_identity_t<std::function<void(const std::optional<T> &)>> onResult,
         const Options<std::type_identity_t<T>> &options = {})
    {
        QList<Entry> entries;
        entries.reserve(items.size());
        for (const T &item : items) {
            Entry e{labelOf(item), subtitleOf ? subtitleOf(item) : QString(), QIcon()};
            if (options.leadingBuilder)
                e.leading = options.leadingBuilder(item);
            entries.append(std::move(e));
        }
        std::optional<QString> selectedLabel;
        if (options.selected)
            selectedLabel = labelOf(*options.selected);
        auto *sheet = new SearchPickerSheet(context, title, std::move(entries), selectedLabel, options.showAllOption,
                                            options.allOptionLabel);
        QObject::connect(sheet, &QDialog::finished, context, [sheet, items, onResult](int) {
            if (!onResult)
                return;
            const int index = sheet->chosenIndex();
            if (index >= 0 && index < items.size())
                onResult(items.at(index));
            else
                onResult(std::nullopt);
        });
        sheet->open();
        return sheet;
    }

    // Index in the caller's list of the entry taken, or -1 (none).
    int chosenIndex() const { return m_chosen; }
    // The labels listed now, in order (for tests and benchmarks).
    QStringList shownLabels() const;
    int shownCount() const;
    // Whether the listed entry at `row` carries the check mark.
    bool isMarked(int row) const;
    // Filters as a keystroke in the search field does.
    void applySearch(const QString &text);
    // The entry Return takes, or -1.
    int highlightedRow() const;

    QLineEdit *searchField() const { return m_search; }
    QListView *listView() const { return m_list; }

private:
    class Model;
    class Delegate;
    void choose(int row);
    void highlight(int row);

    QLineEdit *m_search = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_empty = nullptr;
    Model *m_model = nullptr;
    int m_chosen = -1;
};

} // namespace ormelune
