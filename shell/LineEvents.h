#pragma once
// What the line writes, told to every screen of this program as it happens.
//
// The database posts an event named "VESK$<TABLE>" whenever a row of a table the line writes is
// inserted, changed or deleted (triggers added by vesk-initdb and its upgrade command). LineEvents
// listens for them on an attachment of its own (started with the data module's connection) and emits
// changed(table) on the user-interface thread, once per burst; when events start arriving (again)
// every table is told once, for what was written while nothing was heard. When events cannot be had
// (an embedded database, a server that refuses them, no triggers yet, [Live] Events=False) live() is
// false and screens keep polling.
//
//   connect(&LineEvents::instance(), &LineEvents::changed, this, [this](const QString &table) {
//       if (table == QLatin1String("OD_OBRADA_TP"))
//           refreshStatistics();
//   });
//   m_poll.setInterval(LineEvents::instance().live() ? 0 : 1000); // 0: no polling needed

#include "dbaccess/dbaccess.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QTimer;

namespace dbaccess {
class EventListener;
}

class LineEvents : public QObject
{
    Q_OBJECT
public:
    static LineEvents &instance();

    // The tables whose triggers post an event, upper case.
    static QStringList tables();
    // A burst of events for one table is told once at its start and then at most once per this many
    // milliseconds.
    static constexpr int kBurstMs = 100;

    // Events arrive: screens need not poll.
    bool live() const { return m_live; }
    // Whether a screen re-reads on its timer: only while events are not live, and polling is not
    // switched off ([Live] Polling=False, or setPolling(false) in a test).
    bool shouldPoll() const { return !m_live && m_polling; }
    bool polling() const { return m_polling; }
    void setPolling(bool on);
    // Why events are not live (empty while they are, or before start).
    QString reason() const { return m_reason; }

    // Listens for the database of `cfg`: on a server only, and only when its [Live] Events is on;
    // takes its [Live] Polling. An embedded database is opened by this process alone, so nothing
    // written elsewhere could be heard: it stays not live (and keeps polling). With `con` (the
    // program's connection to that database) a database that lacks an event trigger of tables()
    // stays not live too, since some of what screens show would never be told.
    void start(const dbaccess::ConnectionConfig &cfg, dbaccess::Connection *con = nullptr);
    // Stops listening (the data module is closing); not live afterwards.
    void stop();

    // The program's own saves are told at once, without waiting for the server's event.
    void notifyLocal(const QString &table) { emit changed(table); }

signals:
    // A row of table (upper case, as in the database) changed on this or another workstation.
    void changed(const QString &table);
    void liveChanged(bool live);
    void pollingChanged(bool polling);

protected:
    LineEvents();
    ~LineEvents() override;
    void setLive(bool live)
    {
        if (live == m_live)
            return;
        m_live = live;
        emit liveChanged(live);
    }

private:
    void fired(const QStringList &names);
    void flush();

    bool m_live = false;
    bool m_polling = true;
    QString m_reason;
    std::unique_ptr<dbaccess::EventListener> m_listener;
    QSet<QString> m_pending;
    QTimer *m_burst = nullptr;
};
