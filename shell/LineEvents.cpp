#include "shell/LineEvents.h"

#include "dbaccess/events.h"
#include "dbaccess/supportlog.h"

#include <QTimer>

namespace {

const QString kPrefix = QStringLiteral("VESK$");
const QString kLogKind = QStringLiteral("dogadjaji");

bool onServer(const QString &database)
{
    // As the connection tells them apart: a path without a host is a file this process opens.
    return database.contains(':') || database.startsWith(QLatin1String("\\\\"));
}

} // namespace

LineEvents &LineEvents::instance()
{
    static LineEvents events;
    return events;
}

QStringList LineEvents::tables()
{
    return {"MG_ZG", "MG_STAV", "TBALA_MG", "OD_OBRADA_GP", "OD_OBRADA_TP", "OD_VAKUMIRANJE", "TBALA_REKLAS",
            "OD_PROCESSING", "OD_STATUS_MERENJA"};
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

void LineEvents::start(const dbaccess::ConnectionConfig &cfg)
{
    stop();
    setPolling(cfg.livePolling);
    if (!cfg.liveEvents) {
        m_reason = QStringLiteral("isključeni podešavanjem [Live] Events=False");
        return;
    }
    if (!onServer(cfg.database)) {
        m_reason = QStringLiteral("lokalna baza: drugi programi je ne menjaju");
        return;
    }
    m_reason = QStringLiteral("veza za događaje se uspostavlja");
    QStringList names;
    for (const QString &t : tables())
        names << kPrefix + t;
    m_listener = std::make_unique<dbaccess::EventListener>(this, dbaccess::EventListener::Handlers{
        [this](const QStringList &n) { fired(n); },
        [this](bool on, const QString &why) {
            m_reason = on ? QString() : why;
            supportlog::write(kLogKind, on ? QStringLiteral("stižu") : QStringLiteral("ne stižu: ") + why);
            setLive(on);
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

void LineEvents::flush()
{
    if (m_pending.isEmpty())
        return;
    const QSet<QString> now = std::exchange(m_pending, {});
    m_burst->start();
    for (const QString &table : tables())
        if (now.contains(table))
            emit changed(table);
}
