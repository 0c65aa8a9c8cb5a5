#pragma once

#include "models/substrat.h"
#include "models/tache_type.h"
#include "models/travail.h"
#include "models/travaux_substrat.h"
#include "services/catalogue/substrat_service.h"
#include "widgets/screen_page.h"

#include <QHash>
#include <QList>
#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ormelune {

// The substrate composition of one work: a whole percentage per substrate.
// Lines of substrates deleted since are shown apart, read-only, and kept by
// every save. "Enregistrer la composition" and "Appliquer comme substrat de
// l'arbre" (for a "manual" type) pop the page with `true`; the back button
// pops it with `false`.
//
// Other screen families open it by the route Routes::substratDetail
// (Routes::substratDetailArguments).
class SubstratDetailScreen : public ScreenPage
{
    Q_OBJECT

public:
    // At this window width and below, the percentage field stands under the name.
    static constexpr int kNarrowMaxWidth = 600;

    SubstratDetailScreen(const Travail &travail, const TacheType &tacheType, const QString &bonsaiUuid,
                         QWidget *parent = nullptr);

    // Reads the substrates and the work's lines again; typed values not saved are lost.
    void loadData();
    void saveComposition();
    void applyToBonsai();
    // Opens the "Nouveau substrat" dialog.
    void addSubstrat();

    QLineEdit *fieldFor(const QString &substratUuid) const { return m_fields.value(substratUuid); }
    const QList<TravauxSubstrat> &deletedLines() const { return m_deletedLines; }
    bool isNarrow() const { return m_narrow; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void applyWidth();
    // Writes the typed mix, with the tree's text (SubstratService::saveMix);
    // none (with a message) when nothing could be written.
    std::optional<SubstratService::MixSaved> persistComposition(bool apply);
    void finish();

    Travail m_travail;
    TacheType m_tacheType;
    QString m_bonsaiUuid;
    QList<Substrat> m_substrats;
    QList<TravauxSubstrat> m_deletedLines;
    QHash<QString, QLineEdit *> m_fields;
    QList<QBoxLayout *> m_cardLayouts;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    bool m_narrow = false;
    bool m_done = false;
};

} // namespace ormelune
