#pragma once

#include "widgets/app_theme.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <array>

class QLabel;
class QPainter;
class QPushButton;
class QScrollArea;
class QWidget;

namespace ormelune {

// What the pieces of the care follow-up share: its colours, its small
// builders, and the rows and measures of its month tables.
namespace SuiviLook {

inline const QColor kGridLine = AppTheme::divider;
inline const QColor kOrange = AppTheme::warningBright;
constexpr int kFirstColumn = 140;
constexpr int kMonthColumn = 40;
constexpr int kHeaderHeight = 32;

QColor withAlpha(QColor c, double alpha);
// "rgba(r,g,b,a)" with a from 0 to 1, for style sheets.
QString cssColor(const QColor &c);
QLabel *label(const QString &text, QWidget *parent, const QString &style, const QString &name = {});
QFont pixelFont(int px, int weight = QFont::Normal, bool italic = false);
QWidget *dot(const QColor &color, int size, QWidget *parent, const QColor &border = QColor());
QPushButton *outlinedButton(const QString &text, const QString &name, QWidget *parent);
// A scroll area inside a sheet shows the sheet's own ground.
void seeThrough(QScrollArea *scroll);

// One row of a month table: a task type, or under it what was planned by
// hand or what the programmes bring.
struct GridRow
{
    enum Kind
    {
        Type,
        Manual,
        Programme
    };
    Kind kind = Type;
    QString typeUuid;
    QString label;
    QColor colour;
    std::array<int, 12> counts{};
    std::array<bool, 12> enabled{};

    int height() const { return kind == Type ? 38 : kind == Manual ? 24 : 22; }
    QColor background() const;
    QString kindName() const;
};

int tableHeight(const QList<GridRow> &rows);
// The header band and each row's ground and bottom line, across `width`.
void paintRowGround(QPainter &p, const QList<GridRow> &rows, int width);

} // namespace SuiviLook

} // namespace ormelune
