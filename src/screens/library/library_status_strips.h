#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace ormelune {

// The strips above the library's documents, each shown only while it has
// something to say: the import's progress, the folder scan, the PDFs found
// in the library folder that no document names (to add or ignore), and the
// covers being drawn.
class LibraryStatusStrips : public QWidget
{
    Q_OBJECT

public:
    struct State
    {
        bool importing = false;
        int processed = 0;
        int total = 0;
        bool scanning = false;
        qsizetype unlinked = 0;
        QString folder;
        int thumbnailsPending = 0;
    };

    explicit LibraryStatusStrips(QWidget *parent = nullptr);

    void showState(const State &state);

Q_SIGNALS:
    void addUnlinkedRequested();
    void ignoreUnlinkedRequested();

private:
    QProgressBar *m_importBar = nullptr;
    QWidget *m_scanStrip = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QLabel *m_bannerFolder = nullptr;
    QWidget *m_thumbStrip = nullptr;
    QLabel *m_thumbText = nullptr;
    QLabel *m_importText = nullptr;
};

} // namespace ormelune
