#pragma once

#include "widgets/overlay_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ormelune {

class BoundedLineEdit;

// A centred in-window dialog for the entry forms and questions of the
// substrate and task-type screens: a title, a scrolling content column and a
// row of buttons at the bottom right. Buttons do not close the dialog by
// themselves: the caller decides (a form may stay open on a refused value).
// The raised button is the one that stores: Return in a field and Ctrl+S
// press it.
//
// Usage:
//   auto *d = new EntryDialog(this, QStringLiteral("Nouveau substrat"));
//   QLineEdit *name = d->addField(QStringLiteral("Nom du substrat"), "nameField");
//   d->addButton(QStringLiteral("Annuler"), "cancelButton", EntryDialog::Style::Flat, [d] { d->reject(); });
//   d->addButton(QStringLiteral("Ajouter"), "okButton", EntryDialog::Style::Raised, [d] { d->accept(); });
//   connect(d, &QDialog::finished, this, [](int r) { … });
//   d->open();
class EntryDialog : public OverlayDialog
{
    Q_OBJECT

public:
    enum class Style
    {
        Flat,
        Raised,
        Danger
    };

    EntryDialog(QWidget *context, const QString &title, int preferredWidth = 460);

    QVBoxLayout *content() const { return m_content; }
    QWidget *contentWidget() const { return m_contentWidget; }
    // A labelled one-line field added to the content.
    QLineEdit *addField(const QString &label, const QString &objectName, const QString &text = {});
    // The same for a grower's text stored in a column with a bound
    // (TextBounds): the field takes no more, and keeps a longer stored text
    // whole. Read it with value().
    BoundedLineEdit *addBoundedField(const QString &label, const QString &objectName, int bound,
                                     const QString &text = {});
    // A word-wrapped plain text added to the content.
    QLabel *addText(const QString &text, const QString &objectName = {});
    QPushButton *addButton(const QString &text, const QString &objectName, Style style,
                           const std::function<void()> &onClick);
    // Sizes the card again after its content grew or shrank.
    void refit();

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // `field` under its caption, which names it for a screen reader.
    void addCaptioned(const QString &label, QWidget *field, const QString &objectName);

    PanelSizer m_fit;
    bool m_refitQueued = false;
    QVBoxLayout *m_content = nullptr;
    QWidget *m_contentWidget = nullptr;
    QWidget *m_scroll = nullptr;
    QWidget *m_buttons = nullptr;
};

} // namespace ormelune
