#pragma once

#include "models/espece_pack.h"
#include "widgets/confirm_dialog.h"
#include "widgets/screen_page.h"

#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ormelune {

class BusySpinner;

// Takes a species pack file, shows how each of its species stands against
// the local sheets (to add, already present, close names to examine) and
// applies the grower's choices one at a time, each after a confirmation and
// followed by a fresh analysis of the same file.
//
// The work runs on the interface thread: a pack is small, and the species
// table must not change under a transaction from elsewhere. Each step is
// started from the event loop so that its busy state is drawn first.
class PackImportScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit PackImportScreen(QWidget *parent = nullptr);
    ~PackImportScreen() override;

    // At most this many entries of one section are listed; the rest are
    // counted below the list and come up once the shown ones are settled.
    static constexpr int kShownPerSection = 200;

private:
    void buildUi();
    void pickFile();
    void analyze();
    // The analysis itself, for the steps that end with one.
    void runAnalysis();
    void applyAdditions();
    void applyPackData(const PackMatch &match);
    void mergeCandidate(const PackCandidate &candidate);
    void importSeparate(const PackCandidate &candidate);

    // What a step tells the grower once over: its success (the page is
    // analysed again), or why nothing was done.
    struct Told
    {
        bool done = false;
        QString text;
    };
    // Asks `question`; on "yes", marks the page busy (the additions button
    // when `busyKey` is empty, else that tile), runs `work` once the busy
    // state is on screen and tells its outcome, a failure after
    // `failurePrefix`. Nothing starts while another question or step is
    // under way.
    void confirmThenApply(const ConfirmDialog::Question &question, const QString &busyKey, const QString &failurePrefix,
                          std::function<Told()> work);
    void refreshPicker();
    void refreshStatus();
    void rebuildResult();
    void refreshBusy();
    bool tileBusy() const { return m_applying || !m_processing.isEmpty(); }

    bool m_picking = false;
    bool m_analysing = false;
    bool m_applying = false;
    bool m_asking = false; // a confirmation is open
    std::optional<QString> m_path;
    std::optional<PackAnalysisResult> m_result;
    std::optional<QString> m_error;
    QString m_processing;     // "m:" + local uuid of a match, "c:" + pack uuid of a candidate
    QSet<QString> m_expanded; // the same keys, for tiles the grower opened

    QLabel *m_fileName = nullptr;
    QWidget *m_fileBox = nullptr;
    QPushButton *m_pickButton = nullptr;
    BusySpinner *m_pickSpinner = nullptr;
    QWidget *m_analysingRow = nullptr;
    QWidget *m_errorCard = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_resultSection = nullptr;
    QVBoxLayout *m_resultLayout = nullptr;
    QPushButton *m_importButton = nullptr;
    BusySpinner *m_importSpinner = nullptr;
    // Refreshes the buttons and spinner of each tile for the busy state.
    QList<std::function<void()>> m_tileRefreshers;
};

} // namespace ormelune
