/*
 * Shows the count of chosen works beside the preview and export buttons, and passes clicks on as
 * signals without doing the work itself. refresh derives texts and enabled states from what the
 * owner hands it, so the owner has to call it again whenever one of those values changes. Width
 * alone decides the arrangement, which resizeEvent switches at 420 pixels.
 */
#include "screens/pdf/pdf_editor_bottom_bar.h"
#include "widgets/app_theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ormelune {

PdfEditorBottomBar::PdfEditorBottomBar(QWidget *parent) : QFrame(parent)
{
    setObjectName("pdfEditorBottomBar");
    setStyleSheet(AppTheme::css(
        QStringLiteral("#pdfEditorBottomBar { border-top: 1px solid @borderLight; background: white; }")));
    auto *bl = new QBoxLayout(QBoxLayout::LeftToRight, this);
    bl->setContentsMargins(12, 8, 12, 8);
    bl->setSpacing(AppTheme::kGap);
    m_countLabel = new QLabel;
    m_countLabel->setObjectName("pdfEditorCount");
    m_countLabel->setAlignment(Qt::AlignCenter);
    QFont cf = m_countLabel->font();
    cf.setWeight(QFont::DemiBold);
    m_countLabel->setFont(cf);
    m_previewButton = new QPushButton;
    m_previewButton->setObjectName("pdfEditorPreview");
    m_exportButton = new QPushButton;
    m_exportButton->setObjectName("pdfEditorExport");
    connect(m_previewButton, &QPushButton::clicked, this, &PdfEditorBottomBar::previewRequested);
    connect(m_exportButton, &QPushButton::clicked, this, &PdfEditorBottomBar::exportRequested);
    // The two buttons share a container so that resizeEvent can move them as one item.
    m_buttons = new QWidget;
    auto *btl = new QHBoxLayout(m_buttons);
    btl->setContentsMargins(0, 0, 0, 0);
    btl->setSpacing(AppTheme::kGap);
    btl->addWidget(m_previewButton);
    btl->addWidget(m_exportButton);
    bl->addWidget(m_countLabel, 1);
    bl->addWidget(m_buttons);
}

void PdfEditorBottomBar::refresh(qsizetype selectedCount, bool previewing, bool exporting)
{
    const qsizetype n = selectedCount;
    // Both %2 markers take the same suffix: 1 gives "1 intervention sélectionnée", while 0 or 3
    // puts an "s" on both words.
    m_countLabel->setText(QStringLiteral("%1 intervention%2 sélectionnée%2").arg(n).arg(n == 1 ? "" : "s"));
    m_previewButton->setText(previewing ? QString::fromUtf8("⏳ Aperçu") : QString::fromUtf8("👁 Aperçu"));
    m_exportButton->setText(exporting ? QString::fromUtf8("⏳ Exporter") : QString::fromUtf8("📄 Exporter"));
    // A running job locks its own button; the other stays usable as long as something is selected.
    m_previewButton->setEnabled(n > 0 && !previewing);
    m_exportButton->setEnabled(n > 0 && !exporting);
}

void PdfEditorBottomBar::resizeEvent(QResizeEvent *event)
{
    // The cast relies on the constructor having installed a QBoxLayout on this frame.
    auto *bl = static_cast<QBoxLayout *>(layout());
    const bool narrow = width() < 420;
    const auto wanted = narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Only a change of direction touches the widgets: going from 500 to 450 pixels does nothing,
    // 420 to 419 stacks them.
    if (bl->direction() != wanted) {
        // removeWidget takes the items out of the layout without deleting the widgets. They are
        // added again because order, stretch and alignment differ between the two arrangements.
        bl->removeWidget(m_countLabel);
        bl->removeWidget(m_buttons);
        bl->setDirection(wanted);
        if (narrow) {
            bl->addWidget(m_buttons, 0, Qt::AlignHCenter);
            bl->addWidget(m_countLabel);
        } else {
            bl->addWidget(m_countLabel, 1);
            bl->addWidget(m_buttons);
        }
        QFont f = m_countLabel->font();
        if (narrow)
            f.setPixelSize(12);
        else
            f = QFont(font().family(), font().pointSize());
        // The wide branch replaces the whole font, so the weight is set again after it.
        f.setWeight(QFont::DemiBold);
        m_countLabel->setFont(f);
    }
    QFrame::resizeEvent(event);
}

} // namespace ormelune
