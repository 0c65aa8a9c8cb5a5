/*
 * Sets up the ground a care screen test stands on and gives it ways to act as a user and to look
 * at the outcome. Construction fixes the clock, opens the database and shows a navigator holding a
 * caller page. A test then inserts rows with the add helpers, pushes its screen with `open`,
 * drives it through `find`, `click` and `type`, and checks either the widgets or the tables
 * through `scalar`, `count` and `column`. The answer queue of the confirm dialog and the injected
 * database faults are static, so they outlive one fixture and must be cleared between tests.
 */
#pragma once

#include "models/culture_template.h"
#include "models/culture_template_step.h"
#include "platform/sqlite_database.h"
#include "repositories/culture_template_repository.h"
#include "repositories/culture_template_writes.h"
#include "storage/database_core.h"
#include "support/background_work.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace ormelune {

// A data root on a fixed day with its database (seeded task types replaced
// by three known ones), a navigator whose first page stands for the caller,
// and the hands of a user.
struct CareScreenFixture
{
    static inline const QString kProgramme = QStringLiteral("0a1b2c3d-1111-4111-8111-111111111111");

    // Declaration order matters: members are built from top to bottom, and `root` and then `db`
    // depend on what `env` has prepared.
    TestEnv env;
    QString root;
    std::shared_ptr<SqliteDatabase> db;
    Navigator nav;
    std::optional<bool> popped;

    explicit CareScreenFixture(const QDateTime &now = QDateTime(QDate(2026, 3, 15), QTime(10, 0)),
                               QSize size = QSize(1000, 900))
        : env(now), root(env.initRoot()), db(DatabaseCore::instance().database())
    {
        // An answer left by an earlier test would otherwise reply to this test's first question.
        ConfirmDialog::clearQueuedAnswers();
        db->execute("DELETE FROM tache_type");
        addType("tt-engrais", "Engrais", "#4CAF50", "engrais");
        addType("tt-taille", "Taille", "#1565C0", "taille");
        addType("tt-traitement", "Traitement", "#E64A19", "traitement");
        nav.push(new ScreenPage("Appelant"));
        nav.resize(size);
        nav.show();
        // qFatal aborts the whole run, as clicks and focus mean nothing on a window that never
        // appeared.
        if (!QTest::qWaitForWindowExposed(&nav))
            qFatal("window not shown");
    }
    ~CareScreenFixture()
    {
        // A read a screen left running on a worker ends before the database closes.
        waitForBackgroundWork();
        ConfirmDialog::clearQueuedAnswers();
        SqliteDatabase::clearFaultsForTesting();
        // The fixture gives up its own share of the database before the core closes it.
        db.reset();
        DatabaseCore::instance().close();
    }

    void addType(const QString &uuid, const QString &libelle, const QString &couleur, const QString &slug)
    {
        db->insert("tache_type", Row{{"uuid", uuid}, {"libelle", libelle}, {"couleur", couleur}, {"slug", slug}});
    }
    void addTree(const QString &uuid, const QString &nom, const QString &espece = {})
    {
        Row row{{"uuid", uuid}, {"nom", nom}};
        // Without a species the column is left out of the insert rather than written as an empty
        // string.
        if (!espece.isEmpty())
            row.insert("espece", espece);
        db->insert("bonsai", row);
    }
    CultureTemplate programme(const QString &nom = "Printemps", bool notif = true, qint64 lead = 1,
                              const QString &uuid = kProgramme, const QString &couleur = "#2E7D32")
    {
        return CultureTemplateWrites::insertTemplate(
            CultureTemplate(nom, std::nullopt, couleur, notif, lead, {.uuid = uuid}));
    }
    static CultureTemplateStep step(const QString &uuid, std::optional<qint64> mois, std::optional<qint64> jour,
                                    const QString &type = "tt-engrais", const QString &comment = {},
                                    const QString &tpl = kProgramme)
    {
        // The slug is the type's uuid without its first three characters: "tt-engrais" gives
        // "engrais". A type passed here must therefore carry such a prefix. An empty comment is
        // stored as no comment.
        return CultureTemplateStep(tpl, mois,
                                   {.uuid = uuid,
                                    .tacheTypeUuid = type,
                                    .tacheTypeSlug = type.mid(3),
                                    .commentaire = comment.isEmpty() ? std::nullopt : std::optional<QString>(comment),
                                    .jour = jour});
    }

    // Pushes `page` as the caller would; `popped` receives its result.
    template <typename T>
    T *open(T *page)
    {
        // An empty `popped` means the page has not returned yet, which differs from a page that
        // returned false.
        popped.reset();
        nav.push(page, [this](bool result) { popped = result; });
        QCoreApplication::processEvents(); // the page lays itself out from the event loop
        return page;
    }

    template <typename T>
    T *find(const QString &name) const
    {
        // Searches the current page alone, so a widget of a page lower in the stack is not found.
        T *w = nav.currentPage() ? nav.currentPage()->findChild<T *>(name) : nullptr;
        if (!w)
            qWarning("no widget %s", qPrintable(name));
        return w;
    }
    template <typename T>
    QList<T *> all(const QString &name) const
    {
        QList<T *> out;
        if (nav.currentPage())
            for (T *w : nav.currentPage()->findChildren<T *>(name))
                if (!w->isHidden())
                    out.append(w);
        return out;
    }
    // Needs a real widget, since its rectangle gives the point to click; a name passed to the
    // overload below must exist on the current page.
    void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    void click(const QString &name) { click(find<QWidget>(name)); }
    static void type(QLineEdit *edit, const QString &text)
    {
        // Replaces the old text: everything is selected and deleted before the first new character
        // is sent.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        for (const char32_t c : text.toUcs4()) // whole characters, accents included
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
    }
    QString snack() const
    {
        SnackBar *bar = SnackBar::find(const_cast<Navigator *>(&nav));
        return bar ? bar->text() : QString();
    }
    QVariant scalar(const QString &sql, const QVariantList &args = {}) const { return db->scalar(sql, args); }
    qint64 count(const QString &sql, const QVariantList &args = {}) const { return scalar(sql, args).toLongLong(); }
    QStringList column(const QString &sql) const
    {
        QStringList out;
        // Keeps the first column of each row, whatever else the statement selects.
        for (const Row &row : db->query(sql))
            out.append(row.entries().first().second.toString());
        return out;
    }
};

} // namespace ormelune
