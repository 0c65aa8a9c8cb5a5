#pragma once

#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QPushButton;
class QScrollArea;

namespace ormelune {

class BoundedLineEdit;
class CoverPhotoBox;
class LabelledField;

// What the tree form and the pot form share: a page that scrolls, with the
// cover picture beside the card of fields on a wide page and above it on a
// narrow one, a name that is required and unique among its kind, and the
// save: checked, written in one call to its service, told, then the page
// closes with `true`. Each form builds its own fields and says, through
// the hooks below, what its save writes and what it tells the grower.
class OwnerFormScreen : public ScreenPage
{
    Q_OBJECT

public:
    // The picture that is to be the cover (stored path or temporary file).
    QString pickedCoverPath() const { return m_pickedCoverPath; }
    CoverPhotoBox *photoBox() const { return m_photo; }
    bool hasUnsavedEdits() const;

public Q_SLOTS:
    // The file dialog, then the crop page; the picture cropped becomes the
    // picked cover. Nothing is written before the save.
    void pickPhoto();

protected:
    // How the page is drawn and what its save says, each form its own.
    struct Setup
    {
        QString prefix;       // names the page's parts: <prefix>Scroll, <prefix>Content
        QString photoBoxName; // the cover box's object name
        int margin = 16;
        int spacing = 16;
        int besideFrom = 0; // the page's width from which the picture stands beside the fields
        int photoStretch = 1;
        int fieldsStretch = 1;
        int photoHeightBeside = 100000;
        int photoHeightAbove = 360;
        QString cropFilePrefix;  // the cropped picture's file name begins with it
        QString nameTakenBefore; // "Un autre pot s’appelle déjà « "
        QString failureLog;      // "❌ Enregistrement du pot impossible : "
    };

    OwnerFormScreen(const QString &title, Setup setup, QWidget *parent);

    // Called once by the form's constructor: the cover box and `fields` in the page.
    void place(QWidget *fields);
    // The name field and the save button, built by the form in its card.
    void setNameField(LabelledField *field, BoundedLineEdit *edit);
    void setSaveButton(QPushButton *button);
    // Once the fields show the owner given: a leave with edits then asks
    // first. A picture picked other than `givenCover`, or `more`, count too.
    void guardLeaving(const QString &givenCover, std::function<bool()> more = {});

    QWidget *content() const { return m_content; }
    BoundedLineEdit *nameEdit() const { return m_name; }
    bool photoBeside() const { return m_beside; }
    void setPickedCover(const QString &path);
    void resizeEvent(QResizeEvent *event) override;

    // The save, run by the save button.
    void save();

    // The form's own steps of a save, in their order.
    // Checks the fields beside the name, showing their complaints; false stops the save.
    virtual bool readFields() { return true; }
    // The owner's uuid once it is stored (none for a new owner).
    virtual std::optional<QString> storedUuid() const = 0;
    // The cover the database holds for it, as this form last knew it.
    virtual QString storedCover() const = 0;
    virtual bool nameTaken(const QString &name, const std::optional<QString> &uuid) const = 0;
    // Builds the record, saves it through its service (`picture`: a file
    // chosen as the new cover, empty to keep the cover) and keeps what is
    // stored now. Throws with nothing saved.
    virtual void write(const QString &name, const std::optional<QString> &uuid, const QString &picture) = 0;
    // Tells the ones waiting for the saved owner.
    virtual void announceSaved() = 0;
    // The success message; `openedCover` is the cover before the save.
    virtual QString savedText(const QString &picture, const QString &openedCover) const = 0;
    virtual void afterSaved(const QString &picture) { Q_UNUSED(picture) }
    // The crop page's tag for the picture being cropped.
    virtual QString cropTag() const = 0;

    // Pushes `form` over the page of `context` (nothing when `context` is on
    // no navigator); `onClosed` runs once it is gone, with what `savedSignal`
    // carried last (none when nothing was saved).
    template <typename Form, typename Saved>
    static Form *pushOver(QWidget *context, const std::function<Form *()> &make,
                          void (Form::*savedSignal)(const Saved &),
                          std::function<void(const std::optional<Saved> &saved)> onClosed)
    {
        Navigator *nav = Navigator::of(context);
        if (!nav)
            return nullptr;
        Form *screen = make();
        auto saved = std::make_shared<std::optional<Saved>>();
        connect(screen, savedSignal, screen, [saved](const Saved &value) { *saved = value; });
        QPointer<QWidget> guard(context);
        nav->push(screen, [guard, saved, onClosed](bool) {
            if (guard && onClosed)
                onClosed(*saved);
        });
        return screen;
    }

private:
    void layOut();
    void failed(const std::exception &e);

    const Setup m_setup;
    QString m_pickedCoverPath;
    bool m_saving = false;
    bool m_beside = false;
    bool m_arranged = false;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QBoxLayout *m_split = nullptr;
    CoverPhotoBox *m_photo = nullptr;
    LabelledField *m_nameField = nullptr;
    BoundedLineEdit *m_name = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace ormelune
