/*
 * Runs the page frame and the save sequence, and leaves to virtual hooks what differs between
 * forms. A form's constructor has to hand over its name field and save button, since save() uses
 * them without a check, and call place() to put the parts on the page. The picked cover path links
 * the rest: picking sets it, the leave guard compares it with the cover given at the start, and
 * save() compares it with the stored cover to decide whether a picture is written. The arrangement
 * is worked out in place() and again at each resize.
 */
#include "screens/collection/owner_form_screen.h"

#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/cover_photo_box.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/labelled_field.h"
#include "widgets/leave_guard.h"
#include "widgets/message_dialog.h"
#include "widgets/snack_bar.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QScrollArea>

namespace ormelune {

// The content and the cover box have no parent yet; place() hands them to the scroll area and the
// layout. The box exists from here on, so a form can set its cover before calling place().
OwnerFormScreen::OwnerFormScreen(const QString &title, Setup setup, QWidget *parent)
    : ScreenPage(title, parent), m_setup(std::move(setup))
{
    m_scroll = new QScrollArea(body());
    m_scroll->setObjectName(m_setup.prefix + QStringLiteral("Scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_content->setObjectName(m_setup.prefix + QStringLiteral("Content"));
    // The object name must be set before this line, as the rule is built from it; without the name
    // the ground would cascade to the fields.
    m_content->setStyleSheet(
        AppTheme::css(QStringLiteral("#%1 { background: @surface; }").arg(m_content->objectName())));
    m_split = new QBoxLayout(QBoxLayout::TopToBottom, m_content);
    m_split->setContentsMargins(m_setup.margin, m_setup.margin, m_setup.margin, m_setup.margin);
    m_split->setSpacing(m_setup.spacing);
    m_photo = new CoverPhotoBox;
    m_photo->setObjectName(m_setup.photoBoxName);
    connect(m_photo, &CoverPhotoBox::clicked, this, &OwnerFormScreen::pickPhoto);
}

void OwnerFormScreen::place(QWidget *fields)
{
    // The order counts: layOut() addresses the picture, the fields and the trailing space as items
    // 0, 1 and 2.
    m_split->addWidget(m_photo, 0, Qt::AlignTop);
    m_split->addWidget(fields, 0, Qt::AlignTop);
    m_split->addStretch(0);
    m_scroll->setWidget(m_content);
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    layOut();
}

void OwnerFormScreen::setNameField(LabelledField *field, BoundedLineEdit *edit)
{
    m_nameField = field;
    m_name = edit;
    // A name typed after a refused save takes the complaint away at once.
    connect(m_name, &QLineEdit::textChanged, m_nameField, [this](const QString &text) {
        // Blank text leaves the complaint as it is, so clearing the field neither raises nor
        // removes one; only save() raises it.
        if (!text.trimmed().isEmpty())
            m_nameField->setError({});
    });
}

void OwnerFormScreen::setSaveButton(QPushButton *button)
{
    m_saveButton = button;
    setKeyAction(KeyAction::Save, m_saveButton);
    m_saveButton->setIconSize(QSize(20, 20));
    connect(m_saveButton, &QPushButton::clicked, this, &OwnerFormScreen::save);
}

void OwnerFormScreen::guardLeaving(const QString &givenCover, std::function<bool()> more)
{
    // Not kept in a member: hasUnsavedEdits() finds it again through LeaveGuard::of().
    auto *guard = new LeaveGuard(this);
    // `givenCover` is captured by value, so later picks are measured against the cover of this
    // call.
    guard->setExtraEdits(
        [this, givenCover, more = std::move(more)] { return m_pickedCoverPath != givenCover || (more && more()); });
}

// Answers false as long as guardLeaving() has not been called.
bool OwnerFormScreen::hasUnsavedEdits() const
{
    const LeaveGuard *guard = LeaveGuard::of(this);
    return guard && guard->hasUnsavedEdits();
}

// Path and box change together, so the picture shown is the one a save would write.
void OwnerFormScreen::setPickedCover(const QString &path)
{
    m_pickedCoverPath = path;
    m_photo->setPath(path);
}

void OwnerFormScreen::layOut()
{
    // The page is as wide as its scroll area; a scroll bar does not change
    // the arrangement, or it could flip at every scroll bar's appearance.
    const bool beside = width() >= m_setup.besideFrom;
    // m_beside starts as false, so without m_arranged a page that opens narrow would return here
    // and never get its stretches and photo height.
    if (m_arranged && beside == m_beside)
        return;
    m_arranged = true;
    m_beside = beside;
    m_split->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Side by side, the two share the width by their stretches, half each with the default 1 and
    // 1, and the trailing space gets none. Stacked, only the trailing space stretches, which keeps
    // both at the top.
    m_split->setStretch(0, beside ? m_setup.photoStretch : 0);
    m_split->setStretch(1, beside ? m_setup.fieldsStretch : 0);
    m_split->setStretch(2, beside ? 0 : 1);
    m_photo->setMaxBoxHeight(beside ? m_setup.photoHeightBeside : m_setup.photoHeightAbove);
}

void OwnerFormScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    layOut();
}

void OwnerFormScreen::pickPhoto()
{
    // The crop ends later, when this page may already be gone; the callback then does nothing.
    QPointer<OwnerFormScreen> self(this);
    CoverPhotoBox::pickAndCrop(this, cropTag(), m_setup.cropFilePrefix, [self](const QString &path) {
        if (self)
            self->setPickedCover(path);
    });
}

void OwnerFormScreen::save()
{
    // Stays set once the page has been popped, so a press while it is leaving starts no second
    // save.
    if (m_saving)
        return;
    const QString name = m_name->value().trimmed();
    // Sets the complaint or clears an earlier one, in the same call.
    m_nameField->setError(name.isEmpty() ? QStringLiteral("Nom requis") : QString());
    // Every field's complaint is shown at once, the name's included.
    const bool fieldsRead = readFields();
    if (name.isEmpty() || !fieldsRead)
        return;
    try {
        const std::optional<QString> uuid = storedUuid();
        if (nameTaken(name, uuid)) {
            // The setup's text ends with the opening quote and the literal closes it: "Un autre
            // pot s’appelle déjà « " and the name "Lune" read as one sentence.
            showMessageDialog(this, QStringLiteral("Nom déjà utilisé"),
                              m_setup.nameTakenBefore + name
                                  + QStringLiteral(" ».\nVeuillez choisir un autre nom pour éviter les conflits."),
                              QStringLiteral("nameTakenDialog"));
            return;
        }
        // Only a picture chosen here is written: the cover the form opened
        // with may have been deleted meanwhile.
        const QString opened = storedCover();
        // Empty means that the cover is kept. `opened` is read before write(), because write()
        // changes what storedCover() returns.
        const QString picture = m_pickedCoverPath != opened ? m_pickedCoverPath : QString();
        // Locked only after the checks, so a refused name leaves the button usable.
        m_saving = true;
        m_saveButton->setEnabled(false);
        // From here on a second press updates this row rather than adding another.
        write(name, uuid, picture);
        // The stored path may differ from the file picked; taking it over keeps a next save from
        // sending the same picture again.
        m_pickedCoverPath = storedCover();
        markChanged();
        announceSaved();
        showSuccessSnackBar(this, savedText(picture, opened));
        afterSaved(picture);
        // afterSaved() may have brought another page to the front, or there may be no navigator.
        // Popping would then close the wrong page, so the form stays and is unlocked instead.
        if (Navigator *nav = Navigator::of(this); nav && nav->currentPage() == this) {
            nav->pop(true);
        } else {
            m_saving = false;
            m_saveButton->setEnabled(true);
        }
    } catch (const std::exception &e) {
        failed(e);
    }
}

void OwnerFormScreen::failed(const std::exception &e)
{
    // Unlocks the form for another try; it changes nothing when the failure came before the lock.
    m_saving = false;
    m_saveButton->setEnabled(true);
    tellFailure(this, {.told = QStringLiteral("Enregistrement impossible : "), .logged = m_setup.failureLog}, e);
}

} // namespace ormelune
