#pragma once

#include <QString>

namespace ormelune {

// Why a PDF could not be opened, as the page-drawing helper tells it.
enum class PdfOpenError
{
    None,
    NotFound,  // no readable file at that path
    NotPdf,    // cannot be opened and no PDF header is near its start
    Damaged,   // looks like a PDF but cannot be read
    Encrypted, // needs a password we do not have
};

// A French sentence for it, fit to show to the user after the caller's own
// prefix; empty for None.
inline QString pdfOpenErrorText(PdfOpenError error)
{
    switch (error) {
    case PdfOpenError::None: return {};
    case PdfOpenError::NotFound: return QStringLiteral("Le fichier PDF est introuvable ou illisible.");
    case PdfOpenError::NotPdf: return QStringLiteral("Ce fichier n’est pas un PDF.");
    case PdfOpenError::Damaged: return QStringLiteral("Ce PDF est endommagé et ne peut pas être lu.");
    case PdfOpenError::Encrypted: return QStringLiteral("Ce PDF est protégé par un mot de passe.");
    }
    return {};
}

} // namespace ormelune
