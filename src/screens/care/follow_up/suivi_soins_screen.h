#pragma once

#include "models/bonsai.h"
#include "services/care/suivi_soins_model.h"
#include "widgets/screen_job.h"
#include "widgets/screen_page.h"

#include <QSet>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace ormelune {

// The care of one tree year by year: for each visible year a summary and,
// per category of task type, a table of types against the twelve months
// with what was done, what is planned by hand and what the programmes bring.
// A cell opens its detail; the app bar lists the active programmes, which
// can be unlinked from here. Nothing else is changed by this page.
class SuiviSoinsScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit SuiviSoinsScreen(Bonsai bonsai, QWidget *parent = nullptr);

    // Reads everything again beside the window and redraws once read; the
    // visible years are merged. A failure is shown in place of the page
    // (first load) or in a snack bar.
    void loadData();
    const SuiviSoinsModel &model() const { return m_model; }
    const QSet<int> &visibleYears() const { return m_visibleYears; }
    bool isLoaded() const { return m_loaded; }

    void showVisibleYearsSheet();
    void showActiveProgramsSheet();
    void showUnifiedDetail(int year, const TacheType &type, int month, QList<Travail> done, QList<Travail> manual,
                           QList<SuiviSoinsModel::ProgrammeEntry> programme);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showReadFailure(const ScreenJob::Outcome<SuiviSoinsModel> &got);
    void rebuild();
    QWidget *buildVisibleYearsCard(QWidget *parent);
    QWidget *buildYearBlock(int year, QWidget *parent);
    QWidget *buildSummaryBanner(int year, const SuiviGrouping<Travail> &done, const SuiviGrouping<Travail> &manual,
                                const SuiviGrouping<SuiviSoinsModel::ProgrammeEntry> &programme,
                                const QStringList &categories, QWidget *parent);
    QWidget *buildEmptyYearCard(int year, QWidget *parent);
    QWidget *buildCategorySection(int year, const QString &category, const SuiviGrouping<Travail> &done,
                                  const SuiviGrouping<Travail> &manual,
                                  const SuiviGrouping<SuiviSoinsModel::ProgrammeEntry> &programme, QWidget *parent);
    QWidget *buildLegend(QWidget *parent);
    void applyYearSelection(const QSet<int> &selection);
    void confirmUnlink(const BonsaiCultureTemplate &link, const QString &displayName, QWidget *sheet);
    void unlinkProgramme(const BonsaiCultureTemplate &link, const QPointer<QWidget> &sheetGuard);

    Bonsai m_bonsai;
    SuiviSoinsModel m_model;
    QSet<int> m_visibleYears;
    bool m_loaded = false;
    int m_readSerial = 0; // a read is shown only if none started after it
    QStackedWidget *m_stack = nullptr;
    QLabel *m_status = nullptr;
    QScrollArea *m_scroll = nullptr;
    QToolButton *m_programsButton = nullptr;
};

} // namespace ormelune
