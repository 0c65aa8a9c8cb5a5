#pragma once

#include "models/bonsai_culture_template.h"
#include "models/culture_template.h"
#include "widgets/screen_page.h"

#include <QIcon>
#include <QList>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace ormelune {

class OverlayDialog;

// The care programmes, one card each: the way to create, edit, apply and
// delete a programme and to see and unlink the trees that follow it.
class CultureTemplatesScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit CultureTemplatesScreen(QWidget *parent = nullptr);

    const QList<CultureTemplate> &templates() const { return m_templates; }
    // The linked-trees sheet shown now, if any.
    OverlayDialog *linkedSheet() const;

    void loadTemplates();
    void openEditor(const std::optional<CultureTemplate> &programme);
    void applyTemplate(const CultureTemplate &programme);
    void showLinkedBonsais(const CultureTemplate &programme);
    void deleteTemplate(const CultureTemplate &programme);
    void deleteTemplateConfirmed(const CultureTemplate &programme);

private:
    QWidget *buildEmpty();
    QWidget *buildCard(const CultureTemplate &programme);
    static QLabel *makePill(const QString &text, const QColor &color);
    void confirmUnlinkFromTemplate(OverlayDialog *sheet, const BonsaiCultureTemplate &link, const QString &name);
    void unlinkFromTemplate(const BonsaiCultureTemplate &link, const QString &name,
                            const QPointer<OverlayDialog> &guard);

    QList<CultureTemplate> m_templates;
    QList<QIcon> m_menuMarks;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_cards = nullptr;
};

} // namespace ormelune
