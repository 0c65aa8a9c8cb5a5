#pragma once

#include "models/pot.h"
#include "models/tache_type.h"
#include "models/travail.h"

#include <QString>
#include <QVariantMap>
#include <functional>

namespace ormelune {

// The pages screens open on one another through the navigator
// (Navigator::pushNamed), with the names of their arguments. Only the shell
// builds these pages, so a screen never needs another family's headers.
// Records travel whole as QVariant::fromValue(record), so a page opened by
// name shows exactly what the caller had in hand.
namespace Routes {

inline const QString settings = QStringLiteral("/settings");              // the settings hub
inline const QString storage = QStringLiteral("/storage");                // where the collection lives
inline const QString calendar = QStringLiteral("/calendar");              // bonsaiUuid (text), focusDate (date-time)
inline const QString bonsai = QStringLiteral("/bonsai");                  // bonsai (Bonsai): the tree's page
inline const QString espece = QStringLiteral("/espece");                  // espece (Espece): the species sheet
inline const QString especes = QStringLiteral("/especes");                // the species list
inline const QString groupEntry = QStringLiteral("/group-entry");         // groupUuid (text, optional)
inline const QString library = QStringLiteral("/library");                // the library
inline const QString documentReader = QStringLiteral("/document-reader"); // document (BiblioDocument), path, page
inline const QString substratDetail = QStringLiteral("/substrat-detail"); // travail, tacheType, bonsaiUuid
inline const QString careHistory = QStringLiteral("/care-history");       // bonsai (Bonsai)
inline const QString applyProgramme = QStringLiteral("/apply-programme"); // bonsai (Bonsai)
inline const QString reminders = QStringLiteral("/reminders");            // highlightId (text, optional)
inline const QString plannedWorks = QStringLiteral("/planned-works");     // bonsaiUuid (text, optional)
inline const QString newPot = QStringLiteral("/pot-form");                // onPotSaved (PotSaved, optional)
inline const QString substrats = QStringLiteral("/substrats");
inline const QString tacheTypes = QStringLiteral("/tache-types");
inline const QString programmes = QStringLiteral("/programmes");
inline const QString transferHelp = QStringLiteral("/transfer-help");
inline const QString packImport = QStringLiteral("/pack-import");
inline const QString pdfGuide = QStringLiteral("/pdf-guide");
inline const QString pdfEditor = QStringLiteral("/pdf-editor");   // bonsaiUuid (text)
inline const QString pdfPreview = QStringLiteral("/pdf-preview"); // bytes (QByteArray), title (text)
inline const QString audit = QStringLiteral("/audit");
inline const QString deletionLog = QStringLiteral("/deletion-log");
inline const QString importReports = QStringLiteral("/import-reports");

// Argument names.
inline const QString argBonsai = QStringLiteral("bonsai");
inline const QString argBonsaiUuid = QStringLiteral("bonsaiUuid");
inline const QString argFocusDate = QStringLiteral("focusDate");
inline const QString argEspece = QStringLiteral("espece");
inline const QString argGroupUuid = QStringLiteral("groupUuid");
inline const QString argDocument = QStringLiteral("document");
inline const QString argPath = QStringLiteral("path");
inline const QString argPage = QStringLiteral("page");
inline const QString argTravail = QStringLiteral("travail");
inline const QString argTacheType = QStringLiteral("tacheType");
inline const QString argHighlightId = QStringLiteral("highlightId");
inline const QString argOnPotSaved = QStringLiteral("onPotSaved");
inline const QString argBytes = QStringLiteral("bytes");
inline const QString argTitle = QStringLiteral("title");

// The arguments of substratDetail: the substrate of `travail`, a work of
// type `tacheType` on the tree `bonsaiUuid`.
inline QVariantMap substratDetailArguments(const Travail &travail, const TacheType &tacheType,
                                           const QString &bonsaiUuid)
{
    return {{argTravail, QVariant::fromValue(travail)},
            {argTacheType, QVariant::fromValue(tacheType)},
            {argBonsaiUuid, bonsaiUuid}};
}

// Told the pot the form saved, before the form is popped.
using PotSaved = std::function<void(const Pot &pot)>;

} // namespace Routes

} // namespace ormelune
