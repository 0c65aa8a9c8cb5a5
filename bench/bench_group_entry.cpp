// Group entry on a collection of 500 trees: opening the screen (reads and the
// tree list built), one action saved for every tree, and a programme day of
// 500 works validated. Reference: the same rows written in one transaction by
// the sqlite3 shell on a copy of the file as it was before each step (the sum
// of its ".timer" figures, so process start-up is not counted).
//
//   QT_QPA_PLATFORM=offscreen bench_group_entry
#include "sqlite_shell.h"
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "screens/catalogue/group_entry_screen.h"
#include "storage/database_core.h"
#include "widgets/navigator.h"
#include "widgets/search_picker_sheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace ormelune {

namespace {

constexpr int kTrees = 500;

double elapsedMs(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

QString literal(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::LongLong)
        return QString::number(v.toLongLong());
    return QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString inserts(const QString &table, const QList<Row> &rows)
{
    QString sql;
    for (const Row &row : rows) {
        QStringList values;
        for (const QVariant &v : row.values())
            values.append(literal(v));
        sql += QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + row.keys().join(QLatin1Char(','))
               + QStringLiteral(") VALUES (") + values.join(QLatin1Char(',')) + QStringLiteral(");\n");
    }
    return sql;
}

void report(const char *label, double ours, double shell, qint64 rows)
{
    std::printf("%-44s %9.1f ms   sqlite3 %8.1f ms   ratio %6.2f   (%lld rows)\n", label, ours, shell,
                shell > 0 ? ours / shell : 0.0, rows);
}

QString copyOf(const QString &dbPath, const QString &name)
{
    DatabaseCore::instance().close();
    const QString copy = QFileInfo(dbPath).dir().filePath(name);
    QFile::remove(copy);
    QFile::copy(dbPath, copy);
    DatabaseCore::instance().database();
    return copy;
}

GroupEntryScreen *openScreen(Navigator &nav, const QString &group, double *ms)
{
    GroupEntryScreen *screen = nullptr;
    *ms = elapsedMs([&] {
        screen = new GroupEntryScreen(group);
        nav.push(screen);
        while (!screen->isLoaded())
            QApplication::processEvents();
        QApplication::processEvents();
    });
    return screen;
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    qputenv("QT_LOGGING_RULES", "ormelune.info=false");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Ormelune");
    qputenv("BONSAI_DATA_PATH", root.toUtf8());
    Clock::setNow(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));

    const QString group = QStringLiteral("0a1b2c3d-20260310");
    const qint64 planned = QDateTime(QDate(2026, 3, 10), QTime(9, 0)).toMSecsSinceEpoch();
    auto db = DatabaseCore::instance().database();
    db->transaction([&] {
        db->execute(QStringLiteral("INSERT INTO tache_type (uuid, libelle, couleur) VALUES ('bench-type', 'Traitement', '#2196F3')"));
        db->execute(QStringLiteral("INSERT INTO culture_template (uuid, nom, couleur) VALUES ('0a1b2c3d-1111', 'Printemps', '#4CAF50')"));
        db->execute(QStringLiteral("INSERT INTO culture_template_step (uuid, template_uuid, tache_type_uuid) "
                                   "VALUES ('bench-step', '0a1b2c3d-1111', 'bench-type')"));
        for (int i = 0; i < kTrees; ++i) {
            const QString tree = QStringLiteral("tree-%1").arg(i, 4, 10, QLatin1Char('0'));
            db->insert(QStringLiteral("bonsai"), Row{{"uuid", tree}, {"nom", QStringLiteral("Arbre %1").arg(i)},
                                                     {"espece", QStringLiteral("Acer palmatum")}});
            db->insert(QStringLiteral("travail"),
                       Row{{"uuid", QStringLiteral("pending-%1").arg(i)}, {"bonsai_uuid", tree},
                           {"tache_type_uuid", QStringLiteral("bench-type")}, {"planned_date", planned},
                           {"done", qint64(0)}, {"group_uuid", group}, {"template_step_uuid", QStringLiteral("bench-step")}});
        }
    });
    const QString dbPath = root + QStringLiteral("/ormelune.db");

    Navigator nav;
    nav.resize(1280, 800);
    nav.push(new ScreenPage(QStringLiteral("Accueil")));
    nav.show();
    QApplication::processEvents();
    std::printf("\n%d trees, one programme day of %d pending works\n\n", kTrees, kTrees);

    // Simple mode: every tree at once.
    double openMs = 0;
    GroupEntryScreen *screen = openScreen(nav, QString(), &openMs);
    report("open the screen (reads, 500 tree rows)", openMs, 0, kTrees);
    screen->findChild<QPushButton *>(QStringLiteral("selectAllButton"))->click();
    // The type is picked as a user does: search, arrow down, return.
    screen->findChild<QPushButton *>(QStringLiteral("tacheTypeField"))->click();
    auto *picker = nav.window()->findChild<SearchPickerSheet *>();
    picker->applySearch(QStringLiteral("Traitement"));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(picker->searchField(), &down);
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(picker->listView(), &ret);
    QApplication::processEvents();
    db.reset();
    const QString beforeSave = copyOf(dbPath, QStringLiteral("before_save.db"));
    db = DatabaseCore::instance().database();
    const qint64 since = Clock::nowMs();
    const double save =
        elapsedMs([&] { screen->findChild<QPushButton *>(QStringLiteral("groupEntrySave"))->click(); });
    const auto written = db->query(QStringLiteral("SELECT * FROM travail WHERE done = 1 AND created_at >= ?"), {since});
    report("save one action for 500 trees", save,
           shellMs(beforeSave, QStringLiteral("BEGIN IMMEDIATE;\n") + inserts("travail", written) + QStringLiteral("COMMIT;\n")),
           written.size());
    QApplication::processEvents();

    // Programme mode: the whole day validated.
    screen = openScreen(nav, group, &openMs);
    db.reset();
    const QString beforeValidate = copyOf(dbPath, QStringLiteral("before_validate.db"));
    db = DatabaseCore::instance().database();
    const double validate =
        elapsedMs([&] { screen->findChild<QPushButton *>(QStringLiteral("groupEntrySave"))->click(); });
    QString sql = QStringLiteral("BEGIN IMMEDIATE;\n");
    for (const Row &w : db->query(QStringLiteral("SELECT uuid, done_date, updated_at FROM travail WHERE uuid LIKE 'pending-%'")))
        sql += QStringLiteral("UPDATE travail SET done = 1, done_date = %1, updated_at = %2 WHERE uuid = %3;\n")
                   .arg(literal(w.value("done_date")), literal(w.value("updated_at")), literal(w.value("uuid")));
    sql += QStringLiteral("DELETE FROM notifications WHERE payload = 'x';\nCOMMIT;\n");
    report("validate a programme day of 500 works", validate, shellMs(beforeValidate, sql), kTrees);

    db.reset();
    DatabaseCore::instance().close();
    return 0;
}
