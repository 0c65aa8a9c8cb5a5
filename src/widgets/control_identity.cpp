#include "widgets/control_identity.h"

#include <QMetaType>
#include <QVariant>
#include <QWidget>

namespace ormelune {

namespace {

// One level: class, name and text properties.
QString kind(const QWidget *w)
{
    QString text = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
    for (const QByteArray &name : w->dynamicPropertyNames()) {
        const QVariant value = w->property(name.constData());
        if (value.typeId() == QMetaType::QString)
            text += QLatin1Char('|') + QString::fromLatin1(name) + QLatin1Char('=') + value.toString();
    }
    return text;
}

bool usable(const QWidget *w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

} // namespace

namespace ControlIdentity {

QStringList of(const QWidget *control, const QWidget *root)
{
    QStringList levels;
    const QWidget *w = control;
    for (; w && w != root; w = w->parentWidget())
        levels.append(kind(w));
    return w == root ? levels : QStringList();
}

bool matches(const QWidget *control, const QWidget *root, const QStringList &identity)
{
    // The cheap test first: most widgets differ already in their own kind.
    if (identity.isEmpty() || identity.first() != kind(control))
        return false;
    return of(control, root) == identity;
}

QWidget *find(const QWidget *root, const QStringList &identity)
{
    if (identity.isEmpty())
        return nullptr;
    // The last one made: a page drawn again keeps its former widgets for a
    // moment, until they are deleted.
    QWidget *found = nullptr;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (usable(w) && matches(w, root, identity))
            found = w;
    return found;
}

} // namespace ControlIdentity

} // namespace ormelune
