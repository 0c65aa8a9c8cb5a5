#include "services/pdf/pdf_fonts.h"

#include "platform/known_folders.h"
#include "utils/errors.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QStringList>

namespace ormelune {

namespace {

QMutex g_mutex;
QHash<QString, QString> g_familyByFile;

// Registers the file once and gives the family name it declares.
QString familyOf(const QString &fileName)
{
    const QString path = PdfFontSet::fontDir() + QLatin1Char('/') + fileName;
    QMutexLocker lock(&g_mutex);
    if (const auto it = g_familyByFile.constFind(path); it != g_familyByFile.constEnd())
        return *it;
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty())
        throw AppError::forGrower(QStringLiteral("Police introuvable ou illisible : %1").arg(path));
    g_familyByFile.insert(path, families.first());
    return families.first();
}

QFont face(const QString &family, QFont::Weight weight)
{
    QFont f(family);
    f.setWeight(weight);
    // Latin text needs no shaping; without it no ligature or contextual
    // alternate is drawn, and those glyphs map back to no letter, so a word
    // like "Pincement" would lose letters when the sheet is searched or copied.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferNoShaping));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

} // namespace

QString PdfFontSet::fontDir()
{
    return KnownFolders::assetsDir() + QStringLiteral("/fonts");
}

PdfFontSet PdfFontSet::load(const QString &bodyFamily, const QString &titleFamily)
{
    PdfFontSet set;
    if (bodyFamily == QLatin1String("Merriweather")) {
        set.bodyRegular = face(familyOf(QStringLiteral("Merriweather-Regular.ttf")), QFont::Normal);
        set.bodyBold = face(familyOf(QStringLiteral("Merriweather-Bold.ttf")), QFont::Bold);
    } else {
        const QString file = bodyFamily == QLatin1String("Caveat") ? QStringLiteral("Caveat-Regular.ttf")
                                                                   : QStringLiteral("GreatVibes-Regular.ttf");
        // One file serves both: the bold text is written with the same face.
        set.bodyRegular = face(familyOf(file), QFont::Normal);
        set.bodyBold = set.bodyRegular;
    }
    if (titleFamily == QLatin1String("Merriweather"))
        set.title = face(familyOf(QStringLiteral("Merriweather-Bold.ttf")), QFont::Bold);
    else if (titleFamily == QLatin1String("Caveat"))
        set.title = face(familyOf(QStringLiteral("Caveat-Regular.ttf")), QFont::Normal);
    else
        set.title = face(familyOf(QStringLiteral("GreatVibes-Regular.ttf")), QFont::Normal);
    return set;
}

PdfFontSet PdfFontSet::builtIn()
{
    PdfFontSet set;
    set.bodyRegular = face(QStringLiteral("Helvetica"), QFont::Normal);
    // Helvetica itself is seldom installed; its metric twins stand in.
    set.bodyRegular.setFamilies({QStringLiteral("Helvetica"), QStringLiteral("Liberation Sans"),
                                 QStringLiteral("Nimbus Sans"), QStringLiteral("Arial")});
    set.bodyRegular.setStyleHint(QFont::Helvetica);
    set.bodyBold = set.bodyRegular;
    set.bodyBold.setWeight(QFont::Bold);
    set.title = set.bodyRegular;
    return set;
}

} // namespace ormelune
