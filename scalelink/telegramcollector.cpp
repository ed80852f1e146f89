/*
 * Each byte passes through take(), which first hunts for the start string and then gathers until
 * complete() says the telegram is whole. m_buf serves both phases, and m_collecting tells which
 * one is running.
 */
#include "telegramcollector.h"

#include <QChar>

namespace pondix {

namespace {

char lower(char c)
{
    return char(QChar::fromLatin1(c).toLower().toLatin1());
}

// An empty tail matches any buffer, so callers test for emptiness first.
bool endsWithNoCase(const QByteArray &buf, const QByteArray &tail)
{
    if (tail.size() > buf.size())
        return false;
    const qsizetype off = buf.size() - tail.size();
    for (qsizetype i = 0; i < tail.size(); ++i)
        if (lower(buf[off + i]) != lower(tail[i]))
            return false;
    return true;
}

} // namespace

TelegramCollector::TelegramCollector(QObject *parent)
    : QObject(parent)
{
}

void TelegramCollector::setEnabled(bool on)
{
    m_enabled = on;
    m_collecting = false;
    m_buf.clear();
}

void TelegramCollector::feed(const QByteArray &data)
{
    for (char c : data) {
        // Tested for each byte, since a finished telegram may disable the collector; the rest of
        // the chunk is then dropped.
        if (!m_enabled)
            return;
        take(c);
    }
}

void TelegramCollector::take(char c)
{
    // Without an end condition no telegram could ever complete: nothing is gathered.
    if (m_end.isEmpty() && m_packetSize <= 0)
        return;
    m_buf.append(c);
    if (!m_collecting) {
        if (m_start.isEmpty()) {
            m_collecting = true;
        } else {
            // Hunting: keep just enough characters to recognise the start string.
            if (m_buf.size() > m_start.size())
                m_buf.remove(0, m_buf.size() - m_start.size());
            m_collecting = endsWithNoCase(m_buf, m_start);
        }
        if (!m_collecting)
            return;
    }
    if (!complete())
        return;
    // State is reset before the signal, as a connected slot may call back into the collector.
    const QByteArray telegram = m_buf;
    m_buf.clear();
    m_collecting = false;
    if (!m_autoEnable)
        m_enabled = false;
    emit stringPacket(telegram);
}

// The length test stops the two strings from sharing bytes: with start "AB" and end "B", "AB" is
// not complete but "ABB" is.
bool TelegramCollector::complete() const
{
    if (m_packetSize > 0 && m_buf.size() >= m_packetSize)
        return true;
    // The end string only counts after the start string.
    return !m_end.isEmpty() && m_buf.size() >= m_start.size() + m_end.size()
            && endsWithNoCase(m_buf, m_end);
}

} // namespace pondix
