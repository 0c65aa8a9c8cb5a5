#include "screens/catalogue/espece_detail_screen.h"

#include "screens/collection/bonsai_detail_screen.h"
#include "models/espece_expert_data.h"
#include "platform/external_opener.h"
#include "platform/pickers.h"
#include "repositories/biblio_document_repository.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_type_repository.h"
#include "repositories/espece_document_repository.h"
#include "repositories/espece_repository.h"
#include "repositories/photo_repository.h"
#include "widgets/app_theme.h"
#include "screens/catalogue/espece_edit_screen.h"
#include "screens/library/document_reader_screen.h"
#include "screens/pdf/pdf_preview_screen.h"
#include "services/photos/app_image_provider.h"
#include "storage/photo_file_guard.h"
#include "services/photos/photo_service.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/confirm_dialog.h"
#include "widgets/image_box.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/photo_viewer.h"
#include "widgets/snack_bar.h"
#include "widgets/stand_in_page.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringDecoder>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

using namespace EspeceExpertData;

namespace {

const QColor kPaleGreen(0xE6, 0xEE, 0xD6);
const QColor kGreen(0x5E, 0x7A, 0x3A);
const QColor kPlaceholderGrey(0x9E, 0x9E, 0x9E);
const QColor kTeal(0x00, 0x79, 0x6B);
// A value longer than this is cut on screen (never in storage): laying out
// megabytes of text in one label would freeze the page.
constexpr int kMaxShownChars = 20000;

QString shown(const QString &text)
{
    return text.size() > kMaxShownChars ? text.left(kMaxShownChars) + QStringLiteral(" …") : text;
}

enum class Mark { Flower, Tree };

// A document glyph in the colour of its kind, with its kind written on it.
QIcon documentIcon(const QString &type)
{
    if (type == QLatin1String("epub"))
        return LineIcons::openBook(kTeal);
    QColor color(0x3F, 0x51, 0xB5);   // indigo: any other kind
    QString tag;
    if (type == QLatin1String("pdf")) {
        color = QColor(0xD3, 0x2F, 0x2F);
        tag = QStringLiteral("PDF");
    } else if (type == QLatin1String("txt")) {
        color = QColor(0x60, 0x7D, 0x8B);
        tag = QStringLiteral("TXT");
    }
    return LineIcons::document(color, tag, type == QLatin1String("pdf"));
}

// A stored picture or, when there is none or it cannot be read, a mark of
// what it stands for. A click runs the given action.
class PictureBox : public ImageBox
{
public:
    PictureBox(Mark mark, QColor emptyGround, QColor emptyMark, QWidget *parent)
        : ImageBox(parent), m_mark(mark), m_emptyGround(emptyGround), m_emptyMark(emptyMark)
    {
    }
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!showsPlaceholder()) {
            ImageBox::paintEvent(event);
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool none = path().isEmpty();
        p.fillRect(rect(), none ? m_emptyGround : QColor(0xEE, 0xEE, 0xEE));
        const int side = qBound(16, qMin(width(), height()) / 2, 96);
        const QRect r((width() - side) / 2, (height() - side) / 2, side, side);
        const QColor color = none ? m_emptyMark : kPlaceholderGrey;
        (m_mark == Mark::Tree ? LineIcons::tree(color) : LineIcons::flower(color)).paint(&p, r);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }

private:
    Mark m_mark;
    QColor m_emptyGround;
    QColor m_emptyMark;
};

// A box whose height follows its width.
class RatioBox : public QWidget
{
public:
    RatioBox(QWidget *child, double heightOverWidth, QWidget *parent) : QWidget(parent), m_child(child), m_ratio(heightOverWidth)
    {
        child->setParent(this);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return qRound(w * m_ratio); }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    QSize minimumSizeHint() const override { return {80, heightForWidth(80)}; }

protected:
    void resizeEvent(QResizeEvent *) override { m_child->setGeometry(rect()); }

private:
    QWidget *m_child;
    double m_ratio;
};

// Up to two rows of two square tiles; a lone tile leaves its neighbour empty.
class ThumbGrid : public QWidget
{
public:
    explicit ThumbGrid(QWidget *parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(QWidget *tile)
    {
        tile->setParent(this);
        m_tiles.append(tile);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const int rows = (int(m_tiles.size()) + 1) / 2;
        const int side = (w - kGap) / 2;
        return rows * side + qMax(0, rows - 1) * kGap;
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }
    QSize minimumSizeHint() const override { return {80, heightForWidth(80)}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int side = (width() - kGap) / 2;
        for (int i = 0; i < m_tiles.size(); ++i)
            m_tiles.at(i)->setGeometry((i % 2) * (side + kGap), (i / 2) * (side + kGap), side, side);
    }

private:
    static constexpr int kGap = 8;
    QList<QWidget *> m_tiles;
};

// A card row that answers a click.
class ClickableRow : public QFrame
{
public:
    explicit ClickableRow(QWidget *parent) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
};

// One line of text cut with an ellipsis to the width it is given; text()
// keeps the whole text.
class ElidedLabel : public QLabel
{
public:
    ElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(40);
        setToolTip(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QRect r = contentsRect();
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

QFrame *makeCard(QWidget *parent, const QString &objectName)
{
    auto *card = new QFrame(parent);
    card->setObjectName(objectName);
    card->setProperty("card", true);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    return card;
}

QLabel *label(const QString &text, const QString &style, QWidget *parent, bool wrap = true)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

QLabel *chip(const QString &text, const QColor &ground, const QColor &ink, QWidget *parent)
{
    auto *c = label(text, QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 2px 8px;"
                                         " font-size: 11px; font-weight: 600;")
                              .arg(ground.name(), ink.name()),
                    parent, false);
    c->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return c;
}

void addLabelledRow(QVBoxLayout *layout, const QString &title, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *v = new QVBoxLayout(row);
    v->setContentsMargins(0, 2, 0, 2);
    v->setSpacing(2);
    v->addWidget(label(title, QStringLiteral("font-weight: 700;"), row));
    QLabel *text = label(shown(value), QString(), row);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(text);
    layout->addWidget(row);
}

// The whole text of a file, selectable, in a fixed-width font.
class TextViewerScreen : public ScreenPage
{
public:
    TextViewerScreen(const QString &title, const QString &content) : ScreenPage(title)
    {
        setObjectName(QStringLiteral("textViewerScreen"));
        auto *text = new QPlainTextEdit(body());
        text->setObjectName(QStringLiteral("textViewerContent"));
        text->setReadOnly(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        text->setPlainText(content);
        text->setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; border-radius: 0; padding: 12px; }"));
        auto *layout = new QVBoxLayout(body());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(text);
    }
};

} // namespace

EspeceDetailScreen::EspeceDetailScreen(const Espece &espece, QWidget *parent)
    : ScreenPage(espece.nom(), parent), m_given(espece)
{
    setObjectName(QStringLiteral("especeDetailScreen"));

    auto *edit = new QToolButton(this);
    edit->setObjectName(QStringLiteral("editEspeceButton"));
    edit->setIcon(LineIcons::pencil(Qt::white));
    edit->setIconSize(QSize(22, 22));
    edit->setToolTip(QStringLiteral("Modifier la fiche"));
    connect(edit, &QToolButton::clicked, this, &EspeceDetailScreen::openEdit);
    addAppBarAction(edit);

    m_scroll = new QScrollArea(body());
    m_scroll->setObjectName(QStringLiteral("especeDetailScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, #especeDetailContent { background: #F4F1EA; }"));
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    reloadAll();
}

void EspeceDetailScreen::reloadAll()
{
    _loadEspece();
    // Each of these keeps what it showed when it fails; the others still load.
    _loadEspecePhotos();
    _loadBonsaisLies();
    _loadDocuments();
    _loadDocRefs();
    _rebuild();
}

void EspeceDetailScreen::_loadEspece()
{
    Espece record = m_espece.value_or(m_given);
    m_loadError.clear();
    if (!record.uuid().isEmpty()) {
        try {
            if (std::optional<Espece> found = EspeceRepository::instance().fetchEspeceByUuid(record.uuid()))
                record = *found;
        } catch (const std::exception &e) {
            Log::console(QStringLiteral("⚠️ Erreur chargement espèce : ") + errorText(e));
            m_loadError = errorText(e);
        }
    }
    m_type = record.type;
    m_notes = record.description;
    m_nomScientifique = m_famille = m_origine = m_categorie = m_typeFeuillage = m_typeSubstrat = m_arrosage =
        m_exposition = m_rusticite = m_croissance = std::nullopt;
    m_calendar.clear();
    m_tasks.clear();
    m_hasExpertData = false;

    QString error;
    const std::optional<Json> data = parseObject(record.dataJson, &error);
    if (!error.isEmpty())
        Log::console(QStringLiteral("⚠️ Erreur parsing dataJson: ") + error);
    if (data) {
        m_hasExpertData = true;
        m_nomScientifique = trimmedString(*data, "nomScientifique");
        m_famille = trimmedString(*data, "famille");
        m_origine = trimmedString(*data, "origine");
        m_categorie = trimmedString(*data, "categorie");
        m_typeFeuillage = trimmedString(*data, "typeFeuillage");
        m_typeSubstrat = trimmedString(*data, "typeSubstrat");
        m_arrosage = trimmedString(*data, "arrosage");
        m_exposition = trimmedString(*data, "exposition");
        m_rusticite = trimmedString(*data, "rusticite");
        m_croissance = trimmedString(*data, "croissance");
        // The columns come first; an empty column still keeps the expert value out.
        if (!record.type)
            m_type = trimmedString(*data, "type");
        if (!record.description)
            m_notes = trimmedString(*data, "notes");
        m_calendar = groupEntries(*data, kCalendrier);
        m_tasks = groupEntries(*data, kTaches);
    }
    m_espece = record;
    setTitle(record.nom());
}

void EspeceDetailScreen::_loadEspecePhotos()
{
    if (!m_espece) {
        m_photos.clear();
        return;
    }
    try {
        QStringList paths;
        for (const QString &path : PhotoRepository::instance().fetchPathsByEspeceUuid(m_espece->uuid()))
            if (!path.trimmed().isEmpty())
                paths.append(path);
        m_photos = paths;
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Erreur chargement photos espèce : ") + errorText(e));
    }
}

void EspeceDetailScreen::_loadBonsaisLies()
{
    if (!m_espece)
        return;
    try {
        m_bonsais = EspeceRepository::instance().fetchBonsaisForEspece(*m_espece);
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Erreur _loadBonsaisLies: ") + errorText(e));
    }
}

void EspeceDetailScreen::_loadDocuments()
{
    if (!m_espece)
        return;
    try {
        m_documents = EspeceDocumentRepository::instance().fetchForEspece(m_espece->uuid());
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Erreur chargement documents espèce : ") + errorText(e));
    }
}

void EspeceDetailScreen::_loadDocRefs()
{
    if (!m_espece)
        return;
    try {
        m_refs = DocumentTopicRepository::instance().fetchByEspece(m_espece->uuid());
        for (const DocumentTopicType &type : DocumentTopicTypeRepository::instance().fetchAll())
            m_topicTypes.insert(type.uuid(), type);
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Erreur chargement références espèce : ") + errorText(e));
    }
}

std::optional<BiblioDocument> EspeceDetailScreen::_fetchDoc(const QString &uuid)
{
    const auto it = m_docCache.constFind(uuid);
    if (it != m_docCache.constEnd())
        return *it;
    std::optional<BiblioDocument> document;
    try {
        document = BiblioDocumentRepository::instance().fetchByUuid(uuid);
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Document de bibliothèque illisible : ") + errorText(e));
        return std::nullopt;   // not cached: the next reload asks again
    }
    m_docCache.insert(uuid, document);
    return document;
}

QList<std::pair<QString, QString>> EspeceDetailScreen::infoRows() const
{
    const std::pair<QString, const std::optional<QString> *> rows[] = {
        {QStringLiteral("Famille"), &m_famille},
        {QStringLiteral("Origine"), &m_origine},
        {QStringLiteral("Type"), &m_type},
        {QStringLiteral("Catégorie"), &m_categorie},
        {QStringLiteral("Type de feuillage"), &m_typeFeuillage},
        {QStringLiteral("Type de substrat"), &m_typeSubstrat},
        {QStringLiteral("Arrosage (résumé)"), &m_arrosage},
        {QStringLiteral("Exposition (résumé)"), &m_exposition},
        {QStringLiteral("Rusticité (résumé)"), &m_rusticite},
        {QStringLiteral("Croissance (résumé)"), &m_croissance},
        {QStringLiteral("Notes"), &m_notes},
    };
    QList<std::pair<QString, QString>> out;
    for (const auto &[title, value] : rows)
        if (*value && !(*value)->trimmed().isEmpty())
            out.append({title, **value});
    return out;
}

QString EspeceDetailScreen::pageChipText(qint64 pageStart, qint64 pageEnd)
{
    if (pageStart < pageEnd)
        return QStringLiteral("p.%1–%2").arg(pageStart).arg(pageEnd);
    return QStringLiteral("p.%1").arg(pageStart);
}

void EspeceDetailScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    const bool wide = width() > kSideBySideAbove;
    if (wide != m_wideHeader && m_espece)
        _rebuild();
}

void EspeceDetailScreen::_rebuild()
{
    const int scrolled = m_scroll->verticalScrollBar()->value();
    m_wideHeader = width() > kSideBySideAbove;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("especeDetailContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 32);
    column->setSpacing(12);

    if (!m_espece) {
        column->addWidget(label(QStringLiteral("❌ Impossible de lire cette espèce : ") + m_loadError, QString(), content));
        column->addStretch(1);
        _setContent(content);
        return;
    }

    column->addWidget(_buildPhotoHeader(content));
    auto *addPhoto = new QPushButton(m_savingPhotos ? QStringLiteral("Enregistrement...") : QStringLiteral("Ajouter une photo"),
                                     content);
    addPhoto->setObjectName(QStringLiteral("addEspecePhotoButton"));
    addPhoto->setIcon(LineIcons::plus(Qt::white));
    addPhoto->setEnabled(!m_savingPhotos);
    connect(addPhoto, &QPushButton::clicked, this, &EspeceDetailScreen::addPhotos);
    column->addWidget(addPhoto, 0, Qt::AlignLeft);

    QLabel *name = label(m_espece->nom(), QStringLiteral("font-size: 24px; font-weight: 700;"), content);
    name->setObjectName(QStringLiteral("especeName"));
    column->addWidget(name);
    if (m_nomScientifique && !m_nomScientifique->trimmed().isEmpty()) {
        QLabel *sci = label(shown(*m_nomScientifique), QStringLiteral("color: #757575; font-style: italic; font-size: 15px;"),
                            content);
        sci->setObjectName(QStringLiteral("especeScientificName"));
        column->addWidget(sci);
    }
    column->addWidget(_buildBonsaisCard(content));
    column->addWidget(_buildDocumentsCard(content));
    if (!m_refs.isEmpty())
        column->addWidget(_buildDocRefsCard(content));
    column->addWidget(_buildInfoCard(content));
    if (!m_hasExpertData) {
        QLabel *note = label(QStringLiteral("Cette espèce a été créée manuellement.\nElle ne possède pas encore de fiche "
                                            "\"expert\" complète (calendrier détaillé, tâches, etc.).\nTu peux utiliser "
                                            "le bouton Modifier pour enrichir la fiche."),
                             QStringLiteral("background: #FFF3E0; border-radius: 12px; padding: 12px; font-size: 12px;"),
                             content);
        note->setObjectName(QStringLiteral("manualSheetNote"));
        column->addWidget(note);
    } else {
        if (QWidget *card = _buildAdvancedCard(m_calendar, true, QStringLiteral("Calendrier d'entretien"), content))
            column->addWidget(card);
        if (QWidget *card = _buildAdvancedCard(m_tasks, false, QStringLiteral("Tâches détaillées"), content))
            column->addWidget(card);
    }
    column->addStretch(1);

    _setContent(content);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

void EspeceDetailScreen::_setContent(QWidget *content)
{
    // The old content may hold the button or menu whose click led here: it
    // goes once that click is over.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(content);
}

QWidget *EspeceDetailScreen::_buildPhotoHeader(QWidget *parent)
{
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("especePhotoHeader"));
    QString cover;
    const QString stored = m_espece->photoPath.value_or(QString());
    if (!stored.isEmpty() && m_photos.contains(stored))
        cover = stored;
    else if (!m_photos.isEmpty())
        cover = m_photos.first();

    auto *coverBox = new PictureBox(Mark::Flower, kPaleGreen, kGreen, nullptr);
    coverBox->setObjectName(QStringLiteral("especeCover"));
    coverBox->setGround(QColor(0xEE, 0xEE, 0xEE));
    coverBox->setCornerRadius(12);
    auto *coverRatio = new RatioBox(coverBox, 3.0 / 4.0, header);
    if (cover.isEmpty()) {
        // Nothing to open: the pale placeholder only.
        auto *layout = new QVBoxLayout(header);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(coverRatio);
        return header;
    }
    coverBox->setPath(cover);
    coverBox->setCursor(Qt::PointingHandCursor);
    QPointer<EspeceDetailScreen> self(this);
    coverBox->onClick = [self, cover] {
        if (self)
            self->_openEspeceViewer(cover, 4.0 / 3.0);
    };

    QStringList thumbs;
    for (const QString &path : std::as_const(m_photos))
        if (path != cover && thumbs.size() < 4)
            thumbs.append(path);
    ThumbGrid *grid = nullptr;
    if (!thumbs.isEmpty()) {
        grid = new ThumbGrid(header);
        grid->setObjectName(QStringLiteral("especeThumbGrid"));
        for (int i = 0; i < thumbs.size(); ++i) {
            const QString path = thumbs.at(i);
            auto *tile = new PictureBox(Mark::Flower, kPaleGreen, kGreen, nullptr);
            tile->setObjectName(QStringLiteral("especeThumb_%1").arg(i));
            tile->setGround(QColor(0xEE, 0xEE, 0xEE));
            tile->setCornerRadius(8);
            tile->setPath(path);
            tile->setCursor(Qt::PointingHandCursor);
            tile->onClick = [self, path] {
                if (self)
                    self->_openEspeceViewer(path, 1.0);
            };
            grid->add(tile);
        }
    }
    if (m_wideHeader) {
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(coverRatio, 3, Qt::AlignTop);
        if (grid)
            row->addWidget(grid, 2, Qt::AlignTop);
        else
            row->addStretch(2);
    } else {
        auto *stack = new QVBoxLayout(header);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        stack->addWidget(coverRatio);
        if (grid)
            stack->addWidget(grid);
    }
    return header;
}

QWidget *EspeceDetailScreen::_buildBonsaisCard(QWidget *parent)
{
    QFrame *card = makeCard(parent, QStringLiteral("bonsaisLiesCard"));
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    layout->addWidget(label(QStringLiteral("Bonsaïs liés (%1)").arg(m_bonsais.size()), QStringLiteral("font-weight: 700;"),
                            card));
    if (m_bonsais.isEmpty()) {
        layout->addWidget(label(QStringLiteral("Aucun bonsaï lié à cette espèce."), QStringLiteral("color: #757575;"), card));
        return card;
    }
    QPointer<EspeceDetailScreen> self(this);
    for (int i = 0; i < m_bonsais.size(); ++i) {
        const Bonsai bonsai = m_bonsais.at(i);
        auto *row = new ClickableRow(card);
        row->setObjectName(QStringLiteral("bonsaiRow_%1").arg(i));
        row->onClick = [self, bonsai] {
            if (self)
                self->_openBonsaiPage(bonsai);
        };
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(12);
        auto *picture = new PictureBox(Mark::Tree, QColor(0xEE, 0xEE, 0xEE), kPlaceholderGrey, row);
        picture->setFixedSize(52, 40);
        picture->setCornerRadius(6);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->setPath(bonsai.coverPhotoPath().value_or(QString()));
        h->addWidget(picture);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(label(bonsai.nom(), QStringLiteral("font-size: 14px;"), row));
        const QString espece = bonsai.espece().value_or(QString()).trimmed();
        if (!espece.isEmpty())
            texts->addWidget(label(bonsai.espece().value_or(QString()), QStringLiteral("color: #757575; font-size: 12px;"), row));
        h->addLayout(texts, 1);
        auto *chevron = new QLabel(row);
        chevron->setPixmap(LineIcons::chevron(false, QColor(0x75, 0x75, 0x75)).pixmap(18, 18));
        h->addWidget(chevron);
        layout->addWidget(row);
    }
    return card;
}

QWidget *EspeceDetailScreen::_buildDocumentsCard(QWidget *parent)
{
    QFrame *card = makeCard(parent, QStringLiteral("documentsCard"));
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(label(QStringLiteral("Documents"), QStringLiteral("font-weight: 700;"), card), 1);
    auto *attach = new QPushButton(m_attaching ? QStringLiteral("…") : QStringLiteral("📎 Joindre"), card);
    attach->setObjectName(QStringLiteral("attachDocumentButton"));
    attach->setEnabled(!m_attaching);
    attach->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #4D604B; padding: 4px 10px; }"
                                         "QPushButton:hover { background: #EEF1E4; }"));
    connect(attach, &QPushButton::clicked, this, &EspeceDetailScreen::attachDocuments);
    titleRow->addWidget(attach);
    layout->addLayout(titleRow);
    if (m_documents.isEmpty()) {
        layout->addWidget(label(QStringLiteral("Aucun document joint."), QStringLiteral("color: #757575;"), card));
        return card;
    }
    QPointer<EspeceDetailScreen> self(this);
    for (int i = 0; i < m_documents.size(); ++i) {
        const EspeceDocument &document = m_documents.at(i);
        auto *row = new ClickableRow(card);
        row->setObjectName(QStringLiteral("documentRow_%1").arg(i));
        row->onClick = [self, i] {
            if (self)
                self->openDocument(i);
        };
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(12);
        auto *icon = new QLabel(row);
        icon->setPixmap(documentIcon(document.type().toLower()).pixmap(30, 30));
        h->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = new ElidedLabel(document.displayName(), row);
        name->setObjectName(QStringLiteral("documentName_%1").arg(i));
        texts->addWidget(name);
        texts->addWidget(label(QDateTime::fromMSecsSinceEpoch(document.createdAt()).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                               QStringLiteral("color: #757575; font-size: 11px;"), row));
        h->addLayout(texts, 1);
        auto *more = new QToolButton(row);
        more->setObjectName(QStringLiteral("documentMenu_%1").arg(i));
        more->setText(QStringLiteral("⋮"));
        more->setPopupMode(QToolButton::InstantPopup);
        more->setStyleSheet(QStringLiteral("QToolButton { border: none; font-size: 18px; padding: 2px 8px; color: #4D604B; }"
                                           "QToolButton::menu-indicator { image: none; }"));
        auto *menu = new QMenu(more);
        QAction *open = menu->addAction(QStringLiteral("Ouvrir"));
        open->setObjectName(QStringLiteral("openDocumentAction"));
        QAction *remove = menu->addAction(QStringLiteral("Supprimer"));
        remove->setObjectName(QStringLiteral("deleteDocumentAction"));
        menu->setStyleSheet(QStringLiteral("QMenu::item:last { color: #D32F2F; }"));
        connect(open, &QAction::triggered, this, [self, i] {
            if (self)
                self->openDocument(i);
        });
        connect(remove, &QAction::triggered, this, [self, i] {
            if (self)
                self->deleteDocument(i);
        });
        more->setMenu(menu);
        h->addWidget(more);
        layout->addWidget(row);
    }
    return card;
}

QWidget *EspeceDetailScreen::_buildDocRefsCard(QWidget *parent)
{
    QFrame *card = makeCard(parent, QStringLiteral("docRefsCard"));
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    layout->addWidget(label(QStringLiteral("Documentation liée"), QStringLiteral("font-weight: 700;"), card));
    QPointer<EspeceDetailScreen> self(this);
    for (int i = 0; i < m_refs.size(); ++i) {
        const DocumentTopic topic = m_refs.at(i);
        const std::optional<BiblioDocument> document = _fetchDoc(topic.documentUuid());
        std::optional<DocumentTopicType> type;
        if (topic.topicTypeUuid()) {
            const auto found = m_topicTypes.constFind(*topic.topicTypeUuid());
            if (found != m_topicTypes.constEnd())
                type = *found;
        }
        QString title = topic.title().value_or(QString());
        if (title.isEmpty())
            title = type ? type->label() : (document ? document->title : QStringLiteral("…"));

        auto *row = new ClickableRow(card);
        row->setObjectName(QStringLiteral("docRefRow_%1").arg(i));
        if (document) {
            row->onClick = [self, topic] {
                if (self)
                    self->_openDocAtPage(topic);
            };
        } else {
            row->setCursor(Qt::ArrowCursor);
        }
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(10);
        QLabel *pages = chip(pageChipText(topic.pageStart(), topic.pageEnd()), QColor(0xE0, 0xF2, 0xF1), kTeal, row);
        pages->setObjectName(QStringLiteral("docRefPages_%1").arg(i));
        pages->setAlignment(Qt::AlignCenter);
        pages->setMinimumWidth(qMax(72, pages->sizeHint().width()));   // titles line up
        h->addWidget(pages, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *titleLabel = label(title, QStringLiteral("font-weight: 600;"), row);
        titleLabel->setObjectName(QStringLiteral("docRefTitle_%1").arg(i));
        texts->addWidget(titleLabel);
        auto *sub = new QHBoxLayout;
        sub->setSpacing(6);
        QLabel *docTitle = label(document ? document->title : QStringLiteral("…"),
                                 QStringLiteral("color: #757575; font-size: 11px;"), row, false);
        docTitle->setObjectName(QStringLiteral("docRefDocument_%1").arg(i));
        sub->addWidget(docTitle);
        if (type)
            sub->addWidget(chip(type->label(), QColor(0xEE, 0xEE, 0xEE), QColor(0x42, 0x42, 0x42), row));
        sub->addStretch(1);
        texts->addLayout(sub);
        const QString note = topic.note().value_or(QString());
        if (!note.isEmpty())
            texts->addWidget(label(note, QStringLiteral("color: #757575; font-size: 11px; font-style: italic;"), row));
        h->addLayout(texts, 1);
        auto *chevron = new QLabel(row);
        chevron->setPixmap(LineIcons::chevron(false, QColor(0x75, 0x75, 0x75)).pixmap(14, 14));
        h->addWidget(chevron);
        layout->addWidget(row);
    }
    return card;
}

QWidget *EspeceDetailScreen::_buildInfoCard(QWidget *parent)
{
    QFrame *card = makeCard(parent, QStringLiteral("infoCard"));
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    for (const auto &[title, value] : infoRows())
        addLabelledRow(layout, title, value, card);
    return card;
}

QWidget *EspeceDetailScreen::_buildAdvancedCard(const QList<std::pair<QString, QString>> &entries, bool calendar,
                                                const QString &title, QWidget *parent)
{
    QList<std::pair<QString, QString>> shownEntries;
    for (const auto &entry : entries)
        if (!entry.second.trimmed().isEmpty())
            shownEntries.append(entry);
    if (shownEntries.isEmpty())
        return nullptr;
    QHash<QString, QString> labels;
    for (const Field &field : calendar ? calendarFields() : taskFields())
        labels.insert(QLatin1String(field.key), field.sheetLabel);
    QFrame *card = makeCard(parent, calendar ? QStringLiteral("calendarCard") : QStringLiteral("tasksCard"));
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    layout->addWidget(label(title, QStringLiteral("font-weight: 700; font-size: 15px;"), card));
    for (const auto &[key, value] : shownEntries)
        addLabelledRow(layout, labels.value(key, key), value, card);
    return card;
}

void EspeceDetailScreen::openEdit()
{
    Navigator *nav = Navigator::of(this);
    if (!m_espece || !nav)
        return;
    QPointer<EspeceDetailScreen> self(this);
    nav->push(new EspeceEditScreen(*m_espece), [self](bool saved) {
        if (!self || !saved)
            return;
        self->markChanged();
        self->reloadAll();
        showSuccessSnackBar(self, QStringLiteral("Fiche espèce mise à jour ✅"));
    });
}

void EspeceDetailScreen::_openEspeceViewer(const QString &path, double aspect)
{
    Navigator *nav = Navigator::of(this);
    if (!m_espece || m_photos.isEmpty() || !nav)
        return;
    const QStringList paths = m_photos;
    const int first = qMax(0, int(paths.indexOf(path)));
    QPointer<EspeceDetailScreen> self(this);
    PhotoViewer::Options options;
    options.especeUuid = m_espece->uuid();
    options.aspectRatio = aspect;
    options.onCoverChanged = [self] {
        if (!self)
            return;
        self->markChanged();
        self->_loadEspece();
        self->_loadEspecePhotos();
        self->_rebuild();
    };
    auto *viewer = new PhotoViewer(paths, first, [self](const QString &shownPath) {
        if (self)
            self->_deletePhoto(shownPath);
    }, options);
    nav->push(viewer, [self](bool changed) {
        if (!self)
            return;
        if (changed)
            self->markChanged();
        self->reloadAll();
    });
}

void EspeceDetailScreen::_deletePhoto(const QString &path)
{
    // The row first (a failure reaches the viewer, which says so and keeps
    // the picture); the file only once nothing names it any more.
    PhotoRepository::instance().deletePhotoByPath(path);
    markChanged();
    try {
        PhotoFileGuard::deleteIfUnreferenced(path);
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Erreur suppression photo %1 : %2").arg(path, errorText(e)));
    }
    AppImageProvider::instance().evict(path);
    if (m_espece && m_espece->photoPath.value_or(QString()) == path) {
        EspeceRepository::instance().updateEspeceCoverPhoto(m_espece->uuid(), std::nullopt);
        m_espece->photoPath = std::nullopt;
    }
}

void EspeceDetailScreen::addPhotos()
{
    if (!m_espece || m_savingPhotos)
        return;
    const int remaining = kMaxPhotos - int(m_photos.size());
    if (remaining <= 0) {
        showInfoSnackBar(this, QStringLiteral("Vous avez déjà 5 photos pour cette espèce (1 cover + vignettes)."));
        return;
    }
    m_savingPhotos = true;
    _rebuild();
    QPointer<EspeceDetailScreen> self(this);
    auto finish = [self] {
        if (!self)
            return;
        self->m_savingPhotos = false;
        self->_rebuild();
    };
    try {
        QStringList picked;
        for (const QString &path : Pickers::pickImages(true))
            if (!path.isEmpty())
                picked.append(path);
        if (!self)
            return;
        if (picked.isEmpty()) {
            finish();
            return;
        }
        const QStringList kept = picked.mid(0, remaining);
        if (picked.size() > kept.size())
            showInfoSnackBar(this, QStringLiteral("Seules %1 photo(s) ont été ajoutées (limite : %2).")
                                       .arg(kept.size())
                                       .arg(kMaxPhotos));
        const bool hadCover = !m_espece->photoPath.value_or(QString()).isEmpty();
        const QString uuid = m_espece->uuid();
        const QString nom = m_espece->nom();
        QString firstPath;
        for (const QString &source : kept) {
            const QString rel = PhotoService::savePhoto(source, QStringLiteral("espece"), uuid, nom);
            markChanged();
            if (firstPath.isEmpty())
                firstPath = rel;
        }
        if (!hadCover && !firstPath.isEmpty()) {
            EspeceRepository::instance().updateEspeceCoverPhoto(uuid, firstPath);
            m_espece->photoPath = firstPath;
        }
        m_savingPhotos = false;
        reloadAll();
        showSuccessSnackBar(this, QStringLiteral("📸 %1 photo(s) d'espèce ajoutée(s).").arg(kept.size()));
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("❌ Erreur lors de l'ajout des photos : ") + errorText(e));
        finish();
        if (self)
            showErrorSnackBar(this, QStringLiteral("Erreur lors de l'ajout des photos : ") + errorText(e));
    }
}

void EspeceDetailScreen::attachDocuments()
{
    if (!m_espece || m_attaching)
        return;
    m_attaching = true;
    _rebuild();
    int count = 0;
    try {
        const QStringList picked = Pickers::pickFiles(QStringLiteral("Joindre des documents"),
                                                      {QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("docx"),
                                                       QStringLiteral("doc"), QStringLiteral("epub"), QStringLiteral("odt")},
                                                      true);
        if (!picked.isEmpty()) {
            for (const QString &source : picked) {
                if (source.isEmpty())
                    continue;
                const int dot = source.lastIndexOf(QLatin1Char('.'));
                const QString type = dot >= 0 ? source.mid(dot + 1).toLower() : QString();
                const QString copy = EspeceDocumentRepository::copyToAppDir(source, m_espece->uuid());
                EspeceDocumentRepository::instance().insertDocument(EspeceDocument(m_espece->uuid(), copy, type));
                markChanged();
                ++count;
            }
            _loadDocuments();
            showSuccessSnackBar(this, count == 1 ? QStringLiteral("Document joint à la fiche.")
                                                 : QStringLiteral("%1 documents joints à la fiche.").arg(count));
        }
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("❌ Erreur pièce jointe : ") + errorText(e));
        showErrorSnackBar(this, QStringLiteral("Erreur : ") + errorText(e));
        if (count > 0)
            _loadDocuments();   // the files attached before the failure show
    }
    m_attaching = false;
    _rebuild();
}

void EspeceDetailScreen::openDocument(int index)
{
    if (index < 0 || index >= m_documents.size())
        return;
    const EspeceDocument document = m_documents.at(index);
    QString absPath;
    try {
        // Absolute when attached here, root-relative after an import or a move.
        absPath = EspeceDocumentRepository::resolvePath(document.path());
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Chemin de document illisible : ") + errorText(e));
    }
    if (absPath.isEmpty() || !QFileInfo(absPath).isFile()) {
        showErrorSnackBar(this, QStringLiteral("Fichier introuvable."));
        return;
    }
    const int dot = document.path().lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? document.path().mid(dot + 1).toLower() : QString();
    Navigator *nav = Navigator::of(this);
    if (extension == QLatin1String("pdf") || extension == QLatin1String("txt")) {
        QFile file(absPath);
        if (!file.open(QIODevice::ReadOnly)) {
            showErrorSnackBar(this, QStringLiteral("Impossible de lire le fichier : ") + file.errorString());
            return;
        }
        const QByteArray bytes = file.readAll();
        if (!nav)
            return;
        if (extension == QLatin1String("pdf")) {
            nav->push(new PdfPreviewScreen(bytes, document.displayName()));
            return;
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError()) {
            showErrorSnackBar(this, QStringLiteral("Ce fichier texte n'est pas en UTF-8 : il ne peut pas être affiché."));
            return;
        }
        nav->push(new TextViewerScreen(document.displayName(), text));
        return;
    }
    if (!ExternalOpener::openFile(absPath))
        showErrorSnackBar(this, QStringLiteral("Impossible d'ouvrir ce fichier. Aucune application compatible trouvée."));
}

void EspeceDetailScreen::deleteDocument(int index)
{
    if (index < 0 || index >= m_documents.size())
        return;
    const EspeceDocument document = m_documents.at(index);
    const bool yes = ConfirmDialog::ask(this, QStringLiteral("Supprimer ce document ?"),
                                        QStringLiteral("Le fichier \"%1\" sera supprimé définitivement.")
                                            .arg(document.displayName()),
                                        QStringLiteral("Supprimer"), QStringLiteral("Annuler"), true);
    if (!yes)
        return;
    try {
        // The repository resolves the stored path through the data root, so
        // the file goes whether it was stored absolute or root-relative.
        EspeceDocumentRepository::instance().deleteDocument(document);
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("❌ Suppression du document impossible : ") + errorText(e));
        showErrorSnackBar(this, QStringLiteral("Erreur : ") + errorText(e));
        return;
    }
    markChanged();
    _loadDocuments();
    _rebuild();
    showSuccessSnackBar(this, QStringLiteral("Document supprimé."));
}

void EspeceDetailScreen::_openDocAtPage(const DocumentTopic &topic)
{
    const std::optional<BiblioDocument> document = _fetchDoc(topic.documentUuid());
    if (!document)
        return;
    std::optional<QString> path;
    try {
        path = BiblioDocumentRepository::resolveToLocalPath(document->filePath());
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ PDF de bibliothèque introuvable : ") + errorText(e));
    }
    if (!path) {
        showErrorSnackBar(this, QStringLiteral("Fichier PDF introuvable.\nPlacez le PDF dans le dossier bibliothèque."));
        return;
    }
    BiblioDocumentOptions options;
    options.uuid = document->uuid();
    options.author = document->author;
    options.description = document->description;
    options.thumbnailPath = document->thumbnailPath();
    options.pageCount = document->pageCount();
    options.docCategory = document->docCategory;
    options.lastPage = topic.pageStart();
    options.status = document->status;
    options.isFavorite = document->isFavorite;
    options.createdAt = document->createdAt();
    options.updatedAt = document->updatedAt;
    const BiblioDocument atPage(document->title, document->filePath(), document->fileType(), document->fileSize(),
                                options);
    _openDocumentReader(atPage, *path);
}

void EspeceDetailScreen::_openBonsaiPage(const Bonsai &bonsai)
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    // Whatever the tree's page returns, its species link may have changed.
    QPointer<EspeceDetailScreen> self(this);
    nav->push(new BonsaiDetailScreen(bonsai), [self](bool) {
        if (!self)
            return;
        self->_loadBonsaisLies();
        self->_rebuild();
    });
}

void EspeceDetailScreen::_openDocumentReader(const BiblioDocument &document, const QString &absPath)
{
    if (Navigator *nav = Navigator::of(this))
        nav->push(new DocumentReaderScreen(document, absPath));
}
