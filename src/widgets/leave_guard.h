#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

namespace ormelune {

class Navigator;
class ScreenPage;

// The question a form asks before it is left with edits not yet saved:
// "Abandonner les modifications ?", "Continuer l'édition" being the default.
// Going back (the app bar's arrow, the back keys, the mouse's back button)
// passes through goBack(), which asks the guard of the page on top.
//
// A form makes one guard once its fields are filled:
//   auto *guard = new LeaveGuard(this);          // compares the fields' values
//   guard->setExtraEdits([this] { return m_pickedCoverPath != m_initialCover; });
// and the values its fields show then are the saved state.
class LeaveGuard : public QObject
{
    Q_OBJECT

public:
    // Takes the values of the page's fields now as the saved state.
    explicit LeaveGuard(ScreenPage *page);

    // Edits the fields cannot show (a picture chosen, steps placed).
    void setExtraEdits(std::function<bool()> extra) { m_extra = std::move(extra); }
    // Replaces the comparison of the fields altogether.
    void setEdits(std::function<bool()> edits) { m_edits = std::move(edits); }
    // Runs once the grower left, by the question or without edits.
    void setOnLeave(std::function<void()> onLeave) { m_onLeave = std::move(onLeave); }
    // Takes the fields' values as they are now as the saved state again.
    void rememberFields();

    bool fieldsChanged() const;
    bool hasUnsavedEdits() const;
    // Runs `leave` once the page may go: at once without unsaved edits, else
    // when "Abandonner" is chosen, the page still there. The question does
    // not wait for its answer.
    void whenMayLeave(std::function<void()> leave);

    static LeaveGuard *of(const QWidget *page);
    // Pops the top page of `navigator` unless its guard keeps it; the page's
    // change flag goes to whoever pushed it. True when a page was popped
    // before this returns; after a question, the page goes on "Abandonner".
    static bool goBack(Navigator *navigator);

private:
    ScreenPage *m_page;
    QStringList m_saved;
    std::function<bool()> m_extra;
    std::function<bool()> m_edits;
    std::function<void()> m_onLeave;
    bool m_asking = false;
};

} // namespace ormelune
