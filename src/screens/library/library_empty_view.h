#pragma once

#include <QWidget>

class QLabel;

namespace ormelune {

// What the documents tab shows when no document is listed: why, and, for
// an empty library, the folder whose PDFs it finds by itself.
class LibraryEmptyView : public QWidget
{
public:
    explicit LibraryEmptyView(QWidget *parent = nullptr);

    // `filtered`: documents exist but the filters keep none.
    void showState(bool filtered, const QString &folder);

private:
    QLabel *m_emptyText = nullptr;
    QWidget *m_folderBox = nullptr;
    QLabel *m_folderBoxPath = nullptr;
};

} // namespace ormelune
