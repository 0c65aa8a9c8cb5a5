#pragma once

#include "utils/log.h"

#include <QDateTime>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace ormelune {

// Captures both log channels while alive.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    QStringList lines(Log::Channel channel) const;
    QStringList all() const;
    // True when a line of that channel contains `text`.
    bool has(Log::Channel channel, const QString &text) const;
    bool hasAnywhere(const QString &text) const;
    void clear();

private:
    mutable QMutex m_mutex;
    QList<QPair<Log::Channel, QString>> m_lines;
};

// Gives a test its own world: a temporary HOME (with Documents/), a temporary
// application-support folder and executable folder, a fresh AppPaths and
// configuration cache, and a frozen clock. Nothing touches the user's folders.
// Construct one per test function (or in init()); everything is undone on
// destruction, every seam of utils/seam.h set meanwhile included.
class TestEnv
{
public:
    explicit TestEnv(const QDateTime &now = QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
    ~TestEnv();

    QString home() const;        // fake profile folder
    QString appSupport() const;  // holds config.json in standard mode
    QString exeDir() const;      // stands for the executable's folder
    QString defaultRoot() const; // home()/Documents/Ormelune

    // Puts the assets the build ships (seed data, fonts, home pictures) in
    // the stand-in executable folder, as an installed program finds them;
    // without this call a test runs with none.
    void installShippedAssets();
    // AppPaths::init() on the default root (creates it); returns the root.
    QString initRoot();
    // Writes a file (folders created) with the given bytes; returns its path.
    static QString writeFile(const QString &path, const QByteArray &bytes);

    LogCapture &log() { return *m_log; }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldUserProfile, m_oldDataPath, m_oldXdgConfig, m_oldXdgData;
    std::unique_ptr<LogCapture> m_log;
};

} // namespace ormelune
