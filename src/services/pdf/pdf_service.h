#pragma once

#include "models/pdf_config.h"
#include "services/pdf/pdf_cover_page.h"
#include "services/pdf/pdf_layout_engine.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace ormelune {

// One intervention card of a sheet.
struct TravailPdf
{
    QString uuid;
    QDateTime plannedDate;
    std::optional<QDateTime> doneDate;
    bool done = false;
    QString categorie;
    QString libelle;
    QString commentaire;
    std::vector<PdfPicture> normal;
    std::vector<PdfPicture> before;
    std::vector<PdfPicture> after;
    std::optional<PdfTravailPhotoBlock> opt;

    // The done date of a done intervention, else the planned date.
    QDateTime date() const;
};

// The PDF sheet of one tree: a cover page drawn from the cover layout tree,
// then one card per selected done intervention with its photos, on A4.
// Safe to call from a worker thread (the database connection is serialised).
namespace PdfService {

using Progress = std::function<void(double)>;

// The sheet's bytes. `stable` writes every text in a built-in sans-serif
// and uses smaller pictures; `onlyCover` builds the cover page alone.
// Throws AppError "Ce bonsaï n’existe plus dans la collection" for an unknown tree and
// when a font file cannot be read.
QByteArray generateBonsaiPdfCustomBytes(const QString &bonsaiUuid, const PdfConfig &config, bool stable,
                                        bool onlyCover = false, const Progress &progress = {});
// Writes the full sheet into the exports folder as
// bonsai_<id8>_<slug>_expo_<time>.pdf (whole or not at all) and returns
// its absolute path.
QString exportBonsaiPdfCustomToExports(const QString &bonsaiUuid, const PdfConfig &config,
                                       const Progress &progress = {});

// What the cover page of the tree has to show with these settings, its
// pictures found but not decoded: enough to tell which blocks are drawn
// (PdfCoverPage::nodeVisible). Throws as the generation does for an unknown
// tree.
PdfCoverData coverOutline(const QString &bonsaiUuid, const PdfConfig &config);

// "acquisition", "mise_en_forme", "rempotage", "entretien", "sante",
// "divers", or the cleaned text itself.
QString normalizeCategorie(const QString &categorie);
// Orders the cards as the settings' sort mode says (stable for ties).
void sortTravaux(std::vector<TravailPdf> &cards, const PdfConfig &config);
// The file name of an export at `now`.
QString exportFileName(const QString &bonsaiUuid, const QString &nom, const QDateTime &now);
QString slugOf(const QString &nom);

} // namespace PdfService

} // namespace ormelune
