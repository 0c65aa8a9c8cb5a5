#pragma once

#include <QString>
#include <QTypeInfo>
#include <optional>

namespace ormelune {

// A programme work not done yet, as group entry lists it: the work, its day
// group, its step's programme and its tree. What the row lacks (a step, a
// programme or a tree gone) is empty or none.
struct PendingTemplateTravail
{
    QString travailUuid;
    qint64 plannedDate = 0;
    QString groupUuid;
    QString templateUuid;
    std::optional<QString> templateNom;
    std::optional<QString> templateCouleur;
    QString bonsaiNom;
    std::optional<QString> bonsaiEspece;
    std::optional<QString> coverPhotoPath;
    std::optional<QString> travailCommentaire;
};

} // namespace ormelune

// Tens of thousands are read at once: the list grows by moving its memory.
Q_DECLARE_TYPEINFO(ormelune::PendingTemplateTravail, Q_RELOCATABLE_TYPE);
