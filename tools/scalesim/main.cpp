// vesk-scale-sim: a serial scale for machines without one. It creates a pseudo-terminal and links
// its device under --link PATH (or writes to an existing device given with --device) and sends
// telegrams framed like the demo database's scale row "VAGA_OD": start string, a header, the weight
// right-aligned in six characters, then four characters ending with the end string
// ("ST,GS,+ 123.4kg\r\n").
//
// On a pseudo-terminal it only talks while a program has the port open, and every time the port is
// opened again the sequence starts over, so each weighing sees the same readings.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

// "\r", "\n", "\t", "\xHH" and "\\" in framing options.
QByteArray unescape(const QString &text)
{
    const QByteArray in = text.toLatin1();
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 >= in.size()) {
            out += in[i];
            continue;
        }
        const char c = in[++i];
        if (c == 'r') out += '\r';
        else if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if (c == 'x' && i + 2 < in.size()) {
            out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else out += c;
    }
    return out;
}

struct Framing
{
    QByteArray start;
    QByteArray header;
    QByteArray end;
    QByteArray unit;
    int packetSize = 0;

    QByteArray telegram(const QByteArray &weight) const
    {
        QByteArray w = weight.rightJustified(6, ' ');
        QByteArray tail;
        if (end.size() >= 4) {
            tail = end;
        } else {
            tail = unit.left(4 - end.size()).leftJustified(4 - end.size(), ' ') + end;
        }
        QByteArray t = start + header + w + tail;
        if (end.isEmpty() && packetSize > t.size())
            t = start + header + QByteArray(packetSize - t.size(), ' ') + w + tail;
        return t;
    }
};

int fail(const QString &text)
{
    std::fprintf(stderr, "vesk-scale-sim: %s\n", qPrintable(text));
    return 2;
}

void makeRaw(int fd, speed_t speed)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return;
    cfmakeraw(&t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd, TCSANOW, &t);
}

speed_t speedOf(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
    }
}

bool validWeight(const QString &w)
{
    return !w.trimmed().isEmpty() && w.trimmed().size() <= 6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("vesk-scale-sim");
    QCommandLineParser p;
    p.setApplicationDescription(
        "Plays a serial scale. Usage: vesk-scale-sim (--link PATH | --device PATH) "
        "[--weight W [--interval MS] [--settle] | --stdin] [framing options]");
    p.addHelpOption();
    p.addOption({"link", "Create a pseudo-terminal and link its device at PATH.", "PATH"});
    p.addOption({"device", "Send to an existing serial device instead.", "PATH"});
    p.addOption({"weight", "Weight text to send repeatedly (at most six characters). A list such as "
                           "118.2,121.7 gives the next weight each time the port is opened again.",
                 "W", "100.0"});
    p.addOption({"interval", "Milliseconds between telegrams.", "MS", "500"});
    p.addOption({"settle", "Before the weight, send readings of 0.0 (outside the range).", });
    p.addOption({"settle-count", "How many out-of-range readings --settle sends.", "N", "3"});
    p.addOption({"stdin", "Send one telegram per line typed on standard input; a line starting with "
                          "'=' is sent as it stands (escapes allowed)."});
    p.addOption({"start", "Start string (escapes \\r \\n \\xHH).", "TEXT", "ST"});
    p.addOption({"header", "Text between the start string and the weight.", "TEXT", ",GS,+"});
    p.addOption({"end", "End string (escapes \\r \\n \\xHH).", "TEXT", "\\r\\n"});
    p.addOption({"unit", "Unit text before the end string.", "TEXT", "kg"});
    p.addOption({"packet-size", "Telegram length when there is no end string.", "N", "0"});
    p.addOption({"baud", "Baud rate of --device.", "N", "9600"});
    p.addOption({"count", "Stop after N telegrams (0: never).", "N", "0"});
    p.addOption({"quiet", "Print nothing but errors."});
    if (!p.parse(app.arguments()))
        return fail(p.errorText() + "\n" + p.helpText());
    if (p.isSet("help")) {
        std::fputs(qPrintable(p.helpText()), stdout);
        return 0;
    }
    if (p.isSet("link") == p.isSet("device"))
        return fail("give exactly one of --link PATH or --device PATH (see --help)");
    if (!p.positionalArguments().isEmpty())
        return fail("unexpected argument: " + p.positionalArguments().first());
    bool ok = false;
    const int interval = p.value("interval").toInt(&ok);
    if (!ok || interval < 1)
        return fail("--interval needs a positive number of milliseconds");
    const int settleCount = p.value("settle-count").toInt(&ok);
    if (!ok || settleCount < 0)
        return fail("--settle-count needs a number");
    const int count = p.value("count").toInt(&ok);
    if (!ok || count < 0)
        return fail("--count needs a number");
    const QStringList weights = p.value("weight").split(',');
    for (const QString &w : weights)
        if (!p.isSet("stdin") && !validWeight(w))
            return fail("--weight needs texts of one to six characters, e.g. 123.4 or 118.2,121.7");
    Framing f;
    f.start = unescape(p.value("start"));
    f.header = unescape(p.value("header"));
    f.end = unescape(p.value("end"));
    f.unit = p.value("unit").toLatin1();
    f.packetSize = p.value("packet-size").toInt();
    const bool quiet = p.isSet("quiet");

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    int fd = -1;
    const bool pty = p.isSet("link");
    QString link;
    if (pty) {
        fd = posix_openpt(O_RDWR | O_NOCTTY);
        if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0)
            return fail(QString("cannot create a pseudo-terminal: ") + std::strerror(errno));
        const QString slave = QString::fromLocal8Bit(ptsname(fd));
        // Raw from the start, and closed again: the master then sees a hang-up until a reader opens
        // the port, which is how we know when to talk.
        const int s = ::open(ptsname(fd), O_RDWR | O_NOCTTY);
        if (s >= 0) {
            makeRaw(s, B9600);
            ::close(s);
        }
        link = p.value("link");
        const QFileInfo li(link);
        if (li.isSymLink())
            QFile::remove(link);
        else if (li.exists())
            return fail(link + " exists and is not a link; not replacing it");
        if (::symlink(ptsname(fd), QFile::encodeName(link).constData()) != 0)
            return fail("cannot link " + link + ": " + std::strerror(errno));
        if (!quiet)
            std::printf("vesk-scale-sim: %s linked at %s\n", qPrintable(slave), qPrintable(link));
    } else {
        fd = ::open(QFile::encodeName(p.value("device")).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return fail("cannot open " + p.value("device") + ": " + std::strerror(errno));
        makeRaw(fd, speedOf(p.value("baud").toInt()));
        if (!quiet)
            std::printf("vesk-scale-sim: sending to %s\n", qPrintable(p.value("device")));
    }
    std::fflush(stdout);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

    const bool fromStdin = p.isSet("stdin");
    int sent = 0;
    int step = 0;           // position in the settle sequence of the current opening
    int opening = -1;       // how many times the port was opened, for the list of weights
    bool wasOpen = !pty;    // a device is always "open"
    QByteArray stdinBuf;
    bool stdinOpen = fromStdin;

    auto send = [&](const QByteArray &telegram) {
        if (::write(fd, telegram.constData(), size_t(telegram.size())) < 0 && errno != EAGAIN)
            std::fprintf(stderr, "vesk-scale-sim: write: %s\n", std::strerror(errno));
        ++sent;
        if (!quiet) {
            QByteArray shown = telegram;
            shown.replace("\r", "\\r").replace("\n", "\\n");
            std::printf("sent %s\n", shown.constData());
            std::fflush(stdout);
        }
    };

    // Is a reader on the other side? A pseudo-terminal without one shows a hang-up.
    auto readerPresent = [&]() {
        if (!pty)
            return true;
        pollfd q{fd, POLLIN, 0};
        ::poll(&q, 1, 0);
        char junk[256];
        if (q.revents & POLLIN)
            while (::read(fd, junk, sizeof junk) > 0) {}
        return !(q.revents & POLLHUP);
    };
    // Waits up to `ms`, draining what the reader writes; returns early on input from stdin.
    auto waitFor = [&](int ms) {
        pollfd q[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int r = ::poll(q, stdinOpen ? 2 : 1, ms);
        char junk[256];
        if (r > 0 && (q[0].revents & POLLIN))
            while (::read(fd, junk, sizeof junk) > 0) {}
        if (r > 0 && (q[0].revents & POLLHUP))
            ::usleep(10000); // no reader: poll would return at once
        return r > 0 && stdinOpen && (q[1].revents & (POLLIN | POLLHUP));
    };

    while (!g_stop && (count == 0 || sent < count)) {
        const bool open = readerPresent();
        if (open && !wasOpen) {
            step = 0;
            ++opening;
        }
        wasOpen = open;

        if (fromStdin) {
            if (waitFor(50)) {
                char buf[256];
                const ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
                if (r <= 0)
                    stdinOpen = false;
                else
                    stdinBuf.append(buf, int(r));
            }
            qsizetype nl;
            while ((nl = stdinBuf.indexOf('\n')) >= 0) {
                const QByteArray line = stdinBuf.left(nl).trimmed();
                stdinBuf.remove(0, nl + 1);
                if (line.isEmpty())
                    continue;
                if (!readerPresent()) {
                    std::fprintf(stderr, "vesk-scale-sim: the port is not open; not sent: %s\n",
                                 line.constData());
                    continue;
                }
                if (line.startsWith('='))
                    send(unescape(QString::fromLatin1(line.mid(1))));
                else if (validWeight(QString::fromLatin1(line)))
                    send(f.telegram(line));
                else
                    std::fprintf(stderr, "vesk-scale-sim: not a weight of up to six characters: %s\n",
                                 line.constData());
            }
            if (!stdinOpen && stdinBuf.isEmpty())
                break;
            continue;
        }
        if (!open) {
            waitFor(20);
            continue;
        }
        const bool settling = p.isSet("settle") && step < settleCount;
        const QString weight = weights.at(qMax(opening, 0) % weights.size());
        send(f.telegram(settling ? QByteArray("0.0") : weight.trimmed().toLatin1()));
        ++step;
        waitFor(interval);
    }
    if (pty && !link.isEmpty() && QFileInfo(link).isSymLink())
        QFile::remove(link);
    ::close(fd);
    return 0;
}
