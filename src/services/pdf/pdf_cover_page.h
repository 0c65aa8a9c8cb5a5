#pragma once

#include "models/pdf_config.h"
#include "services/pdf/pdf_layout_engine.h"
#include "services/pdf/pdf_sheet_style.h"

#include <QString>
#include <memory>
#include <optional>

namespace ormelune {

// What the cover page shows of a tree, its pot and its photos; texts are
// empty when the value is absent.
struct PdfCoverData
{
    QString nom = QStringLiteral("Bonsaï");
    QString espece;
    QString notes;
    QString age;
    QString diametre;
    QString hauteur;
    QString largeur;

    bool hasPot = false;
    QString potNom;
    QString potForme;
    QString potTaille;
    QString potCouleur;
    QString potMateriau;
    QString potNotes;
    std::optional<PdfPicture> potPhoto;

    std::optional<PdfPicture> cover;
    std::optional<PdfPicture> gauche;
    std::optional<PdfPicture> droite;
    std::optional<PdfPicture> arriere;
    std::optional<PdfPicture> nebari;

    PdfCoverOptions options;
    QString coverTitle;
};

// The cover page drawn from the layout tree: hidden or empty blocks vanish
// and their siblings take their space.
class PdfCoverPage : public std::enable_shared_from_this<PdfCoverPage>
{
public:
    PdfCoverPage(const PdfCoverData &data, const PdfSheetStyle &style) : m_data(data), m_style(style) { }

    // Margin of the cover page, and inner space around its blocks, in points.
    static constexpr double kPageMargin = 6;

    // The page content, to be painted inside the page margins of
    // spC(kPageMargin).
    // The elements keep the page's data alive until they are painted.
    static PdfElementPtr build(const PdfLayoutNode &layout, const PdfCoverData &data, const PdfSheetStyle &style);

    bool nodeVisible(const PdfLayoutNode &node, int depth = 0) const;
    bool blockVisible(PdfBlockId id) const;

    // Lines of notes a width holds at a text size, 0 to 6.
    static int estimateWrappedLines(const QString &notes, double width, double size);

private:
    PdfElementPtr renderNode(const PdfLayoutNode &node, int depth) const;
    PdfElementPtr grid(const PdfLayoutNode &node, int depth, QSizeF size) const;
    PdfElementPtr block(PdfBlockId id) const;
    PdfElementPtr frame(PdfElementPtr child, double pad = 6) const;
    PdfElementPtr bonsaiInfo(QSizeF content) const;
    PdfElementPtr facesGrid(QSizeF content) const;
    PdfElementPtr potInfo(QSizeF content) const;
    PdfElementPtr lines(const QStringList &lines, double size) const;
    PdfElementPtr halves(PdfElementPtr left, PdfElementPtr right) const;
    PdfElementPtr notesPart(double size) const;
    bool notesShown() const;
    QStringList bonsaiLines() const;
    QStringList potLines() const;
    QList<QPair<QString, PdfPicture>> faces() const;

    PdfCoverData m_data;
    PdfSheetStyle m_style;
};

} // namespace ormelune
