/*
 * Builds one finding as a row of widgets: a thumbnail or severity mark at the left, a column of
 * texts in the middle, and up to three buttons at the right. The severity picks the colours, while
 * the callbacks passed in decide which buttons exist. All the work happens in the constructor;
 * later a click simply runs its callback. The card does not compare the callbacks with the
 * finding, so the caller must pass only those that suit it.
 */
#include "screens/audit/issue_card.h"

#include "screens/audit/audit_look.h"
#include "screens/audit/wrap_label.h"
#include "widgets/app_theme.h"
#include "widgets/image_box.h"
#include "widgets/line_icons.h"
#include "widgets/tool_buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

using namespace AuditLook;

namespace {

// An icon button of the card, on a fixed square so that the cards line up.
QToolButton *cardButton(const QString &name, const QIcon &icon, const QString &tip, QWidget *parent)
{
    QToolButton *b = ToolButtons::iconButton(name, icon, tip, parent);
    b->setFixedSize(36, 36);
    return b;
}

} // namespace

IssueCard::IssueCard(const AuditIssue &issue, std::function<void()> fix, std::function<void()> remove, QWidget *parent,
                     std::function<void()> relink)
    : QFrame(parent)
{
    const SeverityLook &look = lookOf(issue.severity);
    setObjectName(QStringLiteral("issueCard"));
    setProperty("category", issue.category);
    // The selector names this object because QLabel is also a QFrame: a plain QFrame rule would
    // draw the border and background around the labels inside the card too.
    setStyleSheet(QStringLiteral("QFrame#issueCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(look.background.name(), look.border.name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(AppTheme::kGapLarge);

    if (issue.filePath()) {
        auto *thumb = new ImageBox(this);
        thumb->setObjectName(QStringLiteral("issueThumbnail"));
        thumb->setFixedSize(48, 48);
        thumb->setGround(look.border);
        thumb->setCornerRadius(6);
        thumb->setPath(*issue.filePath());
        row->addWidget(thumb, 0, Qt::AlignTop);
    } else {
        row->addWidget(iconLabel(severityIcon(issue.severity, look.accent), 24, this), 0, Qt::AlignTop);
    }

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *category = boldLabel(issue.category, look.accent, 12, this);
    category->setObjectName(QStringLiteral("issueCategory"));
    texts->addWidget(category);
    auto *message = new WrapLabel(issue.message(), AppTheme::textPrimary, this);
    message->setObjectName(QStringLiteral("issueMessage"));
    texts->addWidget(message);
    if (issue.filePath()) {
        // The accent at 160 of 255, about 63% opaque, makes the path fainter than the category
        // above it.
        QColor pathColor = look.accent;
        pathColor.setAlpha(160);
        auto *path = new WrapLabel(*issue.filePath(), pathColor, this, 2);
        path->setObjectName(QStringLiteral("issuePath"));
        // WrapLabel measures and paints with its own font, so the 11 pixel size set here also
        // governs where the path breaks and how tall its two lines are.
        QFont small = path->font();
        small.setPixelSize(11);
        path->setFont(small);
        texts->addWidget(path);
    }
    // Only the texts have a stretch factor, so they take the spare width and the buttons stay at
    // the right edge.
    row->addLayout(texts, 1);

    // An empty std::function tests false, so a callback that was not given leaves no button and no
    // gap.
    if (fix) {
        QToolButton *b = cardButton(QStringLiteral("issueFixButton"), LineIcons::dustbin(look.accent),
                                    QStringLiteral("Supprimer ce doublon"), this);
        // The connection keeps its own copy of the callback, and having the card as context ends
        // it when the card is destroyed.
        connect(b, &QToolButton::clicked, this, fix);
        row->addWidget(b, 0, Qt::AlignVCenter);
    }
    if (relink) {
        QToolButton *b = cardButton(QStringLiteral("issueRelinkButton"), magicWand(look.accent),
                                    QStringLiteral("Relier les photos à ce dossier"), this);
        connect(b, &QToolButton::clicked, this, relink);
        row->addWidget(b, 0, Qt::AlignVCenter);
    }
    if (remove) {
        // Named by what it deletes.
        QString tip = QStringLiteral("Supprimer ce fichier");
        // Checked in order, first match wins; with none of the three set, the tip for a file
        // stands.
        if (issue.folderPath())
            tip = QStringLiteral("Supprimer ce dossier");
        else if (issue.notificationUuid())
            tip = QStringLiteral("Supprimer ce rappel");
        else if (issue.linkUuid())
            tip = QStringLiteral("Supprimer ce lien de programme");
        QToolButton *b = cardButton(QStringLiteral("issueDeleteButton"), deleteForever(look.accent), tip, this);
        connect(b, &QToolButton::clicked, this, remove);
        row->addWidget(b, 0, Qt::AlignVCenter);
    }
}

} // namespace ormelune
