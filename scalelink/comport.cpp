#include "comport.h"

#include <QSerialPort>
#include <QTimer>

namespace pondix {

ComPort::ComPort(QObject *parent)
    : QObject(parent)
    , m_port(new QSerialPort(this))
{
    connect(m_port, &QSerialPort::readyRead, this, &ComPort::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError e) { onError(int(e)); });
}

ComPort::~ComPort()
{
    close();
}

void ComPort::setComNumber(int number, const QString &device)
{
    m_number = number;
    m_device = device;
}

void ComPort::open()
{
    close();
    if (m_number < 1 || m_device.isEmpty())
        throw PortError(QStringLiteral("Neispravan broj porta: %1").arg(m_number));
    if (m_baud <= 0)
        throw PortError(QStringLiteral("Neispravna brzina porta: %1").arg(m_baud));
    if (m_dataBits < 5 || m_dataBits > 8)
        throw PortError(QStringLiteral("Neispravan broj bitova podataka: %1").arg(m_dataBits));
    if (m_stopBits != 1 && m_stopBits != 2)
        throw PortError(QStringLiteral("Neispravan broj stop bitova: %1").arg(m_stopBits));

    ++m_opening;
    m_closing = false;
    m_port->setPortName(m_device);
    if (!m_port->open(QIODevice::ReadOnly))
        throw PortError(m_device + QStringLiteral(": ") + m_port->errorString());
    const bool ok = m_port->setBaudRate(m_baud)
            && m_port->setDataBits(QSerialPort::DataBits(m_dataBits))
            && m_port->setStopBits(m_stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop)
            && m_port->setParity(QSerialPort::NoParity)
            && m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        const QString reason = m_device + QStringLiteral(": ") + m_port->errorString();
        m_port->close();
        throw PortError(reason);
    }
    // A port starts with nothing received: whatever the driver queued before we opened it belongs
    // to no reading of ours.
    m_port->clear(QSerialPort::Input);
}

void ComPort::close()
{
    if (m_port->isOpen())
        m_port->close();
}

bool ComPort::isOpen() const
{
    return m_port->isOpen();
}

void ComPort::onReadyRead()
{
    const QByteArray data = m_port->readAll();
    if (!data.isEmpty())
        emit dataReceived(data);
}

void ComPort::onError(int error)
{
    // A device that goes away shows up as a resource error, a pseudo-terminal whose other side
    // closed as a read error that repeats for as long as the port stays open.
    if ((error != QSerialPort::ResourceError && error != QSerialPort::ReadError) || !m_port->isOpen()
        || m_closing)
        return;
    const QString reason = QStringLiteral("Port %1 vise nije dostupan: %2")
                                   .arg(m_device, m_port->errorString());
    // Closed once we are out of the port's own notification.
    m_closing = true;
    const int opening = m_opening;
    QTimer::singleShot(0, this, [this, reason, opening] {
        m_closing = false;
        if (!m_port->isOpen() || opening != m_opening)
            return;
        m_port->close();
        emit lost(reason);
    });
}

} // namespace pondix
