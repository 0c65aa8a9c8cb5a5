// The words no screen may show, checked on every screen any test opens: the
// texts of each widget as it is drawn (labels, buttons, tabs, tooltips,
// window titles, the visible rows of lists and tables) are matched against
// one table; a match fails the test function that drew it.
//
// Linked into every test executable and started with the application object,
// so no test has to ask for it.

#include "support/screen_words.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QtTest>

#include <algorithm>

namespace ormelune {

namespace {

struct Rule
{
    QRegularExpression pattern;
    const char *why;
    // Judged on the program's own words only: what the grower typed, the
    // shipped seed data and names quoted « » are shown as they are.
    bool ownWordsOnly = false;
    // Texts the rule lets stand (the product's own quoted wording), when set.
    QRegularExpression allowed = {};
};

// A word, not part of a path, a file or an identifier ("cover.jpg",
// "photo_cover", "notifications/", "template:<uuid>").
QRegularExpression word(const QString &alternatives)
{
    return QRegularExpression(QStringLiteral("(?<![\\w/._-])(%1)(?![\\w/._:-])").arg(alternatives),
                              QRegularExpression::CaseInsensitiveOption
                                  | QRegularExpression::UseUnicodePropertiesOption);
}

const QList<Rule> &rules()
{
    static const QList<Rule> table{
        // Phone and English words: the desktop shows reminders, in French.
        // (The reminders screen's tab of the system's own notifications, which
        // the desktop never has, says so in its own words.)
        {word(QStringLiteral("notifications?")), "« rappel », pas « notification »", false,
         QRegularExpression(QStringLiteral("^Aucune notification native 📭$|^Notifications du système$"))},
        {word(QStringLiteral("templates?")), "« programme », pas « template »"},
        {word(QStringLiteral("covers?")), "« photo principale », pas « cover »"},
        {word(QStringLiteral("plugin")), "mot anglais"},
        // (A work reminder's title keeps its own wording.)
        {QRegularExpression(QStringLiteral("N['’]oublie\\b")), "le programme vouvoie", false,
         QRegularExpression(QStringLiteral("^N’oublie pas .+ – .+ 🌱$"))},
        {QRegularExpression(QStringLiteral("\\bPDFs\\b")), "« PDF » ne prend pas de s"},
        {QRegularExpression(QStringLiteral("\\bSuivi - ")), "tiret typographique"},
        // A count of 0 or 1 takes the singular.
        {QRegularExpression(QStringLiteral("(?<![\\d,.])[01] (bonsaïs|photos|travaux|rappels|pots|espèces|documents|"
                                           "pages|ans|jours|groupes|substrats|entités|erreurs|octets)\\b")),
         "accord du nombre"},
        {word(QStringLiteral("notifs?")), "« rappel », pas « notif »"},
        {word(QStringLiteral("presets?")), "« préréglage », pas « preset »"},
        {word(QStringLiteral("sauver")), "« enregistrer », pas « sauver »"},
        {QRegularExpression(QStringLiteral("\\bdrag\\b"), QRegularExpression::CaseInsensitiveOption),
         "« glisser-déposer », pas « drag & drop »"},
        {word(QStringLiteral("appareils?")), "un ordinateur, pas un « appareil »"},
        {QRegularExpression(QStringLiteral("^Système$|dans le système")), "les rappels en attente du téléphone"},
        {QRegularExpression(QStringLiteral("\\(PC\\)")), "sur ordinateur, « (PC) » ne dit rien"},
        {QRegularExpression(QStringLiteral("Cliquer pour")), "un champ se choisit aussi au clavier"},
        {QRegularExpression(QStringLiteral("Unicité métier")), "jargon"},
        // One plural rule, one word for a thing.
        {QRegularExpression(QStringLiteral("\\w\\((s|es|x)\\)"), QRegularExpression::UseUnicodePropertiesOption),
         "accord du nombre, pas « (s) »"},
        {QRegularExpression(QStringLiteral("\\d total\\b")), "le mot compté, pas « total »"},
        {QRegularExpression(QStringLiteral("\\d (travail|travaux)\\b|Tâches planifiées")),
         "« interventions », pas « travaux » ni « tâches »"},
        {QRegularExpression(QStringLiteral("(?<![\\d,.])\\d{4,} (bonsaïs|photos|interventions|rappels|pots|espèces|"
                                           "documents|pages|fichiers|suppressions)\\b")),
         "espace entre les milliers"},
        // French typography: a space before a colon (the first one: what
        // follows may be a system's own English message), French quotes.
        {QRegularExpression(QStringLiteral("^[^:]{0,40}\\p{L}: "), QRegularExpression::UseUnicodePropertiesOption),
         "espace avant « : »"},
        // (A folder's own name is the grower's: quotes after a slash are theirs.)
        {QRegularExpression(QStringLiteral("^[^/\\\\]*[“”]")), "guillemets français « »"},
        // The stored keys of the task categories, shown as they are stored.
        {QRegularExpression(QStringLiteral("^(mise_en_forme|sante|entretien|rempotage|acquisition|divers)$")),
         "clé interne"},
        {word(QStringLiteral("deltas?")), "« les modifications », pas « delta »"},
        // Identifiers are the program's business: a thing is named as the
        // grower knows it (a uuid inside a file or folder name is the path's).
        // (A deletion waiting to travel has only its kind and the start of
        // its identifier left to tell it from the others.)
        {QRegularExpression(QStringLiteral("(?<![\\w/._-])([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}|[0-9a-f]{8}…)"),
                            QRegularExpression::CaseInsensitiveOption),
         "identifiant brut", false,
         QRegularExpression(QStringLiteral("^\\p{Lu}[\\p{L}’ ]* — [0-9a-f]{8}…$"),
                            QRegularExpression::UseUnicodePropertiesOption)},
        {QRegularExpression(QStringLiteral("\\b\\w*uuid="), QRegularExpression::CaseInsensitiveOption),
         "identifiant brut"},
        // The word itself, but for the few sentences and the one comparison
        // row whose wording is given as it stands.
        {QRegularExpression(QStringLiteral("\\bUUIDs?\\b")), "« identifiant », pas « UUID »", false,
         QRegularExpression(QStringLiteral("^UUID$|^UUID différents — |adopter l['’]UUID canonique|"
                                           "fusionné avec l['’]UUID canonique|n['’]a pas d['’]UUID|"
                                           "identifiant unique \\(UUID\\)"))},
        // A colour as its code.
        {QRegularExpression(QStringLiteral("#[0-9A-Fa-f]{8}\\b|\\bHEX\\b")), "code couleur technique"},
        // Qt's own fields in English or cut short, where its French catalogue
        // has a gap (the colour picker's).
        {QRegularExpression(QStringLiteral("^(&?Sat|&?Val|&?HTML|Hu&?e|&?Red|&?Green|Bl&?ue|&?Basic colors|"
                                           "&?Custom colors|&?Add to Custom Colors|&?Pick Screen Color) ?:?$")),
         "champ de Qt en anglais ou abrégé"},
        // Table and column names, and the import report's "src:".
        {QRegularExpression(QStringLiteral("(?<![\\w/._-])(tache_type|tache_categorie|travaux_substrat|"
                                           "culture_template(_step)?|bonsai_culture_template|espece_document|"
                                           "nom_scientifique|document_topics?)(?![\\w/._-])|\\bsrc:")),
         "nom de table ou de colonne", false,
         // (A database's own error quotes the statement it refused.)
         QRegularExpression(QStringLiteral("Erreur SQLite|\\[(SELECT|INSERT|UPDATE|DELETE) "))},
        {QRegularExpression(QStringLiteral("^(nom|type|description)$")), "clé interne"},
        // The keys do it too now: a hint that names only the mouse.
        {QRegularExpression(QStringLiteral("Glisser-déposer →")), "le clavier le fait aussi"},
        // What works by keys is said in words that hold for both (choisir,
        // appuyer), or names the keys beside the mouse.
        {word(QStringLiteral("cliquez|cliquer|clique|faites glisser|glissez")),
         "le clavier le fait aussi : « choisir », « appuyer », ou les touches à côté de la souris", false,
         QRegularExpression(QStringLiteral("flèches|Entrée|clavier|touches?\\b"))},
        {QRegularExpression(QStringLiteral("\\p{L}'\\p{L}"), QRegularExpression::UseUnicodePropertiesOption),
         "apostrophe typographique ’", true},
        {QRegularExpression(QStringLiteral("(?<![\\w\"])\"\\p{L}[^\"\\n]*\"(?![\\w\"])"),
                            QRegularExpression::UseUnicodePropertiesOption),
         "guillemets français « »", true},
    };
    return table;
}

QSet<QString> &sparedTexts()
{
    static QSet<QString> texts;
    return texts;
}

// The texts of the shipped seed data (species, task types, substrates)
// that hold an ASCII apostrophe or straight quotes: the grower's collection
// keeps them as they were written, and a screen shows them so.
void addSeedTexts(const QJsonValue &value, QStringList &into)
{
    if (value.isString()) {
        const QString text = value.toString();
        if (text.contains(QLatin1Char('\'')) || text.contains(QLatin1Char('"')))
            into << text;
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            addSeedTexts(item, into);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            addSeedTexts(it.value(), into);
    }
}

const QStringList &seedTexts()
{
    static const QStringList texts = [] {
        QStringList found;
        const QDir data(QCoreApplication::applicationDirPath() + QStringLiteral("/assets/data"));
        for (const QString &name : data.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(data.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                addSeedTexts(QJsonDocument::fromJson(file.readAll()).object(), found);
        }
        return found;
    }();
    return texts;
}

// `text` without what is not the program's own wording: names quoted « »,
// texts a test spared as the grower's, the seed data.
QString ownWords(QString text)
{
    static const QRegularExpression quoted(QStringLiteral("«[^»]*»"));
    text.remove(quoted);
    // A text cut to its room ends with an ellipsis: the part shown is the data's.
    QString shown = text.trimmed();
    if (shown.endsWith(QChar(0x2026)))
        shown.chop(1);
    QStringList others = seedTexts();
    others += QStringList(sparedTexts().cbegin(), sparedTexts().cend());
    // The longest first: a shorter one may be part of it.
    std::sort(others.begin(), others.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &other : std::as_const(others)) {
        if (other.contains(shown))
            return {};
        text.remove(other);
    }
    return text;
}

QString plain(const QString &text, Qt::TextFormat format)
{
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text)))
        return QTextDocumentFragment::fromHtml(text).toPlainText();
    return text;
}

// What `w` shows in words (typed field contents are the grower's and not judged).
QStringList textsOf(const QWidget *w)
{
    QStringList texts{w->toolTip()};
    if (w->isWindow())
        texts << w->windowTitle();
    if (const auto *label = qobject_cast<const QLabel *>(w))
        texts << plain(label->text(), label->textFormat());
    else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        texts << button->text();
    else if (const auto *line = qobject_cast<const QLineEdit *>(w))
        texts << line->placeholderText();
    else if (const auto *box = qobject_cast<const QGroupBox *>(w))
        texts << box->title();
    else if (const auto *combo = qobject_cast<const QComboBox *>(w))
        texts << combo->currentText();
    else if (const auto *tabs = qobject_cast<const QTabBar *>(w)) {
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    }
    return texts;
}

// The rows of a list or table in sight.
QStringList rowsOf(const QAbstractItemView *view)
{
    QStringList texts;
    const QAbstractItemModel *model = view->model();
    if (!model)
        return texts;
    const QRect area = view->viewport()->rect();
    const QModelIndex first = view->indexAt(area.topLeft());
    const int from = first.isValid() ? first.row() : 0;
    const int to = qMin(model->rowCount(view->rootIndex()), from + 100);
    for (int row = from; row < to; ++row) {
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
            const QModelIndex index = model->index(row, column, view->rootIndex());
            if (!view->visualRect(index).intersects(area))
                continue;
            texts << index.data(Qt::DisplayRole).toString() << index.data(Qt::ToolTipRole).toString();
        }
    }
    return texts;
}

// Qt's own dialogs speak Qt's French, with its apostrophes: only their
// words are ours to judge, not their typography.
bool drawnByQt(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget())
        for (const char *dialog : {"QColorDialog", "QFileDialog", "QFontDialog", "QAbstractPrintDialog",
                                   "QPageSetupDialog", "QPrintPreviewDialog", "QInputDialog", "QMessageBox"})
            if (p->inherits(dialog))
                return true;
    return false;
}

QString forbidden(const QString &text, bool typographyJudged)
{
    QString own;
    bool ownKnown = false;
    for (const Rule &rule : rules()) {
        if (rule.ownWordsOnly) {
            if (!typographyJudged)
                continue;
            if (!ownKnown) {
                // Only worked out for a text that might break such a rule.
                if (!text.contains(QLatin1Char('\'')) && !text.contains(QLatin1Char('"')))
                    continue;
                own = ownWords(text);
                ownKnown = true;
            }
        }
        if (rule.pattern.match(rule.ownWordsOnly ? own : text).hasMatch()
            && !(rule.allowed.isValid() && !rule.allowed.pattern().isEmpty() && rule.allowed.match(text).hasMatch()))
            return QString::fromUtf8(rule.why);
    }
    return {};
}

class WordWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const auto *w = static_cast<const QWidget *>(watched);
        QStringList texts = textsOf(w);
        if (const auto *view = qobject_cast<const QAbstractItemView *>(w->parentWidget());
            view && view->viewport() == w)
            texts << rowsOf(view);
        for (const QString &text : std::as_const(texts))
            if (!text.isEmpty())
                check(w, text);
        return false;
    }

private:
    void check(const QWidget *w, const QString &text)
    {
        const QString why = forbidden(text, !drawnByQt(w));
        if (why.isEmpty() || !QTest::currentTestFunction() || m_reported.contains(text))
            return;
        m_reported.insert(text);
        const QByteArray message =
            QStringLiteral("Texte interdit à l’écran (%1) dans %2 « %3 » : %4")
                .arg(why, QString::fromLatin1(w->metaObject()->className()), w->objectName(), text)
                .toUtf8();
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    }

    QSet<QString> m_reported;
};

} // namespace

QString forbiddenWordsIn(const QString &text)
{
    return forbidden(text, true);
}

void spareGrowerText(const QString &text)
{
    if (!text.isEmpty())
        sparedTexts().insert(text);
}

namespace {

void watchScreenWords()
{
    QCoreApplication::instance()->installEventFilter(new WordWatch(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchScreenWords)

} // namespace ormelune
