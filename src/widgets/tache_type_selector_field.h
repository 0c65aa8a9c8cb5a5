#pragma once

#include "models/tache_type.h"

#include <QFrame>
#include <functional>
#include <optional>

class QLabel;

namespace ormelune {

// The task-type field of the work dialogs: its caption, the type shown (or
// "Choisir un type…") with its category, and a magnifier. A click
// anywhere on it, Space or Return run `onClick` with no text; a letter typed
// on it runs it with that letter, so the picker opens already searching it.
class TacheTypeSelectorField : public QFrame
{
    Q_OBJECT

public:
    using OnClick = std::function<void(const QString &typed)>;
    TacheTypeSelectorField(const QString &caption, OnClick onClick, QWidget *parent = nullptr);
    void setOnClick(OnClick onClick) { m_onClick = std::move(onClick); }
    void setShown(const std::optional<TacheType> &type);
    QString shownText() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    OnClick m_onClick;
    QLabel *m_name = nullptr;
    QLabel *m_category = nullptr;
};

} // namespace ormelune
