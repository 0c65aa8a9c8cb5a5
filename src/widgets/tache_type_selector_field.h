#pragma once

#include "models/tache_type.h"

#include <QFrame>
#include <functional>
#include <optional>

class QLabel;

namespace ormelune {

// The task-type field of the work dialogs: its caption, the type shown (or
// "Choisir un type…") with its category, and a magnifier. A click
// anywhere on it runs `onClick`.
class TacheTypeSelectorField : public QFrame
{
    Q_OBJECT

public:
    TacheTypeSelectorField(const QString &caption, std::function<void()> onClick, QWidget *parent = nullptr);
    void setOnClick(std::function<void()> onClick) { m_onClick = std::move(onClick); }
    void setShown(const std::optional<TacheType> &type);
    QString shownText() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onClick;
    QLabel *m_name = nullptr;
    QLabel *m_category = nullptr;
};

} // namespace ormelune
