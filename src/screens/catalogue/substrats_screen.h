#pragma once

#include "models/substrat.h"
#include "widgets/screen_page.h"

#include <QList>
#include <optional>

class QTabWidget;
class QVBoxLayout;

namespace ormelune {

class EntryDialog;

// The grower's substrates ("Mes substrats": add, rename, delete) and the
// reference sheets of substrate materials shipped with the program ("Infos
// substrats"). Two substrates may not share a name compared trimmed and
// lower-cased (accents count).
class SubstratsScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit SubstratsScreen(QWidget *parent = nullptr);

    // Chip texts of a material sheet.
    static QString phLabel(std::optional<double> phMin, std::optional<double> phMax);
    static QString cecLabel(const QString &niveau);

    void loadSubstrats();
    // Opens the add dialog, or the edit dialog of `substrat`.
    EntryDialog *openEditDialog(const std::optional<Substrat> &substrat = std::nullopt);
    void confirmDelete(const Substrat &substrat);
    void removeSubstrat(const Substrat &substrat);

    QTabWidget *tabs() const { return m_tabs; }
    const QList<Substrat> &substrats() const { return m_substrats; }

private:
    void buildMesSubstrats(const QString &error);
    void buildInfos();

    QTabWidget *m_tabs = nullptr;
    QWidget *m_mesTab = nullptr;
    QVBoxLayout *m_mesLayout = nullptr;
    QList<Substrat> m_substrats;
};

} // namespace ormelune
