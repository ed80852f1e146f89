#include "internal.h"
#include "supportlog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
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

DbError makeError(Firebird::IStatus *status)
{
    char buf[2048];
    master()->getUtilInterface()->formatStatus(buf, sizeof(buf), status);
    QString text = QString::fromUtf8(buf).trimmed();
    char state[6] = {0};
    const intptr_t *vec = status->getErrors();
    fb_sqlstate(state, vec);
    const int code = isc_sqlcode(vec);
    // The codes and the system's error number, for telling a lost link from a full disk.
    QList<qint64> codes;
    int osError = 0;
    for (int i = 0; vec && vec[i] != isc_arg_end && i < 400;) {
        const intptr_t tag = vec[i];
        if (tag == isc_arg_gds)
            codes << qint64(vec[i + 1]);
        else if (tag == isc_arg_unix && osError == 0)
            osError = int(vec[i + 1]);
        i += tag == isc_arg_cstring ? 3 : 2;
    }
    return DbError(text, QString::fromLatin1(state, 5), code, codes, osError);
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

// Read committed = read_committed + rec_version, the latest committed = read_committed +
// no_rec_version, repeatable read = concurrency; with WaitOnLocks the
// statement waits for a row another transaction holds, but never longer than LockTimeout.
static QByteArray tpb(Isolation iso, const ConnectionConfig &cfg)
{
    const bool wait = cfg.waitOnLocks && cfg.lockTimeout > 0;
    return fbCall([&](Firebird::ThrowStatusWrapper *st) {
        Firebird::IUtil *util = master()->getUtilInterface();
        Firebird::IXpbBuilder *b = util->getXpbBuilder(st, Firebird::IXpbBuilder::TPB, nullptr, 0);
        b->insertTag(st, iso == Isolation::ReadOnly ? isc_tpb_read : isc_tpb_write);
        if (iso == Isolation::ReadCommitted || iso == Isolation::ReadOnly) {
            b->insertTag(st, isc_tpb_read_committed);
            b->insertTag(st, isc_tpb_rec_version);
        } else if (iso == Isolation::ReadCommittedLatest) {
            b->insertTag(st, isc_tpb_read_committed);
            b->insertTag(st, isc_tpb_no_rec_version);
        } else {
            b->insertTag(st, isc_tpb_concurrency);
        }
        b->insertTag(st, wait ? isc_tpb_wait : isc_tpb_nowait);
        if (wait)
            b->insertInt(st, isc_tpb_lock_timeout, cfg.lockTimeout);
        QByteArray out(reinterpret_cast<const char *>(b->getBuffer(st)), int(b->getBufferLength(st)));
        b->dispose();
        return out;
    });
}

Firebird::ITransaction *ConnectionPrivate::begin(Isolation iso)
{
    if (!att)
        throw DbError("Konekcija sa bazom nije otvorena.");
    const QByteArray b = tpb(iso, cfg);
    ++counts.transactions;
    Firebird::ITransaction *t = serverCall(this, false, [&](Firebird::ThrowStatusWrapper *st) {
        return att->startTransaction(st, unsigned(b.size()), reinterpret_cast<const unsigned char *>(b.constData()));
    });
    counters().transactions.fetch_add(1, std::memory_order_relaxed);
    if (iso != Isolation::ReadOnly)
        counters().writeTransactions.fetch_add(1, std::memory_order_relaxed);
    return t;
}

Counters &counters()
{
    static Counters c;
    return c;
}

StatementCounters statementCounters()
{
    const Counters &c = counters();
    StatementCounters out;
    out.prepared = c.prepared.load(std::memory_order_relaxed);
    out.executed = c.executed.load(std::memory_order_relaxed);
    out.transactions = c.transactions.load(std::memory_order_relaxed);
    out.writeTransactions = c.writeTransactions.load(std::memory_order_relaxed);
    return out;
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

// A path without a host ("host:path", "host/port:alias", "inet://...") is a file this process
// opens itself through the embedded engine.
static bool isLocalDatabase(const QString &path)
{
    return !path.contains(':') && !path.startsWith(QLatin1String("\\\\"));
}

// What makes a local path plainly no database, checked before the engine gets it: a directory, a
// device or pipe (reading /dev/zero or a FIFO never ends), a file we may not read, a file without a
// Firebird header page. Empty when none of these holds (or the name may be an alias of the engine).
static QString localFileProblem(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        switch (errno) {
        case ENOENT:
            // A bare name may be an alias the engine knows; a path names a file that is not there.
            return path.contains('/') ? QStringLiteral("datoteka ne postoji") : QString();
        case EACCES:
            return QStringLiteral("nemate pravo pristupa direktorijumu u kome je datoteka");
        case ENOTDIR:
            return QStringLiteral("deo putanje nije direktorijum");
        default:
            return QString("datoteka ne može da se pročita (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("to je direktorijum, a ne datoteka baze");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("to nije obična datoteka nego uređaj, cev ili priključak");
    // As the process's effective user: that is who opens the file.
    if (::faccessat(AT_FDCWD, name.constData(), R_OK, AT_EACCESS) != 0)
        return QString("nemate pravo da čitate datoteku (prava %1)")
            .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, '0'));
    if (st.st_size == 0)
        return QStringLiteral("datoteka je prazna, nije baza Firebird-a");
    // The header page: page type 1, then the page size and the on-disk structure version with the
    // Firebird flag (0x8000), in the byte order of this machine.
    unsigned char head[20] = {};
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        return QStringLiteral("nemate pravo da čitate datoteku");
    if (fd < 0)
        return QString("datoteka ne može da se otvori (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    quint16 pageSize = 0;
    quint16 ods = 0;
    std::memcpy(&pageSize, head + 16, sizeof pageSize);
    std::memcpy(&ods, head + 18, sizeof ods);
    const bool pageSizeKnown = pageSize >= 1024 && pageSize <= 32768 && (pageSize & (pageSize - 1)) == 0;
    if (got != ssize_t(sizeof head) || head[0] != 1 || !pageSizeKnown || (ods & 0x8000) == 0)
        return QStringLiteral("datoteka nije baza Firebird-a");
    return {};
}

static DbError localFileError(const QString &path, const QString &cause)
{
    return DbError(QString("Baza %1 ne može da se otvori: %2.").arg(QDir::toNativeSeparators(path), cause));
}

// Why an attach failed, in our words before the client's own text: the cause the engine's codes name
// (no database file at that path, the port refused, the host unknown, wire encryption not agreed),
// and only when none of these holds, a server that gave no answer within ConnectTimeout. A local
// file is named with the file, and no server is blamed.
static DbError attachError(const DbError &e, const ConnectionConfig &cfg, bool create, qint64 waitedMs)
{
    const QString verb = create ? QStringLiteral("napravi") : QStringLiteral("otvori");
    const QString db = QDir::toNativeSeparators(cfg.database);
    auto ours = [&](const QString &text) { return e.withText(text + QStringLiteral("\n\n") + e.text()); };
    if (e.hasCode(isc_wirecrypt_incompatible) || e.hasCode(isc_miss_wirecrypt)) {
        if (cfg.wireCrypt.compare(QLatin1String("Disabled"), Qt::CaseInsensitive) == 0)
            return ours(QString("Server baze %1 traži šifrovanu vezu, a podešavanje "
                                "WireCrypt=Disabled je isključuje. Stavite WireCrypt=Required (ili Enabled) u podešavanjima "
                                "konekcije.")
                            .arg(db));
        return ours(QString("Server baze %1 ne šifruje vezu, a podešavanje WireCrypt=%2 to zahteva. "
                            "Uključite šifrovanje na serveru (WireCrypt u njegovom firebird.conf) ili, "
                            "samo na mreži kojoj verujete, stavite WireCrypt=Enabled u podešavanjima "
                            "konekcije.")
                        .arg(db, cfg.wireCrypt.isEmpty() ? QStringLiteral("Required") : cfg.wireCrypt));
    }
    if (!e.sqlState().startsWith(QLatin1String("08")) && !e.hasCode(isc_io_error))
        return e;
    if (isLocalDatabase(cfg.database))
        return ours(QString("Baza %1 ne može da se %2.").arg(db, verb));
    if (e.hasCode(isc_io_error) || e.hasCode(isc_io_open_err)) {
        // The server's system error comes as its text only.
        if (!create && (e.osError() == ENOENT
                        || e.text().contains(QLatin1String("No such file or directory"))))
            return ours(QString("Baza %1 ne postoji: na serveru nema te datoteke (proverite putanju u "
                                "podešavanju Database).")
                            .arg(db));
        return ours(QString("Baza %1 ne može da se %2 na serveru.").arg(db, verb));
    }
    // Refused at once (the client does not pass the system's reason on): no server listens there.
    // A host that does not answer at all fails the same way, but only after ConnectTimeout.
    const bool atOnce = waitedMs < qint64(std::max(1, cfg.connectTimeout)) * 1000 / 2;
    if (e.hasCode(isc_net_connect_err) && (e.osError() == ECONNREFUSED || atOnce))
        return ours(QString("Server baze odbija vezu: na adresi %1 ne radi server baze (veza odbijena; "
                            "proverite da li server radi i da li su računar i port u podešavanju "
                            "Database tačni).")
                        .arg(db));
    if (e.hasCode(isc_net_lookup_err))
        return ours(QString("Server baze nije nađen: ime računara u %1 je nepoznato.").arg(db));
    QString text = QString("Server baze se ne javlja: veza sa %1 nije uspostavljena").arg(db);
    if (cfg.connectTimeout > 0)
        text += QString(" (čekano najviše %1 s)").arg(cfg.connectTimeout);
    return ours(text + '.');
}

void Connection::connect(const ConnectionConfig &cfg)
{
    disconnect();
    supportlog::addSecret(cfg.password);
    if (isLocalDatabase(cfg.database)) {
        const QString problem = localFileProblem(cfg.database);
        if (!problem.isEmpty())
            throw localFileError(cfg.database, problem);
    }
    m_d->cfg = cfg;
    m_d->remote = !isLocalDatabase(cfg.database);
    m_d->lost = false;
    m_d->orphanedSerial = 0;
    const QByteArray dpb = buildDpb(cfg, false, 0);
    Firebird::IProvider *prov = master()->getDispatcher();
    QElapsedTimer clock;
    clock.start();
    try {
        m_d->setAttachment(fbCall([&](Firebird::ThrowStatusWrapper *st) {
            return prov->attachDatabase(st, cfg.database.toUtf8().constData(), unsigned(dpb.size()),
                                        reinterpret_cast<const unsigned char *>(dpb.constData()));
        }));
    } catch (const DbError &e) {
        prov->release();
        throw attachError(e, cfg, false, clock.elapsed());
    } catch (...) {
        prov->release();
        throw;
    }
    prov->release();
}

void Connection::createDatabase(const ConnectionConfig &cfg, int pageSize)
{
    disconnect();
    supportlog::addSecret(cfg.password);
    m_d->cfg = cfg;
    m_d->remote = !isLocalDatabase(cfg.database);
    m_d->lost = false;
    m_d->orphanedSerial = 0;
    const QByteArray dpb = buildDpb(cfg, true, pageSize);
    Firebird::IProvider *prov = master()->getDispatcher();
    QElapsedTimer clock;
    clock.start();
    try {
        m_d->setAttachment(fbCall([&](Firebird::ThrowStatusWrapper *st) {
            return prov->createDatabase(st, cfg.database.toUtf8().constData(), unsigned(dpb.size()),
                                        reinterpret_cast<const unsigned char *>(dpb.constData()));
        }));
    } catch (const DbError &e) {
        prov->release();
        throw attachError(e, cfg, true, clock.elapsed());
    } catch (...) {
        prov->release();
        throw;
    }
    prov->release();
}

void Connection::disconnect()
{
    if (!m_d->att)
        return;
    m_d->releaseQueries();
    if (m_d->tra) {
        try {
            serverCall(m_d.get(), false, [&](Firebird::ThrowStatusWrapper *st) { m_d->tra->rollback(st); });
        } catch (const DbError &) {
            m_d->tra->release();
        }
        m_d->tra = nullptr;
    }
    try {
        serverCall(m_d.get(), false, [&](Firebird::ThrowStatusWrapper *st) { m_d->att->detach(st); });
    } catch (const DbError &) {
        m_d->att->release();
    }
    m_d->setAttachment(nullptr);
    m_d->lost = false;
}

bool isServerWriteFailure(const DbError &e)
{
    if (e.hasCode(isc_io_error) || e.hasCode(isc_io_write_err))
        return !isConnectionLost(e);
    return e.osError() == ENOSPC;
}

bool isConnectionLost(const DbError &e)
{
    // The network's own codes; a file error of the server's (isc_io_error, also class 08) is not.
    for (qint64 c : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_att_shutdown,
                     isc_conn_lost, isc_lost_db_connection, isc_shutdown})
        if (e.hasCode(c))
            return true;
    if (e.hasCode(isc_io_error) || e.hasCode(isc_io_write_err) || e.osError() == ENOSPC)
        return false;
    if (e.codes().isEmpty() && e.sqlState().startsWith(QLatin1String("08")))
        return true;
    static const char *const texts[] = {"connection shutdown", "Error reading data from the connection",
        "Error writing data to the connection", "connection lost", "Connection lost"};
    for (const char *t : texts)
        if (e.text().contains(QLatin1String(t), Qt::CaseInsensitive))
            return true;
    return false;
}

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
            serverCall(this, false, [&](Firebird::ThrowStatusWrapper *st) { att->detach(st); });
        } catch (const DbError &) {
            att->release();
        }
        setAttachment(nullptr);
    }
    const QByteArray dpb = buildDpb(cfg, false, 0);
    Firebird::IProvider *prov = master()->getDispatcher();
    QElapsedTimer clock;
    clock.start();
    try {
        setAttachment(fbCall([&](Firebird::ThrowStatusWrapper *st) {
            return prov->attachDatabase(st, cfg.database.toUtf8().constData(), unsigned(dpb.size()),
                                        reinterpret_cast<const unsigned char *>(dpb.constData()));
        }));
    } catch (const DbError &e) {
        prov->release();
        const DbError why = attachError(e, cfg, false, clock.elapsed());
        throw e.withText(kConnectionLost + QStringLiteral("\n\n") + why.text());
    }
    prov->release();
    lost = false;
    supportlog::write(supportlog::kServerBack, cfg.database);
    if (onReattached) {
        try {
            onReattached();
        } catch (const DbError &) {
            // The lists are read again at their next use; the action itself goes on.
        }
    }
}

void ConnectionPrivate::rethrow(const DbError &e)
{
    if (isServerWriteFailure(e) && !e.text().startsWith(kServerDiskFull)
        && !e.text().startsWith(kServerCannotWrite))
        throw e.withText((e.osError() == ENOSPC
                              || e.text().contains(QLatin1String("No space left"), Qt::CaseInsensitive)
                              ? kServerDiskFull : kServerCannotWrite)
                         + QStringLiteral("\n\n") + e.text());
    if (!isConnectionLost(e) || !att)
        throw e;
    if (!lost)
        supportlog::write(supportlog::kServerLost, cfg.database + ": " + e.text());
    lost = true;
    if (tra) {
        // The server has dropped it: nothing of it can be committed any more, and its guard must
        // not go on without it.
        tra->release();
        tra = nullptr;
        orphanedSerial = traSerial;
    }
    if (e.isNoAnswer() || e.text().startsWith(kConnectionLost))
        throw e;
    throw e.withText(kConnectionLost + QStringLiteral("\n\n") + e.text());
}

void ConnectionPrivate::checkNotOrphaned() const
{
    if (orphanedSerial != 0)
        throw DbError(kTransactionLost, QStringLiteral("08003"));
}

void Connection::setReattachHandler(std::function<void()> handler) { m_d->onReattached = std::move(handler); }

bool Connection::isConnected() const { return m_d->att != nullptr; }
const ConnectionConfig &Connection::config() const { return m_d->cfg; }

void Connection::startTransaction(Isolation iso)
{
    if (m_d->tra)
        throw DbError("Transakcija je vec otvorena.");
    m_d->checkNotOrphaned();
    m_d->ensureAttached();
    try {
        m_d->tra = m_d->begin(iso);
    } catch (const DbError &e) {
        m_d->rethrow(e);
    }
    ++m_d->traSerial;
}

void Connection::commit()
{
    if (!m_d->tra) {
        if (m_d->orphanedSerial != 0) {
            // Its link went: nothing of it was kept, and that is what the caller must hear.
            m_d->orphanedSerial = 0;
            throw DbError(kTransactionLost, QStringLiteral("08003"));
        }
        throw DbError("Nema otvorene transakcije.");
    }
    Firebird::ITransaction *t = m_d->tra;
    try {
        serverCall(m_d.get(), false, [&](Firebird::ThrowStatusWrapper *st) { t->commit(st); }, true);
    } catch (const DbError &e) {
        // A refused commit leaves nothing pending: roll back and report.
        try {
            serverCall(m_d.get(), false, [&](Firebird::ThrowStatusWrapper *st) { t->rollback(st); });
        } catch (const DbError &) {
            t->release();
        }
        m_d->tra = nullptr;
        m_d->rethrow(e);
    }
    m_d->tra = nullptr;
}


void Connection::rollback()
{
    m_d->orphanedSerial = 0;
    if (!m_d->tra)
        return;
    Firebird::ITransaction *t = m_d->tra;
    m_d->tra = nullptr;
    try {
        serverCall(m_d.get(), false, [&](Firebird::ThrowStatusWrapper *st) { t->rollback(st); });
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
    // A guard whose transaction went with a lost link ends it here: the connection works again.
    if (!m_done && m_con.d()->orphanedSerial == m_serial)
        m_con.d()->orphanedSerial = 0;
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
    if (!m_done && m_con.d()->orphanedSerial == m_serial) {
        m_done = true;
        m_con.d()->orphanedSerial = 0;
        throw DbError(kTransactionLost, QStringLiteral("08003"));
    }
    if (!isActive())
        throw DbError("Nema otvorene transakcije.");
    m_done = true;
    m_con.commit(); // a refused commit rolls back before it throws
}

void Transaction::rollback()
{
    if (!m_done && m_con.d()->orphanedSerial == m_serial) {
        m_done = true;
        m_con.d()->orphanedSerial = 0;
        return;
    }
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

int Connection::generateId(const QString &procedure)
{
    for (QChar c : procedure)
        if (!(c.isLetterOrNumber() || c == '_'))
            throw DbError(QString("Neispravno ime procedure: %1").arg(procedure));
    const std::shared_ptr<Query> q = preparedQuery("execute procedure " + procedure);
    q->exec();
    return q->value("ID").toInt();
}

std::shared_ptr<Query> Connection::preparedQuery(const QString &sql)
{
    ConnectionPrivate *d = m_d.get();
    const auto found = d->preparedIndex.find(sql);
    if (found != d->preparedIndex.end()) {
        // Its last user still holds it (a statement run inside another's loop): one of its own.
        if (found->second->second.use_count() > 1)
            return std::make_shared<Query>(*this, sql);
        d->prepared.splice(d->prepared.end(), d->prepared, found->second);
        return found->second->second;
    }
    auto q = std::make_shared<Query>(*this, sql);
    d->prepared.emplace_back(sql, q);
    d->preparedIndex.emplace(sql, std::prev(d->prepared.end()));
    while (d->prepared.size() > size_t(kPreparedQueryCache)) {
        d->preparedIndex.erase(d->prepared.front().first);
        d->prepared.pop_front();
    }
    return q;
}

ConnectionCounts Connection::counts() const
{
    return m_d->counts;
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
