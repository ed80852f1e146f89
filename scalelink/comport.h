#pragma once
// The scale's serial port: its settings are kept while it is closed and applied when it opens.

#include <QObject>
#include <QString>

#include <stdexcept>

class QSerialPort;

namespace pondix {

class PortError : public std::runtime_error
{
public:
    explicit PortError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

class ComPort : public QObject
{
    Q_OBJECT
public:
    explicit ComPort(QObject *parent = nullptr);
    ~ComPort() override;

    // Port number N is the device `device`; the caller maps numbers to devices.
    void setComNumber(int number, const QString &device);
    int comNumber() const { return m_number; }
    QString device() const { return m_device; }
    void setBaud(int baud) { m_baud = baud; }
    void setDataBits(int bits) { m_dataBits = bits; }
    void setStopBits(int bits) { m_stopBits = bits; }
    // Parity is always none.

    // Throws PortError with the reason when the port cannot be opened or set up.
    void open();
    void close();
    bool isOpen() const;

signals:
    void dataReceived(const QByteArray &data);
    // The open port failed under us (device unplugged, pty gone); it is closed already.
    void lost(const QString &reason);

private:
    void onReadyRead();
    void onError(int error);

    QSerialPort *m_port;
    int m_number = 0;
    QString m_device;
    int m_baud = 0;
    int m_dataBits = 0;
    int m_stopBits = 0;
    bool m_closing = false;
    int m_opening = 0; // counts openings, so a late close never hits a newer one
};

} // namespace pondix
