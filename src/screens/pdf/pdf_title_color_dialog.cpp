#include "screens/pdf/pdf_title_color_dialog.h"

#include "screens/pdf/pdf_editor_widgets.h"
#include "widgets/app_theme.h"

#include <QColorDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

PdfTitleColorDialog::PdfTitleColorDialog(const QColor &opened, QWidget *context) : OverlayDialog(context)
{
    setObjectName("pdfTitleColorDialog");
    auto *layout = new QVBoxLayout(panel());
    layout->addWidget(PdfEditorWidgets::boldLabel("Choisir la couleur des titres", 16));
    m_picker = new QColorDialog(opened);
    m_picker->setObjectName("pdfTitleColorPicker");
    m_picker->setWindowFlags(Qt::Widget);
    m_picker->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
    // Only the colour area, its brightness bar and the fields that set them:
    // the picker's ready-made and remembered colours and its screen
    // sampler (its own buttons, labels and swatch grids) stay out of this
    // card, which lacks the room on a narrow window.
    for (const char *kind : {"QWellArray", "QLabel", "QPushButton"})
        for (QWidget *part : m_picker->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (part->inherits(kind))
                part->hide();
    // The picker's own margins and gaps are a window's: inside this card they
    // only cost the room it lacks on a narrow window.
    for (QLayout *part : m_picker->findChildren<QLayout *>()) {
        part->setContentsMargins(0, 0, 0, 0);
        if (part->spacing() > 4)
            part->setSpacing(4);
    }
    // The picker is a dialog of its own: Escape in one of its fields would
    // hide it and leave this dialog empty. Escape cancels the whole choice.
    connect(m_picker, &QDialog::rejected, this, [this] {
        m_picker->setVisible(true);
        reject();
    });
    QScrollArea *scroll = PdfEditorWidgets::scrolling(m_picker);
    scroll->setObjectName("pdfTitleColorScroll");
    layout->addWidget(scroll, 1);
    // As large as the picker with all its fields wants, scrolling only in a
    // window too small for it.
    setPanelSizer([this, layout, scroll](QSize w) {
        const QSize picker = m_picker->sizeHint();
        const QSize all = layout->sizeHint();
        const QMargins m = layout->contentsMargins();
        const int width = std::max(all.width(), picker.width() + m.left() + m.right() + 8);
        const int height = all.height() - scroll->sizeHint().height() + picker.height() + 8;
        return QSize(std::min(width, w.width() - 32), std::min(height, w.height() - 32));
    });
    // The colour the titles have now, for comparison as the picker moves.
    auto *current = new QHBoxLayout;
    current->setSpacing(8);
    auto *currentLabel = new QLabel(QStringLiteral("Couleur actuelle :"));
    currentLabel->setObjectName("pdfTitleColorCurrentLabel");
    QFont hf = currentLabel->font();
    hf.setPixelSize(12);
    currentLabel->setFont(hf);
    auto *swatch = new QFrame;
    swatch->setObjectName("pdfTitleColorCurrent");
    swatch->setFixedSize(28, 16);
    swatch->setStyleSheet(
        AppTheme::css(QStringLiteral("QFrame { background: %1; border: 1px solid @border; border-radius: 3px; }"))
            .arg(QColor(opened.red(), opened.green(), opened.blue()).name()));
    current->addWidget(currentLabel);
    current->addWidget(swatch);
    current->addStretch();
    layout->addLayout(current);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *cancel = new QPushButton("Annuler");
    auto *ok = new QPushButton("Valider");
    ok->setObjectName("pdfTitleColorOk");
    setMainAction(ok);
    actions->addWidget(cancel);
    actions->addWidget(ok);
    layout->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QColor PdfTitleColorDialog::chosenColor() const
{
    QColor c = m_picker->currentColor();
    c.setAlpha(255);
    return c;
}

} // namespace ormelune
