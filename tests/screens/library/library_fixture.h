/*
 * Sets up a library for a test and takes it down again: a data root, the open database and a
 * navigator window on a base page. A document needs two steps, the PDF written under the library
 * folder and its row inserted, and either can be done without the other. value() and count() read
 * the database directly, so a test can check what is really stored.
 */
#pragma once

#include "models/biblio_document.h"
#include "platform/sqlite_database.h"
#include "repositories/biblio_document_repository.h"
#include "repositories/biblio_document_writes.h"
#include "storage/database_core.h"
#include "support/pdf_fixtures.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"
#include "widgets/snack_bar.h"

#include <QtTest>

namespace ormelune {

// A data root with its database, a navigator window and helpers to put
// PDFs and documents in the library.
struct LibraryFixture
{
    TestEnv env;
    // The order of these members matters: lib is built from root, and the database is asked for
    // after initRoot() has run.
    QString root = env.initRoot();
    QString lib = root + "/biblio_documents";
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;

    explicit LibraryFixture(int width = 1280)
    {
        ConfirmDialog::clearQueuedAnswers();
        nav.resize(width, 800);
        nav.push(new ScreenPage("Accueil"));
        nav.show();
    }
    ~LibraryFixture()
    {
        nav.close();
        // Pages are popped while the database is still open, and this fixture's share of it is
        // given up before close().
        while (nav.canPop())
            nav.pop();
        db.reset();
        DatabaseCore::instance().close();
    }

    static QByteArray a4() { return PdfFixtures::onePage(QSizeF(595.28, 841.89)); }
    QString pdf(const QString &name, const QByteArray &bytes = a4())
    {
        return TestEnv::writeFile(lib + "/" + name, bytes);
    }
    BiblioDocument addDoc(const QString &title, const QString &file, BiblioDocumentOptions o = {})
    {
        BiblioDocument d(title, file, "pdf", 10, o);
        BiblioDocumentWrites::insert(d);
        return d;
    }
    QVariant value(const QString &sql, const QVariantList &params = {}) { return db->scalar(sql, params); }
    qint64 count(const QString &sql, const QVariantList &params = {}) { return value(sql, params).toLongLong(); }
    QString snack()
    {
        auto *s = SnackBar::find(&nav);
        return s ? s->text() : QString();
    }
};

} // namespace ormelune
