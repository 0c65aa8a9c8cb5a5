#pragma once

#include "platform/pickers.h"
#include "services/photos/app_image_provider.h"
#include "storage/app_config_service.h"
#include "support/background_work.h"
#include "support/db_fixture.h"
#include "support/image_fixtures.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace ormelune {

// A data root with its database, a navigator window of the size asked with
// a first page under the screen a test pushes, and rows written as the
// program writes them.
struct CollectionFixture : DbFixture
{
    Navigator nav;

    explicit CollectionFixture(QSize window = QSize(1000, 760))
    {
        AppImageProvider::instance().clear();
        ConfirmDialog::clearQueuedAnswers();
        Pickers::clearQueuedAnswers();
        nav.push(new ScreenPage(QStringLiteral("Accueil")));
        nav.resize(window);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
    }
    ~CollectionFixture()
    {
        // A read still running on a worker ends before the database closes.
        waitForBackgroundWork();
        while (nav.canPop())
            nav.pop();
        ConfirmDialog::clearQueuedAnswers();
        Pickers::clearQueuedAnswers();
    }

    template <typename T>
    T *open(T *screen)
    {
        nav.push(screen);
        QCoreApplication::processEvents();
        waitForBackgroundWork();
        // What the read showed is laid out.
        QCoreApplication::processEvents();
        return screen;
    }
    // A screen that reads on a worker thread has shown what it read.
    template <typename T>
    static void waitLoaded(T *screen)
    {
        QTRY_VERIFY(!screen->isLoading());
    }
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return nav.currentPage()->findChild<T *>(name);
    }

    // A picture file under the root (folders made); returns the root-relative path.
    QString picture(const QString &rel, int w = 80, int h = 60)
    {
        ImageFixtures::write(root + QLatin1Char('/') + rel, ImageFixtures::jpeg(ImageFixtures::marked(w, h)));
        return rel;
    }
    void espece(const QString &uuid, const QString &nom, const QVariant &type)
    {
        db->insert("espece", Row{{"uuid", uuid}, {"nom", nom}, {"type", type}});
    }
    void tree(const QString &uuid, const QString &nom, qint64 createdAt = 0, const QVariant &espece = {},
              const QVariant &especeUuid = {}, const QVariant &cover = {}, const QVariant &pot = {})
    {
        db->insert("bonsai",
                   Row{{"uuid", uuid},
                       {"nom", nom},
                       {"espece", espece},
                       {"espece_uuid", especeUuid},
                       {"cover_photo_path", cover},
                       {"pot_uuid", pot},
                       {"created_at", createdAt},
                       {"updated_at", 1}});
    }
    void pot(const QString &uuid, const QString &nom, const QList<QPair<QString, QVariant>> &more = {})
    {
        Row row{{"uuid", uuid}, {"nom", nom}, {"created_at", 1}, {"updated_at", 1}};
        for (const auto &entry : more)
            row.insert(entry.first, entry.second);
        db->insert("pot", row);
    }
    void photo(const QString &uuid, const QString &pot, const QString &type, qint64 createdAt, const QString &path)
    {
        db->insert("photo",
                   Row{{"uuid", uuid},
                       {"pot_uuid", pot},
                       {"type", type},
                       {"path", path},
                       {"created_at", createdAt},
                       {"updated_at", createdAt}});
    }
    int count(const QString &sql) const { return db->scalar(sql).toInt(); }
    bool exists(const QString &rel) const { return QFileInfo::exists(root + QLatin1Char('/') + rel); }
};

} // namespace ormelune
