#pragma once

#include "screens/care/follow_up/suivi_look.h"

#include <QWidget>

namespace ormelune {

// The fixed first column of a care table: the task types and their sub-rows.
class TypeColumn : public QWidget
{
public:
    TypeColumn(QList<SuiviLook::GridRow> rows, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<SuiviLook::GridRow> m_rows;
};

} // namespace ormelune
