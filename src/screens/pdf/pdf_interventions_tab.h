#pragma once

#include "models/pdf_config.h"
#include "repositories/travail_repository.h"

#include <QList>
#include <QScrollArea>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QLabel;
class QListView;
class QTimer;

namespace ormelune {

class PdfWorkListModel;

// The "Interventions" tab of the PDF editor: the filters over the tree's
// done works and one row per listed work, ticked when the work goes in the
// PDF. The filters are this tab's own; the list and the ticks are what the
// screen gives it, and every choice goes back to the screen as a signal.
class PdfInterventionsTab : public QScrollArea
{
    Q_OBJECT

public:
    explicit PdfInterventionsTab(QWidget *parent = nullptr);

    QString searchText() const;
    QLineEdit *searchField() const { return m_search; }
    QString categoryFilter() const { return m_categoryFilter; }
    int periodMonths() const { return m_periodMonths; }
    bool onlyWithPhotos() const { return m_onlyWithPhotos; }

    // The categories of the works, "Toutes" first, the chosen one kept.
    void refreshCategories(const QList<TravailWithType> &travaux);
    void refreshList(const QList<TravailWithType> &filtered, const QStringList &selected,
                     const PdfTravailPhotoMap &travailPhotos);
    // The ticks of the rows listed, set in place: a change of the selection
    // rebuilds no row (a tree can have hundreds of works).
    void showSelection(const QStringList &selected);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // A filter changed (a typed search once the typing pauses).
    void filtersChanged();
    void selectAllFilteredRequested();
    void unselectAllRequested();
    void reloadRequested();
    void selectionToggled(const QString &uuid, bool on);
    void photosRequested(const QString &workLabel, const QString &uuid);

private:
    QString m_categoryFilter = QStringLiteral("Toutes");
    int m_periodMonths = 0;
    bool m_onlyWithPhotos = false;

    QTimer *m_filterDebounce = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_category = nullptr;
    QComboBox *m_period = nullptr;
    QCheckBox *m_withPhotos = nullptr;
    QPushButton *m_checkAll = nullptr;
    QPushButton *m_uncheckAll = nullptr;
    QLabel *m_empty = nullptr;
    QListView *m_works = nullptr;
    PdfWorkListModel *m_model = nullptr;
};

} // namespace ormelune
