/*
 * Builds the form that adds a species: a name that starts as what the caller typed, a description,
 * and a type that may be left unchosen. The constructor does all the work, and the fields live on
 * as captures of the handler behind "Ajouter" rather than as members. That handler trims the
 * texts, stores the species through the service, reads the whole list again, and only then accepts
 * the dialog and emits the uuid with that list. An exception on the way is told on the context
 * widget and skips both the accept and the signal.
 */
#include "screens/collection/new_espece_dialog.h"

#include "repositories/espece_repository.h"
#include "services/catalogue/espece_service.h"
#include "storage/text_bounds.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/labelled_field.h"
#include "widgets/line_icons.h"
#include "widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ormelune {

namespace {

// A text of the species', bound as its column is.
BoundedLineEdit *lineEdit(const QString &objectName, const QString &label, const QString &column,
                          const QString &text = {})
{
    // `column` must name a column of "espece", since the bound is looked up by that pair.
    auto *edit = new BoundedLineEdit(label, TextBounds::of(QStringLiteral("espece"), column));
    edit->setObjectName(objectName);
    edit->setStoredText(text);
    return edit;
}

} // namespace

NewEspeceDialog::NewEspeceDialog(QWidget *context, const QString &typedName)
    : OverlayDialog(context), m_context(context)
{
    setObjectName(QStringLiteral("newEspeceDialog"));
    QWidget *panel = this->panel();

    auto *title = new QLabel(QStringLiteral("Nouvelle espèce"), panel);
    AppTheme::setRole(title, AppTheme::Role::SectionTitle);
    // Made without a parent: the scroll area takes ownership in setWidget() further down.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("newEspeceContent"));
    // The rule is tied to the object name so that the white ground stays on this widget and does
    // not cascade to the fields and chips inside it.
    content->setStyleSheet(QStringLiteral("#newEspeceContent { background: white; }"));
    auto *nameEdit = lineEdit(QStringLiteral("newEspeceName"), QStringLiteral("Nom"), QStringLiteral("nom"), typedName);
    auto *descriptionEdit =
        lineEdit(QStringLiteral("newEspeceDescription"), QStringLiteral("Description"), QStringLiteral("description"));
    auto *typeLabel = new QLabel(QStringLiteral("Type"), content);
    AppTheme::setRole(typeLabel, AppTheme::Role::Caption);
    // Not a button group: Qt leaves only one button of a group on the Tab
    // chain, and each type must be reached as the form reads.
    QList<QPushButton *> chips;
    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    for (const QString &type : {QStringLiteral("conifère"), QStringLiteral("feuillu"), QStringLiteral("tropical"),
                                QStringLiteral("méditerranéen")}) {
        // Only the shown text gets a capital: "conifère" reads "Conifère" on the chip.
        auto *chip = new QPushButton(type.left(1).toUpper() + type.mid(1), content);
        chip->setObjectName(QStringLiteral("typeChip_") + type);
        // Keeps the lower-case word, which is what the save reads back and stores; the chip's text
        // is never used for that.
        chip->setProperty("typeValue", type);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(AppTheme::css(
            QStringLiteral("QPushButton { background: white; color: @secondary; border: 1px solid @primaryDisabled; "
                           "border-radius: 13px;"
                           " min-height: 16px; padding: 4px 12px; font-weight: 400; }"
                           "QPushButton:checked { background: @primary; color: white; border-color: @primary; }")));
        chips.append(chip);
        chipRow->addWidget(chip);
    }
    // Takes up the spare width, so the chips keep their own size at the left.
    chipRow->addStretch(1);
    // Once a type is chosen, one always stays chosen.
    for (QPushButton *chip : std::as_const(chips))
        connect(chip, &QPushButton::clicked, this, [chip, chips] {
            // Qt has already toggled the pressed chip when clicked() arrives. Pressing "Feuillu"
            // while it is checked unchecks it first, and this loop checks it again while clearing
            // the other three.
            for (QPushButton *other : chips)
                other->setChecked(other == chip);
        });
    auto *noteIcon = new QLabel(content);
    noteIcon->setPixmap(LineIcons::info(AppTheme::textMuted).pixmap(16, 16));
    auto *note = new QLabel(QStringLiteral("Les informations détaillées (nom scientifique, calendrier d’entretien…) "
                                           "peuvent être complétées depuis la fiche espèce."),
                            content);
    note->setWordWrap(true);
    AppTheme::setRole(note, AppTheme::Role::Caption);
    auto *noteRow = new QHBoxLayout;
    noteRow->setSpacing(6);
    noteRow->addWidget(noteIcon, 0, Qt::AlignTop);
    noteRow->addWidget(note, 1);

    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(10);
    contentLayout->addWidget(new LabelledField(QStringLiteral("Nom"), nameEdit, content));
    contentLayout->addWidget(new LabelledField(QStringLiteral("Description"), descriptionEdit, content));
    contentLayout->addWidget(typeLabel);
    contentLayout->addLayout(chipRow);
    contentLayout->addLayout(noteRow);
    contentLayout->addStretch(1);
    auto *scroll = new QScrollArea(panel);
    // The content follows the width of the viewport, which lets the note wrap instead of running
    // off the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);

    auto *cancel = new QPushButton(QStringLiteral("Annuler"), panel);
    cancel->setObjectName(QStringLiteral("newEspeceCancel"));
    AppTheme::setRole(cancel, AppTheme::Role::TextButton);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *add = new QPushButton(QStringLiteral("Ajouter"), panel);
    add->setObjectName(QStringLiteral("newEspeceAdd"));
    setSaveAction(add); // Return in the name adds the species
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(add);

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(AppTheme::kGapLarge);
    layout->addWidget(title);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);
    // Width is 520 at most and leaves 48 px of the window free; qMax keeps it from going negative
    // in a tiny window. A window 400 px wide gives 352.
    setPanelSizer([content](QSize window) {
        const int width = qMax(0, qMin(520, window.width() - 48));
        // The wrapped note is taller when narrower, so the height is asked for the real inner
        // width: the panel less its side margins of 20 each.
        const int inner = content->layout()->totalHeightForWidth(width - 40);
        // 128 is the room kept for all that surrounds the scroll area: title, buttons, gaps and
        // margins. In a window 500 px high, content of 600 asks for 728 and gets 468, and the form
        // scrolls; content of 300 gets its full 428.
        return QSize(width, qMin(inner + 128, window.height() - 32));
    });

    connect(add, &QPushButton::clicked, this, [this, nameEdit, descriptionEdit, chips] {
        // A name made of spaces counts as empty, and the press then does nothing. The same holds
        // once the context widget is gone, as a failure could no longer be told there.
        const QString name = nameEdit->value().trimmed();
        if (name.isEmpty() || !m_context)
            return;
        const QString description = descriptionEdit->value().trimmed();
        // Stays none when no chip was pressed: a species may be stored without a type.
        std::optional<QString> type;
        for (const QPushButton *chip : chips)
            if (chip->isChecked())
                type = chip->property("typeValue").toString();
        // Declared before the try so that the signal after it can carry both.
        QString uuid;
        QList<Espece> especes;
        try {
            // An empty description is passed as none, not as an empty text.
            uuid = EspeceService::addEspece(
                name, description.isEmpty() ? std::nullopt : std::optional<QString>(description), type);
            especes = EspeceRepository::instance().fetchAllEspeces();
        } catch (const std::exception &e) {
            // The dialog stays open with what was typed.
            tellFailure(m_context,
                        {.told = QStringLiteral("Création de l’espèce impossible : "),
                         .logged = QStringLiteral("❌ Création de l'espèce impossible : ")},
                        e);
            return;
        }
        // Accepted before the signal goes out, so a listener runs when the dialog has already been
        // answered. Both come after the try: an exception thrown by a listener is not reported as
        // a failed creation.
        accept();
        Q_EMIT especeAdded(uuid, especes);
    });
    // Focus given to the dialog lands in the name.
    setFocusProxy(nameEdit);
}

} // namespace ormelune
