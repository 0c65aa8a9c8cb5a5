/*
 * Gives accessible names to controls whose own text holds no words. An application-wide event
 * filter names buttons, and widgets that asked through followToolTip(), from their tooltips;
 * nameFromLabels() names a card from the labels inside it. Each name given is also recorded in a
 * property of the widget: while the two still match, the name may be replaced, but a different,
 * non-empty name is left alone.
 */
#include "widgets/accessible_names.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QVariant>
#include <algorithm>

namespace ormelune {

namespace {

// The name this module gave, kept as bytes: a text property would count in
// what tells a control apart (ControlIdentity), and a tooltip changed later
// would make the same control look like another one.
constexpr const char *kGivenName = "accessibleNameFromTip";
constexpr const char *kFollowsTip = "accessibleNameFollowsTip";

QString ownWords(const QWidget *w)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
        // A lone "&" marks the shortcut letter; of "&&" only the second goes, so "Tri && pots"
        // gives "Tri & pots".
        static const QRegularExpression mnemonic(QStringLiteral("&(?!&)"));
        QString text = button->text();
        text.remove(mnemonic);
        return text;
    }
    return {};
}

void nameFromTip(QWidget *w)
{
    const QString given = QString::fromUtf8(w->property(kGivenName).toByteArray());
    const QString current = w->accessibleName();
    // A name set on purpose is the control's own.
    if (!current.isEmpty() && current != given)
        return;
    QString name;
    // A button showing "✕" has no words, so it takes its tooltip; one that later gets words loses
    // the given name.
    if (!AccessibleNames::isWords(ownWords(w)))
        name = AccessibleNames::withoutKey(w->toolTip()).trimmed();
    if (!AccessibleNames::isWords(name))
        name.clear();
    if (name == current)
        return;
    w->setAccessibleName(name);
    w->setProperty(kGivenName, name.toUtf8());
}

class TipNames : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::Show:
        case QEvent::ToolTipChange:
            if (watched->isWidgetType()
                && (qobject_cast<QAbstractButton *>(watched) || watched->property(kFollowsTip).toBool()))
                nameFromTip(static_cast<QWidget *>(watched));
            break;
        default: break;
        }
        // The event is not consumed: the widget still handles it.
        return false;
    }
};

} // namespace

namespace AccessibleNames {

void install(QApplication &app)
{
    // The filter belongs to `app`, so this pointer clears itself when `app` goes, and a later
    // application gets its own filter.
    static QPointer<TipNames> installed;
    if (installed)
        return;
    installed = new TipNames(&app);
    app.installEventFilter(installed);
}

bool isWords(const QString &text)
{
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

QString withoutKey(const QString &tip)
{
    // "Enregistrer (Ctrl+S)" becomes "Enregistrer", while "Pots (12)" stays whole. Without the
    // Unicode option, \b would find no word start before the "É" of "(Échap)".
    static const QRegularExpression key(
        QStringLiteral("\\s*\\([^()]*\\b(Ctrl|Maj|Shift|Alt|F\\d{1,2}|Suppr|Del|Échap|Esc|Entrée)\\b[^()]*\\)\\s*$"),
        QRegularExpression::UseUnicodePropertiesOption);
    QString text = tip;
    text.remove(key);
    return text;
}

void nameFromLabels(QWidget *card)
{
    const QString given = QString::fromUtf8(card->property(kGivenName).toByteArray());
    if (!card->accessibleName().isEmpty() && card->accessibleName() != given)
        return;
    QList<QPair<QPoint, QString>> words;
    for (const QLabel *label : card->findChildren<QLabel *>()) {
        // Relative to the card, so labels count even before the card itself is shown.
        if (!label->isVisibleTo(card))
            continue;
        const QString text = (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())
                                  ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                  : label->text())
                                 .simplified();
        if (isWords(text))
            words.append({label->mapTo(card, QPoint(0, 0)), text});
    }
    std::stable_sort(words.begin(), words.end(), [](const auto &a, const auto &b) {
        // Reading order: labels at (80, 10), (10, 40) and (10, 10) come out as (10, 10), (80, 10),
        // (10, 40).
        return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
    });
    QStringList parts;
    for (const auto &[at, text] : std::as_const(words))
        parts << text;
    // A card without words keeps what names it (its tooltip).
    if (parts.isEmpty())
        return;
    const QString name = parts.join(QStringLiteral(", "));
    card->setAccessibleName(name);
    card->setProperty(kGivenName, name.toUtf8());
}

void followToolTip(QWidget *widget)
{
    // Marked for later events, then named at once, as the tooltip may already be set.
    widget->setProperty(kFollowsTip, true);
    nameFromTip(widget);
}

} // namespace AccessibleNames

} // namespace ormelune
