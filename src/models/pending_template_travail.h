#pragma once

#include <QString>
#include <QTypeInfo>
#include <optional>

namespace ormelune {

// A programme day that still has works not done, as group entry lists it:
// its day group, the planned date of its earliest work, that work's
// programme, and how many of its works wait and for how many trees (two
// steps on one day give a tree two works). What the row lacks (a step or a
// programme gone) is empty or none.
struct PendingTemplateDay
{
    QString groupUuid;
    qint64 plannedDate = 0;
    QString templateUuid;
    std::optional<QString> templateNom;
    std::optional<QString> templateCouleur;
    qint64 works = 0;
    qint64 trees = 0;
};

// A programme work not done yet of one such day: the work, its task type's
// label (none when the type is gone) and its tree (none when the tree is
// gone).
struct PendingTemplateTravail
{
    QString travailUuid;
    QString bonsaiUuid;
    std::optional<QString> tacheLibelle;
    QString bonsaiNom;
    std::optional<QString> bonsaiEspece;
    std::optional<QString> coverPhotoPath;
    std::optional<QString> travailCommentaire;
};

} // namespace ormelune

// Hundreds of days and thousands of works are read at once: the lists grow
// by moving their memory.
Q_DECLARE_TYPEINFO(ormelune::PendingTemplateDay, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(ormelune::PendingTemplateTravail, Q_RELOCATABLE_TYPE);
