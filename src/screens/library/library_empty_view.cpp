/*
 * Stacks an icon, a message and a folder card in one column, with a stretch above and below that
 * keeps them in the middle of the tab. The constructor builds the widgets without message or path,
 * and showState fills them in and decides whether the card is seen. Nothing is hidden at
 * construction, so showState has to run before the view is shown, or the card appears with no path
 * in it.
 */
#include "screens/library/library_empty_view.h"

#include "screens/library/library_parts.h"
#include "widgets/app_theme.h"
#include "widgets/library_look.h"
#include "widgets/line_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ormelune {

using LibraryParts::breakablePath;
using LibraryParts::smallLabel;

LibraryEmptyView::LibraryEmptyView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyView"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(24, 24, 24, 24);
    l->addStretch();
    auto *icon = new QLabel(this);
    icon->setPixmap(LineIcons::openBook(AppTheme::border).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    l->addWidget(icon);
    // Created empty: the text depends on the state, so showState sets it. Word wrap keeps the
    // longer message whole in a narrow window.
    m_emptyText = smallLabel({}, 14, this, AppTheme::hex(AppTheme::textMuted));
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    l->addWidget(m_emptyText);
    l->addSpacing(16);
    m_folderBox = new QFrame(this);
    m_folderBox->setObjectName(QStringLiteral("folderBox"));
    m_folderBox->setStyleSheet(
        AppTheme::css(QStringLiteral("QFrame#folderBox { background: @surfaceTint; border-radius: @chipRadius; }")));
    m_folderBox->setMaximumWidth(560);
    auto *fl = new QVBoxLayout(m_folderBox);
    fl->setContentsMargins(14, 12, 14, 12);
    fl->setSpacing(6);
    auto *head = new QHBoxLayout;
    auto *folderIcon = new QLabel(m_folderBox);
    folderIcon->setPixmap(LibraryLook::folder(AppTheme::primary).pixmap(16, 16));
    head->addWidget(folderIcon);
    auto *headText =
        smallLabel(QStringLiteral("Dossier bibliothèque"), 12, m_folderBox, AppTheme::hex(AppTheme::primary));
    // setStyleSheet replaces the whole sheet, so the size and colour that smallLabel wrote are
    // read back and the weight is added after them.
    headText->setStyleSheet(headText->styleSheet() + QStringLiteral(" font-weight: bold;"));
    head->addWidget(headText, 1);
    fl->addLayout(head);
    m_folderBoxPath = smallLabel({}, 11, m_folderBox);
    m_folderBoxPath->setObjectName(QStringLiteral("folderBoxPath"));
    m_folderBoxPath->setStyleSheet(m_folderBoxPath->styleSheet() + QStringLiteral(" font-family: monospace;"));
    m_folderBoxPath->setWordWrap(true);
    m_folderBoxPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fl->addWidget(m_folderBoxPath);
    auto *hint =
        smallLabel(QStringLiteral("Placez vos PDF dans ce dossier pour les retrouver automatiquement après un import."),
                   11, m_folderBox, AppTheme::hex(AppTheme::textMuted));
    hint->setWordWrap(true);
    fl->addWidget(hint);
    // With a Minimum vertical policy the size hint is the least height, so the layout does not
    // shrink the card below it to fit a short window.
    m_folderBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    // The factors 1, 100 and 1 give the card nearly all the width until its 560 px maximum. A row
    // of 510 px splits into 5, 500 and 5; in one of 1020 px the card stops at 560 and the two
    // stretches share the remaining 460.
    centred->addWidget(m_folderBox, 100);
    centred->addStretch(1);
    l->addLayout(centred);
    l->addStretch();
}

// Sets the text, visibility and path on each call, so nothing lingers from the state shown before.
void LibraryEmptyView::showState(bool filtered, const QString &folder)
{
    m_emptyText->setText(filtered ? QStringLiteral("Aucun document ne correspond aux filtres.")
                                  : QStringLiteral("Bibliothèque vide.\nAppuyez sur + pour importer un PDF."));
    // The advice to drop PDFs in the folder fits an empty library only. With filters on, or with
    // no folder known, the card is hidden.
    m_folderBox->setVisible(!filtered && !folder.isEmpty());
    m_folderBoxPath->setText(breakablePath(folder));
}

} // namespace ormelune
