#pragma once
// The reading window of one scale call: it reads the scale's row of MER_DEF_PORT over its own
// connection, listens on the serial port and shows every reading until one is inside the range or
// the operator stops.

#include "dbaccess/dbaccess.h"

#include <QDialog>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pondix {

class ComPort;
class TelegramCollector;

// A standard message box of the library.
void showMessage(const QString &text, QWidget *parent = nullptr);

// The scale's row as read into the window; empty columns read as 0 / "".
struct PortRow
{
    bool found = false;
    QString portText; // PORT as the port message shows it ("" when there is no row)
    int port = 0;
    int dataBits = 0;
    int brzina = 0;
    int stopBit = 0;
    QByteArray startStr;
    QByteArray endStr;
    int packetSize = 0;
    qint64 minValue = 0; // ten-thousandths
    qint64 maxValue = 0;
};

class TfmPocetna : public QDialog
{
    Q_OBJECT
public:
    // `result` receives the text of an accepted or stopped reading; it must outlive the window.
    explicit TfmPocetna(QString *result, QWidget *parent = nullptr);
    ~TfmPocetna() override;

    // Reads the row of scale `vaga`, sets up and opens the port and arms the collector. Failures
    // are shown in message boxes; the window stays usable for typing a weight.
    void prepare(const QString &vaga);

    // Loads only the port map of the connection settings (no database access).
    void loadSerialPorts();
    // The port number to device mapping of the connection settings (or the default one).
    QString deviceFor(int port) const;

    ComPort *ComPort1;
    TelegramCollector *adp1;
    PortRow cdsPort;
    std::unique_ptr<dbaccess::Connection> SC;

    QLabel *Label1;
    QLineEdit *edtTezina;
    QPushButton *cxButton1;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void readSettings(const QString &vaga);
    void adp1StringPacket(const QByteArray &telegram);
    void cxButton1Click();
    void ComPort1Lost(const QString &reason);

    QString *m_result;
    std::optional<dbaccess::ConnectionConfig> m_config;
    bool m_done = false;
    // The operator has typed into the box: live readings outside the range no longer replace the text.
    bool m_typed = false;
    int m_readings = 0;
};

} // namespace pondix
