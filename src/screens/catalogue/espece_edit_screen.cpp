/*
 * Lets the grower edit a species sheet: two columns of the species itself, type and notes, and the
 * expert texts held in its JSON. The constructor builds the fields from the shared field lists and
 * keeps the editors by key, then loadFromEspece fills them, reading large JSON beside the
 * interface. showExpertTexts ends each successful load by taking a snapshot in m_loaded and
 * setting m_ready, and save does nothing before that. A save compares the fields with the
 * snapshot, merges them with the JSON object read earlier, and hands the result to EspeceService.
 */
#include "screens/catalogue/espece_edit_screen.h"

#include "models/espece_expert_data.h"
#include "services/catalogue/espece_service.h"
#include "storage/text_bounds.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/visible_characters.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_text_edit.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/leave_guard.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <functional>

namespace ormelune {

using namespace EspeceExpertData;

namespace {

// The characters a one-line field takes, as the grower sees them. A line is
// laid out whole at each keystroke: a long paste (emoji most of all) froze
// the window for minutes.
constexpr int kLineLimit = TextBounds::kLine;

// Up to this many characters of expert JSON are read as the editor opens;
// a longer text is read beside the interface.
constexpr qsizetype kReadHereUpTo = 64 * 1024;

// Keeps a line within its bound, counted as the grower sees characters (the
// field's own bound counts code units: an emoji takes two or more). What
// goes past it is cut from what was just put in, before the cursor; a half
// of a character drawn with two code units goes too.
class WholeCharacters : public QValidator
{
public:
    WholeCharacters(std::function<void()> onCut, QObject *parent) : QValidator(parent), m_onCut(std::move(onCut)) { }
    // Changes input and pos in place, and the line edit takes the shortened text back. It answers
    // Acceptable in both cases, so typing is never refused as a whole: what fits stays, and
    // m_onCut runs just when something was cut.
    State validate(QString &input, int &pos) const override
    {
        if (VisibleCharacters::cutBeforeCursor(input, pos, kLineLimit))
            m_onCut();
        return Acceptable;
    }

private:
    std::function<void()> m_onCut;
};

// A field of several lines: three visible, longer text scrolls inside it.
BoundedTextEdit *multiLineEditor(const QString &label, QWidget *parent)
{
    auto *edit = new BoundedTextEdit(label, parent);
    // Tab moves on to the next field instead of typing a tab, so the form can be walked through by
    // keyboard.
    edit->setTabChangesFocus(true);
    const int line = QFontMetrics(edit->font()).lineSpacing();
    edit->setFixedHeight(3 * line + 2 * 9 + 8);
    return edit;
}

// Gives back the frame and, through content, the layout to add fields to; content must not be
// null.
QFrame *card(const QString &title, QWidget *parent, QVBoxLayout **content)
{
    auto *frame = new QFrame(parent);
    frame->setProperty("card", true);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    auto *heading = new QLabel(title, frame);
    heading->setStyleSheet(AppTheme::css(QStringLiteral("font-weight: 700; font-size: @fontBodyLarge;")));
    layout->addWidget(heading);
    *content = layout;
    return frame;
}

} // namespace

EspeceEditScreen::EspeceEditScreen(const Espece &espece, QWidget *parent)
    : ScreenPage(QStringLiteral("Modifier ") + espece.nom(), parent), m_espece(espece)
{
    setObjectName(QStringLiteral("especeEditScreen"));

    m_saveButton = new QToolButton(this);
    m_saveButton->setObjectName(QStringLiteral("saveEspeceButton"));
    m_saveButton->setIcon(LineIcons::check(Qt::white));
    m_saveButton->setIconSize(QSize(24, 24));
    m_saveButton->setToolTip(QStringLiteral("Enregistrer la fiche"));
    connect(m_saveButton, &QToolButton::clicked, this, &EspeceEditScreen::save);
    addAppBarAction(m_saveButton);
    setKeyAction(KeyAction::Save, m_saveButton);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("especeEditContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(AppTheme::kGapLarge);

    auto *nom = new QLineEdit(espece.nom(), content);
    nom->setObjectName(QStringLiteral("nomCommunField"));
    // The name is shown but not edited. No code reads this field back: values and save both take
    // the name from m_espece.
    nom->setEnabled(false);
    auto *nomLabel = new QLabel(QStringLiteral("Nom commun"), content);
    nomLabel->setProperty("fieldLabel", true);
    nomLabel->setBuddy(nom);
    auto *nomHelp = new QLabel(QStringLiteral("Nom d’affichage utilisé partout dans l’app"), content);
    AppTheme::setRole(nomHelp, AppTheme::Role::Note);
    column->addWidget(nomLabel);
    column->addWidget(nom);
    column->addWidget(nomHelp);

    auto *general = new QLabel(QStringLiteral("Informations générales"), content);
    general->setStyleSheet(
        AppTheme::css(QStringLiteral("font-weight: 700; font-size: @fontSubtitle; margin-top: 8px;")));
    column->addWidget(general);
    // Among the general fields only notes gets several lines. The others are single lines, which
    // setGeneralText may later exchange for a larger editor.
    for (const Field &field : generalFields()) {
        const QString key = QLatin1String(field.key);
        QWidget *w =
            buildField(QStringLiteral("field_") + key, field.editorLabel, key == QLatin1String("notes"), content);
        // buildField returns the box with caption and editor together; the editor itself is
        // reached through the box's "editor" property.
        m_general.insert(key, w->property("editor").value<QWidget *>());
        column->addWidget(w);
    }

    QVBoxLayout *calendarLayout = nullptr;
    column->addWidget(card(QStringLiteral("Calendrier d’entretien (détails)"), content, &calendarLayout));
    for (const Field &field : calendarFields()) {
        const QString key = QLatin1String(field.key);
        QWidget *w = buildField(QStringLiteral("calendar_") + key, field.editorLabel, true, content);
        m_calendar.insert(key, w->property("editor").value<QWidget *>());
        calendarLayout->addWidget(w);
    }
    QVBoxLayout *tasksLayout = nullptr;
    column->addWidget(card(QStringLiteral("Tâches détaillées (fiche expert)"), content, &tasksLayout));
    for (const Field &field : taskFields()) {
        const QString key = QLatin1String(field.key);
        QWidget *w = buildField(QStringLiteral("task_") + key, field.editorLabel, true, content);
        m_tasks.insert(key, w->property("editor").value<QWidget *>());
        tasksLayout->addWidget(w);
    }

    auto *note =
        new QLabel(QStringLiteral("Cette espèce n’avait pas encore de fiche JSON « expert ».\nEn remplissant les "
                                  "champs ci-dessus, une fiche complète sera générée automatiquement."),
                   content);
    note->setObjectName(QStringLiteral("noExpertDataNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setStyleSheet(AppTheme::css(QStringLiteral(
        "background: @warningBackground; border-radius: @fieldRadius; padding: 12px; font-size: @fontSmall;")));
    column->addWidget(note);
    column->addStretch(1);
    // Has to be set before loadFromEspece runs, because showExpertTexts shows or hides this note.
    m_orangeNote = note;

    auto *scroll = new QScrollArea(body());
    scroll->setObjectName(QStringLiteral("especeEditScroll"));
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(AppTheme::css(QStringLiteral("QScrollArea, #especeEditContent { background: @surface; }")));
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // The load comes after each field and the three key maps exist, since it writes straight into
    // them. The guard is made after it; when the JSON is read later, the guard is told to remember
    // the fields again at that point.
    loadFromEspece();
    new LeaveGuard(this);
}

// Answers false while no guard exists, which is the case until the end of the constructor.
bool EspeceEditScreen::hasUnsavedEdits() const
{
    const LeaveGuard *guard = LeaveGuard::of(this);
    return guard && guard->hasUnsavedEdits();
}

QWidget *EspeceEditScreen::buildField(const QString &objectName, const QString &label, bool multiLine, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // With a buddy, "&" would mark a shortcut letter: doubled, it shows.
    auto *caption = new QLabel(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")), box);
    caption->setProperty("fieldLabel", true);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    QWidget *editor = nullptr;
    if (multiLine) {
        editor = multiLineEditor(label, box);
    } else {
        auto *edit = new QLineEdit(box);
        // What goes past the bound is not taken, and the grower is told. (A
        // longer stored value comes in a field of several lines instead: see
        // setGeneralText.)
        const auto tell = [this, label] {
            showInfoSnackBar(this,
                             QStringLiteral("⚠️ « %1 » tient sur une ligne : %2 caractères au plus, le reste "
                                            "n’a pas été pris. Un long texte a sa place dans « Notes / "
                                            "description ».")
                                 .arg(label)
                                 .arg(kLineLimit));
        };
        // The field's own maximum counts code units, so it is set wide enough for kLineLimit
        // characters of the largest size. Set to kLineLimit alone, it would stop a line of
        // two-unit emoji at half the characters promised, before the validator could count them.
        edit->setMaxLength(kLineLimit * int(VisibleCharacters::kMaxUnitsEach));
        // setValidator does not take ownership; the validator goes with the field because the
        // field is its parent.
        edit->setValidator(new WholeCharacters(tell, edit));
        // The validator never rejects, so this signal covers the other case: input stopped by the
        // maximum length.
        connect(edit, &QLineEdit::inputRejected, this, tell);
        editor = edit;
    }
    editor->setObjectName(objectName);
    caption->setBuddy(editor);
    layout->addWidget(editor);
    box->setProperty("editor", QVariant::fromValue(editor));
    return box;
}

// A null field, as a map gives for an unknown key, matches neither cast and yields an empty text,
// so callers need no test of their own.
QString EspeceEditScreen::textOf(QWidget *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        return line->text();
    if (auto *plain = qobject_cast<BoundedTextEdit *>(field))
        return plain->text();
    return {};
}

void EspeceEditScreen::setTextOf(QWidget *field, const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->setText(text);
        // setText leaves the cursor at the end, which would show the tail of a long value; going
        // back to 0 shows its beginning.
        line->setCursorPosition(0);
    } else if (auto *plain = qobject_cast<BoundedTextEdit *>(field)) {
        plain->setStoredText(text);
    }
}

void EspeceEditScreen::setGeneralText(const QString &key, const QString &text)
{
    QWidget *field = m_general.value(key);
    auto *line = qobject_cast<QLineEdit *>(field);
    // Checked before the text is set: a line edit cuts what goes past its maximum length, and a
    // stored value shortened on loading would be written back short by the next save. Once a field
    // has become a larger editor it stays one, as the cast to QLineEdit then gives null.
    if (line && VisibleCharacters::count(text, kLineLimit) > kLineLimit) {
        // Stored longer than a line takes (written by another program or an
        // older one): shown and saved whole, in a field of several lines.
        QWidget *box = line->parentWidget();
        auto *caption = box->findChild<QLabel *>();
        // The caption has its "&" doubled for the shortcut rule; this undoes it on a copy of the
        // text, so the editor gets the plain name.
        BoundedTextEdit *plain =
            multiLineEditor(caption ? caption->text().replace(QStringLiteral("&&"), QStringLiteral("&")) : key, box);
        plain->setObjectName(line->objectName());
        // replaceWidget returns the layout item of the old widget, and that item is the caller's
        // to delete. The line edit itself is not deleted with it and goes separately below.
        delete box->layout()->replaceWidget(line, plain);
        if (caption)
            caption->setBuddy(plain);
        delete line;
        // The map must point to the new editor from here on; the old pointer is already dead, and
        // values and generalText read through this map.
        m_general.insert(key, plain);
        field = plain;
    }
    setTextOf(field, text);
}

QString EspeceEditScreen::generalText(const QString &key) const
{
    return textOf(m_general.value(key));
}
QString EspeceEditScreen::calendarText(const QString &key) const
{
    return textOf(m_calendar.value(key));
}
QString EspeceEditScreen::taskText(const QString &key) const
{
    return textOf(m_tasks.value(key));
}

// Works from its argument alone and touches no widget, so it can run beside the interface. When no
// object comes out of the JSON, the lists stay empty and error holds what parseObject reported.
EspeceEditScreen::ExpertTexts EspeceEditScreen::readExpertTexts(const std::optional<QString> &dataJson)
{
    ExpertTexts read;
    read.object = parseObject(dataJson, &read.error);
    if (!read.object)
        return read;
    const Json &data = *read.object;
    for (const Field &field : generalFields())
        if (const std::optional<QString> value = trimmedString(data, field.key))
            read.general.append({QLatin1String(field.key), *value});
    // A group that is absent or not an object leaves its list empty. Values that are not strings,
    // such as a number, are passed over here but remain in read.object, which save later hands to
    // buildObject.
    auto readGroup = [&data](const char *groupKey, QList<std::pair<QString, QString>> &out) {
        const auto group = data.find(groupKey);
        if (group == data.end() || !group->is_object())
            return;
        for (const auto &[key, value] : group->items())
            if (value.is_string())
                out.append({fromStd(key), fromStd(value.get<std::string>())});
    };
    readGroup(kCalendrier, read.calendar);
    readGroup(kTaches, read.tasks);
    return read;
}

void EspeceEditScreen::loadFromEspece()
{
    // The species' own columns go in first, because showExpertTexts looks at whether these two
    // fields are blank before it uses the JSON's values.
    setGeneralText(QStringLiteral("type"), m_espece.type.value_or(QString()));
    setGeneralText(QStringLiteral("notes"), m_espece.description.value_or(QString()));
    const std::optional<QString> &dataJson = m_espece.dataJson;
    // The size counts code units: 65 536 are still read here, one more goes to the job. Without
    // JSON the call still has to be made, since it is what sets m_ready.
    if (!dataJson || dataJson->size() <= kReadHereUpTo) {
        showExpertTexts(readExpertTexts(dataJson));
        return;
    }
    // A sheet of millions of letters (from a pack) is read beside the
    // interface; the editor takes no save until its fields are filled.
    m_saveButton->setEnabled(false);
    // The job holds its own copy of the JSON and not the screen, so the reading depends on nothing
    // that the interface may change meanwhile.
    ScreenJob::start<ExpertTexts>(
        this, [dataJson] { return readExpertTexts(dataJson); },
        [this](const ScreenJob::Outcome<ExpertTexts> &got) {
            // After a failure the save button stays off and m_ready stays false, so a sheet that
            // was not read cannot be overwritten with empty fields.
            if (got.failed()) {
                LOG_CONSOLE(Warning,
                            QStringLiteral("⚠️ Erreur de lecture dataJson pour espece %1: %2")
                                .arg(m_espece.uuid(), got.error));
                showErrorSnackBar(this,
                                  QStringLiteral("La fiche n’a pas pu être lue : ")
                                      + failureText(got.failure, FailedAction::Read));
                return;
            }
            // The order matters: the fields are filled, then the guard remembers them so that the
            // filling does not count as an edit, and only then is saving allowed.
            showExpertTexts(*got.value);
            if (LeaveGuard *guard = LeaveGuard::of(this))
                guard->rememberFields();
            m_saveButton->setEnabled(true);
        });
}

void EspeceEditScreen::showExpertTexts(const ExpertTexts &read)
{
    if (!read.error.isEmpty())
        LOG_CONSOLE(
            Warning,
            QStringLiteral("⚠️ Erreur de parsing dataJson pour espece %1: %2").arg(m_espece.uuid(), read.error));
    // The whole object is kept, not just the texts shown, so that a save starts from what the
    // sheet already held.
    m_previous = read.object;
    m_hadExpertData = read.object.has_value();
    for (const auto &[key, value] : read.general) {
        if (key == QLatin1String("type") || key == QLatin1String("notes")) {
            // The column comes first; the expert value only fills a blank one.
            if (textOf(m_general.value(key)).trimmed().isEmpty())
                setGeneralText(key, value);
            continue;
        }
        setGeneralText(key, value);
    }
    // A key without a field here gives a null widget and is skipped; it stays in m_previous.
    for (const auto &[key, value] : read.calendar)
        if (QWidget *w = m_calendar.value(key))
            setTextOf(w, value);
    for (const auto &[key, value] : read.tasks)
        if (QWidget *w = m_tasks.value(key))
            setTextOf(w, value);
    m_orangeNote->setVisible(!m_hadExpertData);
    // The snapshot is read back from the fields rather than taken from the JSON, so any change the
    // editors themselves make to a text is on both sides of the comparison in save. It must be in
    // place before m_ready allows one.
    m_loaded = values();
    m_ready = true;
}

// Follows the order of the field lists, not that of the JSON, so two results can be compared with
// ==. Texts are left untrimmed: "Pin" and "Pin " count as different.
EditorValues EspeceEditScreen::values() const
{
    EditorValues values;
    values.nomCommun = m_espece.nom();
    for (const Field &field : generalFields())
        values.general.append({QLatin1String(field.key), textOf(m_general.value(QLatin1String(field.key)))});
    for (const Field &field : calendarFields())
        values.calendar.append({QLatin1String(field.key), textOf(m_calendar.value(QLatin1String(field.key)))});
    for (const Field &field : taskFields())
        values.tasks.append({QLatin1String(field.key), textOf(m_tasks.value(QLatin1String(field.key)))});
    return values;
}

// Runs in order: refuse if busy or not loaded, leave if nothing changed, build the updated
// species, write it, then close the page. Closing gives true after a write and false when nothing
// was written.
void EspeceEditScreen::save()
{
    // The disabled button does not cover each way in, so the flags are tested here as well.
    if (m_saving || !m_ready)
        return;
    const EditorValues edited = values();
    // Nothing changed: nothing is written, so the row keeps its date and no
    // exchange carries it as an edit over another computer's.
    if (edited.general == m_loaded.general && edited.calendar == m_loaded.calendar && edited.tasks == m_loaded.tasks) {
        // The page is closed only while it is the current one; otherwise pop would remove
        // whichever page lies on top.
        if (Navigator *nav = Navigator::of(this); nav && nav->currentPage() == this)
            nav->pop(false);
        return;
    }
    m_saving = true;
    m_saveButton->setEnabled(false);

    // Edits go into a copy, so m_espece keeps its former values if the write fails.
    Espece updated = m_espece;
    const QString type = generalText(QStringLiteral("type")).trimmed();
    const QString notes = generalText(QStringLiteral("notes")).trimmed();
    // An emptied field clears its column, so the sheet stops showing it.
    updated.type = type.isEmpty() ? std::nullopt : std::optional<QString>(type);
    updated.description = notes.isEmpty() ? std::nullopt : std::optional<QString>(notes);

    // Becomes null if the screen is destroyed, which lets the failure branch test it before
    // touching any member.
    QPointer<EspeceEditScreen> self(this);
    try {
        // Built inside the try, so a failure to merge or encode the JSON is told to the grower
        // like a failed write.
        updated.dataJson = encode(buildObject(edited, m_previous));
        // These are the notes as they stood after loading, trimmed like the edited ones, not the
        // text now in the field.
        std::optional<QString> shownNotes;
        for (const auto &[key, value] : m_loaded.general)
            if (key == QLatin1String("notes"))
                shownNotes = value.trimmed();
        EspeceService::saveSheet(updated, shownNotes);
    } catch (const std::exception &e) {
        tellFailure(self,
                    {.told = QStringLiteral("Erreur lors de la sauvegarde : "),
                     .logged = QStringLiteral("❌ Erreur lors de la sauvegarde de l'espèce: ")},
                    e);
        // The edits are still in the fields; clearing the flag and enabling the button lets the
        // grower try again.
        if (self) {
            m_saving = false;
            m_saveButton->setEnabled(true);
        }
        return;
    }
    // Reached only once saveSheet has returned without throwing, so m_espece matches what was
    // handed over to be stored.
    m_espece = updated;
    m_saving = false;
    m_saveButton->setEnabled(true);
    markChanged();
    if (Navigator *nav = Navigator::of(this); nav && nav->currentPage() == this)
        nav->pop(true);
}

} // namespace ormelune
