#pragma once

#include "models/pdf_config.h"
#include "repositories/travail_repository.h"

#include <QList>
#include <QScrollArea>

class QButtonGroup;
class QLabel;
class QVBoxLayout;

namespace ormelune {

// The "Ordre" tab of the PDF editor: how the chosen works follow each other
// in the PDF, and the works in that order. In the custom mode each line has
// a handle to drag it among the others, or to move it with Alt+↑/↓.
class PdfOrderTab : public QScrollArea
{
    Q_OBJECT

public:
    explicit PdfOrderTab(QWidget *parent = nullptr);

    // `rows` are the chosen works in the order to show.
    void refresh(PdfSortMode mode, const QList<TravailWithType> &rows, bool nothingSelected);

Q_SIGNALS:
    void sortModeChosen(PdfSortMode mode);
    // A line was dropped elsewhere (positions in the list shown).
    void lineMoved(int from, int to);
    void removeRequested(const QString &uuid);

private:
    QButtonGroup *m_sortGroup = nullptr;
    QVBoxLayout *m_orderListLayout = nullptr;
    QLabel *m_customHint = nullptr;
    QString m_focusAfterRefresh; // the uuid of a line moved by keys
};

} // namespace ormelune
