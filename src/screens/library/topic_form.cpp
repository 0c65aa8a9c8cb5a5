/*
 * Edits one page reference: an optional category, an optional species, a page range, a title and a
 * note. The constructor builds the fields from the lists it is given, and the setters fill them
 * for an existing or prepared reference. The choices live in m_type and m_espece, apart from the
 * visible text, and the handlers keep both sides in step. Nothing is saved here: validate checks
 * the fields, shows the messages, and returns the values or nothing. The owner calls
 * refreshCurrentPage when the page on screen changes.
 */
#include "screens/library/topic_form.h"

#include "storage/text_bounds.h"
#include "utils/helpers.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/bounded_text_edit.h"
#include "widgets/line_icons.h"
#include "widgets/picker_keys.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

namespace {

// The list of species grows up to this many rows and scrolls beyond them.
constexpr int kProposalRows = 6;
const QColor kErrorRed(0xB3, 0x26, 0x1E);

// The label starts hidden and empty; validate gives it a text and shows it.
QLabel *smallError(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(AppTheme::css(QStringLiteral("color: @errorDeep; font-size: @fontTiny;")));
    label->hide();
    return label;
}

// Empty text, letters, decimals and numbers too large for qint64 all give nullopt. A sign is
// accepted, so "-3" reads as -3 and the range is left for the caller to check.
std::optional<qint64> readWhole(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Text made of spaces only counts as not filled in, so it is returned as none and not as an empty
// string.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// A ring around a dot: "the page shown now".
QIcon targetIcon(const QColor &color)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2.5));
    p.drawEllipse(QPointF(16, 16), 11, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(16, 16), 4.5, 4.5);
    return QIcon(pixmap);
}

} // namespace

// currentPage may be empty when no page is on screen; the buttons that copy the page are then not
// built. fallbackStart stands in for an unreadable start page while validate checks the end page.
TopicForm::TopicForm(QList<DocumentTopicType> types, QList<Espece> especes, qint64 fallbackStart,
                     std::function<int()> currentPage, QWidget *parent)
    : QWidget(parent),
      m_types(std::move(types)),
      m_especes(std::move(especes)),
      m_fallbackStart(fallbackStart),
      m_currentPage(std::move(currentPage))
{
    setObjectName(QStringLiteral("topicForm"));
    setStyleSheet(AppTheme::css(QStringLiteral(
        "QLineEdit, QPlainTextEdit, QComboBox { border: 1px solid black; border-radius: 4px; padding: 4px 6px;"
        " background: white; }"
        "QLabel#fieldCaption { color: @textSecondary; font-size: @fontTiny; }")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_error = new QLabel(QStringLiteral("Choisissez au moins une catégorie ou une espèce."), this);
    m_error->setObjectName(QStringLiteral("topicFormError"));
    m_error->setStyleSheet(AppTheme::css(QStringLiteral("color: @errorDeep; font-size: @fontSmall;")));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);
    addCategoryField(layout);
    addEspeceField(layout);
    addPageFields(layout);

    auto *titleBox = new QVBoxLayout;
    titleBox->setSpacing(2);
    titleBox->addWidget(fieldCaption(QStringLiteral("Titre (opt.)")));
    m_title = new BoundedLineEdit(QStringLiteral("Titre du passage"),
                                  TextBounds::of(QStringLiteral("document_topics"), QStringLiteral("title")), this);
    m_title->setObjectName(QStringLiteral("topicTitle"));
    titleBox->addWidget(m_title);
    layout->addLayout(titleBox);
    layout->addSpacing(-2);
    auto *noteBox = new QVBoxLayout;
    noteBox->setSpacing(2);
    noteBox->addWidget(fieldCaption(QStringLiteral("Note (opt.)")));
    m_note = new BoundedTextEdit(QStringLiteral("Note"), this,
                                 TextBounds::of(QStringLiteral("document_topics"), QStringLiteral("note")));
    m_note->setObjectName(QStringLiteral("topicNote"));
    m_note->setTabChangesFocus(true);
    // Needs the title field to exist already: the note is made twice as tall as that field's size
    // hint.
    m_note->setFixedHeight(m_title->sizeHint().height() * 2);
    noteBox->addWidget(m_note);
    layout->addLayout(noteBox);

    // Both refreshes touch widgets created by the add functions above, so they come last.
    refreshSuffix();
    refreshCurrentPage();
}

QLabel *TopicForm::fieldCaption(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("fieldCaption"));
    return label;
}

// Row 0 of the box means no category, so the type at position i of m_types sits at row i + 1. The
// click handler and setTopicType both rely on that shift.
void TopicForm::addCategoryField(QVBoxLayout *layout)
{
    auto *categoryBox = new QVBoxLayout;
    categoryBox->setSpacing(2);
    categoryBox->addWidget(fieldCaption(QStringLiteral("Catégorie (opt.)")));
    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("topicCategory"));
    m_category->addItem(QStringLiteral("— Aucune —"));
    m_category->setItemData(0, AppTheme::textMuted, Qt::ForegroundRole);
    for (const DocumentTopicType &type : std::as_const(m_types))
        m_category->addItem(type.label(), type.uuid());
    // activated is emitted for a choice made by the user and not for setCurrentIndex, so filling
    // the form from setTopicType does not pass through here.
    connect(m_category, &QComboBox::activated, this, [this](int index) {
        if (index <= 0) {
            m_type.reset();
            return;
        }
        if (index - 1 >= m_types.size())
            return;
        m_type = m_types.at(index - 1);
        // One choice is enough to satisfy the category-or-species rule, so its message goes as
        // soon as a category is picked.
        m_error->hide();
    });
    categoryBox->addWidget(m_category);
    layout->addLayout(categoryBox);
}

// The species field, its clearing cross and the species it proposes.
void TopicForm::addEspeceField(QVBoxLayout *layout)
{
    auto *especeBox = new QVBoxLayout;
    especeBox->setSpacing(2);
    especeBox->addWidget(fieldCaption(QStringLiteral("Espèce (opt.)")));
    auto *especeRow = new QHBoxLayout;
    especeRow->setSpacing(4);
    m_especeField = new QLineEdit(this);
    m_especeField->setObjectName(QStringLiteral("topicEspeceField"));
    m_especeField->setPlaceholderText(QStringLiteral("Rechercher une espèce"));
    m_especeField->installEventFilter(this);
    m_especeSuffix = new QToolButton(this);
    m_especeSuffix->setObjectName(QStringLiteral("topicEspeceSuffix"));
    m_especeSuffix->setAutoRaise(true);
    m_especeSuffix->setIconSize(QSize(16, 16));
    connect(m_especeSuffix, &QToolButton::clicked, this, [this] {
        // The same button shows a magnifier when there is nothing to clear; a click on it then
        // does nothing.
        if (!m_suffixClears)
            return;
        // clear() does not emit textEdited, so emptying the field here does not open the
        // proposals.
        m_especeField->clear();
        m_espece.reset();
        m_suffixClears = false;
        refreshSuffix();
    });
    especeRow->addWidget(m_especeField, 1);
    especeRow->addWidget(m_especeSuffix);
    especeBox->addLayout(especeRow);
    m_proposals = new QListWidget(this);
    m_proposals->setObjectName(QStringLiteral("topicEspeceProposals"));
    m_proposals->setMaximumWidth(320);
    m_proposals->setStyleSheet(AppTheme::css(
        QStringLiteral("QListWidget { border: 1px solid @borderLight; border-radius: @chipRadius; background: white; }"
                       "QListWidget::item { padding: 4px 8px; }")));
    m_proposals->hide();
    // Items carry only the name and the uuid, so the species is looked up again in m_especes by
    // uuid; two species with the same name stay distinct.
    connect(m_proposals, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QString uuid = item->data(Qt::UserRole).toString();
        for (const Espece &e : std::as_const(m_especes))
            if (e.uuid() == uuid) {
                selectEspece(e);
                break;
            }
    });
    // The proposals are a picker walked from the field, as every picker.
    new PickerKeys(m_especeField, m_proposals,
                   {.count = [this] { return m_proposals->isVisible() ? m_proposals->count() : 0; },
                    .current = [this] { return m_proposals->currentRow(); },
                    .setCurrent = [this](int row) { m_proposals->setCurrentRow(row); },
                    .take = [this](int row) { Q_EMIT m_proposals->itemClicked(m_proposals->item(row)); }});
    // textEdited comes from typing only. With textChanged, the setText in selectEspece would run
    // this handler and undo the choice just made.
    connect(m_especeField, &QLineEdit::textEdited, this, [this] {
        // Typing after a choice undoes it; the cross stays until the next choice.
        if (m_espece)
            m_espece.reset();
        showProposals();
    });
    especeBox->addWidget(m_proposals);
    layout->addLayout(especeBox);
}

void TopicForm::addPageFields(QVBoxLayout *layout)
{
    auto *pages = new QHBoxLayout;
    pages->setSpacing(AppTheme::kGap);
    addPageField(pages, QStringLiteral("Page début"), "topicPageStart", m_start, m_startError, m_startHere,
                 "topicStartHere");
    addPageField(pages, QStringLiteral("Page fin (opt.)"), "topicPageEnd", m_end, m_endError, m_endHere,
                 "topicEndHere");
    layout->addLayout(pages);
}

// A page field, with the button that takes the page shown when there is one.
void TopicForm::addPageField(QHBoxLayout *pages, const QString &label, const char *name, QLineEdit *&field,
                             QLabel *&error, QToolButton *&here, const char *hereName)
{
    auto *box = new QVBoxLayout;
    box->setSpacing(2);
    box->addWidget(fieldCaption(label));
    auto *row = new QHBoxLayout;
    row->setSpacing(2);
    field = new QLineEdit(this);
    field->setObjectName(QLatin1String(name));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    row->addWidget(field, 1);
    // Without a page source no button is created, and the here pointer is left untouched.
    // refreshCurrentPage tests the same condition before using the buttons.
    if (m_currentPage) {
        here = new QToolButton(this);
        here->setObjectName(QLatin1String(hereName));
        here->setAutoRaise(true);
        here->setIcon(targetIcon(AppTheme::secondary));
        here->setIconSize(QSize(16, 16));
        QLineEdit *target = field;
        // The page is asked for at the click, so the button gives the page on screen then and not
        // the one shown when the form was built.
        connect(here, &QToolButton::clicked, this,
                [this, target] { target->setText(QString::number(m_currentPage())); });
        row->addWidget(here);
    }
    box->addLayout(row);
    error = smallError(this, "pageError");
    box->addWidget(error);
    pages->addLayout(box, 1);
}

// The tooltip holds the number as fixed text, so this has to be called again after each page
// change.
void TopicForm::refreshCurrentPage()
{
    if (!m_currentPage)
        return;
    const QString tip = QStringLiteral("Page actuelle (%1)").arg(m_currentPage());
    m_startHere->setToolTip(tip);
    m_endHere->setToolTip(tip);
}

// A type that is not in the list cannot be displayed, so it is dropped: the box goes to row 0 and
// m_type is reset, and validate returns what the user sees. A type found at position 2 selects row
// 3.
void TopicForm::setTopicType(const std::optional<DocumentTopicType> &type)
{
    m_type = type;
    const int index = type ? int(m_types.indexOf(*type)) : -1;
    m_category->setCurrentIndex(index >= 0 ? index + 1 : 0);
    if (index < 0)
        m_type.reset();
}

// Fills the field from code without opening the proposals, since setText does not count as typing.
// Passing none empties the field and brings the magnifier back.
void TopicForm::setEspece(const std::optional<Espece> &espece)
{
    m_espece = espece;
    m_especeField->setText(espece ? espece->nom() : QString());
    m_suffixClears = espece.has_value();
    refreshSuffix();
}

// The texts are taken as they are, even if they are not numbers; validate is where they are
// checked.
void TopicForm::setPages(const QString &start, const QString &end)
{
    m_start->setText(start);
    m_end->setText(end);
}

void TopicForm::setTitleText(const QString &text)
{
    m_title->setStoredText(text);
}
void TopicForm::setNoteText(const QString &text)
{
    m_note->setStoredText(text);
}

// The icon does not follow m_suffixClears by itself, so call this after each change of the flag.
void TopicForm::refreshSuffix()
{
    m_especeSuffix->setIcon(m_suffixClears ? LineIcons::cross(AppTheme::textSecondary)
                                           : LineIcons::magnifier(AppTheme::textSecondary));
    m_especeSuffix->setToolTip(m_suffixClears ? QStringLiteral("Effacer") : QString());
}

// Rebuilds the list from the text in the field. An empty query keeps all species; otherwise the
// normalized query may match anywhere in the normalized name.
void TopicForm::showProposals()
{
    const QString q = normalizeForCompare(m_especeField->text());
    m_proposals->clear();
    for (const Espece &e : std::as_const(m_especes)) {
        if (!q.isEmpty() && !normalizeForCompare(e.nom()).contains(q))
            continue;
        auto *item = new QListWidgetItem(e.nom(), m_proposals);
        item->setData(Qt::UserRole, e.uuid());
    }
    // Its height is set, not left to the layout: in the short reference
    // panel the layout would squeeze the list down to a couple of rows.
    if (m_proposals->count() > 0) {
        // Applies the style sheet before measuring, so that the item padding counts in the row
        // height.
        m_proposals->ensurePolished();
        const int rows = qMin(m_proposals->count(), kProposalRows);
        // With rows of 25 px and a frame of 1 px, 40 matches give 6 × 25 + 2 + 2 = 154 px and 3
        // matches give 79 px. Rows are taken to be as tall as the first one.
        m_proposals->setFixedHeight(rows * m_proposals->sizeHintForRow(0) + 2 * m_proposals->frameWidth() + 2);
    }
    // With no match the list is hidden, and the key handling above then sees a count of 0.
    m_proposals->setVisible(m_proposals->count() > 0);
}

// Completes a choice from the list, by click or by keyboard: stores the species, writes its name,
// turns the button into a cross and closes the proposals.
void TopicForm::selectEspece(const Espece &espece)
{
    m_espece = espece;
    m_error->hide();
    m_especeField->setText(espece.nom());
    m_suffixClears = true;
    refreshSuffix();
    m_proposals->hide();
}

// Opens the proposals when the field gains focus and closes them when it loses it. Pressing the
// mouse on a proposal can take the focus away before the click is complete, so the list stays open
// while it has the focus or the pointer is over it. The event is passed on, so the field still
// handles it.
bool TopicForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_especeField) {
        if (event->type() == QEvent::FocusIn)
            showProposals();
        else if (event->type() == QEvent::FocusOut && !m_proposals->hasFocus() && !m_proposals->underMouse())
            m_proposals->hide();
    }
    return QWidget::eventFilter(watched, event);
}

// Checks everything before returning, so the user sees all the messages at once and not one per
// attempt. The result is nullopt as soon as one check fails.
std::optional<TopicForm::Values> TopicForm::validate()
{
    bool valid = true;
    // Page messages from the previous attempt are removed first, as a corrected field would
    // otherwise keep its old one.
    m_startError->hide();
    m_endError->hide();
    auto fail = [&valid](QLabel *label, const QString &text) {
        label->setText(text);
        label->show();
        valid = false;
    };
    // The start page is required. The upper limit applies only when m_pageCount is above 0; with
    // 300 pages, 301 shows "≤ 300".
    const std::optional<qint64> start = readWhole(m_start->text());
    if (!start)
        fail(m_startError, QStringLiteral("Nombre"));
    else if (*start < 1)
        fail(m_startError, QStringLiteral("≥ 1"));
    else if (m_pageCount > 0 && *start > m_pageCount)
        fail(m_startError, QStringLiteral("≤ %1").arg(m_pageCount));
    // If the start cannot be read, the end is still compared with the fallback: with a fallback of
    // 7, an end of 5 shows "≥ 7". The form is already invalid in that case, so the fallback does
    // not reach the returned values.
    const qint64 base = start.value_or(m_fallbackStart);
    const QString endText = m_end->text().trimmed();
    std::optional<qint64> end;
    // An empty end page is allowed and is not an error; text that is present must be a number no
    // lower than the start.
    if (!endText.isEmpty()) {
        end = readWhole(endText);
        if (!end)
            fail(m_endError, QStringLiteral("Nombre"));
        else if (*end < base)
            fail(m_endError, QStringLiteral("≥ %1").arg(base));
        else if (m_pageCount > 0 && *end > m_pageCount)
            fail(m_endError, QStringLiteral("≤ %1").arg(m_pageCount));
    }
    // A reference needs a category or a species, and having both is fine. The test uses the stored
    // choices, so a species name typed without picking a proposal does not count.
    if (!m_type && !m_espece) {
        m_error->show();
        valid = false;
    }
    if (!valid)
        return std::nullopt;
    Values values;
    values.topicTypeUuid = m_type ? std::optional<QString>(m_type->uuid()) : std::nullopt;
    values.especeUuid = m_espece ? std::optional<QString>(m_espece->uuid()) : std::nullopt;
    values.title = trimmedOrNone(m_title->value());
    values.note = trimmedOrNone(m_note->text());
    values.pageStart = base;
    // Without an end page the range is a single page: a start of 12 alone gives 12 to 12.
    values.pageEnd = end.value_or(base);
    return values;
}

} // namespace ormelune
