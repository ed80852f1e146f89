#include "savecore/conflict.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>

bool isLockTimeout(const QString &sqlState, int sqlCode, const QString &reason)
{
    // Where the engine names the lock time-out (a read-committed wait: "lock time-out on wait
    // transaction", SQL code -901; a wait of a transaction that reads the latest committed rows:
    // "read conflicts with concurrent update", the row still being changed by the other). A
    // repeatable-read wait that runs out is reported as the same update conflict as one lost after
    // the other committed; ConflictRetry tells them by the time.
    if (!dbaccess::isLockConflict(sqlState, sqlCode))
        return false;
    if (reason.contains(QLatin1String("read conflicts"), Qt::CaseInsensitive))
        return true;
    return sqlCode != -913 && reason.contains(QLatin1String("lock time-out"), Qt::CaseInsensitive);
}

bool isLockTimeout(const SaveResult &r)
{
    return isLockTimeout(r.sqlState, r.sqlCode, r.reason);
}

bool isRetryableConflict(const QString &sqlState, int sqlCode, const QString &reason)
{
    const bool conflict = dbaccess::isLockConflict(sqlState, sqlCode)
        || reason.contains(QLatin1String("update conflicts"), Qt::CaseInsensitive);
    return conflict && !isLockTimeout(sqlState, sqlCode, reason);
}

bool isRetryableConflict(const SaveResult &r)
{
    return !r.saved && !r.deferred && isRetryableConflict(r.sqlState, r.sqlCode, r.reason);
}

ConflictRetry::ConflictRetry(const dbaccess::Connection &con)
{
    const dbaccess::ConnectionConfig &cfg = con.config();
    m_waitMs = cfg.waitOnLocks ? qint64(cfg.lockTimeout) * 1000 : 0;
    m_tryStartMs = QDateTime::currentMSecsSinceEpoch();
    m_deadlineMs = m_tryStartMs + m_waitMs + qint64(kConflictRetryMargin) * 1000;
}

bool ConflictRetry::waitedOut() const
{
    // A try that waited the whole lock wait found the row still held. The engine counts the wait in
    // whole seconds and may end it up to a second early.
    const qint64 early = std::min<qint64>(1100, m_waitMs / 2);
    return m_waitMs > 0 && QDateTime::currentMSecsSinceEpoch() - m_tryStartMs >= m_waitMs - early;
}

void ConflictRetry::startTry()
{
    m_tryStartMs = QDateTime::currentMSecsSinceEpoch();
}

bool ConflictRetry::again()
{
    if (waitedOut())
        return false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The pause grows and differs from workstation to workstation so that many of them do not meet
    // again at once.
    const int pause = 1 + int(QRandomGenerator::global()->bounded(2 + 4 * m_retries));
    if (now + pause >= m_deadlineMs)
        return false;
    QThread::msleep(static_cast<unsigned long>(pause));
    ++m_retries;
    m_tryStartMs = QDateTime::currentMSecsSinceEpoch();
    return true;
}
