/*
 * Keeps one attachment and at most one explicit transaction per Connection, on top of the Firebird
 * client's interfaces. Settings become parameter blocks, calls go through fbCall, and failures
 * surface as DbError. When starting or committing a transaction fails because the link is gone,
 * rethrow() marks the connection lost, and ensureAttached() attaches again with the stored
 * settings before the next transaction starts. Transaction is the scoped guard over this; it uses
 * a serial number to recognise whether the open transaction is still its own.
 */
#include "internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <firebird/Interface.h>
#include <ibase.h>

#include <unistd.h>

namespace dbaccess {

// The static is initialised once, on first use. The lock directory has to be settled before the
// client library is first asked for an interface, because the library takes FIREBIRD_LOCK from the
// environment.
Firebird::IMaster *master()
{
    static Firebird::IMaster *m = [] {
        ensureLockDirectory();
        return Firebird::fb_get_master_interface();
    }();
    return m;
}

// Collects three views of one status: the formatted text, the SQLSTATE (five characters plus the
// terminating zero, hence six bytes) and the older numeric SQL code. The later tests for lock
// conflicts and lost links rely on the last two as well as on the text.
DbError makeError(Firebird::IStatus *status)
{
    char buf[2048];
    master()->getUtilInterface()->formatStatus(buf, sizeof(buf), status);
    QString text = QString::fromUtf8(buf).trimmed();
    char state[6] = {0};
    const intptr_t *vec = status->getErrors();
    fb_sqlstate(state, vec);
    const int code = isc_sqlcode(vec);
    return DbError(text, QString::fromLatin1(state, 5), code);
}

void ensureLockDirectory()
{
    // A value that is already set wins, even an empty one.
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    const QByteArray std = "/tmp/firebird";
    QFileInfo fi(QString::fromLatin1(std));
    // An existing directory must itself be writable and searchable; a missing one only needs /tmp
    // to allow its creation. If another user created /tmp/firebird without write rights for us,
    // the first test fails and a per-user directory is used.
    const bool usable = fi.exists() ? ::access(std.constData(), W_OK | X_OK) == 0
                                    : ::access("/tmp", W_OK | X_OK) == 0;
    if (usable)
        return;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath() + QString("/vesk-%1").arg(::getuid());
    dir += "/firebird";
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(dir));
}

// Read committed = read_committed + rec_version, repeatable read = concurrency; with WaitOnLocks the
// statement waits for a row another transaction holds, but never longer than LockTimeout.
static QByteArray tpb(Isolation iso, const ConnectionConfig &cfg)
{
    // A timeout of 0 turns waiting off even with WaitOnLocks set, because a wait without the
    // timeout tag would have no limit.
    const bool wait = cfg.waitOnLocks && cfg.lockTimeout > 0;
    return fbCall([&](Firebird::ThrowStatusWrapper *st) {
        Firebird::IUtil *util = master()->getUtilInterface();
        Firebird::IXpbBuilder *b = util->getXpbBuilder(st, Firebird::IXpbBuilder::TPB, nullptr, 0);
        b->insertTag(st, isc_tpb_write);
        if (iso == Isolation::ReadCommitted) {
            b->insertTag(st, isc_tpb_read_committed);
            b->insertTag(st, isc_tpb_rec_version);
        } else {
            b->insertTag(st, isc_tpb_concurrency);
        }
        b->insertTag(st, wait ? isc_tpb_wait : isc_tpb_nowait);
        if (wait)
            b->insertInt(st, isc_tpb_lock_timeout, cfg.lockTimeout);
        // The bytes are copied out here because the buffer belongs to the builder, which dispose()
        // destroys on the next line.
        QByteArray out(reinterpret_cast<const char *>(b->getBuffer(st)), int(b->getBufferLength(st)));
        b->dispose();
        return out;
    });
}

// Only starts and returns the transaction; the caller must store it, as startTransaction() does in
// tra. The lock settings come from the config kept at connect time.
Firebird::ITransaction *ConnectionPrivate::begin(Isolation iso)
{
    if (!att)
        throw DbError("Konekcija sa bazom nije otvorena.");
    const QByteArray b = tpb(iso, cfg);
    return fbCall([&](Firebird::ThrowStatusWrapper *st) {
        return att->startTransaction(st, unsigned(b.size()), reinterpret_cast<const unsigned char *>(b.constData()));
    });
}

bool isLockConflict(const QString &sqlState, int sqlCode)
{
    return sqlState == QLatin1String("40001") || sqlCode == -913;
}

bool DbError::isLockConflict() const { return dbaccess::isLockConflict(m_sqlState, m_sqlCode); }

Connection::Connection() : m_d(std::make_unique<ConnectionPrivate>()) {}

Connection::~Connection()
{
    try {
        disconnect();
    } catch (...) {
        // Destructors must not throw; the engine releases what is left when the process ends.
    }
}

// Serves attaching, attaching again and creating; the page size is used only when create is set.
// Empty user, password and role are left out of the block, an empty character set becomes UTF8 and
// a dialect of 0 or less becomes 3. A connect timeout of 0 adds no tag, which leaves the client's
// own setting in force.
static QByteArray buildDpb(const ConnectionConfig &cfg, bool create, int pageSize)
{
    return fbCall([&](Firebird::ThrowStatusWrapper *st) {
        Firebird::IXpbBuilder *b = master()->getUtilInterface()->getXpbBuilder(st, Firebird::IXpbBuilder::DPB, nullptr, 0);
        if (!cfg.userName.isEmpty())
            b->insertString(st, isc_dpb_user_name, cfg.userName.toUtf8().constData());
        if (!cfg.password.isEmpty())
            b->insertString(st, isc_dpb_password, cfg.password.toUtf8().constData());
        if (!cfg.roleName.isEmpty())
            b->insertString(st, isc_dpb_sql_role_name, cfg.roleName.toUtf8().constData());
        const QByteArray cs = cfg.serverCharSet.isEmpty() ? QByteArray("UTF8") : cfg.serverCharSet.toUtf8();
        b->insertString(st, isc_dpb_lc_ctype, cs.constData());
        b->insertInt(st, isc_dpb_sql_dialect, cfg.sqlDialect > 0 ? cfg.sqlDialect : 3);
        if (cfg.connectTimeout > 0)
            b->insertInt(st, isc_dpb_connect_timeout, cfg.connectTimeout);
        // The client's own setting for this attachment only; an embedded file ignores it.
        const QByteArray crypt = "WireCrypt = " + (cfg.wireCrypt.isEmpty() ? QByteArray("Required")
                                                                             : cfg.wireCrypt.toLatin1());
        b->insertString(st, isc_dpb_config, crypt.constData());
        if (create) {
            b->insertInt(st, isc_dpb_page_size, pageSize);
            b->insertString(st, isc_dpb_set_db_charset, cs.constData());
        }
        QByteArray out(reinterpret_cast<const char *>(b->getBuffer(st)), int(b->getBufferLength(st)));
        b->dispose();
        return out;
    });
}

// A server that cannot be reached (refused, silent past ConnectTimeout, name unknown) fails with the
// network's SQLSTATE class 08; the user is told which server, and how long we waited, before the
// client's own text.
static DbError attachError(const DbError &e, const ConnectionConfig &cfg)
{
    if (!e.sqlState().startsWith(QLatin1String("08")))
        return e;
    QString text = QString("Server baze se ne javlja: veza sa %1 nije uspostavljena").arg(cfg.database);
    if (cfg.connectTimeout > 0)
        text += QString(" (čekano najviše %1 s)").arg(cfg.connectTimeout);
    // State and code are carried over unchanged, so isConnectionLost() still recognises the
    // reworded error.
    return DbError(text + ".\n\n" + e.text(), e.sqlState(), e.sqlCode());
}

void Connection::connect(const ConnectionConfig &cfg)
{
    disconnect();
    // Stored before the attempt because begin() and ensureAttached() read it later. A failed
    // connect therefore leaves the new settings in place with no attachment.
    m_d->cfg = cfg;
    const QByteArray dpb = buildDpb(cfg, false, 0);
    Firebird::IProvider *prov = master()->getDispatcher();
    try {
        m_d->att = fbCall([&](Firebird::ThrowStatusWrapper *st) {
            return prov->attachDatabase(st, cfg.database.toUtf8().constData(), unsigned(dpb.size()),
                                        reinterpret_cast<const unsigned char *>(dpb.constData()));
        });
    } catch (const DbError &e) {
        // The provider is reference counted and each way out of the attach gives back the
        // reference taken above; the attachment does not need it afterwards.
        prov->release();
        throw attachError(e, cfg);
    } catch (...) {
        prov->release();
        throw;
    }
    prov->release();
}

// Takes the same path as connect(), but the block also carries the page size and makes the
// connection character set the database default.
void Connection::createDatabase(const ConnectionConfig &cfg, int pageSize)
{
    disconnect();
    m_d->cfg = cfg;
    const QByteArray dpb = buildDpb(cfg, true, pageSize);
    Firebird::IProvider *prov = master()->getDispatcher();
    try {
        m_d->att = fbCall([&](Firebird::ThrowStatusWrapper *st) {
            return prov->createDatabase(st, cfg.database.toUtf8().constData(), unsigned(dpb.size()),
                                        reinterpret_cast<const unsigned char *>(dpb.constData()));
        });
    } catch (const DbError &e) {
        prov->release();
        throw attachError(e, cfg);
    } catch (...) {
        prov->release();
        throw;
    }
    prov->release();
}

// Goes from the inside out: queries, then the transaction, then the attachment they depend on.
// Uncommitted work is rolled back, and a failing server call does not stop the teardown.
void Connection::disconnect()
{
    if (!m_d->att)
        return;
    m_d->releaseQueries();
    if (m_d->tra) {
        try {
            fbCall([&](Firebird::ThrowStatusWrapper *st) { m_d->tra->rollback(st); });
        } catch (const DbError &) {
            // A successful rollback or detach already gives up the interface, so release() belongs
            // only in the failure branch; calling it after success would release twice.
            m_d->tra->release();
        }
        m_d->tra = nullptr;
    }
    try {
        fbCall([&](Firebird::ThrowStatusWrapper *st) { m_d->att->detach(st); });
    } catch (const DbError &) {
        m_d->att->release();
    }
    m_d->att = nullptr;
}

bool isConnectionLost(const DbError &e)
{
    if (e.sqlState().startsWith(QLatin1String("08")))
        return true;
    static const char *const texts[] = {"connection shutdown", "Error reading data from the connection",
        "Error writing data to the connection", "connection lost", "Connection lost"};
    // The phrases are searched anywhere in the text, since a formatted status can hold several
    // lines and the telling one need not be first.
    for (const char *t : texts)
        if (e.text().contains(QLatin1String(t), Qt::CaseInsensitive))
            return true;
    return false;
}

// Does nothing until rethrow() has set the lost flag. If attaching fails, the flag stays set and
// att stays null, so the next call tries again.
void ConnectionPrivate::ensureAttached()
{
    if (!lost)
        return;
    // What the old link held is released without asking the server.
    releaseQueries();
    if (tra) {
        tra->release();
        tra = nullptr;
    }
    if (att) {
        try {
            fbCall([&](Firebird::ThrowStatusWrapper *st) { att->detach(st); });
        } catch (const DbError &) {
            att->release();
        }
        att = nullptr;
    }
    const QByteArray dpb = buildDpb(cfg, false, 0);
    Firebird::IProvider *prov = master()->getDispatcher();
    try {
        att = fbCall([&](Firebird::ThrowStatusWrapper *st) {
            return prov->attachDatabase(st, cfg.database.toUtf8().constData(), unsigned(dpb.size()),
                                        reinterpret_cast<const unsigned char *>(dpb.constData()));
        });
    } catch (const DbError &e) {
        prov->release();
        throw DbError(kConnectionLost + QStringLiteral("\n\n") + e.text(), e.sqlState(), e.sqlCode());
    }
    prov->release();
    // Cleared before the handler runs, so a handler that starts a transaction on this connection
    // does not begin another attach.
    lost = false;
    if (onReattached) {
        try {
            onReattached();
        } catch (const DbError &) {
            // The lists are read again at their next use; the action itself goes on.
        }
    }
}

// Never returns normally. An error that is not a lost link, or one raised with no attachment, is
// thrown as it came; otherwise the transaction is dropped and the flag set for ensureAttached().
void ConnectionPrivate::rethrow(const DbError &e)
{
    if (!isConnectionLost(e) || !att)
        throw e;
    lost = true;
    if (tra) {
        // The server has dropped it: nothing of it can be committed any more.
        tra->release();
        tra = nullptr;
    }
    // An error that already opens with the user's message is passed on as is, so the sentence does
    // not appear twice.
    if (e.text().startsWith(kConnectionLost))
        throw e;
    throw DbError(kConnectionLost + QStringLiteral("\n\n") + e.text(), e.sqlState(), e.sqlCode());
}

void Connection::setReattachHandler(std::function<void()> handler) { m_d->onReattached = std::move(handler); }

bool Connection::isConnected() const { return m_d->att != nullptr; }
const ConnectionConfig &Connection::config() const { return m_d->cfg; }

void Connection::startTransaction(Isolation iso)
{
    if (m_d->tra)
        throw DbError("Transakcija je vec otvorena.");
    // Must come before begin(), which needs a live attachment. It stands outside the try because
    // its own errors are already worded for the user.
    m_d->ensureAttached();
    try {
        m_d->tra = m_d->begin(iso);
    } catch (const DbError &e) {
        m_d->rethrow(e);
    }
    // Counts only transactions that really started, so each one gets a number of its own for
    // Transaction to compare.
    ++m_d->traSerial;
}

void Connection::commit()
{
    if (!m_d->tra)
        throw DbError("Nema otvorene transakcije.");
    Firebird::ITransaction *t = m_d->tra;
    try {
        fbCall([&](Firebird::ThrowStatusWrapper *st) { t->commit(st); });
    } catch (const DbError &e) {
        // A refused commit leaves nothing pending: roll back and report.
        try {
            fbCall([&](Firebird::ThrowStatusWrapper *st) { t->rollback(st); });
        } catch (const DbError &) {
            t->release();
        }
        // Cleared before rethrow(), which would otherwise release the same transaction a second
        // time when the link is lost.
        m_d->tra = nullptr;
        m_d->rethrow(e);
    }
    m_d->tra = nullptr;
}


// Unlike commit(), this is harmless without an open transaction. The pointer is cleared before the
// server is asked, so the connection is outside any transaction even when the call throws.
void Connection::rollback()
{
    if (!m_d->tra)
        return;
    Firebird::ITransaction *t = m_d->tra;
    m_d->tra = nullptr;
    try {
        fbCall([&](Firebird::ThrowStatusWrapper *st) { t->rollback(st); });
    } catch (const DbError &) {
        t->release();
        throw;
    }
}

bool Connection::inTransaction() const { return m_d->tra != nullptr; }

// If a transaction is already open, startTransaction() throws and this object never comes to
// exist; its destructor does not run, and the outer transaction stays untouched.
Transaction::Transaction(Connection &con, Isolation iso) : m_con(con)
{
    con.startTransaction(iso);
    m_serial = con.d()->traSerial;
}

Transaction::~Transaction()
{
    if (!isActive())
        return;
    try {
        m_con.rollback();
    } catch (const DbError &) {
        // The interface is released either way; whatever brought us here is what gets reported.
    }
}

// The serial guards against a transaction ended behind this object's back. If this one holds 4 and
// the connection rolls back and starts number 5, the test fails and the destructor leaves number 5
// alone.
bool Transaction::isActive() const
{
    return !m_done && m_con.inTransaction() && m_con.d()->traSerial == m_serial;
}

void Transaction::commit()
{
    if (!isActive())
        throw DbError("Nema otvorene transakcije.");
    // Set before the call, so that when the commit throws, the destructor does not try to roll
    // back again.
    m_done = true;
    m_con.commit(); // a refused commit rolls back before it throws
}

void Transaction::rollback()
{
    if (!isActive())
        return;
    m_done = true;
    m_con.rollback();
}

void Connection::execute(const QString &sql)
{
    Query q(*this, sql);
    q.exec();
}

// The name is joined into the statement because a procedure name cannot be a parameter, so only
// letters, digits and underscores are let through; a space, quote or semicolon throws. The
// procedure must return a column called ID, and a null there comes back as 0.
int Connection::generateId(const QString &procedure)
{
    for (QChar c : procedure)
        if (!(c.isLetterOrNumber() || c == '_'))
            throw DbError(QString("Neispravno ime procedure: %1").arg(procedure));
    Query q(*this, "execute procedure " + procedure);
    q.exec();
    return q.value("ID").toInt();
}

} // namespace dbaccess

namespace dbaccess {
QString errorText(const std::exception &e)
{
    // A DbError hands over its stored QString directly; the message of any other exception is
    // decoded as UTF-8.
    if (auto *db = dynamic_cast<const DbError *>(&e))
        return db->text();
    return QString::fromUtf8(e.what());
}
} // namespace dbaccess
