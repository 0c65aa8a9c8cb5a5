#pragma once

#include "models/bonsai.h"
#include "models/bonsai_culture_template.h"
#include "models/culture_template.h"
#include "models/culture_template_step.h"
#include "widgets/screen_page.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ormelune {

class ApplyTreeList;
class TreeCheckModel;

// Puts trees on a care programme for one calendar year. Given a programme
// (from the programme list) the user picks among all trees; given a tree
// (from its page) the user picks the programme, and the tree's active
// programmes are listed with a way to unlink each. Closes with `true` once
// applied. What it shows is read on a worker thread, and the trees are
// lines of one view: thousands of trees open at once.
class ApplyTemplateScreen : public ScreenPage
{
    Q_OBJECT

public:
    ApplyTemplateScreen(std::optional<CultureTemplate> programme, std::optional<Bonsai> bonsai,
                        QWidget *parent = nullptr);

    bool isSingleTree() const { return m_bonsai.has_value(); }
    bool isLoaded() const { return m_loaded; }
    bool isApplying() const { return m_applying; }
    // The trees the programme goes to: the ticked ones, or the given tree.
    QSet<QString> selection() const;
    TreeCheckModel *treeModel() const { return m_treeModel; }
    ApplyTreeList *treeList() const { return m_treeList; }
    int year() const { return m_year; }
    std::optional<CultureTemplate> selectedTemplate() const { return m_template; }
    // Label of one step in the preview: "Mar j15 (engrais)".
    static QString stepLabel(const CultureTemplateStep &step);

    void loadData();
    void apply();

private:
    struct Loaded;
    static Loaded read(const std::optional<QString> &templateUuid, const std::optional<QString> &bonsaiUuid);
    void showLoaded(Loaded loaded);
    void loadSteps(const CultureTemplate &programme);
    void confirmUnlink(const BonsaiCultureTemplate &link, const CultureTemplate &programme);
    void unlinkProgramme(const BonsaiCultureTemplate &link, const CultureTemplate &programme);
    void setApplying(bool applying);

    void rebuild();
    QWidget *buildTemplateSelector();
    QWidget *buildTemplatePreview();
    QWidget *buildYearSection();
    QWidget *buildBonsaiSelector();
    QWidget *buildSingleBonsaiInfo();
    QWidget *buildActiveLinksSection();
    static QLabel *buildSectionTitle(const QString &title);
    void refreshSelectionHeading();
    void applySearch(const QString &text);

    std::optional<CultureTemplate> m_givenTemplate;
    std::optional<Bonsai> m_bonsai;
    std::optional<CultureTemplate> m_template;
    bool m_loaded = false;
    bool m_applying = false;
    QString m_search;
    QList<Bonsai> m_bonsais;
    QList<CultureTemplate> m_templates;
    QList<CultureTemplateStep> m_steps;
    int m_year = 0;
    int m_firstYear = 0;
    QList<BonsaiCultureTemplate> m_activeLinks;
    QHash<QString, CultureTemplate> m_linkTemplates;

    QPushButton *m_applyButton = nullptr;
    QLabel *m_applyingLabel = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_top = nullptr;     // sections above the tree list, rebuilt on change
    QWidget *m_treeSection = nullptr; // built once per load: hundreds of rows
    QLabel *m_selectionHeading = nullptr;
    QPushButton *m_selectAll = nullptr;
    QLabel *m_noTree = nullptr;
    TreeCheckModel *m_treeModel = nullptr;
    ApplyTreeList *m_treeList = nullptr;
    QWidget *m_treeFrame = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace ormelune
