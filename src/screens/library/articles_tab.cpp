/*
 * Lists the references to articles inside documents, narrowed by a text search and by one chip at
 * a time, and lets the user open, edit or delete each one. Documents come in through
 * setDocuments(); themes, references and species are read by loadTopics() and stored by
 * setLists(). Chips and search change only m_filter and m_search, and the widgets are then built
 * anew from the lists in memory. After an edit, a deletion, a change of themes or a visit to the
 * reader, reloadTopics() reads the lists again instead of patching them. rebuild() decides whether
 * the waiting text, the error or the list is on screen.
 */
#include "screens/library/articles_tab.h"

#include "platform/clock.h"
#include "repositories/biblio_document_repository.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_type_repository.h"
#include "repositories/espece_repository.h"
#include "screens/library/articles_look.h"
#include "screens/library/document_reader_screen.h"
#include "screens/library/topic_form.h"
#include "screens/library/topic_types_manager.h"
#include "services/library/document_topic_type_service.h"
#include "services/library/document_topics.h"
#include "utils/errors.h"
#include "utils/helpers.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/image_box.h"
#include "widgets/line_icons.h"
#include "widgets/long_text_view.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/search_bar_field.h"
#include "widgets/shown_text.h"
#include "widgets/snack_bar.h"
#include "widgets/tool_buttons.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

using namespace ArticlesLook;

namespace {

const QColor kTagGround(0xDD, 0xE6, 0xCC); // primary container of the theme
const QColor kTagText(0x2B, 0x35, 0x1A);   // on primary container

// A leaf on a stem, for the species tags and chip.
QIcon parkIcon(const QColor &color)
{
    // Drawn at 36 px but shown at 14 px on the chip and 9 px in a tag, so the 3 px pen comes out
    // about 1.2 px and 0.75 px wide.
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(9, 3, 18, 22));
    p.drawLine(QPointF(18, 14), QPointF(18, 33));
    p.drawLine(QPointF(10, 33), QPointF(26, 33));
    return QIcon(pixmap);
}

// The document outline of the empty list.
QPixmap articleIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey(0xBD, 0xBD, 0xBD);
    p.setPen(QPen(grey, size / 16.0));
    // All measures follow `size`. At 64 the margin is 10.24 and the box 43.52 wide; the lines lie
    // at y 23.3, 32.0 and 40.7, and the last one stops at x 31.2 where the others reach 45.6, like
    // the end of a paragraph.
    const double m = size * 0.16;
    p.drawRoundedRect(QRectF(m, m, size - 2 * m, size - 2 * m), size / 16.0, size / 16.0);
    for (int i = 0; i < 3; ++i) {
        const double y = m + (size - 2 * m) * (0.3 + 0.2 * i);
        p.drawLine(QPointF(m * 1.8, y), QPointF(size - m * (i == 2 ? 3.2 : 1.8), y));
    }
    return pixmap;
}

// The small thumbnail's stand-in: a light box with "PDF" in red.
class PlaceholderThumb : public QWidget
{
public:
    // Same size and corner radius as the ImageBox that buildTopicTile() uses for a real thumbnail,
    // so the texts start at the same place in both kinds of row.
    explicit PlaceholderThumb(QWidget *parent) : QWidget(parent) { setFixedSize(44, 62); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::background);
        p.drawRoundedRect(rect(), 4, 4);
        QFont font = p.font();
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        p.setPen(AppTheme::errorLight);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("PDF"));
    }
};

// A list row that reacts when the left button is released inside it, so dragging off the row
// before letting go cancels the tap. `onTap` stays empty for a reference whose document isn't in
// the list, and a click then does nothing.
class TopicRow : public QFrame
{
public:
    using QFrame::QFrame;
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && onTap && rect().contains(event->position().toPoint()))
            onTap();
        QFrame::mouseReleaseEvent(event);
    }
};

QLabel *tagChip(const QString &text, const QColor &ground, const QColor &color, QWidget *parent, const QIcon &icon = {})
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    // The text is cut first and escaped second: the other way round, the cut could fall inside an
    // escaped character. Without the escape a name containing "<" would be read as markup by the
    // rich-text label.
    QString html = ShownText::head(text, ShownText::kMostOnOneLine).toHtmlEscaped();
    if (!icon.isNull()) {
        // The icon goes in as an inline picture so the tag stays one label.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        icon.pixmap(18, 18).save(&buffer, "PNG");
        // The picture travels inside the text as base64, so it needs no file or resource, and it
        // is rendered at 18 px for a 9 px display. Both values go in through one arg() call, which
        // keeps a "%1" in the tag's own text from being taken for a placeholder.
        html = QStringLiteral("<img src=\"data:image/png;base64,%1\" width=9 height=9>&nbsp;%2")
                   .arg(QString::fromLatin1(png.toBase64()), html);
    }
    label->setText(html);
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; padding: 1px 5px;"
                                        " font-size: 9px; }")
                             .arg(ground.name(), color.name()));
    return label;
}

} // namespace

// Creates the fixed frame once; later only the contents of the two scroll areas are replaced. The
// status label and the list both have stretch 1, but one of them is always hidden, so the other
// gets the whole remaining height. The closing rebuild() puts the frame into its not-yet-loaded
// state.
ArticlesTab::ArticlesTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("articlesTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_searchField = new SearchBarField(QStringLiteral("Rechercher…"), QMargins(12, 10, 12, 6), this);
    m_searchField->setObjectName(QStringLiteral("articleSearch"));
    // Typing filters the lists already in memory and reads nothing from the repositories. The
    // chips don't depend on the search, so they are left as they are.
    connect(m_searchField, &SearchBarField::changed, this, [this](const QString &text) {
        m_search = text;
        rebuildList();
    });
    layout->addWidget(m_searchField);

    m_chipScroll = new QScrollArea(this);
    m_chipScroll->setObjectName(QStringLiteral("articleChips"));
    m_chipScroll->setFrameShape(QFrame::NoFrame);
    m_chipScroll->setWidgetResizable(true);
    m_chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A fixed height keeps the list below from moving when the horizontal scroll bar comes or
    // goes.
    m_chipScroll->setFixedHeight(48);
    m_chipScroll->setStyleSheet(AppTheme::css(
        QStringLiteral("QScrollBar:horizontal { height: 5px; background: transparent; }"
                       "QScrollBar::handle:horizontal { background: @sandDark; border-radius: 2px; min-width: 24px; }"
                       "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }")));
    layout->addWidget(m_chipScroll);
    m_divider = divider(this);
    layout->addWidget(m_divider);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("articlesStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setStyleSheet(AppTheme::css(QStringLiteral("color: @textMuted; padding: 24px;")));
    layout->addWidget(m_status, 1);

    m_listScroll = new QScrollArea(this);
    m_listScroll->setObjectName(QStringLiteral("articleList"));
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_listScroll, 1);
    rebuild();
}

// May be called before or after the lists are loaded. Before, the documents are only stored and
// are looked up when the rows are built; after, the rows are built again, because their document
// line, thumbnail and tap depend on them.
void ArticlesTab::setDocuments(const QList<BiblioDocument> &documents)
{
    m_documents = documents;
    if (wasLoaded())
        rebuildList();
}

// Takes over the three lists together and draws nothing, so the caller has to call rebuild()
// afterwards. A "Par espèce" filter carries no theme uuid and therefore survives any change of
// themes.
void ArticlesTab::setLists(QList<DocumentTopicType> types, QList<DocumentTopic> topics, QList<Espece> especes)
{
    m_types = std::move(types);
    m_topics = std::move(topics);
    m_especes = std::move(especes);
    // A theme deleted while it was the filter would leave every reference
    // hidden behind a chip that no longer exists: back to "Tous".
    if (m_filter.typeUuid && std::none_of(m_types.cbegin(), m_types.cend(), [this](const DocumentTopicType &t) {
            return t.uuid() == *m_filter.typeUuid;
        }))
        m_filter = {};
    // Maps uuid to name for the search and the row tags. An unknown uuid yields an empty name, and
    // the row then simply shows no species tag.
    m_especeNames.clear();
    for (const Espece &e : std::as_const(m_especes))
        m_especeNames.insert(e.uuid(), e.nom());
}

// The first load: it does nothing while a load is running or once one has succeeded. After a
// failure it can be called again, since the members have not been touched.
void ArticlesTab::loadTopics()
{
    if (m_loading || wasLoaded())
        return;
    m_loading = true;
    m_loadError.clear();
    rebuild();
    try {
        // The reads go into locals first, so if the second or third one throws, none of the stored
        // lists has changed yet.
        auto types = DocumentTopicTypeService::themes();
        auto topics = DocumentTopicRepository::instance().fetchAll();
        auto especes = EspeceRepository::instance().fetchAllEspeces();
        setLists(std::move(types), std::move(topics), std::move(especes));
    } catch (const std::exception &e) {
        // Shown in place of the list rather than a spinner that never ends.
        m_loadError = failureText(e, FailedAction::Read);
        LOG_CONSOLE(Critical, QStringLiteral("❌ Articles : ") + m_loadError);
    }
    // Reached after success and after a caught failure alike. It must come before rebuild(), which
    // would otherwise still take the not-ready branch and show "Chargement…" over freshly loaded
    // lists.
    m_loading = false;
    rebuild();
}

// Has no guard against repeated calls and shows no waiting text, so the current rows stay visible
// until the new ones replace them. A failure is only logged, not told to the user.
void ArticlesTab::reloadTopics()
{
    try {
        auto types = DocumentTopicTypeRepository::instance().fetchAll();
        auto topics = DocumentTopicRepository::instance().fetchAll();
        auto especes = EspeceRepository::instance().fetchAllEspeces();
        setLists(std::move(types), std::move(topics), std::move(especes));
    } catch (const std::exception &e) {
        LOG_CONSOLE(Critical, QStringLiteral("❌ Articles : ") + errorText(e));
        return; // the previous lists stay
    }
    m_loadError.clear();
    rebuild();
}

// Returns a pointer into m_documents, valid only until the next setDocuments(); code that runs
// later must copy the document, as the row's tap handler does. Null means that the document isn't
// in the list, which callers must expect.
const BiblioDocument *ArticlesTab::documentOf(const DocumentTopic &topic) const
{
    for (const BiblioDocument &d : m_documents)
        if (d.uuid() == topic.documentUuid())
            return &d;
    return nullptr;
}

// A reference has to pass the chip filter and the search, and the order of m_topics is kept. The
// search looks at the reference's title, its document's title and its species name, not at the
// theme or the note. Both sides are normalised before they are compared, and a search that is
// empty after that lets everything through.
QList<DocumentTopic> ArticlesTab::filteredTopics() const
{
    QList<DocumentTopic> out;
    if (!m_topics)
        return out;
    const QString q = normalizeForCompare(m_search);
    for (const DocumentTopic &t : *m_topics) {
        // A missing species uuid and an empty one both count as "no species".
        if (m_filter.bySpecies && (!t.especeUuid() || t.especeUuid()->isEmpty()))
            continue;
        // This also drops references without a theme, since an unset value never equals the uuid
        // of the filter.
        if (m_filter.typeUuid && t.topicTypeUuid() != m_filter.typeUuid)
            continue;
        if (!q.isEmpty()) {
            const BiblioDocument *doc = documentOf(t);
            const bool hit = (t.title() && normalizeForCompare(*t.title()).contains(q))
                || (doc && normalizeForCompare(doc->title).contains(q))
                || (t.especeUuid() && normalizeForCompare(m_especeNames.value(*t.especeUuid())).contains(q));
            if (!hit)
                continue;
        }
        out.append(t);
    }
    return out;
}

// Until the lists are ready, everything but the status label is hidden, and that label shows the
// load error if there is one. Once ready, the label and the list are left to rebuildList(), which
// shows exactly one of them.
void ArticlesTab::rebuild()
{
    const bool ready = wasLoaded() && !m_loading;
    m_searchField->setVisible(ready);
    if (!ready) {
        m_chipScroll->hide();
        m_divider->hide();
        m_listScroll->hide();
        m_status->setText(m_loadError.isEmpty() ? QStringLiteral("Chargement…")
                                                : QStringLiteral("Erreur : ") + m_loadError);
        m_status->show();
        return;
    }
    m_divider->show();
    rebuildChips();
    rebuildList();
}

void ArticlesTab::rebuildChips()
{
    // Without themes the whole strip disappears, including "Tous" and "Par espèce".
    m_chipScroll->setVisible(!m_types.isEmpty());
    if (m_types.isEmpty())
        return;
    auto *chips = new QWidget;
    auto *row = new QHBoxLayout(chips);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(6);
    auto chip = [&](const QString &text, bool selected, const QString &name, std::function<void()> tap,
                    const QIcon &icon = {}) {
        // "&" in a theme's label is a letter, not a shortcut mark.
        auto *b = new QPushButton(QString(text).replace(QLatin1Char('&'), QLatin1String("&&")), chips);
        b->setObjectName(name);
        b->setCheckable(true);
        // The checked state comes from m_filter at each build, not from the button's own toggling.
        // A click on "Tous" while it is selected unchecks that button, but the rebuilt one is
        // checked again because the filter is still empty.
        b->setChecked(selected);
        b->setCursor(Qt::PointingHandCursor);
        if (!icon.isNull()) {
            b->setIcon(icon);
            b->setIconSize(QSize(14, 14));
        }
        b->setStyleSheet(AppTheme::css(QStringLiteral(
            "QPushButton { font-size: @fontSmall; padding: 4px 10px; border: 1px solid @sandDark; border-radius: "
            "@chipRadius;"
            " background: white; color: @textDark; }"
            "QPushButton:checked { background: @tintStrong; border-color: @primary; color: @onTint; }")));
        connect(b, &QPushButton::clicked, this, [this, tap] {
            tap();
            // The filter changes at once, but the rebuild waits for the event loop: rebuildChips()
            // deletes the clicked button, which is still in the middle of emitting its signal
            // here. With the tab as context, the call is dropped if the tab is destroyed first.
            QTimer::singleShot(0, this, [this] {
                rebuildChips();
                rebuildList();
            });
        });
        row->addWidget(b);
    };
    chip(QStringLiteral("Tous"), m_filter.isNone(), QStringLiteral("chipAll"), [this] { m_filter = {}; });
    for (int i = 0; i < m_types.size(); ++i) {
        const QString uuid = m_types.at(i).uuid();
        chip(m_types.at(i).label(), m_filter.typeUuid == uuid, QStringLiteral("chipType_%1").arg(i), [this, uuid] {
            // A chip replaces the whole filter, so theme and species never combine. With theme A
            // chosen, a tap on B gives {B, false}, and a tap on A itself goes back to no filter.
            // The species chip below toggles in the same way.
            m_filter = m_filter.typeUuid == uuid ? Filter{} : Filter{uuid, false};
        });
    }
    chip(
        QStringLiteral("Par espèce"), m_filter.bySpecies, QStringLiteral("chipSpecies"),
        [this] {
            m_filter = m_filter.bySpecies ? Filter{} : Filter{std::nullopt, true};
        },
        parkIcon(AppTheme::success));
    row->addStretch(1);
    // The scroll area takes ownership of the new strip and deletes the previous one with its
    // buttons, so no pointer to a chip may be kept across a rebuild.
    m_chipScroll->setWidget(chips);
}

void ArticlesTab::rebuildList()
{
    // Before the lists are there, the status label holds the waiting or error text set by
    // rebuild(); going on would replace it with a message about an empty list.
    if (!wasLoaded() || m_loading)
        return;
    const QList<DocumentTopic> topics = filteredTopics();
    if (topics.isEmpty()) {
        QString text;
        // The first match wins: with both a search and a chip active, the message speaks of the
        // search. The last branch is left for a theme filter.
        if (!m_search.isEmpty())
            text = QStringLiteral("Aucun résultat pour cette recherche.");
        else if (m_filter.bySpecies)
            text = QStringLiteral(
                "Aucune entrée liée à une espèce.\nOuvrez un document et utilisez le bouton + pour en ajouter.");
        else if (m_filter.isNone())
            text = QStringLiteral("Aucun article référencé.\nOuvrez un magazine et appuyez sur le bouton + pour "
                                  "ajouter un article.");
        else
            text = QStringLiteral("Aucun article pour ce thème.");
        m_status->setTextFormat(Qt::RichText);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        articleIcon(64).save(&buffer, "PNG");
        // The text is escaped before its newlines become line-break tags; in the reverse order the
        // tags would be escaped too and appear as letters.
        m_status->setText(QStringLiteral("<img src=\"data:image/png;base64,%1\"><br>%2")
                              .arg(QString::fromLatin1(png.toBase64()),
                                   text.toHtmlEscaped().replace(QLatin1String("\n"), QLatin1String("<br>"))));
        // Keeps the plain sentence, because the label's own text now holds markup and an encoded
        // picture. It is emptied again as soon as there are rows.
        m_emptyText = text;
        m_status->show();
        m_listScroll->hide();
        return;
    }
    m_status->hide();
    m_emptyText.clear();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("articleListContent"));
    content->setStyleSheet(QStringLiteral("QWidget#articleListContent { background: white; }"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < topics.size(); ++i) {
        if (i > 0) {
            auto *line = new QWidget(content);
            auto *indent = new QHBoxLayout(line);
            // The thumbnail ends 16 + 44 = 60 px from the left, so an indent of 80 starts the line
            // beyond it. Lines are drawn between rows only, with none above the first.
            indent->setContentsMargins(80, 0, 0, 0);
            indent->addWidget(divider(line));
            layout->addWidget(line);
        }
        layout->addWidget(buildTopicTile(topics.at(i), i));
    }
    layout->addStretch(1);
    // Deletes the previous content with all its rows, and takes ownership of the new one, which
    // was created without a parent.
    m_listScroll->setWidget(content);
    m_listScroll->show();
}

// Document, theme, species, title and note may each be missing; the row then leaves that part out
// or shows a substitute. `index` serves only to give the widgets distinct object names and is the
// position in the filtered list, so it changes with the filter.
QWidget *ArticlesTab::buildTopicTile(const DocumentTopic &topic, int index)
{
    const BiblioDocument *doc = documentOf(topic);
    std::optional<DocumentTopicType> type;
    for (const DocumentTopicType &t : std::as_const(m_types))
        if (topic.topicTypeUuid() && t.uuid() == *topic.topicTypeUuid()) {
            type = t;
            break;
        }
    const QString especeName = topic.especeUuid() ? m_especeNames.value(*topic.especeUuid()) : QString();

    auto *row = new TopicRow;
    row->setObjectName(QStringLiteral("topicRow_%1").arg(index));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 8, 8);
    layout->setSpacing(AppTheme::kGapLarge);
    if (doc && doc->thumbnailPath() && !doc->thumbnailPath()->isEmpty()) {
        auto *thumb = new ImageBox(row);
        thumb->setFixedSize(44, 62);
        thumb->setGround(AppTheme::background);
        thumb->setCornerRadius(4);
        thumb->setPath(*doc->thumbnailPath());
        layout->addWidget(thumb, 0, Qt::AlignTop);
    } else {
        layout->addWidget(new PlaceholderThumb(row), 0, Qt::AlignTop);
    }

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    // The reference's own title comes first, then the label of its theme, then the word "Article",
    // so a row always has a heading.
    QString title = topic.title().value_or(QString());
    if (title.isEmpty())
        title = type ? type->label() : QStringLiteral("Article");
    auto *titleLabel = new QLabel(ShownText::head(title, ShownText::kMostOnOneLine), row);
    titleLabel->setObjectName(QStringLiteral("topicTitle_%1").arg(index));
    titleLabel->setWordWrap(true);
    titleLabel->setMaximumHeight(QFontMetrics(titleLabel->font()).lineSpacing() * 2 + 6);
    titleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    titleLabel->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontCaption; font-weight: 600;")));
    // Titles are typed in by the user; as plain text, one that looks like HTML is shown letter by
    // letter rather than interpreted.
    titleLabel->setTextFormat(Qt::PlainText);
    texts->addWidget(titleLabel);
    if (doc) {
        auto *docLabel = new QLabel(row);
        docLabel->setObjectName(QStringLiteral("topicDocument_%1").arg(index));
        docLabel->setStyleSheet(AppTheme::css(QStringLiteral("color: @textMuted; font-size: @fontTiny;")));
        docLabel->setTextFormat(Qt::PlainText);
        docLabel->setText(ShownText::head(doc->title, ShownText::kMostOnOneLine));
        docLabel->setMinimumWidth(40);
        // The label's wish for width is ignored, so a long document title is clipped instead of
        // making the row wider than the list, which has no horizontal scroll bar.
        docLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(docLabel);
    }
    auto *tagsBox = new QWidget(row);
    auto *tags = new FlowLayout(tagsBox, 4, 4);
    tags->setContentsMargins(0, 0, 0, 0);
    if (type)
        tags->addWidget(tagChip(type->label(), kTagGround, kTagText, tagsBox));
    if (!especeName.isEmpty())
        tags->addWidget(
            tagChip(especeName, AppTheme::successBackground, AppTheme::success, tagsBox, parkIcon(AppTheme::success)));
    // Pages 12 to 15 give "p.12–15"; when the end is not greater than the start, only the start is
    // shown, as in "p.12".
    auto *pages = new QLabel(topic.pageStart() < topic.pageEnd()
                                 ? QStringLiteral("p.%1–%2").arg(topic.pageStart()).arg(topic.pageEnd())
                                 : QStringLiteral("p.%1").arg(topic.pageStart()),
                             tagsBox);
    pages->setObjectName(QStringLiteral("topicPages_%1").arg(index));
    pages->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontTiny; color: @textStrong;")));
    tags->addWidget(pages);
    texts->addWidget(tagsBox);
    if (topic.note() && !topic.note()->isEmpty()) {
        auto *note = new LongTextView(*topic.note(), row);
        note->label()->setStyleSheet(
            AppTheme::css(QStringLiteral("color: @textHint; font-size: @fontTiny; font-style: italic;")));
        texts->addWidget(note);
    }
    texts->addStretch(1);
    layout->addLayout(texts, 1);

    auto *edit = ToolButtons::iconButton(QStringLiteral("editTopic_%1").arg(index), LineIcons::pencil(kGrey),
                                         QStringLiteral("Modifier"), row, 18);
    auto *remove = ToolButtons::iconButton(QStringLiteral("deleteTopic_%1").arg(index), LineIcons::dustbin(kGrey),
                                           QStringLiteral("Supprimer"), row, 18);
    // The handlers keep their own copy of `topic`: the reference points into the local list of
    // rebuildList(), which no longer exists when a button is clicked.
    connect(edit, &QToolButton::clicked, this, [this, topic] { editTopic(topic); });
    connect(remove, &QToolButton::clicked, this, [this, topic] { deleteTopicConfirm(topic); });
    layout->addWidget(edit, 0, Qt::AlignTop);
    layout->addWidget(remove, 0, Qt::AlignTop);

    if (doc) {
        row->setCursor(Qt::PointingHandCursor);
        const BiblioDocument document = *doc;
        const qint64 page = topic.pageStart();
        row->onTap = [this, document, page] { openDocAtPage(document, page); };
        ClickableCard::install(row);
    }
    return row;
}

void ArticlesTab::openDocAtPage(const BiblioDocument &document, qint64 page)
{
    // The stored path has to be resolved to one on this computer first; if that yields nothing,
    // the user is told and no reader is opened.
    const std::optional<QString> path = BiblioDocumentRepository::resolveToLocalPath(document.filePath());
    if (!path) {
        showInfoSnackBar(this, QStringLiteral("Fichier PDF introuvable sur cet ordinateur."));
        return;
    }
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    // A look at a reference: the book's reading position stays where it was.
    QPointer<ArticlesTab> self(this);
    // The callback ignores its result and always reloads, so references added while reading turn
    // up in the list. The QPointer covers the case where the tab has been destroyed in the
    // meantime.
    nav->push(DocumentReaderScreen::atReference(document, *path, page), [self](bool) {
        if (self)
            self->reloadTopics();
    });
}

// Names the entry by its title in quotation marks or, without one, by its first page, such as
// "p.12". Nothing is deleted here: removeTopic() runs only from the confirmation's callback, on a
// copy of the reference.
void ArticlesTab::deleteTopicConfirm(const DocumentTopic &topic)
{
    const QString text = topic.title() && !topic.title()->isEmpty() ? QStringLiteral("« %1 »").arg(*topic.title())
                                                                    : QStringLiteral("p.%1").arg(topic.pageStart());
    ConfirmDialog::confirm(this, ConfirmDialog::deletion(QStringLiteral("Supprimer cet article ?"), text),
                           [this, topic] { removeTopic(topic); });
}

// On failure the user is told and the list stays as it is. On success the full reload also brings
// the empty-list message if this was the last visible entry.
void ArticlesTab::removeTopic(const DocumentTopic &topic)
{
    try {
        DocumentTopics::remove(topic.uuid());
    } catch (const std::exception &e) {
        tellFailure(this,
                    {.told = QStringLiteral("Erreur : "),
                     .action = FailedAction::Delete,
                     .logged = QStringLiteral("❌ Suppression article : ")},
                    e);
        return;
    }
    reloadTopics();
}

// Fills a form from the reference and writes it back on "Enregistrer". Theme and species are
// looked up in the lists held now, so one that is no longer there starts out unset in the form.
void ArticlesTab::editTopic(const DocumentTopic &topic)
{
    auto *sheet = new OverlayDialog(this);
    sheet->setObjectName(QStringLiteral("editTopicSheet"));
    sheet->setPlacement(OverlayDialog::Placement::BottomSheet);
    // At most 480 px high, and at least 24 px less than the window: a window of 800 gives 480, one
    // of 400 gives 376.
    sheet->setPanelSizer([](QSize window) { return QSize(window.width(), qMin(window.height() - 24, 480)); });
    auto *layout = new QVBoxLayout(sheet->panel());
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    auto *close = ToolButtons::iconButton(QStringLiteral("editTopicClose"), LineIcons::cross(kGrey),
                                          QStringLiteral("Fermer"), sheet->panel(), 18);
    connect(close, &QToolButton::clicked, sheet, &QDialog::reject);
    layout->addWidget(sheetHeader(LineIcons::pencil(AppTheme::secondary), QStringLiteral("Modifier l’article"), close,
                                  sheet->panel()));
    layout->addWidget(divider(sheet->panel()));
    auto *scroll = new QScrollArea(sheet->panel());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(400);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setStyleSheet(QStringLiteral("background: white;"));
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("editTopicContent"));
    content->setStyleSheet(QStringLiteral("QWidget#editTopicContent { background: white; }"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(16, 12, 16, 4);
    contentLayout->setSpacing(AppTheme::kGapLarge);
    auto *form = new TopicForm(m_types, m_especes, topic.pageStart(), {}, content);
    std::optional<DocumentTopicType> type;
    for (const DocumentTopicType &t : std::as_const(m_types))
        if (topic.topicTypeUuid() && t.uuid() == *topic.topicTypeUuid())
            type = t;
    std::optional<Espece> espece;
    for (const Espece &e : std::as_const(m_especes))
        if (topic.especeUuid() && e.uuid() == *topic.especeUuid())
            espece = e;
    form->setTopicType(type);
    form->setEspece(espece);
    const BiblioDocument *doc = documentOf(topic);
    if (doc && doc->pageCount())
        form->setPageCount(int(*doc->pageCount()));
    // The end field stays empty for a single page: 12 to 15 fills in both fields, 12 to 12 only
    // the first.
    form->setPages(QString::number(topic.pageStart()),
                   topic.pageStart() < topic.pageEnd() ? QString::number(topic.pageEnd()) : QString());
    form->setTitleText(topic.title().value_or(QString()));
    form->setNoteText(topic.note().value_or(QString()));
    contentLayout->addWidget(form);
    auto *save = new QPushButton(QStringLiteral("Enregistrer"), content);
    save->setObjectName(QStringLiteral("editTopicSave"));
    sheet->setSaveAction(save);
    save->setStyleSheet(AppTheme::css(QStringLiteral(
        "QPushButton { background: @secondary; color: white; border: none; border-radius: 18px; padding: 8px;"
        " font-weight: 600; } QPushButton:hover { background: @secondaryHover; }")));
    contentLayout->addWidget(save);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    layout->addStretch(1);
    QPointer<ArticlesTab> self(this);
    // The sheet is the context, so the handler can't outlive it or the form inside it. The tab is
    // watched separately through `self`. When validate() returns nothing, no write takes place and
    // the sheet stays open.
    connect(save, &QPushButton::clicked, sheet, [self, sheet, form, topic] {
        const std::optional<TopicForm::Values> v = form->validate();
        if (!v)
            return;
        try {
            // Builds a complete record rather than changing single fields: uuid, document and
            // creation time are carried over so that it remains the same entry, the form supplies
            // the rest, and updatedAt becomes the current time.
            DocumentTopics::update(DocumentTopic(
                topic.documentUuid(), v->topicTypeUuid, v->especeUuid, v->title, v->note, v->pageStart, v->pageEnd,
                {.uuid = topic.uuid(), .createdAt = topic.createdAt(), .updatedAt = Clock::nowMs()}));
        } catch (const std::exception &e) {
            // The sheet stays open with its entries.
            tellFailure(
                sheet, {.told = QStringLiteral("Erreur : "), .logged = QStringLiteral("❌ Modification article : ")}, e);
            return;
        }
        if (self)
            self->reloadTopics();
        sheet->accept();
    });
    sheet->open();
}

// Works before the first load too: when no themes are held it reads them itself, and if that fails
// no sheet opens.
void ArticlesTab::showManageTopicTypes()
{
    if (m_types.isEmpty()) {
        try {
            m_types = DocumentTopicTypeService::themes();
        } catch (const std::exception &e) {
            tellFailure(this, {.told = QStringLiteral("Erreur : "), .logged = QStringLiteral("❌ Thèmes : ")}, e);
            return;
        }
        // Only a loaded tab needs new chips for these themes; before that, rebuild() would just
        // show the waiting or error text again.
        if (wasLoaded())
            rebuild();
    }
    auto *sheet = new OverlayDialog(this);
    sheet->setObjectName(QStringLiteral("topicTypesSheet"));
    sheet->setPlacement(OverlayDialog::Placement::BottomSheet);
    auto *layout = new QVBoxLayout(sheet->panel());
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<ArticlesTab> self(this);
    // The manager's callback reloads all the lists, so the tab's chips and tags follow its
    // changes, and a filter on a theme that has been deleted is reset in setLists().
    auto *manager = new TopicTypesManager(
        m_types,
        [self] {
            if (self)
                self->reloadTopics();
        },
        sheet->panel());
    layout->addWidget(manager);
    QPointer<TopicTypesManager> guard(manager);
    // The sheet is as high as the manager asks, up to 24 px less than the window: 900 wanted in a
    // window of 800 gives 776. The sizer may be called when the manager is already gone, and 300
    // then takes its place.
    sheet->setPanelSizer([guard](QSize window) {
        const int wanted = guard ? guard->wantedHeight() : 300;
        return QSize(window.width(), qMin(window.height() - 24, wanted));
    });
    sheet->open();
}

// The inner line edit, not the whole search bar. It exists from construction on, even while
// rebuild() keeps the bar hidden.
QWidget *ArticlesTab::searchInput() const
{
    return m_searchField->lineEdit();
}

} // namespace ormelune
