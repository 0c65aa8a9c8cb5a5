#pragma once

#include "platform/sqlite_fault_seam.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

namespace ormelune {

// The statements run on the window's thread while it lives: a page that
// reads what it shows on a worker leaves it empty, however large the
// collection.
class WindowThreadReads
{
public:
    WindowThreadReads()
    {
        watchStatementsForTesting([this](const QString &sql) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                return;
            QMutexLocker lock(&m_mutex);
            m_statements.append(sql);
        });
    }
    ~WindowThreadReads() { watchStatementsForTesting({}); }
    WindowThreadReads(const WindowThreadReads &) = delete;
    WindowThreadReads &operator=(const WindowThreadReads &) = delete;

    QStringList statements() const
    {
        QMutexLocker lock(&m_mutex);
        return m_statements;
    }
    // The statements one per line, for a failure's message.
    QString text() const { return statements().join(QLatin1Char('\n')); }

private:
    mutable QMutex m_mutex;
    QStringList m_statements;
};

} // namespace ormelune
