/*
 * Asks a modal question and returns the button pressed as a Choice. The static ask records the
 * text, then either takes the oldest queued answer or builds the dialog on the stack, runs it and
 * reads its choice. Each button stores its own Choice before closing the dialog. The button strip
 * is laid out again on every resize, as a row or a column depending on the room.
 */
#include "screens/shell/collection_folder_dialog.h"

#include "widgets/app_theme.h"
#include "widgets/focus_ring.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>

#include <algorithm>
#include <utility>

namespace ormelune {

namespace {

// Answers wait here for the whole process, first in, first out. One left over is taken by the next
// ask, so clearQueuedAnswers must run between independent uses.
QList<CollectionFolderDialog::Choice> &queued()
{
    static QList<CollectionFolderDialog::Choice> q;
    return q;
}

QString &lastText()
{
    static QString t;
    return t;
}

constexpr int kMargin = 24;

} // namespace

CollectionFolderDialog::Choice CollectionFolderDialog::ask(const QString &title, const QString &text, bool otherWays)
{
    // Recorded before the queue is looked at, so lastQuestion also holds when no dialog is built.
    lastText() = text;
    if (!queued().isEmpty())
        return queued().takeFirst();
    // Asked before the main window exists: the dialog has the program's look.
    AppTheme::apply(*qApp);
    CollectionFolderDialog dialog(title, text, otherWays);
    // Return looks again, Escape quits: the ring shows where the keyboard is.
    FocusRing::showFromNow();
    dialog.exec();
    // Escape rejects the dialog without going through a button's handler; m_choice then still
    // holds its initial Quit.
    return dialog.choice();
}

void CollectionFolderDialog::queueAnswer(Choice choice)
{
    queued().append(choice);
}

void CollectionFolderDialog::clearQueuedAnswers()
{
    queued().clear();
    lastText().clear();
}

QString CollectionFolderDialog::lastQuestion()
{
    return lastText();
}

CollectionFolderDialog::CollectionFolderDialog(const QString &title, const QString &text, bool otherWays,
                                               QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("collectionFolderDialog"));
    setWindowTitle(title);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(AppTheme::kGapLarge);

    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("folderQuestionTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    AppTheme::setRole(heading, AppTheme::Role::CardTitle);
    layout->addWidget(heading);

    auto *body = new QLabel(text, this);
    body->setObjectName(QStringLiteral("folderQuestionText"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    // The folder's path can be copied into a file manager.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(body);
    layout->addStretch(1);

    m_buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    m_buttons->setSpacing(AppTheme::kGap);
    layout->addLayout(m_buttons);

    addChoice(QStringLiteral("Quitter"), "folderQuitButton", Choice::Quit);
    m_buttons->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (otherWays) {
        QPushButton *startNew = addChoice(QStringLiteral("Commencer une nouvelle collection ici"),
                                          "folderStartNewButton", Choice::StartNew);
        // Goes on despite the warning: the orange of such answers.
        startNew->setProperty("role", QStringLiteral("caution"));
        // A style sheet rule that selects on a dynamic property is not matched again when the
        // property changes, so the button is unpolished and polished to take the new role.
        startNew->style()->unpolish(startNew);
        startNew->style()->polish(startNew);
        addChoice(QStringLiteral("Choisir le dossier…"), "folderChooseButton", Choice::ChooseFolder);
    }
    QPushButton *retry = addChoice(QStringLiteral("Vérifier à nouveau"), "folderRetryButton", Choice::Retry);
    AppTheme::setRole(retry, AppTheme::Role::Confirm);
    // Looking again changes nothing: it is what Return does.
    retry->setDefault(true);
    // Push buttons in a dialog are auto-default, so the one with focus takes Return. Without this,
    // focus could start on "Quitter", the first button added, and Return would quit.
    retry->setFocus();

    // Wide enough for long paths, but a margin short of each screen edge: with 800 pixels
    // available, the width is min(840, 800 - 48) = 752.
    int width = 840;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width() - 2 * kMargin);
    // Arranged before the height is computed, since a column of buttons needs more height than a
    // row.
    arrangeButtons(width);
    // The wrapped labels make the height depend on the width; a result of zero or less means the
    // layout has no such height, and the size hint serves instead.
    resize(width, heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
}

QPushButton *CollectionFolderDialog::addChoice(const QString &label, const char *name, Choice choice)
{
    auto *button = new QPushButton(label, this);
    button->setObjectName(QLatin1String(name));
    connect(button, &QPushButton::clicked, this, [this, choice] {
        m_choice = choice;
        if (choice == Choice::Quit)
            reject();
        else
            accept();
    });
    m_buttons->addWidget(button);
    m_choiceButtons.append(button);
    return button;
}

void CollectionFolderDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    arrangeButtons(width());
}

// Sums the margins, one gap per button and each button's preferred width, and keeps the row only
// if that total fits. It is called with the planned width from the constructor and with the real
// one from resizeEvent.
void CollectionFolderDialog::arrangeButtons(int width)
{
    int needed = 2 * kMargin + AppTheme::kGap * int(m_choiceButtons.size());
    for (const QPushButton *button : std::as_const(m_choiceButtons))
        needed += button->sizeHint().width();
    const bool row = needed <= width;
    const auto direction = row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Most resizes end here; the layout is touched only when the row no longer fits or fits again.
    if (m_buttons->direction() == direction)
        return;
    m_buttons->setDirection(direction);
    // The gap that pushes "Quitter" to the left of a row has no use in a column.
    for (int i = 0; i < m_buttons->count(); ++i) {
        // spacerItem returns null for the buttons, so only the gap is changed. A changed spacer
        // takes effect once its layout is invalidated, which is done after the loop.
        if (QSpacerItem *gap = m_buttons->itemAt(i)->spacerItem())
            gap->changeSize(0, 0, row ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Minimum);
    }
    // At once: a row's width must not hold the dialog wider than the
    // narrow screen that asked for a column.
    m_buttons->invalidate();
    layout()->activate();
}

} // namespace ormelune
