/*
 * Lays out a one-field form in an overlay panel, with a button that rejects the dialog and one
 * that accepts it. The caller reads what was typed through name(), which hands back the text as it
 * stands, neither trimmed nor checked.
 */
#include "screens/pdf/pdf_new_preset_dialog.h"

#include "screens/pdf/pdf_editor_widgets.h"
#include "storage/text_bounds.h"
#include "widgets/bounded_line_edit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

PdfNewPresetDialog::PdfNewPresetDialog(QWidget *context) : OverlayDialog(context)
{
    setObjectName("pdfNewPresetDialog");
    // The panel is 420 wide when there is room, else the given width less 32: 1000 gives 420, 400
    // gives 368.
    setPanelSizer([](QSize w) { return QSize(std::min(420, w.width() - 32), 190); });
    auto *layout = new QVBoxLayout(panel());
    layout->addWidget(PdfEditorWidgets::boldLabel("Nouveau préréglage", 16));
    layout->addWidget(new QLabel("Nom du préréglage"));
    m_field = new BoundedLineEdit(QStringLiteral("Nom du préréglage"),
                                  TextBounds::of(QStringLiteral("pdf_presets"), QStringLiteral("name")));
    m_field->setObjectName("pdfNewPresetName");
    m_field->setPlaceholderText(QString::fromUtf8("Ex : Expo Shohin / Compact / Sans pot…"));
    layout->addWidget(m_field);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *cancel = new QPushButton("Annuler");
    auto *create = new QPushButton("Créer");
    create->setObjectName("pdfNewPresetCreate");
    setSaveAction(create);
    actions->addWidget(cancel);
    actions->addWidget(create);
    layout->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(create, &QPushButton::clicked, this, &QDialog::accept);
}

QString PdfNewPresetDialog::name() const
{
    return m_field->text();
}

void PdfNewPresetDialog::open()
{
    // The base opens first, so that the focus asked for here comes after whatever the opening did
    // with it.
    OverlayDialog::open();
    m_field->setFocus();
}

} // namespace ormelune
