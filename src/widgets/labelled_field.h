#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace ormelune {

// One field of an entry form: its label above, the editor, and under it the
// field's error (red, shown only while there is one).
//
// Usage:
//   auto *name = new QLineEdit;
//   auto *field = new LabelledField(QStringLiteral("Nom du pot"), name, this);
//   field->setError(QStringLiteral("Nom requis"));   // setError({}) hides it
class LabelledField : public QWidget
{
    Q_OBJECT

public:
    LabelledField(const QString &label, QWidget *editor, QWidget *parent = nullptr);

    QWidget *editor() const { return m_editor; }
    void setError(const QString &text);
    QString error() const;

private:
    QWidget *m_editor = nullptr;
    QLabel *m_error = nullptr;
};

} // namespace ormelune
