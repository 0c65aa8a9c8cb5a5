/*
 * Builds the form for adding a work on a given day and gathers what is entered. The members hold
 * the chosen type, tree, done state, done date and reminder days; controls write to them through
 * callbacks, and showChoices or showDoneDate then brings the button texts back in line. The
 * comment is the exception: it stays in its field and is read on request. Nothing is stored from
 * here.
 */
#include "screens/care/calendar/add_travail_dialog.h"

#include "models/tache_categorie.h"
#include "platform/clock.h"
#include "screens/care/calendar/calendar_look.h"
#include "storage/text_bounds.h"
#include "utils/french_dates.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/french_date_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/reminder_fields.h"
#include "widgets/search_picker_sheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ormelune {

using namespace CalendarLook;

namespace {

// Focus thickens the border from 1 to 2 pixels and trims the padding by 1, so the text does not
// shift: 1 + 8 and 2 + 7 both make 9 vertically, 1 + 10 and 2 + 9 both make 11 horizontally.
QString pickerFieldStyle()
{
    // The field holding the keyboard shows it, as the type field of the tree page does.
    return AppTheme::css(QStringLiteral("QPushButton { text-align:left; padding:8px 10px; border:1px solid @textHint;"
                                        " border-radius:6px; background:white; color:black; font-weight:normal; }"
                                        "QPushButton:focus { border:2px solid @secondary; padding:7px 9px; }"));
}

} // namespace

// A given `tree` is preselected and can still be changed through its field. The done date starts
// at the moment the dialog is built, so ticking the switch without picking a day means now.
AddTravailDialog::AddTravailDialog(QWidget *context, const QDate &day, const QList<TacheType> &types,
                                   const QList<Bonsai> &trees, std::optional<Bonsai> tree)
    : CalendarWorkDialog(context, QStringLiteral("Ajouter une intervention"), QStringLiteral("addTravailDialog")),
      m_tree(std::move(tree)),
      m_doneDate(Clock::now())
{
    cancelButton()->setObjectName(QStringLiteral("addCancel"));
    saveButton()->setObjectName(QStringLiteral("addSave"));
    QVBoxLayout *form = content();
    QWidget *host = form->parentWidget();
    auto *dayLabel = new QLabel(QStringLiteral("Date : ") + FrenchDates::longDay(day), host);
    dayLabel->setObjectName(QStringLiteral("addDayLabel"));
    dayLabel->setStyleSheet(QStringLiteral("font-weight:600;"));
    form->addWidget(dayLabel);

    auto field = [host, form](const QString &label, const QString &name) {
        form->addWidget(new QLabel(label, host));
        auto *b = new QPushButton(host);
        b->setObjectName(name);
        b->setStyleSheet(pickerFieldStyle());
        b->setIcon(LineIcons::magnifier(AppTheme::textSecondary));
        // Mirrors the button so that the magnifier sits at the right end.
        b->setLayoutDirection(Qt::RightToLeft);
        form->addWidget(b);
        return b;
    };
    m_typeField = field(QStringLiteral("Type d’intervention"), QStringLiteral("addTypeField"));
    // A new work starts with its type, the one thing it cannot be stored without.
    m_typeField->setProperty("initialFocus", true);
    m_treeField = field(QStringLiteral("Bonsaï concerné"), QStringLiteral("addBonsaiField"));
    // Writes to both fields, so it can only be called once the type and tree buttons exist.
    showChoices();
    m_comment = new BoundedLineEdit(QStringLiteral("Commentaire"),
                                    TextBounds::of(QStringLiteral("travail"), QStringLiteral("commentaire")), host);
    m_comment->setObjectName(QStringLiteral("addCommentField"));
    m_comment->setPlaceholderText(QStringLiteral("Commentaire"));
    form->addWidget(new QLabel(QStringLiteral("Commentaire"), host));
    form->addWidget(m_comment);
    auto *doneSwitch = new QCheckBox(QStringLiteral("Déjà réalisé"), host);
    doneSwitch->setObjectName(QStringLiteral("addDoneSwitch"));
    form->addWidget(doneSwitch);
    m_doneDateButton = new QPushButton(host);
    m_doneDateButton->setObjectName(QStringLiteral("addDoneDateButton"));
    m_doneDateButton->setFlat(true);
    m_doneDateButton->setStyleSheet(textButtonStyle());
    m_doneDateButton->setIcon(LineIcons::calendar(AppTheme::secondary));
    // Gives the button its text and applies m_done to its visibility before the switch is first
    // touched.
    showDoneDate();
    form->addWidget(m_doneDateButton);
    auto *heading = new QLabel(QStringLiteral("Rappels (optionnel)"), host);
    heading->setStyleSheet(QStringLiteral("font-weight:600;"));
    form->addWidget(heading);
    // Each report from the reminder fields replaces the whole list of days rather than adding to
    // it.
    form->addWidget(new ReminderFields(
        {}, [this](const QList<int> &d) { m_days = d; }, host));
    form->addStretch(1);

    // The types are captured by value because the constructor's reference may no longer be valid
    // when the click comes. m_type is read at the click, so the sheet marks the latest choice.
    connect(m_typeField, &QPushButton::clicked, this, [this, types] {
        SearchPickerSheet::show<TacheType>(
            this, types, [](const TacheType &t) { return t.libelle(); },
            [](const TacheType &t) { return TacheCategorie::label(t.categorie()); },
            QStringLiteral("Type d’intervention"),
            [this](const std::optional<TacheType> &chosen) {
                // A sheet that hands back nothing leaves the earlier choice in place.
                if (chosen) {
                    m_type = chosen;
                    showChoices();
                }
            },
            {.leadingBuilder = [](const TacheType &t) { return LineIcons::disc(colourOf(t.couleur(), kGrey)); },
             .selected = m_type});
    });
    // Same pattern as the type field, with the species as second text, or an empty one when the
    // tree has none.
    connect(m_treeField, &QPushButton::clicked, this, [this, trees] {
        SearchPickerSheet::show<Bonsai>(
            this, trees, [](const Bonsai &b) { return b.nom(); },
            [](const Bonsai &b) { return b.espece().value_or(QString()); }, QStringLiteral("Bonsaï concerné"),
            [this](const std::optional<Bonsai> &chosen) {
                if (chosen) {
                    m_tree = chosen;
                    showChoices();
                }
            },
            {.selected = m_tree});
    });
    connect(doneSwitch, &QCheckBox::toggled, this, [this](bool on) {
        // The state must be set first, since showDoneDate reads it. Unticking only hides the date:
        // m_doneDate is kept, and ticking again brings back the same day.
        m_done = on;
        showDoneDate();
    });
    connect(m_doneDateButton, &QPushButton::clicked, this, [this] {
        // The picker is given the range from the start of 2020 to the end of 2035 and opens with
        // the current done date.
        FrenchDateDialog::pick(this, m_doneDate.date(), QDate(2020, 1, 1), QDate(2035, 12, 31),
                               [this](std::optional<QDate> d) {
                                   if (d) {
                                       // A picked day is stored at midnight, dropping the time of
                                       // day. Opened at 14:35 and left alone, the date keeps
                                       // 14:35; once a day is picked, even the same one, it
                                       // becomes 00:00.
                                       m_doneDate = QDateTime(*d, QTime(0, 0));
                                       showDoneDate();
                                   }
                               });
    });
}

QString AddTravailDialog::comment() const
{
    return m_comment->text();
}

void AddTravailDialog::showChoices()
{
    // Both texts are rewritten whichever choice changed, so one function serves the first display
    // and both pickers.
    m_typeField->setText(m_type ? m_type->libelle() : QStringLiteral("Choisir..."));
    m_treeField->setText(m_tree ? m_tree->nom() : QStringLiteral("Choisir..."));
}

void AddTravailDialog::showDoneDate()
{
    // The text is refreshed even while the button is hidden, so it is already right when the
    // switch reveals it.
    m_doneDateButton->setText(QStringLiteral("Fait le ") + FrenchDates::day(m_doneDate));
    m_doneDateButton->setVisible(m_done);
}

} // namespace ormelune
