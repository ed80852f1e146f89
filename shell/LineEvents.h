#pragma once
// What the line writes, told to every screen of this program as it happens.
//
// The database posts an event named "VESK$<TABLE>" whenever a row of a table the line writes is
// inserted, changed or deleted (triggers added by vesk-initdb and its upgrade command). LineEvents
// listens for them on the program's connection and emits changed(table) on the user-interface thread,
// once per burst. When events cannot be had (an embedded database, a server that refuses them, no
// triggers yet) live() is false and screens keep polling.
//
//   connect(&LineEvents::instance(), &LineEvents::changed, this, [this](const QString &table) {
//       if (table == QLatin1String("OD_OBRADA_TP"))
//           refreshStatistics();
//   });
//   m_poll.setInterval(LineEvents::instance().live() ? 0 : 1000); // 0: no polling needed

#include <QObject>
#include <QString>

class LineEvents : public QObject
{
    Q_OBJECT
public:
    static LineEvents &instance();

    // Events arrive: screens need not poll.
    bool live() const { return m_live; }

    // The program's own saves are told at once, without waiting for the server's event.
    void notifyLocal(const QString &table) { emit changed(table); }

signals:
    // A row of table (upper case, as in the database) changed on this or another workstation.
    void changed(const QString &table);
    void liveChanged(bool live);

protected:
    LineEvents() = default;
    void setLive(bool live)
    {
        if (live == m_live)
            return;
        m_live = live;
        emit liveChanged(live);
    }

private:
    bool m_live = false;
};
