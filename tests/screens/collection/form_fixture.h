#pragma once

#include "platform/pickers.h"
#include "platform/sqlite_database.h"
#include "services/photos/app_image_provider.h"
#include "services/photos/photo_service.h"
#include "storage/database_core.h"
#include "support/image_fixtures.h"
#include "support/test_env.h"
#include "widgets/cover_photo_box.h"
#include "widgets/crop_screen.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/screen_page.h"
#include "widgets/snack_bar.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

// A data root with its database (seeded species removed), a navigator with
// a first page, and the hands of a user: typing, clicking, choosing and
// cropping a picture.
struct FormFixture
{
    TestEnv env;
    QString root = env.initRoot();
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;

    explicit FormFixture(QSize size = QSize(1000, 800))
    {
        AppImageProvider::instance().clear();
        Pickers::clearQueuedAnswers();
        PhotoService::setPauseForTesting([](int) {});
        db->execute("DELETE FROM espece");
        nav.push(new ScreenPage("Collection"));
        nav.resize(size);
        nav.show();
        if (!QTest::qWaitForWindowExposed(&nav))
            qFatal("window not shown");
    }
    ~FormFixture()
    {
        Pickers::clearQueuedAnswers();
        PhotoService::setPauseForTesting({});
        db.reset();
        DatabaseCore::instance().close();
    }

    template <typename T>
    T *find(const char *name) const
    {
        T *w = nav.currentPage() ? nav.currentPage()->findChild<T *>(name) : nullptr;
        if (!w)
            qWarning("no widget %s", name);
        return w;
    }
    // Replaces the field's text as typing would (any characters).
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        for (const char32_t c : text.toUcs4()) // whole characters, emoji included
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
    }
    void type(const char *name, const QString &text) { type(find<QLineEdit>(name), text); }
    void click(const char *name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }
    QString snack() const
    {
        SnackBar *bar = SnackBar::find(const_cast<Navigator *>(&nav));
        return bar ? bar->text() : QString();
    }
    // A tree or pot row as the forms find it: its name and both stamps at
    // `stamp`, then the `more` columns.
    void addNamedRow(const QString &table, const QString &uuid, const QString &nom, qint64 stamp, const Row &more)
    {
        Row row{{"uuid", uuid}, {"nom", nom}, {"created_at", stamp}, {"updated_at", stamp}};
        for (const auto &[key, value] : more)
            row.insert(key, value);
        db->insert(table, row);
    }
    // The dialog of that name shown over the window, if any.
    OverlayDialog *shownDialog(const char *name) const
    {
        for (auto *d : nav.window()->findChildren<OverlayDialog *>(name))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    QVariant scalar(const QString &sql, const QVariantList &args = {}) const { return db->scalar(sql, args); }
    int count(const QString &table) const { return db->scalar("SELECT COUNT(*) FROM " + table).toInt(); }

    // A picture on the disk outside the data root, as the file dialog gives it.
    QString picture(const QString &name, const QColor &color = Qt::blue) const
    {
        QImage image(120, 90, QImage::Format_RGB32);
        image.fill(color);
        return ImageFixtures::write(env.home() + "/pictures/" + name, ImageFixtures::jpeg(image));
    }
    // Clicks the cover box, picks `file` and confirms the crop; returns once
    // the form is shown again.
    void pickCover(const char *boxName, const QString &file)
    {
        ScreenPage *form = nav.currentPage();
        Pickers::queueAnswer(QStringList{file});
        auto *box = find<CoverPhotoBox>(boxName);
        QTest::mouseClick(box, Qt::LeftButton, {}, box->boxRect().center());
        auto *crop = qobject_cast<CropScreen *>(nav.currentPage());
        QVERIFY(crop);
        QTRY_VERIFY(crop->isReady());
        QTest::mouseClick(crop->findChild<QToolButton *>("cropConfirmButton"), Qt::LeftButton);
        QTRY_COMPARE(nav.currentPage(), form);
    }
};

} // namespace ormelune
