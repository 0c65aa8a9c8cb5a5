/*
 * Edits a list of day counts as a column of text rows, where the row list is the only state and
 * the numbers are parsed from the fields whenever they are asked for. Typing and removing both end
 * in one notification that sends the freshly parsed list. Labels and object names follow from a
 * row's position, so adding and removing both renumber.
 */
#include "widgets/reminder_fields.h"

#include "services/care/notification_service.h"
#include "utils/json_util.h"
#include "widgets/app_theme.h"
#include "widgets/line_icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace ormelune {

namespace {

const QColor kRemoveRed(0xF4, 0x43, 0x36);

// A minus in a circle, drawn here so it looks the same on every machine.
QIcon minusInCircle(const QColor &color)
{
    // Drawn at 48 pixels, twice the 24 the button shows it at, which leaves detail for dense
    // screens.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 4));
    p.drawEllipse(QRectF(5, 5, 38, 38));
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 24), QPointF(33, 24));
    return QIcon(pm);
}

} // namespace

ReminderFields::ReminderFields(const QList<int> &initialDays, ChangeCallback onChanged, QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("reminderFields"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The rows have a layout of their own, so that a new one lands below the others and still
    // above the add button.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(AppTheme::kGap);
    layout->addLayout(m_rowsLayout);

    auto *add = m_add =
        new QPushButton(LineIcons::plus(AppTheme::secondary), QStringLiteral("Ajouter un rappel"), this);
    add->setObjectName(QStringLiteral("reminderAdd"));
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(
        AppTheme::css(QStringLiteral("QPushButton { background: transparent; color: @secondary; padding: 6px 8px; }"
                                     "QPushButton:hover { background: rgba(138, 154, 91, 0.15); }")));
    // The field added is where the next key goes.
    connect(add, &QPushButton::clicked, this, [this] {
        // A new row is appended, so the last entry is the one just made.
        addRow(QString());
        m_rows.last().edit->setFocus(Qt::OtherFocusReason);
    });
    layout->addWidget(add, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // Filling the rows calls no callback: addRow does not notify, and textEdited answers to the
    // user's typing, not to text set by code.
    for (const int day : initialDays)
        addRow(QString::number(day));
}

void ReminderFields::addRow(const QString &text)
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(AppTheme::kGap);

    auto *label = new QLabel(row);
    label->setProperty("fieldLabel", true);
    // Room for two digits, so that the fields start at the same place in row 9 and row 10.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("Rappel 00")) + 4);
    auto *edit = new QLineEdit(text, row);
    edit->setPlaceholderText(QStringLiteral("ex : 1, 7, 30…"));
    // A hint for on-screen keyboards, not a validator: letters can still be typed, and dayOf is
    // what leaves them out.
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    edit->setMaxLength(12);
    label->setBuddy(edit);
    connect(edit, &QLineEdit::textEdited, this, [this] { notifyParent(); });

    auto *remove = new QToolButton(row);
    remove->setIcon(minusInCircle(kRemoveRed));
    remove->setIconSize(QSize(24, 24));
    remove->setToolTip(QStringLiteral("Supprimer ce rappel"));
    remove->setAccessibleName(QStringLiteral("Supprimer ce rappel"));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setAutoRaise(true);
    // Bound to the row's widget rather than its index, which shifts when a row above is removed.
    connect(remove, &QToolButton::clicked, this, [this, row] { removeRow(row); });

    line->addWidget(label);
    line->addWidget(edit, 1);
    line->addWidget(remove);
    m_rowsLayout->addWidget(row);
    // Kept in the same order as the layout, so that an index here is the row's place on screen;
    // the numbering and the reported order both rest on it.
    m_rows.append({row, edit});
    renumber();
}

void ReminderFields::removeRow(QWidget *row)
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).row != row)
            continue;
        // Taken out first, so that i now names the row that moved up. Removing the second of three
        // leaves i = 1 on the former third; removing the third leaves i = 2, equal to the size,
        // and the focus goes to the add button.
        m_rows.removeAt(i);
        // The keyboard stays in the list: on the row that took this one's
        // place, else on the button that adds one.
        if (row->isAncestorOf(QApplication::focusWidget())) {
            if (i < m_rows.size())
                m_rows.at(i).edit->setFocus(Qt::OtherFocusReason);
            else
                m_add->setFocus(Qt::OtherFocusReason);
        }
        // Deleted later: the click that asked for it is still being delivered.
        // Until then it must not answer to the names of the rows that stay.
        for (QObject *child : row->findChildren<QObject *>())
            child->setObjectName(QString());
        // Hidden at once so that the layout closes the gap before the deletion. The focus is moved
        // before this, since Qt passes it on by itself when the widget holding it is hidden.
        row->hide();
        row->deleteLater();
        break;
    }
    // Renumbered before the callback runs, so that a handler looking up a field by name finds the
    // final numbering.
    renumber();
    notifyParent();
}

void ReminderFields::renumber()
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const QString n = QString::number(i + 1);
        QWidget *row = m_rows.at(i).row;
        // Found by type alone, which works because a row holds a single label and a single tool
        // button; a second of either would make the lookup ambiguous.
        row->findChild<QLabel *>()->setText(QStringLiteral("Rappel ") + n);
        m_rows.at(i).edit->setObjectName(QStringLiteral("reminderField") + n);
        m_rows.at(i).edit->setAccessibleName(QStringLiteral("Rappel ") + n);
        row->findChild<QToolButton *>()->setObjectName(QStringLiteral("reminderRemove") + n);
    }
}

QList<int> ReminderFields::days() const
{
    QList<int> out;
    // Rows without a usable number are skipped, so the result can be shorter than rowCount: "7",
    // "", "abc", "7" gives 7, 7.
    for (const RowWidgets &row : m_rows)
        if (const auto day = dayOf(row.edit->text()))
            out.append(*day);
    return out;
}

QLineEdit *ReminderFields::field(int row) const
{
    // Counts from 0 while the names count from 1: field(0) is "reminderField1". The pointer lasts
    // only as long as its row.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).edit : nullptr;
}

void ReminderFields::notifyParent()
{
    if (m_onChanged)
        m_onChanged(days());
}

std::optional<int> ReminderFields::dayOf(const QString &text)
{
    bool ok = false;
    // Twelve characters can exceed an int: 99999999999 fails the conversion and counts as no day,
    // like "1.5".
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value <= 0)
        return std::nullopt;
    return value;
}

QList<int> ReminderFields::daysFromJson(const std::optional<QString> &remindersJson)
{
    return NotificationService::storedReminderDays(remindersJson);
}

QString ReminderFields::toJson(const QList<int> &days)
{
    // Created as an array, so that an empty list is still written as one.
    Json array = Json::array();
    for (const int day : days)
        array.push_back(day);
    return QString::fromUtf8(dumpJson(array));
}

} // namespace ormelune
