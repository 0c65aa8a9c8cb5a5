/*
 * Reads the reference lists shipped as JSON and builds the small widgets that show them. Reading
 * is strict about the file and lenient about its entries: readAssetList throws when the list
 * cannot be had, while text and number give back nothing for an entry of the wrong shape.
 * cardColumn lays a list and its button in a column and hands it to surfaceScroll, which makes it
 * scroll. ExpandableCard keeps its open state in the visibility of its details widget, and
 * LineClampLabel picks its line breaks again at each new width.
 */
#include "screens/catalogue/sheet_widgets.h"

#include "storage/collection_database.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/line_icons.h"
#include "widgets/shown_text.h"
#include "widgets/ui_helpers.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

namespace ormelune {

namespace SheetWidgets {

QList<Json> readAssetList(const QString &fileName, const char *key)
{
    const QString path = CollectionDatabase::assetsDataDir() + QLatin1Char('/') + fileName;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError::forGrower(QStringLiteral("fichier introuvable ou illisible : %1").arg(path));
    Json root;
    try {
        root = parseJson(file.readAll());
    } catch (const std::exception &e) {
        // The parser's own message goes to the log, and the text thrown names just the file.
        LOG_DEV(Warning, QStringLiteral("⚠️ %1 : %2").arg(fileName, QString::fromUtf8(e.what())));
        throw AppError::forGrower(QStringLiteral("%1 n’est pas un JSON valide").arg(fileName));
    }
    if (!root.is_object())
        throw AppError::forGrower(QStringLiteral("%1 ne contient pas un objet JSON").arg(fileName));
    const auto it = root.find(key);
    if (it == root.end() || !it->is_array())
        throw AppError::forGrower(
            QStringLiteral("%1 : la clé « %2 » n’est pas une liste").arg(fileName, QLatin1String(key)));
    QList<Json> out;
    // Entries are copied out because root ends with this call. Their kind is not checked here:
    // text and number cope with an entry that is not an object.
    for (const Json &entry : *it)
        out.append(entry);
    return out;
}

QString text(const Json &entry, const char *key)
{
    if (!entry.is_object())
        return {};
    const auto it = entry.find(key);
    // Nothing is converted: asked for "ph" in {"ph": 6}, this gives an empty string.
    return it != entry.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

std::optional<double> number(const Json &entry, const char *key)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto it = entry.find(key);
    // A number written as a text, such as "6.5", gives none. A stored 0 comes back as 0, so a
    // caller can tell it from an absent value.
    if (it == entry.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

QPushButton *addButton(const QString &text, const QString &objectName, const QColor &iconColor, QWidget *parent)
{
    auto *button = new QPushButton(LineIcons::plus(iconColor), text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(AppTheme::css(QStringLiteral("QPushButton { background: transparent; color: @success; }"
                                                       "QPushButton:hover { background: @tint; }")));
    return button;
}

QScrollArea *surfaceScroll(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A name already given, as cardColumn does, is kept.
    content->setObjectName(content->objectName().isEmpty() ? QStringLiteral("scrollContent") : content->objectName());
    // The child selectors go through the viewport to the content and stop there, so the cards
    // inside the content keep their own ground.
    scroll->setStyleSheet(AppTheme::css(QStringLiteral(
        "QScrollArea { background: @surface; } QScrollArea > QWidget > QWidget { background: @surface; }")));
    scroll->setWidget(content);
    return scroll;
}

QScrollArea *cardColumn(QWidget *list, QPushButton *add, const QString &objectName, QWidget *parent)
{
    // Made without a parent: setWidget in surfaceScroll gives it to the scroll area, and the
    // column takes in the list and the button.
    auto *content = new QWidget;
    content->setObjectName(objectName);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(AppTheme::kGap);
    column->addWidget(list);
    column->addWidget(add, 0, Qt::AlignLeft);
    // Takes the height left over, so that a short list and its button stay at the top.
    column->addStretch(1);
    return surfaceScroll(content, parent);
}

QWidget *listState(const ListStateTexts &texts, const QString &error, QPushButton *add, QWidget *parent)
{
    auto *centre = new QWidget(parent);
    auto *v = new QVBoxLayout(centre);
    v->setContentsMargins(24, 24, 24, 24);
    v->addStretch(1);
    QLabel *text = UiHelpers::plainLabel(error.isEmpty() ? texts.emptyText : texts.errorIntro + error, centre,
                                         AppTheme::css(QStringLiteral("font-size: @fontBodyLarge;")));
    text->setObjectName(texts.name + (error.isEmpty() ? QStringLiteral("Empty") : QStringLiteral("Error")));
    text->setAlignment(Qt::AlignCenter);
    v->addWidget(text);
    // The button is shown whenever one is passed, whatever error holds.
    if (add)
        v->addWidget(add, 0, Qt::AlignHCenter);
    v->addStretch(1);
    return centre;
}

QLabel *sheetsMessage(const QString &emptyText, const QString &errorIntro, const QString &error,
                      const QString &objectName, QWidget *parent)
{
    QLabel *text =
        UiHelpers::plainLabel(error.isEmpty() ? emptyText : errorIntro + error, parent,
                              error.isEmpty() ? QString() : AppTheme::css(QStringLiteral("font-size: @fontSmall;")));
    text->setObjectName(objectName);
    text->setAlignment(Qt::AlignCenter);
    text->setContentsMargins(24, 24, 24, 24);
    return text;
}

QLabel *chip(const QString &text, QWidget *parent, const QColor &ground)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // css() fills in the theme's @ names first, then arg() puts the ground in place of %1.
    // QColor::name() writes #rrggbb, so a ground's transparency is not carried over.
    label->setStyleSheet(
        AppTheme::css(QStringLiteral("background: %1; color: @secondaryDark; border-radius: 9px; padding: 2px 8px;"
                                     " font-size: @fontSmall;"))
            .arg(ground.name()));
    return label;
}

} // namespace SheetWidgets

ExpandableCard::ExpandableCard(const QIcon &icon, QWidget *parent) : QFrame(parent)
{
    setProperty("card", true);
    setCursor(Qt::PointingHandCursor);
    ClickableCard::install(this);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(14, 12, 14, 12);
    outer->setSpacing(AppTheme::kGapLarge);
    auto *mark = new QLabel(this);
    mark->setPixmap(icon.pixmap(28, 28));
    outer->addWidget(mark, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    m_head = new QVBoxLayout;
    m_head->setSpacing(4);
    column->addLayout(m_head);
    m_detailsWidget = new QWidget(this);
    m_detailsWidget->setObjectName(QStringLiteral("cardDetails"));
    m_details = new QVBoxLayout(m_detailsWidget);
    m_details->setContentsMargins(0, 4, 0, 0);
    m_details->setSpacing(6);
    m_detailsWidget->setVisible(false);
    column->addWidget(m_detailsWidget);
    outer->addLayout(column, 1);
}

bool ExpandableCard::isExpanded() const
{
    // isHidden() tells what was asked of the widget itself. isVisible() would also be false while
    // the page around is not shown, and a card opened beforehand would read as closed.
    return !m_detailsWidget->isHidden();
}

void ExpandableCard::setExpanded(bool expanded)
{
    m_detailsWidget->setVisible(expanded);
}

void ExpandableCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting the button go outside the card, after a press on it, leaves the card as it was.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        setExpanded(!isExpanded());
    QFrame::mouseReleaseEvent(event);
}

// At least one line is kept: with 0, relayout would wait for a count of -1 lines to cut the text
// and would never cut it.
LineClampLabel::LineClampLabel(const QString &text, int maxLines, QWidget *parent)
    : QLabel(parent), m_full(text), m_maxLines(qMax(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Until its width is known it holds what its lines could hold at the
    // widest: a word-wrapped label lays its whole text out to be measured.
    setText(ShownText::forWidth(text, 1000, m_maxLines));
    setToolTip(ShownText::head(text, ShownText::kMostOnOneLine));
}

void LineClampLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // New text can change the label's height and bring another resize. Comparing widths stops that
    // from laying the text out again; the initial -1 lets the first resize through.
    if (event->size().width() != m_laidOutWidth)
        relayout(event->size().width());
}

void LineClampLabel::relayout(int width)
{
    m_laidOutWidth = width;
    if (width <= 0)
        return;
    // Only what the lines shown can hold is laid out: no character is
    // narrower than a pixel but those that join others.
    QString source = m_full.left(qsizetype(m_maxLines + 1) * (width + 1));
    // QTextLayout breaks at a line separator, not at a newline. One character replaces one, so
    // positions in source are also positions in m_full.
    source.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(source, font());
    QTextOption option;
    // A word wider than the label is broken inside rather than left to run past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == m_maxLines - 1) {
            // The last allowed line takes the rest of the text, cut to fit.
            const QString rest = m_full.mid(line.textStart(), 2 * qsizetype(width + 1)).simplified();
            lines << ShownText::elided(fontMetrics(), rest, width);
            break;
        }
        // The line's length counts its line break, which join() puts back below. For "a\nb" the
        // first piece is "a\n", cut to "a"; kept, it would leave an empty line between the two.
        QString piece = m_full.mid(line.textStart(), line.textLength());
        if (piece.endsWith(QLatin1Char('\n')))
            piece.chop(1);
        lines << piece;
    }
    layout.endLayout();
    const QString shown = lines.join(QLatin1Char('\n'));
    // Setting the same text again would ask for a needless new layout around the label.
    if (shown != text())
        setText(shown);
}

} // namespace ormelune
