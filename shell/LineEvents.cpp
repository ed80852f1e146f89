/*
 * Turns database events into changed(table) signals. start() works through the reasons for not
 * listening, storing the one that applies in m_reason, and otherwise gives an EventListener the
 * prefixed table names. The listener's handlers feed fired(), which collects names in m_pending,
 * and flush() empties that set at the pace of the m_burst timer.
 */
#include "shell/LineEvents.h"

#include "dbaccess/events.h"
#include "dbaccess/supportlog.h"

#include <QTimer>

namespace {

const QString kPrefix = QStringLiteral("VESK$");
const QString kLogKind = QStringLiteral("dogadjaji");

// "host:/data/x.fdb" and "\\host\share\x.fdb" count as on a server, "/data/x.fdb" as local.
bool onServer(const QString &database)
{
    // As the connection tells them apart: a path without a host is a file this process opens.
    return database.contains(':') || database.startsWith(QLatin1String("\\\\"));
}

} // namespace

// The tables' event triggers the database lacks or keeps inactive; empty when it cannot tell (a
// login that may not read the system tables listens anyway).
static QStringList missingTriggers(dbaccess::Connection &con)
{
    QStringList lacking;
    try {
        QSet<QString> active;
        // System names come padded with blanks, so they are trimmed before the comparison; a null
        // inactive flag counts as active.
        dbaccess::Query q(con, QStringLiteral(
            "select trim(RDB$TRIGGER_NAME) from RDB$TRIGGERS where RDB$TRIGGER_NAME starting with 'VESK$EV_' "
            "and coalesce(RDB$TRIGGER_INACTIVE, 0) = 0"));
        q.open();
        while (q.next())
            active.insert(q.value(0).toString());
        for (const QString &t : LineEvents::tables())
            if (!active.contains(QStringLiteral("VESK$EV_") + t))
                lacking << QStringLiteral("VESK$EV_") + t;
    } catch (const dbaccess::DbError &) {
        return {};
    }
    return lacking;
}

LineEvents &LineEvents::instance()
{
    static LineEvents events;
    return events;
}

QStringList LineEvents::tables()
{
    return {"MG_ZG", "MG_STAV", "TBALA_MG", "OD_OBRADA_GP", "OD_OBRADA_TP", "OD_VAKUMIRANJE", "TBALA_REKLAS",
            "OD_PROCESSING", "OD_STATUS_MERENJA", "OD_BLEND", "OD_BLEND_STAVKE"};
}

LineEvents::LineEvents()
{
    m_burst = new QTimer(this);
    m_burst->setSingleShot(true);
    m_burst->setInterval(kBurstMs);
    connect(m_burst, &QTimer::timeout, this, [this] { flush(); });
}

LineEvents::~LineEvents() = default;

void LineEvents::setPolling(bool on)
{
    if (on == m_polling)
        return;
    m_polling = on;
    emit pollingChanged(on);
}

void LineEvents::start(const dbaccess::ConnectionConfig &cfg, dbaccess::Connection *con)
{
    // Starting again first drops the former listener, its waiting names and its reason.
    stop();
    // Taken before the early returns below, so the polling setting holds even when events are not
    // listened for.
    setPolling(cfg.livePolling);
    if (!cfg.liveEvents) {
        m_reason = QStringLiteral("isključeni podešavanjem [Live] Events=False");
        return;
    }
    if (!onServer(cfg.database)) {
        m_reason = QStringLiteral("lokalna baza: drugi programi je ne menjaju");
        return;
    }
    if (con) {
        const QStringList lacking = missingTriggers(*con);
        if (!lacking.isEmpty()) {
            m_reason = QStringLiteral("baza nema okidače događaja %1 (vesk-initdb --upgrade ih dodaje)")
                           .arg(lacking.join(QStringLiteral(", ")));
            supportlog::write(kLogKind, QStringLiteral("ne stižu: ") + m_reason);
            return;
        }
    }
    m_reason = QStringLiteral("veza za događaje se uspostavlja");
    QStringList names;
    for (const QString &t : tables())
        names << kPrefix + t;
    m_listener = std::make_unique<dbaccess::EventListener>(this, dbaccess::EventListener::Handlers{
        [this](const QStringList &n) { fired(n); },
        [this, names](bool on, const QString &why) {
            // The reason is stored before setLive(), so a slot on liveChanged already reads the
            // right one; live is set before fired(), so a slot on changed sees live() true.
            m_reason = on ? QString() : why;
            supportlog::write(kLogKind, on ? QStringLiteral("stižu") : QStringLiteral("ne stižu: ") + why);
            const bool was = m_live;
            setLive(on);
            // What was written while nothing was heard: every table once, as if it had changed.
            if (on && !was)
                fired(names);
        },
    });
    m_listener->start(cfg, names);
}

void LineEvents::stop()
{
    if (m_listener) {
        m_listener->stop();
        m_listener.reset();
    }
    m_pending.clear();
    m_burst->stop();
    m_reason.clear();
    setLive(false);
}

void LineEvents::fired(const QStringList &names)
{
    for (const QString &n : names)
        if (n.startsWith(kPrefix))
            m_pending.insert(n.mid(kPrefix.size()));
    // The first of a burst goes at once; what follows waits for the end of the interval.
    if (!m_burst->isActive())
        flush();
}

// Events at 0, 20 and 60 ms for one table give a signal at 0 and one more at 100. If nothing is
// waiting when the timer ends, it is not restarted, and the next event goes out at once.
void LineEvents::flush()
{
    if (m_pending.isEmpty())
        return;
    // The set is emptied and the timer started before emitting: a slot that leads back to fired()
    // then fills a fresh set and waits, instead of flushing recursively. Signals follow the order
    // of tables(), and a name not listed there is dropped.
    const QSet<QString> now = std::exchange(m_pending, {});
    m_burst->start();
    for (const QString &table : tables())
        if (now.contains(table))
            emit changed(table);
}
