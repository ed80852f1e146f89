#pragma once
// Events the database posts ("post_event" in a trigger or procedure), heard on an attachment of
// their own so that the program's connection stays free for its statements.
//
//   dbaccess::EventListener events(this, {
//       .fired = [](const QStringList &names) { ... },        // names whose count grew
//       .state = [](bool live, const QString &why) { ... },   // events arrive / they stopped, why
//   });
//   events.start(cfg, {"VESK$MG_STAV", "VESK$OD_VAKUMIRANJE"});
//
// The engine delivers on a thread of its own; the listener's own thread attaches, queues the names
// again after each delivery and hands what arrived to the context's thread with a queued call, so
// nothing of it ever waits on the user-interface thread. When the attachment fails, the server
// refuses the event channel or the link drops, state(false, why) is told and the listener tries
// again a little later.

#include "dbaccess.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dbaccess {

class EventListener
{
public:
    struct Handlers
    {
        std::function<void(const QStringList &names)> fired;
        std::function<void(bool live, const QString &why)> state;
    };

    // Both handlers run on `context`'s thread; none runs after stop() returned.
    EventListener(QObject *context, Handlers handlers);
    ~EventListener();
    EventListener(const EventListener &) = delete;
    EventListener &operator=(const EventListener &) = delete;

    // Attaches with `cfg` on the listener's thread and listens for `names` (at most 255 bytes each)
    // until stop(). A second start stops the first.
    void start(const ConnectionConfig &cfg, const QStringList &names);
    void stop();
    bool isRunning() const;

    // How long the listener waits before it attaches again after a failure, in milliseconds: at
    // first, and at most while the failures go on.
    static constexpr int kRetryMs = 5000;
    static constexpr int kMaxRetryMs = 60000;
    // How often the listener checks that its link still stands, in milliseconds.
    static constexpr int kPingMs = 5000;

    // The event parameter block the engine takes: version 1, then per name its length, its bytes
    // and a count of four bytes, least significant first.
    static QByteArray eventBlock(const QStringList &names, const std::vector<quint32> &counts = {});
    // The names and counts of a block as the engine hands it back; empty for a malformed one.
    static std::vector<std::pair<QString, quint32>> eventCounts(const unsigned char *block, unsigned length);

    struct State;

private:
    QObject *m_context;
    Handlers m_handlers;
    std::shared_ptr<State> m_state;
};

} // namespace dbaccess
