#pragma once

#include "utils/json_util.h"
#include "widgets/app_theme.h"

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QList>
#include <QString>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ormelune {

// Pieces shared by the substrate and task-type screens: their lists' add
// button and empty or failed state, their reference sheets shipped as JSON
// beside the program and the cards that show them.
namespace SheetWidgets {

// The list under `key` of the JSON object in assets/data/<fileName>. Throws
// AppError with a French text when the file is missing or unreadable, is not
// JSON, is not an object or holds no list under `key`.
QList<Json> readAssetList(const QString &fileName, const char *key);
// The text under `key`, empty when absent or not a text.
QString text(const Json &entry, const char *key);
// The number under `key`, none when absent or not a number.
std::optional<double> number(const Json &entry, const char *key);

// The "add" button of a list, a green plus before `text`.
QPushButton *addButton(const QString &text, const QString &objectName, const QColor &iconColor, QWidget *parent);
// A scrolling column on the page's ground, holding `content`, no sideways bar.
QScrollArea *surfaceScroll(QWidget *content, QWidget *parent);
// A catalogue's list of cards: `list` (one view, whatever its rows), then
// `add` at the left under the last card, in a scrolling column whose
// content is named `objectName`.
QScrollArea *cardColumn(QWidget *list, QPushButton *add, const QString &objectName, QWidget *parent);

// What a list shows in place of its rows: `emptyText`, or after a failed
// read `errorIntro` then the reason. The label is named `name` + "Empty" or
// `name` + "Error".
struct ListStateTexts
{
    QString emptyText;
    QString errorIntro;
    QString name;
};
// That message centred, with `add` (taken, may be null) under it when the
// list is only empty.
QWidget *listState(const ListStateTexts &texts, const QString &error, QPushButton *add, QWidget *parent);
// The message of a reference tab with no sheet to show: `emptyText`, or
// after a failed read `errorIntro` then the reason, in small print.
QLabel *sheetsMessage(const QString &emptyText, const QString &errorIntro, const QString &error,
                      const QString &objectName, QWidget *parent);

// A small rounded label.
QLabel *chip(const QString &text, QWidget *parent, const QColor &ground = AppTheme::tintLight);

} // namespace SheetWidgets

// A word-wrapped plain text shown on at most `maxLines` lines, the last one
// cut with an ellipsis when the text is longer; the tool tip holds it whole.
class LineClampLabel : public QLabel
{
public:
    LineClampLabel(const QString &text, int maxLines, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout(int width);

    QString m_full;
    int m_maxLines;
    int m_laidOutWidth = -1;
};

// A white card whose head is always shown and whose details open and close
// when the card is clicked.
class ExpandableCard : public QFrame
{
public:
    ExpandableCard(const QIcon &icon, QWidget *parent = nullptr);

    QVBoxLayout *head() const { return m_head; }
    QVBoxLayout *details() const { return m_details; }
    bool isExpanded() const;
    void setExpanded(bool expanded);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QVBoxLayout *m_head = nullptr;
    QVBoxLayout *m_details = nullptr;
    QWidget *m_detailsWidget = nullptr;
};

} // namespace ormelune
