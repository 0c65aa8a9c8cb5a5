#pragma once

#include <QMargins>
#include <QWidget>

class QAction;
class QLineEdit;

namespace ormelune {

// The search field at the top of a list: a magnifier in front, a cross at
// the end while there is text. Every edit by the user emits `changed` with
// the new text; the cross empties the text, emits `changed("")` and then
// `cleared`. Text set by the caller (setText) shows and hides the cross but
// emits nothing, so a screen restoring its query does not search twice.
//
// Usage:
//   auto *search = new SearchBarField(QStringLiteral("Rechercher un bonsaï"), {12, 12, 12, 0}, this);
//   search->setObjectName("bonsaiSearch");
//   connect(search, &SearchBarField::changed, this, &MyScreen::filter);
//   layout->addWidget(search);
class SearchBarField : public QWidget
{
    Q_OBJECT

public:
    explicit SearchBarField(const QString &hintText, const QMargins &margins = QMargins(12, 12, 12, 12),
                            QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }
    // The cross; its button is visible only while there is text.
    QAction *clearAction() const { return m_clear; }
    QWidget *clearButton() const;

Q_SIGNALS:
    void changed(const QString &text);
    void cleared();

private:
    QLineEdit *m_edit = nullptr;
    QAction *m_clear = nullptr;
};

} // namespace ormelune
