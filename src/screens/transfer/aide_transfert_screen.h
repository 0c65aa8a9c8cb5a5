#pragma once

#include "widgets/screen_page.h"

class QLayout;
class QScrollArea;
class QVBoxLayout;

namespace ormelune {

// A fixed guide to moving a collection between computers: the three exports,
// the merging import, deletions, import reports, the data folder and a few
// safety rules. It reads nothing and changes nothing.
//
// Opened by the route Routes::transferHelp (widgets/routes.h).
class AideTransfertScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit AideTransfertScreen(QWidget *parent = nullptr);

    // The data folder as the guide draws it, one entry a line, comments in
    // one column.
    static QString folderTree();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The guide's sections, in the order they are shown.
    void addExportSection(QVBoxLayout *l);
    void addImportSection(QVBoxLayout *l);
    void addDeletionSections(QVBoxLayout *l);
    void addFolderSection(QVBoxLayout *l);
    void addSafetySection(QVBoxLayout *l);
    void addFooter(QVBoxLayout *l);
    QWidget *sectionTitle(const QString &text);
    QWidget *boldBullet(const QString &label, const QString &text);
    QWidget *bullet(const QString &text);
    QWidget *step(const QString &title, const QStringList &lines);
    QWidget *info(const QString &text);
    QWidget *warning();

    QScrollArea *m_scroll = nullptr;
};

} // namespace ormelune
