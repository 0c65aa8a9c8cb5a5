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
class ExpandTile;

// Takes a species pack file, shows how each of its species stands against
// the local sheets (to add, already present, close names to examine) and
// applies the grower's choices one at a time, each after a confirmation and
// followed by a fresh analysis of the same file.
//
// The analysis and each step run off the interface thread (ScreenJob), the
// page showing its busy state meanwhile; a step's transaction is the
// service's own.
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

    // What an analysis of the pack file gave: its result, or the failure to
    // show in the error card.
    struct Analysis
    {
        std::optional<PackAnalysisResult> result;
        std::optional<QString> error;
    };
    // The analysis itself, on any thread: it holds nothing of the page.
    static Analysis analyse(const QString &path);
    void show(const Analysis &analysis);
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
        // The fresh analysis that follows a success.
        std::optional<Analysis> analysis = std::nullopt;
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
    void clearResult();
    void addPackCard(const PackAnalysisResult &r);
    void addToAddSection(const QList<EspecePack> &toAdd);
    void addMatchesSection(const QList<PackMatch> &matches);
    void addCandidatesSection(const QList<PackCandidate> &candidates);
    // The count of what a long section does not list.
    void addSectionMore(qsizetype total);
    // Registers a match's or candidate's tile under `key` and adds it.
    void trackTile(ExpandTile *tile, const QString &key);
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
