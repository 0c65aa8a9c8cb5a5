#pragma once

#include "models/audit_report.h"

#include <QFrame>
#include <QList>
#include <functional>

class QLabel;

namespace ormelune {

// A finding with its photographs, collapsed until the grower opens it; the
// thumbnails are only made (and decoded) once it is opened.
class CollapsiblePhotoGrid : public QFrame
{
public:
    CollapsiblePhotoGrid(const AuditIssue &issue, std::function<void(const QString &uuid)> deletePhoto,
                         std::function<void()> keepFive, QWidget *parent);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

private:
    void showArrow();
    void fillBody();

    QList<AuditPhoto> m_photos;
    std::function<void(const QString &)> m_delete;
    QLabel *m_arrow = nullptr;
    QWidget *m_body = nullptr;
    bool m_expanded = false;
};

} // namespace ormelune
