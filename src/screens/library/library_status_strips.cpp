/*
 * Lays out five indicators in a column without gaps and sets them all from one State value. The
 * constructor builds them, and showState is the one place that decides which are visible, so it
 * must run before the widget is shown: nothing starts hidden. An import takes precedence and hides
 * the scan, banner and cover strips. The two banner buttons only emit signals; the owner acts on
 * them and passes the new state back in.
 */
#include "screens/library/library_status_strips.h"

#include "screens/library/library_parts.h"
#include "utils/count_text.h"
#include "widgets/app_theme.h"
#include "widgets/library_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ormelune {

using LibraryParts::breakablePath;
using LibraryParts::smallLabel;
using LibraryParts::strip;

LibraryStatusStrips::LibraryStatusStrips(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A thin line without text; the figures of the import are in m_importText, the last item of
    // the column.
    m_importBar = new QProgressBar(this);
    m_importBar->setObjectName(QStringLiteral("importProgress"));
    m_importBar->setFixedHeight(4);
    m_importBar->setTextVisible(false);
    column->addWidget(m_importBar);

    m_scanStrip = strip(this, QStringLiteral("scanStrip"), AppTheme::hex(AppTheme::subtle));
    m_scanStrip->layout()->addWidget(new BusySpinner(12, m_scanStrip));
    m_scanStrip->layout()->addWidget(smallLabel(QStringLiteral("Recherche de nouveaux PDF…"), 12, m_scanStrip));
    // QLayout has no addStretch. The cast holds because strip() installs a QHBoxLayout, and it
    // would break if that helper changed its layout type.
    static_cast<QHBoxLayout *>(m_scanStrip->layout())->addStretch();
    column->addWidget(m_scanStrip);

    m_banner = strip(this, QStringLiteral("scanBanner"), AppTheme::hex(AppTheme::amberBackground));
    {
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_bannerText = smallLabel({}, 13, m_banner);
        m_bannerText->setObjectName(QStringLiteral("scanBannerText"));
        m_bannerText->setWordWrap(true);
        m_bannerFolder = smallLabel({}, 10, m_banner, AppTheme::hex(AppTheme::textMuted));
        m_bannerFolder->setObjectName(QStringLiteral("scanBannerFolder"));
        // Appends to the sheet smallLabel made, since setting a new one would drop its size and
        // colour.
        m_bannerFolder->setStyleSheet(m_bannerFolder->styleSheet() + QStringLiteral(" font-family: monospace;"));
        m_bannerFolder->setWordWrap(true);
        m_bannerFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(m_bannerText);
        texts->addWidget(m_bannerFolder);
        auto *add = new QPushButton(QStringLiteral("Ajouter"), m_banner);
        add->setObjectName(QStringLiteral("scanBannerAdd"));
        auto *ignore = new QPushButton(QStringLiteral("Ignorer"), m_banner);
        ignore->setObjectName(QStringLiteral("scanBannerIgnore"));
        AppTheme::setRole(ignore, AppTheme::Role::TextButton);
        auto *row = static_cast<QHBoxLayout *>(m_banner->layout());
        // The texts take the spare width, so the two buttons stay at the right edge and a long
        // folder path wraps beside them.
        row->addLayout(texts, 1);
        row->addWidget(ignore);
        row->addWidget(add);
        // A click leaves the banner as it is. It goes away when showState receives a count of zero
        // or an import in progress.
        connect(add, &QPushButton::clicked, this, &LibraryStatusStrips::addUnlinkedRequested);
        connect(ignore, &QPushButton::clicked, this, &LibraryStatusStrips::ignoreUnlinkedRequested);
    }
    column->addWidget(m_banner);

    m_thumbStrip = strip(this, QStringLiteral("thumbnailStrip"), AppTheme::hex(AppTheme::tint));
    m_thumbStrip->layout()->addWidget(new BusySpinner(14, m_thumbStrip));
    m_thumbText = smallLabel({}, 12, m_thumbStrip);
    m_thumbText->setObjectName(QStringLiteral("thumbnailStripText"));
    m_thumbStrip->layout()->addWidget(m_thumbText);
    static_cast<QHBoxLayout *>(m_thumbStrip->layout())->addStretch();
    column->addWidget(m_thumbStrip);

    m_importText = smallLabel({}, 12, this);
    m_importText->setObjectName(QStringLiteral("importText"));
    m_importText->setContentsMargins(12, 4, 12, 0);
    column->addWidget(m_importText);
}

// Each field is applied on every call, so the caller passes a complete State; a member left at its
// default hides or empties what depends on it.
void LibraryStatusStrips::showState(const State &state)
{
    m_importBar->setVisible(state.importing);
    // With a known total the bar shows a share, for example 3 of 10 at 30 %.
    if (state.total >= 1) {
        m_importBar->setRange(0, state.total);
        m_importBar->setValue(state.processed);
    } else {
        // An equal minimum and maximum of 0 puts a QProgressBar in its busy mode, used while the
        // number of files is not known.
        m_importBar->setRange(0, 0);
    }
    m_importText->setVisible(state.importing);
    m_importText->setText(QStringLiteral("Import %1 / %2").arg(state.processed).arg(state.total));
    // A scan running during an import is not announced, which leaves the progress bar and its text
    // alone on screen.
    m_scanStrip->setVisible(state.scanning && !state.importing);

    const qsizetype n = state.unlinked;
    // Shown from the first unlinked PDF on, and held back during an import even if the count is
    // already above zero.
    m_banner->setVisible(!state.importing && n > 0);
    m_bannerText->setText(QStringLiteral("%1 PDF détecté%2 dans le dossier bibliothèque.").arg(n).arg(pluralEnding(n)));
    // Without a folder the second line is hidden, so it takes no height under the banner text.
    m_bannerFolder->setVisible(!state.folder.isEmpty());
    m_bannerFolder->setText(breakablePath(state.folder));

    const int pending = state.thumbnailsPending;
    // Covers still pending when an import ends appear on the first call whose state has importing
    // off.
    m_thumbStrip->setVisible(!state.importing && pending > 0);
    m_thumbText->setText(
        QStringLiteral("Génération des couvertures… %1 restante%2").arg(pending).arg(pluralEnding(pending)));
}

} // namespace ormelune
