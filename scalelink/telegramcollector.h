#pragma once
// Cuts telegrams out of the byte stream of a serial port. A telegram opens with the start string and
// is complete when the end string arrives after it or when it has reached the packet size (counted
// from the first character of the start string), whichever comes first. Both strings are matched
// without regard to letter case. The telegram handed on includes both strings.

#include <QByteArray>
#include <QObject>

namespace pondix {

class TelegramCollector : public QObject
{
    Q_OBJECT
public:
    explicit TelegramCollector(QObject *parent = nullptr);

    // An empty start string lets a telegram open with any character.
    void setStartString(const QByteArray &s) { m_start = s; }
    // An empty end string leaves only the packet size to complete a telegram.
    void setEndString(const QByteArray &s) { m_end = s; }
    // 0 or less: no size limit.
    void setPacketSize(int size) { m_packetSize = size; }
    QByteArray startString() const { return m_start; }
    QByteArray endString() const { return m_end; }
    int packetSize() const { return m_packetSize; }

    // Enabling (re)arms the collector: it looks for the next start string. Disabling drops what it
    // gathered.
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    // With automatic re-arming the collector looks for the next telegram right after handing one
    // on; without it, it disables itself.
    void setAutoEnable(bool on) { m_autoEnable = on; }
    bool autoEnable() const { return m_autoEnable; }

    // Bytes as they come from the port.
    void feed(const QByteArray &data);

signals:
    void stringPacket(const QByteArray &telegram);

private:
    void take(char c);
    bool complete() const;

    QByteArray m_start;
    QByteArray m_end;
    int m_packetSize = 0;
    bool m_enabled = false;
    bool m_autoEnable = false;
    bool m_collecting = false;
    QByteArray m_buf;
};

} // namespace pondix
