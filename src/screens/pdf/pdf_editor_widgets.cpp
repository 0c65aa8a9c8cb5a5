/*
 * Small builders for the PDF editor's pages, each returning a new widget for the caller to place,
 * plus the fallback name for a work.
 */
#include "screens/pdf/pdf_editor_widgets.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>

namespace ormelune {

namespace PdfEditorWidgets {

QFrame *card(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setProperty("card", true);
    return frame;
}

QLabel *boldLabel(const QString &text, int px)
{
    auto *label = new QLabel(text);
    QFont f = label->font();
    f.setBold(true);
    // With `px` at 0 or below, the label keeps its default font size.
    if (px > 0)
        f.setPixelSize(px);
    label->setFont(f);
    return label;
}

QScrollArea *scrolling(QWidget *content)
{
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The area takes ownership of `content` here.
    area->setWidget(content);
    return area;
}

QString travailLabel(const TravailWithType &travail)
{
    return travail.tacheLibelle.value_or(QStringLiteral("Travail"));
}

} // namespace PdfEditorWidgets

} // namespace ormelune
