/*
 * Builds a long help page from fixed French text and lets the keyboard scroll it. The constructor
 * makes one column and hands its layout to the add methods in turn, so their call order is the
 * reading order. Those methods fill it with small widgets made by the builders, which start
 * without a parent and gain one when a layout takes them. Once the column is complete, the
 * constructor wraps it in a scroll area, keeps that area in m_scroll and installs the event filter
 * on what Tab can reach inside. Control leaves the page through the two footer buttons.
 */
#include "screens/transfer/aide_transfert_screen.h"

#include "platform/external_opener.h"
#include "utils/maker_info.h"
#include "widgets/app_theme.h"
#include "widgets/line_icons.h"
#include "widgets/snack_bar.h"
#include "widgets/ui_helpers.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ormelune {

namespace {

// Kept as strings because the style sheets below take colours as text through arg().
const QString kTeal = AppTheme::hex(AppTheme::teal);
const QString kDarkGrey = AppTheme::hex(AppTheme::textStrong);

QLabel *textLabel(const QString &text, const QString &style)
{
    // Switching text interaction off also leaves the label without keyboard focus. The constructor
    // relies on this: plain labels are skipped when it looks for widgets that Tab can reach.
    auto *label = UiHelpers::plainLabel(text, nullptr, style);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// Indents a line by `left` pixels.
QWidget *indented(QWidget *w, int left)
{
    // The box has no parent yet; the caller's layout adopts it. Adding `w` to the inner layout
    // makes the box its owner, so deleting the box deletes both.
    auto *box = new QWidget;
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(left, 0, 0, 0);
    l->addWidget(w);
    return box;
}

// "• " and its text, wrapped lines hanging under the text rather than the dot.
QWidget *bulletRow(QLabel *text, int indent, const QString &style)
{
    // Two columns do the hanging indent: the dot keeps its natural width and the text takes the
    // rest, so wrapped lines stay inside the second column. The dot takes the same style as the
    // text so that their sizes match.
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(indent, 0, 0, 0);
    l->setSpacing(6);
    // Without the top alignment the dot would sit halfway down a text of several lines.
    l->addWidget(textLabel(QStringLiteral("•"), style), 0, Qt::AlignTop);
    l->addWidget(text, 1);
    return row;
}

QWidget *divider()
{
    // Sets sections apart. The export section and the footer start without one, so no rule stands
    // directly under the page title.
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(AppTheme::css(QStringLiteral("color: @sand; margin: 10px 0;")));
    return line;
}

QWidget *tintedBox(const QString &name, const QString &ground, const QString &border, const QString &text)
{
    // The selector names the frame by its object name because QLabel is itself a QFrame: a bare
    // QFrame rule would put the same border and ground around the text inside. `name` must
    // therefore be usable as a style sheet id.
    auto *box = new QFrame;
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                           .arg(name, ground, border));
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(12, 10, 12, 10);
    // css() runs first, on the @ names, and arg() fills %1 afterwards. The placeholder has to come
    // through css() unchanged, here and in the other styles built this way.
    l->addWidget(textLabel(
        text,
        AppTheme::css(QStringLiteral("font-size: @fontCaption; color: %1; background: transparent; border: none;"))
            .arg(kDarkGrey)));
    return box;
}

} // namespace

QString AideTransfertScreen::folderTree()
{
    // The order of this list is the order drawn. Several of these names also appear in the prose
    // of the import, export and safety sections, so renaming an entry means changing those texts
    // too.
    const QList<QPair<QString, QString>> entries = {
        {QStringLiteral("ormelune.db"), QStringLiteral("Base de données principale")},
        {QStringLiteral("photos/"), QStringLiteral("Toutes les photos")},
        {QStringLiteral("exports/"),
         QStringLiteral("Fichiers ZIP exportés (complets, modifications ou un seul bonsaï)")},
        {QStringLiteral("import/"), QStringLiteral("Fichiers ZIP à importer")},
        {QStringLiteral("import_reports/"), QStringLiteral("Rapports générés après chaque import")},
        {QStringLiteral("backup_before_import.db"), QStringLiteral("Sauvegarde automatique avant chaque import")},
    };
    // Two fixed lines open the tree; the entries hang one level below the second.
    QString tree = QStringLiteral("Documents/\n└── Ormelune/\n");
    // Names are padded to 29 characters to line up the arrows. "photos/" has 7 and gets 22 spaces,
    // "backup_before_import.db" has 23 and gets 6; with the 8 characters of indent and branch
    // before them, both arrows follow 37 characters. A name longer than 29 is not cut and would
    // push its arrow out of the column.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Only the final entry, index 5 of these six, gets the closing corner; the others get a
        // branch that continues downwards.
        const bool last = i == entries.size() - 1;
        tree += QStringLiteral("    ") + (last ? QStringLiteral("└── ") : QStringLiteral("├── "))
            + entries.at(i).first.leftJustified(29) + QStringLiteral("← ") + entries.at(i).second + QLatin1Char('\n');
    }
    // The text ends with a newline, and addFolderSection() cuts exactly one character off the end.
    // Dropping the newline here would cost the last comment its final letter there.
    return tree;
}

QWidget *AideTransfertScreen::sectionTitle(const QString &text)
{
    // The margins are uneven, 10 above and 4 below, so a title sits closer to the text it
    // introduces than to what precedes it. They come on top of the column's own spacing.
    auto *label = textLabel(
        text, AppTheme::css(QStringLiteral("color: %1; font-size: @fontSectionTitle; font-weight: 600;")).arg(kTeal));
    label->setContentsMargins(0, 10, 0, 4);
    return label;
}

QWidget *AideTransfertScreen::boldBullet(const QString &label, const QString &text)
{
    // Used for both the text and its dot, which bulletRow() styles separately.
    const QString style = AppTheme::css(QStringLiteral("font-size: @fontBody; color: %1;")).arg(kDarkGrey);
    // The label mixes bold and normal text, so it needs rich text and cannot come from
    // textLabel(). Both parts are escaped first: a "<" or "&" in them then shows as a character
    // instead of starting markup. Passing both to one arg() call also keeps a "%2" inside the
    // first part from being replaced.
    auto *l = new QLabel(QStringLiteral("<b>%1</b> %2").arg(label.toHtmlEscaped(), text.toHtmlEscaped()));
    l->setTextFormat(Qt::RichText);
    // Wrapping and interaction are set by hand because this label does not go through textLabel().
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setStyleSheet(style);
    return bulletRow(l, 0, style);
}

QWidget *AideTransfertScreen::bullet(const QString &text)
{
    // No colour is given, unlike in boldBullet(), so the text takes the inherited one. The indent
    // of 12 places these rows further in than the bold ones, which start at 0.
    const QString style = AppTheme::css(QStringLiteral("font-size: @fontBody;"));
    return bulletRow(textLabel(text, style), 12, style);
}

QWidget *AideTransfertScreen::step(const QString &title, const QStringList &lines)
{
    // Title and lines share one box, so the column's larger layout sees a single item and the
    // inner spacing of 4 holds the group together. An empty list leaves just the title.
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 8, 0, 0);
    l->setSpacing(4);
    l->addWidget(textLabel(QStringLiteral("📍 ") + title,
                           AppTheme::css(QStringLiteral("font-size: @fontSubtitle; font-weight: 500;"))));
    // One row per string, in list order; since they are instructions to follow in turn, the order
    // matters.
    for (const QString &line : lines)
        l->addWidget(bulletRow(textLabel(line, AppTheme::css(QStringLiteral("font-size: @fontBody;"))), 12,
                               AppTheme::css(QStringLiteral("font-size: @fontBody;"))));
    return box;
}

QWidget *AideTransfertScreen::info(const QString &text)
{
    // The ground is the teal tint at an alpha of 20 out of 255, about 8 %, so whatever lies behind
    // shows through. The border uses the full colour.
    return tintedBox(QStringLiteral("aideInfo"), QStringLiteral("rgba(0, 137, 123, 20)"), kTeal,
                     QStringLiteral("💡 ") + text);
}

QWidget *AideTransfertScreen::warning()
{
    // Takes no text because it is used for one message: a modifications export holds a part of the
    // data, so a full import has to come first on an empty computer.
    return tintedBox(
        QStringLiteral("aideWarning"), AppTheme::hex(AppTheme::warningBackground),
        AppTheme::hex(AppTheme::warningVivid),
        QStringLiteral(
            "⚠️ Si vous importez un export des modifications sur un ordinateur neuf (sans base existante), "
            "certaines données peuvent manquer. Commencez toujours par un import complet, puis "
            "utilisez les exports des modifications pour vos mises à jour."));
}

AideTransfertScreen::AideTransfertScreen(QWidget *parent) : ScreenPage(QStringLiteral("📘 Aide Import / Export"), parent)
{
    setObjectName(QStringLiteral("aideTransfertScreen"));
    // Created without a parent; setWidget() further down hands it to the scroll area, which then
    // owns the whole column.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("aideContent"));
    // The id in the selector limits the ground to this widget. A plain QWidget rule would repaint
    // the nested boxes as well.
    content->setStyleSheet(AppTheme::css(QStringLiteral("QWidget#aideContent { background: @surface; }")));
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(16, 16, 16, 24);
    auto *column = new QWidget(content);
    // Caps the line length on wide windows; on narrower ones the column shrinks with the window
    // and the labels wrap.
    column->setMaximumWidth(900);
    outer->addWidget(column);
    auto *l = new QVBoxLayout(column);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppTheme::kGap);

    // The guide opens with the keyboard on its title, where reading starts:
    // the arrows and PageDown go on from there (see eventFilter).
    QLabel *title = textLabel(QStringLiteral("💾 Comment transférer vos données d’Ormelune"),
                              AppTheme::css(QStringLiteral("font-size: @fontPageTitle; font-weight: 700;")));
    title->setObjectName(QStringLiteral("aideTitle"));
    // Has to follow textLabel(), which leaves the label without focus, and precede the filter loop
    // below, which picks widgets by this policy. TabFocus alone means that a mouse click does not
    // move the keyboard here.
    title->setFocusPolicy(Qt::TabFocus);
    // A mark on the label, not a focus call: at this point the page is still being built.
    title->setProperty("initialFocus", true);
    l->addWidget(title);
    addExportSection(l);
    addImportSection(l);
    addDeletionSections(l);
    addFolderSection(l);
    addSafetySection(l);
    addFooter(l);

    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("aideScroll"));
    // The content follows the width of the viewport, which is what makes the wrapping labels
    // reflow instead of forcing a sideways scroll.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    auto *bodyLayout = new QVBoxLayout(body());
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(area);

    // The guide is read by keys as by the wheel: wherever the keyboard is on
    // it, Up and Down, PageUp and PageDown, Home and End scroll the page
    // rather than jumping between its few buttons.
    m_scroll = area;
    // findChildren() sees what exists now, so this loop must stay after the sections; a focusable
    // widget added later would keep its own arrow keys. The test is on the TabFocus bit, so
    // StrongFocus, which contains it, passes too. That covers the title, the footer buttons and
    // the panel around the folder tree.
    for (QWidget *w : content->findChildren<QWidget *>())
        if (w->focusPolicy() & Qt::TabFocus)
            w->installEventFilter(this);
}

void AideTransfertScreen::addExportSection(QVBoxLayout *l)
{
    // Keycap emoji ("1" + U+FE0F + U+20E3) draw as a digit beside an empty
    // box with the fonts of this system, so the steps are numbered in text.
    l->addWidget(sectionTitle(QStringLiteral("1. Sauvegarder vos données (Export)")));
    l->addWidget(
        boldBullet(QStringLiteral("Export complet"), QStringLiteral("→ copie toute la base et toutes les photos.")));
    l->addWidget(
        boldBullet(QStringLiteral("Export des modifications"),
                   QStringLiteral("→ copie uniquement les données et fichiers modifiés depuis le dernier export.")));
    l->addWidget(
        boldBullet(QStringLiteral("Export d’un seul bonsaï"),
                   QStringLiteral("→ exporte un arbre avec toutes ses interventions et photos dans un ZIP indépendant, "
                                  "importable sur n’importe quel ordinateur.")));
    l->addWidget(
        info(QStringLiteral("L’export des modifications est bien plus rapide et réduit la taille des fichiers ZIP. "
                            "Utilisez-le pour vos sauvegardes régulières.")));
    // The folder named in these steps is the "exports/" entry of folderTree(); the two have to
    // agree.
    l->addWidget(
        step(QStringLiteral("Sur cet ordinateur"),
             {QStringLiteral("Ouvrez l’application Ormelune."),
              QStringLiteral("Allez dans le menu Réglages → Sauvegarde & transfert."),
              QStringLiteral("Choisissez entre Exporter en .zip, Exporter les modifications ou Exporter un bonsaï."),
              QStringLiteral("Le fichier ZIP sera créé dans le dossier de données : Documents/Ormelune/exports/"),
              QStringLiteral("Copiez ce fichier sur une clé USB, un disque externe ou un cloud.")}));
}

void AideTransfertScreen::addImportSection(QVBoxLayout *l)
{
    l->addWidget(divider());
    l->addWidget(sectionTitle(QStringLiteral("2. Importer vos données sur un autre ordinateur")));
    l->addWidget(
        boldBullet(QStringLiteral("Import complet"),
                   QStringLiteral("→ fusionne toutes les données et photos d’un export complet avec vos données "
                                  "existantes.")));
    l->addWidget(boldBullet(QStringLiteral("Import des modifications"),
                            QStringLiteral("→ fusionne uniquement les ajouts et modifications récentes.")));
    l->addWidget(boldBullet(QStringLiteral("Import d’un seul bonsaï"),
                            QStringLiteral("→ intègre un arbre exporté individuellement dans votre collection.")));
    // The merge rule is told here in words only. Nothing links this text to the code that imports,
    // so a change of that rule, for instance in how conflicts are settled, has to be carried over
    // by hand.
    l->addWidget(
        info(QStringLiteral("Les trois types d’import fonctionnent de la même façon : les données sont fusionnées "
                            "par identifiant unique (UUID). En cas de conflit, la version la plus récente (selon "
                            "la date de modification) est conservée. Vos données locales ne sont jamais "
                            "supprimées automatiquement.")));
    // Placed before the steps so that the reader meets the condition before starting an import.
    l->addWidget(warning());
    l->addWidget(
        step(QStringLiteral("Sur l’autre ordinateur"),
             {QStringLiteral("Copiez le fichier .zip exporté sur l’autre ordinateur."),
              QStringLiteral("Placez-le dans le dossier de données : Documents/Ormelune/import/"),
              QStringLiteral("Ouvrez l’application Ormelune."),
              QStringLiteral("Dans Réglages → Sauvegarde & transfert, appuyez sur Importer un fichier .zip."),
              QStringLiteral("L’application liste les fichiers .zip du dossier import/, le plus récent en premier : "
                             "choisissez celui à importer."),
              QStringLiteral("Les données sont automatiquement fusionnées avec celles existantes."),
              QStringLiteral("Une sauvegarde automatique est créée avant chaque import (backup_before_import.db).")}));
}

// Deletions and import reports.
void AideTransfertScreen::addDeletionSections(QVBoxLayout *l)
{
    l->addWidget(divider());
    l->addWidget(sectionTitle(QStringLiteral("3. Que se passe-t-il avec les suppressions ?")));
    // A paragraph without a dot, set in by 8 pixels; the bullets that follow start at 12.
    l->addWidget(indented(
        textLabel(QStringLiteral("Si vous supprimez un bonsaï, un pot ou une intervention sur un ordinateur, cet "
                                 "élément n’est pas automatiquement supprimé sur les autres ordinateurs "
                                 "lors de l’import. L’application enregistre les suppressions dans un "
                                 "journal interne."),
                  AppTheme::css(QStringLiteral("font-size: @fontBody;"))),
        8));
    l->addWidget(bullet(QStringLiteral("Après un import, rendez-vous dans Réglages → Rapports d’import.")));
    l->addWidget(bullet(
        QStringLiteral("Appuyez sur l’icône 🗑️ en haut à droite pour voir les suppressions suggérées.")));
    l->addWidget(bullet(QStringLiteral("Vous pouvez choisir de les supprimer localement ou d’ignorer la suggestion.")));

    // One method adds two numbered sections, 3 and 4, because the bullets above already send the
    // reader to the reports that this one explains.
    l->addWidget(divider());
    l->addWidget(sectionTitle(QStringLiteral("4. Rapport d’import")));
    l->addWidget(
        indented(textLabel(QStringLiteral("Après chaque import, un rapport est automatiquement généré. Il indique "
                                          "ce qui a été ajouté, mis à jour ou ignoré lors de la fusion."),
                           AppTheme::css(QStringLiteral("font-size: @fontBody;"))),
                 8));
    l->addWidget(bullet(QStringLiteral("Accessible depuis Réglages → Rapports d’import.")));
    l->addWidget(bullet(QStringLiteral(
        "Le journal des suppressions suggérées est accessible via l’icône 🗑️ en haut à droite "
        "de cet écran.")));
    l->addWidget(bullet(QStringLiteral("Utile pour vérifier que la fusion s’est déroulée correctement.")));
    l->addWidget(
        bullet(QStringLiteral("Les rapports sont conservés localement et peuvent être supprimés manuellement.")));
}

void AideTransfertScreen::addFolderSection(QVBoxLayout *l)
{
    l->addWidget(divider());
    l->addWidget(sectionTitle(QStringLiteral("📁 Structure du dossier Ormelune")));
    // The tree keeps its column of arrows: on a narrow window it scrolls
    // sideways rather than wrap.
    auto *tree = new QLabel(folderTree().chopped(1));
    tree->setObjectName(QStringLiteral("aideFolderTree"));
    // Plain text keeps the runs of spaces that align the arrows; rich text would collapse them.
    tree->setTextFormat(Qt::PlainText);
    // The padding in folderTree() counts characters, so the columns line up only in a font where
    // each has the same width.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    tree->setFont(mono);
    tree->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kDarkGrey));
    tree->setContentsMargins(12, 10, 12, 10);
    auto *treeArea = new QScrollArea;
    treeArea->setObjectName(QStringLiteral("aideFolderPanel"));
    // The viewport is the panel's child and the tree label is the viewport's, so "> QWidget >
    // QWidget" is what reaches the label and lets the ground behind it show.
    treeArea->setStyleSheet(
        AppTheme::css(QStringLiteral("QScrollArea#aideFolderPanel { background: @background; border: 1px solid @border;"
                                     " border-radius: @chipRadius; } QScrollArea#aideFolderPanel > QWidget > QWidget"
                                     " { background: transparent; }")));
    treeArea->setWidget(tree);
    // The label widens with the panel but, not wrapping, does not shrink below its longest line;
    // past that point the horizontal bar appears.
    treeArea->setWidgetResizable(true);
    treeArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must come after the text, font and margins are set, as all three enter the size hint. The 2
    // is the border, one pixel above and one below, and the bar's height is reserved even while it
    // is hidden, so its appearance covers no line. A label of 180 with a bar of 14 gives 196,
    // which is why the vertical bar can stay off.
    treeArea->setFixedHeight(tree->sizeHint().height() + 2 + treeArea->horizontalScrollBar()->sizeHint().height());
    l->addWidget(treeArea);
    auto *access = textLabel(QStringLiteral("Vous pouvez accéder à ce dossier depuis votre gestionnaire de fichiers :"),
                             AppTheme::css(QStringLiteral("font-size: @fontBody; font-style: italic;")));
    access->setContentsMargins(0, 6, 0, 0);
    l->addWidget(access);
    l->addWidget(
        bullet(QStringLiteral("Sur cet ordinateur : Documents → Ormelune (ou l’emplacement choisi dans Réglages → "
                              "Emplacement de la collection)")));
}

void AideTransfertScreen::addSafetySection(QVBoxLayout *l)
{
    l->addWidget(divider());
    l->addWidget(sectionTitle(QStringLiteral("🛡️ Conseils de sécurité")));
    // The braces form an initializer list, so each element must be a QString; a bare literal among
    // them would not compile.
    for (const QString &tip :
         {QStringLiteral("Avant chaque import, une sauvegarde automatique est créée (backup_before_import.db)."),
          QStringLiteral("Ne supprimez jamais manuellement le fichier ormelune.db."),
          QStringLiteral("Vérifiez que le fichier ZIP est bien le plus récent avant import."),
          QStringLiteral("Évitez de déplacer manuellement les dossiers de l’application."),
          QStringLiteral("Sur cet ordinateur, le dossier de données Documents/Ormelune reste le point "
                         "central.")})
        l->addWidget(bullet(tip));
}

// The maker's site, a word on comments and the way back.
void AideTransfertScreen::addFooter(QVBoxLayout *l)
{
    l->addSpacing(32);
    auto *site = new QPushButton(QStringLiteral("🌐 %1 — %2").arg(MakerInfo::name(), MakerInfo::siteLabel()));
    site->setObjectName(QStringLiteral("aideSiteLink"));
    site->setCursor(Qt::PointingHandCursor);
    site->setToolTip(MakerInfo::siteUrl());
    // Looks like a link but remains a push button, so Tab reaches it and the keyboard can press
    // it. Being focusable, it also falls under the event filter.
    site->setStyleSheet(
        AppTheme::css(QStringLiteral("QPushButton { background: transparent; border: none; padding: 2px;"
                                     " color: @brown; font-weight: 700; text-decoration: underline; }"
                                     "QPushButton:hover { color: @brownDark; }")));
    // With the page as context, the connection ends when the page is destroyed. The address is
    // asked for at the click, and a false return is the one case that tells the reader something.
    connect(site, &QPushButton::clicked, this, [this] {
        if (!ExternalOpener::openUrl(MakerInfo::siteUrl()))
            showInfoSnackBar(this, QStringLiteral("Impossible d’ouvrir le site pour le moment."));
    });
    // The alignment keeps the button at its natural width; without it the layout would stretch it,
    // and its clickable area, across the column.
    l->addWidget(site, 0, Qt::AlignHCenter);
    auto *comment =
        textLabel(QStringLiteral("💬 Laissez un commentaire ou partagez vos idées d’amélioration sur le site !"),
                  AppTheme::css(QStringLiteral("font-size: @fontCaption; color: %1;")).arg(kDarkGrey));
    comment->setAlignment(Qt::AlignCenter);
    l->addWidget(comment);
    l->addSpacing(12);
    auto *back = new QPushButton(LineIcons::arrow(Qt::LeftArrow, Qt::white), QStringLiteral("Retour"));
    back->setObjectName(QStringLiteral("aideRetour"));
    back->setCursor(Qt::PointingHandCursor);
    // Signal to signal: the page does not close itself but passes the request on to whoever
    // listens.
    connect(back, &QPushButton::clicked, this, &ScreenPage::backRequested);
    l->addWidget(back, 0, Qt::AlignHCenter);
    // Takes up spare height in a tall window, so the sections stay together at the top.
    l->addStretch();
}

bool AideTransfertScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Runs before the focused widget sees the event. Returning true consumes the key; everything
    // not handled here goes to the base class and so on to the widget.
    if (event->type() != QEvent::KeyPress || !m_scroll)
        return ScreenPage::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Arrow and page keys of the number pad carry KeypadModifier, which is masked out so they
    // scroll like the others. Any other modifier passes the key on: Ctrl+Home or Shift+Down is
    // left alone.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return ScreenPage::eventFilter(watched, event);
    // triggerAction() uses the bar's own step sizes and stops at its limits. At the top, Up moves
    // nothing but is still consumed, so the focus does not jump to another widget.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    switch (key->key()) {
    case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); return true;
    case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); return true;
    case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); return true;
    case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); return true;
    case Qt::Key_Home: bar->triggerAction(QAbstractSlider::SliderToMinimum); return true;
    case Qt::Key_End: bar->triggerAction(QAbstractSlider::SliderToMaximum); return true;
    // Left and Right end up here, which leaves them to the folder tree's panel for scrolling
    // sideways.
    default: break;
    }
    return ScreenPage::eventFilter(watched, event);
}

} // namespace ormelune
