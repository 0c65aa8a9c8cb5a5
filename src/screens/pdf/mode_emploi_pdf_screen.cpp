/*
 * Builds a fixed help page in French out of small helper functions. Each section is written as a
 * list of items, either a text or a gap, which one helper turns into a card; a second helper makes
 * the tinted boxes that add a remark to the section before them. The constructor stacks these
 * cards in one column inside a scroll area, in reading order, and sets the distances between them
 * by hand. Nothing is read from the editor, so the text has to be updated here whenever the editor
 * changes.
 */
#include "screens/pdf/mode_emploi_pdf_screen.h"
#include "widgets/app_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ormelune {

namespace {

// One item of a section card: a text (bold or not) or an empty gap.
struct Item
{
    // Not shown when space is above 0: sectionCard() tests the gap first, so an item is a text or
    // a gap and cannot be both.
    QString text;
    bool bold = false;
    int space = 0; // > 0: an empty gap of that many pixels
};

// Takes a QString, but the lists below also pass plain literals: QString's implicit constructor
// reads them as UTF-8, which keeps bullets and accents intact as long as this source is saved in
// UTF-8.
Item t(const QString &text)
{
    return {text, false, 0};
}
Item b(const QString &text)
{
    return {text, true, 0};
}
// sectionCard() puts 4 pixels between neighbouring items, gaps included, so the result is larger
// than px: between two texts, sp(10) gives 4 + 10 + 4 = 18 pixels.
Item sp(int px)
{
    return {{}, false, px};
}

// Makes a wrapping label without a parent; the layout it is added to hands it to the widget that
// owns that layout. A pixels value of 0 keeps the default font size, and an invalid colour, which
// is what the default argument is, keeps the default text colour.
QLabel *textLabel(const QString &text, int pixels, bool bold, const QColor &color = {})
{
    // The text format stays at QLabel's AutoText, so a text that looks like HTML would be shown as
    // rich text; none of the present ones does.
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont f = label->font();
    if (pixels > 0)
        f.setPixelSize(pixels);
    f.setBold(bold);
    label->setFont(f);
    // The colour goes through a style sheet, and name() writes it as #rrggbb, so an alpha value in
    // it would be lost.
    if (color.isValid())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return label;
}

// The items go below the heading in list order. The returned card has no parent until the caller
// adds it to a layout.
QWidget *sectionCard(const QString &icon, const QString &title, const QList<Item> &items)
{
    auto *card = new QFrame;
    // A dynamic property, which a Qt style sheet can match; the frame gets no look of its own
    // here.
    card->setProperty("card", true);
    auto *l = new QVBoxLayout(card);
    l->setContentsMargins(16, 14, 16, 14);
    l->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setSpacing(AppTheme::kGap);
    // The icon keeps its own width at the top while the title takes the rest, so a title that
    // wraps onto a second line leaves the icon level with the first.
    head->addWidget(textLabel(icon, 17, false), 0, Qt::AlignTop);
    head->addWidget(textLabel(title, 17, true), 1);
    l->addLayout(head);
    l->addSpacing(10);
    for (int i = 0; i < items.size(); ++i) {
        // No distance before the first item: the 10 pixels under the heading already separate it.
        if (i > 0)
            l->addSpacing(4);
        const Item &item = items.at(i);
        if (item.space > 0)
            l->addSpacing(item.space);
        else
            l->addWidget(textLabel(item.text, 0, item.bold));
    }
    return card;
}

// Icon and title take the full colour, the body keeps the default one. The body is a single label,
// so its paragraphs are parted by line breaks in the string and not by Item gaps.
QWidget *infoCard(const QColor &color, const QString &icon, const QString &title, const QString &text)
{
    auto *box = new QFrame;
    box->setObjectName("infoCard");
    QColor tint = color;
    // Alpha 20 of 255 is about 8 %, which leaves the fill pale, while the border uses color.name()
    // and stays opaque.
    tint.setAlpha(20);
    // The #infoCard selector keeps the rule to the frame itself. Without it the background and
    // border would also reach the labels inside, since a Qt style sheet cascades to child widgets.
    box->setStyleSheet(QStringLiteral("#infoCard { background: rgba(%1,%2,%3,%4); border: 1px solid %5;"
                                      " border-radius: 12px; }")
                           .arg(tint.red())
                           .arg(tint.green())
                           .arg(tint.blue())
                           .arg(tint.alpha())
                           .arg(color.name()));
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(14, 12, 14, 12);
    l->addWidget(textLabel(icon, 16, false, color), 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(0);
    col->addWidget(textLabel(title, 0, true, color));
    col->addSpacing(6);
    col->addWidget(textLabel(text, 0, false));
    l->addLayout(col, 1);
    return box;
}

} // namespace

// The column is filled from top to bottom in a plain widget that gets its scroll area only at the
// end. The numbers in the section titles are part of the strings, so adding or moving a section
// means renumbering the ones after it.
ModeEmploiPdfScreen::ModeEmploiPdfScreen(QWidget *parent)
    : ScreenPage(QStringLiteral("Mode d’emploi – PDF d’un bonsaï"), parent)
{
    setObjectName("modeEmploiPdfScreen");
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(AppTheme::kPageMargin, AppTheme::kPageMargin, AppTheme::kPageMargin, AppTheme::kPageMargin);
    // With the layout's own spacing at 0, each distance is an explicit addSpacing(): 16 pixels
    // before a section that follows another card, 12 before an info card that belongs to the
    // section above, 20 before the first section and after the last.
    l->setSpacing(0);
    const QColor darkGrey = AppTheme::textSecondary;

    l->addWidget(textLabel(QStringLiteral("📄 PDF personnalisé d’un bonsaï"), 22, true));
    l->addSpacing(6);
    l->addWidget(
        textLabel(QStringLiteral("Notice d’utilisation (version actuelle de l’application)"), 13, false, darkGrey));
    l->addSpacing(20);

    l->addWidget(sectionCard(QStringLiteral("▶"), QStringLiteral("1) Ouvrir l’éditeur PDF"),
                             {b("Chemin actuel :"), sp(6), t("• Réglages"), t("• PDF personnalisé"),
                              t("• Choisir un bonsaï (recherche possible)"),
                              t(QStringLiteral("• L’éditeur PDF s’ouvre pour ce bonsaï")), sp(10),
                              t("💡 Astuce : le choix du bonsaï peut se faire via une recherche dans la liste.")}));
    l->addSpacing(16);
    // Lines joined with \n form a single label and follow each other at normal line height;
    // separate t() items would stand 4 pixels further apart.
    l->addWidget(sectionCard(
        QStringLiteral("▤"), "2) Logique générale : préréglage global + réglages par bonsaï",
        {b("Le système PDF fonctionne avec deux niveaux de réglages :"), sp(10),
         t("A. Préréglage global (réutilisable)"),
         t("• style (polices, couleurs, densité, tailles)\n• options de couverture\n• layout de couverture\n"
           "• mode de tri / ordre (selon préréglage et options)"),
         sp(10), t("B. Réglages spécifiques au bonsaï"),
         t("• interventions sélectionnées\n• ordre personnalisé (si utilisé)\n"
           "• gestion des photos PDF par intervention (ordre + Avant/Après/Masquer)"),
         sp(10),
         t(QStringLiteral("✅ Cela permet d’utiliser un même style global, tout en gardant des choix différents selon "
                          "chaque bonsaï."))}));
    l->addSpacing(16);
    // The four tab names return in the titles of sections 4 to 7, and two of them in section 10,
    // so a renamed tab must be changed in each of those places.
    l->addWidget(sectionCard(QStringLiteral("▭"), QStringLiteral("3) Onglets de l’éditeur PDF (vue générale)"),
                             {t(QStringLiteral("L’éditeur est organisé en plusieurs onglets :")), sp(8),
                              t("• Couverture"), t("• Interventions"), t("• Ordre"), t("• Style"), sp(10),
                              t(QStringLiteral("En bas de l’écran : actions d’aperçu / export + informations de "
                                               "sélection."))}));
    l->addSpacing(16);
    l->addWidget(sectionCard(
        QStringLiteral("🖼"), "4) Onglet Couverture",
        {b("Cet onglet sert à préparer la page de couverture du PDF."), sp(8), t("Vous pouvez notamment régler :"),
         sp(6), t("• Titre de couverture"), t("• Affichage de la photo principale"),
         t("• Affichage des faces (gauche, droite, arrière, nebari)"), t("• Affichage du nom des faces"),
         t("• Affichage des infos du bonsaï"), t("• Affichage des notes du bonsaï"),
         t("• Affichage du pot / infos pot (si un pot est lié)"), sp(10),
         t(QStringLiteral(
             "⚠️ Les options liées au pot dépendent de la présence d’un pot associé au bonsaï."))}));
    l->addSpacing(12);
    l->addWidget(infoCard(AppTheme::violet, QStringLiteral("▦"), "Éditeur de layout de couverture",
                          QStringLiteral("Le bouton d’édition du layout ouvre un éditeur visuel pour organiser les "
                                         "blocs de la couverture (infos, photos, faces, pot, titre, etc.).\n\n"
                                         "Vous pouvez ajuster la structure (lignes/colonnes/grille selon les outils "
                                         "disponibles), les proportions et l’occupation des zones, puis revenir dans "
                                         "l’éditeur PDF pour continuer.")));
    l->addSpacing(16);
    l->addWidget(sectionCard(
        QStringLiteral("☑"), "5) Onglet Interventions",
        {b("Cet onglet sert à choisir quelles interventions (travaux) seront incluses dans le PDF."), sp(8),
         t("Fonctions principales :"), sp(6), t("• Liste des interventions avec sélection (cocher / décocher)"),
         t("• Filtres (recherche, catégorie, période, etc. selon les options affichées)"),
         t("• Sélection rapide (ex. tout cocher / tout décocher)"), sp(10),
         t("💡 Conseil : ne sélectionnez que les interventions utiles pour garder un PDF lisible.")}));
    l->addSpacing(12);
    // Of the four states listed first, Masquer is not among the results below it; section 10 takes
    // it up as a reason for a photo missing from the PDF.
    l->addWidget(
        infoCard(AppTheme::teal, QStringLiteral("❏"), "Photos PDF par intervention",
                 QStringLiteral(
                     "Depuis l’onglet Interventions, vous pouvez gérer les photos associées à une intervention pour le "
                     "PDF :\n\n• ordre des photos\n• statut : sans tag / Avant / Après / Masquer\n"
                     "• réinitialisation au mode par défaut\n\nDans le PDF généré :\n"
                     "• photos sans tag → affichées sans label\n"
                     "• photos taguées « Avant » → section « Avant »\n"
                     "• photos taguées « Après » → section « Après »\n\n"
                     "✅ Cela permet de construire de vrais avant/après dans le PDF, sans modifier les photos "
                     "originales de l’intervention.")));
    l->addSpacing(16);
    l->addWidget(
        sectionCard(QStringLiteral("⇅"), "6) Onglet Ordre",
                    {b(QStringLiteral("Cet onglet règle l’ordre d’affichage des interventions dans le PDF.")), sp(8),
                     t("Selon la configuration disponible, vous pouvez utiliser :"), sp(6),
                     t("• tri chronologique (ancien → récent ou récent → ancien)"), t("• ordre personnalisé"),
                     t(QStringLiteral("• autres modes d’ordre si proposés dans votre éditeur")), sp(10),
                     t(QStringLiteral("En mode personnalisé, l’ordre est conservé dans les réglages du bonsaï."))}));
    l->addSpacing(16);
    // The density words are those of the style tab's menu.
    l->addWidget(sectionCard(
        QStringLiteral("🎨"), "7) Onglet Style",
        {b("Cet onglet regroupe les réglages visuels du PDF."), sp(8),
         t("Vous pouvez y régler (selon version actuelle) :"), sp(6), t("• couleur des titres"),
         t("• police des titres (polices intégrées)"), t("• police du texte (polices intégrées)"),
         t("• densité (Compact / Normal / Large)"), t("• taille des titres"), t("• taille du texte"), sp(10),
         t(QStringLiteral("✅ Ces réglages sont très utiles pour adapter le rendu : plus compact, plus aéré, plus "
                          "lisible, plus « expo »."))}));
    l->addSpacing(12);
    l->addWidget(infoCard(AppTheme::warning, QStringLiteral("💾"), "Préréglages (styles réutilisables)",
                          QStringLiteral("Le système de préréglages permet de sauvegarder et réutiliser des "
                                         "configurations globales PDF (style, couverture, layout, etc. selon la "
                                         "configuration enregistrée).\n\nLes sélections d’interventions et réglages "
                                         "spécifiques à un bonsaï restent gérés séparément (réglages par bonsaï).")));
    l->addSpacing(16);
    l->addWidget(sectionCard(
        QStringLiteral("👁"), QStringLiteral("8) Aperçu et export"),
        {b(QStringLiteral("Avant d’exporter, utilisez l’aperçu pour vérifier :")), sp(6), t("• la couverture"),
         t(QStringLiteral("• l’ordre des interventions")), t("• les photos sélectionnées"),
         t("• les textes / commentaires visibles"), t("• la lisibilité générale (densité / tailles / style)"), sp(10),
         t(QStringLiteral("Ensuite, vous pouvez lancer l’export PDF final.")), sp(8),
         t(QStringLiteral("💡 Dans une petite fenêtre, l’aperçu peut paraître réduit. Le PDF exporté reste au format "
                          "d’impression prévu."))}));
    l->addSpacing(16);
    l->addWidget(sectionCard(
        QStringLiteral("💡"), "9) Conseils pratiques (pour un beau PDF)",
        {t(QStringLiteral("• Utilisez des types d’intervention cohérents")),
         t(QStringLiteral("• Sélectionnez des interventions utiles (évitez de tout mettre)")),
         t("• Mettez des commentaires courts mais parlants"),
         t("• Utilisez les photos Avant / Après pour les étapes importantes"),
         t(QStringLiteral("• Vérifiez l’ordre des photos de rempotage / taille / mise en forme")),
         t("• Ajustez la densité si le rendu est trop chargé"),
         t(QStringLiteral("• Gardez un préréglage « exposition » et un préréglage « historique complet »"))}));
    l->addSpacing(16);
    // The density word Large quoted in the last answer is the one listed in section 7; the two
    // have to change together.
    l->addWidget(sectionCard(
        QStringLiteral("🔧"), QStringLiteral("10) Dépannage rapide"),
        {t(QStringLiteral("Une info n’apparaît pas ?")),
         t(QStringLiteral("→ Vérifiez qu’elle est bien renseignée (bonsaï / pot / intervention).")), sp(8),
         t("Une section semble vide ?"),
         t("→ Vérifiez les options activées dans les onglets Couverture / Interventions."), sp(8),
         t(QStringLiteral("Une photo n’apparaît pas dans le PDF ?")),
         t(QStringLiteral("→ Vérifiez qu’elle n’est pas masquée dans les réglages photo PDF de l’intervention.")),
         sp(8), t("Le rendu semble trop serré ?"),
         t("→ Passez en densité « Large » ou ajustez les tailles / la mise en page.")}));
    l->addSpacing(20);
    auto *closing = textLabel(QStringLiteral("Cette notice est prévue pour suivre l’évolution du système PDF.\n"), 13,
                              false, darkGrey);
    closing->setAlignment(Qt::AlignCenter);
    l->addWidget(closing);
    l->addSpacing(24);
    // When the window is taller than the guide, this stretch takes the extra height, which would
    // otherwise be shared out among the cards.
    l->addStretch();

    auto *area = new QScrollArea;
    area->setObjectName("modeEmploiPdfScroll");
    // The content follows the viewport's width, so the labels wrap to the window and the guide
    // scrolls by height.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // Done once the layout is filled. The scroll area becomes the owner of the content and deletes
    // it with itself.
    area->setWidget(content);
    auto *outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
}

} // namespace ormelune
