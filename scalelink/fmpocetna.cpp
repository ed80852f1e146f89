/*
 * Shows the weighing window and turns serial bytes into one accepted weight text. prepare() loads
 * the scale's row, opens the port and arms the collector; from then on the event loop carries
 * bytes from ComPort1 through adp1 to adp1StringPacket(), which accepts the first reading inside
 * the row's range. The button or Enter accepts whatever text stands in the box instead. m_done
 * makes the first of these endings final, and the text goes out through the caller's QString,
 * which the close box leaves untouched.
 */
#include "fmpocetna.h"

#include "comport.h"
#include "telegramcollector.h"
#include "weightconv.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>

namespace pondix {

void showMessage(const QString &text, QWidget *parent)
{
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("PondixPoruka"));
    box.exec();
}

using dbaccess::errorText;

namespace {

QFont pixelFont(int px)
{
    QFont f = QApplication::font();
    f.setPixelSize(px);
    return f;
}

} // namespace

TfmPocetna::TfmPocetna(QString *result, QWidget *parent)
    : QDialog(parent)
    , ComPort1(new ComPort(this))
    , adp1(new TelegramCollector(this))
    , m_result(result)
{
    setObjectName(QStringLiteral("TfmPocetna"));
    setWindowTitle(QStringLiteral("Merenje tezine"));
    setFixedSize(386, 160);

    Label1 = new QLabel(QStringLiteral("Ocitavanje tezine sa vage ...."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(pixelFont(19));
    Label1->setAutoFillBackground(true);
    QPalette lp = Label1->palette();
    lp.setColor(QPalette::Window, QColor(0xFF, 0x80, 0x40));
    Label1->setPalette(lp);
    Label1->setGeometry(0, 0, 386, 25);

    edtTezina = new QLineEdit(QStringLiteral("0"), this);
    edtTezina->setObjectName(QStringLiteral("edtTezina"));
    edtTezina->setFont(pixelFont(64));
    edtTezina->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtTezina->setGeometry(0, 25, 386, 86);

    cxButton1 = new QPushButton(QStringLiteral("Prekini ocitavanje"), this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton1->setFont(pixelFont(29));
    cxButton1->setGeometry(0, 111, 386, 49);
    // Enter is handled by the box itself; the button must not also fire as the dialog's default.
    cxButton1->setAutoDefault(false);
    cxButton1->setDefault(false);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(cxButton1, &QPushButton::clicked, this, &TfmPocetna::cxButton1Click);
    connect(edtTezina, &QLineEdit::returnPressed, this, &TfmPocetna::cxButton1Click);
    // textEdited comes only from the operator's edits, not from setText(), so a live reading
    // written into the box does not count as typing.
    connect(edtTezina, &QLineEdit::textEdited, this, [this] { m_typed = true; });
    connect(adp1, &TelegramCollector::stringPacket, this, &TfmPocetna::adp1StringPacket);
    connect(ComPort1, &ComPort::dataReceived, adp1, &TelegramCollector::feed);
    connect(ComPort1, &ComPort::lost, this, &TfmPocetna::ComPort1Lost);
    edtTezina->setFocus();
}

TfmPocetna::~TfmPocetna()
{
    adp1->setEnabled(false);
    ComPort1->close();
    if (SC) {
        // An exception leaving a destructor would end the program, so a failing disconnect must
        // stop here.
        try {
            SC->disconnect();
        } catch (...) {
            // Closing a connection that is already broken: nothing is left to release.
        }
    }
}

QString TfmPocetna::deviceFor(int port) const
{
    if (m_config)
        return m_config->serialDevice(port);
    // Port 3 becomes /dev/ttyS2; a number below 1 gives an empty name, which ComPort::open()
    // refuses with a PortError.
    return port >= 1 ? QStringLiteral("/dev/ttyS%1").arg(port - 1) : QString();
}

void TfmPocetna::loadSerialPorts()
{
    try {
        m_config = dbaccess::ConnectionConfig::load(QStringLiteral("T_QUOZ"));
    } catch (const std::exception &) {
        // No settings file: port N stays the default device /dev/ttyS<N-1>.
        m_config.reset();
    }
}

void TfmPocetna::prepare(const QString &vaga)
{
    ComPort1->close();
    try {
        readSettings(vaga);
        ComPort1->setBaud(cdsPort.brzina);
        ComPort1->setComNumber(cdsPort.port, deviceFor(cdsPort.port));
        ComPort1->setDataBits(cdsPort.dataBits);
        ComPort1->setStopBits(cdsPort.stopBit);
    } catch (const std::exception &e) {
        showMessage(QStringLiteral("Greska!! ") + errorText(e));
    }

    // Runs even after the settings failed: a new window then still has port number 0, open()
    // throws, and the operator sees a second message that points to the port parameters. A scale
    // without a row ends here too.
    try {
        ComPort1->open();
        adp1->setEnabled(false);
        adp1->setAutoEnable(false);
        adp1->setStartString(cdsPort.startStr);
        adp1->setEndString(cdsPort.endStr);
        adp1->setPacketSize(cdsPort.packetSize);
        // Set before arming, so that the collector looks for the next telegram after each one
        // handed on; otherwise it would disable itself after the first, even if that was out of
        // range.
        adp1->setAutoEnable(true);
        adp1->setEnabled(true);
    } catch (const std::exception &e) {
        ComPort1->close();
        showMessage(QStringLiteral("Greska, ne postoji CommPort: ") + cdsPort.portText
                    + QStringLiteral(" ili neki drugi program koristi definisani port !! ")
                    + QStringLiteral("\n\n")
                    + QStringLiteral(" Pritisnite tastere Ctrl+F10 za definisanje parametara porta.")
                    + QStringLiteral("\n\n") + errorText(e));
    }
}

void TfmPocetna::readSettings(const QString &vaga)
{
    // Cleared first and filled only at the end from a local row, so a failed connection, query or
    // conversion leaves zeros and not a half-read scale.
    cdsPort = PortRow();
    if (SC)
        SC->disconnect();
    SC.reset();
    m_config.reset();

    dbaccess::ConnectionConfig cfg = dbaccess::ConnectionConfig::load(QStringLiteral("T_QUOZ"));
    // Fixed for this connection whatever the file says.
    cfg.sqlDialect = 3;
    cfg.isolationLevel = QStringLiteral("ReadCommitted");
    cfg.waitOnLocks = true;
    cfg.commitRetain = false;
    m_config = cfg;

    SC = std::make_unique<dbaccess::Connection>();
    SC->connect(cfg);
    dbaccess::Query dsetPort(*SC, QStringLiteral("select * from MER_DEF_PORT WHERE VAGA=:vaga"));
    dsetPort.setParam(QStringLiteral("vaga"), vaga);
    dsetPort.open();
    if (!dsetPort.next())
        return;
    PortRow row;
    row.found = true;
    const dbaccess::Value port = dsetPort.value(QStringLiteral("PORT"));
    row.portText = port.toString();
    row.port = port.toInt();
    row.dataBits = dsetPort.value(QStringLiteral("DATA_BITS")).toInt();
    row.brzina = dsetPort.value(QStringLiteral("BRZINA")).toInt();
    row.stopBit = dsetPort.value(QStringLiteral("STOP_BIT")).toInt();
    row.startStr = dsetPort.value(QStringLiteral("START_STR")).toString().toLatin1();
    row.endStr = dsetPort.value(QStringLiteral("END_STR")).toString().toLatin1();
    row.packetSize = dsetPort.value(QStringLiteral("PACKET_SIZE")).toInt();
    // Scaled to four decimals like the reading: a MIN_VALUE of 10.5 becomes 105000.
    row.minValue = dsetPort.value(QStringLiteral("MIN_VALUE")).toDecimal(4).units;
    row.maxValue = dsetPort.value(QStringLiteral("MAX_VALUE")).toDecimal(4).units;
    dsetPort.close();
    cdsPort = row;
}

void TfmPocetna::adp1StringPacket(const QByteArray &telegram)
{
    // One block of bytes can hold several telegrams, and the rest still arrive after accept();
    // they must not change the result.
    if (m_done)
        return;
    const QString text = weightText(telegram);
    // The separator is process-wide and stays '.' after this, so measure() later reads the result
    // with it as well, a typed weight included.
    setDecimalSeparator(u'.');
    const qint64 weight = unitsOrZero(text, u'.');
    // Both bounds are exclusive. With a range of 10 to 60 kg, "25.4" gives 254000, between 100000
    // and 600000, and ends the window; "10.0" gives 100000 and does not. Text that is no number
    // counts as 0.
    const bool inRange = cdsPort.minValue < weight && weight < cdsPort.maxValue;
    // A reading the scale does not settle on would otherwise be written into what the operator is
    // typing (a scan into this box would become "0.0" and the barcode's last digits, a weight).
    if (inRange || !m_typed)
        edtTezina->setText(text);
    setProperty("readings", ++m_readings);
    if (inRange) {
        m_done = true;
        *m_result = edtTezina->text();
        accept();
    }
}

// Shared by the button and Enter. The text goes out unconverted and without a range check, so the
// starting "0" or a reading outside the range can be the result.
void TfmPocetna::cxButton1Click()
{
    if (m_done)
        return;
    m_done = true;
    *m_result = edtTezina->text();
    QThread::msleep(100);
    accept();
}

void TfmPocetna::ComPort1Lost(const QString &reason)
{
    adp1->setEnabled(false);
    if (!m_done)
        showMessage(reason, this);
}

void TfmPocetna::keyPressEvent(QKeyEvent *e)
{
    // Escape does not close the window: it ends by a reading, the button, Enter or the close box.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace pondix
