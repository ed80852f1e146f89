// The three entry points of the scale library. Nothing of a call outlives it: the window, its port
// and its database connection are gone when the call returns, and no exception leaves the library.

#include "pondix.h"

#include "comport.h"
#include "fmpocetna.h"
#include "weightconv.h"

#include <QApplication>
#include <QThread>

#include <memory>

using namespace pondix;

using dbaccess::errorText;

namespace {

// The host program normally runs a QApplication; a caller without one gets one for the call.
class AppGuard
{
public:
    AppGuard()
    {
        if (!QCoreApplication::instance())
            m_own = std::make_unique<QApplication>(m_argc, m_argv);
    }
    // Widgets need a QApplication, and only its own thread may create them.
    bool usable() const
    {
        auto app = qobject_cast<QApplication *>(QCoreApplication::instance());
        return app && app->thread() == QThread::currentThread();
    }

private:
    int m_argc = 1;
    char m_name[7] = "Pondix";
    char *m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_own;
};

void showSafely(const QString &text)
{
    try {
        showMessage(text);
    } catch (...) {
        // A message that cannot be shown must not take the caller down.
    }
}

double measure(const QString &vaga)
{
    QString result;
    double weight = 0;
    try {
        AppGuard app;
        if (app.usable()) {
            try {
                auto window = std::make_unique<TfmPocetna>(&result);
                window->prepare(vaga);
                const int r = window->exec();
                if (r != QDialog::Accepted)
                    QThread::msleep(200);
                window->ComPort1->close();
                window.reset();
            } catch (const std::exception &e) {
                showSafely(errorText(e));
            } catch (...) {
                showSafely(QStringLiteral("Greska!!"));
            }
        }
        weight = double(unitsOrZero(result, decimalSeparator())) / 10000.0;
    } catch (...) {
        weight = 0;
    }
    setDecimalSeparator(u',');
    return weight;
}

QString scaleName(const char *vaga)
{
    if (!vaga)
        return {};
    const QByteArray raw(vaga);
    const QString utf8 = QString::fromUtf8(raw);
    // 8-bit text that is not UTF-8 is taken byte for byte.
    return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(raw) : utf8;
}

} // namespace

extern "C" {

PONDIX_EXPORT double MerenjeTezine(int, void *)
{
    return measure(QStringLiteral("VAGA_OD"));
}

PONDIX_EXPORT double MerenjeTezineVaga(int, const char *vaga, void *)
{
    return measure(scaleName(vaga));
}

PONDIX_EXPORT bool SetCommPort(int port, int brzina, int32_t, int dataBits)
{
    bool ok = true;
    try {
        AppGuard app;
        if (!app.usable())
            return false;
        QString unused;
        auto window = std::make_unique<TfmPocetna>(&unused);
        window->ComPort1->close();
        if (port > 0) {
            window->loadSerialPorts();
            window->ComPort1->setBaud(brzina);
            window->ComPort1->setComNumber(port, window->deviceFor(port));
            window->ComPort1->setDataBits(dataBits);
            window->ComPort1->setStopBits(1);
            try {
                window->ComPort1->open();
            } catch (const std::exception &) {
                ok = false;
            }
        }
        window.reset();
    } catch (...) {
        ok = false;
    }
    return ok;
}

} // extern "C"
