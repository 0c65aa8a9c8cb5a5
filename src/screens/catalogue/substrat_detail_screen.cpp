/*
 * Edits the share of each substrate in the mix of one work. loadData reads the substrates and the
 * work's saved lines, has rebuild make a card and a field for each substrate, then fills the
 * fields. m_fields, keyed by substrate uuid, ties the fields to m_substrats, so a change to that
 * list calls for a rebuild before the fields are read again. Saving and applying to the tree both
 * go through persistComposition, and finish then closes the page. addSubstrat stores a new
 * substrate and loads everything again.
 */
#include "screens/catalogue/substrat_detail_screen.h"

#include "services/catalogue/substrat_service.h"
#include "storage/text_bounds.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/clamped_text.h"
#include "widgets/entry_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"
#include "widgets/ui_helpers.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <exception>

namespace ormelune {

using UiHelpers::plainLabel;

namespace {

// The style rule names the frame by its own address, so it paints that frame alone. A plain QFrame
// rule would also reach the labels inside, as QLabel is a QFrame. The object name being taken by
// this, the cards are marked with a property instead.
QFrame *card(QWidget *parent, const QString &ground = QStringLiteral("white"))
{
    auto *frame = new QFrame(parent);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; }")
                             .arg(QStringLiteral("c%1").arg(quintptr(frame)), ground));
    frame->setObjectName(QStringLiteral("c%1").arg(quintptr(frame)));
    return frame;
}

} // namespace

SubstratDetailScreen::SubstratDetailScreen(const Travail &travail, const TacheType &tacheType,
                                           const QString &bonsaiUuid, QWidget *parent)
    : ScreenPage(QStringLiteral("Composition du substrat"), parent),
      m_travail(travail),
      m_tacheType(tacheType),
      m_bonsaiUuid(bonsaiUuid)
{
    setObjectName(QStringLiteral("substratDetailScreen"));

    auto *add = new QToolButton(this);
    add->setObjectName(QStringLiteral("quickAddSubstratAction"));
    add->setIcon(LineIcons::plus(Qt::white));
    add->setToolTip(QStringLiteral("Ajouter un substrat"));
    connect(add, &QToolButton::clicked, this, &SubstratDetailScreen::addSubstrat);
    addAppBarAction(add);
    auto *save = new QToolButton(this);
    save->setObjectName(QStringLiteral("saveCompositionAction"));
    save->setIcon(LineIcons::check(Qt::white));
    save->setToolTip(QStringLiteral("Enregistrer la composition"));
    connect(save, &QToolButton::clicked, this, &SubstratDetailScreen::saveComposition);
    addAppBarAction(save);
    setKeyAction(KeyAction::Save, save);

    auto *scroll = new QScrollArea(body());
    scroll->setObjectName(QStringLiteral("compositionScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(scroll);
    m_content->setObjectName(QStringLiteral("compositionContent"));
    // The content is styled by name so that the ground does not spread to the cards and fields
    // within it.
    scroll->setStyleSheet(AppTheme::css(QStringLiteral("QScrollArea, #compositionContent { background: @surface; }")));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(AppTheme::kPageMargin, AppTheme::kPageMargin, AppTheme::kPageMargin,
                                        AppTheme::kPageMargin);
    m_contentLayout->setSpacing(10);
    scroll->setWidget(m_content);
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Comes last because rebuild fills m_contentLayout, and a failed read adds its message to it.
    loadData();
}

// Reads both lists, then shows them. A failure anywhere in between is kept as a text and dealt
// with after the catch, so the page ends up either filled or showing the error.
void SubstratDetailScreen::loadData()
{
    QString failure;
    try {
        m_substrats = SubstratService::getAllSubstrats();
        const QList<TravauxSubstrat> lines = SubstratService::getMixForTravail(m_travail.uuid());
        // Sorts the saved lines by whether their substrate still exists. With substrates A and B
        // and lines A 60 and C 40, C goes to m_deletedLines, to be shown without a field, and A's
        // field gets 60.
        QSet<QString> known;
        for (const Substrat &s : m_substrats)
            known.insert(s.uuid());
        m_deletedLines.clear();
        for (const TravauxSubstrat &line : lines)
            if (!known.contains(line.substratUuid()))
                m_deletedLines.append(line);
        // Must come before the loop below: it throws away the old fields and makes one for each
        // substrate, which is why the lookup in m_fields finds a field each time.
        rebuild();
        for (const Substrat &s : m_substrats) {
            for (const TravauxSubstrat &line : lines) {
                if (line.substratUuid() != s.uuid())
                    continue;
                // A line with no share, or one under 1, leaves its field empty with the "%" hint.
                // Passing the test also means the share has a value, so it can be read directly.
                if (line.pourcentage().value_or(0) >= 1)
                    m_fields.value(s.uuid())->setText(QString::number(*line.pourcentage()));
                // The first line found for a substrate settles its field.
                break;
            }
        }
    } catch (const std::exception &e) {
        failure = failureText(e, FailedAction::Read);
    }
    if (failure.isEmpty())
        return;
    LOG_DEV(Warning, QStringLiteral("⚠️ Composition du travail %1 illisible : %2").arg(m_travail.uuid(), failure));
    // The second read may fail once m_substrats is already filled. Both lists are emptied and the
    // page rebuilt so that nothing half read stays shown. The message is added after that, since
    // rebuild clears the layout, and goes above everything else.
    m_substrats.clear();
    m_deletedLines.clear();
    rebuild();
    QLabel *error = plainLabel(QStringLiteral("❌ Impossible de lire la composition :\n") + failure, m_content,
                               AppTheme::css(QStringLiteral("color: @errorDark;")));
    error->setObjectName(QStringLiteral("compositionError"));
    m_contentLayout->insertWidget(0, error);
}

// Remakes the whole page from m_substrats and m_deletedLines. It does not fill in the shares:
// loadData does so afterwards.
void SubstratDetailScreen::rebuild()
{
    UiHelpers::clearLayout(m_contentLayout, UiHelpers::LayoutWidgets::DeleteNow);
    // Both hold plain pointers to widgets just deleted, so they are emptied before anything can
    // look them up.
    m_fields.clear();
    m_cardLayouts.clear();

    m_contentLayout->addWidget(plainLabel(QStringLiteral("Indique le pourcentage de chaque substrat utilisé :"),
                                          m_content, AppTheme::css(QStringLiteral("font-size: @fontBodyLarge;"))));

    if (!m_deletedLines.isEmpty()) {
        QLabel *warning =
            plainLabel(QStringLiteral("⚠️ Substrats supprimés — présents dans l’historique de ce travail "
                                      "mais ne peuvent plus être modifiés"),
                       m_content, AppTheme::css(QStringLiteral("color: @warningDark; font-weight: 600;")));
        warning->setObjectName(QStringLiteral("deletedSubstratsWarning"));
        m_contentLayout->addWidget(warning);
        for (const TravauxSubstrat &line : m_deletedLines) {
            QFrame *frame = card(m_content, AppTheme::hex(AppTheme::warningBackground));
            frame->setProperty("deletedSubstratCard", true);
            auto *h = new QHBoxLayout(frame);
            h->setContentsMargins(12, 10, 12, 10);
            h->setSpacing(10);
            h->addWidget(plainLabel(QStringLiteral("🗑️"), frame), 0, Qt::AlignVCenter);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            // The name comes from the saved line itself, since the substrate is no longer in
            // m_substrats.
            const QString name = line.substratNom().value_or(QString()).trimmed();
            QLabel *title = plainLabel(name.isEmpty() ? QStringLiteral("Substrat inconnu") : name, frame,
                                       AppTheme::css(QStringLiteral("color: @warningDark; font-weight: 600;")));
            title->setObjectName(QStringLiteral("deletedSubstratName"));
            texts->addWidget(title);
            // A share of 30 gives "30 % — substrat supprimé"; none, or 0, gives the words alone.
            const qint64 pct = line.pourcentage().value_or(0);
            QLabel *subtitle = plainLabel(pct >= 1 ? QStringLiteral("%1 % — substrat supprimé").arg(pct)
                                                   : QStringLiteral("Substrat supprimé"),
                                          frame, AppTheme::css(QStringLiteral("color: @warningDark;")));
            subtitle->setObjectName(QStringLiteral("deletedSubstratSubtitle"));
            texts->addWidget(subtitle);
            h->addLayout(texts, 1);
            h->addWidget(
                plainLabel(QStringLiteral("Supprimé"), frame, AppTheme::css(QStringLiteral("color: @warningDark;"))), 0,
                Qt::AlignVCenter);
            m_contentLayout->addWidget(frame);
        }
        auto *divider = new QFrame(m_content);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(AppTheme::css(QStringLiteral("color: @brownPale;")));
        m_contentLayout->addWidget(divider);
    }

    for (const Substrat &s : m_substrats) {
        QFrame *frame = card(m_content);
        frame->setProperty("substratCard", true);
        auto *box = new QBoxLayout(QBoxLayout::LeftToRight, frame);
        box->setContentsMargins(14, 10, 14, 10);
        box->setSpacing(AppTheme::kGap);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *name =
            plainLabel(s.nom(), frame, AppTheme::css(QStringLiteral("font-weight: 600; font-size: @fontBodyLarge;")));
        name->setObjectName(QStringLiteral("substratName"));
        texts->addWidget(name);
        const QString description = s.description().value_or(QString()).trimmed();
        if (!description.isEmpty()) {
            auto *shown = new ClampedText(description, 2, frame);
            AppTheme::setRole(shown, AppTheme::Role::Secondary);
            texts->addWidget(shown);
        }
        box->addLayout(texts, 1);
        auto *field = new QLineEdit(frame);
        field->setObjectName(QStringLiteral("pct_") + s.uuid());
        field->setPlaceholderText(QStringLiteral("%"));
        // Read by the substrate it gives the share of (a name, not a buddy:
        // a label with a buddy would take a "&" typed in the name as a key).
        field->setAccessibleName(s.nom());
        field->setAlignment(Qt::AlignCenter);
        // The field has to stay the last item of its card: applyWidth finds it by that place.
        box->addWidget(field, 0, Qt::AlignVCenter);
        m_fields.insert(s.uuid(), field);
        m_cardLayouts.append(box);
        m_contentLayout->addWidget(frame);
    }

    auto *save = new QPushButton(QStringLiteral("Enregistrer la composition"), m_content);
    save->setObjectName(QStringLiteral("saveCompositionButton"));
    save->setCursor(Qt::PointingHandCursor);
    connect(save, &QPushButton::clicked, this, &SubstratDetailScreen::saveComposition);
    m_contentLayout->addSpacing(6);
    m_contentLayout->addWidget(save);
    // Applying the mix to the tree is offered just for the task types that leave this choice to
    // the grower.
    if (m_tacheType.substratIsManual()) {
        auto *apply = new QPushButton(QStringLiteral("Appliquer comme substrat de l’arbre"), m_content);
        apply->setObjectName(QStringLiteral("applySubstratButton"));
        apply->setCursor(Qt::PointingHandCursor);
        apply->setStyleSheet(AppTheme::css(QStringLiteral("QPushButton { background: @secondary; }")));
        connect(apply, &QPushButton::clicked, this, &SubstratDetailScreen::applyToBonsai);
        m_contentLayout->addWidget(apply);
    }
    m_contentLayout->addStretch(1);
    // New cards start out as rows, and a rebuild brings no resize of the page by itself, so the
    // narrow form is applied here too.
    applyWidth();
}

void SubstratDetailScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    applyWidth();
}

// Lays each card out for the page's width. Up to and including kNarrowMaxWidth the field goes
// under the texts, at the left and 100 pixels wide; beyond that it stands beside them, centred in
// height and 80 wide.
void SubstratDetailScreen::applyWidth()
{
    m_narrow = width() <= kNarrowMaxWidth;
    for (QBoxLayout *box : std::as_const(m_cardLayouts)) {
        box->setDirection(m_narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        QWidget *field = box->itemAt(box->count() - 1)->widget();
        field->setFixedWidth(m_narrow ? 100 : 80);
        box->setAlignment(field, m_narrow ? Qt::AlignLeft : Qt::AlignVCenter);
    }
}

// Gathers the shares typed and saves them as the work's mix; apply is handed on to saveMix. The
// result is empty when saving failed, and the user has then already been told, so callers just
// stop.
std::optional<SubstratService::MixSaved> SubstratDetailScreen::persistComposition(bool apply)
{
    QList<TravauxSubstrat> lines;
    for (const Substrat &s : std::as_const(m_substrats)) {
        const std::optional<qint64> pct = SubstratService::parsePourcentageField(m_fields.value(s.uuid())->text());
        // A field that gives no share adds no line: of three substrates with one field left empty,
        // two lines at most are passed on. Deleted substrates have no field and are not among
        // them.
        if (pct)
            lines.append(TravauxSubstrat(m_travail.uuid(), s.uuid(), pct, s.nom(), s.description()));
    }
    try {
        return SubstratService::saveMix(m_travail.uuid(), m_tacheType, m_bonsaiUuid, lines, apply);
    } catch (const std::exception &e) {
        tellFailure(
            this,
            {.told = QStringLiteral("La composition n’a pas pu être enregistrée : "),
             .logged = QStringLiteral("⚠️ Composition du travail %1 non enregistrée : ").arg(m_travail.uuid())},
            e);
        return std::nullopt;
    }
}

void SubstratDetailScreen::saveComposition()
{
    // m_done is looked at first, so that a second press once the mix is saved does not write it
    // again. The optional is tested for holding a result, whichever it is; after a failure the
    // page stays open with what was typed.
    if (m_done || !persistComposition(false))
        return;
    finish();
}

void SubstratDetailScreen::applyToBonsai()
{
    if (m_done)
        return;
    const std::optional<SubstratService::MixSaved> saved = persistComposition(true);
    if (!saved)
        return;
    // An empty mix counts as saved all the same: the message differs, but the page closes in both
    // cases.
    if (*saved == SubstratService::MixSaved::NothingToApply)
        showInfoSnackBar(this, QStringLiteral("Aucun substrat à appliquer : la composition est vide."));
    else
        showSuccessSnackBar(this, QStringLiteral("Substrat appliqué à l’arbre"));
    finish();
}

void SubstratDetailScreen::finish()
{
    // Set before leaving, so that the save and apply actions do nothing more from here on.
    m_done = true;
    markChanged();
    // pop() takes away the page on top. If another one has opened over this one, it would be
    // closed in its place, hence the check.
    if (Navigator *nav = Navigator::of(this); nav && nav->currentPage() == this)
        nav->pop(true);
}

// Asks for a name and a description, then stores the substrate. open() returns at once, so the
// storing is done in the handler of finished, not at the end of this method.
void SubstratDetailScreen::addSubstrat()
{
    auto *dialog = new EntryDialog(this, QStringLiteral("Nouveau substrat"), 420);
    dialog->setObjectName(QStringLiteral("quickAddSubstratDialog"));
    BoundedLineEdit *name = dialog->addBoundedField(QStringLiteral("Nom du substrat"), QStringLiteral("quickAddName"),
                                                    TextBounds::of(QStringLiteral("substrat"), QStringLiteral("nom")));
    BoundedLineEdit *description =
        dialog->addBoundedField(QStringLiteral("Granulométrie / description"), QStringLiteral("quickAddDescription"),
                                TextBounds::of(QStringLiteral("substrat"), QStringLiteral("description")));
    dialog->addButton(QStringLiteral("Annuler"), QStringLiteral("quickAddCancel"), EntryDialog::Style::Flat,
                      [dialog] { dialog->reject(); });
    dialog->addButton(QStringLiteral("Ajouter"), QStringLiteral("quickAddConfirm"), EntryDialog::Style::Raised,
                      [dialog] { dialog->accept(); });
    // The fields belong to the dialog and might be gone by the time the handler runs; a null name
    // field then ends it. Giving this screen as the connection's context drops the handler if the
    // screen goes first.
    QPointer<BoundedLineEdit> nameField(name);
    QPointer<BoundedLineEdit> descriptionField(description);
    connect(dialog, &QDialog::finished, this, [this, nameField, descriptionField](int result) {
        if (result != QDialog::Accepted || !nameField)
            return;
        const QString nom = nameField->value().trimmed();
        // A name made of spaces alone is empty once trimmed, and nothing is added.
        if (nom.isEmpty())
            return;
        const QString text = descriptionField->value().trimmed();
        // A blank description is kept as none rather than as an empty text.
        const Substrat added(nom, text.isEmpty() ? std::nullopt : std::optional<QString>(text));
        try {
            SubstratService::insertSubstrat(added);
        } catch (const std::exception &e) {
            // The page is left untouched, with the shares typed so far, as loadData has not run
            // yet.
            tellFailure(this, {QStringLiteral("Le substrat n’a pas pu être ajouté : ")}, e);
            return;
        }
        // Makes the new card, whose field is then found under the uuid that added already carries.
        // If this read fails, m_fields is empty, the lookup gives null and the focus is not moved.
        loadData();
        // The keyboard goes to the share of the substrate just added.
        if (QLineEdit *field = m_fields.value(added.uuid())) {
            field->setFocus(Qt::OtherFocusReason);
            if (auto *scroll = findChild<QScrollArea *>(QStringLiteral("compositionScroll")))
                scroll->ensureWidgetVisible(field);
        }
    });
    // Asked for before the dialog is shown: Qt remembers it and gives the name field the keyboard
    // when the dialog opens.
    name->setFocus();
    dialog->open();
}

} // namespace ormelune
