#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace ormelune {

// The foot of the PDF editor: how many works are chosen, and the preview
// and export buttons. Narrow bars put the two buttons above a smaller count.
class PdfEditorBottomBar : public QFrame
{
    Q_OBJECT

public:
    explicit PdfEditorBottomBar(QWidget *parent = nullptr);

    void refresh(qsizetype selectedCount, bool previewing, bool exporting);

Q_SIGNALS:
    void previewRequested();
    void exportRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_countLabel = nullptr;
    QPushButton *m_previewButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    QWidget *m_buttons = nullptr;
};

} // namespace ormelune
