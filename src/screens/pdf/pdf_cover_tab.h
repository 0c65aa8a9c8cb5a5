#pragma once

#include "models/pdf_config.h"

#include <QList>
#include <QScrollArea>

class QCheckBox;
class QLineEdit;

namespace ormelune {

// The "Couverture" tab of the PDF editor: the cover title, which pictures
// and facts the cover shows, and the way to its layout editor. It keeps no
// setting of its own: it shows what it is given and reports each edit.
class PdfCoverTab : public QScrollArea
{
    Q_OBJECT

public:
    explicit PdfCoverTab(QWidget *parent = nullptr);

    // The pot's switches stay off and locked for a tree without a pot,
    // whatever the options say.
    void refresh(const QString &coverTitle, const PdfCoverOptions &options, bool hasPot);
    // Sets the option behind switch `index` (in the order the tab lists them).
    static void applySwitch(PdfCoverOptions &options, int index, bool on);

Q_SIGNALS:
    void coverTitleEdited(const QString &title);
    void switchToggled(int index, bool on);
    void editLayoutRequested();

private:
    QLineEdit *m_coverTitleEdit = nullptr;
    QList<QCheckBox *> m_coverSwitches;
    bool m_updating = false;
};

} // namespace ormelune
