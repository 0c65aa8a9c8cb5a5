#pragma once

#include "models/tache_type.h"
#include "widgets/screen_page.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <optional>

class QTabWidget;
class QVBoxLayout;

namespace ormelune {

class EntryDialog;

// The vocabulary of interventions: the task types with their category,
// substrate mode and colour, how many works use each, and the technical
// sheets shipped with the program ("Infos techniques").
class TacheTypesScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit TacheTypesScreen(QWidget *parent = nullptr);

    // The 20 colours the type dialog offers, in order.
    static const QList<QColor> &palette();
    // A stored colour, green when it is not "#RRGGBB".
    static QColor colorOf(const QString &stored);
    // "#RRGGBB" in capitals.
    static QString colorText(const QColor &color);
    // The list label of a category value; an unknown value is shown as stored.
    static QString prettyCategorie(const QString &value);

    void loadTypes();
    EntryDialog *openTypeDialog(const std::optional<TacheType> &type = std::nullopt);
    EntryDialog *confirmDeleteType(const TacheType &type);
    void openWorksOfType(const TacheType &type);

    QTabWidget *tabs() const { return m_tabs; }
    const QList<TacheType> &types() const { return m_types; }
    // Shows the sheets of one tree kind ("coniferes", "feuillus", "tropicaux"), or all.
    void setInfoFilter(const std::optional<QString> &filter);

private:
    void buildTypes(const QString &error);
    void buildInfos();
    void showSheets();

    QTabWidget *m_tabs = nullptr;
    QWidget *m_typesTab = nullptr;
    QVBoxLayout *m_typesLayout = nullptr;
    QList<TacheType> m_types;
    QHash<QString, qint64> m_counts;
    QWidget *m_sheetsList = nullptr;
    QVBoxLayout *m_sheetsLayout = nullptr;
    std::optional<QString> m_filter;
};

} // namespace ormelune
