/*
 * Shared ground for the PDF tests: it prepares the directories the PDF code reads, offers short
 * inserts for the tables a sheet draws on, and reads finished PDFs back. A test builds the fixture
 * first, stores pictures and rows, generates its bytes, then hands them to pages(), info(),
 * fonts() or imageCount(). Those four save the bytes to a work directory and pass the path to a
 * command-line tool through run(). Inserts go straight to the database, so a test can store any
 * combination of columns.
 */
#pragma once

#include "services/pdf/pdf_image_cache.h"
#include "support/db_fixture.h"
#include "support/image_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace ormelune {

// A data root with a fresh database, the shipped fonts beside the
// (pretend) executable, a private picture cache, and readers of generated
// PDFs through poppler's command-line tools.
struct PdfFixture : DbFixture
{
    // Both directories are deleted with the fixture. The destructor's body runs before that, so
    // the cache override is lifted while its directory still exists.
    QTemporaryDir cache;
    QTemporaryDir work;

    PdfFixture()
    {
        // The parent has to exist first, since QFile::link creates only the link itself.
        QDir().mkpath(env.exeDir() + "/assets");
        QFile::link(QCoreApplication::applicationDirPath() + "/assets/fonts", env.exeDir() + "/assets/fonts");
        PdfImageCache::setCacheDirForTesting(cache.path());
    }
    ~PdfFixture() { PdfImageCache::setCacheDirForTesting({}); }

    // A picture that looks like a photo: a sky-to-ground gradient, a trunk
    // and a crown, with a word on it.
    static QImage scene(int w, int h, const QColor &tint, const QString &word = {})
    {
        QImage image(w, h, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, tint.lighter(160));
        g.setColorAt(1, tint.darker(140));
        // Covers the whole image, which QImage leaves uninitialised.
        p.fillRect(image.rect(), g);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x6D, 0x4C, 0x41));
        p.setPen(Qt::NoPen);
        // The trunk spans 45 % to 85 % of the height and the crown 15 % to 55 %; the crown is
        // drawn later and hides the top of the trunk.
        p.drawRect(QRectF(w * 0.47, h * 0.45, w * 0.06, h * 0.4));
        p.setBrush(QColor(0x38, 0x8E, 0x3C));
        p.drawEllipse(QRectF(w * 0.25, h * 0.15, w * 0.5, h * 0.4));
        if (!word.isEmpty()) {
            p.setPen(Qt::white);
            QFont f;
            // A tenth of the height, but at least 8 pixels: a 60-pixel picture gets 8 rather than
            // 6, a 2000-pixel one gets 200.
            f.setPixelSize(std::max(8, h / 10));
            p.setFont(f);
            p.drawText(image.rect().adjusted(0, 0, 0, -h / 20), Qt::AlignHCenter | Qt::AlignBottom, word);
        }
        return image;
    }

    // Stores a picture under photos/ and returns its root-relative path.
    QString putPicture(const QString &name, const QByteArray &bytes)
    {
        const QString rel = "photos/test/" + name;
        // The file goes under the data root, while the returned path leaves the root out, as the
        // photo table and the loaders take it.
        ImageFixtures::write(root + "/" + rel, bytes);
        return rel;
    }

    void addTree(const QString &uuid, const QVariant &nom, const Row &extra = {})
    {
        Row row{{"uuid", uuid}, {"nom", nom}, {"created_at", qint64(1)}, {"updated_at", qint64(1)}};
        for (const auto &[k, v] : extra)
            row.insert(k, v);
        db->insert("bonsai", row);
    }
    void addPot(const QString &uuid, const Row &fields)
    {
        Row row{{"uuid", uuid}, {"created_at", qint64(1)}, {"updated_at", qint64(1)}};
        for (const auto &[k, v] : fields)
            row.insert(k, v);
        // A pot given without a name is stored with an empty one instead of NULL.
        if (!row.contains("nom"))
            row.insert("nom", "");
        db->insert("pot", row);
    }
    void addTaskType(const QString &uuid, const QString &libelle, const QString &categorie)
    {
        db->insert("tache_type", Row{{"uuid", uuid}, {"libelle", libelle}, {"categorie", categorie}});
    }
    // Noon local time leaves twelve hours on either side, so a clock change of an hour does not
    // move the date.
    static qint64 ms(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)).toMSecsSinceEpoch(); }
    // done and doneDate are independent, so a work can be marked done with a null date. An empty
    // comment is stored as NULL.
    void addWork(const QString &uuid, const QString &tree, const QVariant &type, qint64 planned,
                 const QVariant &doneDate, bool done = true, const QString &comment = {})
    {
        db->insert("travail",
                   Row{{"uuid", uuid},
                       {"bonsai_uuid", tree},
                       {"tache_type_uuid", type},
                       {"planned_date", planned},
                       {"done_date", doneDate},
                       {"done", done ? 1 : 0},
                       {"commentaire", comment.isEmpty() ? QVariant() : comment},
                       {"created_at", qint64(1)},
                       {"updated_at", qint64(1)}});
    }
    // createdAt fills both timestamps; give distinct values when the order of photos matters.
    // Without a work the photo belongs to the tree alone.
    void addPhoto(const QString &uuid, const QString &path, const QString &type, const QString &tree,
                  const QVariant &work = {}, qint64 createdAt = 1)
    {
        db->insert("photo",
                   Row{{"uuid", uuid},
                       {"path", path},
                       {"type", type},
                       {"bonsai_uuid", tree},
                       {"travail_uuid", work},
                       {"created_at", createdAt},
                       {"updated_at", createdAt}});
    }

    // ---- reading a PDF back

    static QString run(const QString &tool, const QStringList &args)
    {
        // Only standard output is returned. A tool that cannot be started also makes
        // waitForFinished return false, so it yields the same marker text, which then shows up in
        // the failing comparison.
        QProcess p;
        p.start(tool, args);
        if (!p.waitForFinished(60000))
            return QStringLiteral("<%1 timed out>").arg(tool);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QString save(const QByteArray &bytes, const QString &name = "sheet.pdf") const
    {
        const QString path = work.path() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        // Setting this variable to a directory keeps a copy of each saved PDF for viewing after
        // the work directory is gone.
        if (const QByteArray dump = qgetenv("ORMELUNE_PDF_DUMP"); !dump.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dump));
            // QFile::copy refuses to overwrite, so a copy from an earlier run is removed first.
            QFile::remove(QString::fromLocal8Bit(dump) + "/" + name);
            QFile::copy(path, QString::fromLocal8Bit(dump) + "/" + name);
        }
        return path;
    }
    // The text of every page, in reading order.
    QStringList pages(const QByteArray &bytes, const QString &name = "sheet.pdf") const
    {
        // The final "-" sends the text to standard output. pdftotext ends each page with a form
        // feed, so two pages split into three parts and the blank last one is dropped. Only one
        // part is removed, so an empty last page still counts.
        const QString text = run("pdftotext", {"-layout", save(bytes, name), "-"});
        QStringList out = text.split(QChar('\f'));
        if (!out.isEmpty() && out.last().trimmed().isEmpty())
            out.removeLast();
        return out;
    }
    // The readers use different default file names, so their dumped copies do not replace one
    // another.
    QString info(const QByteArray &bytes) const { return run("pdfinfo", {save(bytes, "info.pdf")}); }
    QString fonts(const QByteArray &bytes) const { return run("pdffonts", {save(bytes, "fonts.pdf")}); }
    // Number of pictures placed in a PDF.
    int imageCount(const QByteArray &pdf) const
    {
        const QStringList lines = run("pdfimages", {"-list", save(pdf, "images.pdf")}).split('\n', Qt::SkipEmptyParts);
        // Three lines mean one picture; output without headings is held at 0 instead of going
        // negative.
        return std::max(0, int(lines.size()) - 2); // two heading lines
    }
};

} // namespace ormelune
