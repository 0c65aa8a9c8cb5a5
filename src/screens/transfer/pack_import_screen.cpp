#include "screens/transfer/pack_import_screen.h"

#include "platform/pickers.h"
#include "widgets/app_theme.h"
#include "screens/library/library_look.h"
#include "services/transfer/espece_pack_service.h"
#include "utils/errors.h"
#include "widgets/confirm_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/pill_badge.h"
#include "widgets/snack_bar.h"
#include "widgets/ui_helpers.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QColor kGreen{0x38, 0x8E, 0x3C};
const QColor kBlue{0x19, 0x76, 0xD2};
const QColor kOrange{0xF5, 0x7C, 0x00};
const QColor kRed{0xD3, 0x2F, 0x2F};
const QColor kGrey{0x75, 0x75, 0x75};
constexpr int kContentMaxWidth = 820;

QString plural(qsizetype n) { return n >= 2 ? QStringLiteral("s") : QString(); }

QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// One line of text cut with an ellipsis at the width it is given; text()
// keeps the whole name.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        const QRect r = contentsRect();
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

QFrame *card(const QString &name, const QString &ground, const QString &border, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                             .arg(name, ground, border));
    return frame;
}

QLabel *iconLabel(const QIcon &icon, int side, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(icon.pixmap(side, side));
    l->setFixedSize(side, side);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QPushButton *filledButton(const QString &text, const QString &name, const QColor &ground, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    b->setMinimumHeight(40);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                    " padding: 6px 16px; font-weight: 600; }"
                                    "QPushButton:hover { background: %2; }"
                                    "QPushButton:disabled { background: #BDBDBD; color: #F5F5F5; }")
                         .arg(ground.name(), ground.darker(115).name()));
    return b;
}

// A button that shows `spinner` at its left edge in place of its icon.
BusySpinner *addSpinner(QPushButton *button, const QColor &color)
{
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(14, 0, 14, 0);
    auto *spinner = new BusySpinner(18, button);
    QPalette pal = spinner->palette();
    pal.setColor(QPalette::Highlight, color);
    spinner->setPalette(pal);
    spinner->hide();
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return spinner;
}

void setSpinning(QPushButton *button, BusySpinner *spinner, const QIcon &icon, bool spinning)
{
    spinner->setVisible(spinning);
    button->setIcon(spinning ? QIcon() : icon);
}

QIcon compareIcon(const QColor &color)
{
    // Two facing pages: the pack's entry beside the local sheet.
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 1.8));
        p.drawRoundedRect(QRectF(3, 5, 7, 14), 1.5, 1.5);
        p.drawRoundedRect(QRectF(14, 5, 7, 14), 1.5, 1.5);
        p.drawLine(QPointF(12, 3), QPointF(12, 21));
    });
}

QIcon splitIcon(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 1.8));
        p.drawLine(QPointF(12, 21), QPointF(12, 13));
        p.drawLine(QPointF(12, 13), QPointF(5, 5));
        p.drawLine(QPointF(12, 13), QPointF(19, 5));
        p.drawLine(QPointF(5, 5), QPointF(5, 10));
        p.drawLine(QPointF(5, 5), QPointF(10, 5));
        p.drawLine(QPointF(19, 5), QPointF(14, 5));
        p.drawLine(QPointF(19, 5), QPointF(19, 10));
    });
}

QIcon mergeIcon(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 1.8));
        p.drawLine(QPointF(5, 3), QPointF(12, 11));
        p.drawLine(QPointF(19, 3), QPointF(12, 11));
        p.drawLine(QPointF(12, 11), QPointF(12, 21));
        p.drawLine(QPointF(12, 21), QPointF(8, 17));
        p.drawLine(QPointF(12, 21), QPointF(16, 17));
    });
}

QIcon newItemIcon(const QColor &color)
{
    // A plus in a circle: this sheet would be created.
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 1.8));
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
    });
}

QIcon expandIcon(bool expanded)
{
    return LineIcons::drawn([expanded](QPainter &p) {
        p.setPen(LineIcons::stroke(kGrey, 2.0));
        const qreal tip = expanded ? 8 : 16, base = expanded ? 15 : 9;
        p.drawPolyline(QPolygonF({QPointF(6, base), QPointF(12, tip), QPointF(18, base)}));
    });
}

QIcon errorIcon(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 2.0));
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13.5));
        p.drawPoint(QPointF(12, 16.8));
    });
}

QLabel *wrapped(const QString &text, const QString &style, QWidget *parent)
{
    QLabel *l = UiHelpers::plainLabel(text, parent, style);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// A section title in its colour with its count, and an optional line below.
QWidget *sectionHeader(const QString &name, const QIcon &icon, const QString &title, qsizetype count,
                       const QColor &color, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(2, 10, 2, 2);
    row->setSpacing(8);
    row->addWidget(iconLabel(icon, 20, w));
    auto *label = UiHelpers::plainLabel(QStringLiteral("%1 (%2)").arg(title).arg(count), w,
                                        QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(color.name()));
    label->setObjectName(name + QStringLiteral("Title"));
    row->addWidget(label, 1);
    return w;
}

// A button drawn by the widgets laid out in it: it takes the size of its
// layout, wrapped texts included.
class LayoutButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override { return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint();
    }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        return layout() ? layout()->totalHeightForWidth(width) : QPushButton::heightForWidth(width);
    }
};

// A tile with a clickable header line and details built on first opening.
// The details builder hands back the tile's action buttons and spinner so
// the busy state can reach them.
class ExpandTile : public QFrame
{
public:
    using Builder = std::function<void(ExpandTile *tile, QVBoxLayout *details)>;

    ExpandTile(const QString &name, const QIcon &leading, const QString &title, const QString &subtitle,
               bool italicSubtitle, QWidget *trailing, QWidget *parent)
        : QFrame(parent)
    {
        setObjectName(name);
        setStyleSheet(QStringLiteral("QFrame#%1 { background: #FFFFFF; border: 1px solid #E0E0E0; border-radius: 12px; }")
                          .arg(name));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_header = new LayoutButton(this);
        m_header->setObjectName(QStringLiteral("tileHeader"));
        m_header->setCursor(Qt::PointingHandCursor);
        m_header->setAutoDefault(false);
        m_header->setAccessibleName(title);
        m_header->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; text-align: left; }"
                                               "QPushButton:hover { background: #F7F6F1; border-radius: 12px; }"));
        auto *row = new QHBoxLayout(m_header);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        row->addWidget(iconLabel(leading, 22, m_header), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleLabel = UiHelpers::plainLabel(title, m_header, QStringLiteral("font-size: 15px; color: #222;"));
        titleLabel->setObjectName(QStringLiteral("tileTitle"));
        titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(titleLabel);
        if (!subtitle.isEmpty()) {
            auto *sub = UiHelpers::plainLabel(subtitle, m_header,
                                              QStringLiteral("color: %1;%2").arg(kGrey.name(), italicSubtitle
                                                                                                   ? QStringLiteral(" font-style: italic;")
                                                                                                   : QString()));
            sub->setObjectName(QStringLiteral("tileSubtitle"));
            sub->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(sub);
        }
        row->addLayout(texts, 1);
        if (trailing) {
            trailing->setParent(m_header);
            trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(trailing, 0, Qt::AlignVCenter);
        }
        m_chevron = iconLabel(expandIcon(false), 18, m_header);
        row->addWidget(m_chevron, 0, Qt::AlignVCenter);
        column->addWidget(m_header);
        m_details = new QWidget(this);
        m_details->setObjectName(QStringLiteral("tileDetails"));
        m_details->hide();
        column->addWidget(m_details);
        connect(m_header, &QPushButton::clicked, this, [this] {
            setExpanded(m_details->isHidden());
            if (onToggled)
                onToggled(!m_details->isHidden());
        });
    }

    Builder buildDetails;
    std::function<void(bool expanded)> onToggled;
    QList<QPushButton *> actions;
    QWidget *spinner = nullptr;

    void setExpanded(bool expanded)
    {
        if (expanded && !m_details->layout() && buildDetails) {
            auto *layout = new QVBoxLayout(m_details);
            layout->setContentsMargins(50, 0, 14, 14);
            layout->setSpacing(4);
            buildDetails(this, layout);
            refreshBusy(m_busyHere, m_anyBusy);
        }
        m_details->setVisible(expanded);
        m_chevron->setPixmap(expandIcon(expanded).pixmap(18, 18));
    }

    // While this tile's action runs its buttons give way to the spinner;
    // while any runs, every tile's buttons are disabled.
    void refreshBusy(bool busyHere, bool anyBusy)
    {
        m_busyHere = busyHere;
        m_anyBusy = anyBusy;
        for (QPushButton *b : std::as_const(actions)) {
            b->setVisible(!busyHere);
            b->setEnabled(!anyBusy);
        }
        if (spinner)
            spinner->setVisible(busyHere);
    }

private:
    QPushButton *m_header = nullptr;
    QWidget *m_details = nullptr;
    QLabel *m_chevron = nullptr;
    bool m_busyHere = false;
    bool m_anyBusy = false;
};

// One compared value: plain text, or an italic dash when there is none.
QLabel *valueLabel(const std::optional<QString> &value, const QColor &color, QWidget *parent)
{
    QLabel *l = wrapped(value ? *value : QStringLiteral("—"),
                        QStringLiteral("color: %1;%2").arg(color.name(), value ? QString() : QStringLiteral(" font-style: italic;")),
                        parent);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// The pack's and the local values side by side under "Pack" and "Local";
// in a narrow tile, where a uuid would not fit half the width, each value
// takes a line of its own below its label.
class CompareGrid : public QWidget
{
public:
    struct Line
    {
        QString label;
        std::optional<QString> packValue, localValue;
    };

    CompareGrid(QList<Line> lines, QWidget *parent) : QWidget(parent), m_lines(std::move(lines))
    {
        setObjectName(QStringLiteral("compareGrid"));
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 4, 0, 0);
        m_grid->setHorizontalSpacing(12);
        m_grid->setVerticalSpacing(4);
        m_sideBySideWidth = sideBySideWidth();
        relayout(false);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        relayout(event->size().width() < m_sideBySideWidth);
    }

private:
    // Side by side needs room for the longest word of any value (a uuid
    // cannot wrap) in each half.
    int sideBySideWidth() const
    {
        const QFontMetrics fm = fontMetrics();
        int label = 0, word = 0;
        for (const Line &l : m_lines) {
            label = std::max(label, fm.horizontalAdvance(l.label));
            for (const std::optional<QString> &v : {l.packValue, l.localValue})
                for (const QString &w : v.value_or(QString()).split(QLatin1Char(' ')))
                    word = std::max(word, fm.horizontalAdvance(w));
        }
        return label + 2 * (word + 8) + 2 * m_grid->horizontalSpacing();
    }

    void relayout(bool stacked)
    {
        if (m_stacked && *m_stacked == stacked)
            return;
        m_stacked = stacked;
        while (QLayoutItem *item = m_grid->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (int c = 0; c < 3; ++c)
            m_grid->setColumnStretch(c, 0);
        const auto head = [this](const QString &text, const QColor &color) {
            return UiHelpers::styledLabel(text, QStringLiteral("font-weight: 700; color: %1;").arg(color.name()), this);
        };
        const auto label = [this](const QString &text) {
            return UiHelpers::styledLabel(text, QStringLiteral("color: #555;"), this);
        };
        if (!stacked) {
            m_grid->setColumnStretch(1, 1);
            m_grid->setColumnStretch(2, 1);
            m_grid->addWidget(head(QStringLiteral("Pack"), kGreen), 0, 1);
            m_grid->addWidget(head(QStringLiteral("Local"), kBlue), 0, 2);
            int row = 1;
            for (const Line &l : std::as_const(m_lines)) {
                m_grid->addWidget(label(l.label), row, 0, Qt::AlignTop);
                m_grid->addWidget(valueLabel(l.packValue, kGreen, this), row, 1);
                m_grid->addWidget(valueLabel(l.localValue, kBlue, this), row, 2);
                ++row;
            }
            return;
        }
        m_grid->setColumnStretch(1, 1);
        m_grid->addWidget(head(QStringLiteral("Pack"), kGreen), 0, 0);
        m_grid->addWidget(head(QStringLiteral("Local"), kBlue), 0, 1, Qt::AlignLeft);
        int row = 1;
        for (const Line &l : std::as_const(m_lines)) {
            QLabel *name = label(l.label);
            name->setContentsMargins(0, 4, 0, 0);
            m_grid->addWidget(name, row++, 0, 1, 2);
            m_grid->addWidget(valueLabel(l.packValue, kGreen, this), row++, 0, 1, 2);
            m_grid->addWidget(valueLabel(l.localValue, kBlue, this), row++, 0, 1, 2);
        }
    }

    QList<Line> m_lines;
    QGridLayout *m_grid = nullptr;
    int m_sideBySideWidth = 0;
    std::optional<bool> m_stacked;
};

// A species of the pack already here under its uuid: its differences and
// the update from the pack.
ExpandTile *newMatchTile(const PackMatch &m, QWidget *parent, std::function<void()> onApply)
{
    auto *chip = new PillBadge(m.hasDiff() ? QStringLiteral("Différences") : QStringLiteral("Identique"),
                               m.hasDiff() ? kOrange : kBlue);
    chip->setObjectName(QStringLiteral("matchChip"));
    const bool hasSci = m.local.nomScientifique() && !m.local.nomScientifique()->trimmed().isEmpty();
    auto *tile = new ExpandTile(QStringLiteral("matchTile"),
                                m.hasDiff() ? LineIcons::info(kOrange) : LineIcons::check(kBlue), m.local.nom(),
                                hasSci ? *m.local.nomScientifique() : QString(), true, chip, parent);
    tile->setProperty("speciesUuid", m.local.uuid());
    tile->buildDetails = [m, onApply](ExpandTile *t, QVBoxLayout *details) {
        QWidget *w = details->parentWidget();
        if (!m.hasDiff()) {
            details->addWidget(UiHelpers::plainLabel(QStringLiteral("Aucune différence détectée."), w,
                                                     QStringLiteral("color: #555;")));
            return;
        }
        for (const auto &[column, diff] : m.diffs) {
            details->addWidget(UiHelpers::plainLabel(column, w, QStringLiteral("font-weight: 700; color: #222;")));
            details->addWidget(wrapped(QStringLiteral("  Pack : ") + diff.packValue,
                                       QStringLiteral("color: %1;").arg(kGreen.name()), w));
            details->addWidget(wrapped(QStringLiteral("  Local : ") + diff.localValue.value_or(QStringLiteral("—")),
                                       QStringLiteral("color: %1;").arg(kBlue.name()), w));
        }
        details->addSpacing(6);
        auto *apply = filledButton(QStringLiteral("Mettre à jour depuis le pack"),
                                   QStringLiteral("applyPackDataButton"), kBlue, w);
        QObject::connect(apply, &QPushButton::clicked, t, onApply);
        auto *spinner = new BusySpinner(26, w);
        details->addWidget(apply);
        details->addWidget(spinner, 0, Qt::AlignHCenter);
        t->actions = {apply};
        t->spinner = spinner;
    };
    return tile;
}

// A pack species whose name matches a local one under another uuid: both
// sheets side by side, kept apart or merged.
ExpandTile *newCandidateTile(const PackCandidate &c, QWidget *parent, std::function<void()> onKeep,
                             std::function<void()> onMerge)
{
    auto *tile = new ExpandTile(QStringLiteral("candidateTile"), compareIcon(kOrange),
                                QStringLiteral("Pack : %1  →  Local : %2").arg(c.pack.nom, c.local.nom()), c.reason,
                                false, nullptr, parent);
    tile->setProperty("packUuid", c.pack.uuid);
    tile->buildDetails = [c, onKeep, onMerge](ExpandTile *t, QVBoxLayout *details) {
        QWidget *w = details->parentWidget();
        details->addWidget(new CompareGrid(
            {
                {QStringLiteral("Nom"), c.pack.nom, c.local.nom()},
                {QStringLiteral("Nom sci."), c.pack.nomScientifique, c.local.nomScientifique()},
                {QStringLiteral("Type"), c.pack.type, c.local.type},
                {QStringLiteral("UUID"), c.pack.uuid, c.local.uuid()},
            },
            w));
        details->addSpacing(8);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        auto *keep = new QPushButton(splitIcon(kOrange.darker(110)), QStringLiteral("Garder séparé"), w);
        keep->setObjectName(QStringLiteral("keepSeparateButton"));
        keep->setCursor(Qt::PointingHandCursor);
        keep->setAutoDefault(false);
        keep->setMinimumHeight(40);
        keep->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1;"
                                           " border-radius: 8px; padding: 6px 14px; font-weight: 600; }"
                                           "QPushButton:hover { background: #FFF3E0; }"
                                           "QPushButton:disabled { color: #BDBDBD; border-color: #BDBDBD; }")
                                .arg(kOrange.darker(110).name()));
        auto *merge = filledButton(QStringLiteral("Fusionner"), QStringLiteral("mergeCandidateButton"), kOrange, w);
        merge->setIcon(mergeIcon(Qt::white));
        QObject::connect(keep, &QPushButton::clicked, t, onKeep);
        QObject::connect(merge, &QPushButton::clicked, t, onMerge);
        auto *spinner = new BusySpinner(26, w);
        buttons->addWidget(keep, 1);
        buttons->addWidget(merge, 1);
        buttons->addWidget(spinner, 0, Qt::AlignCenter);
        details->addLayout(buttons);
        t->actions = {keep, merge};
        t->spinner = spinner;
    };
    return tile;
}

} // namespace

PackImportScreen::PackImportScreen(QWidget *parent) : ScreenPage(QStringLiteral("Importer un pack d'espèces"), parent)
{
    setObjectName(QStringLiteral("packImportScreen"));
    _buildUi();
    _refreshPicker();
    _refreshStatus();
    _rebuildResult();
}

PackImportScreen::~PackImportScreen() = default;

void PackImportScreen::_buildUi()
{
    auto *outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(body());
    scroll->setObjectName(QStringLiteral("packImportScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    auto *centring = new QHBoxLayout(page);
    centring->setContentsMargins(16, 16, 16, 24);
    auto *content = new QWidget(page);
    content->setMaximumWidth(kContentMaxWidth);
    centring->addWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // The picker card.
    QFrame *picker = card(QStringLiteral("pickerCard"), QStringLiteral("#FFFFFF"), QStringLiteral("#E0E0E0"), content);
    auto *pickerColumn = new QVBoxLayout(picker);
    pickerColumn->setContentsMargins(16, 14, 16, 16);
    pickerColumn->setSpacing(10);
    pickerColumn->addWidget(UiHelpers::plainLabel(QStringLiteral("Fichier pack (.json)"), picker,
                                                  QStringLiteral("font-size: 16px; font-weight: 700; color: #33402F;")));
    pickerColumn->addWidget(UiHelpers::plainLabel(QStringLiteral("Sélectionnez un fichier pack d'espèces au format JSON."),
                                                  picker, QStringLiteral("color: #555;")));
    m_fileBox = card(QStringLiteral("pickedFileBox"), QStringLiteral("#F3F1EA"), QStringLiteral("#E3DFD3"), picker);
    auto *fileRow = new QHBoxLayout(m_fileBox);
    fileRow->setContentsMargins(12, 8, 12, 8);
    fileRow->setSpacing(10);
    fileRow->addWidget(iconLabel(LineIcons::document(AppTheme::secondary, QStringLiteral("JSON"), false), 22, m_fileBox));
    m_fileName = new ElidedLabel(m_fileBox);
    m_fileName->setObjectName(QStringLiteral("pickedFileName"));
    m_fileName->setStyleSheet(QStringLiteral("color: #222; font-weight: 600;"));
    fileRow->addWidget(m_fileName, 1);
    pickerColumn->addWidget(m_fileBox);
    m_pickButton = filledButton(QString(), QStringLiteral("pickFileButton"), AppTheme::secondary, picker);
    m_pickSpinner = addSpinner(m_pickButton, Qt::white);
    connect(m_pickButton, &QPushButton::clicked, this, &PackImportScreen::_pickFile);
    pickerColumn->addWidget(m_pickButton);
    column->addWidget(picker);

    // Analysis under way.
    m_analysingRow = new QWidget(content);
    m_analysingRow->setObjectName(QStringLiteral("analysingRow"));
    auto *analysing = new QHBoxLayout(m_analysingRow);
    analysing->setContentsMargins(4, 4, 4, 4);
    analysing->addStretch(1);
    analysing->addWidget(new BusySpinner(22, m_analysingRow));
    analysing->addWidget(UiHelpers::styledLabel(QStringLiteral("Analyse en cours…"), QStringLiteral("color: #555;"),
                                                m_analysingRow));
    analysing->addStretch(1);
    column->addWidget(m_analysingRow);

    // The error card.
    m_errorCard = card(QStringLiteral("errorCard"), QStringLiteral("#FFEBEE"), kRed.name(), content);
    auto *errorRow = new QHBoxLayout(m_errorCard);
    errorRow->setContentsMargins(14, 12, 14, 12);
    errorRow->setSpacing(10);
    errorRow->addWidget(iconLabel(errorIcon(kRed), 22, m_errorCard), 0, Qt::AlignTop);
    m_errorLabel = wrapped(QString(), QStringLiteral("color: #B71C1C;"), m_errorCard);
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    errorRow->addWidget(m_errorLabel, 1);
    column->addWidget(m_errorCard);

    m_resultSection = new QWidget(content);
    m_resultSection->setObjectName(QStringLiteral("resultSection"));
    m_resultLayout = new QVBoxLayout(m_resultSection);
    m_resultLayout->setContentsMargins(0, 0, 0, 0);
    m_resultLayout->setSpacing(8);
    column->addWidget(m_resultSection);
    column->addStretch(1);

    scroll->setWidget(page);
}

void PackImportScreen::_later(std::function<void()> work)
{
    QTimer::singleShot(0, this, std::move(work));
}

void PackImportScreen::_refreshPicker()
{
    m_fileBox->setVisible(m_path.has_value());
    if (m_path) {
        m_fileName->setText(QFileInfo(*m_path).fileName());
        m_fileName->setToolTip(*m_path);
    }
    m_pickButton->setText(m_path ? QStringLiteral("Changer de fichier") : QStringLiteral("Choisir un fichier"));
    setSpinning(m_pickButton, m_pickSpinner, LibraryLook::folder(Qt::white), m_picking);
    m_pickButton->setEnabled(!m_picking && !m_analysing && !m_applying);
}

void PackImportScreen::_refreshStatus()
{
    m_analysingRow->setVisible(m_analysing);
    m_errorCard->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
}

void PackImportScreen::_refreshBusy()
{
    _refreshPicker();
    if (m_importButton) {
        m_importButton->setEnabled(!m_applying);
        setSpinning(m_importButton, m_importSpinner, LineIcons::plus(Qt::white), m_applying);
    }
    for (const auto &refresh : std::as_const(m_tileRefreshers))
        refresh();
}

void PackImportScreen::_rebuildResult()
{
    // The old tiles leave the page at once; the one whose button started
    // this is deleted only once its click has returned.
    while (QLayoutItem *item = m_resultLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    m_importButton = nullptr;
    m_importSpinner = nullptr;
    m_tileRefreshers.clear();
    m_resultSection->setVisible(m_result.has_value());
    if (!m_result) {
        _refreshBusy();
        return;
    }
    const PackAnalysisResult &r = *m_result;
    QWidget *parent = m_resultSection;

    // The pack card.
    QFrame *packCard = card(QStringLiteral("packCard"), QStringLiteral("#EEF3E6"), QStringLiteral("#D6E2C6"), parent);
    auto *packColumn = new QVBoxLayout(packCard);
    packColumn->setContentsMargins(16, 12, 16, 12);
    packColumn->setSpacing(4);
    auto *packTitle = UiHelpers::plainLabel(QStringLiteral("Pack : ") + r.meta.packId, packCard,
                                            QStringLiteral("font-size: 16px; font-weight: 700; color: #33402F;"));
    packTitle->setObjectName(QStringLiteral("packTitle"));
    packColumn->addWidget(packTitle);
    QString line = QStringLiteral("Version ") + r.meta.version;
    if (r.meta.date)
        line += QStringLiteral(" — ") + *r.meta.date;
    line += QStringLiteral(" — %1 espèce%2").arg(r.meta.speciesCount).arg(plural(r.meta.speciesCount));
    auto *packLine = UiHelpers::plainLabel(line, packCard, QStringLiteral("color: #555;"));
    packLine->setObjectName(QStringLiteral("packVersion"));
    packColumn->addWidget(packLine);
    if (r.meta.skippedCount > 0) {
        const int n = r.meta.skippedCount;
        auto *skipped = UiHelpers::plainLabel(
            QStringLiteral("%1 entrée%2 ignorée%2 : uuid ou nom absent, vide ou illisible.").arg(n).arg(plural(n)), packCard,
            QStringLiteral("color: %1;").arg(kOrange.darker(120).name()));
        skipped->setObjectName(QStringLiteral("packSkipped"));
        packColumn->addWidget(skipped);
    }
    m_resultLayout->addWidget(packCard);

    if (!r.toAdd.isEmpty()) {
        const qsizetype n = r.toAdd.size();
        m_importButton = filledButton(QStringLiteral("Importer %1 espèce%2").arg(n).arg(plural(n)),
                                      QStringLiteral("importAdditionsButton"), kGreen, parent);
        m_importSpinner = addSpinner(m_importButton, Qt::white);
        connect(m_importButton, &QPushButton::clicked, this, &PackImportScreen::_applyAdditions);
        m_resultLayout->addWidget(m_importButton);
    }

    if (r.isEmpty()) {
        QFrame *empty = card(QStringLiteral("emptyCard"), QStringLiteral("#F0F0F0"), QStringLiteral("#E0E0E0"), parent);
        auto *emptyRow = new QHBoxLayout(empty);
        emptyRow->setContentsMargins(16, 14, 16, 14);
        emptyRow->addWidget(UiHelpers::plainLabel(
            QStringLiteral("Aucune espèce à ajouter — votre base est déjà à jour avec ce pack."), empty,
            QStringLiteral("color: #616161;")));
        m_resultLayout->addWidget(empty);
    }

    // The rest of a long section is counted, not listed.
    const auto addMore = [&](qsizetype total) {
        if (total <= kShownPerSection)
            return;
        const qsizetype rest = total - kShownPerSection;
        auto *more = UiHelpers::plainLabel(
            QStringLiteral("… et %1 autre%2, listée%2 quand celles-ci seront réglées.").arg(rest).arg(plural(rest)), parent,
            QStringLiteral("color: %1; font-style: italic; padding: 4px 14px;").arg(kGrey.name()));
        more->setObjectName(QStringLiteral("sectionMore"));
        m_resultLayout->addWidget(more);
    };

    if (!r.toAdd.isEmpty()) {
        m_resultLayout->addWidget(sectionHeader(QStringLiteral("toAddHeader"), LineIcons::plus(kGreen),
                                                QStringLiteral("À ajouter"), r.toAdd.size(), kGreen, parent));
        QFrame *list = card(QStringLiteral("toAddList"), QStringLiteral("#FFFFFF"), QStringLiteral("#E0E0E0"), parent);
        auto *listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 4, 0, 4);
        listColumn->setSpacing(0);
        for (qsizetype i = 0; i < r.toAdd.size() && i < kShownPerSection; ++i) {
            const EspecePack &p = r.toAdd.at(i);
            auto *line = new QWidget(list);
            line->setObjectName(QStringLiteral("toAddLine"));
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(14, 6, 14, 6);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            auto *nom = UiHelpers::plainLabel(p.nom, line, QStringLiteral("font-size: 15px; color: #222;"));
            nom->setObjectName(QStringLiteral("toAddName"));
            texts->addWidget(nom);
            if (p.nomScientifique && !p.nomScientifique->trimmed().isEmpty())
                texts->addWidget(UiHelpers::plainLabel(*p.nomScientifique, line,
                                                       QStringLiteral("color: %1; font-style: italic;").arg(kGrey.name())));
            row->addLayout(texts, 1);
            row->addWidget(iconLabel(newItemIcon(kGreen), 20, line), 0, Qt::AlignVCenter);
            listColumn->addWidget(line);
        }
        m_resultLayout->addWidget(list);
        addMore(r.toAdd.size());
    }

    // Registers a tile: it opens again after a rebuild when the grower had
    // opened it, and follows the busy state.
    const auto track = [this](ExpandTile *tile, const QString &key) {
        tile->onToggled = [this, key](bool expanded) {
            if (expanded)
                m_expanded.insert(key);
            else
                m_expanded.remove(key);
        };
        if (m_expanded.contains(key))
            tile->setExpanded(true);
        QPointer<ExpandTile> guard(tile);
        m_tileRefreshers.append([this, guard, key] {
            if (guard)
                guard->refreshBusy(m_processing == key, _tileBusy());
        });
        m_tileRefreshers.last()();
        m_resultLayout->addWidget(tile);
    };

    if (!r.matches.isEmpty()) {
        m_resultLayout->addWidget(sectionHeader(QStringLiteral("matchesHeader"), LineIcons::check(kBlue),
                                                QStringLiteral("Déjà présentes"), r.matches.size(), kBlue, parent));
        for (qsizetype i = 0; i < r.matches.size() && i < kShownPerSection; ++i) {
            const PackMatch &m = r.matches.at(i);
            ExpandTile *tile = newMatchTile(m, parent, [this, m] { _applyPackData(m); });
            track(tile, QStringLiteral("m:") + m.local.uuid());
        }
        addMore(r.matches.size());
    }

    if (!r.candidates.isEmpty()) {
        m_resultLayout->addWidget(sectionHeader(QStringLiteral("candidatesHeader"), compareIcon(kOrange),
                                                QStringLiteral("À examiner — noms proches"), r.candidates.size(), kOrange,
                                                parent));
        m_resultLayout->addWidget(UiHelpers::plainLabel(
            QStringLiteral("UUID différents — probablement la même espèce. Aucune action automatique."), parent,
            QStringLiteral("color: #555; padding: 0 2px 4px 30px;")));
        for (qsizetype i = 0; i < r.candidates.size() && i < kShownPerSection; ++i) {
            const PackCandidate &c = r.candidates.at(i);
            ExpandTile *tile = newCandidateTile(c, parent, [this, c] { _importSeparate(c); },
                                                [this, c] { _mergeCandidate(c); });
            track(tile, QStringLiteral("c:") + c.pack.uuid);
        }
        addMore(r.candidates.size());
    }
    _refreshBusy();
}

void PackImportScreen::_pickFile()
{
    if (m_picking || m_analysing || m_applying)
        return;
    m_picking = true;
    m_result.reset();
    m_error.reset();
    _rebuildResult();
    _refreshStatus();
    _later([this] {
        QPointer<PackImportScreen> self(this);
        std::optional<QString> path;
        std::optional<QString> failure;
        bool cancelled = false;
        try {
            const QStringList files = Pickers::pickFiles(QStringLiteral("Choisir un pack d'espèces"),
                                                         {QStringLiteral("json")}, false);
            if (files.isEmpty())
                cancelled = true;
            else if (files.first().trimmed().isEmpty())
                failure = QStringLiteral("Impossible de lire le chemin du fichier.");
            else
                path = files.first();
        } catch (const std::exception &e) {
            failure = QStringLiteral("Erreur lors de la sélection : ") + errorText(e);
        }
        if (!self)
            return;
        m_picking = false;
        if (path)
            m_path = path;
        m_error = failure;
        _refreshPicker();
        _refreshStatus();
        if (path && !cancelled)
            _analyze();
    });
}

void PackImportScreen::_runAnalysis()
{
    m_error.reset();
    m_result.reset();
    try {
        m_result = EspecePackService::instance().analyzePack(*m_path);
    } catch (const PackFormatError &e) {
        m_error = e.message();
    } catch (const std::exception &e) {
        m_error = QStringLiteral("Erreur lors de l'analyse : ") + errorText(e);
    }
}

void PackImportScreen::_analyze()
{
    if (!m_path)
        return;
    m_analysing = true;
    m_error.reset();
    m_result.reset();
    _rebuildResult();
    _refreshStatus();
    _refreshPicker();
    _later([this] {
        _runAnalysis();
        m_analysing = false;
        _refreshStatus();
        _rebuildResult();
    });
}

void PackImportScreen::_applyAdditions()
{
    if (!m_result || m_result->toAdd.isEmpty() || m_applying)
        return;
    const QList<EspecePack> toAdd = m_result->toAdd;
    const QString packId = m_result->meta.packId;
    const qsizetype n = toAdd.size();
    QPointer<PackImportScreen> self(this);
    const bool yes = ConfirmDialog::ask(
        this, QStringLiteral("Confirmer l'import"),
        QStringLiteral("Ajouter %1 espèce%2 depuis le pack %3 ?\n\nAucune espèce existante ne sera modifiée.")
            .arg(n)
            .arg(plural(n), quoted(packId)),
        QStringLiteral("Importer"));
    if (!self || !yes)
        return;
    m_applying = true;
    _refreshBusy();
    _later([this, toAdd, packId] {
        try {
            const int count = EspecePackService::instance().applyAdditions(toAdd, packId);
            if (count > 0) {
                showSuccessSnackBar(this, QStringLiteral("%1 espèce%2 importée%2 avec succès.").arg(count).arg(plural(count)));
                _runAnalysis();
            } else {
                showErrorSnackBar(this, QStringLiteral("Erreur lors de l'import : aucune espèce n'a été ajoutée, leurs UUID "
                                                       "ou leurs noms existent déjà dans votre base."));
            }
        } catch (const std::exception &e) {
            showErrorSnackBar(this, QStringLiteral("Erreur lors de l'import : ") + errorText(e));
        }
        m_applying = false;
        _refreshStatus();
        _rebuildResult();
    });
}

void PackImportScreen::_applyPackData(const PackMatch &match)
{
    if (!m_result || _tileBusy())
        return;
    const QString packId = m_result->meta.packId;
    QStringList fields;
    for (const auto &diff : match.diffs)
        fields.append(diff.first);
    QPointer<PackImportScreen> self(this);
    const bool yes = ConfirmDialog::ask(
        this, QStringLiteral("Mettre à jour depuis le pack"),
        QStringLiteral("Les données du pack vont remplacer les valeurs locales pour %1.\n\nChamps mis à jour : %2.\n\n"
                       "Vos bonsaïs, photos et documents ne sont pas affectés.")
            .arg(quoted(match.local.nom()), fields.join(QStringLiteral(", "))),
        QStringLiteral("Mettre à jour"));
    if (!self || !yes)
        return;
    m_processing = QStringLiteral("m:") + match.local.uuid();
    _refreshBusy();
    _later([this, match, packId] {
        try {
            EspecePackService::instance().applyPackData(match.local, match.pack, packId);
            showSuccessSnackBar(this, QStringLiteral("%1 mis à jour depuis le pack.").arg(quoted(match.local.nom())));
            _runAnalysis();
        } catch (const std::exception &e) {
            showErrorSnackBar(this, QStringLiteral("Erreur lors de la mise à jour : ") + errorText(e));
        }
        m_processing.clear();
        _refreshStatus();
        _rebuildResult();
    });
}

void PackImportScreen::_mergeCandidate(const PackCandidate &candidate)
{
    if (!m_result || _tileBusy())
        return;
    const QString packId = m_result->meta.packId;
    QPointer<PackImportScreen> self(this);
    const bool yes = ConfirmDialog::ask(
        this, QStringLiteral("Confirmer la fusion"),
        QStringLiteral("L'espèce locale %1 va adopter l'UUID canonique du pack.\n\nTous vos bonsaïs, photos et documents "
                       "attachés seront préservés.\n\nCette action est irréversible.")
            .arg(quoted(candidate.local.nom())),
        QStringLiteral("Fusionner"), QStringLiteral("Annuler"), true);
    if (!self || !yes)
        return;
    m_processing = QStringLiteral("c:") + candidate.pack.uuid;
    _refreshBusy();
    _later([this, candidate, packId] {
        try {
            EspecePackService::instance().mergeLocalWithPack(candidate.local, candidate.pack, packId);
            showSuccessSnackBar(this, QStringLiteral("%1 fusionné avec l'UUID canonique du pack.").arg(quoted(candidate.pack.nom)));
            _runAnalysis();
        } catch (const std::exception &e) {
            showErrorSnackBar(this, QStringLiteral("Erreur lors de la fusion : ") + errorText(e));
        }
        m_processing.clear();
        _refreshStatus();
        _rebuildResult();
    });
}

void PackImportScreen::_importSeparate(const PackCandidate &candidate)
{
    if (!m_result || _tileBusy())
        return;
    const QString packId = m_result->meta.packId;
    QPointer<PackImportScreen> self(this);
    const bool yes = ConfirmDialog::ask(
        this, QStringLiteral("Importer séparément"),
        QStringLiteral("%1 sera ajouté comme une nouvelle espèce distincte de %2.\n\nLes deux espèces coexisteront dans "
                       "votre collection.")
            .arg(quoted(candidate.pack.nom), quoted(candidate.local.nom())),
        QStringLiteral("Importer séparément"));
    if (!self || !yes)
        return;
    m_processing = QStringLiteral("c:") + candidate.pack.uuid;
    _refreshBusy();
    _later([this, candidate, packId] {
        try {
            if (EspecePackService::instance().applyAdditions({candidate.pack}, packId) == 1) {
                showSuccessSnackBar(this, QStringLiteral("%1 importé séparément.").arg(quoted(candidate.pack.nom)));
                _runAnalysis();
            } else {
                // The name is unique, letter case included: the same name
                // (or uuid) already here leaves nothing to insert.
                showErrorSnackBar(this, QStringLiteral("Erreur lors de l'import : %1 n'a pas été ajouté, une espèce porte "
                                                       "déjà ce nom ou cet UUID.")
                                            .arg(quoted(candidate.pack.nom)));
            }
        } catch (const std::exception &e) {
            showErrorSnackBar(this, QStringLiteral("Erreur lors de l'import : ") + errorText(e));
        }
        m_processing.clear();
        _refreshStatus();
        _rebuildResult();
    });
}
